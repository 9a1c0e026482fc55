/*
 * Drives the YMP400 amplifier over its USB text link and hands the operations out as a Ymp4Driver
 * table. Commands pass through Send_Ymp400Ampl into the reply module. Poll_USB_Loop_Ymp400Ampl
 * trades commands and replies with the USB layer and passes each reply to HandleInput_Ymp400Reply,
 * which updates ActiveState_Ymp400 and the Comm_Ymp400 flags. Each wait sends a query and then
 * turns the link and main loop until a flag is set or its deadline passes, offering "Retry" alerts
 * along the way. All driver state lives in the single Driver d: InitModule_Ymp400Ampl resets it,
 * Initialize_Ymp400Ampl brings the unit to a known state, and PeriodicTask_Ymp400Ampl polls and
 * supervises it.
 */
#include "amplifier/Ymp400Ampl.h"

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp400Commands.h"
#include "amplifier/Ymp400Reply.h"
#include "amplifier/Ymp4Dialog.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/Y5AD.h"
#include "interface/Ymp400_USB.h"
#include "platform/FdWatch.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Level 1 traces sends, changed replies and the command history; level 2 is handed to the USB
// layer's start; any level above 0 also prints errors, the start banner and the measured stimulus
// gain.
int32_t WriteDebug_Ymp400Ampl = 0;
// When false, a failed stimulus check is written to the terminal and accepted, and mode
// supervision takes the unit's mode without asking.
bool ShowAlerts_Ymp400Ampl = true;

namespace {

using Line = char[kLine_Ymp400];

// The history keeps only the latest commands, and only at debug level 1; it is printed when the
// unit rejects a command or refuses one while busy.
constexpr int32_t kHistory = 10;
// Where nobody answers, a default "Retry" would ask for ever: after this many
// unanswered repeats the program goes on without amplifier control.
constexpr int32_t kMostRepeats = 3;
constexpr char kDemo[] = "\"Demo\" Mode";
// The pause of one turn of a wait on the unit.
constexpr double kTurn = 0.002;

struct Driver {
  // While false, Poll_USB_Loop_Ymp400Ampl returns at once. It is cleared on Abort, Deactivate, a
  // given-up start, a closed interface or shutdown.
  bool active = false;
  // Set when there is no interface, or by "Ignore" or unanswered mode questions; while set,
  // SuperviseMode is skipped.
  bool ignoreMode = false;
  // Once "Always Sync" is chosen, the program follows the unit's mode without asking;
  // InitVariables_Ymp400Ampl does not clear this, only InitModule_Ymp400Ampl does.
  bool alwaysSync = false;
  // Set for a local start without an interface, and handed out once by
  // TakeModeMustBeSet_Ymp400Ampl.
  bool modeMustBeSet = false;
  // An unanswered question repeated too often: go on without the unit.
  bool goOnWithout = false;
  // The user chose local mode when the unit left remote mode: not asked
  // again (at every poll) until the next start.
  bool localChosen = false;
  // The count of rotating inquiries; inquiryIndex wraps modulo this value.
  int32_t maxInquire = 1;
  // The deadline in seconds for each wait on a reply; ResetAndWaitForCompletion splits it into
  // four rounds.
  double timeout = 20.0;
  // The pause taken before every connect attempt, retries included.
  double powerUp = 10.0;
  // With the remote model, the time the unit gets to switch its mode by itself before the mode
  // window is shown.
  double silentWait = 8.0;
  // The minimum gap between two holding-knob alerts; nextAlertTime holds the earliest time the
  // next one may appear.
  double noAlertPeriod = 5.0;
  double nextAlertTime = 0.0;
  // The pause between sends given to the USB layer; after the start it is replaced by the
  // revision's delay unless a switch file set it.
  double sendDelay = 0.05;
  bool delayFromFile = false;
  Line history[kHistory] = {};
  int32_t historyCount = 0;
  // The last state printed by the debug trace, so that each change is printed only once.
  Ymp400State old;
  // Room for the unit's serial number; after the start only its first six characters are kept.
  char serialNumber[17] = {};
};

Driver d;
// Defaults to real time; InstallClock_Ymp400Ampl can swap in other procedures, and every wait and
// deadline here reads this clock.
Clock_Ymp400Ampl clock{GetTime_RealTime, Wait_RealTime};

double Now() { return clock.now(); }

bool NoInterface() { return State_StimBase.noInterface; }

bool RemoteModel() { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote); }

// The program's name as the configuration holds it.
std::string ProgramName() {
  const SettingsRecord& s = Settings_Setup;
  const std::string name(s.ProgramName, strnlen(s.ProgramName, sizeof s.ProgramName));
  // An unset name falls back to a fixed one, so alert texts never show an empty name.
  return name.empty() ? std::string("Quillbrooke") : name;
}

std::string Str(StrRef text) { return std::string(text.view()); }

StrRef Text(const std::string& text) { return StrRef(std::string_view(text)); }

std::string TimeText() {
  char time[32] = {};
  ToTime_RealTime(Now(), time, true);
  return time;
}

void PushHistory(StrRef command) {
  if (WriteDebug_Ymp400Ampl != 1) return;
  // The slots fill first; after that the older entries shift down one slot and the newest goes
  // last, so history[0] is the oldest. After 12 commands, the slots hold commands 3 to 12.
  if (d.historyCount < kHistory) {
    Assign_Strings(d.history[d.historyCount++], command);
    return;
  }
  std::memmove(d.history[0], d.history[1], sizeof(Line) * (kHistory - 1));
  Assign_Strings(d.history[kHistory - 1], command);
}

