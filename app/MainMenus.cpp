/*
 * Builds the program's menu bar, keeps its entries' enabled and checked states in step with the
 * open data file, the settings and the run status, and runs the quit path. InitModule_MainMenus
 * zeroes every menu handle and remembered entry number. InstallNotebookWindow_MainMenus and
 * InstallMenus_MainMenus then build the notebook window and the menus in order, noting the numbers
 * of entries whose state changes later. Update_MainMenus, which each toggle handler calls
 * afterwards, reapplies every state from those numbers and skips any menu whose handle or entry is
 * still 0. Quitting goes through AskToQuit_MainMenus, which may store the configuration and
 * modified pools, then Terminate_MainMenus, which ends the dialog loop.
 */
#include "app/MainMenus.h"
#include "app/ProtocolLinks.h"

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineProcs.h"

#include "app/ExportLinks.h"
#include "app/IconWindow.h"
#include "app/Login.h"
#include "app/Loomcrest.h"
#include "app/MenuProcs.h"
#include "app/QBInitialize.h"
#include "app/ReplayLinks.h"
#include "app/ReplayOpsLinks.h"
#include "app/StimEditLinks.h"
#include "app/WindowSwitch.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileMerge.h"
#include "dialog/DialogHooks.h"
#include "dialog/DialogUt.h"
#include "dialog/HelpDialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/TermWindow.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"
#include "display/Calculator.h"
#include "echem/MethodDialog.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "solutions/SolFile.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Shell.h"
#include "stimedit/PgfProcs.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <iterator>

// Each handle stays 0 until its menu is built, and the update procedures test for 0 before
// touching a menu.
MenuHandle MainMenu_MainMenus = 0;
MenuHandle ReplayMenu_MainMenus = 0;
MenuHandle WriteTreesMenu_MainMenus = 0;
MenuHandle ExportTargetMenu_MainMenus = 0;
// An empty name means the extra export target is not offered; TarvoTexts fills it only when its
// tell-tale file exists.
char TarvoName_MainMenus[32] = "";
char TarvoTraces_MainMenus[32] = "";

namespace {

// Stored in Settings_Setup.ExportTarget by SetExportTarget_44.
constexpr uint8_t kTarvoFormat = 5;  // "ExportTarget" of the version-8 data set

// Windows-menu entries after the switch entries, counted from the separator.
int32_t closeFrontEntry = 0;
// Entry numbers are taken with CountItems_ModMenus right after the Append, so they are positions
// from the top of the menu; 0 means not built, and Update_MainMenus then skips the entry.
int32_t iconConfigEntry = 0;
// Replay-menu entries whose enabled state follows the open file.
constexpr int32_t kReplayShow = 1;
// These match the append order in BuildReplayMenu: Show 1, PGF-Template 2, Copy 3, Protocol Method
// 4, separator 5, Delete 6; inserting an entry above Delete shifts them.
constexpr int32_t kReplayTemplate = 2;
constexpr int32_t kReplayCopyToPool = 3;
constexpr int32_t kReplayProtocolMethod = 4;
constexpr int32_t kReplayDelete = 6;
int32_t replayShowMarked = 0;
int32_t replayDeleteMarked = 0;
// Notebook-menu entry of "Auto Store"; Help-menu entry of "Show Tooltips".
int32_t autoStoreEntry = 0;
int32_t scientificEntry = 0;
int32_t showTipsEntry = 0;

bool FileOpen() { return State_StimBase.handle.dataFile.open; }
bool Writable() { return FileOpen() && State_StimBase.handle.writable; }
bool Audit() { return State_StimBase.glp; }
bool AmplOnlyVariant() { return Context_SetupProcs.amplifierOnly; }

// The procedure is attached to the entry just appended, whose number is the menu's item count; a
// null procedure leaves a separator or a submenu holder without one.
void Append(MenuHandle menu, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(menu, StrRef::FromC(text));
  if (proc) SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), proc);
}

