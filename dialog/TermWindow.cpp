/*
 * Runs the Notebook: the shared text buffer List_Shell, shown in an editor buffer window whose
 * ANSI terminal also receives console output. Install_TermWindow binds Window_TermWindow and
 * Terminal_TermWindow to that window and hooks console output and the line editor's filter to it.
 * InstallMenu_TermWindow builds the menu and must come after it, because both return at once once
 * Menu_TermWindow is set. Saving, loading, merging and clearing call Flush_TermIO before touching
 * the buffer. ProcessEvent_TermWindow hands events to the editor and keeps InPollLoop_TermWindow
 * and activeLines in step with activation.
 */
#include "dialog/TermWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Load.h"
#include "base/RealTime.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "editor/ANSIBase.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditMenus.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/Editor.h"
#include "editor/LineEditor.h"
#include "shell/Alert.h"
#include "platform/FileSys.h"
#include "shell/FileSelect.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "shell/Shell.h"

// Zero until InstallMenu_TermWindow has built the menu; Install_TermWindow and
// InstallMenu_TermWindow both do nothing once it is set.
MenuHandle Menu_TermWindow = 0;
// Menu item numbers, each the item count just after its entry was appended. They stay 0 when the
// menu was not built, and iFormat and iOpen also stay 0 when their entries are left out.
int32_t iSave_TermWindow = 0, iSaveAs_TermWindow = 0, iMerge_TermWindow = 0, iPrint_TermWindow = 0,
        iClearEnable_TermWindow = 0, iClear_TermWindow = 0, iLength_TermWindow = 0, iLineNumbers_TermWindow = 0,
        iFont_TermWindow = 0, iFormat_TermWindow = 0, iZoomIn_TermWindow = 0, iZoomOut_TermWindow = 0,
        iOpen_TermWindow = 0;
MenuHandle FormatMenu_TermWindow = 0;
GraphicsWindow Window_TermWindow = nullptr;
TerminalHandle Terminal_TermWindow = nullptr;
bool Visible_TermWindow = false;
// True from Activate until Deactivate_TermWindow. It decides whether edit menus are re-enabled,
// whether redraws are full, and whether MoveToEnd_TermWindow places the terminal cursor.
bool InPollLoop_TermWindow = false;
// Empty until DefaultFileName or a Save As fills it; StoreNotebook_TermWindow may add ".txt" to
// it.
char FileName_TermWindow[256] = "";
// When set, a successful store clears the Notebook afterwards.
bool ClearingEnabled_TermWindow = false;