void WriteHistory() {
  if (WriteDebug_Ymp400Ampl != 1) return;
  for (int32_t i = d.historyCount - 1; i >= 0; --i) {
    char age[16];
    // The newest entry is printed first, labelled -1, and the oldest is labelled -historyCount, so
    // ten entries show -1 down to -10.
    std::snprintf(age, sizeof age, "%5d", int(i - d.historyCount));
    WriteLine_TermIO(Text(std::string(age) + ": \"" + d.history[i] + "\" "));
  }
}

// The fields whose change the debug trace reports.
bool Changed(const Ymp400State& a, const Ymp400State& b) {
  bool changed = a.gain != b.gain || a.mode != b.mode || a.vHold != b.vHold || a.iHold != b.iHold ||
                 a.lfvcHold != b.lfvcHold || a.extStim != b.extStim || a.cFast != b.cFast ||
                 a.cFastTau != b.cFastTau || a.autoCFast != b.autoCFast || a.cSlowRange != b.cSlowRange ||
                 a.cSlow != b.cSlow || a.autoCSlow != b.autoCSlow || a.rSeries != b.rSeries ||
                 a.rsComp != b.rsComp || a.rsRange != b.rsRange || a.vp != b.vp || a.filter != b.filter ||
                 a.clipping != b.clipping || a.remote != b.remote;
  // Without an interface, the monitor and noise readings also count as changes.
  if (NoInterface()) changed = changed || a.vMonitor != b.vMonitor || a.iMonitor != b.iMonitor || a.noise != b.noise;
  return changed;
}

void CompareState(StrRef reply) {
  // Prints only when a traced field differs from the last printed state, then records the new
  // state.
  if (!Changed(ActiveState_Ymp400, d.old)) return;
  WriteLine_TermIO(Text("received : " + TimeText() + " - \"" + Str(reply) + "\""));
  d.old = ActiveState_Ymp400;
}

void WriteError(StrRef reply) {
  std::string text = "YMP400 error - " + TimeText() + ": ";
  const Ymp400Error e = Comm_Ymp400.error;
  switch (e) {
    case Ymp400Error::None: text += "none"; break;
    case Ymp400Error::Unrecognised:
      text += "unknown command: ";
      text += Length_Strings(reply) > 0 ? "\" " + Str(reply) + "\" " : std::string("empty");
      break;
    case Ymp400Error::Parameter: text += "parameter error: \"" + Str(reply) + "\""; break;
    case Ymp400Error::Overflow: text += "overflow"; break;
    case Ymp400Error::Detached: text += "detached"; break;
    case Ymp400Error::Timeout: text += "timeout"; break;
    default: text += "unknown"; break;
  }
  WriteLine_TermIO(Text(text));
  // For an unknown command, the recent sends are printed so the rejected one can be found among
  // them.
  if (e == Ymp400Error::Unrecognised) {
    WriteHistory();
    WriteLn_TermIO();
  }
}

// Fits the dialog filter's signature but ignores its arguments; it only serves the link.
void PollFilter(TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) { Poll_USB_Loop_Ymp400Ampl(false); }

// One main-loop poll in which the event filter only drives the link. The
// loop polls for events (and calls the filter) only once per poll increment
// of real time, so the link is served here on every turn all the same: a
// wait must not hang on the dialog loop's pace. The turn ends with a short
// pause, so that a wait neither misses the replies nor spins.
bool PollEventLoop() {
  // The filter is swapped in for this one poll and then restored, so the dialog loop keeps its own
  // filter afterwards.
  const FilterProc_ModDialog previous = UserEventFilter_ModDialogTools;
  UserEventFilter_ModDialogTools = PollFilter;
  const bool result = Poll_ModDialogLoop();
  UserEventFilter_ModDialogTools = previous;
  if (Count_FdWatch() > 0) Dispatch_FdWatch(0, -1);
  Poll_USB_Loop_Ymp400Ampl(false);
  clock.wait(kTurn);
  return result;
}

// A "Retry" (button 3) to act on: a person's always, an unanswered one only
// a few times.
bool Repeat(int32_t answer, int32_t& repeats) {
  // Button 3 is the "Retry" position that every Choice_Alert here is given.
  if (answer != 3) return false;
  if (!AnsweredByDefault_Responder()) return true;
  // With kMostRepeats at 3, the first two default Retries repeat; the third sets goOnWithout and
  // returns false.
  if (++repeats < kMostRepeats) return true;
  d.goOnWithout = true;
  WriteAlertLine_TermIO(StrRef("YMP400: no answer to the question - running without amplifier control."));
  return false;
}

// Waits until `received` is set by a reply, polling the link and the main
// loop; FALSE at the deadline.
bool WaitFor(const bool& received, double seconds) {
  // The link is polled before the flag is checked, so a reply that is already waiting counts; the
  // deadline is checked before each main-loop turn.
  const double deadline = Now() + seconds;
  for (;;) {
    Poll_USB_Loop_Ymp400Ampl(false);
    if (received) return true;
    if (Now() >= deadline) return false;
    PollEventLoop();
  }
}

bool WaitForMode() {
  Ymp400CommStatus& c = Comm_Ymp400;
  Send_Ymp400Ampl(StrRef("get_mode"));
  c.modeReceived = false;
  c.error = Ymp400Error::None;
  // waitQuery tells the reply handler which answer is awaited; it is set back to None whether the
  // wait succeeds or not.
  c.waitQuery = Ymp400WaitQuery::Mode;
  const bool ok = WaitFor(c.modeReceived, d.timeout);
  if (!ok) {
    // A timeout only writes a terminal line; callers see false and the Timeout error.
    c.error = Ymp400Error::Timeout;
    WriteAlertLine_TermIO(StrRef("## YMP400 communication error: timeout while inquiring mode! ## "));
  }
  c.waitQuery = Ymp400WaitQuery::None;
  return ok;
}

