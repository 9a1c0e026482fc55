/*
 * Keeps a 16-bit shadow entry for each of the 48 amplifier registers and sends port words built
 * from it through SendByte_Y5AD. Registers 0..13 are 8-bit DACs, 14..23 are 12-bit DACs, 24..46
 * are 4-bit switch latches paired by even/odd number, and 47 is named free. The named setters
 * change shadow bits and then send the latch, so the shadow holds what was last meant for the
 * hardware. Send is the single output point: words reach the hardware only while
 * SendToHardware_Y5Set is on, and are echoed while DebugWrite_Y5Set is on.
 */
#include "y5/Y5Set.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Types.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/Y5AD.h"
#include "settings/TellTaleFile.h"

#include <cstdio>
#include <cstring>

// The setters write here before sending, so a switch word always rebuilds both nibbles of its pair
// from this array.
Y5SwitchState SwitchState_Y5Set = {};
bool SendToHardware_Y5Set = false;
bool DebugWrite_Y5Set = false;

namespace {

const char* const kNames[48] = {
    "IC7A ", "IC7B ", "IC8A ", "IC8B ", "IC34A", "IC34B", "IC25A", "IC25B", "IC56A", "IC56B", "IC22A", "IC22B",
    "IC24A", "IC24B", "IC77A", "IC77B", "IC4A ", "IC4B ", "IC12A", "IC12B", "IC50A", "IC50B", "IC41A", "IC41B",
    "IC75 ", "IC80 ", "IC2  ", "IC14 ", "IC10 ", "IC96 ", "IC16 ", "IC18 ", "IC32 ", "IC38 ", "IC51 ", "L1   ",
    "IC55 ", "IC58 ", "IC45 ", "IC26 ", "L3   ", "L4   ", "IC66 ", "IC57 ", "IC88 ", "Ext  ", "L5   ", "free "};

// A bad register sets the range error, and every caller then returns without touching the shadow
// or sending.
bool ValidRegister(int32_t reg) {
  if (reg >= 0 && reg < 48) return true;
  Error_Y5Error = kRangeError_Y5Error;
  return false;
}

// A board with no version (0) matches no list; without this check, strchr would match the string's
// terminating zero.
bool LetterIn(const char* list) {
  return BoardVersion_Y5Base != 0 && std::strchr(list, BoardVersion_Y5Base) != nullptr;
}

// Kinds 0 and 1 print as DAC values, and kinds 2 and 3 as switch letters.
void RegisterLine(int32_t reg) {
  char line[80] = {};
  if (IC_Kind_Y5Set(reg) <= 1) DacToString_Y5Set(reg, line); else SwitchToString_Y5Set(reg, line);
  WriteString_TermIO(StrRef::FromC(line));
}

// Every port word goes out here: echoed when debugging, sent only while
// sending is on.
void Send(Y5PortWord word) {
  if (DebugWrite_Y5Set) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO(StrRef("   "));
  }
  if (SendToHardware_Y5Set) SendByte_Y5AD(word);
}

// Upper-case labels mark words that went to the hardware; lower-case labels mark words that were
// only echoed.
void Prefix(const char* upper, const char* lower) {
  if (DebugWrite_Y5Set) WriteString_TermIO(StrRef::FromC(SendToHardware_Y5Set ? upper : lower));
}

void EndLine(int32_t reg, bool withRegister) {
  if (!DebugWrite_Y5Set) return;
  if (withRegister) RegisterLine(reg);
  WriteLn_TermIO();
}

void SetBit(int32_t reg, int32_t bit, bool on) { Set1Switch_Y5Set(reg, bit, on); }

}  // namespace

int32_t IC_Kind_Y5Set(int32_t reg) {
  if (reg >= 0 && reg <= 13) return 0;
  if (reg >= 14 && reg <= 23) return 1;
  if (reg >= 24 && reg <= 46) return 2;
  if (reg == 47) return 3;
  return 4;
}

