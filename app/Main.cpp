// The program.
//
//   quillbrooke [OPTIONS] [-NOLOGO] [FILE ...]
//
//   --headless           no display: the screen stays in memory (the default
//                        when $DISPLAY is unset or $QB_HEADLESS is set)
//   --x11                the X display named by $DISPLAY
//   --screenshot FILE    writes the screen as a PNG file when the program ends
//   --script FILE        headless: plays the event script (see
//                        platform/HeadlessBackend.h: wait, key, type, click,
//                        drag, quit, answer ...)
//   --quit-after SECONDS quits after that time on the desktop's clock
//   --real-clock         headless: time runs on the wall clock instead of the
//                        virtual clock that jumps to the next scripted event
//   --directory DIR      default directory (where "QB_Log.txt" is written);
//                        otherwise the folder that holds the program
//
// Everything else (files, "-NOLOGO") forms the command line. A headless run
// ends by itself once its script has run out, so CI can run the program to
// its end: quillbrooke --headless --screenshot out.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/IOBase.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "base/UserQueue.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Program.h"
#include "shell/Shell.h"

namespace {

struct Options {
  const char* backend = "auto";
  std::string screenshot;
  std::string script;
  std::string directory;
  double quitAfter = -1.0;
  bool realClock = false;
  std::vector<char*> arguments;  // argv[0] and the command line
};

Options options;
int64_t quitAt = -1;

constexpr int64_t kPollMillis = 500;

bool ParseOptions(int argc, char** argv, Options& o) {
  o.arguments.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--headless") {
      o.backend = "headless";
    } else if (a == "--x11") {
      o.backend = "x11";
    } else if (a == "--real-clock") {
      o.realClock = true;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--directory") {
      if (!value(o.directory)) return false;
    } else if (a == "--quit-after") {
      std::string s;
      if (!value(s)) return false;
      char* end = nullptr;
      o.quitAfter = std::strtod(s.c_str(), &end);
      if (end == s.c_str() || *end != '\0' || !(o.quitAfter >= 0.0)) return false;
    } else if (a.size() > 2 && a.substr(0, 2) == "--") {
      return false;
    } else {
      o.arguments.push_back(argv[i]);
    }
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return true;
}

void Log(const char* text) { WriteToLog_LogUtil(StrRef::FromC(text)); }

// The main program's own end-of-program procedure.
void Shutdown_Program() {
  Log("Shutting down");
  CloseLog_LogUtil();
}

void BuildMenus() {
  CreateMenu_ModMenus(FileMenu_ModMenus, "File");
  AppendMenu_ModMenus(FileMenu_ModMenus);
  AddQuitMenu_ModMenus(Terminate_MacEnv, Terminate_MacEnv);
  const MenuHandle help = CreateHelpMenu_ModMenus();
  AppendAbout_ModMenus(help, LongName_MacEnv);
  AppendMenu_ModMenus(help);
  AdjustMenus_ModMenus(true);
}

void Quit() {
  if (QuitProc_MacEnv) QuitProc_MacEnv();
}

// Until the event layer and the dialog toolkit take over: windows are moved,
// sized, zoomed and closed here, menus chosen and command keys processed.
void Dispatch(const Event& e) {
  theEvent_MacEnv = e;
  switch (e.kind) {
    case EventKind::MouseDown: {
      int32_t w = 0;
      const WindowPart part = FindWindow_Desktop(e.where, w);
      switch (part) {
        case WindowPart::MenuBar:
          AdjustMenus_ModMenus(false);
          ProcessMenuCommand_ModMenus(MenuSelect_Menus(e.where));
          break;
        case WindowPart::Drag:
          if (FrontWindow_Desktop() != w) SelectWindow_Desktop(w);
          DragWindow_Desktop(w, e.where);
          break;
        case WindowPart::Grow:
          GrowWindow_Desktop(w, e.where, 84, 32, kMaxSurfaceSide, kMaxSurfaceSide);
          break;
        case WindowPart::GoAway:
          TrackBox_Desktop(w, e.where, WindowPart::GoAway);
          break;
        case WindowPart::ZoomOut:
        case WindowPart::ZoomIn:
          if (TrackBox_Desktop(w, e.where, part)) {
            if (part == WindowPart::ZoomOut) {
              ZoomOut_ModWindow(FromMacWindow_ModWindow(w));
            } else {
              ZoomIn_ModWindow(FromMacWindow_ModWindow(w));
            }
          }
          break;
        case WindowPart::Content:
          if (FrontWindow_Desktop() != w) SelectWindow_Desktop(w);
          break;
        default:
          break;
      }
      break;
    }
    case EventKind::KeyDown:
    case EventKind::AutoKey:
      if (e.modifiers & kCommandKey) ProcessMenuKey_ModMenus(char(e.character));
      break;
    case EventKind::Update:
      if (e.window == LogoWindowPtr_MacEnv) {
        UpdateLogo_MacEnv();
      } else {
        std::vector<Rect> area;
        AcceptUpdate_Desktop(e.window, area);
        if (e.window == theWindowPtr_MacEnv) ConsoleChanged_Shell();
      }
      break;
    case EventKind::WindowMoved:
    case EventKind::WindowResized:
      SystemWindowChanged_ModWindow(e.window, e.kind == EventKind::WindowResized);
      if (e.window == theWindowPtr_MacEnv) ConsoleChanged_Shell();
      break;
    case EventKind::WindowClosed:
      if (e.window == theWindowPtr_MacEnv) Quit();
      break;
    case EventKind::QuitRequest:
      Quit();
      break;
    case EventKind::SuspendResume:
      gInBackground_MacEnv = !e.active;
      break;
    default:
      break;
  }
}

