/*
 * Remote control over the batch link: Activate_QBComm reads the BatchComm settings, clamps the
 * connection count and target, starts the link and a one-shot timer, and Process_QBComm polls the
 * link from the main loop or from that timer. Each block the link delivers reaches
 * Process_QBCommands, which answers "Query", handles the audit-mode login, refuses everything else
 * while locked, absorbs awaited replies, and dispatches the rest through a table of command words.
 * The windows plug in through Hooks_QBComm, whose entries are never null because defaults fill
 * every gap. A partner that locked the user interface and then falls silent gets it unlocked
 * again.
 */
#include "remote/QBComm.h"

#include <sys/random.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "base/Encode.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "platform/FdWatch.h"
#include "platform/FileSys.h"
#include "remote/BatchComm.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommPartner.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

// Cleared by Close_QBComm, and by Process_EndCommunication only while not locked; Process_QBComm
// and WaitHint_QBComm do nothing useful while it is false.
bool BatchActive_QBComm = false;
// 0-based; a sender, or any setup with a single connection, always uses 0.
int32_t BatchTargetIndex_QBComm = 0;

namespace {

// Seconds a key from GetLoginKey stays valid for Login.
constexpr double kKeyLife = 60.0;
// Upper bound on the bytes read from the allow-list file; anything beyond it is ignored.
constexpr int64_t kMaxAllowList = 65536;

uint16_t loginKey = 0;
// 0.0 means no key has been handed out since activation, and Login then answers "Login invalid".
double keyTimeout = 0.0;

// A polling partner writes a block every poll period; a bidirectional one
// that holds the lock sends one (a "Heartbeat" will do) at least this often.
// A partner that locked the user interface and then stayed silent this long
// has gone and cannot give the program back to the person at it.
constexpr double kPartnerGone = 30.0;
// Set at activation, so silence is counted from the start, and again after every block the link
// handled.
double lastPartnerBlock = 0.0;

// Acts only while user actions are disabled, the link runs and nothing is executing. It unlocks
// when the last block lies more than 30 s back (last block at 100.0, now 131.0) or when the link
// reports a timeout.
void UnlockWhenPartnerGone() {
  if (!UserActionsDisabled_QBCommProcs() || Executing_BatchComm() || !Running_BatchComm()) return;
  const bool silent = Now_BatchComm() - lastPartnerBlock > kPartnerGone;
  if (!silent && !GetTimeout_BatchComm()) return;
  UnlockUserActions_QBCommProcs();
  WriteLine_TermIO("Batch partner not answering: user actions enabled again.");
}

// The event loop waits for events in steps longer than a short poll period;
// a timer at the next poll's time ends such a wait, and the poll runs then.
int32_t timerFd = -1;
int32_t timerWatch = 0;

// One-shot timer: it_interval stays zero and Process_QBComm re-arms after every poll. An all-zero
// itimerspec disarms it while batch control is off, which is also why the due time is clamped to
// at least 0.5 ms: an overdue poll still fires instead of disarming. A due time of 1.25 s gives
// tv_sec 1 and tv_nsec 250000000.
void ArmTimer() {
  if (timerFd < 0) return;
  itimerspec when{};
  if (BatchActive_QBComm) {
    const double due = std::clamp(NextReadTime_BatchComm() - Now_BatchComm(), 0.0005, 60.0);
    when.it_value.tv_sec = static_cast<time_t>(due);
    when.it_value.tv_nsec = static_cast<long>((due - std::floor(due)) * 1e9);
  }
  timerfd_settime(timerFd, 0, &when, nullptr);
}

// Reading the expiration count clears the timer's readiness on the non-blocking descriptor,
// otherwise the watch would keep reporting it; the count itself is not used.
void TimerDue(int32_t fd, int16_t, void*) {
  uint64_t expirations = 0;
  if (::read(fd, &expirations, sizeof expirations) < 0) expirations = 0;
  Process_QBComm();
}

// Does nothing when a timer already exists. If the watch cannot be registered the descriptor is
// closed again and there is no timer.
void StartTimer() {
  if (timerFd >= 0) return;
  timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd < 0) return;
  timerWatch = Watch_FdWatch(timerFd, TimerDue, nullptr);
  if (timerWatch == 0) {
    ::close(timerFd);
    timerFd = -1;
  }
}

