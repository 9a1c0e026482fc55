/*
 * Holds the driver-wide globals and the one state record, State_Y5Types, and fills that record
 * from them. InitModule_Y5Base puts every global back to the value its definition gives.
 * InitializeState_Y5Panel builds a default record and then runs FillDerivedFields_Y5Panel and
 * FillAdcAndDac_Y5Panel, in that order. The channel step reads BoardVersion, ActiveBoard and
 * IsYmp5N from the record, so those fields must be set before it runs. CopyY5BaseFields_Y5Panel
 * copies what was found on the hardware (serial number, version letter, option bits) from the
 * globals into the record.
 */
#include "y5/Y5Types.h"

#include "y5/Y5Scale.h"

#include "base/Strings.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"

#include <algorithm>
#include <cstring>

Y5State State_Y5Types;
Y5BoardState BoardState_Y5Base;

uint8_t AmplKind_Y5Base = 5;
uint8_t ADBoard_Y5Base = 3;
char BoardVersion_Y5Base = 'T';
uint16_t HardwareVersion_Y5Base = 0;
char KnownVersions_Y5Base[128] = {};
char Title_Y5Base[17] = {};
char SoftwareVersion_Ymp5Base[9] = "1.0";
int32_t Y5Boards_Y5Base = 1, FirstRackBoards_Y5Base = 1, SecondRackBoards_Y5Base = 0;
bool IsSecondRack_Y5Base = false, AllowSecondRack_Y5Base = false, RemapRack1_Y5Base = true, RemapRack2_Y5Base = false;
bool QuadroRack1_Y5Base = false, QuadroRack2_Y5Base = false;
int32_t MapActiveBoard_Y5Base = 0;
bool MuxAdcMappedToAD7_Y5Base = false, IsYmp5N_Y5Base = false, EmulateYmp5N_Y5Base = false;
bool CommandCaching_Y5Base = false, CommandTracking_Y5Base = false;
bool EmulateQuadro_Y5Base = false;
int32_t ActiveBoard_Y5Base = 0;
uint8_t ClippingSet_Y5Base = 0;
int32_t BoardLatchSwitched_Y5Base = 0, ClippingSkipCount_Y5Base = 2;
int32_t MaxSelectors_Y5Base = 0;
char SelectorVersion_Y5Base = 0;
bool ComputedCFast_Y5Base = false, ScaleFromDisk_Y5Base = false, ForceCFastHigh_Y5Base = false;
bool ForceVrefX2_Y5Base = false;
double TimeoutCFast_Y5Base = 8, TimeoutOffset_Y5Base = 8, TimeoutGLeak_Y5Base = 8, TimeoutRsComp_Y5Base = 8;
double StrobeInterval_Y5Base = 5e-6;
bool Initialized_Y5Base = false, DacShiftEnabled_Y5Base = false;
int32_t MaxDigBitIn_Y5Base = 15, MaxDigBitOut_Y5Base = 15;
bool TesterMode_Y5Base = false, TimedRangeSwitch_Y5Base = true;
bool TLK19Active_Y5Base = false, MaskChipSelectBit_Y5Base = false, UseSelectProc_Y5Base = true;
char DeviceNumber_Y5Base[17] = {}, SerialNumber_Y5Base[17] = {}, SerialNumber1_Y5Base[17] = {};
char SerialNumber2_Y5Base[17] = {}, SelectorNumber_Y5Base[17] = {}, ExtEEPROMVersion1_Y5Base[17] = {};
char ExtEEPROMVersion2_Y5Base[17] = {};
uint8_t Error_Y5Error = 0;

namespace {

// A zero letter is refused first because std::strchr also finds the terminating zero of the list,
// which would count an empty version as a member of every list.
bool InList(char letter, const char* list) {
  return letter != 0 && std::strchr(list, letter) != nullptr;
}

// The board number within its rack.
int32_t BoardInRack(int32_t board) {
  // Boards are numbered across both racks; with a second rack, numbers from FirstRackBoards_Y5Base
  // up belong to it. For example, with 2 boards in the first rack, board 3 is board 1 of the
  // second rack. Without a second rack the number is returned as it is.
  if (SecondRackBoards_Y5Base > 0 && board >= FirstRackBoards_Y5Base) return board - FirstRackBoards_Y5Base;
  return board;
}

bool InterfaceOpen() { return Status_JVT() != InterfaceState::Closed; }

}  // namespace