bool WaitForExtStim(std::string& message) {
  Ymp400CommStatus& c = Comm_Ymp400;
  Send_Ymp400Ampl(StrRef("get_extstim"));
  c.extStimReceived = false;
  c.error = Ymp400Error::None;
  c.waitQuery = Ymp400WaitQuery::Mode;
  const bool ok = WaitFor(c.extStimReceived, d.timeout);
  if (!ok) {
    c.error = Ymp400Error::Timeout;
    // The text goes back to the caller for its alert instead of going to the terminal.
    message = "YMP400 communication error: timeout while inquiring EXT. STIM.!";
  }
  c.waitQuery = Ymp400WaitQuery::None;
  return ok;
}

// "Abort" (FALSE) or "Retry" (TRUE) on a problem the user must mend.
bool AbortOrRetry(const std::string& message, int32_t& repeats) {
  Beep_Alert();
  // Any answer other than a repeated Retry deactivates the driver.
  const int32_t answer = Choice_Alert(Text(message), StrRef(""), StrRef("Abort"), StrRef("Retry"), 3);
  if (Repeat(answer, repeats)) return true;
  d.active = false;
  return false;
}

bool VerifyMode() {
  if (NoInterface()) return true;
  int32_t repeats = 0;
  // Loops until the unit reports VC. Each Retry asks for the mode again; Abort, or the limit on
  // unanswered questions, returns false.
  while (ActiveState_Ymp400.mode != Ymp400Mode::VC) {
    if (!AbortOrRetry("Please switch the YMP400 to VC-mode.", repeats)) return false;
    WaitForMode();
  }
  return true;
}

bool StimulusOn() { return ActiveState_Ymp400.extStim != Ymp400ExtStim::Off; }

// The window's external-stimulus choice with an interface: the 20e-6 scale.
void SendStimFilter() {
  char line[kLine_Ymp400] = {};
  ExtStimCommand_Ymp400Commands(1, NoInterface(), line);
  Send_Ymp400Ampl(line);
  Poll_USB_Loop_Ymp400Ampl(false);
}

// With measure set, the wiring is tested by measuring the gain from the stimulus DAC to the
// voltage ADC; without it, only the EXT. STIM setting is checked. After each alert the setting is
// asked for again, and the loop repeats until the check passes or the user gives up.
bool VerifyStimFactor(bool measure) {
  if (NoInterface()) return true;
  int32_t repeats = 0;
  for (;;) {
    std::string message;
    if (StimulusOn()) {
      if (!measure) return true;
      const SettingsRecord& s = Settings_Setup;
      const double gain = Gain_ADMeasure(s.HoldOut, s.VoltageIn, 0.1, 50e-6);
      if (gain < 0.9 || WriteDebug_Ymp400Ampl > 0) {
        WriteString_TermIO(StrRef("gain [V-monitor] = "));
        WriteReal_TermIO(gain, 11, 2);
        WriteLn_TermIO();
      }
      // The gain must exceed 0.9: a gain of 0.95 passes, while 0.5 is printed and raises the
      // wiring alert.
      if (gain > 0.9) return true;
      message = "The stimulus output DAC[" + std::to_string(s.HoldOut) + "] is not connected to \"EXTERNAL INPUT\"; or\n" +
                "the voltage input ADC[" + std::to_string(s.VoltageIn) + "] is not connected to \"VOLTAGE MONITOR\".";
    } else if (!RemoteModel()) {
      // Only the local model needs the user to move the switch; the remote model gets no message,
      // because the program turns the stimulus on below.
      message = "The \"EXT. STIM\" switch cannnot be \"off\".Please switch it to an active position.";
    }
    if (!message.empty()) {
      // With alerts off, the problem is logged and the check counts as passed.
      if (!ShowAlerts_Ymp400Ampl) {
        WriteAlertLine_TermIO(Text(message));
        return true;
      }
      if (!AbortOrRetry(message, repeats)) return false;
    }
    // No command is sent while the unit reports itself busy.
    if (RemoteModel() && !StimulusOn() && !Comm_Ymp400.busy) SendStimFilter();
    std::string timeout;
    // A timeout on the new inquiry also offers Abort or Retry, sharing the same repeat count.
    if (!WaitForExtStim(timeout) && !AbortOrRetry(timeout, repeats)) return false;
  }
}

bool ResetAndWaitForCompletion(std::string& message) {
  // Pending link data is discarded so that old replies cannot satisfy the wait.
  Flush_Ymp400_USB();
  Send_Ymp400Ampl(StrRef("soft_reset"));
  // The ext-stim reply is what marks the reset as complete; with an interface, the stimulus scale
  // is set right after the reset.
  if (!NoInterface()) Send_Ymp400Ampl(StrRef("set_extstim 20e-6"));
  Ymp400CommStatus& c = Comm_Ymp400;
  c.waitQuery = Ymp400WaitQuery::Mode;
  message.clear();
  bool ok = false;
  // There are at most four rounds of timeout/4, so the default 20 s gives four 5 s rounds; between
  // rounds the ext-stim command is sent again.
  for (int32_t attempt = 1; !ok; ++attempt) {
    const double deadline = Now() + d.timeout / 4.0;
    while (!ok) {
      PollEventLoop();
      if (c.extStimReceived) {
        ok = true;
        break;
      }
      SetWatchCursor_Mouse();
      if (Now() > deadline) break;
      // Together with PollEventLoop's own kTurn pause, each turn lasts about 10 ms.
      clock.wait(0.01 - kTurn);
    }
    if (ok) break;
    if (attempt == 4) {
      c.error = Ymp400Error::Timeout;
      message = "YMP400 communication error: timeout while waiting for YMP400 reset!";
      break;
    }
    Send_Ymp400Ampl(StrRef("set_extstim 20e-6"));
  }
  c.waitQuery = Ymp400WaitQuery::None;
  return ok;
}

