/*
 * Holds the process-wide state declared in MacEnv.h and runs the ordered start and end of the
 * process. Initialize_MacEnv resets the globals, starts the base modules, installs the callbacks
 * through which buffer, graphics and beep code reach the alert and desktop layers, loads the menu
 * bar, and then shows the logo while the later modules start. A start-up failure only sets
 * Terminated_MacEnv through AlertAndExit_MacEnv, so the start always runs to its end. SIGINT and
 * SIGTERM only raise a counter, which PollSignals_MacEnv later turns into calls of QuitProc_MacEnv
 * on the main thread.
 */
#include "shell/MacEnv.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/Buffer.h"
#include "base/EncodeUt.h"
#include "base/IOBase.h"
#include "base/LogUtil.h"
#include "base/LongMath.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/SysCalls.h"
#include "base/TermIO.h"
#include "base/UserQueue.h"
#include "platform/Backend.h"
#include "platform/Desktop.h"
#include "platform/FileSys.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/FileSelect.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"
#include "shell/Logo.h"
#include "shell/ModMenus.h"
#include "shell/ModSound.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"
#include "shell/Printer.h"
#include "shell/Program.h"
#include "shell/ScrapUtil.h"
#include "shell/ScrollBars.h"
#include "shell/Shell.h"

char ShortName_MacEnv[40];
char LongName_MacEnv[40];
char Version_MacEnv[80];
FourCharCode Creator_MacEnv;
char CommandLine_MacEnv[1024];
Proc_MacEnv StartupProc_MacEnv = nullptr;
Proc_MacEnv QuitProc_MacEnv = Terminate_MacEnv;
bool Terminated_MacEnv = false;
bool gInBackground_MacEnv = false;
bool CombinedNames_MacEnv = false;
double ScreenFactor_MacEnv = 1.0;
double FontFactor_MacEnv = 1.0;
double WinToMacScaling_MacEnv = 1.0;
intptr_t AdrNegOne_MacEnv = -1;
Event theEvent_MacEnv;
int32_t theWindowPtr_MacEnv = 0;
const MenuBarResource_MacEnv* theMenuBar_MacEnv = nullptr;

