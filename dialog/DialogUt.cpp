/*
 * Provides utilities for the program's dialogs, backed by an installable services table for setup
 * values, names, menus and device dialogs. The central one lists command keys in macro-file form.
 * Menu keys come first, then every dialog's item keys, and the listing goes either to the terminal
 * or to the key file, as KeyListToFile and IOWrite_3 decide. SaveKeys_DialogUt renames any old key
 * file to a numbered backup before it writes. The rest applies setup colours and fonts to a
 * dialog's items, acts on the front window, brackets output with blocked async updates, and draws
 * arrow buttons.
 */
#include "dialog/DialogUt.h"

#include <cmath>
#include <string>

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/IODialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/TermWindow.h"
#include "shell/Alert.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"

namespace {

int32_t NoValue(StrRef, int32_t) { return 0; }
void NoSetValue(StrRef, int32_t, int32_t) {}
RGBColor NoColor(StrRef) { return RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; }
void NoText(StrRef, StrVar text) { Assign_Strings(text, ""); }
void NoName(StrVar name) { Assign_Strings(name, ""); }
int32_t NoState(StrRef) { return 0; }
int32_t NoMenu() { return 0; }
int32_t NoKey(int32_t) { return 0; }
void NoTarget(int32_t, StrVar) {}
DialogPtr NoDialog() { return nullptr; }
void NoAdcName(int32_t, StrVar name) { Assign_Strings(name, ""); }
void NoListUpdate(DialogPtr, int32_t, bool) {}
void NoDisable(DialogPtr, int32_t) {}

// The defaults return zero, white, empty text or null, so the dialog layer works with nothing
// installed.
Services_DialogUt services{NoValue,  NoSetValue, NoColor, NoText,    NoName,       NoState,      NoMenu,   NoMenu,
                           NoKey,    NoTarget,   NoDialog, NoAdcName, NoListUpdate, NoListUpdate, NoDisable};

// --- the listing goes to the notebook or into the key file

ByteFile IOHandle_2;
// KeyListToFile picks the destination. IOWrite_3 stays TRUE only while file writes succeed; after
// the first failure, later file writes are skipped and SaveKeys reports the error.
bool KeyListToFile = false;
bool IOWrite_3 = false;

void WriteString_51(StrRef text) {
  if (!KeyListToFile) {
    WriteString_TermIO(text);
  } else if (IOWrite_3) {
    IOWrite_3 = Write_IOBytes(IOHandle_2, text.length(), text.chars);
  }
}

void WriteLn_52() {
  if (!KeyListToFile) {
    WriteLn_TermIO();
  } else if (IOWrite_3) {
    int32_t count = 0;
    IOWrite_3 = WriteLine_IOBytes(IOHandle_2, count, "");
  }
}

void WriteText(const std::string& text) { WriteString_51(StrRef(std::string_view(text))); }

// Pads on the left without truncating: 7 at width 3 gives "  7", and 1234 stays "1234".
std::string RightAligned(int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The text passes through a 256-character buffer, which limits its length.
std::string Aligned(std::string text, int32_t column) {
  char buffer[256] = {};
  Assign_Strings(buffer, StrRef(std::string_view(text)));
  AlignText_MacrosTools(buffer, column);
  return std::string(StrRef(buffer).view());
}

std::string KeyText(EventCode code, uint8_t character, ModifierSet modifiers, bool anyCase, bool frontOnly,
                    bool quoted) {
  char text[128] = {};
  AppendKey_MacrosTools(code, character, modifiers, anyCase, frontOnly, quoted, text);
  return std::string(StrRef(text).view());
}

// Undo, cut, copy and paste, at Edit entries 1, 3, 4 and 5 with their usual letters.
bool IsStandardEditKey(int32_t entry, char key) {
  return (entry == 1 && key == 'Z') || (entry == 3 && key == 'X') || (entry == 4 && key == 'C') ||
         (entry == 5 && key == 'V');
}

// Walks menus from the File menu upward, skipping Help and unnamed menus. Only the Edit menu gets
// a header line, even when it has no keys.
void ListMenuKeys_57() {
  const bool combined = CombinedNames_MacEnv;
  const int32_t windows = services.windowsMenu();
  const int32_t firstSwitch = services.firstSwitchItem();
  for (int32_t menu = FileMenu_ModMenus; menu >= 1 && menu <= kMaxMenus_ModMenus; ++menu) {
    if (menu == HelpMenu_ModMenus) continue;
    char menuName[80] = {};
    GetMenuName_ModMenus(menu, menuName);
    if (menuName[0] == '\0') continue;
    const bool edit = menu == EditMenu_ModMenus;
    bool started = false;
    if (edit) {
      WriteLn_52();
      WriteString_51(";     the standard keys should not be changed:");
      WriteLn_52();
      started = true;
    }
    const int32_t count = std::min(CountItems_ModMenus(menu), kMaxEntries_ModMenus);
    for (int32_t entry = 1; entry <= count; ++entry) {
      char key = 0;
      GetCommandKey_ModMenus(menu, entry, key);
      // A windows-menu entry past firstSwitch is a switch slot: with firstSwitch 5, entry 7 is
      // slot 2. It is listed only when its slot has a function key.
      const int32_t slot = entry - firstSwitch;
      const bool isSwitch = key == 0 && menu == windows && firstSwitch > 0 && slot >= 0 &&
                            services.switchFunctionKey(slot) > 0;
      if (key == 0 && !isSwitch) continue;
      if (!started) {
        WriteLn_52();
        started = true;
      }
      std::string line = "  ";
      // Without combined names, each line starts with "@", the menu name and padding to the macro
      // column.
      if (!combined) line = Aligned(line + "@  " + menuName, DefMinChars_MacrosTools);
      char name[256] = {};
      if (isSwitch) {
        services.appendSwitchTarget(slot, StrVar(name));
      } else {
        GetItemName_ModMenus(menu, entry, name);
      }
      std::string entryName(StrRef(name).view());
      // An unnamed entry is listed by its number, right-aligned in three places.
      if (entryName.empty()) entryName = RightAligned(entry, 3);
      line += combined ? entryName : "\"" + entryName + "\"";
      line = Aligned(line, DefMinChars_MacrosTools + 25) + "Key ";
      line += isSwitch ? "F" + std::to_string(services.switchFunctionKey(slot))
                       : KeyText(kEvCharacter, uint8_t(key), 0, false, true, true);
      // The standard Edit keys are written with ';' in the first column, like the listing's other
      // comment lines.
      if (edit && IsStandardEditKey(entry, key)) line[0] = ';';
      WriteText(line);
      WriteLn_52();
    }
  }
}

// The item name is padded to 24 columns, followed by "Key " or "Key2 " for a list's second key.
void WriteKey_54(const std::string& prefix, const DialogItem& item, EventCode code, char character, bool second) {
  std::string line = prefix + item.Name;
  if (line.size() < 24) line.append(24 - line.size(), ' ');
  line += second ? "Key2 " : "Key ";
  line += KeyText(code, uint8_t(character), item.KeyModifiers, item.KeyAnyCase, item.KeyFrontOnly, false);
  WriteText(line);
  WriteLn_52();
}

// Items without a value or of unknown kind are not listed, nor are key codes below 2.
void WriteCommandKey_55(const DialogRecord& d, int32_t n) {
  const DialogItem& item = *d.Items[n];
  if (!item.ValueRef || item.Kind == ItemKind::NotKnown) return;
  const std::string prefix = CombinedNames_MacEnv ? "  " : "  " + std::string(d.IdName) + "  ";
  if (item.KeyCode >= 2) WriteKey_54(prefix, item, item.KeyCode, item.KeyChar, false);
  if (item.Kind == ItemKind::List && item.SecondKeyCode >= 2)
    WriteKey_54(prefix, item, item.SecondKeyCode, item.SecondKeyChar, true);
}

// Dialogs without an IdName are skipped, and items are listed from the last to the first.
void ListDialogKeys_56(DialogPtr d) {
  if (!d || d->IdName[0] == '\0') return;
  WriteLn_52();
  std::string header = "; ";
  if (!CombinedNames_MacEnv) header += std::string(d->IdName) + " -> ";
  header += d->Name;
  WriteText(header);
  WriteLn_52();
  for (int32_t n = d->ItemCount; n >= 1; --n) WriteCommandKey_55(*d, n);
}

// The header carries the macro-file version, followed by the menu keys and then every dialog's
// keys.
void DoListKeys_58() {
  WriteText("MACRO-FILE " + std::to_string(MacrosVersion_MacrosTools));
  WriteLn_52();
  WriteLn_52();
  WriteString_51("; MACRO-FILE -> Menu Keys");
  ListMenuKeys_57();
  ForAllDo_ModDialogLoop(ListDialogKeys_56);
  WriteLn_52();
}

void ShowItemKey(int32_t item, bool show) { ShowCommandKey_ModDialogIcons(item, show); }
void ShowKey_49(DialogPtr d) { ForAllDo_ModDialog(d, ShowItemKey, true); }

RGBColor Color(const char* key) { return services.setupColor(StrRef::FromC(key)); }

}  // namespace

// A null field keeps its do-nothing default.
void InstallServices_DialogUt(const Services_DialogUt& s) {
  services.setupValue = s.setupValue ? s.setupValue : NoValue;
  services.setSetupValue = s.setSetupValue ? s.setSetupValue : NoSetValue;
  services.setupColor = s.setupColor ? s.setupColor : NoColor;
  services.setupText = s.setupText ? s.setupText : NoText;
  services.programName = s.programName ? s.programName : NoName;
  services.stateValue = s.stateValue ? s.stateValue : NoState;
  services.windowsMenu = s.windowsMenu ? s.windowsMenu : NoMenu;
  services.firstSwitchItem = s.firstSwitchItem ? s.firstSwitchItem : NoMenu;
  services.switchFunctionKey = s.switchFunctionKey ? s.switchFunctionKey : NoKey;
  services.appendSwitchTarget = s.appendSwitchTarget ? s.appendSwitchTarget : NoTarget;
  services.osciDialog = s.osciDialog ? s.osciDialog : NoDialog;
  services.adcName = s.adcName ? s.adcName : NoAdcName;
  services.updateAdcMenuAmplifier = s.updateAdcMenuAmplifier ? s.updateAdcMenuAmplifier : NoListUpdate;
  services.updateDacMenuAmplifier = s.updateDacMenuAmplifier ? s.updateDacMenuAmplifier : NoListUpdate;
  services.disableStimDacs = s.disableStimDacs ? s.disableStimDacs : NoDisable;
}

const Services_DialogUt& Services_DialogUtInstalled() { return services; }

void InitModule_DialogUt() {
  KeyListToFile = false;
  IOWrite_3 = false;
}

void ShowKeys_DialogUt() { ForAllDo_ModDialogLoop(ShowKey_49); }

// Hiding the keys is done by redrawing every dialog and flushing the terminal.
void HideKeys_DialogUt() {
  UpdateAll_ModDialogLoop();
  Flush_TermIO();
}

void ListKeys_DialogUt() {
  WriteLn_TermIO();
  KeyListToFile = false;
  DoListKeys_58();
}

// The CommonPath setup text plus the program name plus ".key": "/s/" and "Lab" give "/s/Lab.key".
void KeyFileName_DialogUt(StrVar name) {
  char path[256] = {};
  services.setupText(StrRef::FromC("CommonPath"), StrVar(path));
  char program[41] = {};
  services.programName(StrVar(program));
  std::string full = std::string(StrRef(path).view()) + StrRef(program).view().data() + ".key";
  Assign_Strings(name, StrRef(std::string_view(full)));
}

// The old file is moved aside first, so a failed write still leaves the
// previous assignments in the backup.
void SaveKeys_DialogUt() {
  char name[256] = {};
  KeyFileName_DialogUt(name);
  int64_t length = 0;
  // A backup replaces the two characters after ".k" with the last two digits of i, so "Lab.key"
  // tries "Lab.k00" through "Lab.k99". The name needs at least two characters after the "k".
  if (Lookup_IOFiles(name, length)) {
    const std::string file(StrRef(name).view());
    const std::size_t dot = file.rfind(".k");
    bool moved = false;
    for (int32_t i = 100; i <= 199 && dot != std::string::npos && dot + 3 < file.size(); ++i) {
      std::string backup = file;
      backup[dot + 2] = char('0' + (i / 10) % 10);
      backup[dot + 3] = char('0' + i % 10);
      if (Rename_IOFiles(name, StrRef(std::string_view(backup)))) {
        moved = true;
        break;
      }
      // The next backup name is tried only after error -48; any other rename error stops the save
      // with an alert.
      if (GetError_IOFiles() != -48) {
        IOError_Alert("renaming Keys file");
        return;
      }
    }
    if (!moved) {
      OK_Alert("Keys not saved. Could not rename old key file.");
      return;
    }
  }
  // IOWrite_3 is set before opening so the listing's writes go through. Any failed write or a
  // failed close then shows up as one alert.
  IOWrite_3 = true;
  if (Open_IOBytes(name, nullptr, kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode |
                                      kTruncate_FileOpenMode,
                   IOHandle_2)) {
    KeyListToFile = true;
    DoListKeys_58();
    const bool closed = Close_IOBytes(IOHandle_2);
    IOWrite_3 = IOWrite_3 && closed;
    KeyListToFile = false;
  } else {
    IOWrite_3 = false;
  }
  if (!IOWrite_3) IOError_Alert("Error saving key file");
}

// The front window is not closed while a macro is recording.
void CloseFront_DialogUt() {
  if (InstalledHooks_ModDialog().recordingActive()) return;
  CloseFrontWindow_ModDialogLoop();
}

void StoreFront_DialogUt() {
  DialogPtr d = nullptr;
  if (FrontDialog_ModDialog(d) && d) {
    char fileName[256] = "";
    Store_IODialog(d, fileName);
  } else {
    OK_Alert("Cannot store:  Front Window is not a Dialog!");
  }
}

// A dialog keeps its size and moves to 64, 64; any other front window goes to the terminal's
// reset.
void ResetFront_DialogUt() {
  DialogPtr d = nullptr;
  if (FrontDialog_ModDialog(d) && d) {
    int32_t top = 0;
    int32_t left = 0;
    int32_t height = 0;
    int32_t width = 0;
    GetWindowPos_ModDialog(d, top, left, height, width);
    SetWindowPos_ModDialog(d, 64, 64, height, width);
  } else {
    ResetFrontWindowPosition_TermWindow();
  }
}

// The visible oscilloscope dialog is brought forward before the dialog is iconized.
void IconizeDialog_DialogUt(DialogPtr dialog) {
  if (!dialog) return;
  dialog->Done = true;
  DialogPtr osci = services.osciDialog();
  if (osci && osci->Visible) BringToFront_ModDialog(osci);
  Iconize_ModDialog(dialog);
}

// Each item kind takes a setup colour key, and User items keep their own colour. Offscreen and
// drawing windows also get the new background. Item 0 takes the window background colour.
void SetDialogColors_DialogUt(DialogPtr dialog) {
  if (!dialog || !dialog->Items) return;
  for (int32_t n = 1; n <= dialog->ItemCount; ++n) {
    DialogItem& it = *dialog->Items[n];
    switch (it.Kind) {
      case ItemKind::Button:
        it.BackColor = Color("ButtonRGB");
        break;
      case ItemKind::Switch:
      case ItemKind::FramedBool:
        it.BackColor = Color("SwitchOffRGB");
        it.HiliteColor = Color("SwitchOnRGB");
        break;
      case ItemKind::NotKnown:
      case ItemKind::RadioButton:
      case ItemKind::CheckBox:
      case ItemKind::MultiCheck:
      case ItemKind::Text:
      case ItemKind::Pane:
        it.BackColor = Color("HardRGB");
        break;
      case ItemKind::FramedText:
      case ItemKind::FramedNumber:
      case ItemKind::Drag:
      case ItemKind::Drag2:
      case ItemKind::EditText:
      case ItemKind::List:
      case ItemKind::FramedList:
        it.BackColor = Color("TextRGB");
        break;
      case ItemKind::Offscreen:
      case ItemKind::GWindow:
        it.BackColor = Color("OsciBackRGB");
        if (it.OffscreenWindow) SetRGBBackColor_Graphics(it.OffscreenWindow, it.BackColor);
        if (it.DrawWindow) SetRGBBackColor_Graphics(it.DrawWindow, it.BackColor);
        break;
      case ItemKind::User:
        break;
    }
  }
  dialog->Items[0]->BackColor = Color("WBackRGB");
}

// User items keep their DarkBack as set.
void SetInvertFlag_DialogUt(DialogItem& item) {
  if (item.Kind != ItemKind::User) item.DarkBack = ColorLessThanThreshold_Graphics(item.BackColor);
}

void SetInvertFlags_DialogUt(DialogPtr dialog) {
  if (!dialog || !dialog->Items) return;
  for (int32_t n = 0; n <= dialog->ItemCount; ++n) SetInvertFlag_DialogUt(*dialog->Items[n]);
}

// The caller's procedure runs between colouring and the DarkBack flags, so colours it changes are
// still reflected in those flags.
void SetColors_DialogUt(DialogPtr dialog, Proc_ModDialog procedure) {
  SetDialogColors_DialogUt(dialog);
  if (procedure) procedure();
  SetInvertFlags_DialogUt(dialog);
}

// Sizes scale by the setup size over item 0's present size. With 12 and 9, the factor is 0.75:
// size 12 becomes 9 and size 16 becomes 12, and TextBase moves by (9 - 12) / 2 = -1. Item 0 is
// then set exactly to the setup size, so the next call scales from it.
void SetFont_DialogUt(DialogPtr dialog, Proc_ModDialog procedure) {
  if (!dialog || !dialog->Open || !dialog->Items) return;
  const int32_t font = services.setupValue(StrRef::FromC("DialogFont"), 0);
  const int32_t size = services.setupValue(StrRef::FromC("DialogFontSize"), 0);
  const int32_t base = dialog->Items[0]->Size;
  if (size <= 0 || base <= 0) return;
  const double f = double(size) / base;
  for (int32_t n = 0; n <= dialog->ItemCount; ++n) {
    DialogItem& it = *dialog->Items[n];
    const int32_t old = it.Size;
    const int32_t now = int32_t(std::lround(f * old));
    it.Font = int16_t(font);
    it.Size = int16_t(now);
    it.LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(now));
    it.TextBase = int16_t(it.TextBase + (now - old) / 2);
  }
  if (procedure) procedure();
  dialog->Items[0]->Size = int16_t(size);
}