const char* IC_Name_Y5Set(int32_t reg) { return reg >= 0 && reg < 48 ? kNames[reg] : "???? "; }

// The register goes in bits 8..13 and the data in bits 0..7. Example: register 29 with data 0x5A
// gives 0x1D00 | 0x5A = 0x1D5A.
Y5PortWord ByteToSend_Y5Set(int32_t reg, uint16_t data) {
  return static_cast<Y5PortWord>(((reg * 256) & 0x3F00) | (data & 0xFF));
}

void SendDAC8_Y5Set(int32_t reg, uint16_t value) {
  if (!ValidRegister(reg)) return;
  SwitchState_Y5Set[reg] = value;
  Prefix("  DAC8     ", "  dac8     ");
  Send(ByteToSend_Y5Set(reg, value));
  EndLine(reg, true);
}

void SendDAC12_Y5Set(int32_t reg, uint16_t value) {
  if (!ValidRegister(reg)) return;
  SwitchState_Y5Set[reg] = value;
  // Two 12-bit DACs share the even address, and bit 6 (64) marks the odd one. Each of the three
  // nibble bytes carries its index in bits 4..5, low nibble first, and a fourth byte with 48 there
  // loads the value. Example: register 17 with value 0x800 is sent as 0x1040, 0x1050, 0x1068,
  // 0x1070.
  const uint16_t half = (reg & 1) ? 64 : 0;
  const int32_t address = reg & 0xFE;
  Prefix("  DAC12    ", "  dac12    ");
  for (int32_t i = 0; i < 3; ++i) {
    Send(ByteToSend_Y5Set(address, static_cast<uint16_t>(half + 16 * i + ((value >> (4 * i)) & 15))));
    // The register line is printed after the first nibble only.
    EndLine(reg, i == 0);
  }
  Send(ByteToSend_Y5Set(address, static_cast<uint16_t>(half + 48)));
  EndLine(reg, false);
}

void Set1Switch_Y5Set(int32_t reg, int32_t bit, bool on) {
  if (!ValidRegister(reg)) return;
  // The shadow entries are 16 bits wide: bit numbers taken modulo 32 above
  // 15 have no latch line.
  const int32_t b = ((bit % 32) + 32) % 32;
  if (b >= 16) return;
  const uint16_t mask = static_cast<uint16_t>(1u << b);
  if (on) SwitchState_Y5Set[reg] |= mask; else SwitchState_Y5Set[reg] &= static_cast<uint16_t>(~mask);
}

// This changes the shadow only and keeps the low four bits; the caller must send the latch.
void Set4Switches_Y5Set(int32_t reg, uint16_t value) {
  if (!ValidRegister(reg)) return;
  SwitchState_Y5Set[reg] = value & 15;
}

// Both nibbles of a pair travel in one byte, with the odd register high. For register 28 or 29 the
// data is (shadow[29] & 15) << 4 | (shadow[28] & 15), addressed with reg itself. Sending one latch
// therefore also resends its partner's bits from the shadow.
Y5PortWord SwitchValueToSend_Y5Set(int32_t reg) {
  const int32_t even = reg & 0xFE;
  if (even < 0 || even + 1 >= 48) return ByteToSend_Y5Set(reg, 0);
  const uint16_t data = static_cast<uint16_t>(((SwitchState_Y5Set[even + 1] & 15) << 4) | (SwitchState_Y5Set[even] & 15));
  return ByteToSend_Y5Set(reg, data);
}

void SendSwitchValue_Y5Set(int32_t reg) {
  if (!ValidRegister(reg)) return;
  Prefix("  SWITCH   ", "  switch   ");
  Send(SwitchValueToSend_Y5Set(reg));
  EndLine(reg, true);
}

