// The program.
//
//   quillbrooke [OPTIONS] [-NOLOGO] [FILE ...]
//
//   --headless           no display: the screen stays in memory (the default
//                        when $DISPLAY is unset or $QB_HEADLESS is set)
//   --x11                the X display named by $DISPLAY
//   --screenshot FILE    writes the screen as a PNG file when the main loop ends
//   --script FILE        headless: plays the event script (see
//                        platform/HeadlessBackend.h: wait, key, type, click,
//                        drag, quit, answer, shot ...)
//   --quit-after SECONDS quits after that time on the desktop's clock
//   --real-clock         headless: time runs on the wall clock instead of the
//                        virtual clock that jumps to the next scripted event
//   --directory DIR      default directory (where "QB_Log.txt" is written);
//                        otherwise the folder that holds the program
//   --save-notebook FILE stores the notebook's text (the console's buffer
//                        "List") as a text file when the program ends
//   --macro FILE         plays the macro file once the program has started
//   --emulate-hardware   emulated JVT21, JVT23, KYV3200 and KYV44 interfaces
//                        stand in for the absent vendor framework and units
//                        (so does the switch file "JVTEmulator.On")
//   --emulate-fault NAME an emulator switch, with --emulate-hardware only:
//                        the emulated KYV3200 rack's boards get the fault
//                        NAME (DeadProbeInput[:BOARD], ClippedProbe, ...), so
//                        that a failed test can be seen in the running program
//   --run-kind NAME      patch-clamp (the default), analysis, electrochemistry
//                        or chart (patch and echem for short)
//
// The DIR of --directory and the FILEs of --save-notebook and --macro are
// relative to the working directory, like those of --screenshot and --script;
// DIR must be an existing folder. Names on the command line are UTF-8; inside
// the program they are Mac OS Roman.
//
//   --help               lists the options
//
// Everything else (files, "-NOLOGO") forms the command line: a ".set" file is
// the configuration to use, a ".dat" file the data file to open. A headless
// run ends by itself once its script has run out, so CI can run the program
// to its end: quillbrooke --headless --screenshot out.png. Started without a
// display and without --headless, the program says so in the terminal, what
// the run did, and how to see its windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MacroOption.h"
#include "app/StartUp.h"
#include "interface/JVT.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/MacRoman.h"
#include "shell/MacEnv.h"

