/*
 * Connects the protocol interpreter to the rest of the program. The registry gets its start,
 * pool-load, startup-protocol, periodic and shutdown steps, and the hook tables of the run, pool,
 * macro, event and item modules are filled with small adapters onto the Control window, the I/O
 * controls and the alerts. It builds a "Protocols" menu whose item indexes live in file-level
 * variables, shared by the functions that build, rename, check and clear it. It also serves the
 * main loop while a run is going on, reading the running and acquiring flags and the run status in
 * State_StimBase.
 */
#include "app/ProtocolLinks.h"

#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/ModuleRegistry.h"
#include "app/ProtEditLinks.h"
#include "app/SeriesRun.h"
#include "app/StimEditLinks.h"
#include "app/WindowSwitch.h"
#include "acquisition/GapFree.h"
#include "base/Strings.h"
#include "interface/Digitizer.h"
#include "datafile/FileIOStatus.h"
#include "dialog/MacrosTools.h"
#include "echem/EISCalib.h"
#include "echem/SECMProcs.h"
#include "echem/ThalesLink.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayDraw.h"
#include "display/ParserDialog.h"
#include "display/ParserProcs.h"
#include "platform/Desktop.h"
#include "analysis/OnlineBase.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditLists.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtLinesControl.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunEvents.h"
#include "remote/QBCommIO.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <algorithm>
#include <string>

namespace {

using P = Phase_ModuleRegistry;

// Fills only phase, place, name and proc; registrations that need a logo line, a step result or
// ignoreResult build their entry in full instead.
void Add(P phase, int32_t place, const char* name, void (*proc)()) {
  Entry_ModuleRegistry e;
  e.phase = phase;
  e.place = place;
  e.name = name;
  e.proc = proc;
  Add_ModuleRegistry(e);
}

void InitProtocols() {
  InitEvents_ProtProcs();
  InitModule_ProtRun();
}

// The switch file enables the methods assigned to sequences; the Analysis
// event's choices are numbered by it, so it is known before protocols are read.
bool AssignedPool() { return UseAssignedPool_OnlineBase != 0; }

bool LoadProtocols() {
  // The switch file is checked before the analysis-only return, so an analysis-only start also
  // knows whether the assigned pool is on.
  UseAssignedPool_OnlineBase = Exists_TellTaleFile("EnableAssignedPool.On") ? 1 : 0;
  // An analysis-only run loads no protocols but still reports success, so the start goes on.
  if (State_StimBase.analysisOnly) return true;
  Load_ProtProcs(false, true);
  return true;
}

char* Comment() { return Comment_ControlDialog; }
int32_t GetAverage() { return RunningAverage_ControlDialog; }
// Counts below one are raised to one, so SetAverage(0) or SetAverage(-3) stores 1.
void SetAverage(int32_t n) { RunningAverage_ControlDialog = std::max(n, 1); }

bool ExecByName(StrRef name, StrVar message) {
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 0)) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  // The name is turned into the protocol's position in the pool, and the Control window runs it by
  // that position and fills the message when it fails.
  return ExecProtocol_ControlDialog(PositionOf_ProtProcs(protocol), message);
}

bool EditComment(StrVar text) { return EditBigString_Alert("New Comment:", text, true); }

bool AskDemo() {
  // Cancel is the default button, and only the first button ("Yes") gives true.
  return Choice_Alert("Cannot start acquiring: AD-board is not initialized.\r\rAcquire demo data?", "Yes", "Cancel", "",
                      2) == 1;
}

// The pool is shown again in all four places that list it: the Control window's buttons, the menu
// entries, the editor's list and the editor's pane.
void UpdateGUI(bool redraw) {
  UpdateProtocolPool_ControlDialog(redraw);
  InsertProtocolNames_ProtocolLinks();
  UpdateProtocolList_ProtFill();
  Refresh_ProtEditLinks();
}

bool EditString(StrRef prompt, StrVar text) { return EditString_Alert(prompt, text); }
int32_t Choice2(StrRef message, StrRef first, StrRef second, int32_t def) {
  return Choice_Alert(message, first, second, "", def);
}
int32_t AskNumber(StrRef prompt, int32_t value) { return Number_Alert(prompt, value); }
bool SelectProtocolFile(bool save, StrRef prompt, StrVar name) {
  return SelectFile_FileIO(name, prompt, ".pro", save ? 2 : 3, false);
}

bool DigitalInput(bool digital, int32_t channel, double& value) {
  if (!digital) {
    // Analog inputs are read only for channels 0 to 15; any other channel returns false and leaves
    // value untouched.
    if (channel < 0 || channel > 15) return false;
    value = IO_Digitizer.ad[channel].present;
    return true;
  }
  // The digital input word is read bit by bit: channel 3 with a word of 0b1000 gives 1.0.
  value = (DigitalIn_IOControls >> channel) & 1u;
  return true;
}

