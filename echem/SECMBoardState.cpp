/*
 * Holds the host-side state of the real-time board: the last status record read from it, the
 * counter and encoder settings, the I/O handles and the input gains, all kept in globals. Most
 * functions wrap one board exchange, writing a parameter or data value at a fixed offset of the
 * utility or scan task and then calling a procedure, and they do nothing with the board in demo
 * mode. Update_SECM_State_SECMGlobal refreshes SECMState_SECMGlobal and turns the encoder counter
 * into a motor position; readers such as the lock-in, trigger and analog input functions use that
 * record. Counter selection, syncing and resetting share MaxCounterStart_SECMGlobal and
 * ASI_EncoderDir_SECMGlobal, so positions stay consistent across them.
 */
#include "echem/SECMBoardState.h"

#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "echem/SECMBoard.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "replay/TreeProcsOps.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SecmStateRecord SECMState_SECMGlobal{};
int16_t SECMGlobalError_SECMGlobal = 0;
int32_t MaxCounterStart_SECMGlobal = 0;
int16_t counter_input_SECMGlobal = 0;
double ASI_EncoderDir_SECMGlobal = 1.0;
uint8_t measure_mode_SECMGlobal = 0;
int32_t HandleCPU_SECMGlobal = 0;
int32_t HandleBuffer_SECMGlobal = 0;
int32_t HandleADBoard_SECMGlobal = 0;
int32_t HandleDABoard_SECMGlobal = 0;
int32_t HandleCounterBoard_SECMGlobal = 0;
int32_t HandleSFADBoard_SECMGlobal = 0;
int32_t HandleCounterControl_SECMGlobal = 0;
int32_t HandlePiezoOutput_SECMGlobal = 0;
SecmInputGains Gains_SECMGlobal{};
uint8_t ScanMeasureCode_SECMGlobal = 1;

namespace {

constexpr int32_t kU = kUtilityTask_SECMBoard;
constexpr int32_t kS = kScanTask_SECMBoard;

// True while the board's loop keeps the state record current, so a refresh can skip its explicit
// procedure call.
bool loopRunning_ = false;

void MaxLine(const char* text) {
  // Printed only when MaxDebug_SECMGlobal is set.
  if (MaxDebug_SECMGlobal) WriteLine_TermIO(StrRef::FromC(text));
}

void ErrorLine(const char* text) { WriteLine_TermIO(StrRef::FromC(text)); }

template <typename T>
uint16_t WriteBlock(int32_t offset, T value) {
  // Writes the value's raw bytes into the utility parameters, using the size of its type.
  return max_write_par_block(kU, offset, sizeof value, &value);
}

void LogLine(const char* text, int32_t value) { WriteToLogInt_LogUtil(StrRef::FromC(text), value); }

}  // namespace

void InitModule_SECMBoardState() {
  // The whole record is cleared byte-wise, so every field starts at zero.
  std::memset(static_cast<void*>(&SECMState_SECMGlobal), 0, sizeof SECMState_SECMGlobal);
  SECMGlobalError_SECMGlobal = 0;
  MaxCounterStart_SECMGlobal = 0;
  counter_input_SECMGlobal = 0;
  ASI_EncoderDir_SECMGlobal = 1.0;
  measure_mode_SECMGlobal = 0;
  ClearHandles_SECMGlobal();
  Gains_SECMGlobal = SecmInputGains{};
  ScanMeasureCode_SECMGlobal = 1;
  loopRunning_ = false;
}

void ClearHandles_SECMGlobal() {
  HandleCPU_SECMGlobal = HandleBuffer_SECMGlobal = 0;
  HandleADBoard_SECMGlobal = HandleDABoard_SECMGlobal = HandleCounterBoard_SECMGlobal = 0;
  HandleSFADBoard_SECMGlobal = HandleCounterControl_SECMGlobal = HandlePiezoOutput_SECMGlobal = 0;
}

