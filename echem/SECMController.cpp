/*
 * Builds text commands for the stage controller and sends each one through Send_String_SECMGlobal,
 * which returns a flag where 0 means success. The functions do not depend on each other. Several
 * of them add an F-axis part to the command only when HW_SECMGlobal reports a focus axis. The
 * joystick switch reads positions through a query that the caller installs beforehand; if no query
 * is installed, that step is skipped.
 */
#include "echem/SECMController.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMCommands.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "shell/Alert.h"

#include <algorithm>
#include <charconv>

namespace {

// Set by InstallJoystickQuery_SECMGlobal; stays null until then.
bool (*isJoystickEnabled_)() = nullptr;

// Caps the sum at 255, so the result is 0 only when both flags are 0. For example, 200 and 100
// give 255, not 44.
uint8_t Sum(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(255, a + b)); }

bool HasFocus() { return HW_SECMGlobal.hasFocusAxis != 0; }

void AppendInt(StrVar line, int32_t value) {
  char number[16] = "";
  Integer_Decode(value, number, 0);
  Concat_Strings(line, number);
}

}  // namespace

void InstallJoystickQuery_SECMGlobal(bool (*isJoystickEnabled)()) { isJoystickEnabled_ = isJoystickEnabled; }

uint8_t ASI_EnableJoystick_SECMGlobal(bool on) {
  if (!on) {
    // When the installed query reports the joystick on, positions are refreshed before control is
    // taken back from it.
    if (isJoystickEnabled_ != nullptr && isJoystickEnabled_()) RefreshPositions_SECMGlobal();
    JoystickIsActive_SECMGlobal = false;
    return Send_String_SECMGlobal("j x- y- z-", true);
  }
  // Every command's flag goes into one capped sum, so a nonzero result means at least one send
  // failed.
  uint8_t flag = 0;
  flag = Sum(flag, Send_String_SECMGlobal("j x+ y+ z+", true));
  flag = Sum(flag, Send_String_SECMGlobal("js x = 80", true));
  flag = Sum(flag, Send_String_SECMGlobal("js y = 5", true));
  flag = Sum(flag, Send_String_SECMGlobal("js z = 5", true));
  JoystickIsActive_SECMGlobal = true;
  return Sum(flag, Send_String_SECMGlobal("be z=8", true));
}

uint8_t ASI_setServoAxis_SECMGlobal(uint8_t axis, int32_t value) {
  char line[64] = "";
  switch (static_cast<SecmAxis>(axis)) {
    case SecmAxis::XX: Assign_Strings(line, "MA X="); break;
    case SecmAxis::YY: Assign_Strings(line, "MA Y="); break;
    case SecmAxis::ZZ: Assign_Strings(line, "MA Z="); break;
    case SecmAxis::FF: Assign_Strings(line, "MA F="); break;
    // An axis outside the four cases sends an empty line and returns that send's flag.
    default: return Send_String_SECMGlobal("", true);
  }
  AppendInt(line, value);
  return Send_String_SECMGlobal(line, true);
}

uint8_t ASI_setServoDefaults_SECMGlobal() {
  // Produces "MA X=<m0> Y=<m1> Z=<m2>", and adds " F=<m3>" only with a focus axis.
  char line[64] = "MA X=";
  AppendInt(line, HW_SECMGlobal.servoMode[0]);
  Concat_Strings(line, " Y=");
  AppendInt(line, HW_SECMGlobal.servoMode[1]);
  Concat_Strings(line, " Z=");
  AppendInt(line, HW_SECMGlobal.servoMode[2]);
  if (HasFocus()) {
    Concat_Strings(line, " F=");
    AppendInt(line, HW_SECMGlobal.servoMode[3]);
  }
  return Send_String_SECMGlobal(line, true);
}

bool motor_set_unit_SECMGlobal() {
  const char bytes[3] = {static_cast<char>(255), 72, '\0'};
  const uint8_t first = Send_String_SECMGlobal(bytes, true);
  const uint8_t second = Send_String_SECMGlobal(
      StrRef::FromC(HasFocus() ? "um x=100000 y=100000 z=100000 f=100000" : "um x=100000 y=100000 z=100000"), true);
  // Success needs both sends to return 0.
  return first == 0 && second == 0;
}

void ASI_InitialSettings_SECMGlobal() {
  if (!motor_set_unit_SECMGlobal()) OK_Alert("Murovelde: Error setting units for motor controller");
  const bool f = HasFocus();
  Send_String_SECMGlobal(StrRef::FromC(f ? "PC x=0.00005 y=0.00005 z=0.00005 f=0.00005" : "PC x=0.00005 y=0.00005 z=0.00005"), true);
  Send_String_SECMGlobal(StrRef::FromC(f ? "E x=0.0001 y=0.0001 z=0.0001 f=0.0001" : "E x=0.0001 y=0.0001 z=0.0001"), true);
  Send_String_SECMGlobal(StrRef::FromC(f ? "AC x=50 y=50 z=50 f=50" : "AC x=50 y=50 z=50"), true);
}

void ASI_LedLight_SECMGlobal(bool on) {
  if (HW_SECMGlobal.hasLed == 0) return;
  Send_String_SECMGlobal(on ? "ttl y=1" : "ttl y=0", true);
}

void SF_set_ampl_com_95(double amplitude) {
  // The DAC is written only from controller version 6 on. For example, amplitude 0.2 with offset
  // 0.05 gives 0.25, or 2.5 when controllerSignals[1] is set.
  if (HW_SECMGlobal.controllerVersion < 6) return;
  double v = amplitude + HW_SECMGlobal.sfAmplitudeOffset;
  if (SECMSettings_SECMGlobal.controllerSignals[1]) v *= 10.0;
  char line[64] = "";
  AppendValue_SECMCommands(line, "WRDAC x = ", v, 3);
  Send_String_SECMGlobal(line, true);
}

double motor_getPitch_SECMGlobal(uint8_t axis) {
  char command[16] = "";
  if (axis >= 1 && axis <= 3) {
    // Axis 2 gives the command "2 getpitch ".
    command[0] = static_cast<char>('0' + axis);
    Concat_Strings(command, " getpitch ");
  } else {
    OK_Alert("Murovelde: unknown axis (should be 1, 2, or 3)");
  }
  char answer[256] = "";
  Ask_SECMGlobal(command, answer);
  // Leading spaces, colons and 'A' characters are stripped before parsing, so ":A 2.5" reads as
  // 2.5. If parsing fails, from_chars leaves value at 0.0.
  std::string_view s = StrRef(answer).view();
  while (!s.empty() && (s.front() == ' ' || s.front() == ':' || s.front() == 'A')) s.remove_prefix(1);
  double value = 0.0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

void motor_write_info_SECMGlobal(StrRef label, StrRef command) {
  Send_String_SECMGlobal(command, false);
  WriteString_TermIO(label);
  WriteString_TermIO(": ");
  WriteLn_TermIO();
  char answer[256] = "";
  // Reads one reply after printing the label; a nonzero flag prints an error instead of the reply.
  const uint8_t flag = Rcv_String_SECMGlobal(answer);
  if (flag == 0) {
    WriteString_TermIO("   ");
    WriteString_TermIO(answer);
  } else {
    WriteString_TermIO("Error reading parameter!");
  }
  WriteLn_TermIO();
}
