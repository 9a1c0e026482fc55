// The board-facing half of the SECM hardware layer: the state block the
// real-time board keeps (piezo outputs, position counter, inputs, shear-force
// lock-in), the position counter that follows one motor axis, the data
// buffer the scan loop fills, the measure modes and the scaling of raw
// inputs, and the shear-force controls. In demonstration mode nearly every
// call returns at once with the value it states.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SecmStateRecord {
  int32_t counter;
  float regulationInput;
  int32_t spare8;
  int32_t zPiezoMicrovolts;
  int32_t xPiezoMicrovolts;
  int32_t yPiezoMicrovolts;
  int16_t spare24;
  int16_t triggerState;
  float sfAmplitude;
  float sfPhase;
  float adInput;
};
#pragma pack(pop)
static_assert(sizeof(SecmStateRecord) == 40);

// One point of the data buffer: the three inputs.
inline constexpr int32_t kPointBytes_SECMGlobal = 12;

extern SecmStateRecord SECMState_SECMGlobal;
extern int16_t SECMGlobalError_SECMGlobal;
extern int32_t MaxCounterStart_SECMGlobal;
extern int16_t counter_input_SECMGlobal;
extern double ASI_EncoderDir_SECMGlobal;
extern uint8_t measure_mode_SECMGlobal;
// Handles the board start-up fills; a CPU handle of 0 means no board.
extern int32_t HandleCPU_SECMGlobal;
extern int32_t HandleBuffer_SECMGlobal;
extern int32_t HandleADBoard_SECMGlobal;
extern int32_t HandleDABoard_SECMGlobal;
extern int32_t HandleCounterBoard_SECMGlobal;
extern int32_t HandleSFADBoard_SECMGlobal;
extern int32_t HandleCounterControl_SECMGlobal;
extern int32_t HandlePiezoOutput_SECMGlobal;
// All of them back to 0, as every start-up begins.
void ClearHandles_SECMGlobal();

// Gains and scales of the measure codes 1 to 4 (disk current, ring current,
// disk voltage, ring voltage), kept by the SECM amplifier side.
struct SecmInputGains {
  double gain[4] = {1.0, 1.0, 1.0, 1.0};
};
extern SecmInputGains Gains_SECMGlobal;
// The Scan window's measure code (1 to 6).
extern uint8_t ScanMeasureCode_SECMGlobal;

void InitModule_SECMBoardState();
// The replay's deconvolution factor (DeconvFactor_SECMBase) back at 0.9.
void InitModule_SECMBase();

// The scan program's loop runs (set by a loop start, cleared by a stop).
bool LoopRunning_SECMGlobal();
void MarkLoopRunning_SECMGlobal(bool running);

void Update_SECM_State_SECMGlobal();
void SF_get_LockIn_SECMGlobal(double& phase, double& amplitude);
double getScaledRegInput_SECMGlobal(uint8_t input);
double analog_read_volt_SECMGlobal(int32_t count);
// The Z piezo's position (µm) and the measured input.
void SF_get_approach_data_SECMGlobal(double& zPosition, double& signal);
bool Get_trigger_state_SECMGlobal(int32_t which);
uint8_t GetScanState_SECMGlobal();
void DoStopScanTask_SECMGlobal();
uint16_t Get_RT_Error_SECMGlobal();

// Versions of the utility (task 16) and scan (task 18) programs; TRUE when
// the minor number could be read. The demonstration writes nothing.
bool Get_RT_Util_Version_SECMGlobal(uint16_t& major, uint16_t& minor);
bool Get_RT_Scan_Version_SECMGlobal(uint16_t& major, uint16_t& minor);
// The hardware version and the modules' slots handed to the programs.
bool Write_hw_version_to_RT_SECMGlobal();
bool Write_slot_info_to_RT_SECMGlobal();
// TRUE when the AD module reports the input range the scaling expects.
bool CheckADRange_SECMGlobal(int32_t module);
uint16_t Set_LED_SECMGlobal(bool on);
void RT_write_data_SECMGlobal(int32_t task, int32_t offset, int32_t count, const void* data);
void MAX_Exit_Library_SECMGlobal();

uint16_t Do_Counter_Initialize_SECMGlobal();
void motor_set_counter_input_SECMGlobal(uint8_t axis);
void motor_sync_counter_SECMGlobal(uint8_t axis);
void motor_reset_counter_SECMGlobal(int32_t value);
int32_t motor_get_pos_counts_SECMGlobal();

uint16_t create_data_buffer_SECMGlobal(int32_t& handle, int32_t size, int32_t parameter);
void clear_data_buffer_SECMGlobal(int32_t handle);
void Do_get_buffer_status_SECMGlobal(int32_t handle, int32_t& other, int32_t& ready);
// Fetches `count` bytes into `target`, never more than `targetBytes`;
// answers how many bytes the target now holds from the board.
int32_t get_data_buffer_SECMGlobal(int32_t count, void* target, int32_t targetBytes);
// The points in `ready` bytes: ready / 12 to the nearest whole number.
int32_t BufferPoints_SECMGlobal(int32_t ready);

void Do_set_measure_mode_SECMGlobal(int32_t code);
bool measure_mode_to_tcount_SECMGlobal(int32_t mode, uint8_t& kind, int32_t& index, int32_t& code);
double scale_RT_value_SECMGlobal(double value, int32_t input);
double adInput_to_Volts_98(double value, int32_t input);
int32_t adInput_to_microVolts_97(double value, int32_t input);
double getAmplGain_SECMGlobal(int32_t code);
double getAmplRange_SECMGlobal(int32_t code);
uint16_t RT_setRegAD_SECMGlobal(uint8_t input);

void SF_set_freq_volt_SECMGlobal(double volts);
void SF_set_ampl_volt_SECMGlobal(double volts);
void SF_set_scaling_mode_SECMGlobal(uint8_t mode);
uint8_t SF_get_approach_state_SECMGlobal();
void SF_set_approach_state_SECMGlobal(uint8_t state);
uint16_t SF_get_cycleCount_SECMGlobal();
void SF_set_trigger_SECMGlobal(bool on);
void SF_set_reset_trigger_SECMGlobal(bool on);
void Controller_SetSignal_SECMGlobal(uint8_t signal, bool on);
void Update_Calibration_SECMGlobal(const double c[7]);

// A virtual trace whose channel code is 81 to 90.
bool IsSecmTrace_SECMBase(uint8_t dataKind, uint8_t channelCode);