// The watch is removed before the descriptor is closed, so it never refers to a closed descriptor.
void StopTimer() {
  if (timerFd < 0) return;
  Unwatch_FdWatch(timerWatch);
  ::close(timerFd);
  timerFd = -1;
  timerWatch = 0;
}

bool No() { return false; }
bool NoLogin(std::string_view, std::string_view) { return false; }
void Nothing() {}
void NoAccess(bool) {}
void NoValue(int32_t) {}
uint16_t NoWord() { return 0; }
bool NoLockIn(double&, double&) { return false; }
void NoAllWindows(bool) {}

// Positional: the 21 entries follow the field order of Hooks_QBComm, so every hook is callable
// from program start without a null check.
Hooks_QBComm commHooks{No,      No,      No,      No,       No,       NoLogin, Nothing, Nothing,
                       Nothing, Nothing, Nothing, Nothing,  NoAccess, NoValue, Nothing, Nothing,
                       NoWord,  NoLockIn, Nothing, NoAllWindows, Nothing};

// A null entry falls back to the default, which keeps every commHooks field non-null.
template <typename T>
void Pick(T& field, T given, T fallback) {
  field = given ? given : fallback;
}

// The macro lines a partner may play: the switch file "BatchAllowMacros.On"
// of the default directory, one allowed line start per line. Without it
// remote macro text is refused.
void LoadAllowList() {
  // Without the file, or when reading it fails, an empty list is installed.
  std::string text;
  char folder[256] = "";
  GetDirectory_IOFiles(folder);
  int32_t fd = -1;
  if (Open_FileSys(std::string(folder) + "BatchAllowMacros.On", kRead_FileSys, fd) == kNoError_FileSys) {
    text.resize(kMaxAllowList);
    int64_t count = kMaxAllowList;
    if (Read_FileSys(fd, text.data(), count) != kNoError_FileSys) count = 0;
    text.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
    Close_FileSys(fd);
  }
  SetMacroAllowList_BatchComm(text);
}

// A received line as the record of the last input and its first number.
// TRUE when it is the answer a wait for a partner expects: it is then no
// command of its own.
bool RecordLine() {
  // Lines are cut to 1023 characters. While a wait is pending and its answer has already arrived,
  // later lines do not overwrite LastInput_QBCommIO, so the awaited answer stays readable.
  const std::string line = InputString_BatchComm.substr(0, 1023);
  bool awaited = false;
  if (CommandWaiting_QBCommIO.empty()) {
    LastInput_QBCommIO = line;
  } else if (!CommandReceived_QBCommIO) {
    LastInput_QBCommIO = line;
    awaited = line.starts_with(CommandWaiting_QBCommIO);
    if (awaited) CommandReceived_QBCommIO = true;
  }
  if (LastInput_QBCommIO.find("error_") != std::string::npos) {
    LastValue_QBCommIO = 0.0;
    WriteLine_TermIO(" ## Batch Communication ERROR ## ");
    WriteLine_TermIO(StrRef(" ## \"" + LastInput_QBCommIO + "\". ## "));
    return awaited;
  }
  const std::string& text = LastInput_QBCommIO;
  // Takes only the first word that starts with a digit right after a space, e.g. "12.5" from
  // "Value 12.5 V"; the first character is never a candidate. A time of day is tried before a
  // plain number; a word neither parser accepts leaves 0.
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] != ' ' || text[i] < '0' || text[i] > '9') continue;
    const size_t end = text.find(' ', i);
    const std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    double value = 0.0;
    if (!ParseTimeOfDay_QBCommIO(word, value) && Real_Encode(StrRef(word), value) != -1) value = 0.0;
    LastValue_QBCommIO = value;
    return awaited;
  }
  return awaited;
}