bool SetDac(int32_t channel, double volts, bool scaled) {
  SetDacWithScaleOption_IOControls(channel, volts, scaled);
  return true;
}

void ValuesChanged() {
  UpdateUsers_IOControls();
  // After the users are updated, values 0 to 31 are refreshed one by one.
  for (int32_t n = 0; n < 32; ++n) UpdateValue_IOControls(n);
}

bool SetDigitalBit(int32_t bit, bool high) {
  SetDig_IOControls(bit, high);
  return true;
}
bool SetDigitalWord(uint16_t word) {
  SetDigs_IOControls(word);
  return true;
}
bool SwitchWindow(int32_t slot) {
  ListSwitch_WindowSwitch(slot);
  return true;
}
void ShowSolutions() { UpdateSolutions_IOControls(false, false); }

// The configuration's start-up protocol, once the windows are up; one that
// cannot run is told and the start goes on.
bool StartupProtocol() {
  if (RunProtocolbyName_ControlDialog(StrRef(Settings_Setup.StartProtocol))) return true;
  OK_Alert("Startup Protocol could not be executed.");
  // A failed startup protocol is only reported; true keeps the start going.
  return true;
}

// The line remote control received last, for the batch value of Value and
// SetDAC events and the IF on received text.
bool BatchInput(std::string& line, double& value) {
  line = LastInput_QBCommIO;
  value = LastValue_QBCommIO;
  return true;
}

double AskReal(StrRef prompt, double value) { return Real_Alert(prompt, value); }
int32_t Choice3(StrRef message, StrRef b1, StrRef b2, StrRef b3, int32_t def) {
  return Choice_Alert(message, b1, b2, b3, def);
}

// The menu always holds this many protocol entries, whatever the size of the pool.
constexpr int32_t kMenuProtocols = 28;
// Zero means no menu exists; the update and rename functions then do nothing.
MenuHandle protocolsMenu = 0;
// The 1-based item index of the entry for protocol 1; entry n sits at firstProtocolEntry + n - 1.
int32_t firstProtocolEntry = 0;
int32_t recordEntry = 0;

void ToggleRecordExecute_58() {
  ExecuteWhileRecord_MacrosTools = !ExecuteWhileRecord_MacrosTools;
  SetExecuteMode_MacrosTools();
  UpdateMenu_ProtocolLinks();
}

void ExecuteMenuProtocol_59() {
  // The item index becomes the pool position: with firstProtocolEntry 5 and item 7 selected,
  // protocol 3 runs.
  const int32_t n = SelectedItem_ModMenus - firstProtocolEntry + 1;
  char message[128] = "";
  if (!ExecProtocol_ControlDialog(n, message)) OK_Alert(message);
}

}  // namespace

bool InstallMenu_ProtocolLinks() {
  CreateMenu_ModMenus(protocolsMenu, "Protocols");
  if (protocolsMenu == 0) return false;
  AppendItem_ModMenus(protocolsMenu, "Append Macros File");
  // Just after an append, the item count is the index of the new item, and that index is what the
  // procedure is attached to.
  SetItemProc_ModMenus(protocolsMenu, CountItems_ModMenus(protocolsMenu), AppendMacros_ControlDialog);
  AppendItem_ModMenus(protocolsMenu, "Execute while Recording");
  recordEntry = CountItems_ModMenus(protocolsMenu);
  SetItemProc_ModMenus(protocolsMenu, recordEntry, ToggleRecordExecute_58);
  CheckItem_ModMenus(protocolsMenu, recordEntry, ExecuteWhileRecord_MacrosTools);
  // The impedance calibration on the model cell, a run of its own protocol.
  if (ProgramKind_StimBase == 2) {
    AppendItem_ModMenus(protocolsMenu, "EIS Calibration");
    SetItemProc_ModMenus(protocolsMenu, CountItems_ModMenus(protocolsMenu), Calibrate_EISCalib);
  }
  AppendItem_ModMenus(protocolsMenu, "-");
  // The protocol entries start right after the separator. Without the EIS item the menu then has
  // four items, so this gives 5.
  firstProtocolEntry = CountItems_ModMenus(protocolsMenu) + 1;
  for (int32_t n = 1; n <= kMenuProtocols; ++n) {
    AppendItem_ModMenus(protocolsMenu, StrRef("Execute Protocol " + std::to_string(n)));
    SetItemProc_ModMenus(protocolsMenu, CountItems_ModMenus(protocolsMenu), ExecuteMenuProtocol_59);
  }
  // The placeholder titles are replaced at once by the pool's names, and the empty slots are
  // disabled.
  InsertProtocolNames_ProtocolLinks();
  AppendMenu_ModMenus(protocolsMenu);
  return true;
}

