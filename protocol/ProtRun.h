// The protocol interpreter: the current protocol run event by event from the
// main loop, one step per poll (every event that may run at that moment),
// its delays and waits on the program's clock, the control flow of REPEAT,
// IF, GOTO, BREAK and Chain, and the acquisition of stimulus sequences,
// which every start of a sequence goes through. Main thread only; nested
// polls (alerts, macro playback) are kept out by flags.
#pragma once

#include "base/BaseTypes.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtTree.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <string_view>

// TRUE when the kind is blocking or the event has a delay.
bool IsBlockingEvent_ProtRun(const ProtocolEventRecord& event);
bool IsBlockingEventIgnoringDelay_49(const ProtocolEventRecord& event);

// What the interpreter asks of the windows above it. Every default keeps the
// run safe without them: the run status is written plainly, nothing is
// redrawn, no question is answered yes.
struct Hooks_ProtRun {
  // The program's clock (seconds); default GetTime_RealTime.
  double (*now)();
  // The Control window's run status (SetStatus_ControlDialog) and wait.
  void (*setStatus)(RunStatus status);
  void (*setWait)(bool on);
  // The Control window's status line and Store switch redrawn.
  void (*updateStatus)();
  void (*updateStore)();
  // The Control window's comment: its text (79 characters) and its redraw.
  char* (*comment)();
  void (*updateComment)();
  // The Control window's running-average count, read and set.
  int32_t (*getAverage)();
  void (*setAverage)(int32_t count);
  // The sequence is selected in the Control window's pool.
  void (*selectSequence)(TreeNode sequence);
  // A new data file opened under its automatic name before a series.
  void (*activateStore)();
  // The Chain from outside a run: the Control window starts the protocol.
  bool (*execProtocol)(StrRef name, StrVar message);
  // Refreshes the I/O Control window's readings.
  void (*updateIO)();
  // Wipes the Oscilloscope.
  void (*wipe)();
  void (*beep)();
  // "New Comment:" with the text; FALSE when cancelled (default).
  bool (*editComment)(StrVar text);
  // "Acquire demo data?"; FALSE (Cancel, the default).
  bool (*askDemo)();
  // Sends the imaging partner the start command of the sequence; TRUE when
  // a partner is set up and took it, and the series then waits for its
  // answer. Default FALSE: no partner, the series starts at once.
  bool (*imagingStart)(TreeNode sequence);
  // Prepares the automatic sampling of the electrochemistry run kind; FALSE
  // with the reason in `message`. The default refuses: the amplifier has no
  // automatic sampling.
  bool (*setAutoSample)(TreeNode sequence, StrVar message);
  // Editor redraws: the event number and list, the repeat and condition
  // status lines.
  void (*editorUpdate)();
  void (*repeatLine)(StrRef text);
  void (*conditionLine)(StrRef text);
  // The Protocol Editor ends its recording of macros into the protocol;
  // default nothing (no recording without the editor).
  void (*stopMacroRecording)();
  // The "SolChanger" event (its payload's bytes) and the "Serial" event's
  // text: FALSE with the reason in `message`. The defaults tell the run the
  // part is not there and let it go on.
  bool (*solutionChanger)(const uint8_t* payload, std::string& message);
  bool (*serialSend)(StrRef text, std::string& message);
  // The "LockIn" event (its payload's bytes); the default skips it as not
  // available.
  bool (*lockIn)(const uint8_t* payload, std::string& message);
  // The serial terminal's last input (escaped) and its notebook echo switch;
  // default FALSE: no terminal, so no text has been received.
  bool (*serialInput)(std::string& line, bool& echo);
  // The SECM's event (kind 40, its 256-byte payload, which it may change):
  // FALSE when it failed. While the run state's external-event flag is set
  // the run holds its next event. The default tells the run the SECM is not
  // there and lets it go on.
  bool (*secmEvent)(uint8_t* payload);
  // A protocol run starts and ends; default nothing.
  void (*protocolStart)();
  void (*protocolStop)();
  // The "Photometry" and "Pagemir" events (their payloads' bytes), run
  // without waiting; the defaults skip them as not available.
  bool (*photometry)(const uint8_t* payload, std::string& message);
  bool (*pagemir)(const uint8_t* payload, std::string& message);
  // The start of an electrochemical method's event (SqrVoltamm, OCP, CV,
  // EIS), which may correct its payload: TRUE with the pool sequence to
  // acquire and the index of the method block it recorded (0: none); TRUE
  // with no sequence: nothing to acquire, the run goes on; FALSE when the
  // method cannot run (it told why), which ends the event. The default
  // skips the event as not available.
  bool (*methodStart)(ProtocolEventRecord& event, TreeNode& sequence, int32_t& methodIndex);
  // An acquisition was stopped: the methods restore what they changed;
  // default nothing.
  void (*methodBreak)();
  // The series a method's start built was refused before it acquired (the
  // acquisition told why): the method takes back the block it recorded and
  // what it changed; default nothing.
  void (*methodRefused)();
  // The outside workstation's events ("Thales_EIS", "Thales": their
  // payloads' bytes): FALSE when the event failed. While the run state's
  // external-event flag is set the run holds its next event. The defaults
  // skip them as not available.
  bool (*thalesEis)(const uint8_t* payload);
  bool (*thales)(const uint8_t* payload);
  // Every stop of a run, held or not: the workstation no longer holds the
  // protocol, a calibration run cut short gives back what it switched;
  // default nothing.
  void (*thalesStop)();
  // A REPEAT block ended for good (its REPEAT; nullptr when none was found)
  // after the run moved on from it: the impedance calibration ends its run
  // there, and may delete the protocol it made for it. Default nothing.
  void (*repeatEnded)(const ProtocolEventRecord* repeat);
};
// nullptr fields restore the defaults.
void InstallHooks_ProtRun(const Hooks_ProtRun& hooks);
const Hooks_ProtRun& Hooks_ProtRun_Installed();
double Now_ProtRun();

