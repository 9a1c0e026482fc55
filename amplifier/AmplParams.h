// Amplifier values by number, for protocols, the expression parser, remote
// control and the electrochemical methods: the parameter numbering and its
// names, the values and the condition text a protocol shows, the protocol's
// "Amplifier" event, the open-circuit-potential hooks, and the remote
// command "GetYmpParams-" that lists one YMP5/16 board's settings.
// Values of the YMP5/16 state, the SECM stage, the Control window's timer and
// the driver's automatic procedures come through installed procedures;
// without them those values do not exist and those steps do nothing.
// Main thread only.
#pragma once

#include "amplifier/Amplifier.h"
#include "base/BaseTypes.h"

#include <cstdint>
#include <string>

// 0 I-mon ... 25 Time; 26..29 the SECM positions.
inline constexpr int32_t kParams_Amplifier = 30;

// The last reading of each AD input in volts, as the I/O controls keep it.
extern double AdcVolts_Amplifier[16];

// What the protocol's "Amplifier" event asks (the reading side of its payload).
struct AmplifierEvent {
  double holding = 0.0;  // V, or A in current clamp
  bool autoCFast = false;
  bool autoCSlow = false;
  bool setHolding = false;
  bool setMode = false;
  uint8_t target = 0;    // 0 active amplifier, 1 board, 2 every probe position
  uint8_t mode = 0;      // RecordingMode; Kelo40: 0 current clamp
  uint8_t board = 0;
  uint8_t selectorAction = 0;  // 1 selector, 2 position, 3 next position
  uint8_t selectorNumber = 0;
  uint8_t autoFilter = 0;      // 0 leave, 1 on, 2 off
  bool withLeak = false;
  bool tune = false;
};
// The payload of a protocol event of kind 4, by byte offset.
AmplifierEvent ReadAmplEvent_Amplifier(const uint8_t* payload, int32_t length);

// The settings of one YMP5/16 board that "GetYmpParams-" lists.
struct YmpBoardParams {
  uint8_t ccGain = 0;
  uint8_t cFastError = 0;
  double cFastTau = 0.0;
  double cFast1 = 0.0, cFast2 = 0.0;
  bool clipping = false;
  uint8_t cSlowError = 0;
  uint8_t cSlowRange = 0;
  double cSlow = 0.0;
  double extStim = 0.0;
  uint8_t f2Response = 0;
  uint8_t filter1 = 0;
  bool refGainTrim = false;
  double filter2 = 0.0;      // Hz
  double gain = 1e9;         // V/A
  double gLeak = 0.0;
  double iHold = 0.0;
  double lJunc = 0.0;
  uint8_t clampMode = 0;     // 2 current clamp
  double rsComp = 0.0;       // fraction
  double gSeries = 0.0;      // S
  uint8_t rsMode = 0;
  bool stimX2 = false;
  bool stimFilter = false;
  bool vmonX100 = false;
  double vHold = 0.0;
  double vZero = 0.0;
};

struct ParamHooks_Amplifier {
  // YMP5/16 state values: C-fast (sum), clipping, last auto C-fast/C-slow results.
  bool (*ymp5nParam)(int32_t index, double& value) = nullptr;
  bool (*secmParam)(int32_t axis, double& value) = nullptr;
  double (*timerStart)() = nullptr;
  double (*now)() = nullptr;
  // The stored state of a board (0-based); FALSE when it has none.
  bool (*boardParams)(int32_t board, YmpBoardParams& params) = nullptr;
  // The drivers' steps of the event (boards, automatic procedures).
  void (*switchBoard)(int32_t board) = nullptr;
  void (*autoCFast)() = nullptr;
  void (*autoCSlow)(bool withLeak) = nullptr;
  // Applies the mode and the holding in the window (default: the facade's).
  void (*activateMode)() = nullptr;
  void (*stepVHold)() = nullptr;
  double (*ccMultiplier)() = nullptr;
  // Kind 3: the Kelo40 changes its clamp mode itself (TRUE current clamp);
  // without its driver the program's mode changes alone.
  void (*keloSetRecMode)(bool currentClamp) = nullptr;
  // Kind 0: the current-clamp gain (0 the lowest) read and set as the
  // window's list sets it, and the window's "Gentle CC-Switch" choice.
  int32_t (*ccGain)() = nullptr;
  void (*setCCGain)(int32_t gain) = nullptr;
  uint8_t* gentleCCSwitch = nullptr;
};
void InstallParamHooks_Amplifier(const ParamHooks_Amplifier& hooks);
const ParamHooks_Amplifier& ParamHooksGet_Amplifier();

int32_t MaxParamsM1_Amplifier();
void ParamMenuName_Amplifier(int32_t index, StrVar text);
void AppendParamName_Amplifier(int32_t index, StrVar text);
// A short name (the text in capitals) at `position`, after blanks; the
// longest match wins. The position moves past it.
bool IsParamName_Amplifier(StrRef text, int32_t& position, int32_t& index);
bool GetParam_Amplifier(int32_t index, double& value);
// The value and its condition text ("C-slow = 12.0pF"), appended to `text`.
bool GetParamValue_Amplifier(int32_t index, double& value, StrVar text);

void ExecuteAmplEvent_Amplifier(const AmplifierEvent& event);
// The open-circuit potential: current clamp at no current (FALSE after
// telling why when the amplifier has no current clamp); then the measured
// value as the holding, where the Kelo40 returns to voltage clamp and the
// other kinds take current clamp again, gently.
bool SetOCPMode_Amplifier();
void SetOCPValue_Amplifier(double value);

// "GetYmpParams-" with what follows it (board number, blank, keys): the
// reply, and the batch error code (0, 1 syntax, 2 range).
std::string GetYmpParams_Amplifier(const std::string& arguments, int32_t& error);
