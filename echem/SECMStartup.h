// The start-up of the SECM's instrument: the real-time board's library,
// the board, its operating system, programs, module drivers and serial
// line, then the piezos, the controller signals, the shear-force
// electronics, the stage controller and the focus lock brought to a known
// state. Also the menu's motor calibration and hardware report.
//
// Every failure is told to the user and the start-up goes on as far as it
// can; only the library opening and the board reset offer the
// demonstration mode instead, and programs that do not load or run in a
// version this program does not know switch it on by themselves.
#pragma once

#include "echem/SECMBoard.h"

#include <cstdint>

// The whole start-up; also the menu's "Reset Murovelde Board".
void Do_Initialize_39();
// The board part; FALSE when the board is not usable.
bool MAX_Initialize_36();
// The utility and scan programs; outside the demonstration only.
void MAX_Load_RT_Programs_31();
// The counter, DA, AD and shear-force AD modules' drivers; outside the
// demonstration only. A shear-force module that does not load leaves the
// shear-force unit inactive.
void MAX_Load_MDD_Driver_34();
// The two serial-line programs, the line's parameters and its opening
// (38400 baud, 8 data bits, whatever the hardware description says);
// nothing in the demonstration.
void MAX_Start_Serial_Com_32();
// Installs one program and writes its version to the notebook; the install
// status (0 in the demonstration, which installs nothing).
uint16_t DoInstRT_Program_30(int32_t cpu, SecmProgramDescriptor& program);

// Programs 0 to 3: the utility and scan programs, the two serial-line
// programs; each file in the real-time folder "rt" of the configuration's
// common path, the path cut to 80 characters.
SecmProgramDescriptor ProgramDescriptor_SECMStartup(int32_t index);

// "Calibrate Motor Axes" after the user confirmed it.
void CalibrateMotors_38();
// "Write Hardware Info to Notebook": the stage controller's identity.
void WriteHWInfo_37();