namespace {

constexpr char kVersionNumber[] = "0.1";
constexpr char kReleaseDate[] = "12-Dec-2026";
constexpr int32_t kCommandLineLimit = 1023;
constexpr int32_t kTokenLimit = 255;

constexpr const char* kApplicationEntries[] = {"About Quillbrooke..."};
constexpr MenuBarResource_MacEnv kMenuBar{"Quillbrooke", kApplicationEntries, 1};

const MenuBarResource_MacEnv* menuBarResource = &kMenuBar;

// Each SIGINT or SIGTERM adds one here. The handler does nothing else, so no program code runs
// inside a signal handler; the main loop takes the count down one by one.
volatile std::sig_atomic_t signalsPending = 0;
// -1 means no quit time. QuitTimePassed_MacEnv tests for a negative value first, so the clock is
// never compared with -1.
int64_t quitTime = -1;

void OnSignal(int) { signalsPending = signalsPending + 1; }

// Failures that end the program are worth a line in the log as well.
void OkAlertLogged(StrRef message) {
  WriteToLog_LogUtil(message);
  OK_Alert(message);
}

// Fits the desktop beep to the beep hook's signature; the argument is ignored.
void BeepOnDesktop(int16_t) { Beep_Desktop(); }

void AlertAndExitForBuffer(StrRef message) { AlertAndExit_MacEnv(message); }

// "Abort" or "BREAK" in a buffer alert: the program ends the ordered way, so
// the main program's own shutdown closes its data files first.
[[noreturn]] void TerminateForBuffer() {
  // Shutdown_MacEnv runs first so data files are closed. Then every stdio stream is flushed,
  // because _Exit skips atexit handlers and static destructors.
  Shutdown_MacEnv();
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

void PictureToClipboard(const PictureData&) { PutPicture_ScrapUtil(); }

// The alert names the file result behind the message, as every file error does.
void PictureFileAlert(StrRef message, int32_t code) {
  // Result_IOBase is set before the alert so that IOError_Alert reports this code.
  Result_IOBase = FileResultCode(code);
  IOError_Alert(message);
}

void FlushToScreen(Port&) { Flush_Desktop(); }

bool InstallSystemEventHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The && stops at the first failure, so SIGTERM is not installed when SIGINT fails. The
  // value-initialised struct leaves sa_flags at 0.
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// Builds menu number 1 from the selected table: platform menus are cleared, the titled menu is
// made, each entry is appended, the menu is inserted and the bar is drawn. A null table or a
// failed NewMenu_Menus returns false before anything is inserted.
bool LoadMenuBar() {
  theMenuBar_MacEnv = menuBarResource;
  if (!theMenuBar_MacEnv) return false;
  ClearAll_Menus();
  if (NewMenu_Menus(1, theMenuBar_MacEnv->applicationTitle) != kDesktopOk) return false;
  for (int32_t i = 0; i < theMenuBar_MacEnv->entryCount; ++i) AppendItem_Menus(1, theMenuBar_MacEnv->entries[i]);
  InsertMenu_Menus(1, 0);
  DrawMenuBar_Menus();
  return true;
}

// Gives "<LongName> v0.1, " followed by kReleaseDate, so LongName_MacEnv must be set before
// Initialize_MacEnv runs.
void BuildVersion() {
  Assign_Strings(Version_MacEnv, LongName_MacEnv);
  Concat_Strings(Version_MacEnv, " v");
  Concat_Strings(Version_MacEnv, kVersionNumber);
  Concat_Strings(Version_MacEnv, ", ");
  Concat_Strings(Version_MacEnv, kReleaseDate);
}

// Exceptions stay masked: a division by zero gives an infinity, never a trap.
void CheckFloatingPoint() {
  std::feclearexcept(FE_ALL_EXCEPT);
  // The volatile operands stop the compiler from folding the division and the overflow away. The
  // flags are cleared again afterwards so later code sees none of them raised.
  volatile double zero = 0.0;
  volatile double largest = std::numeric_limits<double>::max();
  volatile double a = 1.0 / zero;
  volatile double b = largest * largest;
  (void)a;
  (void)b;
  std::feclearexcept(FE_ALL_EXCEPT);
}

// A case-insensitive search that folds ASCII letters only and returns the first match. An empty
// key or a key longer than the text gives -1. Example: text "\"-nologo\"" with key "-NOLOGO" gives
// 1.
int32_t FindNoCase(std::string_view text, std::string_view key) {
  if (key.empty() || key.size() > text.size()) return -1;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  for (std::size_t i = 0; i + key.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < key.size() && upper(text[i + k]) == upper(key[k])) ++k;
    if (k == key.size()) return int32_t(i);
  }
  return -1;
}

}  // namespace

void SetMenuBarResource_MacEnv(const MenuBarResource_MacEnv* resource) { menuBarResource = resource; }

const MenuBarResource_MacEnv* DefaultMenuBar_MacEnv() { return &kMenuBar; }

// argv[0] is skipped and the loop stops at the first null argument. Example: {"prog", "-x", "a b"}
// gives "-x" and "a b", each in double quotes and joined by ", ".
void SetProcessArguments_MacEnv(int argc, char** argv) {
  Clear_Strings(CommandLine_MacEnv);
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    if (i > 1) Concat_Strings(CommandLine_MacEnv, ", ");
    Concat_Strings(CommandLine_MacEnv, "\"");
    Concat_Strings(CommandLine_MacEnv, StrRef::FromC(argv[i]));
    Concat_Strings(CommandLine_MacEnv, "\"");
  }
}

