// The "Murovelde: Motors" window: the hand control of the positioning. It
// shows where the probe is (motors, piezos, their sums) and each axis's two
// travel limits, and moves the axes absolutely or relatively, sets and
// returns to the origin, lifts the tip, relaxes the Z piezo, steps Z, stops
// the motors, switches the joystick and the focus lock, and sends a typed
// line to the stage controller. Every action is a call of the hardware
// layer; closing the window only hides it.
#pragma once

#include "dialog/DialogTypes.h"
#include "echem/SECMHardware.h"

#include <cstdint>

// The joystick box is on; the layer asks it when it switches the joystick.
extern bool IsJoystickEnabled_SECMMotors;

// The window's size for a hardware description (debug mode on or off).
struct MotorsSize_SECMMotors {
  int32_t width;
  int32_t height;
};
MotorsSize_SECMMotors Size_SECMMotors(const SecmHardwareRecord& hw, bool debug);

// The two limit rows (µm) of X, Y, Z, F and the Z piezo from the travels,
// directions and origin offsets; `usableX`, `usableY` are the piezo stage's
// usable ranges, used without XX/YY motors.
struct MotorsLimits_SECMMotors {
  double first[5];
  double second[5];
};
MotorsLimits_SECMMotors Limits_SECMMotors(const SecmHardwareRecord& hw, const double offsets[4], double usableX,
                                          double usableY);

// The combined move line for set positions (µm): "m x=... y=... z=..." and
// " f=..." with a focus axis, each value 100 × µm × direction in 11
// characters with 3 decimals.
void MoveLine_SECMMotors(const SecmHardwareRecord& hw, const double set[4], char* line, int32_t high);

void InitModule_SECMMotors();
// Builds the window (hidden unless the settings show it); FALSE after an
// alert when it cannot be made.
bool InitDialog_SECMMotors();
// The menu's way in: builds the window if need be, shows it in front.
void Show_SECMMotors();
// The window's record, for the configuration's window places.
DialogPtr Dialog_SECMMotors();
void Shutdown_SECMMotors();

// The position display: piezos every call from the board's state as last
// read (the caller reads it), the controller asked at most once a second;
// nothing while the window is hidden or collapsed.
void DisplayPos_SECMMotors();
void DisplayLimits_SECMMotors();
// Around a scan: the joystick off, the move and motion controls off and on.
void DisableControls_SECMMotors();
void EnableControls_SECMMotors();
// Turns the controller's buttons off ("be x=0"); the link's error flag.
uint8_t ControllerBtnsDisable_SECMMotors();
void DoSetOrigin_SECMMotors();
void AF_Enable_SECMMotors(bool enabled);
void AF_TurnOff_SECMMotors();
// XX, YY, ZZ set positions and the Z piezo (µm) in one combined move.
void InsertPositions_SECMMotors(double xx, double yy, double zz, double piezoZ);
// The end of a Z-piezo relaxation: the piezo to `endPosition`, the switch off.
void relax_piezo_finished_SECMMotors(double endPosition);
