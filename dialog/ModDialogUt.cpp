/*
 * Builds and fills dialog records. It allocates the item table in a named buffer, installs
 * do-nothing default handlers, and sets up each item's fields, keys, pane and group ranges, and
 * windows. InitializeRecord_ModDialogUt must come first: it prepares item 0 as a template and
 * copies it into every item. FillTextField_ModDialogUt copies the template again and applies the
 * defaults of the kind. The other Fill and Set calls then refine an item. Most set-up calls mark
 * the record as Changed. Default-button framing goes through the drawing procedures in
 * KindDraw_ModDialogTools.
 */
#include "dialog/ModDialogUt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "shell/Alert.h"
#include "shell/FastGraph.h"
#include "shell/MacEnv.h"

namespace {

// Buffer names are at most 31 characters, so the arrays holding them have 32.
constexpr int32_t kBufferNameHigh = 31;
constexpr char kBufferSuffix[] = "DialBuffer";

// Unlike Item_ModDialogUt, this rejects item 0, so the template is never filled as an ordinary
// item.
bool ValidItem(const DialogRecord& d, int32_t item) { return d.Items && item >= 1 && item <= d.ItemCount; }

// Writes up to three strings and skips those whose chars are null, then ends the line.
void Line(StrRef a, StrRef b = StrRef(), StrRef c = StrRef()) {
  WriteString_TermIO(a);
  if (b.chars) WriteString_TermIO(b);
  if (c.chars) WriteString_TermIO(c);
  WriteLn_TermIO();
}

void WriteNumber(int32_t n) {
  char text[16] = {};
  Integer_Decode(n, text, 0);
  WriteString_TermIO(text);
}

// Takes the complement of each channel. Example: white {65535, 65535, 65535} gives black {0, 0,
// 0}.
RGBColor Inverted(const RGBColor& c) {
  return {uint16_t(65535 - c.red), uint16_t(65535 - c.green), uint16_t(65535 - c.blue)};
}

// An item after it was copied from item 0 keeps its own storage: a copy must
// not point into item 0.
void CopyItemZero(DialogRecord& d, int32_t item) {
  DialogItem& target = *d.Items[item];
  const DialogItem& zero = *d.Items[0];
  target = zero;
  if (zero.ValueRef == zero.OwnValue) target.ValueRef = target.OwnValue;
  if (zero.ValueRef == zero.Text) target.ValueRef = target.Text;
  if (zero.AuxRef == &zero.AuxValue) target.AuxRef = &target.AuxValue;
  // Entry lists, the menu flag and item windows belong to a single item, so a copy starts without
  // them instead of sharing the template's.
  target.Entries = nullptr;
  target.EntryCount = target.EntryCapacity = 0;
  target.Menu = false;
  target.DrawWindow = target.OffscreenWindow = nullptr;
}

// The box size follows the item's height. A height of 15 or more gives pitch 14 and half 6, 13–14
// gives 11 and 4, and anything less gives 9 and 3. Example: top 0 and bottom 16 give a middle of
// 8, so the box spans 2..14 vertically and left+3..left+15 horizontally.
void CheckBoxGeometry(DialogItem& it) {
  const int32_t h = std::abs(it.Rect.bottom - it.Rect.top);
  const int32_t m = (it.Rect.top + it.Rect.bottom) / 2;
  int32_t box = 9, half = 3;
  if (h >= 15) {
    box = 14;
    half = 6;
  } else if (h >= 13) {
    box = 11;
    half = 4;
  }
  it.BoxRect.left = int16_t(it.Rect.left + 3);
  it.BoxRect.right = int16_t(it.BoxRect.left + 2 * half);
  it.BoxRect.top = int16_t(m - half);
  it.BoxRect.bottom = int16_t(m + half);
  it.BoxPitch = int16_t(box);
  it.LabelOffset = int16_t(box + 1);
  it.LastBox = -1;
  it.FirstLabel = 0;
}

// These kinds keep their value in their Text field when no other storage is given.
bool IsTextKind(ItemKind k) { return k == ItemKind::Text || k == ItemKind::FramedText || k == ItemKind::EditText; }

// 32-bit FNV-1a, with the usual offset basis and prime.
uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

// Accepts 0 through ItemCount, template included; returns null when there is no item table.
DialogItem* Item_ModDialogUt(const DialogRecord& dialog, int32_t item) {
  if (!dialog.Items || item < 0 || item > dialog.ItemCount) return nullptr;
  return dialog.Items[item];
}

// --- default procedures ---

void NoProc_ModDialogUt() {}
void NoItem_ModDialogUt(int32_t) {}
void NoKey_ModDialogUt(EventCode&, uint8_t&, ModifierSet&) {}
void NoFilterProc_ModDialogUt(TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) {}
void NoRecordProc_ModDialogUt(DialogPtr, int32_t) {}
bool NoAuditBefore_ModDialogUt(DialogPtr, int32_t) { return true; }
void NoAuditAfter_ModDialogUt(DialogPtr, int32_t) {}
bool ReturnTRUE_ModDialogUt(int32_t) { return true; }
bool ReturnFALSE_ModDialogUt(int32_t) { return false; }

// --- record set-up ---

void ClearRecord_ModDialogUt(DialogRecord& dialog) {
  dialog = DialogRecord{};
  // The procedures fill the DialogHandlers fields in the order they are declared.
  dialog.Handlers = DialogHandlers{ReturnFALSE_ModDialogUt, NoItem_ModDialogUt,     NoProc_ModDialogUt,
                                   NoProc_ModDialogUt,      NoKey_ModDialogUt,      NoKey_ModDialogUt,
                                   NoKey_ModDialogUt,       NoProc_ModDialogUt,     ReturnTRUE_ModDialogUt,
                                   ReturnTRUE_ModDialogUt,  ReturnTRUE_ModDialogUt};
}

// Names longer than the buffer name allows keep "DialBuffer" and end in a
// hash of the whole name, so two dialogs whose long names share their first
// characters still get buffers of their own.
void ItemBufferName_ModDialogUt(StrRef name, StrVar bufferName) {
  char full[kNameLength_ModDialog + sizeof kBufferSuffix] = {};
  Assign_Strings(full, name);
  Concat_Strings(full, kBufferSuffix);
  char out[kBufferNameHigh + 1] = {};
  // Example of a long name: keep = 31 − 10 − 8 = 13 characters of the name, then 8 hex digits of
  // the hash, then "DialBuffer", for 31 in all.
  if (Length_Strings(full) > kBufferNameHigh) {
    char hash[12] = {};
    Hexadecimal_Decode(Fnv1a(name.view()), hash, 8);
    const int32_t keep = kBufferNameHigh - int32_t(sizeof kBufferSuffix - 1) - 8;
    Substring_Strings(out, name, 0, keep);
    Concat_Strings(out, hash);
    Concat_Strings(out, kBufferSuffix);
  } else {
    Assign_Strings(out, full);
  }
  // Slashes and spaces become underscores in the buffer name.
  Replace_Strings(out, out, '/', '_');
  Replace_Strings(out, out, ' ', '_');
  Assign_Strings(bufferName, out);
}

// items needs count+1 slots, with slot 0 as the template. It returns false and changes nothing
// when the buffer name is taken or the dialog is open. It also returns false on a bad table or
// count, or when the buffer cannot be created or allocated.
bool InitializeRecord_ModDialogUt(DialogRecord& dialog, DialogItemPtr* items, bool configurable, bool storable,
                                  StrRef title, StrRef name, int32_t font, int32_t size, int32_t count, int32_t x,
                                  int32_t y, int32_t width, int32_t height, int32_t version) {
  char bufferName[kBufferNameHigh + 1] = {};
  ItemBufferName_ModDialogUt(name, bufferName);
  if (Lookup_Buffer(bufferName)) {
    char message[160] = "Dialog buffer \"";
    Concat_Strings(message, bufferName);
    Concat_Strings(message, "\" already exists!");
    Beep_Alert();
    OK_Alert(message);
    return false;
  }
  if (dialog.Open) {
    char message[160] = "Cannot initialize \"";
    Concat_Strings(message, name);
    Concat_Strings(message, "\": already open!");
    Beep_Alert();
    OK_Alert(message);
    return false;
  }
  // The count is capped at 32000 so that it fits ItemCount's 16 bits.
  if (!items || count < 0 || count > 32000) return false;
  ClearRecord_ModDialogUt(dialog);
  dialog.ItemCount = int16_t(count);
  dialog.Configurable = configurable;
  dialog.Storable = storable;
  dialog.Version = int16_t(version);
  dialog.Items = items;
  for (int32_t i = 0; i <= count; ++i) items[i] = nullptr;

  BufferHandle buffer = Create_Buffer(bufferName, BufferOrganization::Heap);
  if (!buffer) return false;
  // Every item is constructed in place in an aligned slot of one block that the named buffer owns.
  const int32_t slot = AlignedSize_Buffer(int32_t(sizeof(DialogItem)));
  void* block = nullptr;
  Allocate_Buffer(buffer, slot * (count + 1), block);
  if (!block) {
    Delete_Buffer(buffer);
    dialog.Items = nullptr;
    return false;
  }
  dialog.ItemBuffer = buffer;
  for (int32_t i = 0; i <= count; ++i) items[i] = new (static_cast<char*>(block) + size_t(slot) * size_t(i)) DialogItem;
  dialog.PackedBounds.left = dialog.PackedBounds.right = 0;
  // y is the bottom edge and the height runs upwards. Example: x 10, y 200, width 300, height 150
  // give left 10, right 310, top 50, bottom 200. A negative height is swapped so that top stays
  // below bottom.
  dialog.Bounds.left = int16_t(x);
  dialog.Bounds.right = int16_t(x + width);
  dialog.Bounds.top = int16_t(y - height);
  dialog.Bounds.bottom = int16_t(y);
  if (height < 0) std::swap(dialog.Bounds.top, dialog.Bounds.bottom);
  InitializeItemField_ModDialogUt(dialog, 0, font, size);
  for (int32_t i = 1; i <= count; ++i) CopyItemZero(dialog, i);
  // The title goes into item 0 only after the copies are made, so the other items do not inherit
  // it.
  Assign_Strings(items[0]->Text, title);
  // An empty name falls back to the title.
  Assign_Strings(dialog.Name, name.length() > 0 ? name : title);
  return true;
}

// Resets one item to its defaults. ValueRef and AuxRef point into the item itself, which is why
// CopyItemZero redirects them. The background comes from the window, or is white when there is
// none.
void InitializeItemField_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t font, int32_t size) {
  DialogItem* it = Item_ModDialogUt(dialog, item);
  if (!it) return;
  *it = DialogItem{};
  it->Font = int16_t(font);
  it->Size = int16_t(size);
  it->LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(size));
  it->ValueRef = it->OwnValue;
  it->AuxRef = &it->AuxValue;
  it->BackColor = dialog.Window ? dialog.Window->backColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  it->ActionProc = NoProc_ModDialogUt;
  // The program's DefaultLoopProc hook is used when it is set.
  it->LoopProc = DefaultLoopProc_ModDialogTools ? DefaultLoopProc_ModDialogTools : NoItem_ModDialogUt;
  it->SecondProc = NoProc_ModDialogUt;
  it->DrawProc = NoItem_ModDialogUt;
  dialog.Changed = true;
}

