// What the windows of this folder share with each other: their answer to
// the program's broadcasts and, for the stimulus extension windows beside
// the Zided Generator, the refusal of edits and the blinking "Checking".
#pragma once

#include <cstdint>

struct DialogRecord;

// Message 1 redraws an open window, 2 and 3 first take the program's colours
// or font. Always true: the broadcast goes on to the next window.
bool Broadcast_MeasureWindows(DialogRecord& d, int32_t message);

// True (told as an alert, or as a notebook line while a protocol runs or
// the program acquires) when the window of `option` ("LockIn",
// "Spectroscopy") cannot be configured now: its option is off in the
// configuration, or the program acquires.
bool ConfigureRefused_MeasureWindows(bool optionOn, const char* option);

// True (with the notebook line saying why) when an edit must not change the
// sequence: the program is running or acquiring, the template is a stored
// one, or the pool is read-only.
bool EditRefused_MeasureWindows(bool storedTemplate);

// Inverts the "Checking" item every half second while checking is off, so
// that a user sees the sequence is not being checked.
void BlinkUnchecked_MeasureWindows(DialogRecord& d, int32_t checkItem, bool checking, double& blinkTime);
