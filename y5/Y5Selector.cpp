/*
 * Drives the probe selector box through words on the YMP4 port and reads its EEPROM text at
 * start-up. The word builders pack the user's digital outputs, a flag, data and board bits.
 * SendBoxWord is the single send point and does nothing while sending to hardware is off.
 * SetSelector_Y5Selector swaps the amplifier records through Y5Select before switching the box,
 * and SetSelectorVHold_Y5Selector turns a holding potential into box DAC units using the active
 * calibration. The last position, board, EEPROM level and DAC value are kept in globals for
 * WriteState_Y5Set.
 */
#include "y5/Y5Selector.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "base/Encode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "settings/GLP.h"
#include "settings/TellTaleFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

int32_t SelectorPosition_Y5Selector = 0;
int32_t SelectorBoard_Y5Selector = 0;
bool SelectorEEPROM_Y5Selector = false;
uint16_t SelectorDacUnits_Y5Selector = 0;

namespace {

constexpr uint16_t kBoxUserBits = 0x003F;
constexpr uint16_t kBoxEEPROMFlag = 0x0040;
constexpr uint16_t kBoxDacFlag = 0x0080;
constexpr int32_t kBoxTextSize = 129;  // at most 128 characters

bool boxDebugLines = false;  // the switch file supplied the EEPROM text

// Only two board bits fit in a word, so board 5 gives the same bits as board 1.
uint16_t BoxBoardBits(int32_t board) { return static_cast<uint16_t>((board & 3) << 12); }

int32_t BoxActiveBoard() { return State_Y5Types.ActiveBoard; }

// This is the debug echo. It lists the set bits 6..15, then decodes the word by its flags,
// checking EEPROM before DAC before position. A DAC word shows the value only for the load word
// (number 3).
void EchoBoxWord(uint16_t word) {
  std::string line;
  for (int32_t bit = 6; bit < 16; ++bit) {
    if ((word >> bit & 1) != 0) line += " " + std::to_string(bit);
  }
  if ((word & kBoxEEPROMFlag) != 0) {
    line += "   selector_EEPROM: ";
    line += (word & 0x0800) != 0 ? "high" : "low";
    if ((word & kBoxDacFlag) != 0) line += ", ERROR: set_dac is set!";
  } else if ((word & kBoxDacFlag) != 0) {
    if ((word >> 12 & 3) == 3) line += "   selector_dac= " + std::to_string(SelectorDacUnits_Y5Selector);
  } else {
    line += "   selector_pos=" + std::to_string((word >> 8 & 15) + 1) + ", board=" + std::to_string((word >> 12 & 3) + 1);
  }
  WriteLine_TermIO(StrRef(line));
}

void SendBoxWord(uint16_t word) {
  if (!SendToHardware_Y5Set) return;
  if (DebugWrite_Y5Set && MaxSelectors_Y5Base > 0) EchoBoxWord(word);
  SendToYmp4Port_VexaBoards(State_Y5Types.SelectorChannel, word);
}

uint16_t BoxUserBits() { return static_cast<uint16_t>(GetDigitalOutState_JVT() & kBoxUserBits); }

void SelectBoxLines(bool on) { SetSelectorEEPROM_Y5Selector(on); }

// Two decimal digits of the text from `first` on; FALSE otherwise. A sign
// would let a count below zero through to the probe count.
bool BoxDigits(StrRef text, int32_t first, int32_t& value) {
  char digits[3] = {text.chars[first], text.chars[first + 1], 0};
  value = 0;
  if (!std::isdigit(static_cast<unsigned char>(digits[0])) || !std::isdigit(static_cast<unsigned char>(digits[1])))
    return false;
  // A result of -1 from Integer_Encode counts as a successful parse here.
  return Integer_Encode(StrRef::FromC(digits), value) == -1;
}

void FailBox(StrVar errorText, const char* text) { Assign_Strings(errorText, StrRef::FromC(text)); }

}  // namespace

void InitModule_Y5Selector() {
  SelectorPosition_Y5Selector = 0;
  SelectorBoard_Y5Selector = 0;
  SelectorEEPROM_Y5Selector = false;
  SelectorDacUnits_Y5Selector = 0;
  boxDebugLines = false;
}

// Example: index 2, board 1 and digital outputs 0x00FF give 0x003F | 0x0200 | 0x1000 = 0x123F.
// Output bits above 5 are dropped.
uint16_t PositionWord_Y5Selector(int32_t index, int32_t board, uint16_t digitalOut) {
  return static_cast<uint16_t>((digitalOut & kBoxUserBits) | (index & 15) << 8 | BoxBoardBits(board));
}