void InitModule_SECMBase() { DeconvFactor_SECMBase = 0.9f; }

bool LoopRunning_SECMGlobal() { return loopRunning_; }

void MarkLoopRunning_SECMGlobal(bool running) { loopRunning_ = running; }

void Update_SECM_State_SECMGlobal() {
  // A stored error stops all further refreshes; only InitModule_SECMBoardState clears it.
  if (SECMGlobalError_SECMGlobal != 0) {
    WriteString_TermIO("SECMGlobalError: ");
    WriteInt_TermIO(SECMGlobalError_SECMGlobal, 0);
    WriteLn_TermIO();
    return;
  }
  if (SECM_Demo_SECMGlobal) return;
  // Without the running loop the board must be asked by procedure 26 to refresh the record before
  // it is read.
  if (!loopRunning_) {
    const uint16_t status = max_call_proc(kU, 26);
    if (status != 0) {
      WriteString_TermIO("Murovelde: procedure call \"Update SECM State\"");
      WriteInt_TermIO(status, 8);
      WriteLn_TermIO();
      SECMGlobalError_SECMGlobal = 1;
      return;
    }
  }
  SecmStateRecord record{};
  // The record is read from the start of the utility data area; the global copy changes only when
  // the read succeeds.
  const uint16_t status = max_get_data(kU, 0, sizeof record, &record);
  if (status != 0) {
    WriteString_TermIO("Murovelde: Error reading SECM state");
    WriteInt_TermIO(status, 8);
    WriteLn_TermIO();
    SECMGlobalError_SECMGlobal = 2;
    return;
  }
  SECMState_SECMGlobal = record;
  // Counts past the start are turned into a distance, for example counter 1400 with start 1000,
  // resolution 0.0025 and encoder direction 1 give 1.0.
  const double counted = ASI_EncoderDir_SECMGlobal *
                         (static_cast<double>(record.counter) - MaxCounterStart_SECMGlobal) *
                         HW_SECMGlobal.encoderResolution;
  // Only the axis the counter is switched to gets a new position; the others keep their last
  // values.
  switch (counter_input_SECMGlobal) {
    case 0: motor_xxpos_SECMGlobal = HW_SECMGlobal.direction[0] * counted; break;
    case 1: motor_yypos_SECMGlobal = HW_SECMGlobal.direction[1] * counted; break;
    case 2: motor_zzpos_SECMGlobal = HW_SECMGlobal.direction[2] * counted; break;
    default:
      WriteString_TermIO("Invalid counter_input: ");
      WriteInt_TermIO(counter_input_SECMGlobal, 0);
      WriteLn_TermIO();
  }
}

void SF_get_LockIn_SECMGlobal(double& phase, double& amplitude) {
  // Refreshes first, so the values come from a new record unless an error or demo mode blocked the
  // refresh.
  Update_SECM_State_SECMGlobal();
  phase = SECMState_SECMGlobal.sfPhase;
  amplitude = SECMState_SECMGlobal.sfAmplitude;
}

double getScaledRegInput_SECMGlobal(uint8_t input) {
  return scale_RT_value_SECMGlobal(SECMState_SECMGlobal.regulationInput, input);
}

double analog_read_volt_SECMGlobal(int32_t count) {
  if (count <= 0) return 0.0;
  // count only matters as a guard; the value is the latest AD input, scaled by the gain of
  // ScanMeasureCode_SECMGlobal minus one, so code 1 uses gain 0.
  return scale_RT_value_SECMGlobal(SECMState_SECMGlobal.adInput, ScanMeasureCode_SECMGlobal - 1);
}

void SF_get_approach_data_SECMGlobal(double& zPosition, double& signal) {
  zPosition = piezo_get_z_pos_SECMGlobal();
  signal = analog_read_volt_SECMGlobal(1);
}