void InitBoardState_Y5Base() {
  // Only SerialNumber_Y5Base is cleared among the text globals; the other serial and version texts
  // are cleared by InitModule_Y5Base.
  BoardState_Y5Base = Y5BoardState{};
  Clear_Strings(SerialNumber_Y5Base);
}

void InitModule_Y5Base() {
  AmplKind_Y5Base = 5;
  ADBoard_Y5Base = 3;
  BoardVersion_Y5Base = 'T';
  HardwareVersion_Y5Base = 0;
  // The letters a board may report. BoardVersion_Y5Base starts at 'T', the letter that makes
  // FillAdcAndDac_Y5Panel choose AmplKind 5.
  Assign_Strings(KnownVersions_Y5Base, "A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, Y, Z");
  Y5Boards_Y5Base = 1;
  FirstRackBoards_Y5Base = 1;
  SecondRackBoards_Y5Base = 0;
  IsSecondRack_Y5Base = AllowSecondRack_Y5Base = false;
  RemapRack1_Y5Base = true;
  RemapRack2_Y5Base = false;
  QuadroRack1_Y5Base = QuadroRack2_Y5Base = false;
  MapActiveBoard_Y5Base = 0;
  MuxAdcMappedToAD7_Y5Base = IsYmp5N_Y5Base = EmulateYmp5N_Y5Base = EmulateQuadro_Y5Base = false;
  CommandCaching_Y5Base = CommandTracking_Y5Base = false;
  ActiveBoard_Y5Base = 0;
  ClippingSet_Y5Base = 0;
  BoardLatchSwitched_Y5Base = 0;
  ClippingSkipCount_Y5Base = 2;
  MaxSelectors_Y5Base = 0;
  SelectorVersion_Y5Base = 0;
  ComputedCFast_Y5Base = ScaleFromDisk_Y5Base = ForceCFastHigh_Y5Base = ForceVrefX2_Y5Base = false;
  TimeoutCFast_Y5Base = TimeoutOffset_Y5Base = TimeoutGLeak_Y5Base = TimeoutRsComp_Y5Base = 8;
  StrobeInterval_Y5Base = 5e-6;
  Initialized_Y5Base = DacShiftEnabled_Y5Base = false;
  MaxDigBitIn_Y5Base = MaxDigBitOut_Y5Base = 15;
  TesterMode_Y5Base = false;
  TimedRangeSwitch_Y5Base = true;
  TLK19Active_Y5Base = MaskChipSelectBit_Y5Base = false;
  UseSelectProc_Y5Base = true;
  for (char* t : {DeviceNumber_Y5Base, SerialNumber_Y5Base, SerialNumber1_Y5Base, SerialNumber2_Y5Base,
                  SelectorNumber_Y5Base, ExtEEPROMVersion1_Y5Base, ExtEEPROMVersion2_Y5Base}) {
    t[0] = 0;
  }
  Error_Y5Error = 0;
  // The title is taken from the kind reset just above, so it reads "YMP16_USB" unless
  // MapActiveBoard_Y5Base is set, and it is reset to 0 a few lines earlier.
  GetName_Y5Base(AmplKind_Y5Base, Title_Y5Base);
  InitBoardState_Y5Base();
}

// Maps the version letter of a kind-1 board to a sub-kind: 'B' gives 1, 'C' gives 2, 'D' gives 3,
// and every other letter gives 0.
int32_t Ymp4KindOf(char letter) { return letter == 'B' ? 1 : letter == 'C' ? 2 : letter == 'D' ? 3 : 0; }

// Kind 2 and any kind outside 0 to 6 keep the default "YMP5". Kind 1 also depends on the board's
// version letter, and kind 5 on whether a mapped active board is set. Every name fits the 17-byte
// Title_Y5Base.
void GetName_Y5Base(int32_t kind, StrVar text) {
  const char* name = "YMP5";
  switch (kind) {
    case 0: name = "YMP3"; break;
    case 1: {
      const int32_t k = Ymp4KindOf(BoardVersion_Y5Base);
      name = k == 3 ? "OVZ4" : k == 2 ? "YMP400" : "YMP4";
      break;
    }
    case 3: name = "YMP16"; break;
    case 4: name = "YMP16_Plus"; break;
    case 5: name = MapActiveBoard_Y5Base != 0 ? "QK543/2" : "YMP16_USB"; break;
    case 6: name = "Kelo"; break;
    default: break;
  }
  Assign_Strings(text, StrRef::FromC(name));
}

