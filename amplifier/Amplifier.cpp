/*
 * Acts as the single entry point for the configured amplifier. It keeps the run values in
 * State_Amplifier and a table of driver procedures installed from above. Every hook is checked for
 * null before it is called, so a missing driver is skipped or replaced by this module's default.
 * KindOf_Amplifier maps the configured model and board letter to a dispatch kind.
 * ActiveAmplToAmplKind_Amplifier caches that kind in State_StimBase, and Kind_Amplifier only reads
 * the cache, so the cache must be refreshed after the configuration changes. Holding and stimulus
 * voltages go through VoltToDacUnits_Amplifier, which clips both the voltage and the DA value
 * before OutputVoltage_Amplifier writes them.
 */
#include "amplifier/Amplifier.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/AutoZero.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/StimSeal.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/YmpInit.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <string>

AmplifierRun State_Amplifier;
bool EnableJVT_Amplifier = true;

namespace {

// Value-initialised, so every procedure starts null until InstallDriverHooks_Amplifier copies a
// table in.
DriverHooks_Amplifier hooks;

// The clip is symmetric, so -32768 is never produced even though int16_t could hold it.
constexpr int32_t kMaxDacUnits = 32767;

// Models 5 and 6 share the YMP4 board hardware; the board letter then tells YMP4, YMP400 and OVZ4
// apart.
bool Ymp4Family(uint8_t model) {
  return model == static_cast<uint8_t>(AmplifierModel::Ymp4Remote) ||
         model == static_cast<uint8_t>(AmplifierModel::Ymp4Local);
}

}  // namespace

// The whole table is replaced, so any hook left null in `h` is removed, not kept from before.
void InstallDriverHooks_Amplifier(const DriverHooks_Amplifier& h) { hooks = h; }
const DriverHooks_Amplifier& DriverHooks_AmplifierGet() { return hooks; }

void InitModules_Amplifier() {
  // Brings back the defaults: WholeCell mode, clamp active, holding 0 V, auto search off.
  State_Amplifier = AmplifierRun{};
  EnableJVT_Amplifier = true;
  InitModule_Ymp4();
}

int32_t Ymp4Kind_Y5Base(char boardVersion) {
  switch (boardVersion) {
    case 'B': return 1;
    case 'C': return 2;
    case 'D': return 3;
    default: return 0;
  }
}

// Model 5 with board 'C' gives Ymp400, and with 'B' or 'D' it gives Ymp4. Models 1 to 4 give Ymp5n
// and 0 gives Kelo40. Models 7 to 9 and any unknown byte give Other.
AmplifierKind KindOf_Amplifier(uint8_t model, char boardVersion) {
  if (Ymp4Family(model)) return Ymp4Kind_Y5Base(boardVersion) == 2 ? AmplifierKind::Ymp400 : AmplifierKind::Ymp4;
  if (model >= 1 && model <= 4) return AmplifierKind::Ymp5n;
  if (model == 0) return AmplifierKind::Kelo40;
  return AmplifierKind::Other;
}

AmplifierKind ActiveAmplToAmplKind_Amplifier() {
  const AmplifierKind kind = KindOf_Amplifier(Settings_Setup.ActiveAmpl, Settings_Setup.AmplVersion);
  State_StimBase.amplifierKind = static_cast<uint8_t>(kind);
  return kind;
}

// A cached byte above 4 reads as Other, so a stale or corrupt value never becomes an enum outside
// its range.
AmplifierKind Kind_Amplifier() {
  return State_StimBase.amplifierKind <= 4 ? static_cast<AmplifierKind>(State_StimBase.amplifierKind)
                                           : AmplifierKind::Other;
}

void ToAmplifierName_Amplifier(uint8_t model, char boardVersion, bool suffix, StrVar text) {
  ToAmplifierName_YmpInit(model, boardVersion, suffix, text);
}

