/*
 * Drives a YMP4-family amplifier, or its OVZ4 variant, by strobing digital words onto its lines
 * and reading its state back from the monitor's digital input word. Initialize_Ymp4Ampl checks the
 * interface, runs the remote handshake in InitYmp4, works out the board version and checks the
 * stimulus path. After that, PeriodicTask_Ymp4Ampl watches remote mode and supervises the clamp
 * mode, asking the user whenever the program and the amplifier disagree. The gain, filter and mode
 * setters write only while the driver is active and the remote model is configured, and each one
 * reads the port back afterwards. The file-scope Driver record holds the active flag and the
 * user's choices, which all of these routines share.
 */
#include "amplifier/Ymp4Ampl.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "amplifier/Ymp4Base.h"
#include "amplifier/Ymp4Dialog.h"
#include "amplifier/Ymp4Log.h"
#include "amplifier/YmpInit.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <cstdio>
#include <cstring>
#include <string>

// Window selections: SetGain reads gainIndex, while GetFilter and BandwidthToEnum write
// filterIndex.
WindowLists_Ymp4Ampl Lists_Ymp4Ampl;
// This flag and SearchMode are cleared and set again by every CompareMode_Ymp4Ampl call.
// SetMode_Ymp4Ampl reads them to choose CCFast over CCComm and Search over VC.
bool FastCCMode_Ymp4Ampl = false;
bool SearchMode_Ymp4Ampl = false;

namespace {

// Where nobody answers, a default "Retry" would ask for ever: after this many
// unanswered repeats the program goes on without amplifier control.
constexpr int32_t kMostRepeats = 3;
// Seconds between strobing a word and reading it back; it is also the polling step while the mode
// decodes as Unknown.
constexpr double kWordWait = 0.1;
// Pause before a retry of the remote handshake.
constexpr double kRetryWait = 2.0;
// How long SuperviseMode keeps polling an Unknown mode before it asks the user.
constexpr double kUnknownModeWait = 1.0;

// V/A of gain indices 0..18; 0 at the separators.
constexpr double kGains[19] = {5e6, 1e7,  2e7,  5e7,  1e8,  2e8,  0.0,  5e8,  1e9, 2e9,
                               5e9, 1e10, 2e10, 0.0,  5e10, 1e11, 2e11, 5e11, 1e12};

// active gates every hardware write and is cleared on failure or after unanswered questions.
// writeDebug enables Trace. ignoreMode stops mode supervision. alwaysSync lets the program follow
// the amplifier without asking. illegalMode records which kind of mode window is open.
struct Driver {
  bool active = false;
  bool writeDebug = false;
  bool ignoreMode = false;
  bool alwaysSync = false;
  bool illegalMode = false;
  // The user chose local operation when the amplifier left remote mode: not
  // asked again (at every poll) until the next start.
  bool localChosen = false;
};

// Reset to defaults by InitModule_Ymp4Ampl.
Driver d;
Hooks_Ymp4Ampl hooks;

// The view points into `text`, so a temporary passed in stays valid only until the end of the full
// expression that uses it.
StrRef Text(const std::string& text) { return StrRef(std::string_view(text)); }

bool RemoteModel() { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote); }
bool Ovz4() { return Settings_Setup.AmplVersion == 'D'; }

// The settings field need not be NUL-terminated; strnlen bounds the read, and an empty name falls
// back to the built-in one.
std::string ProgramName() {
  const SettingsRecord& s = Settings_Setup;
  const std::string name(s.ProgramName, strnlen(s.ProgramName, sizeof s.ProgramName));
  return name.empty() ? std::string("Quillbrooke") : name;
}

// The OVZ4 is named as it is.
std::string FixName(std::string text) {
  if (!Ovz4()) return text;
  // Every occurrence is replaced. The search resumes 4 past the match, which is safe because the
  // replacement has the same length.
  for (size_t at = text.find("YMP4"); at != std::string::npos; at = text.find("YMP4", at + 4)) text.replace(at, 4, "OVZ4");
  return text;
}

void Log(const std::string& text) { Append_Ymp4Log(Text(text)); }

