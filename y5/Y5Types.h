// The complete setting of one YMP5/YMP16 board (Y5State), the per-board
// working values beside it (Y5BoardState) and the driver-wide globals: what
// hardware was found, how boards and racks are laid out, options and
// time-outs. Every front-panel setter stores the value the hardware really
// took in State_Y5Types; the record is also the file form of the amplifier
// state of each series (Y5StateFile). Main thread only.
#pragma once

#include "interface/Y5AD.h"

#include <cstdint>

enum class Y5ClampMode : uint8_t { Test = 0, VoltageClamp = 1, CurrentClamp = 2 };
enum class Y5GainRange : uint8_t { Low = 0, Medium = 1, High = 2 };

struct Y5State {
  char StateVersion[8] = {};
  char CalibDate[16] = {};
  double RealCurrentGain = 0, ImonBandwidth = 0, F2Frequency = 0, VmonBandwidth = 0, VmonFilterFreq = 0;
  double RsValue = 0, RsFraction = 0, RsPredFraction = 0, GLeak = 0, CFastAmp1 = 0, CFastAmp2 = 0, CFastTau = 0;
  double CSlow = 0, GSeries = 0, CSlow2 = 0, RSeries2 = 0, StimDacScale = 0, CCStimDacScale = 0, CCStimScale = 0;
  double VmonFactor = 0, VmonOffset = 0, VHold = 0, VHoldSet = 0, VpOffset = 0, VLiquidJunction = 0, CCIHold = 0;
  double CSlowStimVolts = 0, CCTrackVHold = 0, TimeoutCSlow = 0, SearchDelay = 0, GMembrane = 0, SpareReal = 0;
  double RsTau = 0, StimFilterHz = 0, F1Bandwidth = 0, StimScale = 0, DacToAdcDelay = 0, InputFilterTau = 0;
  double OutputFilterTau = 0;
  char SerialNumber[8] = {};
  int16_t Boards = 0, CSlowCycles = 0, ImonAdc = 0, VmonAdc = 0, MuxAdc = 0, TestDac = 0, StimDac = 0;
  int16_t StimDacOffset = 0, MaxDigitalBit = 0;
  uint8_t EEPROMKind = 0;
  bool HasExtendedCFast = false, CFastHigh = false, HasBathSense = false, BathSense = false;
  uint8_t F2CalibKind = 0, AmplKind = 0;
  bool IsYmp5N = false;
  uint8_t BoardInterface = 0;
  char BoardVersion = 0;
  uint8_t ActiveBoard = 0, Mode = 0, GainRange = 0, F2Response = 0;
  bool RsOn = false;
  uint8_t CSlowRange = 0, CCRange = 0, CCGain = 0;
  bool StimViaTestDac = false;
  uint8_t ExtStimPath = 0, CCTrackTau = 0;
  bool Clipping = false, RepetitiveCSlow = false;
  uint8_t VCCSlowRange = 0;
  bool VrefX2 = false, HasCCFast = false, HasCCRange0 = false, HasCCRange1 = false, HasTrueCC = false;
  bool HasInternalVmon = false, HasCCHighGains = false;
  uint8_t SelectorPosition = 0;
  bool InvertCurrent = false;
  uint8_t AutoCFastStatus = 0, AutoCSlowStatus = 0;
  bool HasVmonX100 = false, QuickTestDac = false, QuickMuxAdc = false;
  uint8_t Gain = 0, Filter1 = 0;
  bool StimFilter = false, RsSlow = false, CCCFast = false, CCSpeed = false;
  uint8_t F2Source = 0, TestRange = 0, TestDacPath = 0, Mux = 0;
  bool MuxGain = false, VmonX100 = false, HasCSlow2 = false, IsQuadro = false;
  uint8_t BoardVersionClass = 0;
  bool HasVmonFilter = false, HasExtStimRange = false;
  int16_t RefGainTrim = 0, EEPROMChannel = 0, CommandChannel = 0, SelectorChannel = 0;
  bool RefGainTrimOn = false, RsPredOn = false, CSlowRangeOffPending = false, BaseFieldsCopied = false;
};

struct Y5BoardState {
  // The automatic procedures' working values: the user's settings kept
  // while C-slow tracking holds the measuring configuration, the last C-slow
  // square wave, the offset search's step (V) and time of its last run.
  double SavedRsFraction = 0, SavedStimScale = 0, SavedCSlow = 0, SavedGSeries = 0;
  double CSlowHold = 0, OffsetStep = 0.001, LastSearchTime = 0;
  double SavedF2Frequency = 30000.0;
  double ExtScaleDefault = 0.1;
  double VCExtScale = 0, CCExtScale = 0, VCRsFraction = 0, CCRsFraction = 0;
  int32_t ShownAdc = 6, SecondShownAdc = 6, VCShownAdc = 6, CCShownAdc = -2;
  int32_t CSlowHalfPeriod = 50;
  uint8_t CSlowInitialised = 0, CFastDone = 0;
  uint8_t VCFilter1 = 2;
  uint8_t SavedMux = 5, SavedFilter1 = 2, SavedGain = 1;
  uint8_t SavedCSlowRange = 0, SavedRsOn = 0, SavedStimFilter = 0, TempStateSaved = 0;
  bool WasCurrentClamp = false;
  bool BoardSetUp = false;
  uint8_t F2ResponseSaved = 0;
};

