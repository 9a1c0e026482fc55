/*
 * Ties the solution modules into the program. Register_SolutionLinks puts their module start,
 * their initialization steps, the serial port's periodic task, their shutdown and the changer's
 * settings section into the module registry's lists. Install_SolutionLinks fills the hook records
 * through which the solution base, its editor, the solution changer, the serial window, the
 * pulsed-data texts, the protocol run and the setup reach each other. The small procedures in the
 * anonymous namespace turn the base's tree nodes (SolutionRecord) and the serial dialog's state
 * into the shapes those hooks take. The pulsed-text and protocol-run records are read back first
 * and only some fields replaced, so their other entries stay as installed.
 */
#include "app/SolutionLinks.h"

#include "app/IOControls.h"
#include "app/ModuleRegistry.h"
#include "app/WindowSwitch.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "protocol/ProtRun.h"
#include "replay/ShowPulsedProcs.h"
#include "settings/SetupContext.h"
#include "solutions/SerialDialog.h"
#include "solutions/SerialWindow.h"
#include "solutions/SolChanger.h"
#include "solutions/SolChangerWindow.h"
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "solutions/SolutionDialog.h"
#include "tree/MarkerDialog.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

using P = Phase_ModuleRegistry;

// The node must be one of the solution file's entries; the cast is not checked.
const SolutionRecord* Record(TreeNode node) { return static_cast<const SolutionRecord*>(node); }

// The reference spans one character less than the name array, so the array's last byte is never
// part of the name.
StrRef Name(TreeNode node) { return StrRef(Record(node)->name, static_cast<int32_t>(sizeof Record(node)->name) - 1); }

// The base's entry at a list position; on false, `number` and `name` keep their values.
bool BaseEntry(int32_t position, int32_t& number, StrVar name) {
  TreeNode node = nullptr;
  if (!GetEntry_SolFile(position, node)) return false;
  number = Record(node)->number;
  Assign_Strings(name, Name(node));
  return true;
}

// The tree's entry number of the base solution with that number, or 0 when the base has none.
int32_t PositionOf(int32_t number) {
  TreeNode node = nullptr;
  return GetBaseEntry_SolFile(number, node) ? GetEntry_Tree(node) : 0;
}

// On false, when the data file has no solution of that number, `name` keeps its value.
bool DataSolutionName(int32_t number, StrVar name) {
  TreeNode node = nullptr;
  if (!GetDataEntry_SolFile(number, node)) return false;
  Assign_Strings(name, Name(node));
  return true;
}

// Reads the trace's internal or external solution number; a number with no data entry gives 0.0.
double DataSolutionValue(const PulsedTrace& trace, bool internal) {
  TreeNode node = nullptr;
  return GetDataEntry_SolFile(internal ? trace.intSolution : trace.extSolution, node) ? Record(node)->numericValue
                                                                                      : 0.0;
}

// Starts every solution and serial module from one InitSecond procedure, in this order.
void Modules() {
  InitAllModules_SolFile();
  InitModule_SolutionDialog();
  RegisterCodec_SolFile();
  InitModule_SolChanger();
  InitModule_SolChangerWindow();
  InitModule_SerialDialog();
  InitModule_SerialWindow();
}

// The configured port, found by its device name, is opened at start except
// in the analysis-only run.
bool SerialStart() {
  CheckDeviceName_SerialDialog();
  // With the port switched off, or in an analysis-only run, nothing is opened, yet the step still
  // succeeds so that the start goes on.
  if (Settings_Setup.SerialOn == 0 || State_StimBase.analysisOnly) return true;
  ShowLogo_ModuleRegistry("Initializing Serial I/O ...");
  OpenPort_SerialDialog();
  // The result of opening the port is not looked at; the step always reports success.
  return true;
}

// Adds an Initialize-phase step; `place` sets its order among the steps and a null logo is passed
// on as it stands.
void Step(int32_t place, const char* name, const char* logo, bool (*proc)()) {
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = place;
  step.name = name;
  step.logo = logo;
  step.step = proc;
  Add_ModuleRegistry(step);
}

// The changer writes its message into a zeroed 256-byte buffer, so the message is empty when it
// writes nothing.
bool ChangerEvent(const uint8_t* payload, std::string& message) {
  char text[256] = {};
  const bool done = ExecuteEvent_SolChanger(payload, text);
  message = text;
  return done;
}

// Always reports success and leaves the message untouched.
bool SerialSend(StrRef text, std::string&) {
  SendString_SerialDialog(text);
  return true;
}

// Hands the protocol the serial dialog's last input line, and echoes it only when the SerialWrite
// setting is on.
bool SerialInput(std::string& line, bool& echo) {
  line = LastInput_SerialDialog;
  echo = Settings_Setup.SerialWrite;
  return true;
}