void Trace(const char* label, uint16_t word) {
  // Trace output appears only when the debug tell-tale file exists.
  if (!d.writeDebug) return;
  WriteString_TermIO(StrRef::FromC(label));
  WriteSet16_TermIO(word, 16);
  WriteLn_TermIO();
}

void Trace(const char* label, uint16_t word, const char* between, uint16_t second) {
  if (!d.writeDebug) return;
  WriteString_TermIO(StrRef::FromC(label));
  WriteSet16_TermIO(word, 16);
  WriteString_TermIO(StrRef::FromC(between));
  WriteSet16_TermIO(second, 16);
  WriteLn_TermIO();
}

// Only a YMP4-family configuration strobes words onto the lines.
void SendBits(uint16_t word) {
  // For any other amplifier kind, the word is dropped silently.
  if (Kind_Amplifier() == AmplifierKind::Ymp4) SendToYmp4_Ymp4Base(word);
}

uint16_t ReadPort() {
  // All monitor channels are sampled before the digital word is taken; the bare DigitalIn_Monitor
  // calls elsewhere skip this refresh.
  AllAdc_Monitor();
  return DigitalIn_Monitor();
}

bool WindowBuilt() { return Window_AmplProcs.built; }

// A "Retry" (button 3) to act on: a person's always, an unanswered one only
// a few times; then the driver gives up control.
bool Repeat(int32_t answer, int32_t& repeats) {
  // Trace: a person's Retry always returns true. Default answers return true for repeats 1 and 2;
  // the third clears active and returns false.
  if (answer != 3) return false;
  if (!AnsweredByDefault_Responder()) return true;
  if (++repeats < kMostRepeats) return true;
  d.active = false;
  WriteAlertLine_TermIO(Text(FixName("YMP4: no answer to the question - running without amplifier control.")));
  return false;
}

// Returns the decoded index and stores its reciprocal, for example index 4 gives 1/1e8 = 1e-8. As
// a side effect it also sets the CC stimulus scale for that index.
uint8_t DecodeGain(uint16_t word, double& destination) {
  Trace("YMP4 - GetGain  : ", word, " -> ", static_cast<uint16_t>(word & 0x1F));
  const uint8_t index = DecodeGain_Ymp4Base(word);
  destination = 1.0 / kGains[index];
  Settings_Setup.CCStimScale = GetCCStimScale_Ymp4Base(index);
  return index;
}

void DoSetGain(uint8_t index) {
  uint16_t step = 0;
  uint16_t range = 0;
  EncodeGain_Ymp4Base(index, step, range);
  Trace("YMP4 - SetGain  : ", step, " - ", range);
  // The step word goes out before the range word.
  SendBits(step);
  SendBits(range);
}

uint8_t DecodeFilter(uint16_t word) {
  Trace("YMP4 - GetFilter: ", word, " -> ", static_cast<uint16_t>(word & 0x7800));
  const uint8_t index = DecodeFilter_Ymp4Base(word);
  ParamChannelRecord& b = Settings_Setup.Bandwidth;
  // The value and the default are both set to the bandwidth the amplifier reports.
  b.value = FilterBandwidth_Ymp4Base(index);
  b.defaultValue = b.value;
  return index;
}

void DoSetFilter(uint8_t index) {
  const uint16_t word = EncodeFilter_Ymp4Base(index);
  Trace("YMP4 - SetFilter: ", word);
  SendBits(word);
}

bool DecodeRemote(uint16_t word) {
  // An inactive driver reports the configured model rather than the port, so the word is ignored.
  if (!d.active) return RemoteModel();
  Trace("YMP4 - GetRemote: ", word, " -> ", static_cast<uint16_t>(word & 0x400));
  return DecodeRemote_Ymp4Base(word);
}

// The word is strobed, the amplifier is given kWordWait, and the telegraph is read back; TRUE only
// if the port shows the requested state.
bool SetRemote(bool on) {
  const uint16_t word = EncodeRemote_Ymp4Base(on);
  Trace("YMP4 - SetRemote: ", word);
  SendBits(word);
  Wait_VexaBoards(kWordWait);
  return DecodeRemote(ReadPort()) == on;
}