bool SetInitialState(bool remote, std::string& message) {
  // The reply flags are cleared before the queries go out, so only replies to this start set them.
  InitComm_Ymp400Reply();
  if (remote) {
    if (!ResetAndWaitForCompletion(message)) return false;
  } else {
    // In local mode the knob values are read, and later they become the baseline for
    // SuperviseHolding.
    Send_Ymp400Ampl(StrRef("get_vhold"));
    Send_Ymp400Ampl(StrRef("get_ihold"));
    Send_Ymp400Ampl(StrRef("get_vp"));
  }
  for (const char* query : {"get_revision", "get_mode", "get_extstim", "get_serialno"}) Send_Ymp400Ampl(StrRef(query));
  Ymp400CommStatus& c = Comm_Ymp400;
  c.waitQuery = Ymp400WaitQuery::Mode;
  message.clear();
  const double deadline = Now() + d.timeout;
  for (;;) {
    PollEventLoop();
    // Waits for the mode, ext-stim and serial replies; the revision is not waited for.
    if (c.modeReceived && c.extStimReceived && c.serialReceived) break;
    SetWatchCursor_Mouse();
    if (Now() > deadline) {
      c.error = Ymp400Error::Timeout;
      message = "YMP400 communication error: timeout while reading from YMP400!";
      c.waitQuery = Ymp400WaitQuery::None;
      return false;
    }
  }
  c.waitQuery = Ymp400WaitQuery::None;
  Ymp400State& s = ActiveState_Ymp400;
  // Only a local start takes the knobs as found and insists on VC mode.
  if (!remote) {
    s.expectedVHold = s.vHold;
    s.expectedIHold = s.iHold;
    s.expectedVp = s.vp;
    if (WriteDebug_Ymp400Ampl > 0) WriteHoldState_Ymp400Ampl();
    if (!VerifyMode()) return false;
  }
  if (!VerifyStimFactor(true)) return false;
  if (remote) {
    // In remote mode the holding values are zeroed only after every check has passed.
    Send_Ymp400Ampl(StrRef("set_vhold 0.0"));
    Send_Ymp400Ampl(StrRef("set_ihold 0.0"));
    Send_Ymp400Ampl(StrRef("set_vp 0.0"));
  }
  return true;
}

// Returns true on success and also when the user chose to go on without control; in that case
// d.active is false.
bool InitYmp400(bool remote, StrRef firstButton) {
  if (WriteDebug_Ymp400Ampl >= 1) WriteLine_TermIO(Text(std::string(63, '-')));
  d.ignoreMode = NoInterface();
  d.active = true;
  d.goOnWithout = false;
  const CursorShape cursor = GetCursorShape_Mouse();
  InitComm_Ymp400Reply();
  Flush_Ymp400_USB();
  int32_t repeats = 0;
  bool result = false;
  for (;;) {
    SetWaitCursor_Mouse();
    clock.wait(d.powerUp);
    if (WriteDebug_Ymp400Ampl > 0) WriteLine_TermIO(StrRef("Initialize YMP400"));
    if (!SetRemote_Ymp400Ampl(remote)) {
      Beep_Alert();
      const int32_t answer = Choice_Alert(StrRef("YMP400 communication failed!  Please, check power and connections."),
                                          firstButton, StrRef(kDemo), StrRef("Retry"), 3);
      if (Repeat(answer, repeats)) continue;
      d.active = false;
      // Answer 1, the caller's first button, fails the start; the demo choice returns true with
      // the driver inactive.
      result = answer != 1;
      break;
    }
    std::string message;
    for (;;) {
      if (SetInitialState(remote, message)) {
        result = true;
        break;
      }
      if (d.goOnWithout) {
        d.active = false;
        result = true;
        break;
      }
      // An empty message means the user aborted a check rather than a wait timing out, so the
      // start fails with no further question.
      if (message.empty()) {
        result = false;
        break;
      }
      Beep_Alert();
      const int32_t answer = Choice_Alert(Text(message), firstButton, StrRef(kDemo), StrRef("Retry"), 3);
      if (Repeat(answer, repeats)) continue;
      d.active = false;
      result = answer != 1;
      break;
    }
    // The outer loop repeats only through the continue on a Retry after the remote command failed.
    break;
  }
  SetCursorShape_Mouse(cursor);
  return result;
}

void ApplySwitchFiles() {
  if (Exists_TellTaleFile(StrRef("Y400Debug.On"))) {
    const long level = std::lround(Number_TellTaleFile(StrRef("Y400Debug.On")));
    // A file number of 2 selects level 2, 3 selects level 0, and any other number selects level 1;
    // for example, 1.6 rounds to 2.
    WriteDebug_Ymp400Ampl = level == 2 ? 2 : level == 3 ? 0 : 1;
  } else {
    WriteDebug_Ymp400Ampl = 0;
  }
  d.delayFromFile = Exists_TellTaleFile(StrRef("Y400Delay.On"));
  // A delay taken from the file also keeps Initialize_Ymp400Ampl from replacing it by the
  // revision's delay.
  if (d.delayFromFile) SetSendDelay_Ymp400Ampl(Number_TellTaleFile(StrRef("Y400Delay.On")));
}