int32_t OpenFiles_MacEnv(const char* const* paths, int32_t count) {
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view path = paths[i] ? std::string_view(paths[i]) : std::string_view();
    ItemKind_FileSys kind{};
    int64_t length = 0;
    // A null or empty path gets the code -43 without a Stat_FileSys call. A path longer than 255
    // characters that stats well gives -37. The first failure ends the loop, and the paths before
    // it stay appended.
    const int16_t rc = path.empty() ? int16_t(-43) : Stat_FileSys(path, kind, length);
    if (rc != 0 || path.size() > 255) {
      result = rc != 0 ? rc : -37;
      break;
    }
    // The first item on an empty line gets no leading comma. The comma is not followed by a space,
    // unlike the separator in SetProcessArguments_MacEnv.
    Concat_Strings(CommandLine_MacEnv, StrRef::FromC(CommandLine_MacEnv[0] != 0 ? ",\"" : "\""));
    Concat_Strings(CommandLine_MacEnv, StrRef(path));
    Concat_Strings(CommandLine_MacEnv, "\"");
  }
  return result;
}

void Terminate_MacEnv() { Terminated_MacEnv = true; }

void AlertAndExit_MacEnv(StrRef message) {
  if (message.length() > 0) {
    Beep_Alert();
    OkAlertLogged(message);
  }
  // The flag is set even for an empty message, so a silent termination is possible.
  Terminate_MacEnv();
}

// Accepts its arguments and does nothing.
void SetFrameWindow_MacEnv(int32_t, bool) {}

// Only the first match of the key counts. The scan then runs over the line from its start, and it
// succeeds only when the argument that holds the key ends exactly where the key ends; the whole
// argument is then returned as written. Example: in "x", "mydata" the key "DATA" ends at the
// closing quote, so the result is "mydata".
bool GetFromCommandLine_MacEnv(StrVar out, StrRef key) {
  const StrRef line(CommandLine_MacEnv);
  const int32_t found = FindNoCase(line.view(), key.view());
  if (found < 0) return false;
  const int32_t end = found + key.length();
  char token[kTokenLimit + 1];
  int32_t n = 0;
  bool quoted = false;
  auto result = [&](bool ok) {
    token[n] = '\0';
    ok = ok && n > 0;
    if (ok) Assign_Strings(out, token);
    return ok;
  };
  for (int32_t i = 0; i < kCommandLineLimit; ++i) {
    const char c = CommandLine_MacEnv[i];
    // The end of the line ends an unquoted last argument, which must end at the key. An empty
    // token never counts as a result.
    if (c == '\0') return result(!quoted && i == end);
    if (c == '"') {
      if (quoted && i == end) return result(true);
      // A quote behind the key ends (or follows) the argument that holds it
      // without a match: the key lay inside it. Whatever comes next is
      // another argument, never the result.
      if (i >= end) return false;
      quoted = !quoted;
      n = 0;
    } else if ((c == ' ' || c == ',') && !quoted) {
      // An unquoted separator at or behind the key's end closes the argument that holds it.
      if (i >= end) return result(true);
      n = 0;
    } else {
      token[n++] = c;
      // A token of 255 characters or more fails, so token[] always keeps room for its terminator.
      if (n >= kTokenLimit) return false;
    }
  }
  return false;
}

void PollSignals_MacEnv() {
  while (signalsPending > 0) {
    // The count is lowered before each call, so a signal that arrives while QuitProc_MacEnv runs
    // is taken in the same loop. With no QuitProc the signals are simply used up.
    signalsPending = signalsPending - 1;
    if (QuitProc_MacEnv) QuitProc_MacEnv();
  }
}

void SetQuitTime_MacEnv(int64_t at) { quitTime = at; }
int64_t QuitTime_MacEnv() { return quitTime; }
bool QuitTimePassed_MacEnv() { return quitTime >= 0 && Now_Desktop() >= quitTime; }

bool TerminationRequested_MacEnv() { return Terminated_MacEnv || signalsPending > 0 || QuitTimePassed_MacEnv(); }