Ymp4Mode DecodeMode(uint16_t word) {
  Trace("YMP4 - GetMode  : ", word, " -> ", static_cast<uint16_t>(word & 0xE0));
  return static_cast<Ymp4Mode>(DecodeMode_Ymp4Base(word));
}

void DoSetMode(Ymp4Mode mode) {
  const uint16_t word = EncodeMode_Ymp4Base(static_cast<uint8_t>(mode));
  Trace("YMP4 - SetMode  : ", word);
  SendBits(word);
}

bool GetAndCompareMode(uint16_t word, Ymp4Mode& mode) {
  mode = DecodeMode(word);
  return CompareMode_Ymp4Ampl(mode);
}

// Modes the program can take over directly; TEST and plain CC are not among them.
bool Followable(Ymp4Mode m) {
  return m == Ymp4Mode::Search || m == Ymp4Mode::VC || m == Ymp4Mode::CCComm || m == Ymp4Mode::CCFast;
}

// Moves the program into the amplifier's clamp mode. Plain CC is accepted here as well; TEST and
// Unknown return FALSE.
bool SyncToYmp4(Ymp4Mode mode) {
  if (mode == Ymp4Mode::Search || mode == Ymp4Mode::VC) {
    SetMode_Amplifier(RecordingMode::WholeCell);
    return true;
  }
  if (mode == Ymp4Mode::CC || mode == Ymp4Mode::CCComm || mode == Ymp4Mode::CCFast) {
    SetMode_Amplifier(RecordingMode::CClamp);
    return true;
  }
  return false;
}

// Four remote words, each confirmed by the telegraph; retried on the user's
// word. FALSE only for "Exit".
bool InitYmp4(bool remote, StrRef exitLabel) {
  int32_t repeats = 0;
  for (;;) {
    d.active = true;
    d.ignoreMode = false;
    d.alwaysSync = false;
    Trace("YMP4 - In status: ", ReadPort());
    // The four toggles run in order, and && stops at the first one the telegraph does not confirm.
    if (SetRemote(true) && SetRemote(false) && SetRemote(true) && SetRemote(remote)) break;
    const std::string message = FixName("YMP4 communication failed!  Please, check power and connections.");
    Log(message);
    Beep_Alert();
    const int32_t answer = Choice_Alert(Text(message), exitLabel, StrRef("\"Demo\" Mode"), StrRef("Retry"), 3);
    if (Repeat(answer, repeats)) {
      Wait_VexaBoards(kRetryWait);
      continue;
    }
    // Repeat cleared active after unanswered questions: the program goes on without control
    // instead of exiting.
    if (!d.active) return true;
    d.active = false;
    // Button 1 (the exit label) returns FALSE; "Demo" returns TRUE with the driver inactive.
    return answer != 1;
  }
  // A remote start always begins in voltage clamp.
  if (remote) DoSetMode(Ymp4Mode::VC);
  return true;
}

// The stimulus DA must reach the voltage monitor with a gain near +1.
void CheckStimulusPath() {
  const SettingsRecord& s = Settings_Setup;
  int32_t repeats = 0;
  for (;;) {
    // Measured gain from the hold DA to the voltage-monitor AD. Above 0.9 passes, below -0.9 means
    // reversed scaling, and anything between points to a switched-off or unconnected path.
    const double g = Gain_ADMeasure(s.HoldOut, s.VoltageIn, 1.0, 50e-6);
    if (g > 0.9) return;
    std::string message;
    if (g < -0.9) {
      message = "Stimulus Scaling is set to -0.1.\nPlease switch it to +0.1 !";
    } else {
      WriteString_TermIO(StrRef("gain [V-monitor] = "));
      WriteReal_TermIO(g, 11, 2);
      WriteLn_TermIO();
      message = "Either STIM SCALING is set to OFF; or\nDAC[" + std::to_string(s.HoldOut) +
                "] is not connected to STIM-INPUT; or\nADC[" + std::to_string(s.VoltageIn) +
                "] is not connected to \"Vcomm MONITOR\".";
    }
    Log(message);
    Beep_Alert();
    const int32_t answer = Choice_Alert(Text(message), StrRef(""), StrRef("Continue"), StrRef("Retry"), 3);
    // Only "Continue" leaves at once. A person's other answers re-measure, and default answers are
    // counted toward giving up.
    if (answer == 2) return;
    if (!AnsweredByDefault_Responder()) continue;
    if (++repeats >= kMostRepeats) {
      WriteAlertLine_TermIO(Text(FixName("YMP4: no answer to the stimulus check - going on.")));
      return;
    }
  }
}