// All three are reset so that nothing touches a menu that a new menu bar no longer holds, until
// InstallMenu_ProtocolLinks runs again.
void ClearMenu_ProtocolLinks() { protocolsMenu = firstProtocolEntry = recordEntry = 0; }

void UpdateMenu_ProtocolLinks() {
  if (protocolsMenu != 0) CheckItem_ModMenus(protocolsMenu, recordEntry, ExecuteWhileRecord_MacrosTools);
}

void InsertProtocolNames_ProtocolLinks() {
  if (protocolsMenu == 0) return;
  for (int32_t n = 1; n <= kMenuProtocols; ++n) {
    // Pool positions 1 to 28 map onto the entries; a free position gives "Execute n" and a
    // disabled entry.
    TreeNode protocol = ProtocolAt_ProtProcs(n);
    const std::string text = protocol != nullptr
                                 ? "Execute " + std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view())
                                 : "Execute " + std::to_string(n);
    SetItemText_ModMenus(protocolsMenu, firstProtocolEntry + n - 1, StrRef(text));
    EnableItem_ModMenus(protocolsMenu, firstProtocolEntry + n - 1, protocol != nullptr);
  }
}

void Register_ProtocolLinks() {
  // Initialize places follow QBInitialize's step * 10 + position scheme. Protocols load at step
  // 32, after the Control window (step 25). The startup protocol runs at step 38, after menus,
  // keys and window updates (steps 34 to 37) and before the welcome (step 39).
  Add(P::InitSecond, 55, "InitModule_ProtRun", InitProtocols);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 32 * 10;
  step.name = "Load_ProtProcs";
  step.logo = "Loading Protocols ...";
  step.step = LoadProtocols;
  step.ignoreResult = true;
  Add_ModuleRegistry(step);
  Entry_ModuleRegistry startup;
  startup.phase = P::Initialize;
  startup.place = 38 * 10;
  startup.name = "RunProtocolbyName_ControlDialog";
  startup.step = StartupProtocol;
  Add_ModuleRegistry(startup);
  // The protocol step sits one place after kPeriodicSkippable_ModuleRegistry among the periodic
  // tasks.
  Add(P::Periodic, kPeriodicSkippable_ModuleRegistry + 1, "NextProtocol_ProtRun", Periodic_ProtocolLinks);
  Add(P::Shutdown, 220, "Shutdown_ProtProcs", Shutdown_ProtProcs);
}

namespace {

// Edit_ParserDialog calls this after an equation edit, and the protocol pool is rebuilt.
void EquationDone(DialogRecord&) { Rebuild_ProtProcs(); }

// A Series or Sweep event's edit button opens the Zided Generator the way
// the window switch does.
void ShowGenerator() {
  Entry_WindowSwitch entry;
  // The entry is only a local, because the generator's switch procedure needs one to be passed.
  ToPGF_StimEditLinks(entry);
}

// The event's equation in the Equation Editor, with the program's symbols.
bool EditEquation(StrRef title, StrVar text) {
  ParserExtensionArgs args;
  // The extension arguments are prepared first, so the editor knows the program's symbols through
  // ParserExtension_ParserProcs.
  InitExtensionArgs_ParserProcs(args);
  return Edit_ParserDialog(title, text, "", args, ParserExtension_ParserProcs, EquationDone, false);
}

}  // namespace

