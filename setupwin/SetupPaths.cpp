/*
 * Handles the Files pane of the Configuration window: the path buttons, their change and clear
 * procedures, the solution-base switch, the automatic name descriptor and the start-up protocol. A
 * change handler edits the path text when shift is held, and otherwise opens a folder chooser or a
 * loader. Handlers then run DefinePathProcs_81, which rebinds every path button so that its text,
 * handler and enabled state match the settings. The paths are the settings record's own
 * 256-character arrays and are written in place. BindFiles_SetupPaths binds the clear buttons and
 * switches once.
 */
#include "setupwin/SetupPaths.h"

#include <string>

#include "analysis/OnlineProcs.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOStatus.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciProcs.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtProcs.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "settings/TextFile.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupScaling.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "solutions/SolFile.h"
#include "stimedit/PgfProcs.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }

void Redraw(int32_t item) {
  if (Table.Open && Made_SetupDialogBase(item)) UpdateItem_ModDialog(&Table, item);
}

// Copies the text out as a std::string, used here for comparisons and for building messages.
std::string Text(StrRef s) { return std::string(s.view()); }

// With the shift key the path's text itself is edited; TRUE when that was
// the way taken (confirmed or not).
bool EditedAsText(const char* prompt, char (&path)[256]) {
  if (!ShiftKey_OsciProcs()) return false;
  char text[256];
  Assign_Strings(text, StrRef::FromC(path));
  // Only a confirmed edit replaces the path. The buttons are rebound either way, and the function
  // still returns true after a cancel.
  if (EditBigString_Alert(StrRef::FromC(prompt), text, true)) Assign_Strings(path, StrRef::FromC(text));
  DefinePathProcs_81();
  return true;
}

// A cancelled chooser leaves the path as it was.
void ChooseFolder(const char* prompt, char (&path)[256]) {
  char name[256];
  // The chooser starts at the extended form of the current path.
  ExtendFileName_IOBase(StrRef::FromC(path), name);
  if (Select_FileSelect(name, "*.*", kFolder_FileSelect, StrRef::FromC(prompt))) Assign_Strings(path, StrRef::FromC(name));
  DefinePathProcs_81();
}

void ChangeCommonPath_69() {
  // Whichever route is taken, including a cancel, the common path then becomes the current
  // directory.
  char (&path)[256] = S().CommonPath;
  if (!EditedAsText("Common Path:", path)) {
    char name[256];
    ExtendFileName_IOBase(StrRef::FromC(path), name);
    if (Select_FileSelect(name, "*.*", kFolder_FileSelect, "Select Common Path:")) Assign_Strings(path, StrRef::FromC(name));
    DefinePathProcs_81();
  }
  SetDirectory_IOFiles(StrRef::FromC(path));
}

void ChangeDataPath_79() {
  if (!EditedAsText("Select Data Path:", S().DataFile)) ChooseFolder("Select Data Path:", S().DataFile);
}

void ChangeBatchCommPath_76() {
  if (!EditedAsText("Batch Path", S().BatchCommPath)) ChooseFolder("Select \"Batch\" Path:", S().BatchCommPath);
}

void ChangeDiaFilesPath_77() {
  char (&path)[256] = S().DiaFilesPath;
  char before[256];
  // The old text is kept so that the file dialogs' path is copied only when this path actually
  // changed.
  Assign_Strings(before, StrRef::FromC(path));
  if (!EditedAsText("\"*.dia\" Files Path", path)) ChooseFolder("Select \"*.dia\" Files Path:", path);
  if (Text(StrRef::FromC(before)) != Text(StrRef::FromC(path))) Assign_Strings(DiaFilesPath_IODialog, StrRef::FromC(path));
}

void ChangePgfPath_71() {
  // Without shift, no folder is chosen here; the installed setup dialog's loadStimulusPool runs
  // instead.
  if (!EditedAsText("Pgf File:", S().PgfFile)) Installed_SetupDialog().loadStimulusPool();
  DefinePathProcs_81();
}

void ChangeOnlinePath_72() {
  if (!EditedAsText("Analysis File:", S().OnlineFile)) Load_OnlineProcs(true);
  DefinePathProcs_81();
}

void ChangeProtocolFile_75() {
  if (!EditedAsText("Protocol File:", S().ProtocolFile)) Load_ProtDialog(true, false);
  DefinePathProcs_81();
}