void StopTestZuzev() {
  // Runs only if a driver hook is installed.
  const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
  if (h.stopTestZuzev) h.stopTestZuzev();
}

// The mode window closes by itself when the amplifier reaches a mode that
// agrees with the program, or when the kind of disagreement changes: the
// next cycle then asks afresh.
bool ExitModeAlert() {
  Ymp4Mode mode = DecodeMode(ReadPort());
  // A followable mode closes the window either when it was opened for an illegal mode, since the
  // kind has changed, or when the modes now agree. A non-followable mode closes it only if it was
  // opened for a followable one.
  if (Followable(mode)) return d.illegalMode || CompareMode_Ymp4Ampl(mode);
  return !d.illegalMode;
}

// The mode question: 1 "Break", 2 the program takes the amplifier's mode,
// 3 read again.
int32_t ModeAlert(Ymp4Mode mode) {
  // Indexed by the raw mode value; values of 6 and up are shown as Unknown.
  static const char* const kModeTexts[6] = {"\"TEST\"", "\"SEARCH\"", "\"VC\"", "\"CC\" (should be \"CC+Comm\")",
                                            "\"CC+Comm\"", "\"CCFast\""};
  const auto m = static_cast<uint8_t>(mode);
  const std::string amplifierText = m < 6 ? kModeTexts[m] : " Unknown";
  const RecordingMode rec = State_Amplifier.recordingMode;
  // Recording modes up to 3, other than C-Clamp, count as voltage clamp, matching
  // CompareMode_Ymp4Ampl.
  const std::string programText = rec == RecordingMode::CClamp ? "\"C-Clamp\""
                                  : static_cast<uint8_t>(rec) <= 3 ? "voltage clamp"
                                                                   : " Unknown";
  std::string middle;
  std::string instruction;
  int32_t defaultButton = 0;
  // Only a followable mode offers the middle button, which lets the program take the amplifier's
  // mode, as the default. Otherwise the middle label stays empty and there is no default.
  if (Followable(mode)) {
    d.illegalMode = false;
    defaultButton = 2;
    middle = "set " + ProgramName().substr(0, 16);
    instruction = "You must set either the YMP4 or " + ProgramName() + ":";
  } else {
    d.illegalMode = true;
    instruction = "You must set the YMP4 to \"VC\" or \"CC_Comm\"";
  }
  // Texts are cut before FixName runs; the same-length replacement keeps them within the limits.
  instruction = FixName(instruction.substr(0, 80));
  const std::string message = FixName(("YMP4 is set to:  " + amplifierText + "\n" + ProgramName() + " is set to:  " +
                                       programText + "\n    " + instruction)
                                          .substr(0, 128));
  Log(message);
  StopTestZuzev();
  const int32_t shown = ModeAlert_Ymp4Dialog(Text(amplifierText), Text(programText), Text(instruction),
                                             StrRef("Break"), Text(middle), defaultButton, false, false, ExitModeAlert);
  // A zero from the dialog falls back to the plain choice alert; any other result is passed on
  // unchanged.
  if (shown != 0) return shown;
  const int32_t answer = Choice_Alert(Text(message), StrRef("Break"), Text(middle), StrRef("Read again"), defaultButton);
  // Anything but 1 or 2, including a closing window, counts as "Read again".
  return answer == 1 || answer == 2 ? answer : 3;
}

