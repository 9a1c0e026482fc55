// The process environment: program names and version, the command line, the
// quit and start procedures, the termination flag, scale factors, the event of
// the current poll, and the ordered start and end of the process. Start-up
// failures are reported here and never stop the start at once: the flag ends
// the main loop at its first poll and the ordinary shutdown follows.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/VexaTypes.h"
#include "platform/Events.h"

using Proc_MacEnv = void (*)();

extern char ShortName_MacEnv[40];
extern char LongName_MacEnv[40];
extern char Version_MacEnv[80];
extern FourCharCode Creator_MacEnv;
// Arguments after the program's own, each in double quotes, joined by ", ";
// dropped files follow as ,"path". At most 1023 characters.
extern char CommandLine_MacEnv[1024];
extern Proc_MacEnv StartupProc_MacEnv;
extern Proc_MacEnv QuitProc_MacEnv;
extern bool Terminated_MacEnv;
extern bool gInBackground_MacEnv;
extern bool CombinedNames_MacEnv;
extern double ScreenFactor_MacEnv;
extern double FontFactor_MacEnv;
extern double WinToMacScaling_MacEnv;
extern intptr_t AdrNegOne_MacEnv;
// The last desktop event, kept by the event layer for mouse and scroll-bar code.
extern Event theEvent_MacEnv;
// Desktop id of the console's window; 0 while there is none.
extern int32_t theWindowPtr_MacEnv;

// The built-in menu bar that stands for the classic menu-bar resource: the
// application menu (number 1), whose every entry opens the About box.
struct MenuBarResource_MacEnv {
  const char* applicationTitle;
  const char* const* entries;
  int32_t entryCount;
};
extern const MenuBarResource_MacEnv* theMenuBar_MacEnv;
// Which table Initialize_MacEnv loads; nullptr makes the load fail (tests).
void SetMenuBarResource_MacEnv(const MenuBarResource_MacEnv* resource);
const MenuBarResource_MacEnv* DefaultMenuBar_MacEnv();

// --- process entry and the ordered start and end ---
// Builds the command line from argv[1..argc-1].
void SetProcessArguments_MacEnv(int argc, char** argv);
// Appends dropped files as ,"path"; a path that is not a file stops the list.
int32_t OpenFiles_MacEnv(const char* const* paths, int32_t count);
void Initialize_MacEnv();
void Shutdown_MacEnv();
// The start-up module: Initialize_MacEnv, Run_Shell with the start procedure,
// Shutdown_MacEnv; the process then ends with status 0.
int32_t Run_Startup();

// --- globals' operations ---
void Terminate_MacEnv();
// Beep and one-button alert (nothing for an empty message), then terminate;
// returns to its caller, which goes on.
void AlertAndExit_MacEnv(StrRef message);
void SetFrameWindow_MacEnv(int32_t window, bool flag);
bool GetFromCommandLine_MacEnv(StrVar out, StrRef key);

// Runs QuitProc_MacEnv once for each SIGINT or SIGTERM received since the
// last call; the main loop calls it on every poll.
void PollSignals_MacEnv();
// The desktop time (milliseconds) at which the program is to quit without
// asking; -1 for none.
void SetQuitTime_MacEnv(int64_t at);
int64_t QuitTime_MacEnv();
bool QuitTimePassed_MacEnv();
// True once the program was told to end, by Terminate_MacEnv, by a signal
// the main loop has not polled yet or by its quit time passing. A modal
// question then takes its cancelling answer and leaves the quit to the main
// loop.
bool TerminationRequested_MacEnv();
// True when no input can ever arrive again: a scripted desktop whose script
// has run out, with nothing queued. A headless run then ends by itself.
bool InputExhausted_MacEnv();
