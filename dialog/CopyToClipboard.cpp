/*
 * Routes the Edit menu's Copy and Paste and sends drawing into a picture. When a text field is
 * being edited, Copy and Paste go to the line editor; otherwise they go to the procedures the
 * active window bound through SetCopyPasteProcs. SetOutput_CopyToClipboard switches a graphics
 * window to the clipboard, or with shift to a picture file. ResetOutput_CopyToClipboard switches
 * it back and must follow only a SetOutput that returned TRUE. rememberedFolder ties default file
 * names to the folder of the data file or of the last chosen picture file.
 */
#include "dialog/CopyToClipboard.h"

#include <string>

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/TermWindow.h"
#include "editor/ANSIBase.h"
#include "editor/EditUndo.h"
#include "editor/LineEditor.h"
#include "shell/GraphicsOutput.h"
#include "shell/ModMenus.h"

namespace {

// Entry numbers of Copy and Paste in the Edit menu, and the device codes passed to
// SetOutputDevice_Graphics.
constexpr int32_t kCopyEntry = 4;
constexpr int32_t kPasteEntry = 5;
constexpr int32_t kPictureFile = 2;
constexpr int32_t kClipboard = 3;
constexpr int32_t kScreen = 0;

// With no data-file layer installed there is no open file, so default names fall back to "NoName".
bool NoDataFile(StrVar path) {
  Assign_Strings(path, "");
  return false;
}
bool NotHidden(StrRef) { return false; }
bool NoFile(StrRef, StrRef, StrVar) { return false; }

// The table starts filled with defaults, and installation keeps a default for every null field, so
// no slot is ever called through null.
Services_CopyToClipboard services{NoDataFile, NotHidden, NoFile};

void Nothing() {}

// Folder prefix with its trailing slash, put in front of every default name; it stays empty until
// the data file's folder or a chosen picture file sets it.
char rememberedFolder[256] = "";
Proc_ModDialog copyProc = Nothing;
Proc_ModDialog pasteProc = Nothing;

// A field being edited always takes precedence, so the window's own copy procedure runs only
// outside field editing.
void CopyDispatcher() {
  if (Editting_LineEditor) {
    DoCopy_LineEditor();
  } else {
    copyProc();
  }
}

void PasteDispatcher() {
  if (Editting_LineEditor) {
    DoPaste_LineEditor();
  } else {
    pasteProc();
  }
}

// Keeps everything up to and including the last '/': "a/b/c.dat" gives "a/b/", and a name with no
// slash gives "".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void InstallServices_CopyToClipboard(const Services_CopyToClipboard& s) {
  services.dataFilePath = s.dataFilePath ? s.dataFilePath : NoDataFile;
  services.isHidden = s.isHidden ? s.isHidden : NotHidden;
  services.selectNewFile = s.selectNewFile ? s.selectNewFile : NoFile;
}

void InitModule_CopyToClipboard() {
  rememberedFolder[0] = '\0';
  copyProc = Nothing;
  pasteProc = Nothing;
}

// When neither action is allowed, only the terminal's edit menus are disabled and the previously
// bound procedures stay. Otherwise every Edit entry is disabled and then Copy and Paste are
// re-enabled per flag.
void SetCopyPasteProcs_CopyToClipboard(bool canCopy, Proc_ModDialog copy, bool canPaste, Proc_ModDialog paste) {
  if (!canCopy && !canPaste) {
    EnableEditMenus_TermWindow(false);
    return;
  }
  copyProc = copy ? copy : Nothing;
  pasteProc = paste ? paste : Nothing;
  const MenuHandle edit = EditMenu_ModMenus;
  if (edit != 0) {
    SetItemProc_ModMenus(edit, kCopyEntry, CopyDispatcher);
    SetItemProc_ModMenus(edit, kPasteEntry, PasteDispatcher);
    for (int32_t e = 1; e <= CountItems_ModMenus(edit); ++e) EnableItem_ModMenus(edit, e, false);
    EnableItem_ModMenus(edit, kCopyEntry, canCopy);
    EnableItem_ModMenus(edit, kPasteEntry, canPaste);
  }
  AdjustMenus_ModMenus(true);
}