namespace {

// The line limit Install_TermWindow gives the buffer; SetLength_TermWindow keeps user choices
// within kMinLength..kMaxLength.
constexpr int32_t kStartLength = 20000;
constexpr int32_t kMinLength = 100;
constexpr int32_t kMaxLength = 100000;
constexpr int32_t kBufferWindowDefinition = 8;
// Lines copied into or out of the Notebook hold at most this many characters.
constexpr int32_t kLineChars = 256;

// The buffer's line count at the last deactivation or move to the end. Activate compares it to the
// present count to notice lines added meanwhile.
int32_t activeLines = 0;
char mergeName[256] = "";
// Where the window goes when it is opened again after the editor closed it.
WindowParameters placement;

TextBuffer List() { return List_Shell; }

void Today(StrVar text, bool withTime) { ToAltDate_RealTime(GetTime_RealTime(), text, withTime, false); }

// Leaves the buffer with one empty record after flushing pending output. The redraw happens only
// while a terminal is bound.
void ClearToOneLine() {
  Flush_TermIO();
  TextBuffer list = List();
  Remove_BufferText(list, 1, RecordCount_BufferText(list));
  Append_BufferText(list, "");
  if (Terminal_TermWindow) UpdateBuffer_EditUtility(list, true);
}

// True only for a dot after the last '/' or ':'. "Cell.txt" is true, while "dir.v1/Cell" and
// "Cell" are false.
bool HasExtension(StrRef name) {
  const std::string_view v = name.view();
  const std::size_t dot = v.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t slash = v.find_last_of("/:");
  return slash == std::string_view::npos || dot > slash;
}

// Fills in the name only when none is set, e.g. ListTitle_Shell "Notebook_<date>" gives
// "Notebook_<date>.txt".
void DefaultFileName() {
  if (FileName_TermWindow[0] != '\0') return;
  Assign_Strings(FileName_TermWindow, ListTitle_Shell);
  Concat_Strings(FileName_TermWindow, ".txt");
}

void Activate() {
  // Edit menus are enabled only on entering the poll loop, not on each repeated activation.
  if (!InPollLoop_TermWindow) EnableEditMenus_TermWindow(true);
  InPollLoop_TermWindow = true;
  Visible_TermWindow = true;
  if (GetLength_TermWindow() != activeLines) MoveToEnd_TermWindow();
  if (Terminal_TermWindow) CursorOn_ANSITerm(Terminal_TermWindow);
}

// The editor's current buffer becomes "List", and the module follows the
// window and terminal the editor shows it in.
void TakeListWindow(bool visible) {
  SetupBuffer_EditUtility(List(), true, visible, visible);
  // Without a list console yet, the editor's current console is taken as the list console.
  if (ListConsole_EditState == nullptr) ListConsole_EditState = Console_EditState;
  Window_TermWindow = Window_EditState;
  Terminal_TermWindow = ListConsole_EditState;
}

void ToggleClearEnable() {
  ClearingEnabled_TermWindow = !ClearingEnabled_TermWindow;
  UpdateMenu_TermWindow();
}

void ToggleLineNumbers() {
  ShowLineNumbers_EditState = !ShowLineNumbers_EditState;
  MessageActive_EditState = false;
  if (Terminal_TermWindow && Console_EditState == Terminal_TermWindow) RestoreLastLine_EditDisplay();
  UpdateMenu_TermWindow();
}

void DoSave() { SaveNotebook_TermWindow(); }
void DoSaveAs() { SaveNotebookAs_TermWindow(); }
void DoZoomIn() { ZoomIn_EditMenus(); }
void DoZoomOut() { ZoomOut_EditMenus(); }

// The procedure is optional; a null one leaves the entry without an action.
void AppendEntry(StrRef text, int32_t& number, MenuProc_ModMenus procedure) {
  AppendItem_ModMenus(Menu_TermWindow, text);
  number = CountItems_ModMenus(Menu_TermWindow);
  if (procedure) SetItemProc_ModMenus(Menu_TermWindow, number, procedure);
}

void AppendSeparator() { AppendItem_ModMenus(Menu_TermWindow, "-"); }

// Without a window there is no Notebook terminal, even if Terminal_TermWindow still holds one.
TerminalHandle NotebookTerminal() { return Window_TermWindow ? Terminal_TermWindow : nullptr; }

void NotebookEvent(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  ProcessEvent_TermWindow(code, character, modifiers);
}

}  // namespace

// Resets the window, menu and activation state. ClearingEnabled_TermWindow and FileName_TermWindow
// are not reset here.
void InitModule_TermWindow() {
  Menu_TermWindow = 0;
  iSave_TermWindow = iSaveAs_TermWindow = iMerge_TermWindow = iPrint_TermWindow = 0;
  iClearEnable_TermWindow = iClear_TermWindow = iLength_TermWindow = iLineNumbers_TermWindow = 0;
  iFont_TermWindow = iFormat_TermWindow = iZoomIn_TermWindow = iZoomOut_TermWindow = iOpen_TermWindow = 0;
  FormatMenu_TermWindow = 0;
  Window_TermWindow = nullptr;
  Terminal_TermWindow = nullptr;
  Visible_TermWindow = false;
  InPollLoop_TermWindow = false;
  activeLines = 0;
  mergeName[0] = '\0';
  placement = WindowParameters{};
}