bool ReadLoginWord(std::string& word) {
  // A missing word or one longer than 127 characters is a syntax error for the whole command.
  if (!GetNextString_BatchComm(word, 127)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

uint16_t DrawKey() {
  uint16_t key = 0;
  // The key comes from the system's random source: a key derived from the
  // clock could be guessed by anyone who knows when it was handed out.
  while (getrandom(&key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
  }
  return key;
}

void GetLoginKey() {
  // Each request replaces the previous key and restarts its 60 s validity.
  loginKey = DrawKey();
  keyTimeout = Now_BatchComm() + kKeyLife;
  StartReply_BatchComm("GetLoginKey " + std::to_string(loginKey));
}

void Login() {
  std::string user, password;
  // Both words are read before the key is checked, so a malformed line is a syntax error rather
  // than "Login invalid".
  if (!ReadLoginWord(user) || !ReadLoginWord(password)) return;
  if (keyTimeout == 0.0 || Now_BatchComm() > keyTimeout) {
    StartReply_BatchComm("Login invalid");
    return;
  }
  const bool ok = commHooks.login(DecodeLogin_QBComm(user, loginKey), DecodeLogin_QBComm(password, loginKey));
  StartReply_BatchComm(ok ? "Login Succeeded" : "Login failed");
}

// handler receives no arguments; it reads its own parameters from the link and sets the reply or
// the error itself.
struct Command {
  const char* word;
  void (*handler)();
};

// Unlike the other handlers it sets no reply text.
void NoReplyLogout() { commHooks.logout(); }

// Scanned in order and the first word IsCommand_BatchComm accepts runs its handler; a word with a
// trailing space takes arguments.
constexpr Command kCommands[] = {
    {"Logout", NoReplyLogout},
    {"SetPGF ", DoSetPGF},
    {"SetValue ", DoSetValue},
    {"SweepInfo", DoSweepInfo},
    {"SweepInfoExt", DoSweepInfoExt},
    {"ExecuteSequence ", ExecuteSequence_QBCommProcs},
    {"SelectSequence ", SelectSequence_QBCommProcs},
    {"DeleteSequence ", DeleteSequence_QBCommProcs},
    {"ExecuteProtocol ", ExecuteProtocol_QBCommProcs},
    {"ListSequences", ListSequences_QBCommProcs},
    {"ListProtocols", ListProtocols_QBCommProcs},
    {"SavePgfPool", SavePgfPool_QBCommProcs},
    {"HardwareAccess ", HardwareAccess_QBCommProcs},
    {"SetZuzevMode ", SetZuzevMode_QBCommProcs},
    {"GetVersion", GetVersion_QBCommProcs},
    {"DisableUserActions", DisableUserActions_QBCommProcs},
    {"EnableUserActions", EnableUserActions_QBCommProcs},
    {"GetParameters ", DoGetParameters_QBCommIO},
    {"GetSettings", GetSettings_QBCommIO},
    {"SendOnlineAnalysis ", SendOnlineAnalysis_QBCommIO},
    {"SendOfflineAnalysis ", SendOfflineAnalysis_QBCommIO},
    {"GetTarget", GetTarget_QBCommProcs},
    {"GetChildren ", GetChildren_QBCommProcs},
    {"GetLabel ", GetLabel_QBCommProcs},
    {"SetLabel ", SetLabel_QBCommProcs},
    {"GetComment ", GetComment_QBCommProcs},
    {"SetComment ", SetComment_QBCommProcs},
    {"SetTarget ", SetTarget_QBCommProcs},
    {"GetSeqBlock ", GetSeqBlock_QBCommProcs},
    {"SetSeqBlock ", SetSeqBlock_QBCommProcs},
    {"NewSequence ", NewSequence_QBCommProcs},
    {"CheckSequence ", CheckSequence_QBCommProcs},
    {"ImagingSetSeriesROI ", ImagingSetSeriesROI_QBCommProcs},
    {"ImagingSetHisto ", ImagingSetHisto_QBCommProcs},
    {"ImagingGetVersion", ImagingGetVersion_QBCommProcs},
    {"Reply_ImagingGetVersion ", ReplyImagingGetVersion_QBCommProcs},
    {"ImagingGetParams ", ImagingGetParams_QBCommProcs},
    {"ImagingPrimeSeq ", ImagingPrimeSeq_QBCommProcs},
    {"ImagingSetSeqROI ", ImagingSetSeqROI_QBCommProcs},
    {"ImagingSetOverlapReadout ", ImagingSetOverlapReadout_QBCommProcs},
    {"ImagingUpdateBinningModes ", ImagingUpdateBinningModes_QBCommProcs},
    {"ImagingSetRange ", ImagingSetRange_QBCommProcs},
    {"ShowWindow ", ShowWindow_QBCommIO},
    {"GetMarker ", GetMarker_QBCommProcs},
    {"SetMarkerGeneral ", SetMarkerGeneral_QBCommProcs},
    {"SetMarkerSolutionIndex ", SetMarkerSolutionIndex_QBCommProcs},
    {"SetMarkerSolutionValue ", SetMarkerSolutionValue_QBCommProcs},
    {"ListMarkers", ListMarkers_QBCommProcs},
    {"ListEvents", ListEvents_QBCommProcs},
    {"CloseWindow ", CloseWindow_QBCommIO},
    {"SetWindow ", SetWindow_QBCommIO},
    {"OpenFile ", OpenFile_QBCommIO},
    {"OpenPgfFile ", OpenPgfFile_QBCommIO},
    {"OpenOnlineFile ", OpenOnlineFile_QBCommIO},
    {"OpenProtFile ", OpenProtFile_QBCommIO},
    {"Export ", Export_QBCommIO},
    {"FileOpened ", FileOpened_QBCommIO},
    {"FileClosed", FileClosed_QBCommIO},
    {"FileUpdated", FileUpdated_QBCommIO},
};

}  // namespace

// Every field is replaced on each call, so hooks left null in a later call go back to their
// defaults.
void InstallHooks_QBComm(const Hooks_QBComm& h) {
  Pick(commHooks.waitingForTrigger, h.waitingForTrigger, No);
  Pick(commHooks.activityRunning, h.activityRunning, No);
  Pick(commHooks.testZuzevRunning, h.testZuzevRunning, No);
  Pick(commHooks.locked, h.locked, No);
  Pick(commHooks.auditMode, h.auditMode, No);
  Pick(commHooks.login, h.login, NoLogin);
  Pick(commHooks.logout, h.logout, Nothing);
  Pick(commHooks.restartInactivity, h.restartInactivity, Nothing);
  Pick(commHooks.quit, h.quit, Nothing);
  Pick(commHooks.beginSeqScroll, h.beginSeqScroll, Nothing);
  Pick(commHooks.exitSetupDialog, h.exitSetupDialog, Nothing);
  Pick(commHooks.toOsci, h.toOsci, Nothing);
  Pick(commHooks.hardwareAccess, h.hardwareAccess, NoAccess);
  Pick(commHooks.valueChanged, h.valueChanged, NoValue);
  Pick(commHooks.pgfChanged, h.pgfChanged, Nothing);
  Pick(commHooks.protocolChanged, h.protocolChanged, Nothing);
  Pick(commHooks.digitalIn, h.digitalIn, NoWord);
  Pick(commHooks.lockIn, h.lockIn, NoLockIn);
  Pick(commHooks.breakRun, h.breakRun, Nothing);
  Pick(commHooks.allWindows, h.allWindows, NoAllWindows);
  Pick(commHooks.partnerEnded, h.partnerEnded, Nothing);
}

const Hooks_QBComm& Installed_QBComm() { return commHooks; }

// Resets this file's state before the submodules initialise their own.
void InitModules_QBComm() {
  loginKey = 0;
  keyTimeout = 0.0;
  lastPartnerBlock = 0.0;
  BatchActive_QBComm = false;
  BatchTargetIndex_QBComm = 0;
  InitModule_BatchComm();
  InitModule_QBCommIO();
  InitModule_QBCommProcs();
}

// BatchCommKind 0 means off, 2 sender, and any other value receiver. Without polling there is one
// connection and target 0; a polling sender uses target 0; a polling receiver needs a target of at
// least 1. Addresses are clamped to 3 (four connections) and target to 4.
void Activate_QBComm() {
  SettingsRecord& s = Settings_Setup;
  WriteToTermIO_BatchComm = !s.BatchCommNoWrite;
  if (s.BatchCommKind != 0) {
    BatchActive_QBComm = true;
    keyTimeout = 0.0;
    if (!s.BatchCommPolling) {
      s.BatchCommAddresses = 0;
      s.BatchCommTarget = 0;
    } else if (s.BatchCommKind == 2) {
      s.BatchCommTarget = 0;
    } else if (s.BatchCommTarget == 0) {
      s.BatchCommTarget = 1;
    }
    s.BatchCommAddresses = std::min<uint8_t>(s.BatchCommAddresses, 3);
    s.BatchCommTarget = std::min<uint8_t>(s.BatchCommTarget, 4);
    const bool sender = s.BatchCommKind == 2;
    // A polling receiver with addresses 2 and target 3 gets own index 2 and starts with 3
    // connections; the line then reads "connections = 3, target = 3".
    int32_t own = sender ? 0 : s.BatchCommTarget - 1;
    if (s.BatchCommAddresses == 0) own = 0;
    BatchTargetIndex_QBComm = std::max(own, 0);
    SetPath_BatchComm(std::string_view(s.BatchCommPath, strnlen(s.BatchCommPath, sizeof s.BatchCommPath)));
    LoadAllowList();
    RememberFolders_QBCommProcs();
    StartTimer();
    // Set before startup so the first poll does not already count as partner silence.
    lastPartnerBlock = Now_BatchComm();
    if (!Startup_BatchComm(sender, s.BatchCommPolling, s.BatchCommAddresses + 1, BatchTargetIndex_QBComm)) {
      WriteLine_TermIO("Batch processing failed to start.");
    } else {
      std::string line = "Batch processing started as ";
      line += sender ? "sender" : "receiver";
      if (s.BatchCommPolling) line += ", polling";
      if (s.BatchCommAddresses != 0)
        line += ", connections = " + std::to_string(s.BatchCommAddresses + 1) +
                ", target = " + std::to_string(BatchTargetIndex_QBComm + 1);
      line += ".";
      WriteLine_TermIO(StrRef(line));
      // The first poll runs at once, which also arms the timer for the next one.
      Process_QBComm();
    }
    WriteLine_TermIO("");
  } else if (BatchActive_QBComm || Running_BatchComm()) {
    // A program that never had batch control on says nothing about it at
    // every start.
    Close_QBComm();
    WriteLine_TermIO("Batch processing stopped.");
    WriteLine_TermIO("");
  }
  // Runs on every activation, whether batch control was switched on, off or left off.
  UpdateBatchComm_Amplifier();
}

void Close_QBComm() {
  // The timer goes first so no poll runs against a link that is shutting down; a user interface a
  // partner locked is unlocked afterwards.
  StopTimer();
  Shutdown_BatchComm();
  BatchActive_QBComm = false;
  UnlockUserActions_QBCommProcs();
}

bool Process_QBComm() {
  if (!BatchActive_QBComm) return false;
  // Deferred file updates and closes run before new blocks are read, so a new command sees the
  // files as the partner left them.
  RunPending_QBCommIO();
  const bool handled = Process_BatchComm(Process_QBCommands, Process_ShutdownProgram, Process_EndCommunication);
  if (handled) lastPartnerBlock = Now_BatchComm();
  else UnlockWhenPartnerGone();
  ArmTimer();
  return handled;
}

bool Running_QBComm() { return Running_BatchComm(); }

// Order matters: the inactivity timer restarts for every block, "Query" is answered even while
// locked, the login words work only in audit mode, a locked program refuses everything else with
// "error_NoLogin", and an awaited answer is consumed before dispatch. False means no command word
// matched.
bool Process_QBCommands() {
  commHooks.restartInactivity();
  if (IsCommand_BatchComm("Query")) {
    OutputString_BatchComm = QueryState_QBComm();
    return true;
  }
  if (commHooks.auditMode()) {
    if (IsCommand_BatchComm("GetLoginKey")) {
      GetLoginKey();
      return true;
    }
    if (IsCommand_BatchComm("Login ")) {
      Login();
      return true;
    }
  }
  if (commHooks.locked()) {
    OutputString_BatchComm = "error_NoLogin";
    return true;
  }
  if (RecordLine()) return true;
  // A partner whose data file changed no longer has its sweeps where an
  // open partner file would look for them.
  if (IsCommand_BatchComm("FileOpened ") || IsCommand_BatchComm("FileClosed") || IsCommand_BatchComm("FileUpdated"))
    Close_QBCommIO();
  for (const Command& command : kCommands) {
    if (IsCommand_BatchComm(command.word)) {
      command.handler();
      return true;
    }
  }
  // The board number is part of the command word.
  if (IsIndexedCommand_BatchComm("GetYmpParams-")) {
    GetYmpParams_QBCommProcs();
    return true;
  }
  return false;
}

void Process_EndCommunication() {
  // While locked batch control stays on, but the user interface is unlocked in either case and
  // partnerEnded runs after that.
  if (!commHooks.locked()) BatchActive_QBComm = false;
  // A partner that has gone cannot unlock the user interface any more.
  UnlockUserActions_QBCommProcs();
  commHooks.partnerEnded();
}

void Process_ShutdownProgram() {
  // Ignored completely while locked: neither the communication ends nor the program quits.
  if (commHooks.locked()) return;
  Process_EndCommunication();
  commHooks.quit();
}

// The first matching state wins, in this order: quitting, acquiring, executing, recording,
// playback, running, locked, test, idle. An acquisition in Wait status that is not waiting for its
// trigger answers "Query_Aq_Waiting".
std::string QueryState_QBComm() {
  const ProgramState& p = State_StimBase;
  const bool wait = p.runStatus == RunStatus::Wait;
  if (p.runStatus >= RunStatus::Quit) return "Query_Quitting";
  if (p.acquiring) {
    if (commHooks.waitingForTrigger()) return "Query_Aq_WaitTrig";
    return wait ? "Query_Aq_Waiting" : "Query_Acquiring";
  }
  if (p.protocolRunning) return wait ? "Query_Ex_Waiting" : "Query_Executing";
  if (RecordingActive_MacrosTools) return "Query_Recording";
  if (PlaybackActive_MacrosTools) return "Query_Playback";
  if (commHooks.activityRunning()) return wait ? "Query_Ru_Waiting" : "Query_Running";
  if (commHooks.locked()) return "Query_NoLogin";
  if (commHooks.testZuzevRunning()) return "Query_TestZuzev";
  return "Query_Idle";
}

uint16_t LoginKey_QBComm() { return loginKey; }
double KeyTimeout_QBComm() { return keyTimeout; }

// Each pair of characters gives one byte: the first minus 64 is the low nibble and the second
// minus 64 the high one, with 0 as the high nibble for an odd last character. Bytes at even
// positions are XORed with the key's low byte and odd ones with its high byte: "AB" gives 0x21,
// and with key 0x1234 that becomes 0x15.
std::string DecodeLogin_QBComm(std::string_view word, uint16_t key) {
  std::string bytes;
  for (size_t i = 0; i < word.size(); i += 2) {
    const int low = static_cast<unsigned char>(word[i]) - 64;
    const int high = i + 1 < word.size() ? static_cast<unsigned char>(word[i + 1]) - 64 : 0;
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(low + 16 * high)));
  }
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ (i % 2 == 0 ? key & 0xFF : key >> 8));
  return bytes;
}

// Milliseconds, rounded up and kept between 1 and 1000000: a due time of 0.0123 s gives 13, and an
// overdue one gives 1.
int64_t WaitHint_QBComm() {
  constexpr int64_t kIdle = 1000000;
  if (!BatchActive_QBComm) return kIdle;
  const double due = NextReadTime_BatchComm() - Now_BatchComm();
  return std::clamp<int64_t>(static_cast<int64_t>(std::ceil(due * 1000.0)), 1, kIdle);
}