// --- item definition ---

void ValidateItemName_47(DialogRecord& dialog, int32_t item) {
  DialogItem* it = Item_ModDialogUt(dialog, item);
  if (!it) return;
  // Only reports: the first illegal character found writes one message, and the name stays as it
  // is.
  static constexpr std::string_view kIllegal = "\t \"'()+,./:;=[\\]";
  for (char c : StrRef(it->Name).view()) {
    if (kIllegal.find(c) == std::string_view::npos) continue;
    WriteString_TermIO(dialog.Name);
    WriteString_TermIO("[");
    WriteNumber(item);
    WriteString_TermIO("] -> \"");
    WriteString_TermIO(it->Name);
    Line("\": illegal characters in ItemName.");
    return;
  }
}

void FillTextField_ModDialogUt(DialogRecord& dialog, int32_t item, ItemKind kind, StrRef name, bool recordable,
                               StrRef text, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!ValidItem(dialog, item)) return;
  char stored[kNameLength_ModDialog] = {};
  // With combined names, the stored name is the dialog name, "_" and the item name.
  if (CombinedNames_MacEnv && name.length() > 0) {
    Assign_Strings(stored, dialog.Name);
    Concat_Strings(stored, "_");
    Concat_Strings(stored, name);
  } else {
    Assign_Strings(stored, name);
  }
  if (name.length() > 0) {
    // Every item is checked against all before it, hundreds in the larger
    // windows at each start: the first letter settles most pairs.
    for (int32_t other = 1; other <= dialog.ItemCount; ++other) {
      const auto& otherName = dialog.Items[other]->Name;
      // The stored, possibly combined, name is compared with every other item's Name. A duplicate
      // writes a message and leaves the item unfilled.
      if (other == item || otherName[0] != stored[0] || !Equal_Strings(otherName, stored)) continue;
      WriteString_TermIO(dialog.Name);
      WriteString_TermIO("[");
      WriteNumber(item);
      WriteString_TermIO("]: same name as item[");
      WriteNumber(other);
      WriteString_TermIO("]: \"");
      WriteString_TermIO(name);
      Line("\".");
      return;
    }
  } else if (dialog.Storable || CombinedNames_MacEnv) {
    WriteString_TermIO(dialog.Name);
    WriteString_TermIO("[");
    WriteNumber(item);
    Line("]: ItemName cannot be empty.");
    return;
  }

  // Each fill starts again from the template, so filling an item twice discards refinements such
  // as its value reference or procedures.
  CopyItemZero(dialog, item);
  DialogItem& it = *dialog.Items[item];
  it.Visible = true;
  const uint8_t k = uint8_t(kind);
  // Kind numbers outside 1..18 become NotKnown.
  it.Kind = k >= 1 && k <= 18 ? kind : ItemKind::NotKnown;
  it.Recordable = recordable;
  it.Rect.left = int16_t(x);
  it.Rect.right = int16_t(x + width);
  it.Rect.top = int16_t(y - height);
  it.Rect.bottom = int16_t(y);
  Assign_Strings(StrVar(it.Text, kNameLength_ModDialog - 2), text);
  Assign_Strings(StrVar(it.Name, kNameLength_ModDialog - 2), name);
  // The plain name is validated, and then the combined name replaces it.
  if (CombinedNames_MacEnv && name.length() > 0) {
    if (WriteAllDialogs_ModDialog) ValidateItemName_47(dialog, item);
    Assign_Strings(StrVar(it.Name, kNameLength_ModDialog - 2), stored);
  }
  // DarkBack follows the background colour, and the highlight colour is its complement.
  it.DarkBack = ColorLessThanThreshold_Graphics(it.BackColor);
  it.HiliteColor = Inverted(it.BackColor);
  switch (it.Kind) {
    case ItemKind::Button:
    case ItemKind::Drag2:
      it.Justify = 1;
      it.TextBase = 0;
      break;
    case ItemKind::Switch:
    case ItemKind::Pane:
      it.Justify = 1;
      it.TextBase = 0;
      it.Executable = true;
      it.PageRect.top = it.PageRect.bottom = 0;
      break;
    case ItemKind::RadioButton:
      it.RadioValue = 0;
      break;
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
      it.TextLeft = 3;
      it.TextBase = 0;
      it.Digits = 1;
      CheckBoxGeometry(it);
      break;
    case ItemKind::Text:
    case ItemKind::FramedText:
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
      it.Executable = false;
      break;
    case ItemKind::FramedNumber:
      // A framed number shows its text as the prefix before the value.
      Assign_Strings(it.Prefix, text);
      it.Executable = false;
      break;
    case ItemKind::FramedBool:
      it.Justify = 1;
      it.TextBase = 0;
      it.Executable = false;
      break;
    case ItemKind::Drag:
      // Defaults for dragging: 2 pixels per step, a reverse factor of 0.25 and a run length of 50.
      it.Incr.RelStep = 0;
      it.Incr.ReverseFactor = 0.25;
      it.Incr.PixelsPerStep = 2;
      it.Incr.RunLength = 50;
      break;
    case ItemKind::EditText:
      it.Masked = false;
      break;
    case ItemKind::List:
    case ItemKind::FramedList:
      it.Justify = 1;
      it.SecondKeyChar = 0;
      it.SecondKeyCode = 0;
      it.Width = 79;
      break;
    case ItemKind::User:
      it.Executable = true;
      break;
    case ItemKind::NotKnown:
      break;
  }
  dialog.Changed = true;
}