// Titles the Notebook "Notebook_" plus today's date and forgets the file name. It keeps parameters
// in placement for a later reopen, and reuses an open buffer window or creates one. It then binds
// the window and terminal, limits the buffer to kStartLength lines, and routes console output and
// the line editor's filter to the Notebook. The cursor stays off until activation.
void Install_TermWindow(const WindowParameters& parameters, bool visible) {
  if (Menu_TermWindow != 0) return;
  if (RootWindow_Shell) Hide_ModWindow(RootWindow_Shell);
  char title[32];
  Today(title, false);
  Assign_Strings(ListTitle_Shell, "Notebook_");
  Concat_Strings(ListTitle_Shell, title);
  FileName_TermWindow[0] = '\0';
  placement = parameters;
  if (BufferWindowIsOpen_EditUtility(List())) {
    SetupBuffer_EditUtility(List(), true, visible, visible);
    WindowParameters p = parameters;
    SetWindowParameters_ModWindow(Window_EditState, p);
  } else {
    CreateBufferWindow_EditUtility(List(), parameters, kBufferWindowDefinition, false, visible, visible);
  }
  TakeListWindow(visible);
  SetMaxRecords_BufferText(List(), kStartLength);
  if (Terminal_TermWindow) CursorOff_ANSITerm(Terminal_TermWindow);
  ReportFrontClick_ANSITerm = true;
  Visible_TermWindow = visible;
  // Console output draws into the Notebook's terminal from now on.
  SetNotebook_ANSITerm(Terminal_TermWindow);
  InstallNotebookHooks_TermIO(NotebookHooks_ANSITerm());
  FilterProc_LineEditor = FilterGlueProc_TermWindow;
  if (Window_TermWindow) {
    SetTitle_ModWindow(Window_TermWindow, ListTitle_Shell);
    if (visible) {
      Show_ModWindow(Window_TermWindow);
    } else {
      Hide_ModWindow(Window_TermWindow);
    }
  }
}

void InstallMenu_TermWindow(bool withOpen, bool withFormat) {
  if (Menu_TermWindow != 0) return;
  CreateMenu_ModMenus(Menu_TermWindow, "Notebook");
  // If the menu cannot be created, every item number stays 0.
  if (Menu_TermWindow == 0) return;
  AppendEntry("Save", iSave_TermWindow, DoSave);
  AppendEntry("Save As...", iSaveAs_TermWindow, DoSaveAs);
  AppendEntry("Merge...", iMerge_TermWindow, Merge_TermWindow);
  AppendEntry("Print...", iPrint_TermWindow, Print_TermWindow);
  AppendSeparator();
  AppendEntry("Clear when Saved", iClearEnable_TermWindow, ToggleClearEnable);
  AppendEntry("Clear", iClear_TermWindow, ClearNotebook_TermWindow);
  AppendEntry("Set Length...", iLength_TermWindow, SetLength_TermWindow);
  AppendEntry("Line Numbers", iLineNumbers_TermWindow, ToggleLineNumbers);
  AppendSeparator();
  AppendEntry("Font Size...", iFont_TermWindow, FontSize_TermWindow);
  // The format submenu was never built; the entry only keeps the numbering.
  if (withFormat) AppendEntry("File Format", iFormat_TermWindow, nullptr);
  AppendSeparator();
  AppendEntry("Zoom In", iZoomIn_TermWindow, DoZoomIn);
  AppendEntry("Zoom Out", iZoomOut_TermWindow, DoZoomOut);
  if (withOpen) AppendEntry("Show Notebook", iOpen_TermWindow, DoOpen_TermWindow);
  AppendMenu_ModMenus(Menu_TermWindow);
  UpdateMenu_TermWindow();
  AdjustMenus_ModMenus(true);
}

void CreateMenu_TermWindow() { CreateAndAppend_EditMenus(); }

void UpdateMenu_TermWindow() {
  if (Menu_TermWindow == 0) return;
  CheckItem_ModMenus(Menu_TermWindow, iClearEnable_TermWindow, ClearingEnabled_TermWindow);
  CheckItem_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow, ShowLineNumbers_EditState);
  // Example: a limit of 20000 lines shows "Set Length... (20000)".
  const std::string text = "Set Length... (" + std::to_string(GetMaxLength_TermWindow()) + ")";
  SetItemText_ModMenus(Menu_TermWindow, iLength_TermWindow, StrRef(std::string_view(text)));
}

void EnableEditMenus_TermWindow(bool enable) {
  // Every Edit menu item is enabled, and items 4 and 5 are bound to the copy and paste actions.
  // The menus are adjusted even when enable is false.
  if (enable && EditMenu_ModMenus != 0) {
    for (int32_t e = 1; e <= CountItems_ModMenus(EditMenu_ModMenus); ++e) EnableItem_ModMenus(EditMenu_ModMenus, e, true);
    SetItemProc_ModMenus(EditMenu_ModMenus, 4, DoCopy_EditMenus);
    SetItemProc_ModMenus(EditMenu_ModMenus, 5, DoPaste_EditMenus);
  }
  AdjustMenus_ModMenus(true);
}

