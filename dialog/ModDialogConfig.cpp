/*
 * Runs a configuration window that edits one item of another open dialog, or, with item 0, that
 * dialog's own window position and size. The target item is copied into an original record and a
 * work record. SetValues_11 fills file-level globals from the work record for the window's fields,
 * and GetValues_12 copies them back. Update, Done and Cancel all go through DoHandleUpdate_18,
 * which writes the work record into the target and redraws it; choosing another item first
 * restores the previous one from its original copy. SelectKey_ModDialogConfig runs its own event
 * loop to capture a key for an item.
 */
#include "dialog/ModDialogConfig.h"

#include <charconv>
#include <cmath>

#include "base/IOBase.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModColorPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/Alert.h"
#include "platform/FileSys.h"
#include "shell/FileSelect.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace {

// The configuration window itself; every handler in this file reaches its items through Cfg or
// Items.
DialogRecord ConfigDialog_2;
// Item pointer storage handed to InitializeRecord_ModDialogUt; the extra slot exists because items
// are numbered from 1 up to kConfigItemCount_ModDialogConfig.
DialogItemPtr ConfigItemVector_3[kConfigItemCount_ModDialogConfig + 1];
// Copy of the target item taken when it is loaded; HandleGotoItem_17 writes it back to the target
// before switching to another item.
DialogItem OriginalRecord_4;
// Edited copy of the target item; check boxes and the justify list point straight into its fields,
// and DoHandleUpdate_18 writes it into the target.
DialogItem WorkRecord_5;
// Dialog being configured; InitModule_ModDialogConfig points it at ConfigDialog_2 and
// ConfigureDialog_ModDialogConfig at the caller's dialog.
DialogPtr ConfiguredDialogPtr_7 = nullptr;
// Called for update events while SelectKey_ModDialogConfig runs its own loop; both assignments
// replace null with NoProc_ModDialogUt, so it is never null.
Proc_ModDialog UpdateBackgroundProc_8 = NoProc_ModDialogUt;
// Index of the configured item in the target; 0 selects the target dialog itself, which changes
// how the position fields and the title are handled.
int32_t SelectedItem_9 = 0;

// Values of the window's number fields and flags.
char gGotoText[80] = {};
// Drag fields write these directly through the pointers given to them in SetupDialog_33.
int32_t gLeft = 0, gBottom = 0, gWidth = 0, gHeight = 0, gTextLeft = 0, gTextBase = 0, gLength = 0, gDigits = 0,
        gSize = 0;
// One flag per number format radio button (items 39 to 42), kept one-hot by SetValues_11 and
// SetNumberMode_26.
uint8_t gFormat[4] = {};
uint8_t gStyleIndex = 0;
// Text style bits, bit b naming kStyleNames[b]; the style list and DrawTextStyle_27 share it
// through AuxRef.
uint16_t gStyleSet = 0;
char gKeyText[80] = {};
char gTextValue[80] = {};
char gUnitValue[8] = {};
// Last picture file name, kept between saves; when empty, SaveAsPict_5 proposes a default.
char PictFile_6[256] = {};
char gSecondKeyText[80] = {};

// Used when no font picker is installed; it leaves font and size untouched, so CallFontPicker_25
// just writes back the rounded size.
void DefaultFontPicker(int16_t&, int16_t&, int32_t, int32_t) {}
// Default for gAppendKey: converts the key to its name and appends it to text, which holds at most
// high characters.
void DefaultAppendKey(EventCode code, char character, ModifierSet modifiers, bool, char* text, int32_t high) {
  char name[40] = {};
  KeyToString_ModDialogUt(code, uint8_t(character), modifiers, name);
  Concat_Strings(StrVar(text, high), name);
}
FontPicker_ModDialogConfig gFontPicker = DefaultFontPicker;
AppendKey_ModDialogConfig gAppendKey = DefaultAppendKey;

// Indexed by the numeric value of ItemKind; SetTitleText_15 checks against 18, the last index,
// before reading it.
const char* const kKindNames[] = {"notknown",  "button",     "switch", "radiobutton", "checkbox",
                                  "multicheck", "text",      "framedtext", "framednumber", "framedbool",
                                  "drag",      "drag2",      "edittext", "list",        "framedlist",
                                  "offscreen", "gwindow",    "user",   "pane"};
// Names for style bits 0 to 6, in the same order as the style list entries built in Lists.
const char* const kStyleNames[] = {"bold", "italic", "underline", "outline", "shadow", "condense", "extend"};

// Returns the configuration window's item n, counting from 1 like kRows.
DialogItem* Cfg(int32_t n) { return ConfigItemVector_3[n]; }

// Kinds that carry Digits and Width; for these, InitValues_13 shows the format buttons and enables
// the length and digits fields.
bool IsNumericKind(ItemKind k) { return k == ItemKind::MultiCheck || k == ItemKind::FramedNumber || k == ItemKind::Drag; }
bool IsList(ItemKind k) { return k == ItemKind::List || k == ItemKind::FramedList; }
bool IsTextKind(ItemKind k) { return k == ItemKind::Text || k == ItemKind::FramedText || k == ItemKind::EditText; }

// The target item, or null while the target dialog is closed; used by handlers that write into the
// target directly.
DialogItem* ConfiguredItem() {
  DialogPtr d = ConfiguredDialogPtr_7;
  return d && d->Open ? Item_ModDialogUt(*d, SelectedItem_9) : nullptr;
}

// Redraws one item of the configuration window and does nothing while the window is closed.
void Redraw(int32_t n) {
  if (ConfigDialog_2.Open) UpdateItem_ModDialog(&ConfigDialog_2, n);
}

// Fills text with the key's name; if the conversion fails or gives no text, the key is cleared to
// code 0 so that an unnamed key is not kept.
void ShowKey(EventCode& code, char& character, ModifierSet modifiers, char* text, int32_t high) {
  if (!KeyToString_ModDialogUt(code, uint8_t(character), modifiers, StrVar(text, high)) || text[0] == '\0') {
    code = 0;
    character = 0;
    text[0] = '\0';
  }
}