// The mode window's poll: the link is served and, with an interface and
// the local model, the program follows the unit while the window is open;
// TRUE once the modes agree. A pass that finds them apart pauses a turn, so
// the window's loop neither spins nor holds still the clock the link is
// paced on.
bool CompareAndSetMode() {
  Poll_USB_Loop_Ymp400Ampl(false);
  const bool local = Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  // With the local model and an interface, the program takes the unit's mode; with the remote
  // model it waits for the unit.
  if (!NoInterface() && local && !CompareMode_Ymp400Ampl()) {
    const bool unitInVC = ActiveState_Ymp400.mode == Ymp400Mode::VC;
    TakeRecordingMode_Ymp400Ampl(unitInVC ? RecordingMode::WholeCell : RecordingMode::CClamp);
  }
  const bool agree = CompareMode_Ymp400Ampl();
  if (!agree) clock.wait(kTurn);
  return agree;
}

// The mode-mismatch window: 0 when it cannot be shown, 1 "Break", 2 take
// the unit's mode, 3 the modes came to agree (or a quit ended it). With the
// remote model it waits for the unit or the user; with the local model the
// program follows the unit.
int32_t ModeAlert() {
  static const char* const kModeTexts[] = {"\"VC\"", "\"CC\"", "\"LFVC-100\"", "\"LFVC-30\"",
                                           "\"LFVC-10\"", "\"LFVC-3\"", "\"LFVC-1\""};
  const auto unit = static_cast<uint8_t>(ActiveState_Ymp400.mode);
  // A mode value beyond the seven texts shows as Unknown.
  const std::string unitMode = unit < 7 ? kModeTexts[unit] : " Unknown";
  const RecordingMode mode = State_Amplifier.recordingMode;
  // Recording modes up to 3, other than CClamp, count as voltage clamp, the same rule
  // CompareMode_Ymp400Ampl applies.
  const std::string programMode = mode == RecordingMode::CClamp              ? "current clamp"
                                  : static_cast<uint8_t>(mode) <= 3 ? "voltage clamp"
                                                                             : " Unknown";
  const bool remote = RemoteModel();
  const std::string instruction =
      remote ? "Waiting for YMP400 to switch mode..." : "You must set either the YMP400 or " + ProgramName() + ":";
  const std::string middle = remote ? std::string() : "set " + ProgramName().substr(0, 16);
  // waitQuery is Mode only while the window is open.
  Comm_Ymp400.waitQuery = Ymp400WaitQuery::Mode;
  const int32_t answer = ModeAlert_Ymp4Dialog(Text(unitMode), Text(programMode), Text(instruction), StrRef("Break"),
                                              Text(middle), remote ? 0 : 2, remote, remote, CompareAndSetMode);
  Comm_Ymp400.waitQuery = Ymp400WaitQuery::None;
  return answer;
}

// A question nobody answered: after a few the mode is left unsupervised, as
// "Ignore" would leave it, rather than asked at every step for ever.
bool GiveUpAsking(int32_t& repeats) {
  // Only default answers count, so a person's answer never ends the asking; the third unanswered
  // question sets ignoreMode.
  if (!AnsweredByDefault_Responder() || ++repeats < kMostRepeats) return false;
  d.ignoreMode = true;
  WriteAlertLine_TermIO(StrRef("YMP400: no answer to the mode question - its mode is no longer supervised."));
  return true;
}

void SuperviseMode() {
  // Starting true skips the questions entirely and goes straight to adopting the unit's mode.
  bool takeUnitMode = d.alwaysSync || !ShowAlerts_Ymp400Ampl;
  int32_t repeats = 0;
  while (!CompareMode_Ymp400Ampl() && !takeUnitMode) {
    if (RemoteModel()) {
      SetWatchCursor_Mouse();
      // With the remote model, the unit gets silentWait (8 s by default) to switch by itself
      // before anyone is asked.
      const double deadline = Now() + d.silentWait;
      while (!CompareMode_Ymp400Ampl() && Now() < deadline) PollEventLoop();
    }
    if (CompareMode_Ymp400Ampl()) break;
    Beep_Alert();
    const int32_t answer = ModeAlert();
    if (answer == 0) {
      OK_Alert(StrRef("An unexpected error occurred."));
      d.active = false;
      break;
    }
    if (answer == 2) {
      takeUnitMode = true;
      break;
    }
    if (answer == 3) {
      // A quit ended the window: the question waits for no one.
      if (State_StimBase.runStatus > RunStatus::Break || Terminated_MacEnv) break;
      if (!CompareMode_Ymp400Ampl() && GiveUpAsking(repeats)) break;
      continue;
    }
    const int32_t choice =
        Choice_Alert(Text("Do you want to:\n    - Ignore YMP400 mode settings; or \n    - Always syncronize " + ProgramName() + " to YMP400."),
                     StrRef("Ignore"), StrRef("Always Sync"), StrRef("Cancel"), 3);
    if (choice == 1) {
      d.ignoreMode = true;
      break;
    }
    if (choice == 2) {
      d.alwaysSync = true;
      takeUnitMode = true;
      break;
    }
    // "Cancel", or no choice at all, asks again on the next pass unless the limit on unanswered
    // questions is reached.
    if (GiveUpAsking(repeats)) break;
  }
  // The program changes its own mode only when asked to take the unit's mode and the driver is
  // still active: a unit in VC gives WholeCell, and any other unit mode gives CClamp.
  if (!takeUnitMode || !d.active) return;
  const bool unitInVC = ActiveState_Ymp400.mode == Ymp400Mode::VC;
  const RecordingMode mode = State_Amplifier.recordingMode;
  if (!unitInVC && mode != RecordingMode::CClamp) TakeRecordingMode_Ymp400Ampl(RecordingMode::CClamp);
  if (unitInVC && mode == RecordingMode::CClamp) TakeRecordingMode_Ymp400Ampl(RecordingMode::WholeCell);
}