bool HasRefGainTrim_Y5Panel() { return BoardVersion_Y5Base == 'Y'; }

double GetCurrentGain_Y5Panel(int32_t range, int32_t gainStep) {
  // Gain step n multiplies the range's own gain. For example, step 3 in range 1 gives 10 ×
  // Scale_Y5Scale.Range[1].RangeGain.
  static const double kFactors[6] = {1, 2, 4, 10, 20, 40};
  if (gainStep < 0 || gainStep > 5 || range < 0 || range > 2) {
    Error_Y5Error = kRangeError_Y5Error;
    return 0;
  }
  return kFactors[gainStep] * Scale_Y5Scale.Range[range].RangeGain;
}

double Filter1Bandwidth_Y5Panel(int32_t code) {
  switch (code) {
    case 0: return 100000;
    case 1: return 30000;
    case 2: return 10000;
    // Code 3 stands for 15 Hz only on 'Y' boards, the ones with the reference-gain trim. On other
    // boards it gives 30 kHz, the same as code 1.
    case 3: return HasRefGainTrim_Y5Panel() ? 15 : 30000;
    default: Error_Y5Error = kRangeError_Y5Error; return 100000;
  }
}

double RsTau_Y5Panel(bool rsOn, bool rsSlow, int32_t filter1) {
  if (!rsOn) return 0;
  // The slow setting overrides the filter. Otherwise the time constant follows the filter-1 code,
  // and an unknown code gives 0 without setting an error.
  if (rsSlow) return 100e-6;
  switch (filter1) {
    case 0: return 1e-6;
    case 1: return 5e-6;
    case 2: return 10e-6;
    case 3: return 2e-6;
    default: return 0;
  }
}

double StimDacScale_Y5Panel(bool vrefX2) {
  // A calibrated gain is only used while the interface is open; a zero gain would divide by zero,
  // so it also falls back. For example, StimDacGain 0.1 gives 10.
  if (InterfaceOpen() && Scale_Y5Scale.StimDacGain != 0) return 1.0 / Scale_Y5Scale.StimDacGain;
  return vrefX2 ? 2 : 10;
}

void FillDerivedFields_Y5Panel(Y5State& r) {
  std::memset(r.StateVersion, 0, sizeof r.StateVersion);
  // The version tag takes 6 of the 8 bytes; the memset before it leaves the rest zero, so the tag
  // ends in a terminator.
  std::memcpy(r.StateVersion, "YMP_v9", 6);
  r.RealCurrentGain = GetCurrentGain_Y5Panel(r.GainRange, r.Gain);
  r.F1Bandwidth = Filter1Bandwidth_Y5Panel(r.Filter1);
  r.StimFilterHz = r.StimFilter ? 10000 : 100000;
  r.RsTau = RsTau_Y5Panel(r.RsOn, r.RsSlow, r.Filter1);
}

void InitializeState_Y5Panel(Y5State& r, uint8_t board, uint8_t eepromKind, uint8_t selectorPosition, bool vrefX2,
                             bool cfastHigh, bool refGainTrimOn) {
  // The arguments are passed by value, so callers such as GetDefaultState_Y5Panel can pass fields
  // of the very record that this reset clears.
  r = Y5State{};
  r.BaseFieldsCopied = false;
  r.ActiveBoard = board;
  r.EEPROMKind = eepromKind;
  r.SelectorPosition = selectorPosition;
  // The doubled reference and the extended C-fast range are also taken as present on the hardware,
  // so a record built here never marks a range as on without the matching option.
  r.VrefX2 = r.HasExtStimRange = vrefX2;
  r.CFastHigh = r.HasExtendedCFast = cfastHigh;
  r.RefGainTrimOn = refGainTrimOn;
  r.RefGainTrim = 2550;
  r.BoardVersion = BoardVersion_Y5Base;
  r.IsYmp5N = IsYmp5N_Y5Base;
  r.Boards = static_cast<int16_t>(Y5Boards_Y5Base);
  r.BoardInterface = ADBoard_Y5Base;
  r.ImonBandwidth = 2300;
  r.F2Frequency = 3000;
  r.VmonBandwidth = 100000;
  r.VmonFilterFreq = 100000;
  r.CSlow = 1e-12;
  r.GSeries = 1e-6;
  r.VmonFactor = 0.1;
  r.CSlowStimVolts = 0.005;
  r.TimeoutCSlow = 8;
  r.SearchDelay = 2;
  r.CSlowCycles = 10;
  r.MaxDigitalBit = 7;
  r.Mode = 1;
  r.GainRange = 1;
  r.CCGain = 1;
  r.HasInternalVmon = true;
  r.Gain = 1;
  r.Filter1 = 2;
  r.StimFilter = true;
  r.RsSlow = AmplKind_Y5Base == 2;
  r.CCCFast = true;
  r.CCSpeed = true;
  r.TestRange = 2;
  r.Mux = 5;
  // Depends on Scale_Y5Scale and on the interface state, so it must come after the scale is loaded
  // to pick 1 / StimDacGain and not the 2 or 10 fallback.
  r.StimDacScale = r.CCStimDacScale = StimDacScale_Y5Panel(r.VrefX2);
  r.F2CalibKind = Scale_Y5Scale.F2CalibKind;
  // The derived fields must follow the assignments above, because they are computed from
  // GainRange, Gain, Filter1, StimFilter and the Rs fields set here.
  FillDerivedFields_Y5Panel(r);
  FillAdcAndDac_Y5Panel(r);
}