// Builds the window title: "Dialog: " plus the names for item 0, otherwise, for example,
// Configure: "OK" (button,macro) for a recordable button named OK, with unnamed when the item has
// no name. The dialog's IdName is added only when CombinedNames_MacEnv is off.
void SetTitleText_15() {
  DialogPtr d = ConfiguredDialogPtr_7;
  if (!d) return;
  char title[kNameLength_ModDialog * 3] = {};
  if (SelectedItem_9 == 0) {
    Assign_Strings(title, "Dialog: ");
    if (!CombinedNames_MacEnv && d->IdName[0] != '\0') {
      Concat_Strings(title, "\"");
      Concat_Strings(title, d->IdName);
      Concat_Strings(title, "\", ");
    }
    Concat_Strings(title, d->Name);
  } else {
    const DialogItem& it = *d->Items[SelectedItem_9];
    Assign_Strings(title, "Configure: \"");
    if (it.Name[0] != '\0') {
      if (!CombinedNames_MacEnv && d->IdName[0] != '\0') {
        Concat_Strings(title, d->IdName);
        Concat_Strings(title, " ");
      }
      Concat_Strings(title, it.Name);
    } else {
      Concat_Strings(title, "unnamed");
    }
    Concat_Strings(title, "\" (");
    const uint8_t kind = uint8_t(it.Kind);
    // Kinds beyond the table's last index print as illegal instead of reading past kKindNames.
    Concat_Strings(title, StrRef::FromC(kind <= 18 ? kKindNames[kind] : "illegal"));
    if (it.Recordable) Concat_Strings(title, ",macro");
    Concat_Strings(title, ")");
  }
  SetTitle_ModDialog(&ConfigDialog_2, title);
}

// Moves the work record into the globals the window shows. Text kinds with a string value show
// that value, framed numbers show their prefix, and drag, user and list items show a dash
// placeholder. Width and height come from the item's Rect, but for item 0 left and bottom come
// from the dialog's Bounds.
void SetValues_11() {
  DialogItem& w = WorkRecord_5;
  DialogPtr d = ConfiguredDialogPtr_7;
  ShowKey(w.KeyCode, w.KeyChar, w.KeyModifiers, gKeyText, 79);
  if (IsTextKind(w.Kind) && w.ValueRef && w.ValueType == ItemValueType::String) {
    CopyString_ModDialogUt(StrRef(static_cast<const char*>(w.ValueRef), 79), w.Text, w.Width, kNameLength_ModDialog);
  } else if (w.Kind == ItemKind::FramedNumber) {
    Assign_Strings(w.Text, w.Prefix);
  } else if (w.Kind == ItemKind::Drag || w.Kind == ItemKind::User) {
    Assign_Strings(w.Text, "-----");
  } else if (IsList(w.Kind)) {
    Assign_Strings(w.Text, "-----");
    ShowKey(w.SecondKeyCode, w.SecondKeyChar, w.KeyModifiers, gSecondKeyText, 79);
  }
  // Example: NumberFormat 2 gives gFormat {0,0,1,0}, so only the third radio button is on.
  for (int32_t i = 0; i < 4; ++i) gFormat[i] = w.NumberFormat == i ? 1 : 0;
  if (SelectedItem_9 == 0) {
    gLeft = d->Bounds.left;
    gBottom = d->Bounds.bottom;
  } else {
    gLeft = w.Rect.left;
    gBottom = w.Rect.bottom;
  }
  gWidth = w.Rect.right - w.Rect.left;
  gHeight = w.Rect.bottom - w.Rect.top;
  char font[64] = {};
  GetFontName_Graphics(w.Font, font);
  Assign_Strings(Cfg(kConfigFont_ModDialogConfig)->Text, "Font:  ");
  Concat_Strings(Cfg(kConfigFont_ModDialogConfig)->Text, font);
  char number[16] = {};
  // The goto field is rewritten with the selected number so DoUpdate can tell whether the user
  // typed another one.
  std::to_chars(number, number + 15, SelectedItem_9);
  Assign_Strings(gGotoText, number);
  gTextLeft = w.TextLeft;
  gTextBase = w.TextBase;
  gSize = w.Size;
  gStyleSet = w.Style;
  // Length and digits are taken only for numeric kinds; other kinds keep the zero that
  // InitValues_13 set.
  if (IsNumericKind(w.Kind)) {
    gDigits = w.Digits;
    gLength = w.Width;
  }
}

// Loads the selected target item: both records are copied from it, then the window's fields are
// shown, hidden, enabled and bound to suit its kind and whether the target dialog is open.
void InitValues_13() {
  DialogPtr d = ConfiguredDialogPtr_7;
  OriginalRecord_4 = *d->Items[SelectedItem_9];
  WorkRecord_5 = OriginalRecord_4;
  const ItemKind k = WorkRecord_5.Kind;
  // Only plain lists have a second key.
  Cfg(kConfigSecondKey_ModDialogConfig)->Visible = k == ItemKind::List;
  Cfg(kConfigBackCol_ModDialogConfig)->Visible = d->Open;
  Cfg(kConfigHighCol_ModDialogConfig)->Visible =
      d->Open && (k == ItemKind::Switch || k == ItemKind::FramedBool || k == ItemKind::Offscreen ||
                  k == ItemKind::GWindow || k == ItemKind::User || k == ItemKind::Pane);
  // Items 36 to 38, 43, 44 and 46 are the executable, visible, enabled, front only, any modifier
  // and inverted check boxes; they point at the matching WorkRecord_5 flags, so clicks change the
  // work record directly.
  const int32_t flags[] = {36, 37, 38, 43, 44, 46};
  void* refs[] = {&WorkRecord_5.Executable, &WorkRecord_5.Visible, &WorkRecord_5.Enabled,
                  &WorkRecord_5.KeyFrontOnly, &WorkRecord_5.KeyAnyCase, &WorkRecord_5.DarkBack};
  for (int32_t i = 0; i < 6; ++i) Cfg(flags[i])->ValueRef = refs[i];
  Cfg(kConfigJustify_ModDialogConfig)->ValueRef = &WorkRecord_5.Justify;
  const bool numeric = IsNumericKind(k);
  // Items 39 to 42 are the format buttons, and 25 to 28 are the length and digits fields with
  // their labels.
  for (int32_t n = 39; n <= 42; ++n) Cfg(n)->Visible = numeric;
  for (int32_t n = 25; n <= 28; ++n) Cfg(n)->Enabled = numeric;
  // Zeroing here lets SetValues_11 leave these values alone for non-numeric kinds.
  if (!numeric) gLength = gDigits = 0;
  SetValues_11();
}