// --- run ---
void InitModule_ProtRun();
// A person's start (or single step) of a run; it ends a partner's rule.
void StartProtocol_ProtRun(int32_t first, int32_t last, bool singleStep, bool interactive);
// A run a remote partner started: the partner may have written the protocol,
// so the run launches no program and plays only the macro lines the guard
// passes (Command events, the item copies of Value events), refusing the
// others with a notebook line that ends the run.
using MacroGuard_ProtRun = bool (*)(std::string_view text);
void StartPartnerProtocol_ProtRun(int32_t first, int32_t last, MacroGuard_ProtRun macroAllowed);
// TRUE when the run under way is a partner's and the guard refuses the text.
bool PartnerRefuses_ProtRun(std::string_view text);
bool PartnerRun_ProtRun();
// One interpreter step; on every main-loop poll.
void NextProtocol_ProtRun();
void StopProtocol_ProtRun();
bool ExecuteChain_ProtRun(StrRef name, bool asSubroutine, void (*doneProc)(int32_t depth));
void UpdateRepeatCounter_ProtRun(int32_t line, const RepeatPayload& repeat);
std::string UpdateEvent_ProtRun();
// The trace line of the audit trail or the notebook.
void WriteEvent_ProtRunProcs(StrRef text);
// The longest the main loop may sleep before the run wants its next poll
// (milliseconds); a large value while nothing runs.
int64_t WaitHint_ProtRun();
// TRUE while the interpreter waits in its waiting state (a key, the user).
bool IsWaiting_ProtRun();
// The repeat status line as last shown.
const std::string& RepeatText_ProtRun();
const std::string& ConditionText_ProtRun();

// --- sequence acquisition ---
// Starts the acquisition of a pool sequence outside any protocol.
// `fromRemote` also answers a start that waits for the imaging partner.
bool StartSeq_ProtRun(TreeNode sequence, bool fromRemote, bool interactive);
void StopSeq_ProtRun();
int32_t GetCurrentSweep_ProtRun();

// --- single events ---
// Runs a non-blocking event; FALSE when it failed, with its words in
// `message`.
bool Process_NonBlocking_Event_ProtRun(TreeNode protocol, ProtocolEventRecord& event, StrRef name, bool writeTrace,
                                       std::string& message);
