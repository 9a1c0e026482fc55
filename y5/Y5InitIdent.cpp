// Board identification that needs the hardware's answers: the letter of an
// old JVT21 board measured through its multiplexer, and the version of the
// interface's extension board read from its own EEPROM.
#include "y5/Y5Init.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Kyv44Interface.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"
#include "settings/TellTaleFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returned as the letter when the measurement fits no board; with it the capability word is left
// as it was.
constexpr char kNoKnownVersion = 102;

// The line is still built by the caller when the flag is off; only the write is skipped.
void Debug(const std::string& line) {
  if (DebugProtocol_Y5Init) WriteLine_TermIO(StrRef(line));
}

// Mean of `count` samples of the multiplexer input; the first ones still
// carry the level from before the setting.
double MeanMuxVolts(int32_t count, double interval) {
  // The first ten samples are taken but left out of the mean: a count of 512 samples 522 values
  // and averages indices 10 to 521.
  constexpr int32_t kSettle = 10;
  const int32_t adc = State_Y5Types.MuxAdc;
  std::vector<int16_t> samples(static_cast<std::size_t>(count + kSettle));
  double dt = interval;
  Sample_Y5AD(adc, dt, samples.data(), count + kSettle, true);
  double sum = 0;
  for (int32_t i = kSettle; i < count + kSettle; ++i) sum += samples[static_cast<std::size_t>(i)];
  // The sum is in ADC units; only the mean is turned into volts.
  return AdcRealUnitsToVolts_JVT(adc, sum / count);
}

// Gain from the test DAC to the multiplexer for a step of `amplitude` volts.
double TestDacGain(double amplitude) {
  // One reading at 0 V and one at the step, the DAC set back to 0 V after; a difference of 6.0 for
  // a 0.1 V step gives 60, above the 50 that MeasureOldBoard tests for.
  const int32_t dac = State_Y5Types.TestDac;
  const int32_t adc = State_Y5Types.MuxAdc;
  SetDacReal_Y5AD(dac, 0.0, true);
  const double zero = ReadAdcReal_Y5AD(adc, true);
  SetDacReal_Y5AD(dac, amplitude, true);
  const double step = ReadAdcReal_Y5AD(adc, true);
  SetDacReal_Y5AD(dac, 0.0, true);
  return (step - zero) / amplitude;
}

// Only a read that succeeds and comes from the EEPROM replaces `letter`; otherwise the caller's
// letter stands, though `text` and `fromEEPROM` may have been written by the read.
bool EEPROMLetter(StrVar text, char& letter, bool& fromEEPROM) {
  char read = 0;
  if (ReadFromEEPROM_Y5Init(text, read, fromEEPROM) && fromEEPROM) {
    letter = read;
    return true;
  }
  return false;
}

// The boards of an old JVT21 rack told apart by what their multiplexer
// answers: the x64 gain of channel 13, the probe-offset DAC on channel 7 and
// the stimulus on channel 9.
char MeasureOldBoard(StrVar text, bool& fromEEPROM, bool& known) {
  known = true;
  // Measured from the initial hardware state, so earlier switch settings do not bias the three
  // readings.
  InitHardware_Y5Set();
  MuxChannel_Y5Set(13);
  MuxGainx64_Y5Set(true);
  TestDacOut_Y5Set(false);
  const double g = TestDacGain(0.1);
  TestDacOut_Y5Set(true);
  MuxGainx64_Y5Set(false);
  MuxChannel_Y5Set(5);

  // With the test DAC at 0 V and its output off, the offset DAC is driven to full scale and then
  // to zero, and the multiplexer mean is taken for each.
  SetTestDacPath_Y5Panel(1);
  MuxChannel_Y5Set(7);
  Filter1_Y5Set(2);
  TestDacOut_Y5Set(false);
  SetDacReal_Y5AD(State_Y5Types.TestDac, 0.0, true);
  ProbeOffsetDac_Y5Set(4095);
  const double m1 = MeanMuxVolts(512, 50e-6);
  ProbeOffsetDac_Y5Set(0);
  const double m0 = MeanMuxVolts(512, 50e-6);
  TestDacOut_Y5Set(true);

  // A swing from at most -0.6 V to above 0.6 V marks 'A' or 'P' by gain: m0 -1.0, m1 1.0 and g 64
  // give 'P'.
  if (m0 <= -0.6 && m1 > 0.6) return g > 50 ? 'P' : 'A';
  // A high gain without that swing fits no board; `known` tells the caller to leave the capability
  // word alone.
  if (g > 50) {
    known = false;
    return kNoKnownVersion;
  }
  MuxChannel_Y5Set(9);
  const int32_t stim = State_Y5Types.StimDac;
  SetDacReal_Y5AD(stim, 1.0, false);
  Wait_VexaBoards(0.1);
  const double mp = MeanMuxVolts(256, 100e-6);
  SetDacReal_Y5AD(stim, -1.0, false);
  Wait_VexaBoards(0.1);
  const double mn = MeanMuxVolts(256, 100e-6);
  SetDacReal_Y5AD(stim, 0.0, false);
  // Half the difference of the answers to -1 V and +1 V; mp -0.8 and mn 0.8 give 0.8, which passes
  // on to the default letter and the EEPROM.
  const double r = (mn - mp) * 0.5;
  bool tryEEPROM = true;
  // Below 0.5 the board is 'B' when the mux gain checks out; otherwise the default letter is kept
  // and the EEPROM is not tried.
  if (r < 0.5) {
    if (MuxGainOK_Y5Init()) return 'B';
    tryEEPROM = false;
  }
  char letter = ADBoardToVersion_36();
  if (tryEEPROM) EEPROMLetter(text, letter, fromEEPROM);
  return letter;
}