// Reverse of SetValues_11: writes the window's globals back into the work record, and for item 0
// straight into the target dialog's Bounds.
void GetValues_12() {
  DialogItem& w = WorkRecord_5;
  DialogPtr d = ConfiguredDialogPtr_7;
  // Falls back to format 3 when none of the first three flags is set, so the fourth button needs
  // no test.
  w.NumberFormat = 3;
  for (int32_t i = 0; i < 3; ++i)
    if (gFormat[i]) {
      w.NumberFormat = uint8_t(i);
      break;
    }
  if (SelectedItem_9 == 0) {
    d->Bounds.left = int16_t(gLeft);
    d->Bounds.bottom = int16_t(gBottom);
    // The fields hold left, bottom, width and height; for example, gLeft 10, gBottom 50, gWidth 30
    // and gHeight 20 give top 30 and right 40.
    d->Bounds.top = int16_t(gBottom - gHeight);
    d->Bounds.right = int16_t(gLeft + gWidth);
  } else {
    // Check boxes carry a separate box rectangle, which is moved by the same offset as the item so
    // the box keeps its place relative to the label.
    if (w.Kind == ItemKind::CheckBox || w.Kind == ItemKind::MultiCheck) {
      const int32_t dx = gLeft - w.Rect.left, dy = gBottom - w.Rect.bottom;
      w.BoxRect = Rect16{int16_t(w.BoxRect.top + dy), int16_t(w.BoxRect.left + dx), int16_t(w.BoxRect.bottom + dy),
                         int16_t(w.BoxRect.right + dx)};
    }
    w.Rect = Rect16{int16_t(gBottom - gHeight), int16_t(gLeft), int16_t(gBottom), int16_t(gLeft + gWidth)};
  }
  // Text and unit are read through the edit fields' ValueRef pointers set up in SetupDialog_33.
  Assign_Strings(w.Text, StrRef(static_cast<const char*>(Cfg(kConfigText_ModDialogConfig)->ValueRef), 78));
  Assign_Strings(w.Unit, StrRef(static_cast<const char*>(Cfg(kConfigUnit_ModDialogConfig)->ValueRef), 6));
  w.TextLeft = int16_t(gTextLeft);
  w.TextBase = int16_t(gTextBase);
  w.Size = int16_t(gSize);
  w.Style = uint8_t(gStyleSet);
  // Length and digits are written only while the digits field is enabled.
  if (Cfg(kConfigDigits_ModDialogConfig)->Enabled) {
    w.Digits = int16_t(gDigits);
    w.Width = int16_t(gLength);
  }
  // Any-case keys are stored as the capital letter with no modifiers, matching what
  // SelectKey_ModDialogConfig records for anyCase; a list's second key gets the same treatment.
  if (w.KeyAnyCase) {
    auto capital = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    w.KeyModifiers = 0;
    w.KeyChar = capital(w.KeyChar);
    if (IsList(w.Kind)) w.SecondKeyChar = capital(w.SecondKeyChar);
  }
}


// Overwrites the target item with a record; skipped while the target dialog is closed.
void ResetItem_14(const DialogItem& from) {
  if (DialogItem* it = ConfiguredItem()) *it = from;
}

// Applies the window's values to the target. With redraw, the whole target is redrawn afterwards;
// with keep, the edited text is also copied into a string-valued text item's buffer. Done passes
// keep, Update passes redraw, and Cancel passes neither.
void DoHandleUpdate_18(bool redraw, bool keep) {
  DialogPtr d = ConfiguredDialogPtr_7;
  if (!d || !d->Open) return;
  GetValues_12();
  DialogItem& w = WorkRecord_5;
  bool windows = false;
  if (SelectedItem_9 == 0) {
    // The window's values are shown and entered in screen pixels, so they go
    // to the window as they are; scaling them as layout pixels again would
    // grow the window with every press at a screen factor other than 1.
    SetWindowParameters_ModWindow(d->Window, d->Bounds);
    UpdateWindowPosition_ModDialogUt(d);
  } else {
    HideItem_ModDialog(d, SelectedItem_9);
    // A hidden item cannot stay enabled.
    w.Enabled = w.Enabled && w.Visible;
    ResetItem_14(w);
    DialogItem& it = *d->Items[SelectedItem_9];
    // These kinds build their own text, so the stored placeholder is cleared.
    if (it.Kind == ItemKind::Drag || IsList(it.Kind) || it.Kind == ItemKind::User) it.Text[0] = '\0';
    if (d->Handlers.ResizeProc) d->Handlers.ResizeProc(SelectedItem_9);
    UpdateItem_ModDialog(d, SelectedItem_9);
    // The copy is bounded by the smaller of 80 and the item's Width, less one for the terminator;
    // for example, Width 20 allows 19 characters.
    if (keep && IsTextKind(it.Kind) && it.ValueRef && it.ValueType == ItemValueType::String)
      CopyString_ModDialogUt(w.Text, StrVar(static_cast<char*>(it.ValueRef), std::min<int32_t>(80, it.Width) - 1),
                             it.Width, kNameLength_ModDialog);
    // Offscreen and graphics window items get their window recreated at the new size, and the
    // whole dialog is then cleared before it is redrawn.
    if ((redraw || keep) && (it.Kind == ItemKind::Offscreen || it.Kind == ItemKind::GWindow)) {
      CreateItemWindow_ModDialogUt(*d, SelectedItem_9);
      windows = true;
      if (d->Handlers.ResizeProc) d->Handlers.ResizeProc(SelectedItem_9);
    }
  }
  if (redraw) {
    if (windows) Clear_ModDialog(d);
    Update_ModDialog(d);
    // For items with Justify 1, TextLeft is read back after the dialog update, so the field shows
    // the value the item now holds.
    if (SelectedItem_9 > 0 && d->Items[SelectedItem_9]->Justify == 1) {
      gTextLeft = d->Items[SelectedItem_9]->TextLeft;
      Redraw(kConfigTextLeft_ModDialogConfig);
    }
  }
}