// FillTextField_ModDialogUt runs first; the overrides apply only if the item is visible after that
// call, and that call sets Visible when it succeeds.
void FillItemField_ModDialogUt(DialogRecord& dialog, int32_t item, ItemKind kind, StrRef name, bool recordable,
                               StrRef text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t textLeft,
                               int32_t textBase, int32_t size, uint8_t style, uint8_t justify, bool darkBack,
                               uint16_t red, uint16_t green, uint16_t blue) {
  FillTextField_ModDialogUt(dialog, item, kind, name, recordable, text, x, y, width, height);
  if (!ValidItem(dialog, item) || !dialog.Items[item]->Visible) return;
  DialogItem& it = *dialog.Items[item];
  it.TextLeft = int16_t(textLeft);
  it.TextBase = int16_t(textBase);
  // The font always comes from item 0; only the size, style and colours come from the arguments.
  it.Font = dialog.Items[0]->Font;
  it.Size = int16_t(size);
  it.Style = style;
  it.Justify = justify;
  it.DarkBack = darkBack;
  it.BackColor = {red, green, blue};
  // A justified item that has a baseline but no left inset gets an inset of 3.
  if (it.Justify != 0 && it.TextLeft == 0 && it.TextBase != 0) it.TextLeft = 3;
}

// Only text kinds take this. Caller storage holds high characters; without it the value lives in
// Text with width 79.
void FillEdittextField_ModDialogUt(DialogRecord& dialog, int32_t item, char* storage, int32_t high) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  if (!IsTextKind(it.Kind)) return;
  if (storage) {
    it.ValueRef = storage;
    it.Width = int16_t(high);
  } else {
    it.ValueRef = it.Text;
    it.Width = 79;
  }
}