bool BuildFileMenu() {
  CreateMenu_ModMenus(FileMenu_ModMenus, "File");
  if (FileMenu_ModMenus == 0) return false;
  if (!AmplOnlyVariant()) {
    const bool analysis = State_StimBase.analysisOnly;
    // In the analysis-only mode the first entry keeps its place but gets another text, so later
    // entry constants do not move.
    Append(FileMenu_ModMenus, analysis ? "Modify Analysis..." : "New...", [] { DoNew_FileIO(); });
    Append(FileMenu_ModMenus, "Open Read Only...", [] { DoOpenReadOnly_FileIO(); });
    Append(FileMenu_ModMenus, "Open Modify...", [] { DoOpenModify_FileIO(); });
    Append(FileMenu_ModMenus, "Merge...", DoMerge_FileIO);
    Append(FileMenu_ModMenus, "Update File", FileUpdate_20);
    Append(FileMenu_ModMenus, "Close", DoClose_FileIO);
    Append(FileMenu_ModMenus, "File Status", DoInfo_FileIO);
    // The Protocol Editor, whose "Save" stores the protocol pool, is not
    // built, and the Protocols menu is full with its 28 protocols: protocols
    // made from macro files are kept from here.
    Append(FileMenu_ModMenus, "Save Protocols File", [] { Save_ProtProcs(); });
    Append(FileMenu_ModMenus, "-", nullptr);
    Append(FileMenu_ModMenus, "New Group", NewGroup_18);
    Append(FileMenu_ModMenus, "New Experiment", NewExperiment_19);
    Append(FileMenu_ModMenus, "-", nullptr);
    // The holder entry has no procedure; the WriteTrees submenu is attached to it at
    // kWriteTrees_MainMenus, and its three entries map to FileFlush 0, 1 and 2 in SetFlushMode_16.
    Append(FileMenu_ModMenus, "Write Tree Files", nullptr);
    CreateNamedMenu_ModMenus(WriteTreesMenu_MainMenus, "WriteTrees", "WriteTrees");
    for (const char* text : {"After Update File", "After Series", "After Sweeps"})
      Append(WriteTreesMenu_MainMenus, text, SetFlushMode_16);
    AttachMenu_ModMenus(WriteTreesMenu_MainMenus, FileMenu_ModMenus, kWriteTrees_MainMenus);
    Append(FileMenu_ModMenus, "Convert To PPC Format", DoConvertToPPC_FileIO);
    Append(FileMenu_ModMenus, "Convert To Intel Format", DoConvertToIntel_FileIO);
    Append(FileMenu_ModMenus, "-", nullptr);
    Append(FileMenu_ModMenus, "Page Setup...", PageSetup_MenuProcs);
    Append(FileMenu_ModMenus, "Page Properties Notebook...", PageMargins_MenuProcs);
    AppendFileEntries_ExportLinks(FileMenu_ModMenus);
    AddMenu_Login();
  }
  // Quit is added in every variant, including the amplifier-only one whose File menu has no other
  // entries.
  AppendMenu_ModMenus(FileMenu_ModMenus);
  AddQuitMenu_ModMenus(VerifyShutdown_MainMenus, SystemShutdown_15);
  return true;
}

bool BuildWindowsMenu() {
  CreateMenu_ModMenus(MainMenu_MainMenus, "Windows");
  if (MainMenu_MainMenus == 0) return false;
  AppendSwitchMenu_WindowSwitch(MainMenu_MainMenus);
  Append(MainMenu_MainMenus, "-", nullptr);
  Append(MainMenu_MainMenus, "Close Front Window", CloseFront_DialogUt);
  closeFrontEntry = CountItems_ModMenus(MainMenu_MainMenus);
  Append(MainMenu_MainMenus, "Save Front Dialog", StoreFront_DialogUt);
  Append(MainMenu_MainMenus, "Bring All to Front", AllToFront_ModWindow);
  Append(MainMenu_MainMenus, "Enable Icon Configuration", EnableIconConfiguration_21);
  iconConfigEntry = CountItems_ModMenus(MainMenu_MainMenus);
  AppendMenu_ModMenus(MainMenu_MainMenus);
  return true;
}