// Loads the selected item, copies its text and unit into the edit field buffers (InitValues_13
// does not touch them), then sets the title.
void LoadIntoWindow() {
  InitValues_13();
  Assign_Strings(gTextValue, WorkRecord_5.Text);
  Assign_Strings(gUnitValue, WorkRecord_5.Unit);
  SetTitleText_15();
}

// Hides the configuration window, then redraws the target when it is a different dialog and could
// be brought to the front.
void HideDialog_20() {
  Hide_ModDialog(&ConfigDialog_2);
  DialogPtr d = ConfiguredDialogPtr_7;
  if (d && d != &ConfigDialog_2 && BringToFront_ModDialog(d)) {
    Clear_ModDialog(d);
    Update_ModDialog(d);
  }
}

// Reads the goto field: an item number or an item's name.
void HandleGotoItem_17() {
  DialogPtr d = ConfiguredDialogPtr_7;
  if (!d) return;
  char text[80] = {};
  Assign_Strings(text, gGotoText);
  Trim_Strings(text, ' ');
  const int32_t length = StrRef(text).length();
  int32_t n = -1;
  // Text that does not start with a digit is taken as a name and matched against items 1 upward;
  // the first match wins, and item 0 cannot be chosen by name.
  if (length == 0 || text[0] < '0' || text[0] > '9') {
    for (int32_t i = 1; i <= d->ItemCount && n < 0; ++i)
      if (EqualCap_Strings(d->Items[i]->Name, text)) n = i;
    if (n < 0) {
      char line[200] = "#  Error: Item with name \"";
      Concat_Strings(line, text);
      Concat_Strings(line, "\" not found. ## ");
      WriteAlertLine_TermIO(line);
      return;
    }
  } else {
    const auto r = std::from_chars(text, text + length, n);
    // Rejects trailing characters and numbers above the item count; a leading digit rules out
    // negatives, so 0 through ItemCount are accepted.
    if (r.ec != std::errc() || r.ptr != text + length || n > d->ItemCount) {
      char line[200] = "## Error converting \"";
      Concat_Strings(line, text);
      Concat_Strings(line, "\" to index of target item. ## ");
      WriteAlertLine_TermIO(line);
      return;
    }
  }
  char number[16] = {};
  std::to_chars(number, number + 15, n);
  // The field is rewritten as the plain number, so a name typed there becomes its index.
  Assign_Strings(gGotoText, number);
  if (n == SelectedItem_9) return;
  // Changes already applied to the previous item are undone by restoring its original copy; the
  // dialog's own entry, item 0, is not restored.
  if (SelectedItem_9 > 0) ResetItem_14(OriginalRecord_4);
  SelectedItem_9 = n;
  LoadIntoWindow();
  Clear_ModDialog(&ConfigDialog_2);
  Update_ModDialog(&ConfigDialog_2);
  if (d->Open) Update_ModDialog(d);
}

// Parses the goto field as a whole number and returns -1 for anything else, including a name.
int32_t GotoNumber() {
  int32_t n = -1;
  char text[80] = {};
  Assign_Strings(text, gGotoText);
  Trim_Strings(text, ' ');
  const int32_t length = StrRef(text).length();
  const auto r = std::from_chars(text, text + length, n);
  return r.ec == std::errc() && r.ptr == text + length ? n : -1;
}

// Update applies the values when the goto field still holds the selected item's number; any other
// content, such as 5 while item 3 is selected, or a name, is handled as a goto instead.
void DoUpdate() {
  if (GotoNumber() == SelectedItem_9)
    DoHandleUpdate_18(true, false);
  else
    HandleGotoItem_17();
}

// Applies with keep, so a text item's string value gets the edited text, then closes the window.
void DoDone() {
  DoHandleUpdate_18(false, true);
  ConfigDialog_2.Done = true;
  ConfigDialog_2.Cancelled = false;
  HideDialog_20();
}

// Applies without redraw or keep, marks the dialog cancelled, then closes the window.
void DoCancel() {
  DoHandleUpdate_18(false, false);
  ConfigDialog_2.Done = true;
  ConfigDialog_2.Cancelled = true;
  HideDialog_20();
}

// Closing the window counts as Done; the function always returns true.
bool CloseDialog_23(int32_t) {
  DoDone();
  return true;
}