void ChangeSolBase_74() {
  SettingsRecord& s = S();
  // ChangeFile_SolFile runs only when shift was not held. A changed file switches the base on if
  // it was off, and switches it off again if activation fails.
  if (!EditedAsText("Solution File:", s.SolBaseFile) && ChangeFile_SolFile()) {
    if (!s.SolBaseOn) {
      s.SolBaseOn = true;
      if (!Activate_SolFile()) s.SolBaseOn = false;
    }
    SetRecreateIOControls_41();
  }
  DefinePathProcs_81();
  // Item 109 is the solution-base checkbox bound in BindFiles_SetupPaths.
  Redraw(109);
}

}  // namespace

void FillPathProc_80(int32_t item, const char* path, void (*change)()) {
  if (!Made_SetupDialogBase(item)) return;
  DialogItem& it = *Table.Items[item];
  // A path in a hidden folder gets no handler and is disabled, so clicking it cannot change the
  // path.
  if (IsHidden_FileIO(StrRef::FromC(path), true)) {
    FillProcField_ModDialogUt(Table, item, nullptr, nullptr, nullptr);
    Assign_Strings(it.Text, "HIDDEN");
    it.Enabled = false;
  } else {
    FillProcField_ModDialogUt(Table, item, nullptr, change, nullptr);
    // The shown text is limited to two characters less than the item's name length.
    Assign_Strings(StrVar(it.Text, kNameLength_ModDialog - 2), StrRef::FromC(path));
    it.Enabled = true;
  }
  Redraw(item);
}

void DefinePathProcs_81() {
  SettingsRecord& s = S();
  // Item 99's enabled state is read before FillPathProc_80 sets it again. An item that was never
  // made counts as enabled.
  const bool ipathEnabled = !Made_SetupDialogBase(99) || Table.Items[99]->Enabled;
  FillPathProc_80(78, s.CommonPath, ChangeCommonPath_69);
  FillPathProc_80(102, s.TempPath, ChangeTempPath_70);
  FillPathProc_80(82, s.PgfFile, ChangePgfPath_71);
  FillPathProc_80(84, s.OnlineFile, ChangeOnlinePath_72);
  FillPathProc_80(86, s.SolBaseFile, ChangeSolBase_74);
  FillPathProc_80(88, s.ProtocolFile, ChangeProtocolFile_75);
  FillPathProc_80(91, s.BatchCommPath, ChangeBatchCommPath_76);
  FillPathProc_80(94, s.EquationsFile, ChangeEquationsFile_73);
  FillPathProc_80(97, s.DiaFilesPath, ChangeDiaFilesPath_77);
  FillPathProc_80(99, s.IGain.text, ChangeIGainLookup_78);
  // An open file in a hidden folder keeps the data path hidden too.
  const TreeHandle& h = State_StimBase.handle;
  const bool hiddenOpen = h.dataFile.open && IsHidden_FileIO(StrRef::FromC(h.dataFileName), true);
  // An open data file in a hidden folder is shown instead of the configured data path, so it
  // appears as "HIDDEN".
  FillPathProc_80(80, hiddenOpen ? h.dataFileName : s.DataFile, ChangeDataPath_79);
  // The I-gain table items are enabled only with amplifier 4. Item 100 then follows that alone,
  // while item 99 also keeps the disabled state FillPathProc_80 gives a hidden path.
  const bool igain = ipathEnabled && s.ActiveAmpl == 4;
  for (int32_t item : {99, 100})
    if (Made_SetupDialogBase(item)) Table.Items[item]->Enabled = igain && (item == 100 || Table.Items[99]->Enabled);
}

void ChangeTempPath_70() {
  if (!EditedAsText("Temp. Path:", S().TempPath)) ChooseFolder("Select Temporary Path:", S().TempPath);
}

void ChangeEquationsFile_73() {
  char (&path)[256] = S().EquationsFile;
  bool confirmed = false;
  // Shift edits the text; otherwise a file chooser for a text file is used. Either way, only a
  // confirmed path is taken.
  if (ShiftKey_OsciProcs()) {
    char text[256];
    Assign_Strings(text, StrRef::FromC(path));
    confirmed = EditBigString_Alert("Equations File", text, true);
    if (confirmed) Assign_Strings(path, StrRef::FromC(text));
  } else {
    char name[256];
    ExtendFileName_IOBase(StrRef::FromC(path), name);
    confirmed = SelectFile_FileIO(name, "Equations file", ".txt", 1, false);
    if (confirmed) Assign_Strings(path, StrRef::FromC(name));
  }
  // A confirmed path whose equations fail to load is cleared.
  if (confirmed && !LoadEquations_SetupProcs()) Clear_Strings(path);
  DefinePathProcs_81();
}