// One supervision of the clamp mode, until the program and the amplifier
// agree, the user lets the mode be, or nobody answers.
void SuperviseMode() {
  // The first comparison uses the last sampled word; later reads go through ReadPort.
  uint16_t word = DigitalIn_Monitor();
  int32_t repeats = 0;
  Ymp4Mode mode = Ymp4Mode::Unknown;
  for (;;) {
    if (GetAndCompareMode(word, mode)) break;
    if (d.writeDebug) Beep_Alert();
    Wait_VexaBoards(kWordWait);
    word = ReadPort();
    if (GetAndCompareMode(word, mode)) break;
    if (mode == Ymp4Mode::Unknown) {
      const double start = GetTime_VexaBoards();
      bool agreed = false;
      // With kWordWait at 0.1 s, this allows about ten reads within the one-second limit.
      while (mode == Ymp4Mode::Unknown && GetTime_VexaBoards() - start < kUnknownModeWait) {
        Wait_VexaBoards(kWordWait);
        word = ReadPort();
        if (GetAndCompareMode(word, mode)) {
          agreed = true;
          break;
        }
      }
      if (agreed) break;
    }
    // The program now follows the amplifier: the comparison sets the CCFast
    // and SEARCH flags of the mode taken.
    if (d.alwaysSync && SyncToYmp4(mode)) {
      GetAndCompareMode(word, mode);
      break;
    }
    Beep_Alert();
    const int32_t r = ModeAlert(mode);
    // The program takes the amplifier's mode. If that mode cannot be followed, for example TEST,
    // the loop asks again without counting a repeat.
    if (r == 2) {
      word = ReadPort();
      mode = DecodeMode(word);
      if (!SyncToYmp4(mode)) continue;
      GetAndCompareMode(ReadPort(), mode);
      break;
    }
    if (r == 1) {
      const std::string question = FixName("Do you want to:\n    - Ignore YMP4 mode settings; or \n    - Always syncronize " +
                                           ProgramName() + " to YMP4.");
      Log(question);
      const int32_t choice = Choice_Alert(Text(question), StrRef("Ignore"), StrRef("Always Sync"), StrRef("Cancel"), 3);
      // "Always Sync" loops, so the next pass syncs without asking. "Ignore" ends supervision in
      // PeriodicTask until ignoreMode is reset.
      if (choice == 2) {
        d.ignoreMode = false;
        d.alwaysSync = true;
        continue;
      }
      if (choice == 1) {
        d.ignoreMode = true;
        GetAndCompareMode(ReadPort(), mode);
        break;
      }
    }
    // "Read again" or "Cancel": nobody answering is not asked for ever.
    if (AnsweredByDefault_Responder() && ++repeats >= kMostRepeats) {
      d.active = false;
      WriteAlertLine_TermIO(Text(FixName("YMP4: no answer to the question - running without amplifier control.")));
      return;
    }
  }
}

}  // namespace

// Both flags are cleared first, so a call that returns FALSE leaves neither set. Example: program
// in C-Clamp with the amplifier in CCFast gives TRUE and FastCCMode set; with the amplifier in VC
// it gives FALSE. Recording modes above 3, other than C-Clamp, agree with any amplifier mode.
bool CompareMode_Ymp4Ampl(Ymp4Mode mode) {
  SearchMode_Ymp4Ampl = false;
  FastCCMode_Ymp4Ampl = false;
  const RecordingMode rec = State_Amplifier.recordingMode;
  if (rec == RecordingMode::CClamp) {
    if (mode == Ymp4Mode::CCFast) {
      FastCCMode_Ymp4Ampl = true;
      return true;
    }
    return mode == Ymp4Mode::CCComm;
  }
  if (static_cast<uint8_t>(rec) <= 3) {
    if (mode == Ymp4Mode::Search) {
      SearchMode_Ymp4Ampl = true;
      return true;
    }
    return mode == Ymp4Mode::VC;
  }
  return true;
}

