// The serial EEPROMs on amplifier boards, probe selectors, extension boards
// and the Kelo40, reached only through the acquisition interface: clock,
// data-in and chip-select lines are words on an interface output played as
// one short stimulus, and the EEPROM's data-out line is read back by sampling
// an interface input at the same time, or, on the JVT21, through the
// amplifier's clipping flag. Two kinds: small 128-byte EEPROMs with the
// three-wire 93C46 command set (texts: version, serial, selector data) and
// page EEPROMs with the SPI command set (256-byte pages, calibration blocks).
// The contents belong to the amplifier drivers; this is the transport.
//
// Every public operation clears Error_VexaEEPROM first, stops at the first
// failure and answers FALSE with the code left there. The caller's select
// procedure connects the lines to the right EEPROM; it is called with TRUE
// before and FALSE after each transaction. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Error_VexaEEPROM codes.
inline constexpr uint8_t kNoError_VexaEEPROM = 0;
inline constexpr uint8_t kNotReady_VexaEEPROM = 1;        // no ready within 0.1 s
inline constexpr uint8_t kMisuse_VexaEEPROM = 2;          // lines after playing, empty or too long
inline constexpr uint8_t kClosed_VexaEEPROM = 3;          // the interface is closed
inline constexpr uint8_t kPlayFailed_VexaEEPROM = 4;
inline constexpr uint8_t kDataDiffer_VexaEEPROM = 5;
inline constexpr uint8_t kTextDiffer_VexaEEPROM = 6;
inline constexpr uint8_t kNotPageAligned_VexaEEPROM = 7;
inline constexpr uint8_t kPageTooLong_VexaEEPROM = 8;

inline constexpr int32_t kTransactionWords_VexaEEPROM = 8352;
inline constexpr int32_t kPageSize_VexaEEPROM = 256;

extern uint8_t Error_VexaEEPROM;

using SelectProc_VexaEEPROM = void (*)(bool on);

// No error, nothing to play, 10-microsecond words.
void InitModule_VexaEEPROM();

// Every operation names its lines: the line mode (0 the YMP5/YMP16 boards,
// 2 the Kelo40, 3 the probe selector), the interface input sampled for the
// EEPROM's data-out line and the output that drives its lines (e.g. 16, 8).

// ---- Page EEPROMs (byte addresses; page = address / 256) ---------------------

bool WritePageToEEPROM_VexaEEPROM(uint32_t address, const uint8_t* data, int32_t count, SelectProc_VexaEEPROM select,
                                  int32_t lineMode, int32_t readChannel, int32_t writeChannel);
bool ReadPageFromEEPROM_VexaEEPROM(uint32_t address, uint8_t* data, int32_t count, SelectProc_VexaEEPROM select,
                                   int32_t lineMode, int32_t readChannel, int32_t writeChannel);
// Writes `length` bytes from `firstPage` on and verifies them; `message` gets
// the error text, empty on success.
bool WritePagesToEEPROM_VexaEEPROM(uint32_t firstPage, const uint8_t* data, int32_t length,
                                   SelectProc_VexaEEPROM select, int32_t lineMode, int32_t readChannel,
                                   int32_t writeChannel, StrVar message);
// Zero-fills `length` bytes, then reads them from `firstPage` on.
bool ReadPagesFromEEPROM_VexaEEPROM(uint32_t firstPage, uint8_t* data, int32_t length, SelectProc_VexaEEPROM select,
                                    int32_t lineMode, int32_t readChannel, int32_t writeChannel, StrVar message);
bool ChipErase_VexaEEPROM(SelectProc_VexaEEPROM select, int32_t lineMode, int32_t readChannel, int32_t writeChannel);

// ---- Small EEPROMs (texts from address 0) -----------------------------------

// `singleZero`: a text ends at its first zero byte; otherwise at two zero
// bytes in a row (or a zero first byte).
bool ReadStringFromEEPROM_VexaEEPROM(StrVar text, SelectProc_VexaEEPROM select, bool singleZero, int32_t lineMode,
                                     int32_t readChannel, int32_t writeChannel);
// At most 9 characters; the third argument is not used.
bool ReadVersionString_VexaEEPROM(StrVar text, SelectProc_VexaEEPROM select, bool unused, int32_t lineMode,
                                  int32_t readChannel, int32_t writeChannel);
bool WriteStringToEEPROM_VexaEEPROM(StrRef text, SelectProc_VexaEEPROM select, bool singleZero, int32_t lineMode,
                                    int32_t readChannel, int32_t writeChannel);
// Writes and reads back every address twice (destroys the contents).
// `selectPerByte` makes every byte its own selected transaction on the
// JVT21; without it the caller keeps the EEPROM selected there.
bool TestEEPROM_VexaEEPROM(SelectProc_VexaEEPROM select, bool selectPerByte, int32_t lineMode, int32_t readChannel,
                           int32_t writeChannel);

// ---- Transactions (the steps the operations above are built from) ----------

// For page (TRUE) or small EEPROMs: channels, line mode, interval, offsets.
void SetupTransaction_VexaEEPROM(bool page, int32_t lineMode, int32_t readChannel, int32_t writeChannel);
void ResetTransaction_VexaEEPROM();
// One line state: two equal words with the always-set bits.
void AddLineState_VexaEEPROM(uint16_t lines);
bool PlayTransaction_VexaEEPROM();
int32_t TransactionCount_VexaEEPROM();

// Test output follows the measurement library's test-write level
// (TestWriteMode_ADMeasure): above 2 transactions carry a trigger marker and
// reads and verifications write diagnostic lines.