void FillDragField_ModDialogUt(DialogRecord& dialog, int32_t item, StrRef unit, uint8_t format,
                               ItemValueType valueType, int32_t width, int32_t digits, double step, double min,
                               double max, double factor, bool relative, uint8_t zeroText) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  Assign_Strings(it.Unit, unit);
  it.NumberFormat = format;
  it.ValueType = valueType;
  it.Width = int16_t(width);
  it.Digits = int16_t(digits);
  it.ZeroText = zeroText;
  // A factor of 0 keeps the existing factor. Min, Max and the increment settings are set only for
  // Drag items, and only then is the record marked Changed.
  if (factor != 0) it.Factor = factor;
  if (it.Kind != ItemKind::Drag) return;
  it.Min = min;
  it.Max = max;
  it.Incr.Step = step;
  it.Incr.RelStep = relative ? 0.1 : 0.0;
  it.Incr.DragState = 0;
  it.Incr.Reversed = false;
  dialog.Changed = true;
}

void FillProcField_ModDialogUt(DialogRecord& dialog, int32_t item, void* valueRef, Proc_ModDialog action,
                               Proc_ModDialog second) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  // Without explicit storage, text kinds use their Text field and the others use OwnValue. Null
  // procedures become NoProc.
  if (valueRef)
    it.ValueRef = valueRef;
  else
    it.ValueRef = IsTextKind(it.Kind) ? static_cast<void*>(it.Text) : static_cast<void*>(it.OwnValue);
  it.ActionProc = action ? action : NoProc_ModDialogUt;
  it.SecondProc = second ? second : NoProc_ModDialogUt;
  SetFrameDefaultButton_48(dialog);
}