void MainLoop() {
  while (!Terminated_MacEnv) {
    PollSignals_MacEnv();
    if (Terminated_MacEnv) break;
    if (quitAt >= 0 && Now_Desktop() >= quitAt) {
      Quit();
      continue;
    }
    UpdateConsole_Shell();
    Event e;
    if (!WaitEvent_Desktop(e, kPollMillis)) {
      if (InputExhausted_MacEnv()) {
        Log("No more input");
        Quit();
      }
      continue;
    }
    Dispatch(e);
    MarkAllDrawn_ModWindow();
  }
}

// The start procedure until the main program's own takes its place.
void StartQuillbrooke_ExecQuillbrooke() {
  if (!options.directory.empty()) SetDirectory_IOBase(StrRef(std::string_view(options.directory)));
  OpenLog_LogUtil();
  Log(Version_MacEnv);
  InstallAfterProc_UserQueue(Shutdown_Program);
  ShowLogo_MacEnv("Initializing Menus ...");
  BuildMenus();
  WriteLine_TermIO(Version_MacEnv);
  if (CommandLine_MacEnv[0] != '\0') {
    char line[1100] = "Command line: ";
    Concat_Strings(line, CommandLine_MacEnv);
    WriteLine_TermIO(line);
    Log(line);
  }
  CommandLine_MacEnv[0] = '\0';
  HideLogo_MacEnv();
  MainLoop();
  Log(Terminated_MacEnv ? "Quit" : "Start procedure ended");
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: quillbrooke [--headless | --x11] [--screenshot FILE] [--script FILE] "
                 "[--quit-after SECONDS] [--real-clock] [--directory DIR] [-NOLOGO] [FILE ...]\n");
    return 2;
  }
  DesktopOptions desktop;
  desktop.backend = options.backend;
  desktop.virtualClock = !options.realClock;
  if (Open_Desktop(desktop) != kDesktopOk) {
    std::fprintf(stderr, "quillbrooke: cannot open the desktop: %s\n", Error_Desktop.c_str());
    return 1;
  }
  const bool headless = std::strcmp(Backend_Desktop()->name, "headless") == 0;
  if (!options.script.empty()) {
    std::string text, error;
    if (!headless || !ReadFile(options.script, text) || !RunScript_Headless(text, error)) {
      std::fprintf(stderr, "quillbrooke: cannot play the script %s %s\n", options.script.c_str(), error.c_str());
      Close_Desktop();
      return 2;
    }
  }
  if (options.quitAfter >= 0.0) {
    quitAt = Now_Desktop() + int64_t(options.quitAfter * 1000.0);
    if (headless) {
      Event quit;
      quit.kind = EventKind::QuitRequest;
      quit.when = quitAt;
      InjectEvent_Headless(quit);
    }
  }
  SetProcessArguments_MacEnv(int(options.arguments.size()), options.arguments.data());
  InstallStartProcedure_Program(StartQuillbrooke_ExecQuillbrooke);
  const int status = Run_Startup();
  if (!options.screenshot.empty() && SaveScreenshot_Desktop(options.screenshot.c_str()) != 0) {
    std::fprintf(stderr, "quillbrooke: cannot write %s: %s\n", options.screenshot.c_str(), Error_Desktop.c_str());
  }
  Close_Desktop();
  return status;
}