// Leaves two records: today's date with time, then an empty line for new output.
void ClearNotebook_TermWindow() {
  SelectActive_EditState = false;
  ClearToOneLine();
  char line[32];
  Today(line, true);
  Replace_BufferText(List(), 1, line);
  Append_BufferText(List(), "");
  Update_TermWindow();
}

bool SaveNotebook_TermWindow() {
  DefaultFileName();
  return StoreNotebook_TermWindow(FileName_TermWindow);
}

bool SaveNotebookAs_TermWindow() {
  DefaultFileName();
  char name[256];
  Assign_Strings(name, FileName_TermWindow);
  // The extension is added before the replace question, so that "Cell" over
  // an existing "Cell.txt" is asked about.
  if (!Select_FileSelect(name, "*.txt", kSave_FileSelect | kCallerAsks_FileSelect, "SAVE Notebook AS:")) return false;
  if (!HasExtension(name)) Concat_Strings(name, ".txt");
  // The replace question is asked only when the file exists. Declining leaves FileName_TermWindow
  // unchanged and stores nothing.
  if (Exists_FileSys(StrRef(name).view()) && !ReplaceConfirmed_FileSelect(name)) return false;
  Assign_Strings(FileName_TermWindow, name);
  return StoreNotebook_TermWindow(FileName_TermWindow);
}

// Adds ".txt" to the caller's array itself when it has no extension. A nonzero result from
// Text_Store counts as failure, and the Notebook is cleared only after success.
bool StoreNotebook_TermWindow(char (&fileName)[256]) {
  Flush_TermIO();
  if (!HasExtension(fileName)) Concat_Strings(fileName, ".txt");
  if (Text_Store(List(), fileName, nullptr) != 0) {
    IOError_Alert("Saving Failed");
    return false;
  }
  if (ClearingEnabled_TermWindow) ClearNotebook_TermWindow();
  return true;
}

// Writes lines first..last inclusive, stopping at the first failed write. first > last writes
// nothing and returns true.
bool StoreRange_TermWindow(ByteFile& file, int32_t first, int32_t last) {
  for (int32_t n = first; n <= last; ++n) {
    char line[kLineChars];
    Get_BufferText(List(), n, line);
    int32_t count = StrRef(line).length();
    if (!WriteLine_IOBytes(file, count, line)) return false;
  }
  return true;
}

// Writes the whole buffer as one block at position and returns its size in length. The block's
// buffer is deleted on both outcomes of the write.
bool AppendNotebook_TermWindow(ByteFile& file, int32_t position, int32_t& length) {
  Flush_TermIO();
  BufferHandle buffer = nullptr;
  void* block = nullptr;
  length = 0;
  if (!TextToBlock_Store(List(), 1, buffer, block, length)) {
    OK_Alert("Appending notebook to file failed");
    return false;
  }
  bool ok = SetPosition_IOBytes(file, 0, position);
  if (ok) ok = Write_IOBytes(file, length, block);
  Delete_Buffer(buffer);
  if (!ok) {
    IOError_Alert("Saving notebook failed");
    return false;
  }
  return true;
}

// The block is read in full before the Notebook is touched, so that an empty
// or unreadable stored Notebook leaves the present text in place.
bool LoadNotebook_TermWindow(ByteFile& file, int32_t position, int32_t length) {
  Flush_TermIO();
  if (length <= 0) return false;
  // A damaged header may claim any length: the buffer never reaches more than
  // one byte past the file's end, which is enough for the read to fail there.
  int32_t size = 0;
  int32_t wanted = length;
  if (GetLength_IOBytes(file, size)) {
    // A position outside the file counts as no bytes available. Example: size 1000, position 900,
    // length 500 gives available 100, so 101 bytes are allocated and the read falls short of 500.
    const int64_t available = position >= 0 && position <= size ? int64_t(size) - position : 0;
    if (available < length) wanted = int32_t(available + 1);
  }
  std::vector<char> block(static_cast<std::size_t>(wanted));
  int32_t count = wanted;
  // Success needs exactly length bytes; when the file length cannot be read, the full length is
  // allocated.
  const bool read = SetPosition_IOBytes(file, 0, position) && Read_IOBytes(file, count, block.data()) &&
                    count == length;
  if (!read) {
    IOError_Alert("Loading notebook failed");
    return false;
  }
  ClearToOneLine();
  if (!BlockToText_Load(block.data(), length, List(), kLineChars, false)) {
    OK_Alert("Loading notebook from file failed");
    return false;
  }
  Update_TermWindow();
  return true;
}

