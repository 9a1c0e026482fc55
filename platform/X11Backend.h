// The X11 backend: the screen surface shown in one X window that follows its
// size, X input turned into desktop events, the CLIPBOARD selection shared
// with other X clients as UTF-8.
//
// Everything Xlib stays inside X11Backend.cpp; these few queries use plain
// integers so that tests can aim synthetic input at the window.
#pragma once

#include <cstdint>

// The X window id of the open backend, 0 when it is not open.
unsigned long X11WindowId_X11();
// Number of key events that Xlib delivered but no table maps (diagnostics).
int64_t UnmappedKeys_X11();
