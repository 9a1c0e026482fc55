// The probe selector box: one amplifier board switched between up to 16
// probes. The box listens on the interface's word-wise digital port (the
// YMP4 port) on the active record's `SelectorChannel`; every word repeats
// the user's digital outputs 0..5 so that they never change. Its own 12-bit
// DAC carries the selected probe's holding potential, and its small EEPROM
// tells the serial number, version, boards served and probe count. The
// per-position amplifier states belong to Y5Select; this module only talks
// to the box. Main thread only.
//
// Words (bits 0..5 the digital outputs, board in bits 12..13):
//   position  bits 8..11 the position index
//   EEPROM    bit 6, bit 11 the EEPROM line level
//   DAC       bit 7, bits 8..11 a nibble, bits 12..13 its number 0..2;
//             the load word has 3 there and carries no board
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

extern int32_t SelectorPosition_Y5Selector;  // last position index sent
extern int32_t SelectorBoard_Y5Selector;     // board of that word
extern bool SelectorEEPROM_Y5Selector;       // last EEPROM line level
extern uint16_t SelectorDacUnits_Y5Selector; // last DAC value

void InitModule_Y5Selector();

// The words as the box takes them (digital outputs included).
uint16_t PositionWord_Y5Selector(int32_t index, int32_t board, uint16_t digitalOut);
uint16_t EEPROMWord_Y5Selector(bool high, int32_t board, uint16_t digitalOut);
uint16_t DacNibbleWord_Y5Selector(int32_t nibble, int32_t number, uint16_t digitalOut);
uint16_t DacLoadWord_Y5Selector(uint16_t digitalOut);

// Position 1 .. MaxSelectors_Y5Base: that position's stored state made
// active, then the box switched; other positions do nothing.
void SetSelector_Y5Selector(int32_t position);
void SetPosition_Y5Selector(int32_t position);
void SetSelectorEEPROM_Y5Selector(bool high);
// The selected probe's holding potential through the box DAC; nothing
// without a selected position.
void SetSelectorVHold_Y5Selector(double vhold);
void ClipSelectorHold_Y5Selector(double& volts);
// The DAC value for a holding potential and the active calibration: kept
// within the box DAC's 12 bits, so a holding beyond what the box can put
// out gives its nearest end rather than the wrapped, even opposite, value.
uint16_t HoldingUnits_Y5Selector(double vhold);

// The EEPROM text checked: blocks (boards one box serves) and probes, or
// FALSE with the reason in `errorText`. A text that names 0 blocks is read
// as 1: the box serves at least the board it is on.
bool ParseEEPROM_Y5Selector(StrRef text, int32_t& blocks, int32_t& probes, StrVar errorText);
// The box of the active board read; a closed interface counts as success
// without changing the counts.
bool ReadEEPROM_8(int32_t& blocks, int32_t& probes, StrVar errorText);
// The boxes of every board found at start-up; each left at position 1.
bool ActivateSelector_Y5Selector(StrVar errorText);