// A version of the extension board: seven characters, "90", letter A.
bool CheckExtVersion(const std::string& v, std::string& error) {
  // Checked in order, so only the first failing rule sets its error code (7, 8 or 14).
  if (v.size() != 7) {
    error = " error: version string faulty (1). ";
    Error_Y5Error = 7;
  } else if (v.compare(0, 2, "90") != 0) {
    error = " error: version string faulty (2). ";
    Error_Y5Error = 8;
  } else if (v[6] != 'A') {
    error = " error: unknown version. ";
    Error_Y5Error = 14;
  } else {
    return true;
  }
  return false;
}

const char* InterfaceName() {
  switch (ADBoard_Y5Base) {
    case 3: return "KYV 4+4";
    case 2: return "KYV 3200";
    default: return "unknown";
  }
}

}  // namespace

// Sending is forced on only for the chip-select test and then put back as it was.
bool IsYmp16_54() {
  const bool sending = SendToHardware_Y5Set;
  SendToHardware_Y5Set = true;
  const bool chipSelect = HasChipSelectForEEPROM_34();
  SendToHardware_Y5Set = sending;
  return chipSelect;
}

char DoMeasuredBoardVersion_40(uint16_t& word, StrVar text, bool& fromEEPROM) {
  Clear_Strings(text);
  fromEEPROM = false;
  char version[32];
  char letter = ADBoardToVersion_36();
  // A version file or an EEPROM chip select means the letter comes from the EEPROM; a failed read
  // falls back to the interface's default letter.
  if (ReadFileVersion_33(version) || HasChipSelectForEEPROM_34()) {
    InitHardware_Y5Set();
    if (EEPROMLetter(text, letter, fromEEPROM)) {
      Debug("read:     " + std::string(StrRef(text).view()) + " \"" + letter + "\"");
    } else {
      Debug(std::string("failed - ") + (fromEEPROM ? "TRUE " : "FALSE ") + std::string(StrRef(text).view()));
      letter = ADBoardToVersion_36();
      fromEEPROM = false;
    }
  } else if (ADBoard_Y5Base != 0) {
    return letter;
  } else {
    bool known = true;
    letter = MeasureOldBoard(text, fromEEPROM, known);
    if (!known) return letter;
  }
  // The result is not checked: for a letter without a capability word `word` stays unchanged.
  BoardVersionToHardwareVersion_Y5Init(letter, word);
  return letter;
}

char MeasuredBoardVersion_Y5Init(uint16_t& word) {
  // The measurement may change the letter in use; it is put back and the hardware reinitialised
  // afterwards.
  const char inUse = BoardVersion_Y5Base;
  char scratch[32] = {};
  bool fromEEPROM = false;
  const char letter = DoMeasuredBoardVersion_40(word, scratch, fromEEPROM);
  BoardVersion_Y5Base = inUse;
  InitHardware_Y5Set();
  return letter;
}

