#include "datafile/FileDialog.h"

#include "base/Strings.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cctype>
#include <string>

DialogRecord Dialog_FileDialog;
bool AmplifierOnly_FileDialog = false;

namespace {

// Item numbers: the buttons' descriptions follow their buttons.
enum Item : int32_t {
  Header = 1,
  Quit = 2,
  QuitH = 3,
  Modify = 4,
  ModifyH = 5,
  Read = 6,
  ReadH = 7,
  Create = 8,
  CreateH = 9,
};
constexpr int32_t kItemCount = CreateH;

constexpr int32_t kWidth = 246;
constexpr int32_t kAnalysisWidth = 286;  // room for the longer analysis texts
constexpr int32_t kHeight = 182;
constexpr int32_t kLeft = 130;
constexpr int32_t kTop = 100;
constexpr int32_t kLayoutVersion = 1;
constexpr uint8_t kBold = 1;
constexpr uint8_t kPlainWindow = 1;

DialogRecord& D = Dialog_FileDialog;
DialogItemPtr items[kItemCount + 1];

bool AnalysisOnly() { return ProgramKind_StimBase == 1; }
int32_t Width() { return AnalysisOnly() ? kAnalysisWidth : kWidth; }

// A button at the right with its description to its left, one point higher.
// Item positions are given by their bottom line, as the toolkit takes them.
void Row(int32_t button, const char* name, const char* description, int32_t bottom) {
  const int32_t w = Width();
  FillTextField_ModDialogUt(D, button, ItemKind::Button, StrRef::FromC(name), true, StrRef::FromC(name), w - 70,
                            bottom, 60, 19);
  const std::string help = std::string(name) + "H";
  FillTextField_ModDialogUt(D, button + 1, ItemKind::Text, StrRef(help), false, StrRef::FromC(description), 12,
                            bottom - 1, w - 82, 18);
}

void Fill() {
  const bool analysis = AnalysisOnly();
  const int32_t w = Width();
  FillTextField_ModDialogUt(D, Header, ItemKind::Text, StrRef::FromC("GetFileH"), false,
                            StrRef::FromC(analysis ? "Open Files" : "Open Data File"), 12, 32, w - 21, 16);
  D.Items[Header]->Style = kBold;
  Row(Modify, "Modify", analysis ? "Open data file allowing changes" : "Modify an existing file", 68);
  Row(Read, "Read", analysis ? "Read data file preventing changes" : "Read and display old file", 102);
  Row(Quit, "Quit", "Quit without change", 136);
  Row(Create, analysis ? "Analysis" : "Create", analysis ? "Create or modify analysis file only" : "Create a new file",
      170);
}

// Marks the window finished and hides it; the Control window takes over.
void CloseWindow_5() {
  D.Done = true;
  Hide_ModDialog(&D);
  Neighbours_FileIO().controlToFront();
}

bool IsDefaultButton_10(int32_t item) {
  const DialogItem* it = D.Open ? Item_ModDialogUt(D, item) : nullptr;
  return it != nullptr && item >= 1 && it->Kind == ItemKind::Button &&
         it->DrawProc == KindDraw_ModDialogTools.FrameDefaultButton;
}

void ModifyAction() { HandleButton_FileDialog(Modify); }
void ReadAction() { HandleButton_FileDialog(Read); }
void QuitAction() { HandleButton_FileDialog(Quit); }
void CreateAction() { HandleButton_FileDialog(Create); }

void BindItems() {
  FillProcField_ModDialogUt(D, Modify, nullptr, ModifyAction, nullptr);
  FillProcField_ModDialogUt(D, Read, nullptr, ReadAction, nullptr);
  FillProcField_ModDialogUt(D, Quit, nullptr, QuitAction, nullptr);
  FillProcField_ModDialogUt(D, Create, nullptr, CreateAction, nullptr);
  const struct {
    int32_t item;
    char key;
  } keys[] = {{Modify, 'M'}, {Read, 'R'}, {Quit, 'Q'}, {Create, AnalysisOnly() ? 'A' : 'C'}};
  for (const auto& k : keys) SetCommandKey_ModDialogUt(D, k.item, kEvCharacter, k.key, 0, true, true);
}

// The header blends into the window; only its text stands out.
void HeaderColour() { D.Items[Header]->BackColor = D.Items[0]->BackColor; }

void NotProcessed(EventCode& code, uint8_t& character, ModifierSet&) {
  if (HandleKey_FileDialog(static_cast<char>(character), code == kEvCharacter)) code = kEvConsumed;
}

// The close box leaves the program without a file, like "Quit".
bool HideWindow(int32_t) {
  HandleButton_FileDialog(Quit);
  return true;
}

}  // namespace