void GetDefaultState_Y5Panel() {
  Y5State& s = State_Y5Types;
  // Rebuilds the defaults but keeps the board's identity: active board, EEPROM kind, selector
  // position and the three range options are carried over from the current record.
  InitializeState_Y5Panel(s, s.ActiveBoard, s.EEPROMKind, s.SelectorPosition, s.VrefX2, s.CFastHigh,
                          s.RefGainTrimOn);
  // The board's voltage-clamp working values follow the fresh defaults, so a later return to
  // voltage clamp restores filter 2 and the default Rs fraction, and no current-clamp state is
  // remembered.
  BoardState_Y5Base.VCFilter1 = s.Filter1;
  BoardState_Y5Base.VCRsFraction = s.RsFraction;
  BoardState_Y5Base.CCRsFraction = 0;
  BoardState_Y5Base.WasCurrentClamp = false;
}

void CopyY5BaseFields_Y5Panel() {
  Y5State& s = State_Y5Types;
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  // The record's serial field is 8 bytes and the global holds up to 16 characters. Longer numbers
  // are cut to 8 bytes, and an 8-character number fills the field with no terminator.
  std::memcpy(s.SerialNumber, SerialNumber_Y5Base, std::min<std::size_t>(std::strlen(SerialNumber_Y5Base), sizeof s.SerialNumber));
  std::memcpy(s.CalibDate, Scale_Y5Scale.CalibDate, sizeof s.CalibDate);
  s.BaseFieldsCopied = true;
  s.IsYmp5N = IsYmp5N_Y5Base;
  s.BoardInterface = ADBoard_Y5Base;
  s.Boards = static_cast<int16_t>(Y5Boards_Y5Base);
  s.BoardVersion = BoardVersion_Y5Base;
  s.MaxDigitalBit = static_cast<int16_t>(MaxDigBitOut_Y5Base);
  const uint16_t w = HardwareVersion_Y5Base;
  // Each option is one bit of the hardware version word. This function reads only bits 3 to 12 and
  // bit 14.
  auto bit = [w](int32_t n) { return (w >> n & 1) != 0; };
  s.HasCCFast = bit(3);
  s.HasCCRange0 = bit(4);
  s.HasCCRange1 = bit(5);
  s.HasInternalVmon = bit(6);
  s.HasCCHighGains = bit(7);
  s.HasTrueCC = bit(8);
  s.HasVmonX100 = bit(9);
  s.HasBathSense = bit(10);
  s.HasVmonFilter = bit(11);
  s.HasExtendedCFast = bit(12);
  s.HasExtStimRange = bit(14);
  const char v = BoardVersion_Y5Base;
  // The version letter sorts the board into a class. For example, 'E' gives 1, 'K' gives 2, 'T'
  // gives 3, and a zero letter or an unlisted letter gives 0.
  s.BoardVersionClass = InList(v, "EFG") ? 1 : InList(v, "IK") ? 2 : InList(v, "HJLMNOQRSTUY") ? 3 : 0;
}