// Loads the file into a temporary buffer first, so a failed load leaves the Notebook untouched and
// restores the cursor shape. A merge appends a blank line, a "Merged file: <name>" line and then
// the lines; otherwise the lines replace the text.
bool Revert_TermWindow(StrRef fileName, bool merge) {
  TextBuffer temporary = Create_Buffer("NotebookMerge", BufferOrganization::Text);
  if (!temporary) {
    OK_Alert("Unable to create temporary buffer.");
    return false;
  }
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  if (Text_Load(fileName, nullptr, temporary, kLineChars, true) != 0) {
    Delete_Buffer(temporary);
    SetCursorShape_Mouse(cursor);
    return false;
  }
  Flush_TermIO();
  if (merge) {
    char line[kLineChars] = "Merged file: ";
    Concat_Strings(line, fileName);
    Append_BufferText(List(), "");
    Append_BufferText(List(), line);
  } else {
    ClearToOneLine();
  }
  for (int32_t n = 1; n <= RecordCount_BufferText(temporary); ++n) {
    char line[kLineChars];
    Get_BufferText(temporary, n, line);
    Append_BufferText(List(), line);
  }
  Delete_Buffer(temporary);
  Update_TermWindow();
  SetCursorShape_Mouse(cursor);
  return true;
}

void Merge_TermWindow() {
  // mergeName is kept between calls, so the last chosen file is offered again.
  if (!Select_FileSelect(mergeName, "*.*", kOpen_FileSelect, "Merge to Notebook:")) return;
  if (!Revert_TermWindow(mergeName, true)) IOError_Alert("Merge failed");
}

void SetLength_TermWindow() {
  const int32_t present = GetMaxLength_TermWindow();
  const int32_t answer = Number_Alert("Maximal Lines in Notebook:", present);
  if (answer == present) return;
  // An unchanged answer does nothing; others are held to 100..100000, e.g. 50 becomes 100 and
  // 250000 becomes 100000.
  SetMaxLength_TermWindow(std::clamp(answer, kMinLength, kMaxLength));
}

void FontSize_TermWindow() {
  if (!Window_TermWindow) return;
  WindowParameters p;
  GetWindowParameters_ModWindow(Window_TermWindow, p);
  // The answer is taken as it is, without limits, and narrowed to int16_t.
  p.size = static_cast<int16_t>(Number_Alert("Notebook Font Size:", p.size));
  SetWindowParameters_ModWindow(Window_TermWindow, p);
  Update_TermWindow();
}

void Print_TermWindow() { DoPrint_EditMenus(); }

int32_t GetLength_TermWindow() { return RecordCount_BufferText(List()); }
int32_t GetMaxLength_TermWindow() { return GetMaxRecords_BufferText(List()); }

// Takes lines unclamped; only SetLength_TermWindow holds user input to kMinLength..kMaxLength.
void SetMaxLength_TermWindow(int32_t lines) {
  SetMaxRecords_BufferText(List(), lines);
  UpdateMenu_TermWindow();
}

void SetClearEnable_TermWindow(bool flag) {
  ClearingEnabled_TermWindow = flag;
  UpdateMenu_TermWindow();
}

void SetTitle_TermWindow(StrRef title) {
  Assign_Strings(ListTitle_Shell, title);
  if (Window_TermWindow) SetTitle_ModWindow(Window_TermWindow, ListTitle_Shell);
}

void SetDefaultTitle_TermWindow() {
  if (!Window_TermWindow) return;
  char date[32];
  Today(date, false);
  char title[32] = "Notebook_";
  Concat_Strings(title, date);
  SetTitle_TermWindow(title);
}

// Redraws the terminal row only while the Notebook is visible, writing from column 1 of the
// cursor's row. The buffer's last line is replaced either way when one exists.
void ReplaceLastLine_TermWindow(StrRef text) {
  Flush_TermIO();
  if (Terminal_TermWindow && Visible_TermWindow) {
    int32_t row = 0;
    int32_t column = 0;
    GetCUP_ANSITerm(Terminal_TermWindow, row, column);
    CUP_ANSITerm(Terminal_TermWindow, row, 1);
    Write_ANSITerm(Terminal_TermWindow, text);
    ELe_ANSITerm(Terminal_TermWindow);
    Update_ANSITerm(Terminal_TermWindow);
  }
  const int32_t last = GetLength_TermWindow();
  if (last >= 1) Replace_BufferText(List(), last, text);
}