bool InputExhausted_MacEnv() {
  const Backend* backend = Backend_Desktop();
  if (!backend) return true;
  // Interactive backends can always get more input. Only a scripted one runs dry, when both the
  // headless queue and the desktop queue are empty; the peeked event is thrown away.
  if ((backend->capabilities() & kCapScripted) == 0) return false;
  Event e;
  return Pending_Headless() == 0 && !PeekEvent_Desktop(e);
}

void Initialize_MacEnv() {
  // Every global is reset first so that a second start in the same process begins from the load
  // state. The logo is reset before anything can show it.
  QuitProc_MacEnv = Terminate_MacEnv;
  Terminated_MacEnv = false;
  gInBackground_MacEnv = false;
  CombinedNames_MacEnv = false;
  ScreenFactor_MacEnv = 1.0;
  FontFactor_MacEnv = 1.0;
  WinToMacScaling_MacEnv = 1.0;
  AdrNegOne_MacEnv = -1;
  theEvent_MacEnv = Event{};
  theWindowPtr_MacEnv = 0;
  ResetLogo_MacEnv();

  InitModule_VexaTypes();
  InitModule_UserQueue();
  InitModule_Buffer();
  InitModule_Graphics();
  Initialize_IOBase();
  InitModule_EncodeUt();
  InitModule_RealTime();
  InitModule_ModMenus();
  InitModule_TermIO();
  InitModule_LogUtil();

  Define_Program();
  SetWaitOrWatchCursor_Mouse();

  InstallBeepProc_SysCalls(BeepOnDesktop);
  InstallAlertHooks_Buffer({AlertAndExitForBuffer, Choice_Alert, TerminateForBuffer});
  InstallOutputHooks_Graphics({PictureToClipboard, PictureFileAlert, FlushToScreen});
  // These failures only set the termination flag, so the start goes on and the main loop stops at
  // its first poll.
  if (!InstallSystemEventHandlers()) AlertAndExit_MacEnv("Cannot install high level events!");
  if (!LoadMenuBar()) AlertAndExit_MacEnv("Menu resource could not be loaded!");

  // The search ignores case and matches anywhere in the line, also inside another argument. It
  // must run before ShowLogo_MacEnv, which reads the flag.
  LogoSuppressed_MacEnv = FindNoCase(StrRef(CommandLine_MacEnv).view(), "-NOLOGO") >= 0;
  BuildVersion();

  char message[80];
  Assign_Strings(message, "Initializing ");
  Concat_Strings(message, LongName_MacEnv);
  Concat_Strings(message, "...");
  ShowLogo_MacEnv(message);

  // The marks '1' to '6' advance the logo's progress mark as each group of modules is ready.
  MarkLogo_MacEnv('1');
  InitModule_LongMath();
  InitModule_ModSound();
  InitModule_DialogUtils();
  InitModule_ScrollBars();
  Initialize_Printer();
  MarkLogo_MacEnv('2');
  Initialize_FileSelect();
  MarkLogo_MacEnv('3');
  Initialize_Shell();
  MarkLogo_MacEnv('4');
  MarkLogo_MacEnv('5');
  // Clears any floating-point flags raised while the modules started.
  std::feclearexcept(FE_ALL_EXCEPT);
  MarkLogo_MacEnv('6');
  CheckFloatingPoint();
}

void Shutdown_MacEnv() {
  // Queued after-stack procedures run first, while buffers, console and sound still exist.
  ExecuteAfterStack_UserQueue();
  Off_ModSound();
  CloseConsole_Shell();
  Shutdown_Buffer();
  // Every record of the buffer heap is gone: forget the windows built on it.
  ForgetAll_ModWindow();
  ForgetConsole_Shell();
  // The logo and the file selector go last, after every buffer and window record is gone.
  DisposeLogo_MacEnv();
  Shutdown_FileSelect();
}

int32_t Run_Startup() {
  Initialize_MacEnv();
  Run_Shell(StartupProc_MacEnv);
  Shutdown_MacEnv();
  // Returns 0 whether or not the program ended through a failure.
  return 0;
}