uint16_t EEPROMWord_Y5Selector(bool high, int32_t board, uint16_t digitalOut) {
  return static_cast<uint16_t>((digitalOut & kBoxUserBits) | kBoxEEPROMFlag | (high ? 0x0800 : 0) | BoxBoardBits(board));
}

uint16_t DacNibbleWord_Y5Selector(int32_t nibble, int32_t number, uint16_t digitalOut) {
  return static_cast<uint16_t>((digitalOut & kBoxUserBits) | kBoxDacFlag | (nibble & 15) << 8 | (number & 3) << 12);
}

uint16_t DacLoadWord_Y5Selector(uint16_t digitalOut) {
  return static_cast<uint16_t>((digitalOut & kBoxUserBits) | kBoxDacFlag | 3 << 12);
}

void SetSelector_Y5Selector(int32_t position) {
  if (position < 1 || position > MaxSelectors_Y5Base) return;
  // A position whose state could not be made active is not switched to:
  // the record would describe another probe than the one connected.
  if (!ActivateSelector_Y5Select(position)) return;
  SetPosition_Y5Selector(position);
}

void SetPosition_Y5Selector(int32_t position) {
  // A position out of range falls back to index 0, so the box is still sent a valid word.
  const int32_t index = position >= 1 && position <= MaxSelectors_Y5Base ? position - 1 : 0;
  const int32_t board = BoxActiveBoard();
  if (boxDebugLines) {
    WriteLine_TermIO(StrRef(" ProbeSelector: board = " + std::to_string(board) + ", position = " +
                            std::to_string(index)));
  }
  SendBoxWord(PositionWord_Y5Selector(index, board, BoxUserBits()));
  // These are recorded even when sending is off and no word went out.
  SelectorPosition_Y5Selector = index;
  SelectorBoard_Y5Selector = board;
}

void SetSelectorEEPROM_Y5Selector(bool high) {
  SelectorEEPROM_Y5Selector = high;
  SendBoxWord(EEPROMWord_Y5Selector(high, BoxActiveBoard(), BoxUserBits()));
}

void ClipSelectorHold_Y5Selector(double& volts) { volts = std::clamp(volts, -2.047, 2.048); }

uint16_t HoldingUnits_Y5Selector(double vhold) {
  const Y5Scale& cal = Scale_Y5Scale;
  const Y5State& s = State_Y5Types;
  const double k = cal.kVpOffset;
  // The calculation works in box DAC units. o combines the state's offset, the calibration offset
  // and the gain-range zero offset. kVpOffset scales it into units d, and d's distance from
  // mid-scale 2048 shifts vhold at 10240 units per volt. Example: with d = 2048 and vhold 0.1, h
  // is 0.1 and the result is 2048 - 1024 = 1024.
  const double o = s.VpOffset + (k != 0 ? cal.bVpOffset / k : 0) + cal.ExternalZeroOffsets[s.GainRange % 3];
  const double d = std::round(o * k);
  double h = vhold + (d - 2048) / 10240;
  ClipSelectorHold_Y5Selector(h);
  return static_cast<uint16_t>(std::clamp(std::round(2048 - 10240 * h), 0.0, 4095.0));
}

void SetSelectorVHold_Y5Selector(double vhold) {
  if (State_Y5Types.SelectorPosition == 0) return;
  uint16_t units = HoldingUnits_Y5Selector(vhold);
  SelectorDacUnits_Y5Selector = units;
  const uint16_t user = BoxUserBits();
  // The value goes out low nibble first with nibble numbers 0..2, then the load word, so 0x9A3 is
  // sent as 3, 10, 9. The user bits are read once, so all four words carry the same outputs.
  for (int32_t number = 0; number < 3; ++number) {
    SendBoxWord(DacNibbleWord_Y5Selector(units & 15, number, user));
    units = static_cast<uint16_t>(units >> 4);
  }
  SendBoxWord(DacLoadWord_Y5Selector(user));
}