void SuperviseHolding() {
  Ymp400State& s = ActiveState_Ymp400;
  // VHold and Vp may drift 5 mV; the allowed IHold drift is 500 pA in the low-gain range and 5 pA
  // otherwise.
  const double iLimit = IsLowGain_Ymp400Commands(s.gain) ? 5e-10 : 5e-12;
  const bool moved = std::fabs(s.vHold - s.expectedVHold) > 0.005 || std::fabs(s.iHold - s.expectedIHold) > iLimit ||
                     std::fabs(s.vp - s.expectedVp) > 0.005;
  // A move inside the quiet period is not alerted. After an alert the current values become the
  // new baseline, so one turn of a knob raises one alert.
  if (!moved || Now() <= d.nextAlertTime) return;
  WriteHoldState_Ymp400Ampl();
  Beep_Alert();
  Choice_Alert(StrRef("The 3 knobs for VHold, IHold, and VP should not be used!"), StrRef(""), StrRef(""), StrRef("Ok"), 3);
  s.expectedVHold = s.vHold;
  s.expectedIHold = s.iHold;
  s.expectedVp = s.vp;
  d.nextAlertTime = Now() + d.noAlertPeriod;
}

void RemoteAgain() { SetRemote_Ymp400Ampl(true); }

// The second alert button is labelled as demo mode.
bool Initialize(bool remote, StrRef exitLabel) { return Initialize_Ymp400Ampl(remote, exitLabel, StrRef(kDemo)); }

}  // namespace

void InstallClock_Ymp400Ampl(const Clock_Ymp400Ampl& c) {
  // A null entry falls back to real time, so a partial clock can still be installed.
  clock.now = c.now != nullptr ? c.now : GetTime_RealTime;
  clock.wait = c.wait != nullptr ? c.wait : Wait_RealTime;
}

// shutdown and the other unset entries stay null, so the dispatcher's shutdown reaches only
// shutdownHardware for this driver.
Ymp4Driver Driver_Ymp400Ampl() {
  Ymp4Driver driver;
  driver.periodicTask = PeriodicTask_Ymp400Ampl;
  driver.initialize = Initialize;
  driver.initVariables = InitVariables_Ymp400Ampl;
  driver.shutdownHardware = ShutdownHardware_Ymp400Ampl;
  driver.initModule = InitModule_Ymp400Ampl;
  driver.clipping = GetClipping_Ymp400Ampl;
  driver.getGain = GetGain_Ymp400Ampl;
  driver.getFilter = GetFilter_Ymp400Ampl;
  driver.getCSlow = GetCSlow_Ymp400Ampl;
  driver.getRSeries = GetRSeries_Ymp400Ampl;
  driver.getRsValue = GetRsValue_Ymp400Ampl;
  driver.bandwidthToEnum = BandwidthToEnum_Ymp400Ampl;
  driver.setFilter = SetFilter_Ymp400Ampl;
  driver.setGain = SetGain_Ymp400Ampl;
  driver.setMode = SetMode_Ymp400Ampl;
  driver.resync = Resync_Ymp400Ampl;
  driver.setCFast = SetCFast_Ymp400Ampl;
  driver.setCFastTau = SetCFastTau_Ymp400Ampl;
  driver.setCSlow = SetCSlow_Ymp400Ampl;
  driver.setCSlowRange = SetCSlowRange_Ymp400Ampl;
  driver.setRSeries = SetRSeries_Ymp400Ampl;
  driver.setRsValue = SetRsValue_Ymp400Ampl;
  driver.setRsMode = SetRsMode_Ymp400Ampl;
  driver.setStimFilter = SetStimFilter_Ymp400Ampl;
  driver.setLFVCMode = SetLFVCMode_Ymp400Ampl;
  driver.setLFVCHold = SetLFVCHold_Ymp400Ampl;
  driver.reset = Reset_Ymp400Ampl;
  driver.autoCFast = AutoCFast_Ymp400Ampl;
  driver.autoCSlow = AutoCSlow_Ymp400Ampl;
  return driver;
}

void InitModule_Ymp400Ampl() {
  // The full reset also clears alwaysSync, which starts and InitVariables_Ymp400Ampl keep.
  d = Driver{};
  WriteDebug_Ymp400Ampl = 0;
  ShowAlerts_Ymp400Ampl = true;
  InitComm_Ymp400Reply();
  StateAfterHardReset_Ymp400Reply();
  d.old = ActiveState_Ymp400;
  Hooks_Ymp400Reply hooks;
  hooks.remoteAgain = RemoteAgain;
  hooks.remoteModel = RemoteModel;
  // These hooks let the reply module ask for remote mode again, read the model, and show the
  // soft-reset window.
  hooks.softReset = SoftResetWindow_Ymp400Ampl;
  InstallHooks_Ymp400Reply(hooks);
  InitModule_Ymp400_USB();
}

void InitVariables_Ymp400Ampl() {
  d.active = false;
  d.localChosen = false;
  Board_Y5AD.amplKind = 1;
  // The board version defaults to 'C' unless the switch file gives one; the file's value also goes
  // into the settings.
  d.serialNumber[6] = '\0';
  Board_Y5AD.boardVersion = 'C';
  d.historyCount = 0;
  WriteDebug_Ymp400Ampl = 0;
  ApplySwitchFiles();
  char version = 0;
  if (GetBoardVersionFromFile_Ymp4(version)) {
    Settings_Setup.AmplVersion = version;
    Board_Y5AD.boardVersion = version;
  }
  State_Y5AD.amplKind = Board_Y5AD.amplKind;
  InitComm_Ymp400Reply();
  StateAfterHardReset_Ymp400Reply();
  d.old = ActiveState_Ymp400;
}