// The driver table through which the amplifier layer calls this module.
Ymp4Driver Driver_Ymp4Ampl() {
  Ymp4Driver driver;
  driver.bandwidthToEnum = BandwidthToEnum_Ymp4Ampl;
  driver.getFilter = GetFilter_Ymp4Ampl;
  driver.setFilter = SetFilter_Ymp4Ampl;
  driver.getGain = GetGain_Ymp4Ampl;
  driver.setGain = SetGain_Ymp4Ampl;
  driver.setMode = SetMode_Ymp4Ampl;
  driver.resync = Resync_Ymp4Ampl;
  driver.initVariables = InitVariables_Ymp4Ampl;
  driver.periodicTask = PeriodicTask_Ymp4Ampl;
  driver.initialize = Initialize_Ymp4Ampl;
  driver.shutdownHardware = ShutdownHardware_Ymp4Ampl;
  driver.shutdown = Shutdown_Ymp4Ampl;
  driver.initModule = InitModule_Ymp4Ampl;
  return driver;
}

void InitModule_Ymp4Ampl() {
  d = Driver{};
  Lists_Ymp4Ampl = WindowLists_Ymp4Ampl{};
  FastCCMode_Ymp4Ampl = false;
  SearchMode_Ymp4Ampl = false;
  InitModule_Ymp4Log();
  // The dialog is shut down before being initialized again, so a repeated module start begins from
  // a fresh dialog.
  Shutdown_Ymp4Dialog();
  InitModule_Ymp4Dialog();
}

// Tell-tale files switch on the debug trace and the protocol log. The board version stays 'B'
// unless a file names one, and a version from a file also replaces the configured one.
void InitVariables_Ymp4Ampl() {
  d.active = false;
  d.writeDebug = Exists_TellTaleFile(StrRef("Y4Debug.On"));
  SetOn_Ymp4Log(Exists_TellTaleFile(StrRef("Y4Protocol.On")));
  Board_Y5AD.amplKind = 1;
  Board_Y5AD.boardVersion = 'B';
  char version = 0;
  if (GetBoardVersionFromFile_Ymp4(version)) {
    Board_Y5AD.boardVersion = version;
    Settings_Setup.AmplVersion = version;
  }
  State_Y5AD.amplKind = Board_Y5AD.amplKind;
  Shutdown_Y5AD();
}

// Returns FALSE only for an unknown AD board or the user's "Exit". A failed interface check
// returns TRUE with the driver inactive, so the program runs without amplifier control.
bool Initialize_Ymp4Ampl(bool remote, StrRef exitLabel) {
  InitVariables_Ymp4Ampl();
  d.localChosen = false;
  Log("YMP4 initialization...");
  SettingsRecord& s = Settings_Setup;
  // The YMP4 has no link of its own: without an interface there is nothing
  // to drive it through.
  if (s.ADBoard > static_cast<uint8_t>(InterfaceType::Kyv44)) {
    WriteAlertLine_TermIO(StrRef("unknown AD-board."));
    return false;
  }
  if (!CheckADBoard_Amplifier() || Status_JVT() == InterfaceState::Closed) {
    d.active = false;
    Log("AD-board initialization -> failed");
    return true;
  }
  Board_Y5AD.amplKind = 1;
  State_Y5AD.amplKind = 1;
  // 16 characters and NUL.
  char title[17] = {};
  ToAmplifierName_YmpInit(s.ActiveAmpl, s.AmplVersion, false, StrVar(title));
  Assign_Strings(Board_Y5AD.title, StrRef::FromC(title));
  Log("YMP4 initialization");
  if (!InitYmp4(remote, exitLabel)) return false;
  if (!d.active) return true;
  // Version detection and the stimulus check run only if the handshake left the driver active.
  const char version = GetBoardVersion_Ymp4Ampl();
  Board_Y5AD.boardVersion = version;
  s.AmplVersion = version;
  CheckStimulusPath();
  SetVHold_Amplifier();
  return true;
}

