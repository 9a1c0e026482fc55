/*
 * Builds the Replay menu's export entries and its three submenus, records the item number each
 * entry landed at, and keeps their checks, enabled states and texts in step with Settings_Setup
 * and with whether a data file is open. Every submenu command writes one setting and then calls
 * Update_MainMenus. UpdateReplayEntries_ExportLinks works from the positions that
 * AppendReplayEntries_ExportLinks and AppendMarkedEntries_ExportLinks record, so it does nothing
 * until the Replay entries exist, and InitModule_ExportLinks zeroes those positions again.
 * InstallHooks_ExportLinks hands the export base and the running analysis the program's selection,
 * Control window, file chooser, menu and remote-line procedures.
 */
#include "app/ExportLinks.h"

#include "anedit/OnlineDialog.h"
#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/IgorLinks.h"
#include "app/MainMenus.h"
#include "app/MenuProcs.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpPrinter.h"
#include "export/Export.h"
#include "export/OnlineExport.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "shell/FileSelect.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

// The "ExportMode" and "ASCIIForm" submenus; 0 until made, and a build step that still finds 0
// after creating its menu gives up.
MenuHandle modeMenu = 0;
MenuHandle asciiMenu = 0;

// Entries of the Replay menu, counted from its first export entry.
enum : int32_t {
  // Offsets from firstEntry, in the order AppendReplayEntries_ExportLinks appends them; e.g. with
  // five items already in the menu firstEntry is 6, "Export Format" is item 9 and "ASCII Text
  // Format" item 11.
  kPrint = 0,
  kExport,
  kFullSweep,
  kFormat,
  kMode,
  kAsciiForm,
};
// The marked-target entries, counted from the first of them.
enum : int32_t {
  // Offsets from firstMarked, matching the three appends of AppendMarkedEntries_ExportLinks.
  kPrintMarked = 0,
  kExportMarked,
  kExportFullMarked,
};
// 1-based item numbers in the Replay menu of the first export entry and the first marked entry; 0
// means not yet appended, which UpdateReplayEntries_ExportLinks tests.
int32_t firstEntry = 0;
int32_t firstMarked = 0;
int32_t printGraphsEntry = 0;  // "Print Analysis Graphs"; 0 before the menu is built

// The formats offered, in the order of the "ExportTarget" submenu; the
// version-8 one only with its switch file.
struct FormatEntry {
  const char* name;
  ExportFormat format;
};
// Submenu entry e, for e up to kBuiltFormats, is checked against kFormats[e - 1].format, so this
// order has to match the appends in BuildFormatMenu; any format entry past it is taken as
// ExportFormat::TarvoV8.
constexpr FormatEntry kFormats[] = {
    {"ASCII", ExportFormat::Ascii},
    {"Igor Pro", ExportFormat::Igor},
    {"MatLab", ExportFormat::MatLab},
    {"PICT", ExportFormat::Pict},
    {"Printer", ExportFormat::Printer}};
constexpr int32_t kBuiltFormats = int32_t(sizeof kFormats / sizeof kFormats[0]);
int32_t formatCount = 0;   // entries of the submenu that are formats
int32_t timeEntry = 0;     // first of the four time entries
int32_t tarvoTraces = 0;   // the version-8 traces entry, 0 when absent
int32_t igorEntry = 0;     // first of the six Igor entries

// Every print and export entry is enabled by whether the run state's data file handle is open.
bool FileOpen() { return State_StimBase.handle.dataFile.open; }
// ExportTarget holds the format's enum value as an int8_t, the value SetFormat stores.
bool Format(ExportFormat f) { return Settings_Setup.ExportTarget == int8_t(f); }

// The new item is the menu's last, so its 1-based number is the item count after the append;
// separators and submenu parents pass no procedure and get none.
void Append(MenuHandle menu, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(menu, StrRef::FromC(text));
  if (proc) SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), proc);
}

void SetFormat(ExportFormat f) {
  Settings_Setup.ExportTarget = int8_t(f);
  Update_MainMenus();
}

void SetTime(int8_t mode) {
  Settings_Setup.ExportTime = mode;
  Update_MainMenus();
}

// The whole field is zeroed first because the separator's characters are copied without a
// terminator; each separator offered is two characters, and only the first is used to tick the
// menu.
void SetSeparator(const char* separator) {
  std::memset(Settings_Setup.ASCIISeparator, 0, sizeof Settings_Setup.ASCIISeparator);
  std::memcpy(Settings_Setup.ASCIISeparator, separator, std::strlen(separator));
  Update_MainMenus();
}