void InitModule_Y5Set() {
  SendToHardware_Y5Set = false;
  DebugWrite_Y5Set = false;
  // When Y5Debug.On exists, debugging is on for a number below 1 and off for 1 or more.
  if (Exists_TellTaleFile(StrRef("Y5Debug.On"))) {
    // The first line's number, an empty or non-numeric line counting as 0.
    DebugWrite_Y5Set = Number_TellTaleFile(StrRef("Y5Debug.On")) < 1;
  }
  // The shadow is zeroed without sending anything.
  SwitchState_Y5Set.fill(0);
}

// Sending register 47 also resends register 46's board-latch bits, the other half of its pair.
void InitFree_Y5Set() {
  SwitchState_Y5Set[47] = 0;
  SendSwitchValue_Y5Set(47);
}

// Sets every latch and DAC to a known state. The interface DACs are zeroed only while sending is
// on. The panel's default state is made and loaded midway, and the registers set after
// LoadTheState_Y5Panel end with the values given here. VrefX2 always follows ForceVrefX2_Y5Base,
// while CFastHigh is only forced on, never off.
void InitHardware_Y5Set() {
  if (SendToHardware_Y5Set) ZeroDacs_JVT();
  EEPROMSelect_Y5Set(false);
  EEPROMDataPath_Y5Set(false);
  SetBit(24, 2, false);
  SetBit(24, 3, false);
  SendSwitchValue_Y5Set(24);
  SetBit(32, 3, false);
  SendSwitchValue_Y5Set(32);
  ExtCCStim_Y5Set(false);
  CCTrackTau_Y5Set(0);
  CCTrackDac_Y5Set(2047);
  StimSource_Y5Set(0);
  CCMode_Y5Set(false);
  CCScale_Y5Set(0);
  MuxGainx64_Y5Set(false);
  CSlowDac_Y5Set(4080);
  CSlowSwitches_Y5Set(0);
  TestDacOutAmpShunt_Y5Set(false);
  GetDefaultState_Y5Panel();
  LoadTheState_Y5Panel();
  StimFilter_Y5Set(false);
  HFCompDac_Y5Set(1024);
  GainTrimDac_Y5Set(1024);
  ProbeOffsetDac_Y5Set(2048);
  TFastDacs_Y5Set(128, 255);
  TSlowDacs_Y5Set(128, 255);
  HFCompSwitches_Y5Set(0);
  TRangeSwitches_Y5Set(0);
  F2Part1Dacs_Y5Set(30);
  F2Part2Dacs_Y5Set(30);
  Filter2HighQ_Y5Set(false);
  F2OffsetDac_Y5Set(128);
  VrefX2_Y5Set(ForceVrefX2_Y5Base);
  if (ForceCFastHigh_Y5Base) CFastHigh_Y5Set(true);
}

void DacToString_Y5Set(int32_t reg, StrVar text) {
  char line[80];
  const uint16_t value = reg >= 0 && reg < 48 ? SwitchState_Y5Set[reg] : 0;
  std::snprintf(line, sizeof line, "%s[%2d]%5u", IC_Name_Y5Set(reg), reg, value);
  Assign_Strings(text, StrRef::FromC(line));
}

// Bits 0..3 show as the letters A..D and clear bits as '-', so value 5 prints A-C-.
void SwitchToString_Y5Set(int32_t reg, StrVar text) {
  char bits[5] = "----";
  const uint16_t value = reg >= 0 && reg < 48 ? SwitchState_Y5Set[reg] : 0;
  for (int32_t b = 0; b < 4; ++b) {
    if (value >> b & 1) bits[b] = static_cast<char>('A' + b);
  }
  char line[80];
  std::snprintf(line, sizeof line, "%s[%2d] %s", IC_Name_Y5Set(reg), reg, bits);
  Assign_Strings(text, StrRef::FromC(line));
}

void WriteDac_Y5Set(int32_t reg) {
  char line[80] = {};
  DacToString_Y5Set(reg, line);
  WriteLine_TermIO(StrRef::FromC(line));
}

void WriteSwitch_Y5Set(int32_t reg) {
  char line[80] = {};
  SwitchToString_Y5Set(reg, line);
  WriteLine_TermIO(StrRef::FromC(line));
}