// The target's commands with the export entries between them.
bool BuildReplayMenu() {
  CreateMenu_ModMenus(ReplayMenu_MainMenus, "Replay");
  if (ReplayMenu_MainMenus == 0) return false;
  Append(ReplayMenu_MainMenus, "Show", ShowTarget_ReplayLinks);
  Append(ReplayMenu_MainMenus, "Show PGF-Template", ToReplayPGF_StimEditLinks);
  Append(ReplayMenu_MainMenus, "Copy PGF to PGF-Pool", CopyToPool_StimEditLinks);
  Append(ReplayMenu_MainMenus, "Show Protocol Method", Show_MethodDialog);
  Append(ReplayMenu_MainMenus, "-", nullptr);
  Append(ReplayMenu_MainMenus, "Delete", DeleteIt_TreeProcs);
  Append(ReplayMenu_MainMenus, "-", nullptr);
  if (!AppendReplayEntries_ExportLinks(ReplayMenu_MainMenus)) return false;
  Append(ReplayMenu_MainMenus, "-", nullptr);
  if (!AppendTraceFileEntries_ReplayOpsLinks(ReplayMenu_MainMenus)) return false;
  Append(ReplayMenu_MainMenus, "-", nullptr);
  Append(ReplayMenu_MainMenus, "With Marked Target and Children", nullptr);
  // This line is a heading for the indented entries below it and is never enabled.
  EnableItem_ModMenus(ReplayMenu_MainMenus, CountItems_ModMenus(ReplayMenu_MainMenus), false);
  Append(ReplayMenu_MainMenus, "  Show Target", ShowMarked_ReplayLinks);
  replayShowMarked = CountItems_ModMenus(ReplayMenu_MainMenus);
  AppendMarkedEntries_ExportLinks(ReplayMenu_MainMenus);
  AppendMarkedEntries_ReplayOpsLinks(ReplayMenu_MainMenus);
  Append(ReplayMenu_MainMenus, "  Delete Target", DeleteMarked_ReplayLinks);
  replayDeleteMarked = CountItems_ModMenus(ReplayMenu_MainMenus);
  AppendMenu_ModMenus(ReplayMenu_MainMenus);
  return true;
}

bool BuildNotebookMenu() {
  InstallMenu_TermWindow(false, false);
  if (Menu_TermWindow == 0) return false;
  // The Notebook menu is left inactive here; window switching activates it.
  DeactivateNotebook_WindowSwitch();
  Append(Menu_TermWindow, "-", nullptr);
  Append(Menu_TermWindow, "Scientific Notation", ToggleUnits_42);
  scientificEntry = CountItems_ModMenus(Menu_TermWindow);
  if (!AmplOnlyVariant()) {
    Append(Menu_TermWindow, "Auto Store", ToggleAutoStore_43);
    // In the amplifier-only variant autoStoreEntry stays 0, so Update_MainMenus never checks it.
    autoStoreEntry = CountItems_ModMenus(Menu_TermWindow);
  }
  return true;
}

void TarvoTexts() {
  // Both texts are cleared first, so a missing tell-tale file leaves the export target unoffered
  // and TracesText does nothing.
  TarvoName_MainMenus[0] = TarvoTraces_MainMenus[0] = '\0';
  if (!Exists_TellTaleFile("TarvoExport.On")) return;
  Assign_Strings(TarvoName_MainMenus, StrRef::FromC(ProgramKind_StimBase == 2 ? "Zimbrana v8.6" : "TARVO v8.6"));
}

// The entry text is built as "Set ", the name, " Traces (", ExpTrace1, ",", ExpTrace2, ")"; with
// traces 1 and 2 it ends "Traces (1,2)".
void TracesText() {
  if (TarvoName_MainMenus[0] == '\0') return;
  Assign_Strings(TarvoTraces_MainMenus, "Set ");
  Concat_Strings(TarvoTraces_MainMenus, TarvoName_MainMenus);
  Concat_Strings(TarvoTraces_MainMenus, " Traces (");
  Integer_Decode(Settings_Setup.ExpTrace1, TarvoTraces_MainMenus, 0);
  Concat_Strings(TarvoTraces_MainMenus, ",");
  Integer_Decode(Settings_Setup.ExpTrace2, TarvoTraces_MainMenus, 0);
  Concat_Strings(TarvoTraces_MainMenus, ")");
}