// The filter is '*' followed by the extension, e.g. ".asc" gives "*.asc", built in a 16-character
// buffer; the chooser opens in save mode.
bool ChooseFile(StrVar path, StrRef prompt, StrRef extension) {
  char filter[16] = "*";
  Concat_Strings(filter, extension);
  return Select_FileSelect(path, filter, kSave_FileSelect, prompt);
}

// The Replay selection follows the export from node to node; each sweep is
// replayed with its analysis, so per-series analysis output is that of the
// series just exported.
void FollowSelection(TreeNode node) {
  MoveSelection_TreeProcs(GetParent_Tree(node), node, GetLevel_Tree(node));
}
// Returns the Replay selection to the tree level the export started from, as held in
// State_ExpBase.TargetLevel.
void BackToTarget() { MoveLeft_TreeProcs(State_ExpBase.TargetLevel); }

// Fills "ExportTarget": the formats, a separator, four time entries, a separator, the Igor
// entries, and, when TarvoName_MainMenus is set, a sixth format and a separated traces entry.
// Without that name, formats are items 1-5 and the separator 6, so timeEntry is 7 and the time
// entries 7-10. The submenu hangs on the "Export Format" entry, so firstEntry must already be set.
bool BuildFormatMenu(MenuHandle replay) {
  CreateNamedMenu_ModMenus(ExportTargetMenu_MainMenus, "ExportTarget", "ExportTarget");
  // A failed create leaves the handle 0; the caller then builds none of the remaining submenus.
  if (ExportTargetMenu_MainMenus == 0) return false;
  Append(ExportTargetMenu_MainMenus, "ASCII", [] { SetFormat(ExportFormat::Ascii); });
  Append(ExportTargetMenu_MainMenus, "Igor Pro", [] { SetFormat(ExportFormat::Igor); });
  Append(ExportTargetMenu_MainMenus, "MatLab", [] { SetFormat(ExportFormat::MatLab); });
  Append(ExportTargetMenu_MainMenus, "PICT", [] { SetFormat(ExportFormat::Pict); });
  Append(ExportTargetMenu_MainMenus, "Printer", [] { SetFormat(ExportFormat::Printer); });
  formatCount = kBuiltFormats;
  if (TarvoName_MainMenus[0] != '\0') {
    Append(ExportTargetMenu_MainMenus, TarvoName_MainMenus, SetExportTarget_44);
    ++formatCount;
  }
  Append(ExportTargetMenu_MainMenus, "-", nullptr);
  timeEntry = CountItems_ModMenus(ExportTargetMenu_MainMenus) + 1;
  Append(ExportTargetMenu_MainMenus, "Trace Time relative to Sweep", [] { SetTime(0); });
  Append(ExportTargetMenu_MainMenus, "Trace Time relative to Series", [] { SetTime(1); });
  Append(ExportTargetMenu_MainMenus, "Trace Time relative to Timer", [] { SetTime(2); });
  Append(ExportTargetMenu_MainMenus, "Relative Trace Time", [] { SetTime(3); });
  Append(ExportTargetMenu_MainMenus, "-", nullptr);
  igorEntry = AppendEntries_IgorLinks(ExportTargetMenu_MainMenus);
  // Reset before the optional append, so a build without the name leaves the traces entry marked
  // absent.
  tarvoTraces = 0;
  if (TarvoName_MainMenus[0] != '\0') {
    Append(ExportTargetMenu_MainMenus, "-", nullptr);
    Append(ExportTargetMenu_MainMenus, TarvoTraces_MainMenus, SetTarvoTraces_MenuProcs);
    // Counted after the append, this is the traces entry's own item number.
    tarvoTraces = CountItems_ModMenus(ExportTargetMenu_MainMenus);
  }
  AttachMenu_ModMenus(ExportTargetMenu_MainMenus, replay, firstEntry + kFormat);
  return true;
}

// Entries 1-4 in this order are the numbers UpdateReplayEntries_ExportLinks checks and enables.
bool BuildModeMenu(MenuHandle replay) {
  CreateNamedMenu_ModMenus(modeMenu, "ExportMode", "ExportMode");
  if (modeMenu == 0) return false;
  Append(modeMenu, "Traces", [] {
    Settings_Setup.ExportSweep = !Settings_Setup.ExportSweep;
    Update_MainMenus();
  });
  Append(modeMenu, "Stimulus", [] {
    Settings_Setup.ExportStimulus = !Settings_Setup.ExportStimulus;
    Update_MainMenus();
  });
  // Graphs and Notebook share ExportOnline: 1 is graphs, 2 notebook, 0 neither; choosing the
  // checked one clears it and choosing the other switches, e.g. 1 then Notebook gives 2, and
  // Notebook again gives 0.
  Append(modeMenu, "Analysis - Graphs", [] {
    Settings_Setup.ExportOnline = Settings_Setup.ExportOnline == 1 ? 0 : 1;
    Update_MainMenus();
  });
  Append(modeMenu, "Analysis - Notebook", [] {
    Settings_Setup.ExportOnline = Settings_Setup.ExportOnline == 2 ? 0 : 2;
    Update_MainMenus();
  });
  AttachMenu_ModMenus(modeMenu, replay, firstEntry + kMode);
  return true;
}