void ClearBatchPath_174() {
  Clear_Strings(S().BatchCommPath);
  DefinePathProcs_81();
}

void ClearEquFile_175() {
  // The loaded equations are closed before their path is emptied.
  CloseEquations_SetupProcs();
  Clear_Strings(S().EquationsFile);
  DefinePathProcs_81();
}

void ClearDiaFiles_176() {
  Clear_Strings(S().DiaFilesPath);
  DefinePathProcs_81();
}

void ClearTempPath_177() {
  Clear_Strings(S().TempPath);
  DefinePathProcs_81();
}

// The checkbox has already taken the new state: a switch that fails puts it
// back.
void ActivateSolBase_68() {
  SettingsRecord& s = S();
  // On failure the checkbox state is flipped back, so the setting matches what is actually active.
  if (Activate_SolFile())
    SetRecreateIOControls_41();
  else
    s.SolBaseOn = !s.SolBaseOn;
  Redraw(109);
  DefinePathProcs_81();
}

void CheckAutoname_163() {
  // The descriptor is checked only while automatic naming is on.
  if (S().AutoName) CheckNameDescr_162();
}

void CheckNameDescr_162() {
  SettingsRecord& s = S();
  if (s.NameDescr[0] == '\0') Assign_Strings(s.NameDescr, "[USER]_[DATE2]_[001]");
  char name[256] = {};
  bool counterUsed = false, tooLong = false;
  // The name is built for counter 1. On failure the alert shows the text left in name.
  if (!GetAutoName_FileIO(name, StrRef::FromC(s.Username), s.NameDescr, 1, true, counterUsed, tooLong)) {
    const std::string text = "Incorrect name descriptor: \r\r" + Text(StrRef::FromC(name));
    OK_Alert(StrRef(std::string_view(text)));
    s.AutoName = false;
  } else {
    const std::string descriptor = "Name descriptor: \"" + Text(StrRef::FromC(s.NameDescr)) + "\" ";
    const std::string file = "    => Filename: \"" + Text(StrRef::FromC(name)) + "\" ";
    WriteNotebookLine_TextFile(StrRef(std::string_view(descriptor)));
    WriteNotebookLine_TextFile(StrRef(std::string_view(file)));
  }
  // Both the switch and the descriptor field are redrawn, since a bad descriptor switches
  // automatic naming off.
  Redraw(110);
  Redraw(111);
}

void DoStartProtocol_161() {
  char (&name)[32] = S().StartProtocol;
  // The name is trimmed first; an empty name means no start-up protocol, and no search is made.
  TrimName_PgfProcs(name);
  Redraw(113);
  if (name[0] == '\0') return;
  TreeNode protocol{};
  // A protocol that is found is kept silently.
  if (FindProtocolByName_ProtProcs(StrRef::FromC(name), protocol, 0)) return;
  const std::string text = "Startup Protocol \"" + Text(StrRef::FromC(name)) + "\" not found!";
  // Clear is the first and default answer; Keep leaves the unknown name in place.
  if (Choice_Alert(StrRef(std::string_view(text)), "Clear", "Keep", "", 1) == 1) {
    Clear_Strings(name);
    Redraw(113);
  }
}

void BindFiles_SetupPaths() {
  SettingsRecord& s = S();
  const struct {
    int32_t item;
    void (*action)();
  } buttons[] = {{90, ClearBatchPath_174}, {93, ClearEquFile_175}, {96, ClearDiaFiles_176}, {101, ClearTempPath_177}};
  for (const auto& b : buttons)
    if (Made_SetupDialogBase(b.item)) FillProcField_ModDialogUt(Table, b.item, nullptr, b.action, nullptr);
  const struct {
    int32_t item;
    void* value;
    void (*action)();
  } fields[] = {{109, &s.SolBaseOn, ActivateSolBase_68},
                {110, &s.AutoName, CheckAutoname_163},
                {111, s.NameDescr, CheckNameDescr_162},
                {113, s.StartProtocol, DoStartProtocol_161}};
  for (const auto& f : fields)
    if (Made_SetupDialogBase(f.item)) FillProcField_ModDialogUt(Table, f.item, f.value, f.action, nullptr);
}