void FillAdcAndDac_Y5Panel(Y5State& r) {
  const char v = r.BoardVersion;
  // The version letter decides the amplifier kind: for example 'S' gives 3, 'Q' gives 4 and 'T'
  // gives 5. A zero letter, and any letter not in these lists, gives 2.
  r.AmplKind = InList(v, "EFIJOSU") ? 3 : InList(v, "GKLMQ") ? 4 : InList(v, "HNRTY") ? 5 : 2;
  const bool usbLetter = InList(v, "HNRTY");
  // A zero letter counts as an old board, just like the listed letters.
  const bool oldLetter = v == 0 || InList(v, "ABCDPZ");
  const int32_t board = BoardInRack(r.ActiveBoard);
  // These defaults hold unless a case below replaces them: current monitor on ADC 6, voltage
  // monitor on ADC 5, stimulus on DAC 3.
  r.ImonAdc = 6;
  r.VmonAdc = 5;
  r.StimDac = 3;
  r.EEPROMChannel = 17;
  r.CommandChannel = 9;
  r.SelectorChannel = 8;
  if (usbLetter) {
    r.TestDac = 10;
    // On the listed USB boards the multiplexer reads ADC 18 unless it is mapped to ADC 7.
    r.MuxAdc = MuxAdcMappedToAD7_Y5Base ? 7 : 18;
  } else {
    r.TestDac = 0;
    r.MuxAdc = 7;
  }
  auto set = [&r](int16_t imon, int16_t vmon, int16_t stim) {
    r.ImonAdc = imon;
    r.VmonAdc = vmon;
    r.StimDac = stim;
  };
  // Boards that are not N-type, and N-type boards being emulated, choose channels by the mapped
  // board. For a newer letter, board 0 takes MapActiveBoard_Y5Base. For example, letter 'T' with
  // board 1 gives current monitor on ADC 4, voltage monitor on ADC 3, stimulus on DAC 2 and test
  // DAC 10.
  if (!r.IsYmp5N || EmulateYmp5N_Y5Base) {
    if (oldLetter) {
      set(6, 5, 3);
      r.TestDac = 2;
    } else {
      // Only mapped numbers 1 and 2 change the channels; any other number keeps ADC 6, ADC 5 and
      // DAC 3.
      const int32_t mapped = board == 0 ? MapActiveBoard_Y5Base : board;
      if (mapped == 2) set(2, 1, 1);
      else if (mapped == 1) set(4, 3, 2);
    }
  } else {
    // On a real N-type board the board number in its rack chooses the channels. A newer letter on
    // board 0 keeps the defaults, and board 3 uses ADC 7 and ADC 0 with stimulus DAC 0 for either
    // letter. Numbers above 3 keep the defaults.
    switch (board) {
      case 0:
        if (oldLetter) {
          set(1, 0, 0);
          r.TestDac = 3;
        }
        break;
      case 1:
        if (oldLetter) {
          set(3, 2, 1);
          r.TestDac = 3;
        } else {
          set(4, 3, 2);
        }
        break;
      case 2:
        if (oldLetter) {
          set(5, 4, 2);
          r.TestDac = 3;
        } else {
          set(2, 1, 1);
        }
        break;
      case 3: set(7, 0, 0); break;
      default: break;
    }
  }
  // A second rack shifts its channels up by 8 ADCs and 4 DACs and moves the fixed channels. For
  // example, ADC 4, ADC 3 and DAC 2 become 12, 11 and 6, and on a USB board the test DAC goes from
  // 10 to 13 and the multiplexer ADC from 18 to 21. The shift follows the global rack flag, not
  // the board number.
  if (IsSecondRack_Y5Base) {
    r.ImonAdc += 8;
    r.VmonAdc += 8;
    r.StimDac += 4;
    r.EEPROMChannel = 20;
    r.CommandChannel = 12;
    r.SelectorChannel = 11;
    if (usbLetter) {
      r.TestDac = 13;
      r.MuxAdc = MuxAdcMappedToAD7_Y5Base ? r.MuxAdc + 8 : 21;
    } else {
      r.TestDac += 4;
      r.MuxAdc += 8;
    }
  }
}

void InitModule_Y5Panel() {
  // A minimal start-up record: the derived fields are left at zero, and only the board letter,
  // board and interface are set before the channel step runs.
  State_Y5Types = Y5State{};
  Y5State& s = State_Y5Types;
  s.AmplKind = 5;
  s.ActiveBoard = 0;
  s.BoardInterface = 3;
  s.BoardVersion = 'R';
  s.EEPROMKind = 0;
  s.RefGainTrimOn = false;
  FillAdcAndDac_Y5Panel(s);
}