// The YMP4 family takes two list slots per board letter, remote before local. Board 'C' gives 5/6,
// 'D' gives 9/10, and any other letter gives 7/8. For example, model 6 with 'D' gives 10. Model 3
// and unknown models share slot 3.
int32_t AmplifierToChar_Amplifier(uint8_t model, char boardVersion) {
  switch (model) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    case 4: return 4;
    case 5:
    case 6: {
      const int32_t k = Ymp4Kind_Y5Base(boardVersion);
      const int32_t local = model == 6 ? 1 : 0;
      if (k == 2) return 5 + local;
      if (k == 3) return 9 + local;
      return 7 + local;
    }
    case 7: return 11;
    case 8: return 12;
    case 9: return 13;
    default: return 3;
  }
}

// This is the inverse of AmplifierToChar_Amplifier. Slots 0 to 4 and 11 to 13 leave `boardVersion`
// untouched. Slots 7/8 lower the board to 'B' only when it was 'C' or later, so an earlier letter
// survives. Unknown slots fall back to model 3.
void CharToAmplifier_Amplifier(int32_t index, uint8_t& model, char& boardVersion) {
  switch (index) {
    case 0: model = 0; break;
    case 1: model = 2; break;
    case 2: model = 1; break;
    case 4: model = 4; break;
    case 5:
    case 6:
      model = static_cast<uint8_t>(index);
      boardVersion = 'C';
      break;
    case 7:
    case 8:
      model = static_cast<uint8_t>(index - 2);
      if (boardVersion >= 'C') boardVersion = 'B';
      break;
    case 9:
    case 10:
      model = static_cast<uint8_t>(index - 4);
      boardVersion = 'D';
      break;
    case 11: model = 7; break;
    case 12: model = 8; break;
    case 13: model = 9; break;
    default: model = 3; break;
  }
}

bool InvertCurrent_Amplifier(RecordingMode mode) {
  return mode == RecordingMode::InOut || mode == RecordingMode::OnCell;
}

bool IsVoltageClamp_Amplifier(RecordingMode mode) { return mode != RecordingMode::CClamp; }

int32_t VoltToDacUnits_Amplifier(double& volts, int32_t dac) {
  // The voltage is clipped twice: first to the amplifier's own limit for this DA channel and clamp
  // mode, then below to the DA range.
  const double limit = MaxDacVolt_Ymp5n(dac, State_Amplifier.recordingMode == RecordingMode::CClamp);
  if (std::fabs(volts) > limit) volts = volts < 0.0 ? -limit : limit;
  // Channels outside the JVT table use 3200 units per volt, and channels outside the digitizer
  // table get no calibration. For example, with factor 3200, scale 1 and offset 0, 5 V gives 16000
  // units.
  double factor = dac >= 0 && dac < kDacChannels_JVTBase ? DacUnitsPerVolt_JVTBase[dac] : 3200.0;
  double offset = 0.0;
  if (dac >= 0 && dac < kDaChannels_Digitizer) {
    factor *= IO_Digitizer.da[dac].scale;
    offset = IO_Digitizer.da[dac].offset;
  }
  double units = factor * volts + offset;
  // When the DA range clips, `volts` is recomputed from the clipped units, so the caller sees what
  // is really output. With factor 3200 and offset 0, 12 V clips to 32767 units and becomes about
  // 10.24 V.
  if (units > kMaxDacUnits) {
    units = kMaxDacUnits;
    if (factor != 0.0) volts = (kMaxDacUnits - offset) / factor;
  } else if (units < -kMaxDacUnits) {
    units = -kMaxDacUnits;
    if (factor != 0.0) volts = (-kMaxDacUnits - offset) / factor;
  }
  return static_cast<int32_t>(std::lround(units));
}

void Flush_Amplifier() {
  switch (Kind_Amplifier()) {
    case AmplifierKind::Ymp5n:
      if (hooks.flushYmp5n) hooks.flushYmp5n();
      break;
    case AmplifierKind::Kelo40:
      if (hooks.flushKelo) hooks.flushKelo();
      break;
    // Ymp4, Ymp400 and Other all flush the interface board cache.
    default: FlushCache_VexaBoards(); break;
  }
}

