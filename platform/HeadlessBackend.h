// The headless backend: the screen stays in memory, input comes from code or
// an event script, and time can run on a virtual clock. There, waiting jumps
// the clock to the next scripted event (or the end of the wait) instead of
// sleeping, so a replay takes no real time and gives the same events and the
// same screen every time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Responder.h"

enum class ScriptStepKind : uint8_t {
  Event,   // delivered as input
  Answer,  // a responder answer
  Shot,    // the screen is written to a PNG file
};

// One line of an event script after parsing. `at` counts milliseconds from
// the start of the script.
struct ScriptStep {
  int64_t at = 0;
  int32_t line = 0;
  ScriptStepKind kind = ScriptStepKind::Event;
  Event event;
  ModalAnswer answer;
  std::string file;  // of a shot or an answer's shot, as written in the script
};

// The script language, one command per line; blank lines and text after '#'
// are ignored; MODS are any of cmd, shift, option (alt), control (ctrl), caps:
//   wait MS                  time passes
//   key NAME [MODS]          key down and up (NAME as KeyFromName_KeyMap)
//   keydown | keyup | autokey NAME [MODS]
//   type TEXT                every character of the rest of the line as a key
//   move X Y                 the pointer moves (global coordinates)
//   down X Y [MODS] / up X Y [MODS] / click X Y [MODS]
//   drag X1 Y1 X2 Y2 [MODS]  down, move, up
//   suspend / resume / quit / resize W H
//   answer ITEM [TEXT]       the next modal question is answered with ITEM
//   answer-shot FILE ITEM [TEXT]
//                            as answer, after the screen with the question's
//                            window on it is written to FILE (a shot's rules)
//   shot FILE                the screen as it is at this time, as a PNG file
//                            (relative to the working directory); written
//                            once the events before it have been taken
// False with the line number and words in `error` for a malformed line.
bool ParseScript_Headless(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// Parses and schedules a script from the present time on. A shot's file is
// named from the present working directory, and its folder must exist.
bool RunScript_Headless(std::string_view text, std::string& error);

// Writes the screen for a shot: true, or false with the reason in `error`.
// The desktop sets it when it opens on this backend.
using ShotWriter_Headless = bool (*)(const char* path, std::string& error);
void SetShotWriter_Headless(ShotWriter_Headless writer);
// The shots that could not be written, each as "line N: reason".
const std::vector<std::string>& ShotFailures_Headless();
// Schedules one event at e.when (the present time when that has passed).
void InjectEvent_Headless(const Event& e);
// Scheduled events not yet delivered.
std::size_t Pending_Headless();

// Clock: virtual (the default) or the real monotonic clock.
void SetVirtualClock_Headless(bool virtualClock);
void AdvanceClock_Headless(int64_t millis);
// Told how far the virtual clock moves on each time it does (nullptr: no
// one), so that emulated devices can keep the program's time.
using ClockListener_Headless = void (*)(int64_t millis);
void SetClockListener_Headless(ClockListener_Headless listener);

// What the program asked of the window system, for tests.
int64_t PresentCount_Headless();
int32_t CursorId_Headless();
bool CursorVisible_Headless();
// Lets a test act as another program holding the clipboard.
void SetForeignClipboard_Headless(bool holdsText, std::string_view macRoman);
