// A 93C46-type serial EEPROM in 8-bit organisation: 128 bytes, three-wire
// (Microwire) instruction set, active-high chip select. Small EEPROMs of
// this kind hold the amplifier boards' texts (version, serial, selector).
//
// Instructions, clocked in on rising SK edges while CS is high, after any
// number of leading zeros: start bit 1, 2-bit opcode, 7-bit address A6..A0.
//   READ  10 A        DO drives a dummy 0 after A0, then D7..D0 on the
//                     following rising edges; reading runs on to the next
//                     address (wrapping) while clocks continue.
//   WRITE 01 A D7..D0  programs one byte         (needs EWEN)
//   ERASE 11 A         sets one byte to FF       (needs EWEN)
//   EWEN  00 11xxxxx   enables writing; EWDS 00 00xxxxx disables it
//   ERAL  00 10xxxxx   sets every byte to FF     (needs EWEN)
//   WRAL  00 01xxxxx D7..D0 writes every byte    (needs EWEN)
// Programming starts when CS falls after a complete instruction and takes
// `programNs`; raising CS during it shows the status on DO (0 busy, 1
// ready), and instructions are ignored while busy. Writing is disabled at
// power-up.
//
// Where the chip does not drive DO the board's pull-up reads 1 (the plain
// board behaviour; the transport's ready poll relies on it).
#pragma once

#include <cstdint>

struct Eeprom93C46Emu {
  uint8_t memory[128];
  int64_t programNs = 5000000;  // write cycle, 5 ms
  bool writeEnabled = false;
  int64_t busyUntilNs = 0;
  // line state
  bool cs = false;
  bool sk = false;
  bool statusMode = false;      // CS raised after programming began: DO shows ready
  int32_t phase = 0;            // internal decoder phase
  uint32_t shift = 0;
  int32_t bits = 0;
  uint32_t opcode = 0;
  uint32_t address = 0;
  bool driving = false;
  bool level = true;
  int32_t readBit = 0;
  uint8_t pendingOp = 0;        // programming op to start at CS fall
  uint8_t pendingData = 0;
};

// Erased (all FF), writing disabled, idle.
void Init_Eeprom93C46Emu(Eeprom93C46Emu& chip);
// The chip's pins at time `timeNs` (calls in time order).
void Lines_Eeprom93C46Emu(Eeprom93C46Emu& chip, bool cs, bool sk, bool di, int64_t timeNs);
// The DO line at time `timeNs` (1 where the chip does not drive it).
bool DataOut_Eeprom93C46Emu(const Eeprom93C46Emu& chip, int64_t timeNs);