bool Initialize_Ymp400Ampl(bool remote, StrRef firstButton, StrRef secondButton) {
  // A start while inactive first closes the hardware through the amplifier module.
  if (!d.active) ShutdownHardware_Amplifier();
  InitVariables_Ymp400Ampl();
  d.modeMustBeSet = false;
  d.maxInquire = kInquiries_Ymp400;
  if (NoInterface()) {
    // Without an interface, a local start leaves the clamp mode to be set later through
    // TakeModeMustBeSet_Ymp400Ampl.
    d.modeMustBeSet = !remote;
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  }
  int32_t repeats = 0;
  while (!Initialize_Ymp400_USB(d.sendDelay, 0, WriteDebug_Ymp400Ampl == 2)) {
    d.active = false;
    Beep_Alert();
    const int32_t answer = Choice_Alert(StrRef("YMP400: USB communication failed!  Please, check power and connections."),
                                        firstButton, secondButton, StrRef("Retry"), 3);
    if (Repeat(answer, repeats)) continue;
    // The first button fails the start; any other answer returns true with the driver inactive.
    return answer != 1;
  }
  // Any AD-board setting beyond None is refused before the interface is checked.
  if (Settings_Setup.ADBoard > static_cast<uint8_t>(InterfaceType::None)) {
    OK_Alert(StrRef("unknown AD-board."));
    return false;
  }
  if (!NoInterface() && !CheckADBoard_Amplifier()) return false;
  Board_Y5AD.amplKind = 1;
  State_Y5AD.amplKind = 1;
  if (!InitYmp400(remote, firstButton)) return false;
  // Without a serial reply, or once the unit has been given up, the start still succeeds but
  // prints no identity.
  if (!d.active || !Comm_Ymp400.serialReceived) return true;
  const Ymp400State& s = ActiveState_Ymp400;
  Assign_Strings(d.serialNumber, StrRef::FromC(s.serialNumber));
  char version = 0;
  // The version comes from the switch file first, otherwise from the serial's character at index
  // 6; for "ABCDEFG12", that is 'G'.
  if (GetBoardVersionFromFile_Ymp4(version)) {
    Board_Y5AD.boardVersion = version;
  } else if (std::strlen(s.serialNumber) > 6) {
    Board_Y5AD.boardVersion = s.serialNumber[6];
  }
  d.serialNumber[6] = '\0';
  WriteLn_TermIO();
  WriteLine_TermIO(Text(std::string("YMP400 serial number:      ") + s.serialNumber));
  WriteLine_TermIO(Text(std::string("YMP400 firmware revision:  ") + s.revision));
  // The send delay follows the firmware revision unless a switch file fixed it.
  if (!d.delayFromFile) SetSendDelay_Ymp400Ampl(DelayOfRevision_Ymp400Ampl(StrRef::FromC(s.revision)));
  return true;
}

void ShutdownHardware_Ymp400Ampl() {
  // Only an active unit in remote mode, on an open and connected link, is put back to VC and local
  // mode before the link closes.
  if (d.active && ActiveState_Ymp400.remote && IsOpen_Ymp400_USB() && IsConnected_Ymp400_USB()) {
    if (ActiveState_Ymp400.mode != Ymp400Mode::VC) Send_Ymp400Ampl(StrRef("set_mode vc"));
    SetRemote_Ymp400Ampl(false);
  }
  Shutdown_Ymp400_USB();
  d.active = false;
}

bool GetClipping_Ymp400Ampl() { return ActiveState_Ymp400.clipping; }

bool IsActive_Ymp400Ampl() { return d.active; }

void Send_Ymp400Ampl(StrRef text) {
  char line[kLine_Ymp400] = {};
  // Text is cut to kLine_Ymp400 - 1 characters, so the zeroed buffer stays terminated.
  Assign_Strings(line, text.view().substr(0, kLine_Ymp400 - 1));
  if (WriteDebug_Ymp400Ampl == 1) WriteLine_TermIO(Text("appending: " + TimeText() + " - \"" + line + "\""));
  Send_Ymp400Reply(StrRef::FromC(line));
  PushHistory(StrRef::FromC(line));
}

// Each pass gives the USB layer the next command from the reply module, which can be a rotating
// inquiry when inquire is set, and takes back at most one reply. Passes continue while replies
// keep arriving, so a burst is drained within one call.
void Poll_USB_Loop_Ymp400Ampl(bool inquire) {
  if (!d.active) return;
  Ymp400CommStatus& c = Comm_Ymp400;
  for (;;) {
    Line command = {};
    NextCommandWhenEmpty_Ymp400Reply(inquire, NoInterface(), command);
    bool detached = false, overflow = false, accepted = false;
    Line reply = {};
    PeriodicTask_Ymp400_USB(detached, overflow, StrRef::FromC(command), accepted, reply);
    if (detached) {
      const StrRef text(" ## The YMP400 was detached from the USB bus! ## ");
      WriteAlertLine_TermIO(text);
      OK_Alert(text);
    }
    if (overflow) WriteAlertLine_TermIO(StrRef(" ## YMP400 input buffer overflow! ## "));
    if (accepted) {
      PushHistory(StrRef::FromC(command));
      // The index wraps modulo maxInquire, and the max with 1 keeps a zero count from dividing by
      // zero; with 4 inquiries it runs 0, 1, 2, 3, 0.
      c.inquiryIndex = (c.inquiryIndex + 1) % std::max<int32_t>(d.maxInquire, 1);
    }
    const bool got = reply[0] != '\0';
    if (got) {
      HandleInput_Ymp400Reply(StrRef::FromC(reply));
      if (WriteDebug_Ymp400Ampl == 1) CompareState(StrRef::FromC(reply));
    }
    if (WriteDebug_Ymp400Ampl > 0 && c.error != Ymp400Error::None) WriteError(StrRef::FromC(reply));
    const auto e = static_cast<uint8_t>(c.error);
    // Error codes 1, 2, and 5 and above are cleared after each pass; the others stay set for the
    // waiting code to see.
    if (e == 1 || e == 2 || e >= 5) c.error = Ymp400Error::None;
    // A command that arrives while the unit is busy is reported once, and the flag is then
    // cleared.
    if (c.busy && c.commandQueued) {
      WriteAlertLine_TermIO(StrRef("## YMP400 is busy performing a prolonged action!  ## "));
      WriteAlertLine_TermIO(StrRef("## YMP400 parameters can presently not be changed ## "));
      WriteHistory();
      c.commandQueued = false;
    }
    if (!got || !d.active) break;
  }
  c.commandQueued = false;
}

