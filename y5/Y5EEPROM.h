// The amplifier EEPROM of boards with an EEPROM chip select: a version page,
// and on large EEPROMs the calibration record and the C-fast table of every
// board of the rack in 256-byte pages. Each block starts with a 32-byte
// header: an ID text, a byte sum over the whole block (counted with the sum
// field as zero) and the writer's byte-order flag. Main thread only.
#pragma once

#include "y5/Y5Scale.h"

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kScaleBlock_Y5EEPROM = 4096;
inline constexpr int32_t kCFastBlock_Y5EEPROM = 10240;
// The large EEPROM's version page starts with this text.
inline constexpr char kMarker_Y5EEPROM[] = "EEPROM_Ymp";

// First pages of a board's blocks (board within its rack, 0..3).
int32_t ScalePage_Y5EEPROM(int32_t board, bool extended);
int32_t CFastPage_Y5EEPROM(int32_t board);

// The block images. Reading answers FALSE with the worded reason in
// `message` and leaves `record` or `table` as they were.
void MakeScaleBlock_Y5EEPROM(const Y5Scale& record, uint8_t* block);
bool ReadScaleBlock_Y5EEPROM(const uint8_t* block, Y5Scale& record, StrVar message);
void MakeCFastBlock_Y5EEPROM(const Y5CFastTable& table, uint8_t* block);
bool ReadCFastBlock_Y5EEPROM(const uint8_t* block, Y5CFastTable& table, StrVar message);

bool IsWriteTarget_Y5EEPROM();
bool IsReadTarget_Y5EEPROM();

// Transfers of the active board's blocks through the EEPROM page service.
bool ReadScale_Y5EEPROM(StrVar message);
bool WriteScale_Y5EEPROM(StrVar message);
bool ReadCFast_Y5EEPROM(StrVar message);
bool WriteCFast_Y5EEPROM(StrVar message);
// The version string: the large EEPROM's version page first, then the
// small EEPROM's text; the state record's EEPROMKind tells which answered.
bool ReadVersion_Y5EEPROM(StrVar text, bool slow);
bool WriteVersion_Y5EEPROM(StrRef text, bool large);