bool ReadExtEEPROM_Y5Init(StrVar text, bool second, bool report) {
  Clear_Strings(text);
  if (ADBoard_Y5Base == 3) {
    // The unit's serial number carries the version: its eighth character, a
    // digit, is the letter. A unit that gives no such number has none.
    char serial[32] = {};
    GetUnitSerialNumber_Kyv44Interface(second ? 2 : 1, serial);
    std::string v(serial);
    if (v.size() < 8 || v[7] < '0' || v[7] > '9') return false;
    // A digit becomes a letter by adding 17: '2' (50) gives 'C' (67), placed at the seventh
    // position before the string is cut to seven.
    v[6] = static_cast<char>(v[7] + 17);
    v.resize(7);
    Assign_Strings(text, StrRef(v));
    return true;
  }
  std::string error;
  bool ok = false;
  char line[256] = {};
  // With debugging on and the file giving a first line, that line is checked and used as the
  // version and the hardware is not read.
  if (DebugProtocol_Y5Init && FirstLine_TellTaleFile(StrRef("KYV3200Version.On"), line)) {
    std::string v(line);
    ok = CheckExtVersion(v, error);
    if (ok) Assign_Strings(text, StrRef(v));
  } else {
    const bool sending = SendToHardware_Y5Set;
    SendToHardware_Y5Set = true;
    // The second rack uses the fixed channels 20 and 12; the first uses the active record's
    // channels.
    const int32_t eepromChannel = second ? 20 : State_Y5Types.EEPROMChannel;
    const int32_t commandChannel = second ? 12 : State_Y5Types.CommandChannel;
    SetY5BoardLatch_Y5Panel(8);
    SetSecondYmpPort_JVT(second);
    // Two attempts, the second passing TRUE; `error` keeps the reason of the last failure.
    for (int32_t attempt = 0; attempt < 2 && !ok; ++attempt) {
      char read[32] = {};
      if (!ReadVersionString_VexaEEPROM(read, ExtensionEEPROMSelect_Y5Set, attempt == 1, 0, eepromChannel,
                                        commandChannel)) {
        error = " error: initialization failed. ";
      } else if (read[0] == 0) {
        error = " error: error reading version. ";
      } else {
        ok = CheckExtVersion(read, error);
        if (ok) Assign_Strings(text, StrRef::FromC(read));
      }
    }
    // Port, latch and sending are put back, and the channels refreshed because the latch was
    // changed.
    FlushCache_VexaBoards();
    SetSecondYmpPort_JVT(false);
    SetY5BoardLatch_Y5Panel(State_Y5Types.ActiveBoard);
    FlushCache_VexaBoards();
    SendToHardware_Y5Set = sending;
    RefreshChannels_Y5Init();
  }
  if (!ok && report) {
    // The message is the interface name followed by the last error text.
    Assign_Strings(ErrorText_JVTBase, StrRef(std::string(InterfaceName()) + error));
    WriteError_JVT();
  }
  return ok;
}

bool IsKYVBoard_50(StrVar text, char& letter, bool second, bool report) {
  Clear_Strings(text);
  bool ok = false;
  bool extension = true;
  if (ADBoard_Y5Base == 3) {
    ok = ReadExtEEPROM_Y5Init(text, second, report);
  } else if (ADBoard_Y5Base != 2 || (second && NumberAdcChannels_JVTBase < 9)) {
    return false;
  } else if (GetJVT3200SerialNumber_JVT(second, text)) {
    ok = true;
    extension = false;
  } else {
    if (second || AmplKind_Y5Base < 2) InitKyvExtBoard_VexaBoards(second ? 12 : State_Y5Types.CommandChannel);
    ok = ReadExtEEPROM_Y5Init(text, second, report);
  }
  // The seventh character becomes the letter: "901234A" gives 'A' and leaves "901234".
  if (ok && extension && Length_Strings(text) > 6) {
    letter = text[6];
    text[6] = 0;
  }
  // On a KYV 3200 the rack's remap flag is cleared whether or not the read succeeded.
  if (ADBoard_Y5Base == 2) {
    if (second) RemapRack2_Y5Base = false; else RemapRack1_Y5Base = false;
    SetRemap_JVT(RemapRack1_Y5Base, RemapRack2_Y5Base);
  }
  return ok;
}