// Opens the color picker for the highlight color (high) or the background color. The work record
// is written into the target first, so the picker edits the live item and shows it; the result is
// then copied back into the work record.
void CallColorPicker_24(bool high) {
  DialogItem* it = ConfiguredItem();
  if (!it) return;
  UpdateWindowPosition_ModDialogUt(&ConfigDialog_2);
  *it = WorkRecord_5;
  // For switches, panes and framed booleans, the value is set to 1 while the highlight is picked
  // and to 0 for the background, so the item shows the state whose color is chosen; the saved byte
  // is restored afterwards.
  const bool shows = it->Kind == ItemKind::Switch || it->Kind == ItemKind::Pane || it->Kind == ItemKind::FramedBool;
  uint8_t saved = 0;
  if (shows && it->ValueRef) {
    saved = *static_cast<uint8_t*>(it->ValueRef);
    *static_cast<uint8_t*>(it->ValueRef) = high ? 1 : 0;
  }
  GetColor_ModColorPicker(high ? it->HiliteColor : it->BackColor, ConfigDialog_2.Bounds.left + 141,
                          ConfigDialog_2.Bounds.top - 18);
  if (shows && it->ValueRef) *static_cast<uint8_t*>(it->ValueRef) = saved;
  WorkRecord_5 = *it;
  Update_ModDialog(ConfiguredDialogPtr_7);
}

// The picker works in unscaled sizes: with Size 24 and FontFactor_MacEnv 2 it sees 12, and a
// chosen 14 is stored as 28. Font and size go into both the work record and the target.
void CallFontPicker_25() {
  UpdateWindowPosition_ModDialogUt(&ConfigDialog_2);
  DialogItem& w = WorkRecord_5;
  int16_t size = int16_t(std::lround(w.Size / FontFactor_MacEnv));
  gFontPicker(w.Font, size, ConfigDialog_2.Bounds.left, ConfigDialog_2.Bounds.top + 100);
  w.Size = int16_t(std::lround(size * FontFactor_MacEnv));
  SetValues_11();
  Update_ModDialog(&ConfigDialog_2);
  if (DialogItem* it = ConfiguredItem()) {
    it->Font = w.Font;
    it->Size = w.Size;
    Update_ModDialog(ConfiguredDialogPtr_7);
  }
}

// Radio behavior for the four format buttons: only the clicked one stays set, and all four are
// redrawn.
void SetNumberMode_26() {
  const int32_t clicked = ActiveItem_ModDialogTools;
  for (int32_t n = 39; n <= 42; ++n) {
    gFormat[n - 39] = n == clicked ? 1 : 0;
    Redraw(n);
  }
}

// The configured dialog's window drawn once more into a picture file.
void SaveAsPict_5() {
  DialogPtr d = ConfiguredDialogPtr_7;
  if (!d || !d->Open) return;
  // The default name, used when no picture has been saved yet, is Dialog.Pict.
  if (PictFile_6[0] == '\0') {
    Assign_Strings(PictFile_6, "Dialog");
    Concat_Strings(PictFile_6, ".Pict");
  }
  char name[256] = {};
  Assign_Strings(name, PictFile_6);
  // The picture's extension replaces the typed one before the replace
  // question, so that the file actually written is the one asked about.
  if (!Select_FileSelect(name, "*.Pict", kSave_FileSelect | kCallerAsks_FileSelect, "Name of picture file:")) return;
  StripExtension_IOBase(name);
  Concat_Strings(name, ".Pict");
  // Replacement is asked about only when the rewritten name exists, because the file selector was
  // told that the caller asks.
  if (Exists_FileSys(StrRef(name).view()) && !ReplaceConfirmed_FileSelect(name)) return;
  Assign_Strings(PictFile_6, name);
  // The window is redrawn on screen before output is redirected, then drawn again into the picture
  // and framed, and output is switched back; if the picture output cannot be opened, nothing is
  // drawn into it.
  Update_ModDialog(d);
  if (!SetOutputDevice_Graphics(d->Window, 2, name)) return;
  Update_ModDialog(d);
  FrameWindow_Graphics(d->Window, d->Window, 0, 0);
  SetOutputDevice_Graphics(d->Window, 0, StrRef());
}

// Captures a new key for the item key (second false) or the list's second key (second true) into
// the work record; both keys share one modifier field. On success, the field's text is kept and
// the key is reported on the terminal.
void DoHandleKey_6(bool second) {
  DialogItem& w = WorkRecord_5;
  EventCode& code = second ? w.SecondKeyCode : w.KeyCode;
  char& character = second ? w.SecondKeyChar : w.KeyChar;
  const int32_t item = second ? kConfigSecondKey_ModDialogConfig : kConfigKey_ModDialogConfig;
  if (!SelectKey_ModDialogConfig(&ConfigDialog_2, item, code, character, w.KeyModifiers, w.KeyAnyCase)) return;
  Assign_Strings(second ? gSecondKeyText : gKeyText, Cfg(item)->Text);
  char line[120] = "New key: ";
  // gAppendKey adds the key's name only when the code is above 1; the line is bounded by its size
  // less the terminator.
  if (code > 1) gAppendKey(code, character, w.KeyModifiers, w.KeyFrontOnly, line, int32_t(sizeof line) - 1);
  WriteLine_TermIO(line);
  Redraw(item);
}

void HandleCommandKey_7() { DoHandleKey_6(false); }
void HandleDecKey_8() { DoHandleKey_6(true); }

// Draw procedure of the style list: replaces its text with the names of the set style bits, for
// example bold, underline for gStyleSet 5, or normal when no bit is set.
void DrawTextStyle_27(int32_t item) {
  DialogItem& it = *Cfg(item);
  it.Text[0] = '\0';
  for (int32_t b = 0; b < 7; ++b) {
    if (!((gStyleSet >> b) & 1u)) continue;
    if (it.Text[0] != '\0') Concat_Strings(it.Text, ", ");
    Concat_Strings(it.Text, StrRef::FromC(kStyleNames[b]));
  }
  if (it.Text[0] == '\0') Assign_Strings(it.Text, "normal");
  DropShadow_ModDialogIcons(item);
}

// On deactivation, the target's LastKeyItem becomes the highest-numbered item that has a key; it
// stays unchanged when no item has one.
void Deactivate_28() {
  DialogPtr d = ConfiguredDialogPtr_7;
  if (!d || !d->Open) return;
  for (int32_t i = d->ItemCount; i >= 1; --i)
    if (d->Items[i]->KeyCode != 0) {
      d->LastKeyItem = int16_t(i);
      return;
    }
}

