// The texts of the stage controller's command lines and the reading of its
// answers. Pure text work: no transport, no state.
//
// Positions go out in hundredths of a micrometre times the axis direction
// with 3 decimals, speeds in mm/s and limits in mm with 6 decimals, each
// right-aligned in 10 characters.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Appends " x=" and the number (width 10, `decimals`) to `line`.
void AppendValue_SECMCommands(StrVar line, StrRef label, double value, int32_t decimals);
// The value sent for a position of `um` on an axis of `direction`.
double ControllerValue_SECMCommands(double um, int32_t direction);

// Readings of the answer to "w x y z[ f]": XX, YY, ZZ, FF in controller units
// (a token that is no number reads 0).
void ParsePositions_SECMCommands(StrRef answer, bool hasFocus, double readings[4]);
// The lower limits of the answer to "sl x? y? z?[ f?]" in millimetres.
void ParseLowerLimits_SECMCommands(StrRef answer, bool hasFocus, double limits[4]);
// The speed of the answer to "speed z?" in mm/s; FALSE when no number was there.
bool ParseSpeed_SECMCommands(StrRef answer, double& mmPerSecond);
// The answer to "status ": idle only for "N" not followed by "-".
bool IsMovingAnswer_SECMCommands(StrRef answer);
