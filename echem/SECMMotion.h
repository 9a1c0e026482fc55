// The positioning half of the SECM hardware layer: where the probe is on its
// seven axes and how it moves, always in micrometres. Motor axes XX, YY, ZZ,
// FF go through the stage controller's command lines; the X/Y/Z piezo
// through the board's outputs. The layer keeps the positions itself: motors
// are refreshed by an explicit query, piezos by reading the board's state.
//
// Waits for motion are bounded: a controller that stops answering ends the
// wait with the notebook line "Murovelde: position controller does not
// answer" instead of freezing the program.
#pragma once

#include <cstdint>

// Piezo positions (µm) of outputs in µV, with the drift compensation taken off.
double XPiezoPosition_SECMGlobal(double microvolts);
double YPiezoPosition_SECMGlobal(double microvolts);
double ZPiezoPosition_SECMGlobal(double microvolts);

// Motion.
void motor_lauf_SECMGlobal(uint8_t axis, double position);
void piezo_set_x_102(double position);
void piezo_set_y_103(double position);
void piezo_set_z_104(double position);
void motor_move_by_SECMGlobal(uint8_t axis, double velocity, double position, double distance);
void motor_move_all_SECMGlobal(double xx, double yy, double zz, double ff, double zPiezo);
// The combined move command alone: the set positions take the targets, no wait.
void motor_start_all_SECMGlobal(double xx, double yy, double zz, double ff);
void motor_move_sequentially_SECMGlobal(double xx, double yy, double zz, double zPiezo);
void motor_tipup_SECMGlobal();
void SingleUp_SECMGlobal();
void SingleDown_SECMGlobal();
void piezo_up_SECMGlobal();
uint8_t motor_halt_SECMGlobal();
double motor_set_velocity_SECMGlobal(double speed);
double motor_set_reasonable_velocity_SECMGlobal(double speed);

// Positions.
double motor_get_pos_SECMGlobal(uint8_t axis);
// The motors' positions from the controller alone, the board left unread.
void motor_get_motor_pos_SECMGlobal();
// The piezos' positions from the board's state as last read: a refresh that
// has read the state draws from it instead of reading the board again.
void PiezoPositionsFromState_SECMGlobal();
double piezo_get_x_pos_SECMGlobal();
double piezo_get_y_pos_SECMGlobal();
double piezo_get_z_pos_SECMGlobal();
double motor_get_piezopos_SECMGlobal(uint8_t axis);
void motor_getPosition_SECMGlobal(double& xx, double& yy, double& zz, double& ff);
void motor_setPosition_SECMGlobal(double xx, double yy, double zz, double ff);
bool motor_setOrigin_SECMGlobal();
bool motor_set_limits_SECMGlobal();
// FALSE when the board's counter could not be set up.
bool motor_calibrate_SECMGlobal();
void motor_init_vars_SECMGlobal();
bool motor_check_limits_SECMGlobal(double xx, double yy, double zz, double ff);
bool piezo_exceeds_range_SECMGlobal(double offset);
double piezo_XY_get_max_SECMGlobal(uint8_t axis);
// All positions asked for, then the set positions reset from them.
void RefreshPositions_SECMGlobal();

// Waiting and state.
bool motor_IsMoving_SECMGlobal();
// What the stage controller says of its axes; Silent when it gives no answer.
enum class SecmMotion : uint8_t { Idle, Moving, Silent };
SecmMotion motor_Motion_SECMGlobal();
// Seconds a controller may stay silent before a wait for its motors gives up.
constexpr double kSilentLimit_SECMMotion = 2.0;
// FALSE when the motion did not end within `timeout` seconds or the
// controller stopped answering.
bool WaitForIdleState_SECMGlobal(double timeout);
void motor_compensate_drift_SECMGlobal();
void piezo_z_relax_SECMGlobal(double distance, double endPosition, double speed, bool motorFirst);
void rt_relax_z_piezo_SECMGlobal();

// Called with the end position when a relaxation has finished (the Motors
// window's end handler); nothing by default.
void InstallRelaxEnd_SECMGlobal(void (*relaxEnded)(double endPosition));