void WriteState_Y5Set() {
  WriteLn_TermIO();
  // Prints two columns of 24 rows, register i beside register i + 24.
  for (int32_t i = 0; i < 24; ++i) {
    RegisterLine(i);
    WriteString_TermIO(StrRef("        "));
    RegisterLine(i + 24);
    WriteLn_TermIO();
  }
  if (MaxSelectors_Y5Base > 0) {
    WriteString_TermIO(StrRef("Selector_pos= "));
    WriteInt_TermIO(SelectorPosition_Y5Selector + 1, 1);
    WriteString_TermIO(StrRef(", board= "));
    WriteInt_TermIO(SelectorBoard_Y5Selector + 1, 1);
    WriteString_TermIO(StrRef(", DA-units= "));
    WriteInt_TermIO(SelectorDacUnits_Y5Selector, 4);
    WriteString_TermIO(StrRef(", EEPROM= "));
    WriteBoolean_TermIO(SelectorEEPROM_Y5Selector);
    WriteLn_TermIO();
  }
}

// ---- Named setters ---------------------------------------------------------------

void ProbeResistor_Y5Set(uint16_t flags) {
  SetBit(40, 2, flags & 1);
  SetBit(40, 3, flags & 2);
  SendSwitchValue_Y5Set(40);
}
void ProbeSpeed_Y5Set(bool on) {
  SetBit(40, 0, on);
  SendSwitchValue_Y5Set(40);
}
// The line is inverted: sensing on clears bit 0.
void BathSense_Y5Set(bool on) {
  SetBit(29, 0, !on);
  SendSwitchValue_Y5Set(29);
}
void CFastHigh_Y5Set(bool on) {
  SetBit(29, 2, on);
  SendSwitchValue_Y5Set(29);
}
void VrefX2_Y5Set(bool on) {
  SetBit(29, 3, on);
  SendSwitchValue_Y5Set(29);
}
void F2ImonBypass_Y5Set(bool on) {
  SetBit(29, 1, on);
  SendSwitchValue_Y5Set(29);
}
// Bits 0 and 1 always end up opposite.
void TestDacToProbeOut_Y5Set(bool on) {
  SetBit(26, 0, !on);
  SetBit(26, 1, on);
  SendSwitchValue_Y5Set(26);
}
void TRangeSwitches_Y5Set(uint16_t flags) {
  SetBit(26, 2, flags & 1);
  SetBit(26, 3, flags & 2);
  SendSwitchValue_Y5Set(26);
}
// Sets one bit only: code 2 sets bit 2 (value 4), and codes outside 0..3 clear all four bits.
void Filter1_Y5Set(int32_t code) {
  SwitchState_Y5Set[28] = code >= 0 && code < 4 ? static_cast<uint16_t>(1u << code) : 0;
  SendSwitchValue_Y5Set(28);
}
void HFCompSwitches_Y5Set(uint16_t flags) {
  SetBit(27, 0, flags & 1);
  SetBit(27, 1, flags & 2);
  SendSwitchValue_Y5Set(27);
}
void TestDacToOutputAmp_Y5Set(bool on) {
  SetBit(27, 2, !on);
  SetBit(27, 3, on);
  SendSwitchValue_Y5Set(27);
}
void TestDacOutAmpShunt_Y5Set(bool on) {
  SetBit(30, 3, on);
  SendSwitchValue_Y5Set(30);
}
// Factors 1, 2 and 4 use the same register 31 bits as 10, 20 and 40, plus register 30 bit 2. For
// example, factor 20 sets register 31 bit 0 only. Any other factor raises the range error and
// changes nothing.
void OutputAmpGain_Y5Set(int32_t factor) {
  bool b0 = false, b1 = false, decade = false;
  switch (factor) {
    case 1: decade = true; break;
    case 2: b0 = decade = true; break;
    case 4: b0 = b1 = decade = true; break;
    case 10: break;
    case 20: b0 = true; break;
    case 40: b0 = b1 = true; break;
    default: Error_Y5Error = kRangeError_Y5Error; return;
  }
  SetBit(31, 0, b0);
  SetBit(31, 1, b1);
  SetBit(30, 2, decade);
  SendSwitchValue_Y5Set(30);
  SendSwitchValue_Y5Set(31);
}
void OutputFilter_Y5Set(uint16_t flags) {
  SetBit(30, 0, flags & 1);
  SetBit(30, 1, flags & 2);
  SendSwitchValue_Y5Set(30);
}
// Sets one bit only: source 0 sets bit 2, source 1 bit 1, source 2 bit 0, and any other source
// clears all three. Bit 3 is left alone.
void StimSource_Y5Set(int32_t source) {
  SetBit(32, 0, source == 2);
  SetBit(32, 1, source == 1);
  SetBit(32, 2, source == 0);
  SendSwitchValue_Y5Set(32);
}
void StimFilter_Y5Set(bool on) {
  SetBit(33, 2, on);
  SendSwitchValue_Y5Set(33);
}
void ExtCCStim_Y5Set(bool on) {
  SetBit(24, 1, on);
  SendSwitchValue_Y5Set(24);
}