void InitModule_FileDialog() { ClearRecord_ModDialogUt(D); }

bool InitDialog_FileDialog() {
  if (D.Open) return true;
  const int32_t w = Width();
  if (!InitializeRecord_ModDialogUt(D, items, false, true, "Get File", "Get File", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItemCount, kLeft, kTop + kHeight, w, kHeight,
                                    kLayoutVersion))
    return false;
  // A plain titled window: the fixed layout has nothing to gain from growing
  // or zooming, and a grow box would sit on the default button's ring.
  if (!Initialize_ModDialog(D, kPlainWindow, Fill, nullptr, false, true, false, false, false, "GetFile")) return false;
  BindItems();
  SetColors_DialogUt(&D, HeaderColour);
  SetProcs_ModDialog(D, nullptr, nullptr, nullptr, nullptr, nullptr, NotProcessed, nullptr, nullptr, HideWindow,
                     nullptr, nullptr);
  StoreAndAlert_ModDialog(D, "GetFile");
  return true;
}

bool Initialize_FileDialog() {
  if (AmplifierOnly_FileDialog || !InitDialog_FileDialog()) return false;
  D.Items[Create]->DrawProc = KindDraw_ModDialogTools.FrameDefaultButton;
  // Audit mode forbids changing existing files. (The File menu's access
  // rights that audit mode would also copy to Create and Read do not exist
  // in this system.)
  D.Items[Modify]->Enabled = !State_StimBase.glp;
  D.Done = D.Cancelled = false;
  return BringToFront_ModDialog(&D);
}

void FileOpened_FileDialog() {
  if (!D.Open || !D.Visible || D.Done) return;
  D.Done = true;
  Hide_ModDialog(&D);
}

void Shutdown_FileDialog() {
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
}

void HandleButton_FileDialog(int32_t item) {
  if (!D.Open || !D.Visible || item < 1 || item > kItemCount) return;
  const DialogItem& it = *D.Items[item];
  if (it.Kind != ItemKind::Button || !it.Enabled) return;
  CloseWindow_5();
  switch (item) {
    case Modify:
      DoOpenModify_FileIO();
      break;
    case Read:
      DoOpenReadOnly_FileIO();
      break;
    case Create:
      DoNew_FileIO();
      break;
    default:
      break;
  }
}

bool HandleKey_FileDialog(char key, bool keyDown) {
  if (!keyDown || !D.Open || !D.Visible) return false;
  if (key == kReturn_FileDialog) {
    for (int32_t i = 1; i <= kItemCount; ++i) {
      if (IsDefaultButton_10(i)) {
        HandleButton_FileDialog(i);
        return true;
      }
    }
    return false;
  }
  if (key == kEscape_FileDialog) {
    HandleButton_FileDialog(Quit);
    return true;
  }
  // The buttons' letters reach here only when the toolkit did not take them
  // (a disabled button, or a call from outside the event loop).
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  for (int32_t i = 1; i <= kItemCount; ++i) {
    const DialogItem& it = *D.Items[i];
    if (it.Kind == ItemKind::Button && it.KeyChar == upper && it.Enabled) {
      HandleButton_FileDialog(i);
      return true;
    }
  }
  return false;
}