void OutputVoltage_Amplifier(int32_t dac, double& volts) {
  if (EnableJVT_Amplifier) {
    // Pending panel commands are flushed first, so they reach the hardware before the new DA
    // value.
    Flush_Amplifier();
    SetDac_JVT(dac, static_cast<int16_t>(VoltToDacUnits_Amplifier(volts, dac)));
  } else {
    // With outputs disabled the conversion still runs, so `volts` is clipped the same way and the
    // display below shows the same value.
    VoltToDacUnits_Amplifier(volts, dac);
  }
  if (hooks.showDac) hooks.showDac(dac, volts);
}

void OutputDigital_Amplifier(uint16_t word) {
  const AmplifierKind kind = Kind_Amplifier();
  // On a JVT21 driving a YMP5/16 or YMP4, bit 15 is cleared and bit 14 is set. For example, 0x8001
  // becomes 0x4001.
  if (Settings_Setup.ADBoard == static_cast<uint8_t>(InterfaceType::Jvt21) &&
      (kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Ymp4))
    word = static_cast<uint16_t>((word & 0x7FFF) | 0x4000);
  if (EnableJVT_Amplifier) SetDigValue_JVT(word);
}

void DoSetVHold_Amplifier(int32_t dac, RecordingMode mode, double& shown, double cellPotential, double& output,
                          double& vcValue, double& ccValue) {
  const bool onCell = mode == RecordingMode::OnCell;
  // In On-Cell mode the cell potential is subtracted. For example, shown 0.05 V with cell
  // potential 0.07 V puts out -0.02 V. After a clip, `shown` is rebuilt from the clipped output.
  output = onCell ? shown - cellPotential : shown;
  // With the clamp inactive nothing is written and `shown` stays as requested. `output` still
  // holds the computed value.
  if (State_Amplifier.clampActive) {
    OutputVoltage_Amplifier(dac, output);
    shown = onCell ? output + cellPotential : output;
  }
  // Only the value for the active clamp mode is written; the other out-parameter keeps whatever
  // the caller passed in. In current clamp the output is scaled by 1e-9.
  if (mode == RecordingMode::CClamp) {
    ccValue = 1e-9 * output;
  } else {
    vcValue = InvertCurrent_Amplifier(mode) ? -output : output;
  }
  // The digitizer records keep both the value put out and the value shown, plus the mode, for DA
  // channels in range.
  if (dac >= 0 && dac < kDaChannels_Digitizer) {
    IO_Digitizer.da[dac].present = output;
    IO_Digitizer.da[dac].holding = shown;
    IO_Digitizer.da[dac].mode = static_cast<uint8_t>(mode);
  }
  if (State_Amplifier.clampActive && Kind_Amplifier() == AmplifierKind::Ymp5n && hooks.selectorVHold)
    hooks.selectorVHold(mode == RecordingMode::CClamp ? ccValue : vcValue);
}

void SetVHold_Amplifier() {
  // A YMP400 run without an interface holds the cell itself: the holding
  // goes to the unit instead of an interface output.
  if (SetUnitHolding_Ymp400Ampl(State_Amplifier.recordingMode, State_Amplifier.lastVHold)) return;
  // Both start at zero, so the hooks receive 0 for the clamp mode that is not active.
  double vc = 0.0;
  double cc = 0.0;
  DoSetVHold_Amplifier(Settings_Setup.HoldOut, State_Amplifier.recordingMode, State_Amplifier.lastVHold,
                       Settings_Setup.CellPotential.value, State_Amplifier.lastVHoldOutput, vc, cc);
  if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    if (hooks.keloHolding != nullptr) hooks.keloHolding(vc, cc);
  } else if (hooks.stateHolding != nullptr) {
    const bool currentClamp = State_Amplifier.recordingMode == RecordingMode::CClamp;
    hooks.stateHolding(currentClamp, currentClamp ? cc : vc, State_Amplifier.lastVHold);
  }
  // Redrawing comes last, after every hook has stored the new holding.
  UpdateVHold_Amplifier();
}