// Pair each block with a restore of the saved flag; nested pairs then give back the outer setting.
void BlockAsyncUpdates_DialogUt(bool& saved) {
  saved = AllowAsyncUpdates_ModDialogLoop;
  AllowAsyncUpdates_ModDialogLoop = false;
}

void RestoreAsyncUpdates_DialogUt(bool saved) { AllowAsyncUpdates_ModDialogLoop = saved; }

void UpdateAll_DialogUt() { UpdateAll_ModDialogLoop(); }

// TRUE only for an open offscreen item with both windows whose drawing window outputs to device 0,
// the device CopyToClipboard uses for the screen.
bool UseOffscreen_DialogUt(DialogPtr dialog, int32_t item) {
  if (!dialog || !dialog->Open || item < 1 || item > dialog->ItemCount) return false;
  const DialogItem& it = *dialog->Items[item];
  return it.Kind == ItemKind::Offscreen && it.OffscreenWindow && it.DrawWindow &&
         GetOutputDevice_Graphics(it.DrawWindow) == 0;
}

// Hiding mirrors the rectangle to negative x (left 10, right 30 becomes -30, -10), and showing
// mirrors it back. A call that finds the rectangle already on the requested side changes nothing.
void MoveHideIcon_DialogUt(DialogItem& item, bool show) {
  const bool mirror = show ? item.Rect.left < 0 : item.Rect.left > 0;
  if (!mirror) return;
  const int16_t left = item.Rect.left;
  item.Rect.left = int16_t(-item.Rect.right);
  item.Rect.right = int16_t(-left);
}

// Each arrow button draws its text, then a simple frame, then the arrow over them.
void LeftArrow_DialogUt(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  ArrowLeft_ModDialogIcons(item);
}

void RightArrow_DialogUt(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  ArrowRight_ModDialogIcons(item);
}

void UpArrow_DialogUt(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  ArrowUp_ModDialogIcons(item);
}

void DownArrow_DialogUt(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  ArrowDown_ModDialogIcons(item);
}