namespace {

constexpr const char* kUsage =
    "usage: quillbrooke [--headless | --x11] [--screenshot FILE] [--script FILE] [--quit-after SECONDS] "
    "[--real-clock] [--directory DIR] [--save-notebook FILE] [--macro FILE] [--emulate-hardware] "
    "[--emulate-fault NAME] [--run-kind NAME] [--help] [-NOLOGO] [FILE ...]\n";

constexpr const char* kHelp =
    "\n"
    "  --headless            no display: the screen stays in memory (the default when\n"
    "                        $DISPLAY is unset)\n"
    "  --x11                 show the windows on the X display named by $DISPLAY\n"
    "  --screenshot FILE     write the screen as a PNG file when the run ends\n"
    "  --script FILE         headless: play an event script (keys, typing, clicks,\n"
    "                        waits, answers to questions, screenshots)\n"
    "  --quit-after SECONDS  quit after that time on the desktop's clock\n"
    "  --real-clock          headless: time runs on the wall clock, not the virtual one\n"
    "  --directory DIR       default directory, an existing folder: configuration\n"
    "                        \"Quillbrooke.set\", log \"QB_Log.txt\", help and key\n"
    "                        files (default: the program's folder)\n"
    "  --save-notebook FILE  store the notebook's text when the program ends\n"
    "  --macro FILE          play a macro file (\"MACRO-FILE 900\") once started\n"
    "  --emulate-hardware    emulated acquisition interfaces (JVT21, JVT23, KYV3200,\n"
    "                        KYV44) stand in for the vendor framework and units, which\n"
    "                        this system does not have (so does \"JVTEmulator.On\")\n"
    "  --emulate-fault NAME  with --emulate-hardware: the emulated KYV3200 rack's boards\n"
    "                        get the fault NAME, to see a failed test; an emulator\n"
    "                        switch, not a feature of the program. DeadProbeInput\n"
    "                        kills the probe input of board BOARD (1 to 4, default 1);\n"
    "                        the others reach every board. NAME is one of:\n"
    "%s"
    "  --run-kind NAME       patch-clamp (the default), analysis, electrochemistry or\n"
    "                        chart (patch and echem for short)\n"
    "  --help                this list\n"
    "  -NOLOGO               no start-up logo\n"
    "  FILE                  a \".set\" file: the configuration to use; a \".dat\" file:\n"
    "                        the data file to open\n"
    "\n"
    "A first start (no configuration file yet) shows the window \"Startup Selection\";\n"
    "\"Continue\" without \"Activate AD/DA-board\" runs without hardware.\n";

// Told on the terminal of a user whose run had no display to show it on.
void TellHeadlessRun(const std::string& screenshot) {
  const Report_StartUp& r = RunReport_StartUp;
  std::fprintf(stdout, "quillbrooke: no X display ($DISPLAY is not set), so the program ran headless:\n");
  std::fprintf(stdout, "  its windows were drawn into a screen in memory that nobody could see.\n");
  if (r.startWindow) {
    std::fprintf(stdout, "  This was a first start (no configuration \"%s\"): it showed the window\n"
                         "  \"Startup Selection\", where you choose the amplifier and interface.\n",
                 r.settingsFile.c_str());
  } else if (r.mainLoop) {
    std::fprintf(stdout, "  It started with the configuration \"%s\" and showed the Notebook.\n", r.settingsFile.c_str());
  }
  if (r.inputRanOut) std::fprintf(stdout, "  With no input to wait for, it then ended by itself.\n");
  if (!r.logFile.empty()) std::fprintf(stdout, "  Its log: %s\n", r.logFile.c_str());
  if (!screenshot.empty()) std::fprintf(stdout, "  The screen at the end: %s\n", screenshot.c_str());
  std::fprintf(stdout,
               "To see the windows: run it with an X display (for example DISPLAY=:0 ./run.sh), or\n"
               "write the screen to a picture: ./run.sh --screenshot screen.png\n"
               "All options: ./run.sh --help\n");
}

// A list "a, b, c" as lines of the help's second column.
std::string IndentedList(const std::string& list) {
  constexpr std::size_t kColumn = 24, kWidth = 82;
  std::string lines, line;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(", ", at), list.size());
    const std::string item = list.substr(at, end - at) + (end < list.size() ? "," : "");
    if (!line.empty() && kColumn + line.size() + 1 + item.size() > kWidth) {
      lines += std::string(kColumn, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
    at = end + 2;
  }
  return lines + std::string(kColumn, ' ') + line + "\n";
}

struct Options {
  const char* backend = "auto";
  std::string screenshot;
  std::string script;
  std::string directory;
  std::string notebook;
  double quitAfter = -1.0;
  bool realClock = false;
  bool help = false;
  bool emulateHardware = false;
  std::string emulatedFault;  // a fault's name, empty for healthy boards
  uint8_t runKind = 0;
  std::vector<char*> arguments;  // argv[0] and the command line
};

// The program changes its current folder to the configured data folder, so
// the files it writes at the end are named from where it was started.
std::string FromWorkingDirectory(const std::string& name) {
  if (name.empty()) return name;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(name, error);
  return error ? name : path.string();
}

bool ParseOptions(int argc, char** argv, Options& o) {
  o.arguments.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.backend = "headless";
    } else if (a == "--x11") {
      o.backend = "x11";
    } else if (a == "--real-clock") {
      o.realClock = true;
    } else if (a == "--emulate-hardware") {
      o.emulateHardware = true;
    } else if (a == "--emulate-fault") {
      if (!value(o.emulatedFault)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--directory") {
      if (!value(o.directory)) return false;
    } else if (a == "--save-notebook") {
      if (!value(o.notebook)) return false;
    } else if (a == "--run-kind") {
      std::string name;
      if (!value(name)) return false;
      const char* const kinds[] = {"patch-clamp", "analysis", "electrochemistry", "chart"};
      const char* const shortKinds[] = {"patch", "analysis", "echem", "chart"};
      const auto* kind = std::find(std::begin(kinds), std::end(kinds), name);
      if (kind != std::end(kinds)) {
        o.runKind = uint8_t(kind - std::begin(kinds));
      } else {
        kind = std::find(std::begin(shortKinds), std::end(shortKinds), name);
        if (kind == std::end(shortKinds)) return false;
        o.runKind = uint8_t(kind - std::begin(shortKinds));
      }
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
  o.screenshot = FromWorkingDirectory(o.screenshot);
  o.notebook = FromWorkingDirectory(o.notebook);
  o.directory = FromWorkingDirectory(o.directory);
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!TakeOption_MacroOption(argc, argv) || !ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::fprintf(stdout, kHelp, IndentedList(EmulatedFaultNames_JVT()).c_str());
    return 0;
  }
  // Refused before anything starts: a run meant to show a fault must not
  // run on healthy boards, nor on the user's own hardware.
  if (!options.emulatedFault.empty()) {
    if (!options.emulateHardware) {
      std::fprintf(stderr, "quillbrooke: --emulate-fault works on the emulated hardware only: "
                           "add --emulate-hardware\n");
      return 2;
    }
    if (!SetEmulatedFault_JVT(options.emulatedFault.c_str())) {
      std::fprintf(stderr, "quillbrooke: --emulate-fault %s is not a fault of the emulator; its faults: %s\n",
                   options.emulatedFault.c_str(), EmulatedFaultNames_JVT());
      return 2;
    }
  }
  // A folder that is not there would silently give way to the program's own
  // folder, and the run would write its configuration and data there.
  std::error_code error;
  if (!options.directory.empty() && !std::filesystem::is_directory(options.directory, error)) {
    std::fprintf(stderr, "quillbrooke: --directory %s is not a folder\n", options.directory.c_str());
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
  Settings_StartUp settings;
  settings.directory = Utf8ToMacRoman(options.directory);
  settings.screenshot = options.screenshot;
  settings.emulateHardware = options.emulateHardware;
  settings.runKind = options.runKind;
  if (!options.notebook.empty()) settings.notebook = ProgramFileName_MacroOption(options.notebook.c_str());
  if (options.quitAfter >= 0.0) {
    const int64_t quitAt = Now_Desktop() + int64_t(options.quitAfter * 1000.0);
    if (headless) {
      Event quit;
      quit.kind = EventKind::QuitRequest;
      quit.when = quitAt;
      InjectEvent_Headless(quit);
    }
    settings.quitAt = quitAt;
  }
  SetProcessArguments_MacEnv(int(options.arguments.size()), options.arguments.data());
  Install_StartUp(settings);
  const int status = Run_Startup();
  const bool noDisplay = std::strcmp(options.backend, "auto") == 0 && headless;
  // Written when the main loop ended; a run that never reached it is shown as
  // it ended.
  if (!options.screenshot.empty() && !ScreenshotWritten_StartUp() &&
      SaveScreenshot_Desktop(options.screenshot.c_str()) != 0) {
    std::fprintf(stderr, "quillbrooke: cannot write %s: %s\n", options.screenshot.c_str(), Error_Desktop.c_str());
  }
  for (const std::string& failure : ShotFailures_Headless()) {
    std::fprintf(stderr, "quillbrooke: the script %s, %s\n", options.script.c_str(), failure.c_str());
  }
  Close_Desktop();
  if (noDisplay) TellHeadlessRun(options.screenshot);
  return status;
}