void MoveToEnd_TermWindow() {
  // Acts only while the editor's console is the Notebook terminal. It clears undo and selection
  // and puts the editor cursor at line max(1, activeLines), column 1.
  if (!Terminal_TermWindow || Console_EditState != Terminal_TermWindow) return;
  ClearUndo_EditUndo();
  SelectActive_EditState = false;
  Reset_EditKeys(1);
  activeLines = GetLength_TermWindow();
  if (CursorLine_EditState != activeLines || CursorColumn_EditState != 1) {
    CursorLine_EditState = std::max(1, activeLines);
    CursorColumn_EditState = 1;
    UpdateBuffer_EditUtility(List(), true);
  }
  // Outside the poll loop the terminal cursor also goes to the bottom row.
  if (!InPollLoop_TermWindow) {
    int32_t rows = 0;
    int32_t columns = 0;
    GetSize_ANSITerm(Terminal_TermWindow, rows, columns);
    CUP_ANSITerm(Terminal_TermWindow, rows, 1);
  }
}

void Update_TermWindow() {
  // Nothing is drawn unless a terminal is bound and visible. The second argument to
  // UpdateBuffer_EditUtility is true only outside the poll loop.
  if (!Terminal_TermWindow || !Visible_TermWindow) return;
  Flush_TermIO();
  UpdateBuffer_EditUtility(List(), !InPollLoop_TermWindow);
  ForceUpdate_TermIO();
}

void Deactivate_TermWindow() {
  if (InPollLoop_TermWindow) {
    InPollLoop_TermWindow = false;
    if (Terminal_TermWindow) CursorOff_ANSITerm(Terminal_TermWindow);
  }
  // Recorded so that the next Activate can tell whether lines were added meanwhile.
  activeLines = GetLength_TermWindow();
}

void DoOpen_TermWindow() {
  if (!List()) return;
  if (BufferWindowIsOpen_EditUtility(List())) {
    SetupBuffer_EditUtility(List(), true, true, true);
  } else {
    // A closed window is recreated at placement, the last position installed or set.
    CreateBufferWindow_EditUtility(List(), placement, kBufferWindowDefinition, false, true, true);
  }
  TakeListWindow(true);
  if (Window_TermWindow) {
    Show_ModWindow(Window_TermWindow);
    BringToFront_ModWindow(Window_TermWindow);
  }
  Activate();
}

void ToFront_TermWindow() {
  if (!Window_TermWindow) return;
  Show_ModWindow(Window_TermWindow);
  BringToFront_ModWindow(Window_TermWindow);
  // Shows the window without Activate, so the poll-loop state is unchanged.
  Visible_TermWindow = true;
}

bool IsInFront_TermWindow() {
  // False while the application is in the background.
  return !gInBackground_MacEnv && Window_TermWindow && IsInFront_ModWindow(Window_TermWindow);
}

void Close_TermWindow() {
  if (Window_TermWindow) Hide_ModWindow(Window_TermWindow);
  Visible_TermWindow = false;
}

void GetWindowParameters_TermWindow(WindowParameters& parameters) {
  if (Window_TermWindow) {
    GetWindowParameters_ModWindow(Window_TermWindow, parameters);
  } else {
    // Without a window the stored placement stands in, so positions set before installing are
    // kept.
    parameters = placement;
  }
}

// Each argument is scaled by ScreenFactor_MacEnv, and a scaled value of 0 or less leaves that edge
// alone. Moving top or left keeps the size. Height and width count from the new top and left.
// Example: factor 1.5, top 40 and old height 300 give top 60 and bottom 360.
void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width) {
  WindowParameters p;
  GetWindowParameters_TermWindow(p);
  const auto scaled = [](int32_t v) { return static_cast<int32_t>(std::lround(v * ScreenFactor_MacEnv)); };
  const int32_t oldHeight = p.bottom - p.top;
  const int32_t oldWidth = p.right - p.left;
  if (scaled(top) > 0) {
    p.top = static_cast<int16_t>(scaled(top));
    p.bottom = static_cast<int16_t>(p.top + oldHeight);
  }
  if (scaled(left) > 0) {
    p.left = static_cast<int16_t>(scaled(left));
    p.right = static_cast<int16_t>(p.left + oldWidth);
  }
  if (scaled(height) > 0) p.bottom = static_cast<int16_t>(p.top + scaled(height));
  if (scaled(width) > 0) p.right = static_cast<int16_t>(p.left + scaled(width));
  placement = p;
  if (Window_TermWindow) SetWindowParameters_ModWindow(Window_TermWindow, p);
}