char GetBoardVersion_Ymp4Ampl() {
  char version = 0;
  if (GetBoardVersionFromFile_Ymp4(version)) return version;
  // Mode, gain and remote state are saved from one read so they can be restored once probing is
  // done.
  const uint16_t before = ReadPort();
  const Ymp4Mode mode = DecodeMode(before);
  const uint8_t gain = DecodeGain_Ymp4Base(before);
  const bool remote = DecodeRemote(before);
  if (!SetRemote(true)) {
    const std::string message = "Cannot determine version: remote cannot be set.";
    Log(message);
    OK_Alert(Text(message));
    return 'B';
  }
  SetDigValue_JVT(0x4000);
  const uint16_t r1 = ReadPort();
  SetDigValue_JVT(0x4100);
  const uint16_t r2 = ReadPort();
  SetDigValue_JVT(0x4000);
  const uint16_t r3 = ReadPort();
  // 'D' when bit 0x200 follows the written 0x100 bit through 0, 1, 0. Otherwise, in CC at gain 0,
  // a non-zero read-back gain index means 'A', and zero means 'B'.
  if ((r1 & 0x200) == 0 && (r2 & 0x200) != 0 && (r3 & 0x200) == 0) {
    version = 'D';
  } else {
    DoSetMode(Ymp4Mode::CC);
    DoSetGain(0);
    version = DecodeGain_Ymp4Base(ReadPort()) != 0 ? 'A' : 'B';
  }
  DoSetMode(mode);
  DoSetGain(gain);
  SetRemote(remote);
  return version;
}

void GetGain_Ymp4Ampl() {
  ParamChannelRecord& g = Settings_Setup.IGain;
  // Uses the last sampled word; the value is copied from the default.
  DecodeGain(DigitalIn_Monitor(), g.defaultValue);
  g.value = g.defaultValue;
}

void SetGain_Ymp4Ampl() {
  if (!WindowBuilt()) return;
  if (RemoteModel()) {
    const int32_t i = Lists_Ymp4Ampl.gainIndex;
    // Indices 6 and 13 are the separators with zero gain and are never sent.
    if (i >= 0 && i <= 18 && i != 6 && i != 13) {
      const auto index = static_cast<uint8_t>(i);
      if (d.active) {
        DoSetGain(index);
        DecodeGain(ReadPort(), Settings_Setup.IGain.defaultValue);
      } else {
        // Without hardware, only the stimulus scale follows the chosen index.
        Settings_Setup.CCStimScale = GetCCStimScale_Ymp4Base(index);
      }
    }
  }
  // Runs in every case once the window is built, whatever the model or index.
  UpdateGain_Amplifier();
}

void GetFilter_Ymp4Ampl() {
  const uint8_t index = DecodeFilter(DigitalIn_Monitor());
  if (WindowBuilt()) Lists_Ymp4Ampl.filterIndex = index;
  // The warning appears only in C-Clamp on the local model, where the user sets the filter by
  // hand, and only while the interface is not closed.
  if (State_Amplifier.recordingMode == RecordingMode::CClamp && !RemoteModel() && index > 6 &&
      Status_JVT() != InterfaceState::Closed) {
    WriteAlertLine_TermIO(Text(FixName("Please reduce the YMP4 current bandwidth to 5kHz or lower in CC-mode!")));
  }
}

// Example: 3000 Hz is not below 800, is below 8000, is not below 2000 and is below 4000, giving
// index 5. 100000 Hz gives 11, and anything under 200 Hz, negatives included, gives 0.
uint8_t BandwidthToFilter_Ymp4Ampl(double b) {
  if (b < 800.0) return b < 200.0 ? 0 : b < 400.0 ? 1 : b < 600.0 ? 2 : 3;
  if (b < 8000.0) return b < 2000.0 ? 4 : b < 4000.0 ? 5 : b < 6000.0 ? 6 : 7;
  return b < 15000.0 ? 8 : b < 25000.0 ? 9 : b < 50000.0 ? 10 : 11;
}

void SetFilter_Ymp4Ampl() {
  if (!d.active || !RemoteModel()) return;
  DoSetFilter(BandwidthToFilter_Ymp4Ampl(Settings_Setup.Bandwidth.value));
  // The read back replaces the bandwidth setting with what the amplifier actually took.
  DecodeFilter(ReadPort());
}

void BandwidthToEnum_Ymp4Ampl() {
  if (WindowBuilt()) Lists_Ymp4Ampl.filterIndex = BandwidthToFilter_Ymp4Ampl(Settings_Setup.Bandwidth.value);
}