void FillPaneRect_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t x, int32_t width, int32_t height) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  if (it.Kind != ItemKind::Pane) return;
  it.PageRect.left = int16_t(x);
  it.PageRect.right = int16_t(x + width);
  it.PageRect.top = it.Rect.bottom;
  it.PageRect.bottom = int16_t(it.Rect.bottom + height);
}

void SetCommandKey_ModDialogUt(DialogRecord& dialog, int32_t item, EventCode code, char character,
                               ModifierSet modifiers, bool anyCase, bool frontOnly) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  it.KeyCode = code;
  it.KeyChar = character;
  it.KeyModifiers = modifiers;
  it.KeyAnyCase = anyCase;
  it.KeyFrontOnly = frontOnly;
  // Ignoring case stores a lowercase character in upper case and drops the modifiers. Example: 'q'
  // with Shift becomes 'Q' with no modifiers.
  if (anyCase) {
    if (code == kEvCharacter && character >= 'a' && character <= 'z') it.KeyChar = char(character - 32);
    it.KeyModifiers = 0;
  }
  // LastKeyItem tracks the highest item number that has a command key.
  if (code != 0 && dialog.LastKeyItem < item) dialog.LastKeyItem = int16_t(item);
  SetFrameDefaultButton_48(dialog);
}

void SetListCommandKeys_ModDialogUt(DialogRecord& dialog, int32_t item, EventCode code, char character,
                                    EventCode secondCode, char secondCharacter, ModifierSet modifiers,
                                    bool anyCase, bool frontOnly) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  // Only List items take two keys; case folding works as in SetCommandKey_ModDialogUt.
  if (it.Kind != ItemKind::List) return;
  auto upper = [](EventCode c, char ch) { return c == kEvCharacter && ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; };
  it.KeyCode = code;
  it.KeyChar = anyCase ? upper(code, character) : character;
  it.SecondKeyCode = secondCode;
  it.SecondKeyChar = anyCase ? upper(secondCode, secondCharacter) : secondCharacter;
  it.KeyModifiers = anyCase ? 0 : modifiers;
  it.KeyAnyCase = anyCase;
  it.KeyFrontOnly = frontOnly;
}