void UpdateVHold_Amplifier() {
  const bool dragging = GetSelectionMode_ModDialog() == kSelectionChoosing;
  // The redraw is suppressed only while an item is being dragged and the window is in front.
  // Without a windowInFront hook it always redraws.
  if (dragging && hooks.windowInFront != nullptr && hooks.windowInFront()) return;
  if (hooks.drawHolding != nullptr) hooks.drawHolding();
}

void SetMode_Amplifier(RecordingMode mode) {
  State_Amplifier.recordingMode = mode;
  // Mode and inversion must change together; writing recordingMode directly would leave
  // currentInverted stale.
  State_Amplifier.currentInverted = InvertCurrent_Amplifier(mode);
}

// For the YMP4 family, test-trigger mode 3 is kept only on the YMP400 board; otherwise the mode
// and bit are cleared. Model 4 always clears the bit and refuses mode 3. Models 4 and 1 to 3
// refuse mode 1 when its channel is the holding output. Any other model passes unchecked.
bool CheckTestTrigMode_Amplifier() {
  SettingsRecord& s = Settings_Setup;
  const uint8_t model = s.ActiveAmpl;
  auto clearBoth = [&] {
    s.TestTrigMode = 0;
    s.TestTrigChannel = 0;
  };
  if (Ymp4Family(model)) {
    if (Ymp4Kind_Y5Base(s.AmplVersion) == 2 || s.TestTrigMode != 3) return true;
    s.TestTrigMode = 0;
    s.TestTrigBit = 0;
    return false;
  }
  if (model == 4) {
    s.TestTrigBit = 0;
    if (s.TestTrigMode == 3) {
      s.TestTrigMode = 0;
      return false;
    }
    if (s.TestTrigMode == 1 && s.TestTrigChannel == s.HoldOut) {
      clearBoth();
      return false;
    }
    return true;
  }
  if (model >= 1 && model <= 3) {
    if (s.TestTrigMode != 1) return true;
    if (s.TestTrigChannel == s.HoldOut) {
      clearBoth();
      return false;
    }
    return true;
  }
  return true;
}

bool CheckADBoard_Amplifier() {
  // Type 4 is "no interface", which the configuration may name; only values
  // beyond it are unknown.
  if (Settings_Setup.ADBoard > static_cast<uint8_t>(InterfaceType::None)) {
    WriteAlertLine_TermIO(StrRef("unknown AD-board."));
    return false;
  }
  // The board number is set before either way of starting the interface.
  SetBoardNumber_JVT(Settings_Setup.ADBoardNo);
  // An installed driver start replaces the plain interface start completely, including for "no
  // interface".
  if (hooks.initializeInterface) return hooks.initializeInterface(Settings_Setup.ADBoard);
  if (Settings_Setup.ADBoard == static_cast<uint8_t>(InterfaceType::None)) return true;
  InitInterface_JVT(Settings_Setup.ADBoard);
  return true;
}

namespace {

// In audit mode the amplifier must be the one the configuration was made
// with; FALSE when the user cancels the start on a mismatch.
bool SerialNumbersAgree() {
  const AmplSettings a = GetAmplSettings_AmplInit();
  // Without audit mode, or when the configuration stores no first serial number, there is nothing
  // to check.
  if (hooks.auditMode == nullptr || !hooks.auditMode() || a.serialNumber1[0] == '\0') return true;
  if (Status_JVT() == InterfaceState::Closed || hooks.serialNumbers == nullptr) return true;
  char first[16] = "";
  char second[16] = "";
  hooks.serialNumbers(StrVar(first), StrVar(second));
  // An empty reported serial number counts as agreement for that rack, not as a mismatch.
  const bool differs = (first[0] != '\0' && std::strcmp(first, a.serialNumber1) != 0) ||
                       (second[0] != '\0' && std::strcmp(second, a.serialNumber2) != 0);
  if (!differs) return true;
  const bool readOnly = hooks.readOnlyUser != nullptr && hooks.readOnlyUser();
  const int32_t answer =
      Choice_Alert(StrRef("The serial number of the amplifier does not match this Configuration!"),
                   StrRef(readOnly ? "" : "Continue"), StrRef(""), StrRef("Cancel"), readOnly ? 0 : 3);
  // Only answer 3, the Cancel button, ends the start. For a read-only user the Continue text is
  // empty.
  return answer != 3;
}

}  // namespace

