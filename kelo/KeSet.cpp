/*
 * Drives the Kelo40's registers through one command port. Each write first updates a 48-entry
 * shadow, then goes out as 16-bit command words, but only while sending is on. An 8-bit DAC takes
 * one word and a 12-bit DAC four words through its pair's even address. A switch latch takes one
 * word carrying the nibbles of an even address and of the odd one above it, so the named switch
 * functions change shadow bits and resend the whole latch. Conversions clip values to DAC counts,
 * and the readable forms print the shadow.
 */
#include "kelo/KeSet.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeTypes.h"

#include <cmath>
#include <cstdio>

// A latch pair is always sent from both shadow entries, so any stale entry here is sent again with
// its neighbour.
std::array<uint16_t, kAddresses_KeSet> SwitchState_KeSet{};
bool SendToHardware_KeSet = false;
bool DebugWrite_KeSet = false;

namespace {

constexpr const char* kPartNames[kAddresses_KeSet] = {
    "IC515", nullptr,  "IC56",  nullptr, "IC35A",  "IC35B",  "IC51",   nullptr, "IC214", nullptr,  "IC21A",  "IC21B",
    "IC22A", "IC22B",  "IC616", nullptr, "IC612",  nullptr,  "IC620A", "IC620B", "IC61A", "IC61B",  "IC63A",  "IC63B",
    "IC60A", "IC60B",  "IC62A", "IC62B", "IC13",   nullptr,  "IC46",   nullptr,  "IC44A", "IC44B",  "IC74",   nullptr,
    "IC711", nullptr,  "IC812A", "IC812B", "IC814A", "IC814B", "IC813", nullptr, "IC91A", "IC91B", "IC97",  nullptr};

// The word is dropped when sending is off, after callers have already changed the shadow.
void SendByte_70(int32_t address, int32_t data) {
  if (SendToHardware_KeSet) {
    SendToYmp5Port_VexaBoards(State_KeTypes.CommandPort, CommandWord_KeSet(address, data), false);
  }
}

void PrintLine(void (*form)(int32_t, StrVar), int32_t address) {
  if (!DebugWrite_KeSet) return;
  char line[40] = {};
  form(address, StrVar(line));
  WriteLine_TermIO(StrRef::FromC(line));
}

// `address` must be a latch's even address; the other bits of the pair keep their last shadow
// values.
void Bit(int32_t address, int32_t bit, bool on) {
  Set1Switch_72(address, bit, on);
  SendSwitchValue_KeSet(address);
}

void IC_Name_66(int32_t address, char* text, size_t size) {
  const char* name = address >= 0 && address < kAddresses_KeSet ? kPartNames[address] : nullptr;
  std::snprintf(text, size, "%-6s[%2d]", name != nullptr ? name : "????", static_cast<int>(address));
}

// Nearest integer, halves away from zero.
int32_t Round(double x) { return static_cast<int32_t>(std::round(x)); }

}  // namespace

void InitModule_KeSet() {
  SwitchState_KeSet.fill(0);
  SendToHardware_KeSet = false;
  DebugWrite_KeSet = false;
}

// Keeps six address bits and the low data byte; e.g. address 10 with data 0x7F gives 0x0A7F.
uint16_t CommandWord_KeSet(int32_t address, int32_t data) {
  return static_cast<uint16_t>(((address * 256) & 0x3FFF) | (data & 0xFF));
}

void SendDAC8_KeSet(int32_t address, uint16_t value) {
  SwitchState_KeSet[static_cast<size_t>(address)] = value;
  PrintLine(DacToString_KeSet, address);
  SendByte_70(address, value);
}

// Sends the nibbles low first, each tagged by its position in bits 4 and 5 and by 0x40 for an odd
// address, then a closing word with position 3. E.g. 0xABC at address 11 goes to address 10 as
// 0x4C, 0x5B, 0x6A, 0x70. Bits above 12 stay in the shadow only.
void SendDAC12_KeSet(int32_t address, uint16_t value) {
  SwitchState_KeSet[static_cast<size_t>(address)] = value;
  PrintLine(DacToString_KeSet, address);
  const int32_t even = address & ~1;
  const int32_t channel = (address & 1) != 0 ? 0x40 : 0;
  for (int32_t n = 0; n < 3; ++n) SendByte_70(even, channel + 16 * n + ((value >> (4 * n)) & 0xF));
  SendByte_70(even, channel + 0x30);
}

// Reads the entry at address+1 too, so `address` must be even and at most 46; e.g. shadow 5 at 6
// and 2 at 7 sends data 0x25.
void SendSwitchValue_KeSet(int32_t address) {
  PrintLine(SwitchToString_KeSet, address);
  const size_t a = static_cast<size_t>(address);
  SendByte_70(address, (SwitchState_KeSet[a + 1] & 0xF) * 16 + (SwitchState_KeSet[a] & 0xF));
}