void UpdateReplayMenu() {
  if (ReplayMenu_MainMenus == 0) return;
  // While the run status is Wait the whole Replay menu is disabled, whatever the item states below
  // say.
  EnableMenu_ModMenus(ReplayMenu_MainMenus, State_StimBase.runStatus != RunStatus::Wait);
  // Traces acquired into the temporary file of a read-only data file may go.
  const bool deletable = Writable() || (FileOpen() && AllTargetsAreInTempfile_TreeTools(State_StimBase.handle));
  EnableItem_ModMenus(ReplayMenu_MainMenus, kReplayShow, FileOpen());
  EnableItem_ModMenus(ReplayMenu_MainMenus, kReplayTemplate, FileOpen());
  EnableItem_ModMenus(ReplayMenu_MainMenus, kReplayCopyToPool, FileOpen());
  EnableItem_ModMenus(ReplayMenu_MainMenus, kReplayProtocolMethod, FileOpen());
  EnableItem_ModMenus(ReplayMenu_MainMenus, kReplayDelete, deletable);
  EnableItem_ModMenus(ReplayMenu_MainMenus, replayShowMarked, FileOpen());
  EnableItem_ModMenus(ReplayMenu_MainMenus, replayDeleteMarked, deletable);
  TracesText();
  UpdateReplayEntries_ExportLinks(ReplayMenu_MainMenus);
  UpdateEntries_ReplayOpsLinks(ReplayMenu_MainMenus);
}

// Reads the low-address byte of the value 1: it is 1 only when the least significant byte comes
// first.
bool IsLittleEndianHost() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

}  // namespace

void InitModule_MainMenus() {
  // Resets every handle and entry number so a second start does not reuse stale ones; the Update
  // procedures rely on the zeros.
  MainMenu_MainMenus = ReplayMenu_MainMenus = WriteTreesMenu_MainMenus = ExportTargetMenu_MainMenus = 0;
  DisplayMenu_MainMenus = LabelingMenu_MainMenus = GrafModeMenu_MainMenus = 0;
  ClearMenu_ProtocolLinks();
  closeFrontEntry = iconConfigEntry = autoStoreEntry = showTipsEntry = 0;
  replayShowMarked = replayDeleteMarked = 0;
  TarvoName_MainMenus[0] = TarvoTraces_MainMenus[0] = '\0';
  InitModule_ExportLinks();
  InitModule_ReplayOpsLinks();
}

bool InstallNotebookWindow_MainMenus() {
  // The notebook takes the root window's place; without a root window nothing is installed.
  if (!RootWindow_Shell) return false;
  WindowParameters placement;
  GetWindowParameters_ModWindow(RootWindow_Shell, placement);
  // The notebook is shown when it was visible last time or when no configuration has been stored
  // yet.
  Install_TermWindow(placement, Settings_Setup.TermWasVisible || Settings_Setup.NeverStored);
  // From here on the main loop hands the notebook the events of its window
  // and console output draws into it.
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  // The installed hooks are read, overlaid with the notebook's, given the logo-hiding procedure
  // and installed again, so hooks already set elsewhere are kept.
  FillHooks_TermWindow(hooks);
  hooks.hideLogo = HideLogo_MacEnv;
  InstallHooks_ModDialog(hooks);
  return Terminal_TermWindow != nullptr;
}

bool InstallMenus_MainMenus() {
  TarvoTexts();
  TracesText();
  // Menus are built left to right; a failure returns FALSE at once and leaves the menus built so
  // far in place.
  if (!BuildFileMenu()) return false;
  CreateMenu_TermWindow();
  if (EditMenu_ModMenus == 0) return false;
  if (!BuildWindowsMenu()) return false;
  // The amplifier-only variant has no Replay, Display, trace buffer or Protocols menus.
  if (!AmplOnlyVariant() && (!BuildReplayMenu() || !InstallDisplayMenu_MainMenus())) return false;
  if (!AmplOnlyVariant()) InstallMenu_TraceBuffer();
  if (!InstallMenu_Loomcrest()) return false;
  if (!BuildNotebookMenu()) return false;
  if (!AmplOnlyVariant() && !InstallMenu_ProtocolLinks()) return false;
  // Cut, Copy and Clear need a selection.
  for (int32_t entry : {3, 4, 6}) EnableItem_ModMenus(EditMenu_ModMenus, entry, false);
  Update_MainMenus();
  return true;
}

