// The start-up logo of the environment: one small window with the program's
// artwork, name and version and a progress line with a mark beside it; the
// same window is the About box. With "-NOLOGO" on the command line no logo
// window is ever created.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

extern int32_t LogoWindowPtr_MacEnv;  // desktop window id, 0 while none exists
extern bool LogoShown_MacEnv;
extern bool LogoSuppressed_MacEnv;

// The About box reads event codes of the console's terminal (2..47 keys, 48
// mouse down, 54 update, 55 click in another window, 61 menu bar, 62 suspend
// or resume; window is the desktop window concerned). The terminal layer
// installs its reader; the default reads the desktop directly.
using Input_Logo = int32_t (*)(int32_t& window);
void InstallInput_Logo(Input_Logo input);

void ShowLogo_MacEnv(StrRef message);
void MarkLogo_MacEnv(char mark);
void UpdateLogo_MacEnv();
void HideLogo_MacEnv();
void DisposeLogo_MacEnv();
void AboutLogo_MacEnv();

// Back to the load state (tests start the environment more than once).
void ResetLogo_MacEnv();