bool ParseEEPROM_Y5Selector(StrRef text, int32_t& blocks, int32_t& probes, StrVar errorText) {
  Clear_Strings(errorText);
  // The text must have exactly 12 characters: 0..5 the serial, 6 the version, 7..8 the blocks, 9
  // the letter 'x', 10..11 the probes. Example: characters 7..11 reading 02x08 give 2 blocks and 8
  // probes. More than 16 probes is refused, while 0 is accepted. The serial and version are stored
  // only when every check passes.
  if (text.length() != 12) {
    std::string m = "Empty Selector";
    if (IsYmp5N_Y5Base) m += "-" + std::to_string(BoxActiveBoard() + 1);
    FailBox(errorText, (m + " EEPROM").c_str());
    return false;
  }
  if (text.chars[9] != 'x') {
    FailBox(errorText, "Faulty Selector EEPROM string (1)");
    return false;
  }
  int32_t b = 0;
  int32_t p = 0;
  if (!BoxDigits(text, 7, b)) {
    FailBox(errorText, "Faulty Selector EEPROM string (2)");
    return false;
  }
  if (!BoxDigits(text, 10, p)) {
    FailBox(errorText, "Faulty Selector EEPROM string (3)");
    return false;
  }
  if (p > 16) {
    FailBox(errorText, "Faulty Selector EEPROM string (4)");
    return false;
  }
  std::string serial(text.chars, 6);
  Assign_Strings(SelectorNumber_Y5Base, StrRef(serial));
  SelectorVersion_Y5Base = text.chars[6];
  blocks = b < 1 ? 1 : b;
  probes = p;
  return true;
}

bool ReadEEPROM_8(int32_t& blocks, int32_t& probes, StrVar errorText) {
  // The counts start at their present values, so a closed interface returns them unchanged.
  blocks = Y5Boards_Y5Base;
  probes = MaxSelectors_Y5Base;
  boxDebugLines = false;
  Clear_Strings(errorText);
  char text[kBoxTextSize] = {};
  bool haveText = false;
  // When GLP is not enforced, a YmpSelector.On tell-tale file supplies the text instead of the
  // EEPROM and turns on the debug lines. If its first line cannot be read, the EEPROM is read
  // instead.
  if (!Enforce_GLP && Exists_TellTaleFile(StrRef("YmpSelector.On"))) {
    haveText = FirstLine_TellTaleFile(StrRef("YmpSelector.On"), text);
    boxDebugLines = true;
  }
  if (!haveText) {
    if (Status_JVT() == InterfaceState::Closed) return true;
    if (!ReadStringFromEEPROM_VexaEEPROM(text, SelectBoxLines, true, 3, 16, 8)) {
      FailBox(errorText, "Selector EEPROM Read Error");
      return false;
    }
  }
  if (!ParseEEPROM_Y5Selector(text, blocks, probes, errorText)) return false;
  if (boxDebugLines) {
    WriteLine_TermIO(StrRef(" ProbeSelector: blocks = " + std::to_string(blocks) + ", probes = " +
                            std::to_string(probes)));
  }
  return true;
}

bool ActivateSelector_Y5Selector(StrVar errorText) {
  const int32_t remembered = BoxActiveBoard();
  SetY5Board_Y5Panel(0);
  int32_t blocks = 0;
  int32_t probes = 0;
  bool ok = ReadEEPROM_8(blocks, probes, errorText);
  if (ok) {
    // Board 0's box can only lower MaxSelectors_Y5Base. Any selector caps the digital outputs at
    // bit 5, matching kBoxUserBits.
    if (probes < MaxSelectors_Y5Base) MaxSelectors_Y5Base = probes;
    if (MaxSelectors_Y5Base > 0) {
      MaxDigBitIn_Y5Base = std::min(MaxDigBitIn_Y5Base, 13);
      MaxDigBitOut_Y5Base = std::min(MaxDigBitOut_Y5Base, 5);
    }
    SetSelector_Y5Panel(1);
    // Only the first board of each box is read: with blocks 2 and four boards, reads happen on
    // boards 0 and 2. Each read updates blocks, and a later box can raise MaxSelectors_Y5Base up
    // to 16. After a failed read no more reads are made, but every board is still set to position
    // 1.
    for (int32_t board = 1; board < Y5Boards_Y5Base; ++board) {
      SetY5Board_Y5Panel(board);
      if (ok && board % std::max(blocks, 1) == 0) {
        int32_t more = 0;
        ok = ReadEEPROM_8(blocks, more, errorText);
        if (ok && more > MaxSelectors_Y5Base) MaxSelectors_Y5Base = std::min(more, 16);
      }
      SetSelector_Y5Panel(1);
    }
  }
  // The board that was active on entry is made active again.
  if (BoxActiveBoard() != remembered) SetY5Board_Y5Panel(remembered);
  return ok;
}