bool InitializeHardware_Amplifier(bool ask, bool later) {
  // The settings start is told whether this is start-up (`!later`). A failure there ends the start
  // without the serial check.
  if (!InitializeHardware_AmplInit(ask, !later)) return false;
  if (later) SetTestZuzevTitle_Amplifier();
  return SerialNumbersAgree();
}

void ShutdownHardware_Amplifier() {
  ShutdownHardware_Ymp4();
  if (hooks.shutdownHardware) hooks.shutdownHardware();
}

void Shutdown_Amplifier() {
  // The YMP4 family driver stops first, then the hardware of every driver, and the window closes
  // last.
  Shutdown_Ymp4();
  ShutdownHardware_Amplifier();
  const StartHooks_AmplInit& start = StartHooksGet_AmplInit();
  if (start.closeWindow != nullptr) start.closeWindow();
}

bool AllowCCMode_Amplifier() {
  // Kind Ymp4 covers boards 'B' and 'D'; only 'D' refuses current clamp.
  return !(Kind_Amplifier() == AmplifierKind::Ymp4 && Settings_Setup.AmplVersion == 'D');
}

void SetAutoFilter_Amplifier(bool on) {
  // Kind Other never keeps auto filtering on, whatever is requested.
  Settings_Setup.AutoFilter = Kind_Amplifier() == AmplifierKind::Other ? false : on;
}

void PeriodicTask_Amplifier() {
  // In an analysis-only run the test zuzev is marked off and no hardware is touched.
  if (State_StimBase.analysisOnly) {
    State_Amplifier.testZuzevOn = false;
    return;
  }
  // The access check and the YMP4 task run even while acquiring; everything after this waits for
  // an idle, visible window.
  if (hooks.checkHardwareAccess) hooks.checkHardwareAccess();
  PeriodicTask_Ymp4();
  if (State_StimBase.acquiring) return;
  // While a protocol runs, the rest of the task runs only when an amplifier event is pending.
  if (State_StimBase.protocolRunning && !State_Amplifier.amplEventPending) return;
  if (!hooks.windowReady || !hooks.windowReady()) return;
  if (hooks.allowHardwareAccess && !hooks.allowHardwareAccess()) {
    if (hooks.stopTestZuzev) hooks.stopTestZuzev();
    return;
  }
  if (!hooks.testZuzevAcquiring || !hooks.testZuzevAcquiring()) {
    const double now = hooks.now ? hooks.now() : GetTime_VexaBoards();
    // Searches repeat on a timer. For example, at time 10 s with a 2 s delay, the next search is
    // due at 12 s.
    if (State_Amplifier.autoSearchOn && now >= State_Amplifier.nextSearchTime) {
      if (hooks.searchAutoZero) {
        hooks.searchAutoZero();
      } else {
        Search_AutoZero();
      }
      State_Amplifier.nextSearchTime =
          now + (hooks.searchDelay ? hooks.searchDelay() : GetAmplSettings_AmplInit().searchDelay);
    }
    if (hooks.monitorLoop) hooks.monitorLoop();
  }
  // The window readings update even while the test zuzev is acquiring.
  if (hooks.monitorAll) hooks.monitorAll();
}