// Layout of one configuration item; the array index plus one is the item number.
struct Row {
  ItemKind kind;
  const char* text;
  int32_t left, bottom, width, height;
};

// Each row gives the left and bottom edges plus the size; for example, Done spans x 403 to 471
// with its bottom at 160.
const Row kRows[kConfigItemCount_ModDialogConfig] = {
    {ItemKind::Button, "Done", 403, 160, 68, 18},
    {ItemKind::Button, "Cancel", 324, 160, 68, 18},
    {ItemKind::Button, "Update", 249, 160, 68, 18},
    {ItemKind::Button, "High Col", 276, 132, 70, 18},
    {ItemKind::Button, "Back Col", 276, 111, 70, 18},
    {ItemKind::EditText, "", 156, 158, 84, 16},
    {ItemKind::Text, "Goto Item", 83, 158, 70, 16},
    {ItemKind::Drag, "", 104, 24, 40, 16},
    {ItemKind::Text, "l:", 81, 24, 19, 16},
    {ItemKind::Drag, "", 175, 24, 40, 16},
    {ItemKind::Text, "b:", 151, 24, 19, 16},
    {ItemKind::Drag, "", 246, 24, 40, 16},
    {ItemKind::Text, "w:", 223, 24, 19, 16},
    {ItemKind::Drag, "", 317, 24, 40, 16},
    {ItemKind::Text, "h:", 294, 24, 19, 16},
    {ItemKind::Drag, "", 104, 45, 40, 16},
    {ItemKind::Text, "l:", 81, 45, 19, 16},
    {ItemKind::Drag, "", 175, 45, 40, 16},
    {ItemKind::Text, "b:", 151, 45, 19, 16},
    {ItemKind::Text, "Rect", 10, 24, 66, 16},
    {ItemKind::Text, "Position", 10, 45, 66, 16},
    {ItemKind::EditText, "", 84, 66, 110, 16},
    {ItemKind::Text, "Text", 10, 66, 76, 16},
    {ItemKind::EditText, "", 204, 66, 50, 16},
    {ItemKind::Drag, "", 84, 87, 50, 16},
    {ItemKind::Text, "Length", 10, 87, 76, 16},
    {ItemKind::Drag, "", 204, 87, 50, 16},
    {ItemKind::Text, "Digits", 144, 87, 52, 16},
    {ItemKind::Button, "Font:  ", 10, 108, 124, 16},
    {ItemKind::Drag, "", 204, 108, 50, 16},
    {ItemKind::Text, "Size", 144, 108, 52, 16},
    {ItemKind::List, "", 11, 129, 123, 16},
    {ItemKind::User, "", 255, 129, 66, 16},
    {ItemKind::User, "", 188, 129, 66, 16},
    {ItemKind::Text, "Key", 144, 129, 52, 16},
    {ItemKind::CheckBox, "executable", 372, 23, 110, 16},
    {ItemKind::CheckBox, "visible", 372, 38, 110, 16},
    {ItemKind::CheckBox, "enabled", 372, 53, 110, 16},
    {ItemKind::RadioButton, "integer", 372, 72, 110, 16},
    {ItemKind::RadioButton, "fixed", 372, 87, 110, 16},
    {ItemKind::RadioButton, "scientific", 372, 102, 110, 16},
    {ItemKind::RadioButton, "engineering", 372, 117, 110, 16},
    {ItemKind::CheckBox, "front only", 261, 76, 110, 16},
    {ItemKind::CheckBox, "any modifier", 261, 91, 110, 16},
    {ItemKind::List, "", 281, 43, 76, 14},
    {ItemKind::CheckBox, "inverted", 261, 61, 110, 16},
    {ItemKind::Button, "PICT", 8, 160, 68, 18},
};

// Creates every item from kRows with the names Icon1, Icon2 and so on, and stops each one from
// being dragged.
void Fill() {
  for (int32_t n = 1; n <= kConfigItemCount_ModDialogConfig; ++n) {
    const Row& r = kRows[n - 1];
    char name[16] = "Icon";
    std::to_chars(name + 4, name + 15, n);
    FillTextField_ModDialogUt(ConfigDialog_2, n, r.kind, name, false, StrRef::FromC(r.text), r.left, r.bottom,
                              r.width, r.height);
    ConfigDialog_2.Items[n]->NoDrag = true;
  }
}

// Builds the style list, with a heading entry before names in kStyleNames's order, and the justify
// list.
void Lists() {
  CreateMenuList_ModDialogUt(ConfigDialog_2, kConfigStyle_ModDialogConfig, "");
  for (const char* e : {"Text Style:", "   bold", "   italic", "   underline", "   outline", "   shadow",
                        "   condense", "   extend"})
    AddListItem_ModDialogUt(ConfigDialog_2, kConfigStyle_ModDialogConfig, StrRef::FromC(e));
  CreateMenuList_ModDialogUt(ConfigDialog_2, kConfigJustify_ModDialogConfig, "");
  for (const char* e : {"left", "center", "right", "last"})
    AddListItem_ModDialogUt(ConfigDialog_2, kConfigJustify_ModDialogConfig, StrRef::FromC(e));
}

// Turns item n into an Int32 drag field that writes straight into value, limited to min..max.
void Drag(int32_t n, int32_t* value, double min, double max) {
  FillProcField_ModDialogUt(ConfigDialog_2, n, value, nullptr, nullptr);
  FillDragField_ModDialogUt(ConfigDialog_2, n, "", 0, ItemValueType::Int32, 7, 0, 1, min, max, 1, false, 0);
  ConfigDialog_2.Items[n]->Justify = 1;
  ConfigDialog_2.Items[n]->NoDrag = true;
}