bool Get_trigger_state_SECMGlobal(int32_t which) {
  // Trigger 0 never fires, 1 fires on state 1, and any other selector fires on state 0.
  if (which == 0) return false;
  if (which == 1) return SECMState_SECMGlobal.triggerState == 1;
  return SECMState_SECMGlobal.triggerState == 0;
}

uint8_t GetScanState_SECMGlobal() {
  if (MaxDebug_SECMGlobal) {
    WriteString_TermIO("max: GetScanState = ");
    WriteInt_TermIO(0, 0);
    WriteLn_TermIO();
  }
  uint8_t state = 0;
  // In demo mode the state stays 0; a failed read also leaves 0.
  if (!SECM_Demo_SECMGlobal) max_read_par_uchar(kS, 4, state);
  LogLine(" SECMGlobal.GetScanState: ", state);
  return state;
}

void DoStopScanTask_SECMGlobal() {
  MaxLine("max: Call SCAN_TASK_SCAN");
  if (SECM_Demo_SECMGlobal) return;
  WriteToLog_LogUtil("ScanTask was stopped");
  max_call_proc(kS, 3);
  // In demo mode the loop flag is left unchanged.
  loopRunning_ = false;
}

uint16_t Get_RT_Error_SECMGlobal() {
  uint16_t error = 0;
  if (!SECM_Demo_SECMGlobal) max_read_par_ushort(kU, 4, error);
  return error;
}

namespace {

bool ReadVersion(int32_t task, int32_t minorOffset, uint16_t& major, uint16_t& minor) {
  if (SECM_Demo_SECMGlobal) return true;
  // The status of the major read is ignored; success depends only on the minor read, at offset 30
  // or 14 for the utility or scan task.
  max_read_par_ushort(task, 0, major);
  return max_read_par_ushort(task, minorOffset, minor) == 0;
}

}  // namespace

bool Get_RT_Util_Version_SECMGlobal(uint16_t& major, uint16_t& minor) { return ReadVersion(kU, 30, major, minor); }

bool Get_RT_Scan_Version_SECMGlobal(uint16_t& major, uint16_t& minor) { return ReadVersion(kS, 14, major, minor); }

bool Write_hw_version_to_RT_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return true;
  const auto version = static_cast<uint16_t>(HW_SECMGlobal.controllerVersion);
  // Both writes are made even when the first fails; the result is true only if both succeeded.
  const bool scan = max_write_par_ushort(kS, 26, version) == 0;
  const bool utility = max_write_par_ushort(kU, 2, version) == 0;
  return scan && utility;
}

bool Write_slot_info_to_RT_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return true;
  bool ok = true;
  // The write comes before && ok so a failure does not skip the remaining slots; the six words go
  // to utility offsets 16 to 26.
  for (int32_t i = 0; i < 6; ++i) ok = max_write_par_ushort(kU, 16 + 2 * i, HW_SECMGlobal.slotNumbers[i]) == 0 && ok;
  return ok;
}

bool CheckADRange_SECMGlobal(int32_t module) {
  static constexpr uint16_t kChannel[5] = {1025, 1, 1, 0, 1};
  // Channel 14 is opened with this fixed description before its range is read.
  if (max_open_channel(module, 14, kChannel) != 0) return false;
  uint16_t words[4] = {};
  const uint16_t status = max_read_channel_block(module, 14, sizeof words, words);
  if (status != 0) {
    WriteString_TermIO("ERROR: max_read_channel_block returned ");
    WriteInt_TermIO(status, 0);
    WriteLn_TermIO();
    return false;
  }
  // The range is accepted only when the first word is 102; otherwise all four words are printed
  // for diagnosis.
  if (words[0] == 102) return true;
  for (const uint16_t word : words) {
    WriteString_TermIO("AD Range: ");
    WriteInt_TermIO(word, 0);
    WriteLn_TermIO();
  }
  return false;
}

uint16_t Set_LED_SECMGlobal(bool on) {
  MaxLine("max: set LED");
  return on ? max_led_on() : max_led_off();
}