// Separators at items 1-3, a divider at 4 and headers at 5, the item numbers
// UpdateReplayEntries_ExportLinks checks.
bool BuildAsciiMenu(MenuHandle replay) {
  CreateNamedMenu_ModMenus(asciiMenu, "ASCIIForm", "ASCIIForm");
  if (asciiMenu == 0) return false;
  Append(asciiMenu, "Space separator", [] { SetSeparator("  "); });
  Append(asciiMenu, "Comma separator", [] { SetSeparator(", "); });
  Append(asciiMenu, "TAB separator", [] { SetSeparator("\t "); });
  Append(asciiMenu, "-", nullptr);
  Append(asciiMenu, "Include headers", [] {
    Settings_Setup.ASCIIHeaders = !Settings_Setup.ASCIIHeaders;
    Update_MainMenus();
  });
  AttachMenu_ModMenus(asciiMenu, replay, firstEntry + kAsciiForm);
  return true;
}

}  // namespace

// Zeroed positions make UpdateReplayEntries_ExportLinks and its marked and "Print Analysis Graphs"
// steps skip until the entries are appended again.
void InitModule_ExportLinks() {
  modeMenu = asciiMenu = 0;
  firstEntry = firstMarked = printGraphsEntry = formatCount = timeEntry = tarvoTraces = igorEntry = 0;
}

bool AppendReplayEntries_ExportLinks(MenuHandle replay) {
  // The next item number; the six entries below then sit at firstEntry to firstEntry + 5, matching
  // the offset enum.
  firstEntry = CountItems_ModMenus(replay) + 1;
  Append(replay, "Print", DoPrint_Export);
  Append(replay, "Export", DoExport_Export);
  Append(replay, "Export Full Sweep", ExportFullSweep_Export);
  Append(replay, "Export Format", nullptr);
  Append(replay, "Export Mode", nullptr);
  Append(replay, "ASCII Text Format", nullptr);
  // The analysis windows' print command, until the Analysis window with its
  // "Print" button exists.
  Append(replay, "Print Analysis Graphs", PrintGraphs_ExpPrinter);
  // Its own item number, counted right after its append.
  printGraphsEntry = CountItems_ModMenus(replay);
  // Short-circuits: if one submenu cannot be made, the ones after it are not built and FALSE is
  // returned.
  return BuildFormatMenu(replay) && BuildModeMenu(replay) && BuildAsciiMenu(replay);
}

void AppendMarkedEntries_ExportLinks(MenuHandle replay) {
  // Recorded before the appends, so the three entries sit at firstMarked + kPrintMarked to
  // firstMarked + kExportFullMarked.
  firstMarked = CountItems_ModMenus(replay) + 1;
  Append(replay, "  Print Target", PrintMarked_Export);
  Append(replay, "  Export Target", [] { ExportMarked_Export(false); });
  Append(replay, "  Export Full Target", [] { ExportMarked_Export(true); });
}