// Builds the configuration window once; later calls return true while it is open. Each item is
// bound to its global or handler, and the Done, Cancel and Update buttons get command keys.
bool SetupDialog_33() {
  if (ConfigDialog_2.Open) return true;
  if (!InitializeRecord_ModDialogUt(ConfigDialog_2, ConfigItemVector_3, false, false, "Item Configuration",
                                    "ItemConfig", Helvetica_Graphics, 12, kConfigItemCount_ModDialogConfig, 80, 249,
                                    485, 169, 0))
    return false;
  if (!Initialize_ModDialog(ConfigDialog_2, 2, Fill, Lists, false, true, true, true, true, ""))
    return false;
  DialogRecord& d = ConfigDialog_2;
  SetProcs_ModDialog(d, nullptr, nullptr, nullptr, Deactivate_28, nullptr, nullptr, nullptr, nullptr, CloseDialog_23,
                     nullptr, nullptr);
  FillProcField_ModDialogUt(d, 1, nullptr, DoDone, nullptr);
  FillProcField_ModDialogUt(d, 2, nullptr, DoCancel, nullptr);
  FillProcField_ModDialogUt(d, 3, nullptr, DoUpdate, nullptr);
  FillProcField_ModDialogUt(d, 4, nullptr, [] { CallColorPicker_24(true); }, nullptr);
  FillProcField_ModDialogUt(d, 5, nullptr, [] { CallColorPicker_24(false); }, nullptr);
  FillEdittextField_ModDialogUt(d, 6, gGotoText, 79);
  // The goto edit field gets HandleGotoItem_17 as its handler.
  FillProcField_ModDialogUt(d, 6, gGotoText, HandleGotoItem_17, nullptr);
  d.Items[6]->Justify = 1;
  Drag(8, &gLeft, -4000, 4000);
  Drag(10, &gBottom, -4000, 4000);
  Drag(12, &gWidth, -4000, 4000);
  Drag(14, &gHeight, -4000, 4000);
  Drag(16, &gTextLeft, 0, 1000);
  Drag(18, &gTextBase, 0, 1000);
  Drag(25, &gLength, 0, 79);
  Drag(27, &gDigits, 0, 20);
  // Ranges: positions and sizes -4000 to 4000, text offsets 0 to 1000, length 0 to 79, digits 0 to
  // 20, font size 5 to 48.
  Drag(30, &gSize, 5, 48);
  FillEdittextField_ModDialogUt(d, kConfigText_ModDialogConfig, gTextValue, 79);
  FillProcField_ModDialogUt(d, kConfigText_ModDialogConfig, gTextValue, nullptr, nullptr);
  FillEdittextField_ModDialogUt(d, kConfigUnit_ModDialogConfig, gUnitValue, 7);
  FillProcField_ModDialogUt(d, kConfigUnit_ModDialogConfig, gUnitValue, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kConfigFont_ModDialogConfig, nullptr, CallFontPicker_25, nullptr);
  FillProcField_ModDialogUt(d, kConfigPict_ModDialogConfig, nullptr, SaveAsPict_5, nullptr);
  FillProcField_ModDialogUt(d, kConfigStyle_ModDialogConfig, &gStyleIndex, nullptr, nullptr);
  // The style list keeps its choice in gStyleIndex, while gStyleSet holds the bit set that
  // DrawTextStyle_27 shows.
  DialogItem& style = *d.Items[kConfigStyle_ModDialogConfig];
  style.AuxRef = &gStyleSet;
  style.AuxCount = 2;
  style.MarkStart = 1;
  style.DrawProc = DrawTextStyle_27;
  // Both key fields show their key's name, capped at 79 characters, and run DoHandleKey_6 through
  // their handlers.
  for (const int32_t n : {kConfigSecondKey_ModDialogConfig, kConfigKey_ModDialogConfig}) {
    char* text = n == kConfigKey_ModDialogConfig ? gKeyText : gSecondKeyText;
    FillProcField_ModDialogUt(d, n, text, n == kConfigKey_ModDialogConfig ? HandleCommandKey_7 : HandleDecKey_8,
                              nullptr);
    d.Items[n]->ValueType = ItemValueType::String;
    d.Items[n]->Width = 79;
    d.Items[n]->Justify = 1;
    d.Items[n]->DrawProc = DropShadow_ModDialogIcons;
  }
  for (const int32_t n : {36, 37, 38, 43, 44, 46}) FillProcField_ModDialogUt(d, n, nullptr, nullptr, nullptr);
  for (int32_t n = 39; n <= 42; ++n) FillProcField_ModDialogUt(d, n, &gFormat[n - 39], SetNumberMode_26, nullptr);
  FillProcField_ModDialogUt(d, kConfigJustify_ModDialogConfig, &WorkRecord_5.Justify, nullptr, nullptr);
  SetCommandKey_ModDialogUt(d, 1, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(d, 2, kEvCharacter, 27, 0, true, true);
  SetCommandKey_ModDialogUt(d, 3, kEvCharacter, 'U', 0, true, true);
  return true;
}

}  // namespace

// Accessors for other modules; the work record is returned by reference, so callers edit the same
// record the window uses.
DialogRecord& ConfigDialog_ModDialogConfig() { return ConfigDialog_2; }
int32_t SelectedItem_ModDialogConfig() { return SelectedItem_9; }
DialogItem& WorkRecord_ModDialogConfig() { return WorkRecord_5; }

// A null picker restores the default, so gFontPicker is never null.
void InstallFontPicker_ModDialogConfig(FontPicker_ModDialogConfig picker) {
  gFontPicker = picker ? picker : DefaultFontPicker;
}

// A null appender likewise restores DefaultAppendKey.
void InstallAppendKey_ModDialogConfig(AppendKey_ModDialogConfig append) {
  gAppendKey = append ? append : DefaultAppendKey;
}

// Resets the shared state: the target becomes the configuration window itself at item 0, with no
// picture name and no background procedure.
void InitModule_ModDialogConfig() {
  ConfiguredDialogPtr_7 = &ConfigDialog_2;
  PictFile_6[0] = '\0';
  SelectedItem_9 = 0;
  UpdateBackgroundProc_8 = NoProc_ModDialogUt;
  ClearRecord_ModDialogUt(ConfigDialog_2);
}

