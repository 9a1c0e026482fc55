/*
 * Drives the link to the imaging partner. It launches partner programs, tracks the link mode in
 * the shared Link_Photometry, checks the partner's protocol version and formats the command lines
 * sent to it. All effects go through two installable tables of function pointers: LinkPort covers
 * sending, time, notebook and alerts, and StartPort covers user choices and launching. Null
 * entries fall back to do-nothing defaults. A start sets mode Launched with a read time one check
 * period ahead; PeriodicLink_Photometry then asks for the version and moves between Polling and
 * Broken as time-outs come and go. Partners from the default launcher are kept by process id until
 * ReapPartners_Photometry collects them.
 */
#include "measure/ImagingLink.h"

#include "measure/ImagingRoi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

// Shared with the reload, which reads debugLevel to decide whether to simulate values.
LinkState_Photometry Link_Photometry{};

namespace {

void NoSend(std::string_view, bool) {}
bool No() { return false; }
double Zero() { return 0.0; }
void NoLine(std::string_view, bool) {}
void NoAlert(std::string_view) {}
void NoShutdown() {}

LinkPort_Photometry Port_{NoSend, No, No, Zero, NoLine, NoAlert, NoShutdown, No, No, No};

bool NoPartnerName(std::string&) { return false; }
std::string NameAsGiven(const std::string& name) { return name; }
// Filled only by LaunchApp, so partners from an installed launch function are not counted or
// reaped.
std::vector<int32_t> Partners_;  // launched and not yet reaped

bool LaunchApp(const std::string& path) {
  int32_t pid = 0;
  if (!LaunchPartner_Photometry(path, pid)) return false;
  Partners_.push_back(pid);
  return true;
}
// AnswerStop returns 3, which StartPartner takes as the stop button. EndedStop returns 2, which
// ImagingTerminated_Photometry takes as neither quit nor restart, so imaging is deactivated.
int32_t AnswerStop(const std::string&, bool, const std::string&) { return 3; }
int32_t EndedStop(const std::string&, bool) { return 2; }
void NoStartStep() {}

StartPort_Photometry PartnerStart_{NoPartnerName, NameAsGiven, LaunchApp,   AnswerStop, NoStartStep,
                                   NoStartStep,   NoStartStep, EndedStop, NoStartStep};

// Launches `name` + ".app"; FALSE only when the user chose to quit, or,
// for a restart, when the launch failed (the restart asks what then).
bool StartPartner(const std::string& name, bool atStartup, const std::string& stop, void (*deactivate)(),
                  bool restart = false) {
  // An empty name launches nothing and leaves the mode item unlocked, yet still sets the link to
  // Launched below.
  if (!name.empty()) {
    const std::string path = PartnerStart_.fullPath(name + ".app");
    // A failed restart returns false at once, without an alert.
    if (!PartnerStart_.launch(path)) {
      if (restart) return false;
      std::string message = "Application \"" + path + "\" failed to start.";
      if (atStartup) message += "\r\rDo you want to stop imaging extension or quit?";
      // Answer 3 deactivates and reports success. Answer 1 at start-up quits. Any other answer
      // goes on to lock the mode and mark the partner started.
      const int32_t answer = PartnerStart_.choice(message, atStartup, stop);
      if (answer == 3) {
        deactivate();
        return true;
      }
      if (answer == 1 && atStartup) return false;
    }
    PartnerStart_.lockCommMode();
  }
  PartnerStarted_Photometry();
  return true;
}

// Right-aligned in width, with the given decimals; Fixed(0.05, 8, 3) gives "   0.050".
std::string Fixed(double value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

// Right-aligned in width; Int(2, 3) gives "  2".
std::string Int(int32_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void SendVersionRequest() { Port_.send("ImagingGetVersion", true); }

}  // namespace

void InstallLinkPort_Photometry(const LinkPort_Photometry& p) {
  Port_ = {p.send ? p.send : NoSend,          p.timedOut ? p.timedOut : No,   p.polling ? p.polling : No,
           p.now ? p.now : Zero,              p.notebook ? p.notebook : NoLine, p.alert ? p.alert : NoAlert,
           p.shutdown ? p.shutdown : NoShutdown, p.linkActive ? p.linkActive : No, p.acquiring ? p.acquiring : No,
           p.imagingOn ? p.imagingOn : No};
}

const LinkPort_Photometry& InstalledLinkPort_Photometry() { return Port_; }

// Examples: no file gives 0; an empty or blank line gives 1; " 2" gives 2; "3 x" gives 3; "23"
// gives 1, because the digit must stand alone.
uint8_t DebugLevelOf_Photometry(bool fileExists, std::string_view firstLine) {
  if (!fileExists) return 0;
  size_t at = firstLine.find_first_not_of(" \t");
  if (at == std::string_view::npos) return 1;
  const char digit = firstLine[at];
  const bool alone = at + 1 == firstLine.size() || firstLine[at + 1] == ' ' || firstLine[at + 1] == '\t';
  return alone && (digit == '2' || digit == '3') ? static_cast<uint8_t>(digit - '0') : 1;
}

bool LaunchPartner_Photometry(const std::string& path, int32_t& pid) {
  pid = 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path program = path;
  // A folder such as "X.app" runs "X.app/X", since stem drops the extension; any other path is run
  // as given.
  if (fs::is_directory(program, ec)) program /= fs::path(path).stem();
  if (!fs::exists(program, ec)) return false;
  const std::string file = program.string();
  std::vector<char*> argv{const_cast<char*>(file.c_str()), nullptr};
  pid_t child = 0;
  // Spawned directly without a shell; argv holds only the program, and the child inherits this
  // process's environment.
  if (posix_spawn(&child, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  pid = static_cast<int32_t>(child);
  return true;
}

void PartnerStarted_Photometry() {
  Link_Photometry.readTime = Port_.now() + kLinkCheckPeriod_Photometry;
  Link_Photometry.mode = ImagingCommMode::Launched;
}

void InstallStartPort_Photometry(const StartPort_Photometry& p) {
  PartnerStart_ = {p.partnerName ? p.partnerName : NoPartnerName,
            p.fullPath ? p.fullPath : NameAsGiven,
            p.launch ? p.launch : LaunchApp,
            p.choice ? p.choice : AnswerStop,
            p.deactivateImaging ? p.deactivateImaging : NoStartStep,
            p.deactivatePagemir ? p.deactivatePagemir : NoStartStep,
            p.lockCommMode ? p.lockCommMode : NoStartStep,
            p.partnerEnded ? p.partnerEnded : EndedStop,
            p.verifyShutdown ? p.verifyShutdown : NoStartStep};
}

int32_t RunningPartners_Photometry() { return static_cast<int32_t>(Partners_.size()); }

void ReapPartners_Photometry() {
  // With WNOHANG, waitpid returns 0 while the child still runs. A pid (ended) or -1 (not a child
  // of this process) removes the entry.
  std::erase_if(Partners_, [](int32_t pid) {
    int status = 0;
    return waitpid(static_cast<pid_t>(pid), &status, WNOHANG) != 0;  // ended, or not ours to wait for
  });
}

namespace {

std::string ImagingPartnerName() {
  std::string name;
  // Without the switch file's name the partner is "Glimwave"; an empty name from the file stays
  // empty.
  if (!PartnerStart_.partnerName(name)) name = "Glimwave";
  return name;
}

}  // namespace

bool ImagingStart_Photometry(bool atStartup, bool imagingOn) {
  if (!imagingOn) return true;
  return StartPartner(ImagingPartnerName(), atStartup, "Stop Imaging", PartnerStart_.deactivateImaging);
}

bool PagemirStart_Photometry(bool atStartup, bool pagemirOn) {
  if (!pagemirOn) return true;
  return StartPartner("Pagemir", atStartup, "Stop Pagemir", PartnerStart_.deactivatePagemir);
}

void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor) {
  major = kLinkMajor_Photometry;
  minor = kLinkMinor_Photometry;
}

std::string TooOldText_Photometry(int32_t major, int32_t minor) {
  return "Glimwave Version: " + std::to_string(major) + "x" + std::to_string(minor) +
         " is too old. Required is at least " + std::to_string(kOldestMajor_Photometry) + "x" +
         std::to_string(kOldestMinor_Photometry) + ".";
}

bool GlimwaveCheckVersion_Photometry(int32_t major, int32_t minor) {
  // One rule for accepting and for the message: the message names the
  // oldest version that is accepted, not the version this program speaks.
  if (major > kOldestMajor_Photometry || (major == kOldestMajor_Photometry && minor >= kOldestMinor_Photometry)) {
    return true;
  }
  const std::string text = TooOldText_Photometry(major, minor);
  Port_.notebook(text, true);
  Port_.alert(text);
  // The text is logged and shown before the link goes idle, pending ROI values are dropped and the
  // photometry side is shut down.
  Link_Photometry.mode = ImagingCommMode::Idle;
  Pending_Photometry.pending = 0;
  Port_.shutdown();
  return false;
}

// Acts at most once per check period. Launched sends the first version request and starts Polling.
// In Polling, a time-out switches to Broken; otherwise a new request goes out when none is pending
// and debug is 0. Broken returns to Polling once the time-out clears, and Idle does nothing. Every
// pass that acts schedules the next check.
void PeriodicLink_Photometry() {
  LinkState_Photometry& s = Link_Photometry;
  const double now = Port_.now();
  if (now < s.readTime) return;
  switch (s.mode) {
    case ImagingCommMode::Launched:
      s.mode = ImagingCommMode::Polling;
      SendVersionRequest();
      break;
    case ImagingCommMode::Polling:
      if (Port_.timedOut()) {
        Port_.notebook("Imaging: communication breakdown! ", true);
        s.mode = ImagingCommMode::Broken;
      } else if (!Port_.polling() && s.debugLevel == 0) {
        SendVersionRequest();
      }
      break;
    case ImagingCommMode::Broken:
      if (!Port_.timedOut()) s.mode = ImagingCommMode::Polling;
      break;
    case ImagingCommMode::Idle: break;
  }
  s.readTime = now + kLinkCheckPeriod_Photometry;
}

// The link is idled first, so it stays idle whatever the user answers.
void ImagingTerminated_Photometry() {
  Pending_Photometry.pending = 0;
  Link_Photometry.mode = ImagingCommMode::Idle;
  if (!Port_.imagingOn()) return;
  const int32_t answer = PartnerStart_.partnerEnded("Imaging program terminated. Do you want:", true);
  // Answer 1 quits. Answer 3 tries one restart and returns on success; a failed restart asks again
  // without the restart choice. verifyShutdown may not quit, so imaging is deactivated afterwards
  // in every case but a successful restart.
  bool quit = answer == 1;
  if (answer == 3) {
    if (StartPartner(ImagingPartnerName(), false, "Stop Imaging", PartnerStart_.deactivateImaging, true)) return;
    quit = PartnerStart_.partnerEnded("Imaging failed to restart. Do you want:", false) == 1;
  }
  if (quit) PartnerStart_.verifyShutdown();
  PartnerStart_.deactivateImaging();
}

std::string ExposureLine_Photometry(double seconds) { return "ImagingSetExposure " + Fixed(seconds, 8, 3); }
std::string BinningLine_Photometry(int32_t index) { return "ImagingSetBinning " + Int(index, 3); }
std::string SnapFormatLine_Photometry(int32_t format) { return "ImagingSetSnapFormat " + Int(format, 3); }
std::string FpsLine_Photometry(double fps) { return "ImagingSetFps " + Fixed(fps, 8, 3); }

std::string StartSeqLine_Photometry(std::string_view sequence, int32_t frames, int32_t group, int32_t series,
                                    int32_t binning, double exposure1, int32_t rows, std::string_view dataFile) {
  // The sequence name is cut to 31 characters. For example, ("Seq", 100, 2, 5, 1, 0.05, 512,
  // "data") gives ImagingStartSeq "Seq", 100, 2, 5, 1, then 0.0500 padded to 16 characters, then
  // 512, "data".
  return "ImagingStartSeq " + Quoted(sequence.substr(0, 31)) + ", " + std::to_string(frames) + ", " +
         std::to_string(group) + ", " + std::to_string(series) + ", " + std::to_string(binning) + ", " +
         Fixed(exposure1, 16, 4) + ", " + std::to_string(rows) + ", " + Quoted(dataFile);
}

std::string TargetSelectedLine_Photometry(int32_t frame, int32_t group, int32_t series, std::string_view dataFile) {
  return "ImagingTargetSelected " + std::to_string(frame) + ", " + std::to_string(group) + ", " +
         std::to_string(series) + ", " + Quoted(dataFile);
}

void SendCameraLine_Photometry(const std::string& line) {
  // The line is dropped silently, not queued, while no link is active or an acquisition runs.
  if (!Port_.linkActive() || Port_.acquiring()) return;
  Port_.send(line, true);
}