bool MoveStates_Amplifier(Tree amplTree, TreeNode series, TreeNode amplSeries) {
  if (amplTree == nullptr || series == nullptr || amplSeries == nullptr) return false;
  auto* entry = static_cast<AmplTreeState*>(Create_Tree(amplTree, amplSeries));
  // The tree entry is made before anything moves, so a failure leaves the series untouched.
  if (entry == nullptr) return false;
  auto& s = *static_cast<PulsedSeries*>(series);
  entry->mark = 0;
  entry->stateNumber = 1;
  entry->stateFlag = 1;
  entry->state = s.amplState;
  entry->lockIn = s.lockIn;
  // The series fields are reset to their defaults only after they are copied, so the data lives in
  // exactly one place.
  s.amplState = AmplifierStateBlock{};
  s.lockIn = LockInSeriesParams{};
  return true;
}

int32_t EIS_GetCurrentRangeIndex_Amplifier(TreeNode series) {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return -1;
  const AmplifierStateBlock* state = nullptr;
  if (series != nullptr) {
    TreeNode entry = GetState_AmplTree(static_cast<PulsedSeries*>(series)->amplStateRef, 1);
    if (entry == nullptr) return -1;
    state = &static_cast<AmplTreeState*>(entry)->state;
  }
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  int32_t range = 0;
  int32_t step = 0;
  // A null `state` asks the board hook for the active amplifier's gain. For example, range 2 and
  // step 3 give -15.
  if (boards.gainRange == nullptr || !boards.gainRange(state, range, step)) return -1;
  return -(6 * range + step);
}

void NameAndSerialNumber_Amplifier(TreeNode series, StrVar text) {
  // This default stays when a stored state is missing or the hook refuses it.
  Assign_Strings(text, "NoName - 000000");
  char name[32] = "";
  char serial[32] = "";
  size_t longest = 16;
  if (series != nullptr) {
    TreeNode entry = GetState_AmplTree(static_cast<PulsedSeries*>(series)->amplStateRef, 1);
    if (entry == nullptr || hooks.nameAndSerial == nullptr) return;
    if (!hooks.nameAndSerial(&static_cast<AmplTreeState*>(entry)->state, StrVar(name), StrVar(serial))) return;
    longest = 8;
  } else {
    Assign_Strings(name, StrRef::FromC(State_StimBase.amplifierName));
    // For the connected amplifier the hook's answer is ignored; `name` already holds the run's
    // amplifier name.
    if (hooks.nameAndSerial != nullptr) hooks.nameAndSerial(nullptr, StrVar(name), StrVar(serial));
  }
  std::string result(name, strnlen(name, sizeof name));
  result += '_';
  // A stored serial number is cut to 8 characters, a live one to 16. For example, name "X" with an
  // empty serial gives "X_000000".
  const size_t length = strnlen(serial, longest);
  result += length == 0 ? std::string("000000") : std::string(serial, length);
  Assign_Strings(text, StrRef(std::string_view(result)));
}

void MapTrace_Amplifier(TreeNode trace) {
  if (trace == nullptr) return;
  auto& t = *static_cast<PulsedTrace*>(trace);
  // Index 0 means no amplifier, so such traces are given amplifier 1.
  if (t.amplIndex == 0) t.amplIndex = 1;
}

bool Trace_to_TcAmplKind_Amplifier(TreeNode series, const PulsedTrace& trace, int32_t& code) {
  const int32_t adc = trace.sourceNumber;
  if (Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Kelo40)) {
    // A Kelo40 trace's code is the position of its AD channel among I-mon, V-mon, I-comp and
    // V-cel; -1 marks an unset input.
    int32_t inputs[4] = {-1, -1, -1, -1};
    if (hooks.keloInputs == nullptr || !hooks.keloInputs(inputs[0], inputs[1], inputs[2], inputs[3])) return false;
    for (int32_t k = 0; k < 4; ++k) {
      if (inputs[k] == adc) {
        code = k;
        return true;
      }
    }
    return false;
  }
  Y5BoardView active;
  // Without Ymp16Quadro, the active board's first current monitor is the recorded current input,
  // not a monitor.
  if (!Settings_Setup.Ymp16Quadro && ActiveBoardView_Ymp5n(active) && adc == active.imon) return false;
  int32_t amplifier = 1;
  if (Kind_Amplifier() == AmplifierKind::Ymp5n) {
    int32_t board = 0;
    int32_t position = 0;
    // Without its stored state a trace belongs to no known amplifier.
    if (hooks.storedBoard == nullptr || !hooks.storedBoard(series, trace.amplIndex, board, position)) return false;
    // On a YMP5/16 the stored board and selector position select the amplifier number n; the other
    // kinds count as amplifier 1.
    amplifier = StateToAmplIndex_ProbeSelector(board, position);
  }
  // The current bit is tested first, so a trace flagged as both gets the current code. For
  // example, amplifier 3 gives 4 for current and 5 for voltage.
  if ((trace.dataKind & CurrentMon_DataKind) != 0) {
    code = 2 * (amplifier - 1);
    return true;
  }
  if ((trace.dataKind & VoltageMon_DataKind) != 0) {
    code = 2 * (amplifier - 1) + 1;
    return true;
  }
  return false;
}