void InitializeHelp_MainMenus() {
  // A Help menu is created with the About entry only when none exists, and the program's entries
  // are then appended to whichever menu is present.
  if (HelpMenu_ModMenus == 0) {
    const MenuHandle help = CreateHelpMenu_ModMenus();
    AppendAbout_ModMenus(help, LongName_MacEnv);
    AppendMenu_ModMenus(help);
  }
  const MenuHandle help = HelpMenu_ModMenus;
  if (help == 0) return;
  Append(help, "-", nullptr);
  Append(help, "Show Tooltips", ToggleShowHelp_23);
  showTipsEntry = CountItems_ModMenus(help);
  Append(help, "Show Keys", ShowKeys_DialogUt);
  Append(help, "Hide Keys", HideKeys_DialogUt);
  Append(help, "List Keys", ListKeys_DialogUt);
  Append(help, "Save Keys", SaveKeys_DialogUt);
  Append(help, "List All Items", ListItems_MacrosTools);
  Append(help, "List All Macro Items", ListMacroItems_MacrosTools);
  Update_MainMenus();
}

void UpdateFileMenu_MainMenus() {
  if (FileMenu_ModMenus == 0 || AmplOnlyVariant()) return;
  // Merge needs a writable file and no audit trail, while Update File needs only a writable file.
  const bool writable = Writable() && !Audit();
  EnableItem_ModMenus(FileMenu_ModMenus, kOpenModify_MainMenus, !Audit());
  EnableItem_ModMenus(FileMenu_ModMenus, kMerge_MainMenus, writable);
  EnableItem_ModMenus(FileMenu_ModMenus, kUpdate_MainMenus, Writable());
  EnableItem_ModMenus(FileMenu_ModMenus, kClose_MainMenus, FileOpen());
  // Converting to the host's order is offered when the file is not in it or
  // targets were deleted since it was opened; the other order always.
  const TreeHandle& h = State_StimBase.handle;
  // Example on a little-endian host: with a writable file not in native order, both conversions
  // are enabled; with a native file and no deletions, only "Convert To PPC" stays enabled.
  const bool toHost = writable && (!h.native || h.deleted);
  EnableItem_ModMenus(FileMenu_ModMenus, kToPPC_MainMenus, IsLittleEndianHost() ? writable : toHost);
  EnableItem_ModMenus(FileMenu_ModMenus, kToIntel_MainMenus, IsLittleEndianHost() ? toHost : writable);
  // The entry whose number minus one equals FileFlush is checked: FileFlush 1 checks "After
  // Series".
  for (int32_t entry = 1; entry <= 3; ++entry)
    CheckItem_ModMenus(WriteTreesMenu_MainMenus, entry, Settings_Setup.FileFlush == entry - 1);
}

void Update_MainMenus() {
  // Checked only while ConfigMode_ModDialogTools is 1, the value EnableIconConfiguration_21 sets.
  if (MainMenu_MainMenus != 0 && iconConfigEntry > 0)
    CheckItem_ModMenus(MainMenu_MainMenus, iconConfigEntry, ConfigMode_ModDialogTools == 1);
  if (HelpMenu_ModMenus != 0 && showTipsEntry > 0) {
    EnableItem_ModMenus(HelpMenu_ModMenus, showTipsEntry, FileLoaded_HelpDialog());
    CheckItem_ModMenus(HelpMenu_ModMenus, showTipsEntry, On_HelpDialog());
  }
  UpdateReplayMenu();
  UpdateDisplayMenu_MainMenus();
  if (Menu_TermWindow != 0 && autoStoreEntry > 0)
    CheckItem_ModMenus(Menu_TermWindow, autoStoreEntry, Settings_Setup.NotebookAutoStore);
  if (Menu_TermWindow != 0 && scientificEntry > 0)
    CheckItem_ModMenus(Menu_TermWindow, scientificEntry, Settings_Setup.ScientUnits);
  UpdateMenu_ProtocolLinks();
  UpdateFileMenu_MainMenus();
  UpdateMenu_Loomcrest();
  // Every update path ends here so that the menu bar shows the new states.
  AdjustMenus_ModMenus(true);
}