// The Solution window exists, hidden, before the base is loaded.
bool SolutionBase() { return Initialize_SolutionDialog() && Initialize_SolFile(); }

void SolutionsDown() {
  Shutdown_SolutionDialog();
  Shutdown_SolFile();
  Shutdown_SerialWindow();
}

// Both windows that offer the base's solutions follow it.
void RebuildSolutionMenus() {
  UpdateSolutionMenus_IOControls();
  UpdateSolutionMenus_SolChangerWindow();
}

// The marker is stamped with the current real time; the index it gets is not used.
bool ChangerMarker(StrRef text, StrVar message) {
  int32_t index = 0;
  return AddMarker_MarkerDialog(1, 0, GetTime_RealTime(), text, index, message);
}

}  // namespace

void Register_SolutionLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 55, "InitAllModules_SolFile", Modules);
  // Places 130, 140 and 145 put the base before the changer and the serial port after both, and
  // all of them after the Configuration window's step at 110.
  Step(13 * 10, "Initialize_SolFile", "Initializing Solution Base ...", SolutionBase);
  Step(14 * 10, "Initialize_SolChanger", "Initializing Solution Changer ...", Initialize_SolChangerWindow);
  Step(14 * 10 + 5, "OpenPort_SerialDialog", nullptr, SerialStart);
  AddProc_ModuleRegistry(P::Periodic, kPeriodicSkippable_ModuleRegistry + 8, "PeriodicTask_SerialDialog",
                         PeriodicTask_SerialDialog);
  // Shutdown places 175 and 176: the base, its dialog and the serial window go down before the
  // changer window.
  AddProc_ModuleRegistry(P::Shutdown, 175, "Shutdown_SolFile", SolutionsDown);
  AddProc_ModuleRegistry(P::Shutdown, 176, "Shutdown_SolChanger", Shutdown_SolChangerWindow);
  AddSettings_ModuleRegistry(Section_SetupFile::SolChanger, ProcessSettings_SolChanger);
}

void ToSolutionBase_SolutionLinks(Entry_WindowSwitch&) { Edit_SolFile(); }

void ToSolutionChanger_SolutionLinks(Entry_WindowSwitch&) { ToFront_SolChangerWindow(); }

void Install_SolutionLinks() {
  // Value-initialized, so any hook not set here stays empty.
  Hooks_SolFile hooks{};
  hooks.updateMenus = RebuildSolutionMenus;
  hooks.closeEditor = Hide_SolutionDialog;
  hooks.mayLeaveFront = AllowToSwitch_WindowSwitch;
  hooks.edit = [] { Show_SolutionDialog("Solution Base"); };
  // Ignores the node and the flag; only the title reaches the dialog.
  hooks.editOne = [](StrRef title, TreeNode, bool) { Show_SolutionDialog(title); };
  InstallHooks_SolFile(hooks);
  InstallEditor_SolutionDialog(RebuildSolutionMenus);
  // The I/O Control window gets the base's count, the entry at a position and the position of a
  // solution number.
  InstallSolutionBase_IOControls({BaseCount_SolFile, BaseEntry, PositionOf});
  // Copied from what is installed, so only the two solution texts change.
  Hooks_ShowPulsedProcs texts = InstalledHooks_ShowPulsedProcs();
  texts.solutionName = DataSolutionName;
  texts.solutionValue = DataSolutionValue;
  InstallHooks_ShowPulsedProcs(texts);

  Hooks_SolChanger changer{};
  changer.setDac = SetDac_IOControls;
  changer.setDig = SetDig_IOControls;
  changer.setDigs = SetDigs_IOControls;
  changer.solutionsChanged = [] { UpdateSolutions_IOControls(false, false); };
  changer.addMarker = ChangerMarker;
  changer.showSelected = ShowSelected_SolChangerWindow;
  InstallHooks_SolChanger(changer);
  // Positional initializer: the order must follow the hook record's fields.
  InstallHooks_SolChangerWindow({UpdateSolutionMenu_IOControls, SolutionIndexToList_IOControls,
                                 SolutionListToIndex_IOControls, CreateMenuList_WindowSwitch, ListSwitch_WindowSwitch});
  InstallHooks_SerialWindow({RecreateSerial_IOControls});

  // Same read-then-replace pattern as the pulsed-text hooks.
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.solutionChanger = ChangerEvent;
  run.serialSend = SerialSend;
  run.serialInput = SerialInput;
  InstallHooks_ProtRun(run);

  NeighbourHooks_Setup setup{};
  setup.defaultStateSerial = DefaultState_SerialDialog;
  setup.processSerialSettings = ProcessSettings_SerialDialog;
  InstallNeighbours_Setup(setup);
}