void RT_write_data_SECMGlobal(int32_t task, int32_t offset, int32_t count, const void* data) {
  if (!SECM_Demo_SECMGlobal) max_set_data(task, offset, count, data);
}

void MAX_Exit_Library_SECMGlobal() {
  MaxLine("max: max_exit_lib");
  if (!SECM_Demo_SECMGlobal && max_exit_lib() != 0) OK_Alert("Error: max_exit_lib");
}

uint16_t Do_Counter_Initialize_SECMGlobal() {
  MaxLine("max: Do_Counter_Initialize");
  // The counter input is switched to XX even in demo mode, so the encoder direction is set either
  // way.
  motor_set_counter_input_SECMGlobal(static_cast<uint8_t>(SecmAxis::XX));
  if (SECM_Demo_SECMGlobal) return 0;
  const uint16_t status = max_call_proc(kU, 2);
  // Runs even when procedure 2 failed; the returned status is that of procedure 2 alone.
  motor_reset_counter_SECMGlobal(MaxCounterStart_SECMGlobal);
  return status;
}

namespace {

int32_t AxisDirection(uint8_t axis) {
  switch (static_cast<SecmAxis>(axis)) {
    case SecmAxis::XX: return HW_SECMGlobal.direction[0];
    case SecmAxis::YY: return HW_SECMGlobal.direction[1];
    case SecmAxis::ZZ: return HW_SECMGlobal.direction[2];
    default: return 1;
  }
}

}  // namespace

void motor_set_counter_input_SECMGlobal(uint8_t axis) {
  // The encoder direction follows the axis even on controllers that cannot switch inputs.
  ASI_EncoderDir_SECMGlobal = AxisDirection(axis);
  // Before controller version 4 only input 0 exists: nothing is written and the counter is not
  // synced.
  if (HW_SECMGlobal.controllerVersion < 4) {
    counter_input_SECMGlobal = 0;
    return;
  }
  MaxLine("max: motor_set_counter_input");
  const auto a = static_cast<SecmAxis>(axis);
  counter_input_SECMGlobal = a == SecmAxis::ZZ ? 2 : a == SecmAxis::YY ? 1 : 0;
  if (!SECM_Demo_SECMGlobal) {
    const uint16_t s1 = max_write_par_ushort(kU, 28, static_cast<uint16_t>(counter_input_SECMGlobal));
    // Procedure 25 is called only when the input number was written.
    const uint16_t s2 = s1 == 0 ? max_call_proc(kU, 25) : s1;
    if (s2 != 0) ErrorLine("Murovelde: Error switching counter input");
  }
  motor_sync_counter_SECMGlobal(axis);
}

void motor_sync_counter_SECMGlobal(uint8_t axis) {
  if (SECM_Demo_SECMGlobal) return;
  const double p = motor_get_pos_SECMGlobal(axis);
  const int32_t d = AxisDirection(axis);
  // Inverts the conversion in Update_SECM_State_SECMGlobal, so reading the counter back yields the
  // same position when directions are ±1; for example position 1.0 with resolution 0.0025 gives
  // 400 counts plus the start.
  const double counts = p * d * ASI_EncoderDir_SECMGlobal / HW_SECMGlobal.encoderResolution;
  motor_reset_counter_SECMGlobal(static_cast<int32_t>(std::lround(counts)) + MaxCounterStart_SECMGlobal);
}

void motor_reset_counter_SECMGlobal(int32_t value) {
  MaxLine("max: reset_counter");
  if (SECM_Demo_SECMGlobal) return;
  // The new value goes to utility data offset 0, and procedure 16 runs only if that write
  // succeeded.
  if (max_set_data(kU, 0, sizeof value, &value) != 0) {
    ErrorLine("Murovelde: Could not reset counter (1)");
  } else if (max_call_proc(kU, 16) != 0) {
    ErrorLine("Murovelde: Could not reset counter (2)");
  }
}