namespace {
// On A, B and P boards the activation line is inverted.
void CCActivation(bool on) {
  SetBit(32, 3, LetterIn("ABP") ? !on : on);
  SendSwitchValue_Y5Set(32);
}
}  // namespace

// When leaving CC mode, activation is cleared before register 33 switches; when entering, it is
// set afterwards. Boards that are not A, B, P, C, D or Z, including boards with no version, also
// drive register 24 bit 3.
void CCMode_Y5Set(bool on) {
  if (!on) CCActivation(false);
  SetBit(33, 1, !on);
  SetBit(33, 3, on);
  SendSwitchValue_Y5Set(33);
  if (on) CCActivation(true);
  if (!LetterIn("ABPCDZ")) {
    SetBit(24, 3, on);
    SendSwitchValue_Y5Set(24);
  }
  SetBit(40, 1, !on);
  SendSwitchValue_Y5Set(40);
}

// Boards with no version, or version C or Z, ignore the scale. On A, B and P boards, flag bit 1
// drives register 32 bit 3 (the line CCActivation also sets) and bit 0 drives register 33 bit 0. D
// boards take bit 0 on register 24 bit 0 as is; other versions take it inverted.
void CCScale_Y5Set(uint16_t flags) {
  if (BoardVersion_Y5Base == 0 || LetterIn("CZ")) return;
  if (LetterIn("ABP")) {
    SetBit(32, 3, flags & 2);
    SendSwitchValue_Y5Set(32);
    SetBit(33, 0, flags & 1);
    SendSwitchValue_Y5Set(33);
  } else if (BoardVersion_Y5Base == 'D') {
    SetBit(24, 0, flags & 1);
    SendSwitchValue_Y5Set(24);
  } else {
    SetBit(24, 0, !(flags & 1));
    SendSwitchValue_Y5Set(24);
  }
}