// Odd addresses without their own DAC fall to kind 4 and count as an upper nibble when the address
// below is a latch, which covers every such address from 1 to 47. Negative addresses and 48 or
// more fail.
bool SendRegister_KeSet(int32_t address, int32_t value) {
  const int32_t kind = address >= 0 && address < kAddresses_KeSet ? IC_Kind_KeSet(address) : -1;
  const bool upperNibble = kind == 4 && (address & 1) != 0 && IC_Kind_KeSet(address - 1) == 2;
  if (kind != 0 && kind != 1 && kind != 2 && !upperNibble) {
    WriteAlertLine_TermIO(StrRef("unknown IC address"));
    return false;
  }
  // E.g. 300 for an 8-bit DAC becomes 255, and -5 becomes 0.
  const auto limited = [value](int32_t highest) {
    return static_cast<uint16_t>(value < 0 ? 0 : value > highest ? highest : value);
  };
  if (kind == 0) {
    SendDAC8_KeSet(address, limited(255));
  } else if (kind == 1) {
    SendDAC12_KeSet(address, limited(4095));
  } else {
    // The nibble is stored at its own address and the pair is sent through the even one, so an odd
    // address changes the upper nibble.
    SwitchState_KeSet[static_cast<size_t>(address)] = limited(15);
    SendSwitchValue_KeSet(address & ~1);
  }
  FlushCache_VexaBoards();
  return true;
}

// Changes the shadow only; nothing goes out until the latch is resent.
void Set1Switch_72(int32_t address, int32_t bit, bool on) {
  uint16_t& entry = SwitchState_KeSet[static_cast<size_t>(address)];
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  entry = on ? static_cast<uint16_t>(entry | mask) : static_cast<uint16_t>(entry & ~mask);
}

void Set4Switches_73(int32_t address, uint16_t value) { SwitchState_KeSet[static_cast<size_t>(address)] = value & 0xF; }

// Functions that pass !on clear their bit to switch on; the others set it.
void TestStimExternal_KeSet(bool on) { Bit(2, 0, !on); }
void EnableRpel_KeSet(bool on) { Bit(2, 1, on); }
void GroundTestStim_KeSet(bool on) { Bit(2, 2, !on); }
void EnableCmdCel_KeSet(bool on) { Bit(2, 3, on); }
// A source other than 0 or 1 leaves the bit unchanged but still resends the latch;
// ClampCtrlActSrc_KeSet does the same.
void VCSrc_KeSet(int32_t source) {
  if (source == 0 || source == 1) Set1Switch_72(6, 0, source == 1);
  SendSwitchValue_KeSet(6);
}
void EnableCmdComp_KeSet(bool on) { Bit(6, 1, on); }
void SetActive_KeSet(bool on) { Bit(6, 2, !on); }
void EEPROMSelect_KeSet(bool on) { Bit(6, 3, !on); }
void EnableVcel_KeSet() { Bit(8, 0, false); }
void IcelFilt1TestIn_KeSet(bool on) { Bit(14, 0, !on); }
void IcelFilt2TestIn_KeSet(bool on) { Bit(14, 1, on); }
void IcelGainTestIn_KeSet(bool on) { Bit(14, 2, on); }
void IcelGainRange_KeSet(bool high) { Bit(14, 3, high); }
// Range 1 sets bits B and D (10) and range 0 sets A and C (5). Any other range resends the latch
// unchanged.
void IcelFiltFreqRange_KeSet(int32_t range) {
  if (range == 1) Set4Switches_73(16, 10);
  if (range == 0) Set4Switches_73(16, 5);
  SendSwitchValue_KeSet(16);
}
void BypassStimFilter_KeSet(bool on) { Bit(28, 0, on); }
void ClampCtrlActSrc_KeSet(int32_t source) {
  if (source == 0 || source == 1) Set1Switch_72(28, 1, source == 1);
  SendSwitchValue_KeSet(28);
}
// Modes other than 0 and 1 send nothing.
void ClampMode_KeSet(int32_t mode) {
  if (mode == 0 || mode == 1) ClampCtrlActSrc_KeSet(mode);
}
void ClampCtrlTestIn_KeSet(bool on) { Bit(30, 0, on); }
void GroundActual_KeSet(bool on) { Bit(30, 1, !on); }
// Modes 0 to 3 choose latches 14, 2, 13 and 1; any other mode resends the latch unchanged.
void ClampCtrlMode_KeSet(int32_t mode) {
  constexpr uint16_t kLatch[4] = {14, 2, 13, 1};
  if (mode >= 0 && mode <= 3) Set4Switches_73(30, kLatch[mode]);
  SendSwitchValue_KeSet(30);
}
// Channels outside 0 to 15 change and send nothing.
void MuxChannel_KeSet(int32_t channel) {
  if (channel < 0 || channel > 15) return;
  Set4Switches_73(34, static_cast<uint16_t>(channel));
  SendSwitchValue_KeSet(34);
}
void MuxOutExternal_KeSet(bool on) { Bit(36, 0, !on); }
void CompInputTest_KeSet(bool on) { Bit(36, 1, on); }
void CompScaleRange_KeSet(bool on) { Bit(36, 2, !on); }
void TestDacToIcelFilter_KeSet(bool on) { Bit(36, 3, on); }
void CompCtrlTestIn_KeSet(bool on) { Bit(42, 0, on); }
void GroundActualComp_KeSet(bool on) { Bit(42, 1, !on); }
// Here modes 2, 3 and 4 choose latches 2, 13 and 1, and every other mode, 0 and 1 included, gives
// 14.
void CompCtrlMode_KeSet(int32_t mode) {
  uint16_t latch = 14;
  if (mode == 2) latch = 2;
  if (mode == 3) latch = 13;
  if (mode == 4) latch = 1;
  Set4Switches_73(42, latch);
  SendSwitchValue_KeSet(42);
}
void EnableVcomp_KeSet() { Bit(46, 0, false); }