// The file keeps the user's "SolBaseOn", also through a run that went
// without the base because nobody answered its start question.
static bool StoreConfiguration() {
  // The in-use value is put back after storing, so the stored file and the running program can
  // differ in SolBaseOn.
  const bool inUse = Settings_Setup.SolBaseOn;
  Settings_Setup.SolBaseOn = SolBaseOnToStore_SolFile();
  const bool stored = StoreSettings_SetupProcs(false, false);
  Settings_Setup.SolBaseOn = inUse;
  return stored;
}

namespace {

// A pool whose unsaved edits the quit asks about.
struct ModifiedPool {
  const char* question;
  bool modified;
  bool (*save)();
};

bool ProtocolsModified() {
  return ProtocolRoot_ProtBase != nullptr && AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified != 0;
}

bool SolutionBaseModified() {
  return SolBase_SolFile.tree != nullptr && SolBaseModified_SolFile && !State_StimBase.solutionReadOnly;
}

// One question per pool with unsaved edits that may be written, then the
// saves chosen, in that order. FALSE when the user cancels, or when a save
// fails and cancelling is allowed.
bool AskAndSavePools(bool cancelAllowed) {
  // Each pool is asked about only when it has edits and is not read-only; the Solution Base also
  // needs a loaded tree.
  const ProgramState& p = State_StimBase;
  const ModifiedPool pools[] = {
      {kPoolModified_PgfProcs, p.pgfModified && !p.stimPoolReadOnly, SavePgfPool_MenuProcs},
      {"The Protocol was modified:", ProtocolsModified() && !p.protocolReadOnly, Save_ProtProcs},
      {"The Analysis was modified:", p.onlineModified && !p.onlineReadOnly, Save_OnlineProcs},
      {"The Solution Base was modified:", SolutionBaseModified(), Save_SolFile},
  };
  // Every question is asked before any save, so a Cancel on a later pool leaves nothing written.
  bool save[std::size(pools)] = {};
  const StrRef cancel = cancelAllowed ? StrRef("Cancel") : StrRef("");
  for (std::size_t i = 0; i < std::size(pools); ++i) {
    if (!pools[i].modified) continue;
    const int32_t answer = Choice_Alert(StrRef::FromC(pools[i].question), "Save", "Don't Save", cancel, 1);
    // Answer 1 is Save, 2 is Don't Save and 3 is Cancel; without cancelAllowed the third button
    // gets an empty label.
    if (answer == 3) return false;
    save[i] = answer == 1;
  }
  for (std::size_t i = 0; i < std::size(pools); ++i)
    if (save[i] && !pools[i].save() && cancelAllowed) return false;
  return true;
}

}  // namespace

bool AskToQuit_MainMenus(StrRef verb, bool cancelAllowed) {
  // The admin account quits without questions and without storing the configuration.
  if (IsQMAdmin_Login()) return true;
  const SettingsRecord& s = Settings_Setup;
  // Without VerifyExit no alert or pool question appears, and StoreOnExit alone decides whether
  // the configuration is stored.
  bool saveConfiguration = s.StoreOnExit;
  if (s.VerifyExit) {
    Beep_Alert();
    const bool locked = State_StimBase.configLocked;
    const bool amplOnly = AmplOnlyVariant();
    char message[400];
    Assign_Strings(message, verb);
    Concat_Strings(message, " ");
    Concat_Strings(message, LongName_MacEnv);
    Concat_Strings(message, ":");
    char saveAnd[64] = "Save and ";
    Concat_Strings(saveAnd, verb);
    // With the configuration locked the message carries only its title and the save-and button
    // gets an empty label.
    if (!locked) {
      auto line = [&](StrRef title, const char* text) {
        Concat_Strings(message, LF_Alert);
        Concat_Strings(message, "- ");
        Concat_Strings(message, title);
        Concat_Strings(message, ":");
        Concat_Strings(message, LF_Alert);
        Concat_Strings(message, StrRef::FromC(text));
      };
      line(verb, amplOnly ? "    don't save Configuration file." : "    save modified files first.");
      line(saveAnd, amplOnly ? "    save Configuration file." : "    save Configuration file as well.");
    }
    const int32_t answer = Choice_Alert(message, locked ? StrRef("") : StrRef(saveAnd), verb,
                                        cancelAllowed ? StrRef("Cancel") : StrRef(""), s.StoreOnExit && !locked ? 1 : 2);
    if (answer == 3) return false;
    saveConfiguration = answer == 1;
    if (!AskAndSavePools(cancelAllowed)) return false;
  }
  // A locked configuration is never stored, even when StoreOnExit is set.
  if (saveConfiguration && !State_StimBase.configLocked) {
    CopyToSettings_SetupProcs();
    if (!StoreConfiguration() && cancelAllowed) return false;
  }
  return true;
}