// Only item 1 can get the default frame: a Button or Switch whose key is return (13) and that
// still uses the plain frame drawing. It is called from both FillProcField and SetCommandKey, so
// the result does not depend on which of those two calls comes last.
void SetFrameDefaultButton_48(DialogRecord& dialog) {
  DialogItem* it = dialog.ItemCount >= 1 ? Item_ModDialogUt(dialog, 1) : nullptr;
  if (!it || (it->Kind != ItemKind::Button && it->Kind != ItemKind::Switch)) return;
  if (it->KeyChar == 13 && it->DrawProc == KindDraw_ModDialogTools.FrameButton)
    it->DrawProc = KindDraw_ModDialogTools.FrameDefaultButton;
}

// Owners are assigned only while the dialog is open.
void SetPaneOwner_ModDialogUt(DialogRecord& dialog, int32_t pane, int32_t item) {
  if (dialog.Open && ValidItem(dialog, item)) dialog.Items[item]->OwnedPane = int16_t(pane);
}

void SetGroupOwner_ModDialogUt(DialogRecord& dialog, int32_t group, int32_t item) {
  if (dialog.Open && ValidItem(dialog, item)) dialog.Items[item]->OwnedGroup = int16_t(group);
}

void SetPaneRange_ModDialogUt(DialogRecord& dialog, int32_t pane, int32_t first, int32_t last) {
  // The range is clamped to 1..ItemCount. Each item in a pane range also gets the pane number as
  // its group.
  last = std::min<int32_t>(last, dialog.ItemCount);
  for (int32_t i = std::max(first, 1); i <= last && dialog.Items; ++i) {
    dialog.Items[i]->Pane = int16_t(pane);
    dialog.Items[i]->Group = int16_t(pane);
  }
}