void SetSendDelay_Ymp400Ampl(double seconds) {
  d.sendDelay = seconds;
  SetSendDelay_Ymp400_USB(seconds);
}

double GetSendDelay_Ymp400Ampl() { return d.sendDelay; }

bool SetRemote_Ymp400Ampl(bool on) {
  Ymp400CommStatus& c = Comm_Ymp400;
  Send_Ymp400Ampl(StrRef(on ? "set_remote on" : "set_remote off"));
  c.remoteReceived = false;
  c.error = Ymp400Error::None;
  c.waitQuery = Ymp400WaitQuery::Remote;
  const bool ok = WaitFor(c.remoteReceived, d.timeout);
  if (!ok) {
    c.error = Ymp400Error::Timeout;
    WriteAlertLine_TermIO(StrRef("## YMP400 communication error: timeout while setting remote mode! ## "));
  }
  c.waitQuery = Ymp400WaitQuery::None;
  return ok;
}

double DelayOfRevision_Ymp400Ampl(StrRef revision) {
  const std::string_view text = revision.view();
  // A revision with a dot after its first character gets the short delay; any other revision is
  // read as a date and gets the short delay only if it is later than the fixed cutoff in the code.
  if (text.size() > 1 && text.find('.', 1) != std::string_view::npos) return 0.01;
  const double date = FromDate_RealTime(revision);
  return date > FromDate_RealTime(StrRef("01-Aug-2012")) ? 0.01 : 0.05;
}

bool CompareMode_Ymp400Ampl() {
  // Without an interface, the modes always count as agreeing.
  if (NoInterface()) return true;
  const auto mode = static_cast<uint8_t>(State_Amplifier.recordingMode);
  const bool unitInVC = ActiveState_Ymp400.mode == Ymp400Mode::VC;
  // CClamp agrees with any unit mode other than VC, LFVC modes included; modes up to 3 need VC;
  // any other recording mode agrees.
  if (mode == static_cast<uint8_t>(RecordingMode::CClamp)) return !unitInVC;
  if (mode <= 3) return unitInVC;
  return true;
}

void WriteHoldState_Ymp400Ampl() {
  const Ymp400State& s = ActiveState_Ymp400;
  auto fixed = [](double value, int width, int decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return std::string(text);
  };
  // Shown in mV and pA as actual/expected; for example, a vHold of 0.0125 prints as "   12.5mV".
  WriteLine_TermIO(Text("VHold= " + fixed(s.vHold * 1e3, 7, 1) + "mV/" + fixed(s.expectedVHold * 1e3, 7, 3) +
                        "mV, IHold= " + fixed(s.iHold * 1e12, 7, 1) + "pA/" + fixed(s.expectedIHold * 1e12, 7, 1) +
                        "pA, Vp= " + fixed(s.vp * 1e3, 7, 1) + "mV/" + fixed(s.expectedVp * 1e3, 7, 1) + "mV"));
}

void PeriodicTask_Ymp400Ampl() {
  // The link is polled, with inquiries, even during acquisition; only the supervision below waits
  // until acquisition ends.
  Poll_USB_Loop_Ymp400Ampl(true);
  if (!d.active || State_StimBase.acquiring) return;
  // When the remote model loses remote mode, the question is asked only until a user picks local,
  // and not again until the next start.
  if (RemoteModel() && !d.localChosen && !ActiveState_Ymp400.remote) {
    Beep_Alert();
    const int32_t answer = Choice_Alert(StrRef("The YMP400 is not in REMOTE mode anymore!"), StrRef("Deactivate"),
                                        StrRef("Set Local"), StrRef("Set Remote"), 3);
    // "Set Local" restarts in local mode.
    if (answer == 2) {
      d.localChosen = true;
      InitYmp400(false, StrRef(""));
      return;
    }
    // "Deactivate", or any answer other than "Set Remote", turns the driver off.
    if (answer != 3) {
      d.active = false;
      return;
    }
    InitYmp400(true, StrRef(""));
    if (!d.active) return;
  }
  // Without an interface, there is nothing to supervise; the state is only synced to the program.
  if (NoInterface()) {
    SyncStateToQB_Ymp400Ampl();
    return;
  }
  if (Status_JVT() == InterfaceState::Closed) {
    d.active = false;
    return;
  }
  const CursorShape cursor = GetCursorShape_Mouse();
  // "Ignore" leaves the clamp mode to the user; the unit's other reports
  // still reach the window, and its holding knobs are still watched.
  if (!d.ignoreMode) SuperviseMode();
  if (d.active) VerifyStimFactor(false);
  if (d.active) SuperviseHolding();
  if (d.active) SyncStateToQB_Ymp400Ampl();
  SetCursorShape_Mouse(cursor);
}

bool TakeModeMustBeSet_Ymp400Ampl() {
  // Reads the flag and clears it, so each start hands it out at most once.
  const bool set = d.modeMustBeSet;
  d.modeMustBeSet = false;
  return set;
}
