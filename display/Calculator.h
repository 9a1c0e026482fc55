// The "Calculator" window: an expression typed by the user is evaluated at
// once with the program's symbols; named expressions are picked from and
// stored into the equation list and its equations file; the result or the
// error goes to the clipboard as text, and an expression comes from it.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kItems_Calculator = 11;

extern DialogRecord Dialog_Calculator;

void InitModule_Calculator();
// Builds the window once (shown when "CalculatorShow" is set); on failure
// the alert "Calculator Dialog failed to initalize." and FALSE.
bool Initialize_Calculator();
// After the equation list was loaded, stored or closed, and when the number
// notation changed: names, enabling and the result's format again.
void Update_Calculator();
void SetFormatting_Calculator();
// The notebook's "Scientific Notation" switch: the notation flips, the number
// width grows by 3 for scientific and shrinks by 3 back, and the result is
// shown in the new format.
void ToggleNotation_Calculator();
void Shutdown_Calculator();