void Shutdown_ModDialogConfig() { Shutdown_ModDialog(ConfigDialog_2); }

// Entry point: ignores a null or closed dialog and item numbers outside 0..ItemCount. It records
// the target, builds and shows the configuration window, and loads the item only if the window
// comes to the front; a null update procedure is replaced by NoProc_ModDialogUt.
void ConfigureDialog_ModDialogConfig(DialogPtr dialog, int32_t& item, Proc_ModDialog update) {
  if (!dialog || !dialog->Open || item < 0 || item > dialog->ItemCount) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  ConfiguredDialogPtr_7 = dialog;
  SelectedItem_9 = item;
  UpdateBackgroundProc_8 = update ? update : NoProc_ModDialogUt;
  if (!SetupDialog_33()) return;
  if (!ConfigDialog_2.Visible) Show_ModDialog(&ConfigDialog_2);
  if (!BringToFront_ModDialog(&ConfigDialog_2)) return;
  LoadIntoWindow();
  Clear_ModDialog(&ConfigDialog_2);
  Update_ModDialog(&ConfigDialog_2);
}

// Runs a modal loop that captures one key for an item of the dialog, blinking the item and showing
// the held modifiers meanwhile. Returns false when cancelled or terminated, leaving code,
// character and modifiers unchanged; on success they receive the new key, or are cleared when it
// has no name.
bool SelectKey_ModDialogConfig(DialogPtr dialog, int32_t item, EventCode& code, char& character,
                               ModifierSet& modifiers, bool anyCase) {
  DialogItem* it = dialog && dialog->Open ? Item_ModDialogUt(*dialog, item) : nullptr;
  if (!it) return false;
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) return false;
  // The item's second and draw procedures are swapped out for the loop and restored after it.
  const Proc_ModDialog savedSecond = it->SecondProc;
  const ItemProc_ModDialog savedDraw = it->DrawProc;
  it->SecondProc = NoProc_ModDialogUt;
  it->DrawProc = DropShadow_ModDialogIcons;
  bool result = true;
  double blink = 0;
  EventCode c = 0;
  uint8_t ch = 0;
  ModifierSet m = 0;
  for (bool done = false; !done;) {
    // The blink deadline is set 0.33 seconds ahead; setting it to 0 forces an immediate invert.
    if (GetTime_RealTime() > blink) {
      blink = GetTime_RealTime() + 0.33;
      InvertItem_ModDialog(dialog, item);
    }
    c = 0;
    ch = 0;
    m = 0;
    bool cancel = false;
    if (NextEvent_ANSITerm(dialog->Terminal, c, ch, m) && c > kEvConsumed) {
      // Character events end the loop, except character 9, which beeps and keeps waiting; enter
      // beeps and cancels; events from kEvUp to kEvDelete are taken as the key; forward delete
      // clears it; clicks and drags are ignored; any other event cancels.
      if (c == kEvCharacter) {
        if (ch == 9)
          Beep_Alert();
        else
          done = true;
      } else if (c == kEvEnter) {
        Beep_Alert();
        cancel = true;
      } else if (c >= kEvUp && c <= kEvDelete) {
        done = true;
      } else if (c == kEvForwardDelete) {
        c = 0;
        ch = 0;
        m = 0;
        done = true;
      } else if (c == kEvDoubleClick || c == kEvTripleClick || c == kEvDrag) {
      } else if (c == kEvUpdate) {
        UpdateBackgroundProc_8();
      } else {
        cancel = true;
      }
    } else {
      // Shows the modifiers held now behind the present key's name.
      char feedback[80] = {};
      KeyToString_ModDialogUt(code, uint8_t(character), modifiers, feedback);
      // Only the low five bits of the held modifiers are shown, and the last character of their
      // name string is dropped before it is appended.
      const ModifierSet held = KeyDown_ModDialog() & 31;
      if (held != 0) {
        if (feedback[0] != '\0') Concat_Strings(feedback, ">");
        char names[40] = {};
        KeyToString_ModDialogUt(kEvCharacter, 0, held, names);
        const int32_t n = StrRef(names).length();
        if (n > 0) names[n - 1] = '\0';
        Concat_Strings(feedback, names);
      }
      // The item is redrawn only when the feedback text changes.
      if (!Equal_Strings(it->Text, feedback)) {
        Assign_Strings(it->Text, feedback);
        UpdateItem_ModDialog(dialog, item);
        blink = 0;
      }
    }
    if (cancel) {
      // On cancel, the item's text goes back to the key it had before.
      KeyToString_ModDialogUt(code, uint8_t(character), modifiers, it->Text);
      result = false;
      done = true;
    }
    // The filter gets copies, so it cannot change the key being captured.
    EventCode fc = c;
    uint8_t fch = ch;
    ModifierSet fm = m;
    GlobalEventFilter_ModDialog(dialog->Terminal, dialog, fc, fch, fm, true);
    if (Terminated_MacEnv) {
      result = false;
      break;
    }
  }
  it->SecondProc = savedSecond;
  it->DrawProc = savedDraw;
  if (result) {
    code = c;
    character = char(ch);
    modifiers = m;
    // With anyCase, a lowercase letter is stored as its capital and the modifiers are dropped; for
    // example, a with shift becomes A with no modifiers.
    if (anyCase) {
      if (character >= 'a' && character <= 'z') character = char(character - 32);
      modifiers = 0;
    }
    if (!KeyToString_ModDialogUt(code, uint8_t(character), modifiers, it->Text) || it->Text[0] == '\0') {
      code = 0;
      character = 0;
      modifiers = 0;
      it->Text[0] = '\0';
    }
  }
  // Redraws the item with its restored procedures and restores the dialog state saved at the
  // start.
  UpdateItem_ModDialog(dialog, item);
  ResetState_ModDialogTools(state);
  return result;
}