void SetGroupRange_ModDialogUt(DialogRecord& dialog, int32_t group, int32_t first, int32_t last) {
  last = std::min<int32_t>(last, dialog.ItemCount);
  for (int32_t i = std::max(first, 1); i <= last && dialog.Items; ++i) dialog.Items[i]->Group = int16_t(group);
}

void CreateItemWindow_ModDialogUt(DialogRecord& dialog, int32_t item) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  if (it.Kind != ItemKind::Offscreen && it.Kind != ItemKind::GWindow) return;
  // Any earlier windows are removed before new ones are made at the item's rectangle. If the
  // window cannot be created, the item is hidden.
  if (it.OffscreenWindow) RemoveWindow_Graphics(it.OffscreenWindow);
  if (it.DrawWindow) RemoveWindow_Graphics(it.DrawWindow);
  it.DrawWindow = CreateWindowInt_Graphics(dialog.Window, it.Rect.left, it.Rect.top, it.Rect.right, it.Rect.bottom);
  if (!it.DrawWindow) {
    it.Visible = false;
    return;
  }
  if (it.Kind == ItemKind::Offscreen) it.OffscreenWindow = CreateOffscreenWindow_FastGraph(it.DrawWindow);
  // Both windows get a black background when DarkBack is set and a white one otherwise, plus the
  // item's font.
  const RGBColor back = it.DarkBack ? RGBColor{0, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  for (GraphicsWindow w : {it.DrawWindow, it.OffscreenWindow}) {
    if (!w) continue;
    SetRGBBackColor_Graphics(w, back);
    SetFont_ModDialogUt(w, it.Font, it.Size, it.Style);
  }
}

void RepositionItem_ModDialogUt(DialogRecord& dialog, int32_t item, int32_t dx, int32_t dy) {
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = *dialog.Items[item];
  if (it.Kind == ItemKind::NotKnown) return;
  auto move = [dx, dy](Rect16& r) {
    r.left = int16_t(r.left + dx);
    r.right = int16_t(r.right + dx);
    r.top = int16_t(r.top + dy);
    r.bottom = int16_t(r.bottom + dy);
  };
  move(it.Rect);
  // Check boxes and panes move their box or page rectangle as well, and window kinds rebuild their
  // windows at the new place.
  if (it.Kind == ItemKind::CheckBox || it.Kind == ItemKind::MultiCheck) move(it.BoxRect);
  if (it.Kind == ItemKind::Pane) move(it.PageRect);
  if (it.Kind == ItemKind::Offscreen || it.Kind == ItemKind::GWindow) CreateItemWindow_ModDialogUt(dialog, item);
  dialog.Changed = true;
}

void SetFont_ModDialogUt(GraphicsWindow window, int32_t font, int32_t size, uint8_t style) {
  // The size is scaled by FontFactor_MacEnv, rounded, and kept at least 1. Example: size 12 with
  // factor 1.25 gives 15.
  SetFont_Graphics(window, font, std::max(1, Round_ModDialogTools(size * FontFactor_MacEnv)), style);
}

// 130 % of the size with integer division. Example: 12 gives 156 / 10 = 15, and 10 gives 13.
int32_t DefaultLineSpacing_ModDialogUt(int32_t size) { return size * 13 / 10; }
