/*
 * Supplies what template dialogs share: two key filters that differ only in whether Return
 * confirms, two item drawing procedures, and helpers that change one item's text, value,
 * visibility or enabled state and then redraw. The four filter and procedure pointers stay null
 * until InitModule_DialogUtils assigns them, so a caller must run it before handing one to the
 * engine. Text moves between the program's paste buffer and TextEditScrap_TemplateDialog in two
 * steps: ToTextEditScrap copies the first line in and remembers it in scrapOnEntry, and
 * FromTextEditScrap writes the scrap back only when it differs from that.
 */
#include "shell/DialogUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/BufferText.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/Painter.h"
#include "shell/ScrapUtil.h"

namespace {

constexpr uint8_t kEnterChar = 3;
// What the scrap held when a dialog opened: only a scrap changed inside the
// dialog goes back to the clipboard, so opening a dialog never cuts a
// clipboard of several lines down to its first.
std::string scrapOnEntry;
constexpr uint8_t kReturnChar = 13;
constexpr uint8_t kEscapeChar = 27;

bool FieldHasFocus(TemplateDialogPtr d) {
  const TemplateItem* f = Item_TemplateDialog(d, d->focus);
  return f != nullptr && f->kind == DialogItemKind::EditText && f->visible;
}

// Returns true when the key is handled, with itemHit set; itemHit 0 means handled with no item
// hit. Every Command key is swallowed: Command-period gives 2 (Cancel), Command-C, V or X goes to
// the field scrap, and the rest give 0. Enter always gives 1, and Return gives 1 only when
// withReturn is set.
bool DoFilter_10(TemplateDialogPtr d, const Event& e, int32_t& itemHit, bool withReturn) {
  if (e.kind != EventKind::KeyDown) return false;
  const uint8_t c = e.character;
  if ((e.modifiers & kCommandKey) != 0) {
    itemHit = 0;
    // Only ASCII A to Z are folded, so Command-C and Command-c both reach the scrap command.
    const char lower = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (c == '.') {
      itemHit = 2;
    } else if (lower == 'c' || lower == 'v' || lower == 'x') {
      ScrapCommand_TemplateDialog(d, lower);
    }
    return true;
  }
  if (c == kEnterChar) {
    itemHit = 1;
    return true;
  }
  if (c == kEscapeChar) {
    // Escape with no visible edit field in focus returns false, leaving the key to the engine.
    if (!FieldHasFocus(d)) return false;
    itemHit = 2;
    return true;
  }
  if (c == kReturnChar && withReturn) {
    itemHit = 1;
    return true;
  }
  return false;
}

bool DialogFilter_11(TemplateDialogPtr d, const Event& e, int32_t& itemHit) { return DoFilter_10(d, e, itemHit, true); }
bool DialogFilterNoCR_12(TemplateDialogPtr d, const Event& e, int32_t& itemHit) { return DoFilter_10(d, e, itemHit, false); }

// The engine draws the default ring and frames itself; these stay as the
// procedures callers hand over, drawn on request for items of their own.
void DrawOnItem(TemplateDialogPtr d, int32_t item, bool outline) {
  // Does nothing for a missing item or a dialog not yet shown. The outline is a 3-pixel rounded
  // frame 4 pixels outside the item's box; otherwise the box itself is framed.
  TemplateItem* it = Item_TemplateDialog(d, item);
  if (it == nullptr || !d->shown) return;
  Surface* s = ContentSurface_Desktop(d->window);
  if (s == nullptr) return;
  Port port;
  Open_Painter(port, s);
  const Rect& r = it->box;
  if (outline) {
    PenSize_Painter(port, 3, 3);
    FrameRoundRect_Painter(port, {r.left - 4, r.top - 4, r.right + 4, r.bottom + 4}, 16, 16);
  } else {
    FrameRect_Painter(port, r);
  }
  // The whole surface is reported as drawn, not just the item's frame.
  ContentDrawn_Desktop(d->window, s->Bounds());
}
void OutlineButton_13(TemplateDialogPtr d, int32_t item) { DrawOnItem(d, item, true); }
void FrameItem_14(TemplateDialogPtr d, int32_t item) { DrawOnItem(d, item, false); }

}  // namespace