void ResetFrontWindowPosition_TermWindow() {
  if (!IsInFront_TermWindow()) return;
  WindowParameters p;
  GetWindowParameters_ModWindow(Window_TermWindow, p);
  const int16_t height = static_cast<int16_t>(p.bottom - p.top);
  const int16_t width = static_cast<int16_t>(p.right - p.left);
  // Moves the front Notebook to 64,64 and keeps its size.
  p.top = 64;
  p.left = 64;
  p.bottom = static_cast<int16_t>(64 + height);
  p.right = static_cast<int16_t>(64 + width);
  SetWindowParameters_ModWindow(Window_TermWindow, p);
}

// Example: screen top 40 and bottom 800, y offset 100, minHeight 200, height 300. The top becomes
// 140, since 140 ≤ 600. The bottom becomes 784 and then 440, the top plus the height. A left
// offset is applied only when minWidth still fits to the right.
void ClipWindow_TermWindow(Rect16& rect, int32_t x, int32_t y, int32_t minWidth, int32_t width, int32_t minHeight,
                           int32_t height) {
  const auto scaled = [](int32_t v) { return static_cast<int32_t>(std::lround(v * ScreenFactor_MacEnv)); };
  const int32_t leftOffset = scaled(x);
  const int32_t topOffset = scaled(y);
  minWidth = scaled(minWidth);
  width = scaled(width);
  minHeight = scaled(minHeight);
  height = scaled(height);
  WindowParameters screen{-32768, -32768, 32767, 32767, 0, 12};
  ClipToMainScreen_ModWindow(screen);
  int32_t left = screen.left;
  int32_t top = screen.top;
  int32_t right = screen.right;
  int32_t bottom = screen.bottom;
  if (left + leftOffset < right - minWidth) left += leftOffset;
  if (left + width < right) right = left + width;
  top = top + topOffset > bottom - minHeight ? bottom - minHeight : top + topOffset;
  // Screens with a bottom above 480 lose 16 pixels at the bottom; others gain 6.
  bottom = bottom > 480 ? bottom - 16 : bottom + 6;
  if (top + height < bottom) bottom = top + height;
  rect = Rect16{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                static_cast<int16_t>(right)};
}

void ProcessEvent_TermWindow(EventCode code, uint8_t character, ModifierSet modifiers) {
  // Function keys from kEvF1 + 3 through kEvF15 are dropped here without reaching the editor.
  if (code >= kEvF1 + 3 && code <= kEvF15) return;
  if (code == kEvClose) {
    Close_TermWindow();
    return;
  }
  if (code == kEvActivate || code == kEvFrontClick) {
    Flush_TermIO();
  } else if (code >= kEvCharacter && Written_TermIO) {
    Update_TermWindow();
  }
  ProcessCommand_Editor(code, character, modifiers);
  // After the editor has run, deactivation flushes and records the line count, and activation
  // re-enters the poll loop.
  if (code == kEvDeactivate) {
    Flush_TermIO();
    Deactivate_TermWindow();
  } else if (code == kEvActivate || code == kEvFrontClick) {
    Activate();
  }
}

void FilterGlueProc_TermWindow(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  // Runs the dialog module's global filter on the editor's console with mainLoop true.
  GlobalEventFilter_ModDialog(Console_EditState, DialogPtr_ModDialog, code, character, modifiers, true);
}

void Shutdown_TermWindow() {}

// Connects the dialog module's Notebook hooks to this module's terminal, event, update, deactivate
// and close routines.
void FillHooks_TermWindow(Hooks_ModDialog& hooks) {
  hooks.notebookTerminal = NotebookTerminal;
  hooks.notebookProcessEvent = NotebookEvent;
  hooks.notebookUpdate = Update_TermWindow;
  hooks.notebookDeactivate = Deactivate_TermWindow;
  hooks.notebookClose = Close_TermWindow;
}