void Install_ProtocolLinks() {
  // Each hook table is value-initialized, so any member not set here stays null.
  Hooks_ProtRun run{};
  run.now = ProgramTime_SeriesRun;
  run.setStatus = SetStatus_ControlDialog;
  run.setWait = SetWait_ControlDialog;
  run.updateStatus = UpdateStatus_ControlDialog;
  run.updateStore = UpdateStore_ControlDialog;
  run.comment = Comment;
  run.updateComment = UpdateComment_ControlDialog;
  run.getAverage = GetAverage;
  run.setAverage = SetAverage;
  run.selectSequence = UpdateSeqPool_ControlDialog;
  run.activateStore = ActivateStore_ControlDialog;
  run.execProtocol = ExecByName;
  run.updateIO = UpdateReadings_IOControls;
  run.wipe = Wipe_Display;
  run.beep = Beep_Alert;
  run.editComment = EditComment;
  run.askDemo = AskDemo;
  run.editorUpdate = EditorUpdate_ProtDialog;
  run.repeatLine = RepeatLine_ProtDialog;
  run.conditionLine = ConditionLine_ProtDialog;
  run.stopMacroRecording = StopMacroRecordMode_ProtDialog;
  InstallHooks_ProtRun(run);
  Hooks_ProtProcs pool{};
  pool.updateGUI = UpdateGUI;
  pool.editString = EditString;
  pool.choice = Choice2;
  pool.number = AskNumber;
  pool.selectFile = SelectProtocolFile;
  InstallHooks_ProtProcs(pool);
  Hooks_ProtMacros macros{};
  macros.readInput = DigitalInput;
  macros.setDac = SetDac;
  macros.valuesChanged = ValuesChanged;
  macros.askReal = AskReal;
  macros.choice = Choice3;
  macros.batchInput = BatchInput;
  InstallHooks_ProtMacros(macros);
  // These five handlers are positional and must match the member order of Hooks_ProtRunEvents.
  InstallHooks_ProtRunEvents({SetDigitalBit, SetDigitalWord, SwitchWindow, ShowSolutions, ResetTimer_ControlDialog});
  InstallAssignedPool_ProtLinesControl(AssignedPool);
  Hooks_ProtItems items{};
  items.editEquation = EditEquation;
  items.showGenerator = ShowGenerator;
  items.showAnalysis = ShowAnalysisWindow_AnalysisEditLinks;
  items.rebuild = Refresh_ProtEditLinks;
  items.redrawBlocking = RedrawBlocking_ProtDialog;
  items.stepButton = StepButton_ProtDialog;
  items.readEventList = ReadEventList_ProtDialog;
  InstallHooks_ProtItems(items);
}

void Periodic_ProtocolLinks() {
  // Busy is taken before the interpreter steps, so a run that ends inside this step is still seen
  // as a change from busy to idle.
  const bool busy = State_StimBase.protocolRunning || State_StimBase.acquiring;
  NextProtocol_ProtRun();
  // A run that ended on stop, next or break leaves the Control window ready
  // for the next one.
  ProgramState& p = State_StimBase;
  // The window is set back to Run only when a run has just ended and the status is neither Run
  // already nor Quit or beyond, so a quit in progress is not undone.
  if (busy && !p.protocolRunning && !p.acquiring && p.runStatus != RunStatus::Run && p.runStatus < RunStatus::Quit) {
    SetStatus_ControlDialog(RunStatus::Run);
    UpdateStore_ControlDialog();
  }
}

namespace {

// One step of a run that the caller waits for.
void RunStep() {
  // The Control window's timer ticks even while a caller blocks on the run.
  TimerTick_ControlDialog();
  // A gap-free stream is fed and emptied while the run waits.
  PeriodicTask_GapFree();
  // A macro's run skips the device tasks of the main loop: a scan that holds
  // the protocol is stepped here, or the run would wait for it for ever.
  if (State_StimBase.externalEvent) {
    PeriodicTask_SECMProcs();
    PeriodicTask_ThalesLink();
  }
  Periodic_ProtocolLinks();
  // The loop always sleeps a little: the headless clock moves only then.
  WaitForPoll_ModDialogLoop(std::clamp<int64_t>(WaitHint_ProtRun(), 1, 50));
}

}  // namespace

void WaitForRun_ProtocolLinks() {
  const ProgramState& p = State_StimBase;
  // The loop ends once neither a protocol nor acquisition runs, or once the status reaches Quit.
  while ((p.protocolRunning || p.acquiring) && p.runStatus < RunStatus::Quit) {
    // A macro's run waits here before the main loop's filter, which
    // otherwise takes the signals, is installed.
    PollSignals_MacEnv();
    if (Terminated_MacEnv) {
      // On termination the run is brought to a stop through StopForQuit_ProtocolLinks, and then
      // this returns without polling further.
      StopForQuit_ProtocolLinks();
      return;
    }
    // Pending polls are drained first and then one step is taken, so that input is handled before
    // the interpreter moves on.
    while (Poll_ModDialogLoop() && (p.protocolRunning || p.acquiring) && !Terminated_MacEnv) {
    }
    RunStep();
  }
}

void StopForQuit_ProtocolLinks() {
  const ProgramState& p = State_StimBase;
  // With nothing running, this returns at once and the status is left as it is.
  if (!p.protocolRunning && !p.acquiring) return;
  // Only a status below Stop is raised to Stop; a Stop or a Quit already set is kept.
  if (p.runStatus < RunStatus::Stop) SetStatus_ControlDialog(RunStatus::Stop);
  while ((p.protocolRunning || p.acquiring) && p.runStatus < RunStatus::Quit) RunStep();
}