extern Y5State State_Y5Types;
extern Y5BoardState BoardState_Y5Base;

// ---- Driver globals ------------------------------------------------------------

extern uint8_t AmplKind_Y5Base;
extern uint8_t ADBoard_Y5Base;       // 0 JVT21, 1 JVT23, 2 KYV3200, 3 KYV44
extern char BoardVersion_Y5Base;
extern uint16_t HardwareVersion_Y5Base;
extern char KnownVersions_Y5Base[128];
extern char Title_Y5Base[17];
// The driver's version text; limits files and reports of its tests carry it.
extern char SoftwareVersion_Ymp5Base[9];
extern int32_t Y5Boards_Y5Base, FirstRackBoards_Y5Base, SecondRackBoards_Y5Base;
extern bool IsSecondRack_Y5Base, AllowSecondRack_Y5Base, RemapRack1_Y5Base, RemapRack2_Y5Base;
extern bool QuadroRack1_Y5Base, QuadroRack2_Y5Base;
extern int32_t MapActiveBoard_Y5Base;
extern bool MuxAdcMappedToAD7_Y5Base, IsYmp5N_Y5Base, EmulateYmp5N_Y5Base, EmulateQuadro_Y5Base;
extern int32_t ActiveBoard_Y5Base;
extern uint8_t ClippingSet_Y5Base;
extern int32_t BoardLatchSwitched_Y5Base, ClippingSkipCount_Y5Base;
extern int32_t MaxSelectors_Y5Base;
extern char SelectorVersion_Y5Base;
extern bool ComputedCFast_Y5Base, ScaleFromDisk_Y5Base, ForceCFastHigh_Y5Base, ForceVrefX2_Y5Base;
// The command port's caching and tracking as the start chose them.
extern bool CommandCaching_Y5Base, CommandTracking_Y5Base;
extern double TimeoutCFast_Y5Base, TimeoutOffset_Y5Base, TimeoutGLeak_Y5Base, TimeoutRsComp_Y5Base;
extern double StrobeInterval_Y5Base;
extern bool Initialized_Y5Base, DacShiftEnabled_Y5Base;
extern int32_t MaxDigBitIn_Y5Base, MaxDigBitOut_Y5Base;
extern bool TesterMode_Y5Base, TimedRangeSwitch_Y5Base;
extern bool TLK19Active_Y5Base, MaskChipSelectBit_Y5Base, UseSelectProc_Y5Base;
extern char DeviceNumber_Y5Base[17], SerialNumber_Y5Base[17], SerialNumber1_Y5Base[17], SerialNumber2_Y5Base[17];
extern char SelectorNumber_Y5Base[17], ExtEEPROMVersion1_Y5Base[17], ExtEEPROMVersion2_Y5Base[17];

// The driver's last error (texts: ErrorText_Y5Init).
extern uint8_t Error_Y5Error;
inline constexpr uint8_t kRangeError_Y5Error = 25;

void InitModule_Y5Base();
void InitBoardState_Y5Base();
// The model name of a Y5AmplKind value.
void GetName_Y5Base(int32_t kind, StrVar text);

// ---- The record's own rules ------------------------------------------------------

bool HasRefGainTrim_Y5Panel();
void InitModule_Y5Panel();
void InitializeState_Y5Panel(Y5State& record, uint8_t board, uint8_t eepromKind, uint8_t selectorPosition, bool vrefX2,
                             bool cfastHigh, bool refGainTrimOn);
void GetDefaultState_Y5Panel();
void FillDerivedFields_Y5Panel(Y5State& record);
void CopyY5BaseFields_Y5Panel();
void FillAdcAndDac_Y5Panel(Y5State& record);
// Gain step 0..5 in gain range 0..2, in V/A; 0 and error 25 otherwise.
double GetCurrentGain_Y5Panel(int32_t range, int32_t gainStep);
// Filter-1 code to bandwidth (Hz); 100 kHz and error 25 for an unknown code.
double Filter1Bandwidth_Y5Panel(int32_t code);
double RsTau_Y5Panel(bool rsOn, bool rsSlow, int32_t filter1);
// The stimulus DAC scale: 1 / StimDacGain with the interface open, else 2
// (doubled reference) or 10.
double StimDacScale_Y5Panel(bool vrefX2);