int32_t motor_get_pos_counts_SECMGlobal() {
  if (SECM_Demo_SECMGlobal && ScanFlag_SECMScan != 0) {
    // In demo mode during a scan the counts grow by 20 per unit of Now_SECMGlobal since
    // MerkTime_SECMGlobal.
    return static_cast<int32_t>(std::lround((Now_SECMGlobal() - MerkTime_SECMGlobal) * 20.0));
  }
  return SECMState_SECMGlobal.counter - MaxCounterStart_SECMGlobal;
}

uint16_t create_data_buffer_SECMGlobal(int32_t& handle, int32_t size, int32_t parameter) {
  MaxLine("max: create_data_buffer");
  if (SECM_Demo_SECMGlobal) return 0;
  // Each step runs only if the one before succeeded, and the first failing status is returned.
  uint16_t status = max_create_buffer(size, handle);
  if (status != 0) return status;
  int32_t id = 0;
  status = max_get_buffer_id(handle, id);
  if (status != 0) return status;
  // The buffer id is written at the parameter offset the caller chose, then procedure 14 makes the
  // board take it up.
  status = max_write_par_ulong(kU, parameter, static_cast<uint32_t>(id));
  if (status != 0) return status;
  status = max_call_proc(kU, 14);
  if (status != 0) ErrorLine("Murovelde: procedure call \"Get Buffer Handle\" failed");
  return status;
}

void clear_data_buffer_SECMGlobal(int32_t handle) {
  MaxLine("max: clear_data_buffer");
  if (SECM_Demo_SECMGlobal) return;
  if (max_clear_buffer(handle) != 0) ErrorLine("Murovelde: Error clearing data buffer");
}

void Do_get_buffer_status_SECMGlobal(int32_t handle, int32_t& other, int32_t& ready) {
  if (SECM_Demo_SECMGlobal) {
    // Demo mode reports a fixed 20 ready and 100 other.
    ready = 20;
    other = 100;
    return;
  }
  max_get_buffer_status(handle, other, ready);
}

int32_t get_data_buffer_SECMGlobal(int32_t count, void* target, int32_t targetBytes) {
  MaxLine("max: get_data_buffer");
  // The count is clamped to the target size, so at most targetBytes bytes are requested.
  const int32_t n = std::clamp(count, 0, std::max(targetBytes, 0));
  // The clamped count is returned even in demo mode, where the target is left untouched, and after
  // a failed read.
  if (SECM_Demo_SECMGlobal || n == 0) return n;
  if (max_get_buffer(HandleBuffer_SECMGlobal, n, target) != 0) ErrorLine("Murovelde: error reading buffer");
  return n;
}

int32_t BufferPoints_SECMGlobal(int32_t ready) {
  // Rounded to the nearest point as lround would, in integers: it runs on every poll.
  return static_cast<int32_t>((int64_t{std::max(ready, 0)} + kPointBytes_SECMGlobal / 2) / kPointBytes_SECMGlobal);
}

void Do_set_measure_mode_SECMGlobal(int32_t code) {
  // Nothing happens before a CPU is connected.
  if (HandleCPU_SECMGlobal == 0) return;
  MaxLine("max: Do_set_measure_mode");
  if (code >= 1 && code <= 6) {
    // Codes 1 to 6 are stored as 0 to 5; an unknown code keeps the previous mode, which is still
    // written below.
    measure_mode_SECMGlobal = static_cast<uint8_t>(code - 1);
  } else {
    WriteString_TermIO("Unknown_MeasureMode : ");
    WriteInt_TermIO(code, 0);
    WriteLn_TermIO();
  }
  if (SECM_Demo_SECMGlobal) return;
  if (max_write_par_block(kU, 52, 1, &measure_mode_SECMGlobal) != 0) {
    ErrorLine("Murovelde: Error writing measure_mode");
  }
}