void SetMode_Ymp4Ampl() {
  if (!d.active || !RemoteModel()) return;
  const RecordingMode rec = State_Amplifier.recordingMode;
  Ymp4Mode target = Ymp4Mode::VC;
  // C-Clamp is entered through plain CC with the hold output at zero, and then switched to CCComm
  // or CCFast. The OVZ4 refuses this path.
  if (rec == RecordingMode::CClamp) {
    if (Ovz4()) {
      const std::string message = "Error: OVZ4 cannot be set to CC-mode.";
      Log(message);
      WriteAlertLine_TermIO(Text(message));
      return;
    }
    SearchMode_Ymp4Ampl = false;
    DoSetMode(Ymp4Mode::CC);
    double zero = 0.0;
    OutputVoltage_Amplifier(Settings_Setup.HoldOut, zero);
    Wait_VexaBoards(kWordWait);
    target = FastCCMode_Ymp4Ampl ? Ymp4Mode::CCFast : Ymp4Mode::CCComm;
  } else if (static_cast<uint8_t>(rec) <= 3) {
    target = SearchMode_Ymp4Ampl ? Ymp4Mode::Search : Ymp4Mode::VC;
  } else {
    return;
  }
  DoSetMode(target);
  // A mismatch is reported only; the mode is not retried.
  if (DecodeMode(ReadPort()) != target) {
    const std::string message = FixName("Error in YMP4 - Mode could not be set.");
    Log(message);
    WriteAlertLine_TermIO(Text(message));
  }
}

void Resync_Ymp4Ampl() {
  SetFilter_Ymp4Ampl();
  // The filter is written, the gain is read, and then the window's gain is pushed back.
  DecodeGain(ReadPort(), Settings_Setup.IGain.defaultValue);
  SetGain_Ymp4Ampl();
}

void PeriodicTask_Ymp4Ampl() {
  if (d.ignoreMode || !d.active) return;
  if (hooks.executingMacroText != nullptr && hooks.executingMacroText()) return;
  const InterfaceState state = Status_JVT();
  if (state == InterfaceState::Closed) {
    d.active = false;
    return;
  }
  // States other than Open or Closed skip this cycle without deactivating.
  if (state != InterfaceState::Open) return;
  if (RemoteModel() && !d.localChosen && !DecodeRemote(DigitalIn_Monitor())) {
    const std::string message = FixName("The YMP4 is not in REMOTE mode anymore!");
    Log(message);
    Beep_Alert();
    const int32_t answer =
        Choice_Alert(Text(message), StrRef("Deactivate"), StrRef("Set Local"), StrRef("Set Remote"), 3);
    // "Set Local" drops remote and stops asking until the next start. "Set Remote" repeats the
    // handshake. Any other answer deactivates the driver.
    if (answer == 2) {
      d.localChosen = true;
      InitYmp4(false, StrRef(""));
      return;
    }
    if (answer != 3) {
      d.active = false;
      return;
    }
    InitYmp4(true, StrRef(""));
    if (!d.active) return;
  }
  // Flags and mode are saved before supervision so that only the items it changed are redrawn and
  // the mode is activated only when it changed.
  const RecordingMode mode = State_Amplifier.recordingMode;
  const bool fastCC = FastCCMode_Ymp4Ampl;
  const bool search = SearchMode_Ymp4Ampl;
  SuperviseMode();
  if (hooks.redrawItem != nullptr) {
    if (FastCCMode_Ymp4Ampl != fastCC) hooks.redrawItem(kFastCCItem_Ymp4Ampl);
    if (SearchMode_Ymp4Ampl != search) hooks.redrawItem(kSearchItem_Ymp4Ampl);
  }
  if (State_Amplifier.recordingMode != mode && hooks.activateMode != nullptr) hooks.activateMode();
}

void ShutdownHardware_Ymp4Ampl() {
  // Remote mode is dropped only while the driver is active.
  if (d.active) SetRemote(false);
}

void Shutdown_Ymp4Ampl() {
  Close_Ymp4Log();
  Shutdown_Ymp4Dialog();
}

void InstallHooks_Ymp4Ampl(const Hooks_Ymp4Ampl& h) { hooks = h; }

bool IsActive_Ymp4Ampl() { return d.active; }

bool IgnoresMode_Ymp4Ampl() { return d.ignoreMode; }