// Copy stays enabled and takes a picture of the front dialog; Paste is disabled.
void DisableEditMenu_CopyToClipboard() { SetCopyPasteProcs_CopyToClipboard(true, CopyDialog_CopyToClipboard, false, Nothing); }

// Undo is cleared even when option is not held and nothing is copied.
bool OptionCopyDialog_CopyToClipboard() {
  ClearUndo_EditUndo();
  if ((KeyDown_ModDialog() & kModOption) == 0) return false;
  CopyDialog_CopyToClipboard();
  return true;
}

// With data file "/d/run.dat" and no remembered folder, "/d/" is remembered and the name becomes
// "/d/run". The dot is cut only after a name's first character, so "/d/.cfg" stays whole.
void DefaultName_CopyToClipboard(char (&name)[256]) {
  char path[256] = {};
  const bool open = services.dataFilePath(StrVar(path));
  const std::string dataPath(StrRef(path).view());
  if (rememberedFolder[0] == '\0' && open && !services.isHidden(StrRef(path)))
    Assign_Strings(rememberedFolder, StrRef(std::string_view(FolderOf(dataPath))));
  std::string result(StrRef(rememberedFolder).view());
  result += open ? dataPath.substr(FolderOf(dataPath).size()) : std::string("NoName");
  const std::size_t dot = result.find_last_of('.');
  if (dot != std::string::npos && dot > FolderOf(result).size()) result.resize(dot);
  Assign_Strings(name, StrRef(std::string_view(result)));
}

// Async updates are blocked before either branch. A cancelled file dialog restores them and
// returns FALSE, so the caller must skip ResetOutput.
bool SetOutput_CopyToClipboard(GraphicsWindow window, bool& savedUpdates, char (&fileName)[256]) {
  BlockAsyncUpdates_DialogUt(savedUpdates);
  if ((KeyDown_ModDialog() & kModShift) == 0) {
    SetOutputDevice_Graphics(window, kClipboard, StrRef());
    return true;
  }
  Concat_Strings(fileName, ".Pict");
  if (!services.selectNewFile(StrRef::FromC("PICT file"), StrRef::FromC(".Pict"), StrVar(fileName))) {
    RestoreAsyncUpdates_DialogUt(savedUpdates);
    return false;
  }
  // The front dialog is redrawn after the file dialog, and the chosen folder becomes the default
  // for later names.
  if (DialogPtr_ModDialog) Update_ModDialog(DialogPtr_ModDialog);
  Assign_Strings(rememberedFolder, StrRef(std::string_view(FolderOf(std::string(StrRef(fileName).view())))));
  SetOutputDevice_Graphics(window, kPictureFile, fileName);
  return true;
}

void ResetOutput_CopyToClipboard(GraphicsWindow window, bool savedUpdates) {
  SetOutputDevice_Graphics(window, kScreen, StrRef());
  RestoreAsyncUpdates_DialogUt(savedUpdates);
}

// The picture is named "Dialog_" plus the dialog's name in the default folder: for "/d/run" and a
// dialog "Setup", it is "/d/Dialog_Setup". The dialog is drawn once into the picture device and
// once more on screen after output is reset.
void CopyDialog_CopyToClipboard() {
  ClearUndo_EditUndo();
  DialogPtr d = DialogPtr_ModDialog;
  if (!d || !d->Open) return;
  char name[256] = {};
  DefaultName_CopyToClipboard(name);
  std::string picture = FolderOf(std::string(StrRef(name).view())) + "Dialog_" + d->Name;
  Assign_Strings(name, StrRef(std::string_view(picture)));
  bool saved = false;
  if (!SetOutput_CopyToClipboard(d->Window, saved, name)) return;
  Update_ModDialog(d);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(d->Window, x0, y0, x1, y1);
  Rectangle_Graphics(d->Window, x0, y0, x1, y1);
  ResetOutput_CopyToClipboard(d->Window, saved);
  Update_ModDialog(d);
}