bool measure_mode_to_tcount_SECMGlobal(int32_t mode, uint8_t& kind, int32_t& index, int32_t& code) {
  static constexpr uint8_t kKind[8] = {1, 1, 1, 1, 10, 10, 10, 10};
  static constexpr int32_t kIndex[8] = {0, 2, 1, 3, 0, 1, 2, 3};
  // Modes 0 to 7 only; for example mode 1 gives kind 1, index 2 and code 2.
  if (mode < 0 || mode > 7) return false;
  kind = kKind[mode];
  index = kIndex[mode];
  code = mode + 1;
  return true;
}

double scale_RT_value_SECMGlobal(double value, int32_t input) {
  // Inputs 0 to 3 are divided by their gain, and a zero gain gives 0 instead of dividing.
  if (input >= 0 && input <= 3) {
    const double gain = Gains_SECMGlobal.gain[input];
    return gain != 0.0 ? value / gain : 0.0;
  }
  if (input == 4 || input == 5) return value;
  // Input 6 is converted by ZPiezoPosition_SECMGlobal, then multiplied by 1e-6.
  if (input == 6) return ZPiezoPosition_SECMGlobal(value) * 1e-6;
  WriteString_TermIO("Unknown Input Mode : ");
  WriteInt_TermIO(input, 0);
  WriteLn_TermIO();
  return 0.0;
}

double adInput_to_Volts_98(double value, int32_t input) {
  // Multiplies by the gain, undoing scale_RT_value_SECMGlobal for inputs 0 to 3; other inputs pass
  // through.
  if (input >= 0 && input <= 3) return value * Gains_SECMGlobal.gain[input];
  return value;
}

int32_t adInput_to_microVolts_97(double value, int32_t input) {
  // For example 0.5 with gain 2 gives 1.0 V, which becomes 1000000.
  return static_cast<int32_t>(std::lround(adInput_to_Volts_98(value, input) * 1e6));
}

double getAmplGain_SECMGlobal(int32_t code) {
  // Measure codes are 1-based here, while scale_RT_value_SECMGlobal takes 0-based inputs.
  if (code >= 1 && code <= 4) return Gains_SECMGlobal.gain[code - 1];
  if (code == 5 || code == 6) return 1.0;
  WriteString_TermIO("getAmplGain: unknown Measure Mode : ");
  WriteInt_TermIO(code, 0);
  WriteLn_TermIO();
  return 1.0;
}

double getAmplRange_SECMGlobal(int32_t code) {
  const double gain = getAmplGain_SECMGlobal(code);
  // The range is 10 divided by the gain, for example gain 100 gives 0.1; a zero gain gives 0.
  return gain == 0.0 ? 0.0 : 10.0 / gain;
}

uint16_t RT_setRegAD_SECMGlobal(uint8_t input) { return max_write_par_uchar(kU, 70, input); }

namespace {

void ShearForceValue(int16_t selector, double volts, const char* failure) {
  // The cast truncates toward zero, so 1.2345678 V becomes 1234567 µV.
  const auto microvolts = static_cast<int32_t>(volts * 1e6);
  // Selector at offset 58, value at 60, then procedure 18; each step runs only if the previous one
  // succeeded.
  uint16_t status = max_write_par_block(kU, 58, 2, &selector);
  if (status == 0) status = max_write_par_block(kU, 60, 4, &microvolts);
  if (status == 0) status = max_call_proc(kU, 18);
  if (status != 0) ErrorLine(failure);
}

}  // namespace

void SF_set_freq_volt_SECMGlobal(double volts) {
  MaxLine("max: SF_set_freq_volt");
  if (SECM_Demo_SECMGlobal) return;
  ShearForceValue(0, volts, "Murovelde: Error setting ShearForce frequency");
}