double ScaledAdcInput_Amplifier(int32_t adc, double volts) {
  // A channel outside the digitizer table is returned unscaled.
  if (adc < 0 || adc >= kAdChannels_Digitizer) return volts;
  return volts * IO_Digitizer.ad[adc].scale + IO_Digitizer.ad[adc].offset;
}

bool InitializeDialog_Amplifier() { return InitializeDialog_AmplInit(); }

void Recreate_Amplifier() { Recreate_AmplInit(); }

void ResetSettings_Amplifier() {
  if (StartHooksGet_AmplInit().resetSettings != nullptr) StartHooksGet_AmplInit().resetSettings();
}

uint8_t ChangeAmplifier_Amplifier(uint8_t model) { return ChangeAmplifier_AmplInit(model); }

void GetDataFactor_Amplifier(PulsedTrace& trace) {
  // The offset is cleared, so only the data factor scales the samples.
  trace.scaleFactor = trace.dataFactor;
  trace.scaleOffset = 0.0;
}

void InitAdcAndDac_Amplifier() { InitAdcAndDac_AmplInit(); }

void UpdateAdcAndDacValues_Amplifier() { UpdateAdcAndDacValues_AmplGain(); }

void UpdateGain_Amplifier() { Update_AmplGain(); }

void ToInterfaceName_Amplifier(int32_t interfaceType, StrVar text) { ToInterfaceName_JVTBase(interfaceType, text); }

void TestZuzev_Amplifier() { TestZuzev_StimSeal(); }

void StopTestZuzev_Amplifier() { Stop_StimSeal(); }

void SetZuzevType_Amplifier(bool noise, int8_t type) { SetZuzevType_AmplProcs(noise, type); }

void RmembFromTestSeq_Amplifier(TreeNode sweep) { RmembFromTestSeq_TestSequence(sweep); }

bool DecreaseGain_Amplifier() {
  StepGain_AmplProcs(true);
  return true;
}

bool SetAutoSample_Amplifier(TreeNode, StrVar message) {
  // No automatic sampling is no adjustment: refusing would fail every
  // method that asks for it in the electrochemistry run kind.
  Assign_Strings(message, "");
  return true;
}

bool SetAutoRanging_Amplifier(bool) { return false; }
bool SetStimRanging_Amplifier(bool) { return false; }
TreeNode StimRanging_Amplifier(TreeNode sequence) { return sequence; }

bool UseStateTree_Amplifier() { return true; }

int32_t EIS_GetCurrentRanges_Amplifier() { return 0; }
bool EIS_SetCurrentRange_Amplifier(int32_t) { return false; }
double ModelCellResistance_Amplifier() { return 1.0; }
void SetVoltageRange_Amplifier(double) {}
void UpdateElectrodeArea_Amplifier() {}

// This returns the holding as shown; in On-Cell mode that differs from the value actually put out
// by the cell potential.
double GetStimDacHolding_Amplifier() { return State_Amplifier.lastVHold; }

void AddToOsciTitle_Amplifier(StrVar) {}
void AddPotWindows_Amplifier(int32_t&) {}