DialogFilter_TemplateDialog FilterUPP_DialogUtils = nullptr;
DialogFilter_TemplateDialog FilterNoCRUPP_DialogUtils = nullptr;
ItemProc_DialogUtils OutlineButtonUPP_DialogUtils = nullptr;
ItemProc_DialogUtils FrameItemUPP_DialogUtils = nullptr;

// Calling it again only assigns the same four functions.
void InitModule_DialogUtils() {
  FilterUPP_DialogUtils = DialogFilter_11;
  FilterNoCRUPP_DialogUtils = DialogFilterNoCR_12;
  OutlineButtonUPP_DialogUtils = OutlineButton_13;
  FrameItemUPP_DialogUtils = FrameItem_14;
}

void SetItemText_DialogUtils(TemplateDialogPtr d, int32_t item, StrRef text) {
  TemplateItem* it = Item_TemplateDialog(d, item);
  if (it == nullptr) return;
  it->text.assign(text.view());
  // The caret goes after the last character: for "abc", selStart and selEnd are both 3.
  it->selStart = it->selEnd = int32_t(it->text.size());
  Redraw_TemplateDialog(d);
}

void GetItemText_DialogUtils(TemplateDialogPtr d, int32_t item, StrVar text) {
  // With a negative high nothing is written, not even the NUL. A missing item gives an empty
  // string. Otherwise min(length, high) characters are copied and the NUL goes at that index: high
  // 5 and "abcdefg" give "abcde".
  if (text.high < 0) return;
  const TemplateItem* it = Item_TemplateDialog(d, item);
  const std::size_t n = it ? std::min(it->text.size(), std::size_t(text.high)) : 0;
  if (n > 0) std::memcpy(text.chars, it->text.data(), n);
  text.chars[n] = '\0';
}

void SetItemProc_DialogUtils(TemplateDialogPtr d, int32_t item, ItemProc_DialogUtils) {
  SetDefaultItem_TemplateDialog(d, item);
  SetCancelItem_TemplateDialog(d, 2);
  Redraw_TemplateDialog(d);
}

void SetRadioButton_DialogUtils(TemplateDialogPtr d, int32_t item, bool on) {
  if (TemplateItem* it = Item_TemplateDialog(d, item)) {
    it->value = on ? 1 : 0;
    Redraw_TemplateDialog(d);
  }
}

void ShowControl_DialogUtils(TemplateDialogPtr d, int32_t item, bool show) {
  if (TemplateItem* it = Item_TemplateDialog(d, item)) {
    it->visible = show;
    Redraw_TemplateDialog(d);
  }
}

void Highlight_DialogUtils(TemplateDialogPtr d, int32_t item, bool active) {
  if (TemplateItem* it = Item_TemplateDialog(d, item)) {
    it->enabled = active;
    Redraw_TemplateDialog(d);
  }
}

void ToTextEditScrap_DialogUtils() {
  // Only the first record is taken. An empty buffer or an empty first line leaves the scrap as it
  // was.
  TextBuffer paste = GetPasteBuffer_ScrapUtil();
  if (paste == nullptr || RecordCount_BufferText(paste) < 1) return;
  const int32_t length = RecordLength_BufferText(paste, 1);
  if (length <= 0) return;
  // The zero-filled copy has one spare byte and is then cut to the length StrRef reports for it.
  std::string line(std::size_t(length) + 1, '\0');
  Get_BufferText(paste, 1, StrVar(line.data(), length));
  line.resize(std::size_t(StrRef(line.data(), length).length()));
  TextEditScrap_TemplateDialog = line;
  // Recording the entry value lets FromTextEditScrap tell an unchanged scrap from one cut or
  // copied into inside the dialog.
  scrapOnEntry = line;
}

void FromTextEditScrap_DialogUtils() {
  if (TextEditScrap_TemplateDialog.empty() || TextEditScrap_TemplateDialog == scrapOnEntry) return;
  // scrapOnEntry is updated first, so a second call does not put the same text again. If the
  // buffer cannot be created, nothing is put, but the text still counts as sent.
  scrapOnEntry = TextEditScrap_TemplateDialog;
  TextBuffer paste = Create_Buffer(StrRef::FromC("Edit.Paste"), BufferOrganization::Text);
  if (paste == nullptr) return;
  AppendChars_BufferText(paste, TextEditScrap_TemplateDialog.data(), int32_t(TextEditScrap_TemplateDialog.size()));
  PutPasteBuffer_ScrapUtil();
}