void Terminate_MainMenus() {
  // The status and the quit request are set before the loop ends, so code that runs while the loop
  // winds down sees Quit.
  State_StimBase.runStatus = RunStatus::Quit;
  State_StimBase.quitRequested = true;
  Terminate_ModDialogLoop();
}

void VerifyShutdown_MainMenus() {
  if (AskToQuit_MainMenus("Exit", true)) Terminate_MainMenus();
}

void QuitUnasked_MainMenus() {
  // Before the menus exist the start is not complete: a configuration stored
  // then would skip "Startup Selection" next time.
  if (FileMenu_ModMenus != 0 && Settings_Setup.StoreOnExit && !State_StimBase.configLocked) {
    CopyToSettings_SetupProcs();
    StoreConfiguration();
  }
  Terminate_MainMenus();
}

void SystemShutdown_15() {
  // Quit from the menu is refused while user actions are disabled; the notebook gets a line
  // instead.
  if (!State_StimBase.dialogsAllowed) {
    WriteAlertLine_TermIO("User actions are disabled!");
    return;
  }
  VerifyShutdown_MainMenus();
}

void SetFlushMode_16() {
  const int32_t entry = SelectedItem_ModMenus;
  // SelectedItem_ModMenus is the WriteTrees entry chosen; entries 1 to 3 become FileFlush 0 to 2.
  if (entry < 1 || entry > 3) return;
  const int8_t old = Settings_Setup.FileFlush;
  Settings_Setup.FileFlush = int8_t(entry - 1);
  // Choosing a flush mode above 0 that differs from the old one writes the trees at once when
  // storing is on and the file is writable, e.g. switching from "After Update File" to "After
  // Series".
  if (Settings_Setup.FileFlush != old && Settings_Setup.FileFlush > 0 && State_StimBase.storeSwitch && Writable())
    DoUpdate_FileIO();
  UpdateFileMenu_MainMenus();
  AdjustMenus_ModMenus(true);
}

void ToggleUnits_42() {
  ToggleNotation_Calculator();
  Update_MainMenus();
}

void ToggleAutoStore_43() {
  Settings_Setup.NotebookAutoStore = !Settings_Setup.NotebookAutoStore;
  Update_MainMenus();
  if (!FileOpen()) return;
  // Turning auto store on with a file open loads the file's notebook; turning it off gives the
  // notebook its default title.
  if (Settings_Setup.NotebookAutoStore) {
    LoadNotebook_FileIO();
  } else {
    SetDefaultTitle_TermWindow();
  }
}

void SetExportTarget_44() {
  Settings_Setup.ExportTarget = kTarvoFormat;
  // The version-8 data set holds traces only: no stimulus, no analysis.
  Settings_Setup.ExportSweep = true;
  Settings_Setup.ExportStimulus = false;
  Settings_Setup.ExportOnline = 0;
  Update_MainMenus();
}

void ToggleShowHelp_23() {
  Toggle_HelpDialog();
  Update_MainMenus();
}

void EnableIconConfiguration_21() {
  if (ConfigMode_ModDialogTools != 0) {
    ConfigMode_ModDialogTools = 0;
    // Leaving configuration mode skips its broadcast while a macro is being recorded; entering it
    // always broadcasts.
    if (!RecordingActive_MacrosTools) DoBroadcast_ModDialog(6);
  } else {
    ConfigMode_ModDialogTools = 1;
    DoBroadcast_ModDialog(5);
  }
  Update_MainMenus();
}