void SF_set_ampl_volt_SECMGlobal(double volts) {
  // From controller version 6 the amplitude is handed to SF_set_ampl_com_95 before any demo check.
  if (HW_SECMGlobal.controllerVersion >= 6) {
    SF_set_ampl_com_95(volts);
    return;
  }
  MaxLine("max: SF_set_ampl_volt");
  if (SECM_Demo_SECMGlobal) return;
  ShearForceValue(1, volts, "Murovelde: Error setting ShearForce amplitude");
}

void SF_set_scaling_mode_SECMGlobal(uint8_t mode) {
  MaxLine("max: set_sf_scaling_mode");
  if (max_write_par_uchar(kU, 86, mode) != 0) ErrorLine("Murovelde: Error writing SF scaling mode");
}

uint8_t SF_get_approach_state_SECMGlobal() {
  MaxLine("max: get_sf_approach_state");
  // Demo mode always reports state 2; a failed read gives 0.
  if (SECM_Demo_SECMGlobal) return 2;
  uint8_t state = 0;
  return max_read_par_uchar(kU, 68, state) == 0 ? state : 0;
}

void SF_set_approach_state_SECMGlobal(uint8_t state) {
  MaxLine("max: set_sf_approach_state");
  if (max_write_par_uchar(kU, 68, state) != 0) ErrorLine("Murovelde: Error writing approach_state");
}

uint16_t SF_get_cycleCount_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return 0;
  uint16_t count = 0;
  if (max_get_data(kU, 46, sizeof count, &count) != 0) ErrorLine("Murovelde: Error reading sf_cycleCount");
  return count;
}

void SF_set_trigger_SECMGlobal(bool on) {
  MaxLine("max: motor_set_SF_trigger");
  if (SECM_Demo_SECMGlobal) return;
  // On is sent as 255 and off as 0; the procedure runs only if the word was written.
  const uint16_t word = on ? 255 : 0;
  if (max_set_data(kU, 72, 2, &word) == 0) max_call_proc(kU, 27);
}

void SF_set_reset_trigger_SECMGlobal(bool on) {
  MaxLine("max: motor_set_ttl");
  if (SECM_Demo_SECMGlobal) return;
  const uint16_t word = on ? 255 : 0;
  if (max_set_data(kU, 54, 2, &word) == 0) max_call_proc(kU, 13);
}

void Controller_SetSignal_SECMGlobal(uint8_t signal, bool on) {
  // Older controllers neither get the signal nor have it stored in the settings.
  if (HW_SECMGlobal.controllerVersion < 6) return;
  if (MaxDebug_SECMGlobal) {
    WriteString_TermIO("max: controller_set_signal ");
    WriteInt_TermIO(signal, 0);
    WriteLn_TermIO();
  }
  if (!SECM_Demo_SECMGlobal) {
    max_write_par_uchar(kU, 116, signal);
    max_write_par_uchar(kU, 117, on ? 1 : 0);
    max_call_proc(kU, 28);
  }
  // Only signals 0 to 5 are kept in the settings; higher numbers still go to the board.
  if (signal <= 5) SECMSettings_SECMGlobal.controllerSignals[signal] = on;
}

void Update_Calibration_SECMGlobal(const double c[7]) {
  if (SECM_Demo_SECMGlobal) return;
  // The scaling mode parameter is written before the seven coefficients.
  max_write_par_uchar(kU, 86, HW_SECMGlobal.sfScalingMode);
  static constexpr int32_t kOffsets[7] = {94, 98, 114, 118, 82, 86, 78};
  // Each coefficient is narrowed to a 4-byte float and written to the data offset at the same
  // position in kOffsets.
  for (int i = 0; i < 7; ++i) {
    const auto value = static_cast<float>(c[i]);
    max_set_data(kU, kOffsets[i], 4, &value);
  }
}

bool IsSecmTrace_SECMBase(uint8_t dataKind, uint8_t channelCode) {
  // Needs bit 0x04 in the data kind and a channel code from 81 to 90 inclusive.
  return (dataKind & 0x04) != 0 && channelCode >= 81 && channelCode <= 90;
}
