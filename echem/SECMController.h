// Operations of the stage controller that are nothing but command lines:
// joystick, servo settings, units and initial settings, the LED, the
// shear-force amplitude DAC, an axis's pitch and the hardware information.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

uint8_t ASI_EnableJoystick_SECMGlobal(bool on);
uint8_t ASI_setServoAxis_SECMGlobal(uint8_t axis, int32_t value);
uint8_t ASI_setServoDefaults_SECMGlobal();
bool motor_set_unit_SECMGlobal();
void ASI_InitialSettings_SECMGlobal();
void ASI_LedLight_SECMGlobal(bool on);
void SF_set_ampl_com_95(double amplitude);
double motor_getPitch_SECMGlobal(uint8_t axis);
void motor_write_info_SECMGlobal(StrRef label, StrRef command);

// The Motors window says whether its joystick box is on; without the window
// the answer is FALSE.
void InstallJoystickQuery_SECMGlobal(bool (*isJoystickEnabled)());