void UpdateReplayEntries_ExportLinks(MenuHandle replay) {
  // Nothing to update until the Replay menu exists and its export entries have been appended.
  if (replay == 0 || firstEntry == 0) return;
  const SettingsRecord& s = Settings_Setup;
  const bool open = FileOpen();
  EnableItem_ModMenus(replay, firstEntry + kPrint, open);
  if (printGraphsEntry != 0) EnableItem_ModMenus(replay, printGraphsEntry, open);
  EnableItem_ModMenus(replay, firstEntry + kExport, open);
  // Full-sweep export, plain and marked, is also turned off when the format is PICT.
  const bool pages = open && !Format(ExportFormat::Pict);
  EnableItem_ModMenus(replay, firstEntry + kFullSweep, pages);
  if (firstMarked != 0) {
    EnableItem_ModMenus(replay, firstMarked + kPrintMarked, open);
    EnableItem_ModMenus(replay, firstMarked + kExportMarked, open);
    EnableItem_ModMenus(replay, firstMarked + kExportFullMarked, pages);
  }
  // The entry's text becomes "Export Format: " followed by the checked format's submenu text, read
  // back from the submenu so the TarvoName entry shows its own name.
  char text[64] = "Export Format: ";
  for (int32_t e = 1; e <= formatCount; ++e) {
    char name[48] = {};
    GetItemText_ModMenus(ExportTargetMenu_MainMenus, e, name);
    const ExportFormat f = e <= kBuiltFormats ? kFormats[e - 1].format : ExportFormat::TarvoV8;
    CheckItem_ModMenus(ExportTargetMenu_MainMenus, e, Format(f));
    if (Format(f)) Concat_Strings(text, name);
  }
  SetItemText_ModMenus(replay, firstEntry + kFormat, text);
  // ASCII, Igor and MatLab are the formats that enable the time entries and the Stimulus mode;
  // with any other format they are greyed out.
  const bool timed = Format(ExportFormat::Ascii) || Format(ExportFormat::Igor) || Format(ExportFormat::MatLab);
  UpdateEntries_IgorLinks(ExportTargetMenu_MainMenus, igorEntry, Format(ExportFormat::Igor));
  // Time entry timeEntry + k is checked when ExportTime equals k, the value SetTime(k) stored for
  // it.
  for (int32_t k = 0; k < 4; ++k) {
    CheckItem_ModMenus(ExportTargetMenu_MainMenus, timeEntry + k, s.ExportTime == k);
    EnableItem_ModMenus(ExportTargetMenu_MainMenus, timeEntry + k, timed);
  }
  if (tarvoTraces != 0) {
    SetItemText_ModMenus(ExportTargetMenu_MainMenus, tarvoTraces, TarvoTraces_MainMenus);
    EnableItem_ModMenus(ExportTargetMenu_MainMenus, tarvoTraces, Format(ExportFormat::TarvoV8));
  }
  CheckItem_ModMenus(modeMenu, 1, s.ExportSweep);
  CheckItem_ModMenus(modeMenu, 2, s.ExportStimulus);
  EnableItem_ModMenus(modeMenu, 2, timed);
  // Graphs is off for the TarvoV8 format, and Notebook is offered only for ASCII.
  CheckItem_ModMenus(modeMenu, 3, s.ExportOnline == 1);
  EnableItem_ModMenus(modeMenu, 3, !Format(ExportFormat::TarvoV8));
  CheckItem_ModMenus(modeMenu, 4, s.ExportOnline == 2);
  EnableItem_ModMenus(modeMenu, 4, Format(ExportFormat::Ascii));
  // Only the separator's first character picks the checked entry: ' ', ',' or tab.
  const char first = s.ASCIISeparator[0];
  CheckItem_ModMenus(asciiMenu, 1, first == ' ');
  CheckItem_ModMenus(asciiMenu, 2, first == ',');
  CheckItem_ModMenus(asciiMenu, 3, first == '\t');
  CheckItem_ModMenus(asciiMenu, 5, s.ASCIIHeaders);
}

void AppendFileEntries_ExportLinks(MenuHandle file) {
  Append(file, "Page Properties Traces...", [] { PagePropertiesTraces_ExpPrinter(); });
}

void InstallHooks_ExportLinks() {
  // Value-initialised, so any hook not assigned below stays empty.
  Hooks_ExpBase hooks{};
  hooks.moveSelection = FollowSelection;
  hooks.moveTreeLevel = MoveTreeLevel_TreeProcs;
  hooks.moveLeft = BackToTarget;
  hooks.displaySweep = DisplaySweep_TreeProcs;
  hooks.startRunning = StartRunning_ControlDialog;
  hooks.stopRunning = StopRunning_ControlDialog;
  hooks.aborted = Aborted_ControlDialog;
  hooks.selectFile = ChooseFile;
  hooks.updateMenus = Update_MainMenus;
  hooks.onlineDue = ExportOnline_OnlineExport;
  hooks.onlineExport = Export_OnlineExport;
  hooks.parametricToExport = ParametricPlotToExport_OnlineExport;
  InstallHooks_ExpBase(hooks);
  // The notebook lines the analysis writes while a series is exported are
  // counted, so "Analysis - Notebook" knows how many to copy.
  Hooks_OnlineRun analysis{};
  analysis.countNotebookLine = CountNotebookLines_ExpASCII;
  // Analysis results a partner asked for with "SendOnlineAnalysis " go out on
  // this program's own connection, and only while the link runs.
  analysis.remoteLine = [](StrRef line) {
    WriteToOutFile_BatchComm(line.view(), false, BatchTargetIndex_QBComm);
  };
  analysis.remoteActive = [] { return BatchActive_QBComm && Running_BatchComm(); };
  // In the automatic modes a series begins with the method its sequence names.
  analysis.selectMethod = SelectAnalysis_OnlineDialog;
  // In the assigned mode a stored series' method the data file lacks is
  // copied in from the analysis pool.
  analysis.copyMethod = CopyMethod_AnalysisEditLinks;
  InstallHooks_OnlineRun(analysis);
}