void StimFilterTau_KeSet(uint16_t u) { SendDAC8_KeSet(5, u); }
void ClampCtrlTau_KeSet(uint16_t u) { SendDAC8_KeSet(32, u); }
void ClampCtrlGain_KeSet(uint16_t u) { SendDAC8_KeSet(33, u); }
void IcelGain_KeSet(uint16_t u) { SendDAC8_KeSet(18, u); }
// Both DACs of a section get the same value.
void IcelFilt1Freq_KeSet(uint16_t u) {
  SendDAC8_KeSet(20, u);
  SendDAC8_KeSet(21, u);
}
void IcelFilt2Freq_KeSet(uint16_t u) {
  SendDAC8_KeSet(22, u);
  SendDAC8_KeSet(23, u);
}
void IcelFilt1Gain_KeSet(uint16_t u) { SendDAC8_KeSet(24, u); }
void IcelFilt1QFact_KeSet(uint16_t u) { SendDAC8_KeSet(25, u); }
void IcelFilt2Gain_KeSet(uint16_t u) { SendDAC8_KeSet(26, u); }
void IcelFilt2QFact_KeSet(uint16_t u) { SendDAC8_KeSet(27, u); }
void CompScaleOffset_KeSet(uint16_t u) { SendDAC8_KeSet(4, u); }
void CompCtrlTau_KeSet(uint16_t u) { SendDAC8_KeSet(38, u); }
void CompCtrlGain_KeSet(uint16_t u) { SendDAC8_KeSet(39, u); }
void VcelOffset_KeSet(uint16_t u) { SendDAC12_KeSet(10, u); }
void VpelOffset_KeSet(uint16_t u) { SendDAC12_KeSet(11, u); }
void IcelOffset_KeSet(uint16_t u) { SendDAC12_KeSet(12, u); }
void ClampCtrlOffset_KeSet(uint16_t u) { SendDAC12_KeSet(13, u); }
void CompScale_KeSet(uint16_t u) { SendDAC12_KeSet(40, u); }
void CompCtrlOffset_KeSet(uint16_t u) { SendDAC12_KeSet(41, u); }
void VcompOffset_KeSet(uint16_t u) { SendDAC12_KeSet(44, u); }
void IcompOffset_KeSet(uint16_t u) { SendDAC12_KeSet(45, u); }

// NaN gives 128, because 127.5 rounds up. `minimum` is applied before the 0 to 255 range, so a
// minimum below 0 has no effect; e.g. x = 3 with minimum 10 gives 10, and 300 gives 255.
int32_t ClipToDac8_KeSet(double x, double minimum) {
  if (std::isnan(x)) return Round(127.5);
  if (x < minimum) x = minimum;
  if (x < 0) x = 0;
  if (x > 255) x = 255;
  return Round(x);
}

// Same rule for 12 bits: NaN gives 2048, and a ceiling just above 4095 still rounds to 4095.
int32_t ClipToDac12_KeSet(double x, double minimum) {
  if (std::isnan(x)) return Round(2047.5);
  if (x < minimum) x = minimum;
  if (x < 0) x = 0;
  if (x > 4095.000000000001) x = 4095.000000000001;
  return Round(x);
}