void LowGainCClamp_Y5Set(bool on) {
  SetBit(44, 0, on);
  SendSwitchValue_Y5Set(44);
}
// Only C and D boards act on this, inverted, on register 33 bit 0, the same bit VmonX100_Y5Set
// sets.
void CCFastSpeed_Y5Set(bool on) {
  if (!LetterIn("CD")) return;
  SetBit(33, 0, !on);
  SendSwitchValue_Y5Set(33);
}
void VmonX100_Y5Set(bool on) {
  SetBit(33, 0, on);
  SendSwitchValue_Y5Set(33);
}
// RsCompOn and RefGainTrimOn share register 38 bit 1, and their DACs share register 23.
// HasRefGainTrim_Y5Panel decides which of each pair may write.
void RsCompOn_Y5Set(bool on) {
  if (HasRefGainTrim_Y5Panel()) return;
  SetBit(38, 1, on);
  SendSwitchValue_Y5Set(38);
}
void RsCompSlow_Y5Set(bool on) {
  SetBit(38, 3, on);
  SendSwitchValue_Y5Set(38);
}
void GLeakSwitch_Y5Set(bool on) {
  SetBit(38, 0, on);
  SendSwitchValue_Y5Set(38);
}
void RsCompSwitch_Y5Set(bool on) {
  SetBit(38, 2, on);
  SendSwitchValue_Y5Set(38);
}
void RefGainTrimOn_Y5Set(bool on) {
  if (!HasRefGainTrim_Y5Panel()) return;
  SetBit(38, 1, on);
  SendSwitchValue_Y5Set(38);
}
// Flag bits 0 and 1 go to register 42 and flag bit 2 to register 43 bit 3; both latches are then
// sent.
void CSlowInjCaps_Y5Set(uint16_t flags) {
  SetBit(42, 0, flags & 1);
  SetBit(42, 1, flags & 2);
  SetBit(43, 3, flags & 4);
  SendSwitchValue_Y5Set(42);
  SendSwitchValue_Y5Set(43);
}
void TestIntegratorSource_Y5Set(uint16_t flags) {
  SetBit(39, 2, flags & 1);
  SetBit(39, 3, flags & 2);
  SendSwitchValue_Y5Set(39);
}
void TestIntInjCaps_Y5Set(uint16_t flags) {
  SetBit(42, 2, flags & 1);
  SetBit(42, 3, flags & 2);
  SendSwitchValue_Y5Set(42);
}
void Filter2Source_Y5Set(bool a, bool b, bool c) {
  SetBit(31, 2, a);
  SetBit(31, 3, b);
  SetBit(44, 2, c);
  SendSwitchValue_Y5Set(31);
  SendSwitchValue_Y5Set(44);
}
void MuxGainx64_Y5Set(bool on) {
  SetBit(39, 1, on);
  SendSwitchValue_Y5Set(39);
}
void Filter2HighQ_Y5Set(bool on) {
  SetBit(39, 0, on);
  SendSwitchValue_Y5Set(39);
}
void CFastAmp1Switches_Y5Set(uint16_t flags) {
  SetBit(43, 2, flags & 4);
  SetBit(43, 1, flags & 2);
  SetBit(43, 0, flags & 1);
  SendSwitchValue_Y5Set(43);
}
void CFastAmp2Switches_Y5Set(uint16_t value) {
  Set4Switches_Y5Set(37, value);
  SendSwitchValue_Y5Set(37);
}
void CFastTau2Switches_Y5Set(uint16_t value) {
  Set4Switches_Y5Set(36, value);
  SendSwitchValue_Y5Set(36);
}
// Value bit 4 goes to register 35 bit 0, and the low nibble to register 34.
void CSlowSwitches_Y5Set(uint16_t value) {
  SetBit(35, 0, value & 16);
  Set4Switches_Y5Set(34, value);
  SendSwitchValue_Y5Set(34);
  SendSwitchValue_Y5Set(35);
}
void GSeriesSwitches_Y5Set(uint16_t flags) {
  SetBit(35, 1, flags & 1);
  SetBit(35, 2, flags & 2);
  SetBit(35, 3, flags & 4);
  SendSwitchValue_Y5Set(35);
}
void MuxChannel_Y5Set(int32_t channel) {
  Set4Switches_Y5Set(41, static_cast<uint16_t>(channel));
  SendSwitchValue_Y5Set(41);
}
// Steps 0..5 take their code from the table; any other step gives 0.
void CCTrackTau_Y5Set(int32_t step) {
  static const uint16_t kCodes[6] = {0, 14, 12, 8, 13, 9};
  Set4Switches_Y5Set(25, step >= 0 && step <= 5 ? kCodes[step] : 0);
  SendSwitchValue_Y5Set(25);
}
// Sets one of four bits: board 2 gives value 4, and boards outside 0..3 clear the latch.
void Y5BoardLatch_Y5Set(int32_t board) {
  Set4Switches_Y5Set(46, board >= 0 && board <= 3 ? static_cast<uint16_t>(1u << board) : 0);
  SendSwitchValue_Y5Set(46);
  if (DebugWrite_Y5Set) {
    WriteString_TermIO(StrRef("Y5Set: Y5BoardLatch: "));
    WriteInt_TermIO(board, 1);
    WriteLn_TermIO();
  }
}
void GentleSwitch_Y5Set(bool on) {
  SetBit(44, 1, on);
  SendSwitchValue_Y5Set(44);
}
void TestDacOut_Y5Set(bool on) {
  SetBit(45, 0, on);
  SendSwitchValue_Y5Set(45);
}
void QMuxAdc_Y5Set(bool on) {
  SetBit(45, 2, !on);
  SendSwitchValue_Y5Set(45);
}
// Bit 1 is inverted, and bit 3 is the same line EEPROMDataPath_Y5Set drives.
void ExtensionEEPROMSelect_Y5Set(bool on) {
  SetBit(45, 1, !on);
  SetBit(45, 3, on);
  SendSwitchValue_Y5Set(45);
}
// With EEPROM kind 2 the select line is inverted.
void EEPROMSelect_Y5Set(bool on) {
  SetBit(24, 2, State_Y5Types.EEPROMKind == 2 ? !on : on);
  SendSwitchValue_Y5Set(24);
}
void EEPROMDataPath_Y5Set(bool on) {
  SetBit(45, 3, on);
  SendSwitchValue_Y5Set(45);
}
// The first argument goes to register 1 and the second to register 0. TSlowDacs follows the same
// order with registers 3 and 2.
void TFastDacs_Y5Set(uint16_t a, uint16_t b) {
  SendDAC8_Y5Set(1, a);
  SendDAC8_Y5Set(0, b);
}
void TSlowDacs_Y5Set(uint16_t a, uint16_t b) {
  SendDAC8_Y5Set(3, a);
  SendDAC8_Y5Set(2, b);
}
void StimScaleDacs_Y5Set(uint16_t a, uint16_t b) {
  SendDAC8_Y5Set(4, a);
  SendDAC8_Y5Set(5, b);
}
void F2OffsetDac_Y5Set(uint16_t value) { SendDAC8_Y5Set(6, value); }
void CSlowFractionDac_Y5Set(uint16_t value) { SendDAC8_Y5Set(7, value); }
void CFastAmp2Dac_Y5Set(uint16_t value) { SendDAC8_Y5Set(8, value); }
void CFastAmp1Dac_Y5Set(uint16_t value) { SendDAC8_Y5Set(9, value); }
// Both DACs of the pair get the same value.
void F2Part1Dacs_Y5Set(uint16_t value) {
  SendDAC8_Y5Set(10, value);
  SendDAC8_Y5Set(11, value);
}
void F2Part2Dacs_Y5Set(uint16_t value) {
  SendDAC8_Y5Set(12, value);
  SendDAC8_Y5Set(13, value);
}
void CCTrackDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(14, value); }
void CCOffsetDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(15, value); }
void VpOffsetDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(16, value); }
void ProbeOffsetDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(17, value); }
void HFCompDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(18, value); }
void GainTrimDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(19, value); }
void CSlowDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(20, value); }
void GSeriesDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(21, value); }
void GLeakDac_Y5Set(uint16_t value) { SendDAC12_Y5Set(22, value); }
void RsCompDac_Y5Set(uint16_t value) {
  if (!HasRefGainTrim_Y5Panel()) SendDAC12_Y5Set(23, value);
}
void RefGainTrimDac_Y5Set(uint16_t value) {
  if (HasRefGainTrim_Y5Panel()) SendDAC12_Y5Set(23, value);
}