// 250 counts per volt from -0.512 V, so 0 counts is -0.512 V, 128 is 0 V and 255 is 0.508 V. The
// 12-bit form has 4000 counts per volt, with 2048 at 0 V.
double Dac8UnitsToVolts_KeSet(double units) { return units / 250 - 0.512; }
double Dac12UnitsToVolts_KeSet(double units) { return units / 4000 - 0.512; }
int32_t VoltsToDac8Units_KeSet(double volts) { return ClipToDac8_KeSet((volts + 0.512) * 250, 0); }
int32_t VoltsToDac12Units_KeSet(double volts) { return ClipToDac12_KeSet((volts + 0.512) * 4000, 0); }
// E.g. 100 gives 112, and 230 gives 257.8, clipped to 255.
int32_t IcelFilterSection1ToSection2Units_KeSet(double units) { return ClipToDac8_KeSet(1.121 * units, 0); }

// Odd addresses that share a latch return 4, as does anything outside 0 to 47.
int32_t IC_Kind_KeSet(int32_t address) {
  switch (address) {
    case 4: case 5: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
    case 32: case 33: case 38: case 39:
      return 0;
    case 10: case 11: case 12: case 13: case 40: case 41: case 44: case 45:
      return 1;
    case 0: case 2: case 6: case 8: case 14: case 16: case 28: case 30: case 34: case 36: case 42: case 46:
      return 2;
    default:
      return 4;
  }
}

// E.g. 255 at address 5 reads "IC35B [ 5]  255"; addresses out of range show 0.
void DacToString_KeSet(int32_t address, StrVar text) {
  char name[32];
  IC_Name_66(address, name, sizeof name);
  char line[48];
  const int32_t value = address >= 0 && address < kAddresses_KeSet ? SwitchState_KeSet[static_cast<size_t>(address)] : 0;
  std::snprintf(line, sizeof line, "%s%5d", name, static_cast<int>(value));
  Assign_Strings(text, StrRef::FromC(line));
}

// Bits 0 to 3 print as A to D, or as a dash when clear; e.g. value 5 gives " A-C-" after the
// label.
void SwitchToString_KeSet(int32_t address, StrVar text) {
  char name[32];
  IC_Name_66(address, name, sizeof name);
  const int32_t value = address >= 0 && address < kAddresses_KeSet ? SwitchState_KeSet[static_cast<size_t>(address)] : 0;
  char bits[6] = " ----";
  for (int32_t b = 0; b < 4; ++b) {
    if ((value >> b) & 1) bits[1 + b] = static_cast<char>('A' + b);
  }
  char line[48];
  std::snprintf(line, sizeof line, "%s%s", name, bits);
  Assign_Strings(text, StrRef::FromC(line));
}

// Sending is turned on first so that every write below reaches the port. Address 19 has no named
// function and is written directly. Vcel and Vcomp are enabled only after all other settings, and
// the commands end with a cache flush.
void InitHardware_KeSet(bool active) {
  SendToHardware_KeSet = true;
  ZeroDacs_JVT();
  SendDAC8_KeSet(4, 255);
  SendDAC8_KeSet(19, 255);
  SetActive_KeSet(active);
  EEPROMSelect_KeSet(false);
  GroundTestStim_KeSet(true);
  GroundActual_KeSet(true);
  GroundActualComp_KeSet(true);
  BypassStimFilter_KeSet(false);
  EnableCmdCel_KeSet(false);
  EnableCmdComp_KeSet(false);
  EnableRpel_KeSet(false);
  ClampCtrlActSrc_KeSet(0);
  StimFilterTau_KeSet(255);
  VcelOffset_KeSet(2048);
  VpelOffset_KeSet(2048);
  IcelOffset_KeSet(2048);
  VcompOffset_KeSet(2048);
  IcompOffset_KeSet(2048);
  ClampCtrlMode_KeSet(2);
  ClampCtrlOffset_KeSet(2048);
  ClampCtrlTau_KeSet(255);
  ClampCtrlGain_KeSet(255);
  CompScale_KeSet(4095);
  CompCtrlMode_KeSet(0);
  CompCtrlOffset_KeSet(2048);
  CompCtrlTau_KeSet(255);
  CompCtrlGain_KeSet(255);
  IcelFilt1TestIn_KeSet(true);
  IcelFilt2TestIn_KeSet(true);
  IcelGainTestIn_KeSet(false);
  IcelFiltFreqRange_KeSet(1);
  IcelFilt1Freq_KeSet(11);
  IcelFilt2Freq_KeSet(11);
  IcelFilt1Gain_KeSet(44);
  IcelFilt1QFact_KeSet(164);
  IcelFilt2Gain_KeSet(69);
  IcelFilt2QFact_KeSet(105);
  IcelGainRange_KeSet(false);
  IcelGain_KeSet(255);
  MuxChannel_KeSet(0);
  MuxOutExternal_KeSet(false);
  TestStimExternal_KeSet(false);
  ClampMode_KeSet(0);
  EnableVcel_KeSet();
  EnableVcomp_KeSet();
  FlushCache_VexaBoards();
}
