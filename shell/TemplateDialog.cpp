/*
 * Runs modal dialogs built from registered templates. A template's item list is copied into a
 * TemplateDialog, which is drawn item by item into its desktop window in the system font and
 * answers keys, clicks and update events. ModalDialog first asks the Responder for a scripted or
 * queued answer and only then waits on desktop events; every answer is logged. Edit fields keep
 * their text and a byte selection, changed by the built-in field editor or an installed one, while
 * cut, copy and paste share one module-wide string. Without a desktop, a dialog exists without a
 * window and is answered by its default item.
 */
#include "shell/TemplateDialog.h"

#include <algorithm>
#include <map>

#include "base/BaseTypes.h"
#include "base/LogUtil.h"
#include "platform/Desktop.h"
#include "platform/Font.h"
#include "platform/Painter.h"
#include "platform/Responder.h"
#include "shell/MacEnv.h"

// One scrap shared by every dialog's cut, copy and paste commands.
std::string TextEditScrap_TemplateDialog;

namespace {

constexpr int16_t kDialogFont = kSystemFont_Font;
// After this many made-up answers on one dialog the loop is ended by force:
// a caller that ignores the default (an invalid field, a hidden button) would
// otherwise be asked for ever.
constexpr int32_t kMaxAutoAnswers = 16;

constexpr uint8_t kEnterChar = 3;
constexpr uint8_t kBackspaceChar = 8;
constexpr uint8_t kTabChar = 9;
constexpr uint8_t kReturnChar = 13;
constexpr uint8_t kEscapeChar = 27;
constexpr uint8_t kLeftChar = 28;
constexpr uint8_t kRightChar = 29;
constexpr uint8_t kUpChar = 30;
constexpr uint8_t kDownChar = 31;
constexpr uint8_t kForwardDeleteChar = 127;

// A function-local static is constructed on first use, so registration from any other file's
// start-up finds the map ready.
std::map<int32_t, DialogTemplate>& Templates() {
  static std::map<int32_t, DialogTemplate> templates;
  return templates;
}

FieldEditor_TemplateDialog fieldEditor = nullptr;
void (*shownProc)(TemplateDialogPtr) = nullptr;

void AcceptOtherUpdate(int32_t window) {
  std::vector<Rect> area;
  AcceptUpdate_Desktop(window, area);
}
// By default, update events for other windows are accepted without painting, so the desktop stops
// reporting them while a dialog is modal.
void (*updateProc)(int32_t) = AcceptOtherUpdate;

int32_t Width(std::string_view text) { return TextWidth_Font(kDialogFont, kDialogFontSize, 0, text); }

bool IsControl(const TemplateItem& item) {
  return item.kind == DialogItemKind::Button || item.kind == DialogItemKind::CheckBox ||
         item.kind == DialogItemKind::RadioButton;
}

// Keeps 0 <= selStart <= selEnd <= size. Example: selStart 7 and selEnd 3 in a 5-byte text become
// 5 and 5.
void ClampSelection(TemplateItem& f) {
  const int32_t n = int32_t(f.text.size());
  f.selStart = std::clamp(f.selStart, 0, n);
  f.selEnd = std::clamp(f.selEnd, f.selStart, n);
}

// ---- drawing

void DrawTextAt(Port& port, int32_t h, int32_t baseline, std::string_view text) {
  MoveTo_Painter(port, h, baseline);
  DrawText_Painter(port, text);
}

// The label is centred but starts at least 2 pixels in, so a label wider than the button runs past
// its right edge. A disabled button draws its label in gray, and the colour is set back to black
// afterwards.
void DrawButton(Port& port, const TemplateItem& item, bool isDefault) {
  const Rect& r = item.box;
  EraseRect_Painter(port, r);
  PenNormal_Painter(port);
  FrameRoundRect_Painter(port, r, 10, 10);
  if (isDefault) {
    // The default ring: 3-pixel pen, 4 pixels outside the button.
    PenSize_Painter(port, 3, 3);
    FrameRoundRect_Painter(port, {r.left - 4, r.top - 4, r.right + 4, r.bottom + 4}, 16, 16);
    PenNormal_Painter(port);
  }
  const int32_t w = Width(item.text);
  const int32_t h = r.left + std::max(2, (r.right - r.left - w) / 2);
  const int32_t base = r.top + (r.bottom - r.top + kLabelAscent) / 2 - 1;
  if (!item.enabled) RGBForeColor_Painter(port, {0x8000, 0x8000, 0x8000});
  DrawTextAt(port, h, base, item.text);
  RGBForeColor_Painter(port, {0, 0, 0});
}

void DrawCheckBox(Port& port, const TemplateItem& item) {
  const Rect& r = item.box;
  EraseRect_Painter(port, r);
  // The 12-pixel mark is centred vertically in the item box, with its label's baseline at the
  // mark's top plus 11.
  const int32_t top = r.top + (r.bottom - r.top - 12) / 2;
  const Rect box{r.left, top, r.left + 12, top + 12};
  if (item.kind == DialogItemKind::RadioButton) {
    FrameOval_Painter(port, box);
    if (item.value != 0) PaintOval_Painter(port, {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3});
  } else {
    FrameRect_Painter(port, box);
  }
  if (item.kind == DialogItemKind::CheckBox && item.value != 0) {
    MoveTo_Painter(port, box.left + 2, box.top + 2);
    LineTo_Painter(port, box.right - 3, box.bottom - 3);
    MoveTo_Painter(port, box.right - 3, box.top + 2);
    LineTo_Painter(port, box.left + 2, box.bottom - 3);
  }
  if (!item.enabled) RGBForeColor_Painter(port, {0x8000, 0x8000, 0x8000});
  DrawTextAt(port, box.right + 6, top + 11, item.text);
  RGBForeColor_Painter(port, {0, 0, 0});
}

// Lines are drawn kDialogLineHeight apart until one would start below the box. A selection is
// inverted on each line over the part of [selStart, selEnd) that falls in it. An empty selection
// draws a caret on the line holding it; a caret exactly at a soft wrap belongs to both lines, and
// the condition draws it at the start of the following one.
void DrawWrapped(Port& port, const TemplateItem& item, bool selection) {
  const Rect& r = item.box;
  std::vector<LineSpan_TemplateDialog> lines;
  WrapLines_TemplateDialog(item.text, r.right - r.left - 4, lines);
  int32_t base = r.top + kLabelAscent + 1;
  for (const LineSpan_TemplateDialog& line : lines) {
    if (base - kLabelAscent >= r.bottom) break;
    const std::string_view text(item.text.data() + line.start, std::size_t(line.count));
    DrawTextAt(port, r.left + 2, base, text);
    if (selection) {
      const int32_t from = std::max(item.selStart, line.start);
      const int32_t to = std::min(item.selEnd, line.start + line.count);
      const int32_t x0 = r.left + 2 + Width(text.substr(0, std::size_t(std::max(0, from - line.start))));
      if (item.selStart == item.selEnd) {
        if (item.selStart >= line.start && item.selStart <= line.start + line.count &&
            (&line == &lines.back() || item.selStart < line.start + line.count || line.count == 0)) {
          MoveTo_Painter(port, x0, base - kLabelAscent);
          LineTo_Painter(port, x0, base + 3);
        }
      } else if (from < to) {
        const int32_t x1 = x0 + Width(item.text.substr(std::size_t(from), std::size_t(to - from)));
        InvertRect_Painter(port, {x0, base - kLabelAscent, x1, base + 4});
      }
    }
    base += kDialogLineHeight;
  }
}

// A one-line field shows the part of its text that holds the caret, so a
// text wider than the field can still be edited: the first byte shown.
int32_t FirstShown(const TemplateItem& item) {
  const int32_t width = item.box.right - item.box.left - 4;
  const std::string_view all(item.text);
  const int32_t caret = std::clamp(item.selEnd, 0, int32_t(all.size()));
  int32_t first = 0;
  while (first < caret && Width(all.substr(std::size_t(first), std::size_t(caret - first))) > width) ++first;
  return first;
}

// Drawing is clipped to the box, so text beyond the field's right side is cut off. The selection
// runs from selStart to the caret; a selStart before the first shown byte is drawn from the
// field's left edge, and a reversed or empty range draws only a caret.
void DrawSingleLine(Port& port, const TemplateItem& item, bool selection) {
  const Rect& r = item.box;
  const std::string_view all(item.text);
  const int32_t caret = std::clamp(item.selEnd, 0, int32_t(all.size()));
  const int32_t first = FirstShown(item);
  const std::string_view shown = all.substr(std::size_t(first));
  const Rect savedClip = port.clipRect;
  SetClip_Painter(port, IntersectRect(savedClip, r));
  const int32_t base = r.top + kLabelAscent + 1;
  DrawTextAt(port, r.left + 2, base, shown);
  if (selection) {
    const int32_t from = std::max(item.selStart, first) - first;
    const int32_t to = caret - first;
    const int32_t x0 = r.left + 2 + Width(shown.substr(0, std::size_t(std::max(0, from))));
    if (from >= to) {
      MoveTo_Painter(port, x0, base - kLabelAscent);
      LineTo_Painter(port, x0, base + 3);
    } else {
      const int32_t x1 = x0 + Width(shown.substr(std::size_t(from), std::size_t(to - from)));
      InvertRect_Painter(port, {x0, base - kLabelAscent, x1, base + 4});
    }
  }
  SetClip_Painter(port, savedClip);
}

// Items are numbered from 1. A hidden item is erased 5 pixels beyond its box, which covers the
// 4-pixel default ring and the 3-pixel edit frame.
void DrawItem(Port& port, const TemplateDialog& d, int32_t n) {
  const TemplateItem& item = d.items[std::size_t(n - 1)];
  if (!item.visible) {
    const Rect& r = item.box;
    EraseRect_Painter(port, {r.left - 5, r.top - 5, r.right + 5, r.bottom + 5});
    return;
  }
  switch (item.kind) {
    case DialogItemKind::Button:
      DrawButton(port, item, d.defaultItem == n);
      break;
    case DialogItemKind::CheckBox:
    case DialogItemKind::RadioButton:
      DrawCheckBox(port, item);
      break;
    case DialogItemKind::StaticText:
      EraseRect_Painter(port, item.box);
      DrawWrapped(port, item, false);
      break;
    case DialogItemKind::EditText: {
      const Rect& r = item.box;
      EraseRect_Painter(port, {r.left - 3, r.top - 3, r.right + 3, r.bottom + 3});
      FrameRect_Painter(port, {r.left - 3, r.top - 3, r.right + 3, r.bottom + 3});
      if (item.multiLine) {
        DrawWrapped(port, item, d.focus == n);
      } else {
        DrawSingleLine(port, item, d.focus == n);
      }
      break;
    }
    case DialogItemKind::UserItem:
      if (d.drawUser) d.drawUser(const_cast<TemplateDialog*>(&d), n, port);
      break;
  }
}

// ---- editing

void ReplaceSelection(TemplateItem& f, std::string_view with) {
  ClampSelection(f);
  f.text.replace(std::size_t(f.selStart), std::size_t(f.selEnd - f.selStart), with);
  f.selStart += int32_t(with.size());
  f.selEnd = f.selStart;
}

// The first visible item in list order wins, and an edit field also counts its frame 3 pixels
// outside the box. Answers a 1-based item number, or 0 when nothing is hit.
int32_t HitItem(const TemplateDialog& d, int32_t h, int32_t v) {
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const TemplateItem& item = d.items[i];
    if (!item.visible) continue;
    Rect r = item.box;
    if (item.kind == DialogItemKind::EditText) r = {r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
    if (PointInRect(h, v, r)) return int32_t(i + 1);
  }
  return 0;
}

// The byte offset nearest to a click in an edit field.
int32_t OffsetAt(const TemplateItem& f, int32_t h, int32_t v) {
  // One-line field: the last offset whose text width, measured from the first shown byte, ends at
  // or left of the click; a click left of the text gives the first shown byte. Multi-line field:
  // the row comes from the click's height, clamped to the wrapped lines, which always number at
  // least one.
  if (!f.multiLine) {
    const int32_t first = FirstShown(f);
    int32_t best = first;
    for (int32_t k = first; k <= int32_t(f.text.size()); ++k)
      if (f.box.left + 2 + Width(std::string_view(f.text).substr(std::size_t(first), std::size_t(k - first))) <= h)
        best = k;
    return best;
  }
  std::vector<LineSpan_TemplateDialog> lines;
  WrapLines_TemplateDialog(f.text, f.box.right - f.box.left - 4, lines);
  const int32_t row = std::clamp((v - f.box.top) / kDialogLineHeight, 0, int32_t(lines.size()) - 1);
  const LineSpan_TemplateDialog& line = lines[std::size_t(row)];
  int32_t best = line.start;
  for (int32_t k = 0; k <= line.count; ++k) {
    const int32_t x = f.box.left + 2 + Width(std::string_view(f.text).substr(std::size_t(line.start), std::size_t(k)));
    if (x <= h) best = line.start + k;
  }
  return best;
}

// Searches cyclically, starting with the item after the focus, so the focused field comes last and
// a lone field is selected whole again. Example: 5 items with focus 3 are checked in the order 4,
// 5, 1, 2, 3; focus 0 starts at item 1.
void NextField(TemplateDialog& d) {
  const int32_t n = int32_t(d.items.size());
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t item = (d.focus + k - 1) % n + 1;
    const TemplateItem& f = d.items[std::size_t(item - 1)];
    if (f.kind == DialogItemKind::EditText && f.visible) {
      SelectText_TemplateDialog(&d, item, 0, int32_t(f.text.size()));
      return;
    }
  }
}

// Return or Enter presses the default item, and Escape or Command-period the cancel item, only
// when that item is visible and enabled. Every other key answers false, so ModalDialog keeps
// waiting. Other command keys are ignored here, and Return in a one-line field does nothing when
// there is no pressable default.
bool StandardKey(TemplateDialog& d, const Event& e, int32_t& itemHit) {
  const uint8_t c = e.character;
  const bool command = (e.modifiers & kCommandKey) != 0;
  auto pressable = [&](int32_t item) {
    const TemplateItem* it = Item_TemplateDialog(&d, item);
    return it && it->visible && it->enabled;
  };
  if (!command && (c == kReturnChar || c == kEnterChar) && pressable(d.defaultItem)) {
    itemHit = d.defaultItem;
    return true;
  }
  if (((!command && c == kEscapeChar) || (command && c == '.')) && pressable(d.cancelItem)) {
    itemHit = d.cancelItem;
    return true;
  }
  if (command) return false;
  if (c == kTabChar) {
    NextField(d);
    return false;
  }
  TemplateItem* field = Item_TemplateDialog(&d, d.focus);
  if (field == nullptr || field->kind != DialogItemKind::EditText) return false;
  if (c == kReturnChar && !field->multiLine) return false;
  const FieldEditor_TemplateDialog editor = fieldEditor ? fieldEditor : BuiltInFieldEditor_TemplateDialog;
  if (editor(*field, e)) Redraw_TemplateDialog(&d);
  return false;
}

// The question and the answer it took as one log line.
void LogAnswer(const ModalQuestion& question, const std::string& answer) {
  std::vector<std::string> texts = {"Dialog " + std::to_string(question.templateId) + ":"};
  texts.insert(texts.end(), question.texts.begin(), question.texts.end());
  WriteAnswerToLog_LogUtil(texts, answer);
}

// A set cancel item wins without any visibility check; otherwise the first visible, enabled
// button, else 0.
int32_t FallbackItem(const TemplateDialog& d) {
  if (d.cancelItem > 0) return d.cancelItem;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const TemplateItem& item = d.items[i];
    if (item.kind == DialogItemKind::Button && item.visible && item.enabled) return int32_t(i + 1);
  }
  return 0;
}

}  // namespace

// A null editor makes StandardKey use the built-in one; a null update procedure restores the
// default.
void InstallFieldEditor_TemplateDialog(FieldEditor_TemplateDialog editor) { fieldEditor = editor; }
void InstallShownProc_TemplateDialog(void (*shown)(TemplateDialogPtr)) { shownProc = shown; }
void InstallUpdateProc_TemplateDialog(void (*update)(int32_t)) { updateProc = update ? update : AcceptOtherUpdate; }

// Answers true when text or selection changed, so the caller redraws. Left and Right collapse a
// range to its start or end, and move the caret one byte when nothing is selected. Up and Down
// jump to the text's start or end, and Shift keeps the other end of the selection. Example:
// Backspace with the caret at 3 in "abcd" gives "abd" with the caret at 2. Other control bytes,
// and Return in a one-line field, are refused.
bool BuiltInFieldEditor_TemplateDialog(TemplateItem& f, const Event& e) {
  ClampSelection(f);
  const uint8_t c = e.character;
  const bool shift = (e.modifiers & kShiftKey) != 0;
  switch (c) {
    case kBackspaceChar:
      if (f.selStart == f.selEnd && f.selStart > 0) --f.selStart;
      ReplaceSelection(f, {});
      return true;
    case kForwardDeleteChar:
      if (f.selStart == f.selEnd && f.selEnd < int32_t(f.text.size())) ++f.selEnd;
      ReplaceSelection(f, {});
      return true;
    case kLeftChar:
      if (f.selStart == f.selEnd && f.selStart > 0) --f.selStart;
      if (!shift) f.selEnd = f.selStart;
      return true;
    case kRightChar:
      if (f.selStart == f.selEnd && f.selEnd < int32_t(f.text.size())) ++f.selEnd;
      if (!shift) f.selStart = f.selEnd;
      return true;
    case kUpChar:
      f.selStart = 0;
      if (!shift) f.selEnd = 0;
      return true;
    case kDownChar:
      f.selEnd = int32_t(f.text.size());
      if (!shift) f.selStart = f.selEnd;
      return true;
    default:
      break;
  }
  if (c == kReturnChar && f.multiLine) {
    ReplaceSelection(f, "\r");
    return true;
  }
  if (c < 32) return false;
  const char ch = char(c);
  ReplaceSelection(f, std::string_view(&ch, 1));
  return true;
}

// A template with an id already registered replaces the earlier one.
void RegisterTemplate_TemplateDialog(const DialogTemplate& t) { Templates()[t.id] = t; }

const DialogTemplate* FindTemplate_TemplateDialog(int32_t id) {
  const auto it = Templates().find(id);
  // The pointer stays valid while other ids are registered, because std::map does not move its
  // elements.
  return it == Templates().end() ? nullptr : &it->second;
}

TemplateDialogPtr GetNewDialog_TemplateDialog(int32_t templateId) {
  const DialogTemplate* t = FindTemplate_TemplateDialog(templateId);
  if (t == nullptr) return nullptr;
  // Such a dialog has no window and no focus; ShowDialog and Redraw do nothing for it.
  if (!IsOpen_Desktop()) {
    // Before the desktop opens (or in a program without one) a dialog still
    // exists without a window, so the responder and the log answer it.
    auto* d = new TemplateDialog;
    d->templateId = templateId;
    d->width = t->width;
    d->height = t->height;
    d->items = t->items;
    return d;
  }
  const Rect area = WindowArea_Desktop();
  // The dialog is centred across the area and placed a third of the way down, never nearer the top
  // than the title bar. Example: a 1024 by 768 area and a 400 by 200 template give left 312 and
  // top 189, or kTitleBarHeight if that is larger.
  const int32_t left = area.left + std::max(0, (area.right - area.left - t->width) / 2);
  const int32_t top = area.top + std::max(kTitleBarHeight, (area.bottom - area.top - t->height) / 3);
  WindowRequest request;
  request.content = {left, top, left + t->width, top + t->height};
  request.frame = t->title.empty() ? WindowFrame::Plain : WindowFrame::Titled;
  request.title = t->title;
  request.inFront = true;
  request.closeBox = false;
  // Created hidden: ShowDialog_TemplateDialog or ModalDialog_TemplateDialog brings it to the front
  // and draws it, so callers can fill in items first.
  request.visible = false;
  const int32_t window = NewWindow_Desktop(request);
  if (window <= 0) return nullptr;
  auto* d = new TemplateDialog;
  d->templateId = templateId;
  d->window = window;
  d->width = t->width;
  d->height = t->height;
  d->items = t->items;
  // The focus goes to the first edit field, if there is one.
  for (std::size_t i = 0; i < d->items.size() && d->focus == 0; ++i)
    if (d->items[i].kind == DialogItemKind::EditText) d->focus = int32_t(i + 1);
  return d;
}

void ShowDialog_TemplateDialog(TemplateDialogPtr d) {
  if (d == nullptr || d->window <= 0) return;
  SelectWindow_Desktop(d->window);
  d->shown = true;
  Redraw_TemplateDialog(d);
}

// Takes the caller's pointer by reference and clears it, so the dialog cannot be used after
// disposal.
void DisposeDialog_TemplateDialog(TemplateDialogPtr& d) {
  if (d == nullptr) return;
  if (d->window > 0) {
    DisposeWindow_Desktop(d->window);
    Flush_Desktop();
  }
  delete d;
  d = nullptr;
}

TemplateItem* Item_TemplateDialog(TemplateDialogPtr d, int32_t item) {
  if (d == nullptr || item < 1 || item > int32_t(d->items.size())) return nullptr;
  return &d->items[std::size_t(item - 1)];
}

int32_t CountItems_TemplateDialog(TemplateDialogPtr d) { return d ? int32_t(d->items.size()) : 0; }

void SetDefaultItem_TemplateDialog(TemplateDialogPtr d, int32_t item) {
  if (d != nullptr) d->defaultItem = Item_TemplateDialog(d, item) ? item : 0;
}

void SetCancelItem_TemplateDialog(TemplateDialogPtr d, int32_t item) {
  if (d != nullptr) d->cancelItem = Item_TemplateDialog(d, item) ? item : 0;
}

void SelectText_TemplateDialog(TemplateDialogPtr d, int32_t item, int32_t start, int32_t end) {
  TemplateItem* f = Item_TemplateDialog(d, item);
  if (f == nullptr || f->kind != DialogItemKind::EditText) return;
  f->selStart = start;
  f->selEnd = end;
  ClampSelection(*f);
  d->focus = item;
}

// Does nothing until the dialog is shown. Each call repaints the whole content through a fresh
// Port on the window's surface, then flushes it to the screen.
void Redraw_TemplateDialog(TemplateDialogPtr d) {
  if (d == nullptr || !d->shown) return;
  Surface* surface = ContentSurface_Desktop(d->window);
  if (surface == nullptr) return;
  Port port;
  Open_Painter(port, surface);
  TextFont_Painter(port, kDialogFont);
  TextSize_Painter(port, kDialogFontSize);
  EraseRect_Painter(port, surface->Bounds());
  if (FindTemplate_TemplateDialog(d->templateId) && FindTemplate_TemplateDialog(d->templateId)->title.empty()) {
    // A plain box gets a double border so it stands out from what is behind.
    FrameRect_Painter(port, {2, 2, surface->width - 2, surface->height - 2});
  }
  for (int32_t n = 1; n <= int32_t(d->items.size()); ++n) DrawItem(port, *d, n);
  ContentDrawn_Desktop(d->window, surface->Bounds());
  Flush_Desktop();
}

void FitText_TemplateDialog(TemplateDialogPtr d, int32_t item) {
  TemplateItem* it = Item_TemplateDialog(d, item);
  if (it == nullptr) return;
  std::vector<LineSpan_TemplateDialog> lines;
  WrapLines_TemplateDialog(it->text, it->box.right - it->box.left - 4, lines);
  const Rect area = WindowArea_Desktop();
  const int32_t room = std::max(0, (area.bottom - area.top) - kTitleBarHeight - d->height - 40);
  const int32_t extra = std::min(room, int32_t(lines.size()) * kDialogLineHeight + 4 - (it->box.bottom - it->box.top));
  if (extra <= 0) return;
  const int32_t oldBottom = it->box.bottom;
  for (TemplateItem& other : d->items) {
    if (&other != it && other.box.top >= oldBottom) other.box = OffsetRect(other.box, 0, extra);
  }
  it->box.bottom += extra;
  d->height += extra;
  SizeWindow_Desktop(d->window, d->width, d->height);
  Rect content;
  // A window that now runs past the area's bottom moves up to end 8 pixels above it, but never
  // above the title bar's height below the area's top.
  if (ContentRect_Desktop(d->window, content) == 0 && content.bottom > area.bottom)
    MoveWindow_Desktop(d->window, content.left, std::max(area.top + kTitleBarHeight, area.bottom - d->height - 8));
  Redraw_TemplateDialog(d);
}

// Acts only on a focused edit field, and only for the lower-case commands c, x and v. Any other
// case answers false, so the caller can route the command elsewhere.
bool ScrapCommand_TemplateDialog(TemplateDialogPtr d, char command) {
  TemplateItem* f = Item_TemplateDialog(d, d ? d->focus : 0);
  if (f == nullptr || f->kind != DialogItemKind::EditText) return false;
  ClampSelection(*f);
  const std::string selected = f->text.substr(std::size_t(f->selStart), std::size_t(f->selEnd - f->selStart));
  switch (command) {
    case 'c':
      TextEditScrap_TemplateDialog = selected;
      break;
    case 'x':
      TextEditScrap_TemplateDialog = selected;
      ReplaceSelection(*f, {});
      break;
    case 'v':
      ReplaceSelection(*f, TextEditScrap_TemplateDialog);
      break;
    default:
      return false;
  }
  Redraw_TemplateDialog(d);
  return true;
}

// Answers true only when an item was hit. The filter sees KeyDown only, not AutoKey, and a key it
// claims with hit 0 is swallowed. Clicks outside the dialog beep, and the drag region moves the
// window. A click in an edit field only places the caret. Controls and user items report the hit
// and remember the click, and the item's value is not changed here.
bool HandleEvent_TemplateDialog(TemplateDialogPtr d, DialogFilter_TemplateDialog filter, const Event& e, int32_t& itemHit) {
  itemHit = 0;
  if (d == nullptr) return false;
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::AutoKey: {
      if (filter && e.kind == EventKind::KeyDown) {
        int32_t hit = 0;
        if (filter(d, e, hit)) {
          itemHit = hit;
          return hit > 0;
        }
      }
      return StandardKey(*d, e, itemHit);
    }
    case EventKind::MouseDown: {
      int32_t window = 0;
      const WindowPart part = FindWindow_Desktop(e.where, window);
      if (window == d->window && part == WindowPart::Drag) {
        DragWindow_Desktop(d->window, e.where);
        return false;
      }
      if (window != d->window || part != WindowPart::Content) {
        Beep_Desktop();
        return false;
      }
      Rect content;
      ContentRect_Desktop(d->window, content);
      // Item boxes are in content coordinates, so the global click is shifted by the content's
      // origin.
      const int32_t h = e.where.h - content.left;
      const int32_t v = e.where.v - content.top;
      const int32_t n = HitItem(*d, h, v);
      TemplateItem* item = Item_TemplateDialog(d, n);
      if (item == nullptr || !item->enabled) return false;
      if (item->kind == DialogItemKind::EditText) {
        const int32_t at = OffsetAt(*item, h, v);
        SelectText_TemplateDialog(d, n, at, at);
        Redraw_TemplateDialog(d);
        return false;
      }
      if (IsControl(*item) || item->kind == DialogItemKind::UserItem) {
        d->lastClick = {h, v};
        d->lastClickCount = e.clickCount;
        itemHit = n;
        return true;
      }
      return false;
    }
    // The dialog's own update is accepted and then answered by a full redraw; updates for other
    // windows go to the installed update procedure.
    case EventKind::Update:
      if (e.window == d->window) {
        std::vector<Rect> area;
        AcceptUpdate_Desktop(d->window, area);
        Redraw_TemplateDialog(d);
      } else if (e.window > 0) {
        updateProc(e.window);
      }
      return false;
    default:
      return false;
  }
}

int32_t ModalDialog_TemplateDialog(TemplateDialogPtr d, DialogFilter_TemplateDialog filter) {
  if (d == nullptr) return 0;
  // Callers fill items after showing; the loop shows what they hold now.
  if (!d->shown) {
    ShowDialog_TemplateDialog(d);
  } else {
    Redraw_TemplateDialog(d);
  }
  if (shownProc) shownProc(d);

  ModalQuestion question;
  question.templateId = d->templateId;
  question.defaultItem = d->defaultItem;
  for (const TemplateItem& item : d->items) question.texts.push_back(item.visible ? item.text : std::string());
  // Read before Ask_Responder, which may take the queued answer, so later code knows whether this
  // answer came from a queue.
  const bool queued = PendingAnswers_Responder() > 0;
  ModalAnswer answer;
  bool answered = Ask_Responder(question, answer);
  if (!answered && d->window <= 0) {
    // Nobody can see a dialog without a window: its default answers.
    answer = ModalAnswer{};
    answer.item = d->defaultItem;
    answered = true;
    TookDefault_Responder();
  }
  // An answer not taken from a queue counts toward the dialog's made-up answers; an item of 0 or
  // less, or any answer after the 16th, becomes the fallback item. Answer texts fill the edit
  // fields in order, with the caret left at the end of each.
  if (answered) {
    int32_t item = answer.item;
    if (!queued) {
      ++d->autoAnswers;
      if (item <= 0 || d->autoAnswers > kMaxAutoAnswers) item = FallbackItem(*d);
    }
    // A script's answer is logged as a default one: its author learns the
    // order of the questions from the log.
    LogAnswer(question, "item " + std::to_string(item));
    std::size_t next = 0;
    for (TemplateItem& field : d->items) {
      if (field.kind != DialogItemKind::EditText || next >= answer.texts.size()) continue;
      field.text = answer.texts[next++];
      field.selStart = field.selEnd = int32_t(field.text.size());
    }
    return item;
  }

  for (;;) {
    // A termination request (SIGTERM, SIGINT) must end a question nobody
    // answers: it takes the dialog's cancelling answer, the one that changes
    // nothing, and the main loop then handles the request as always.
    if (TerminationRequested_MacEnv()) {
      const int32_t item = FallbackItem(*d);
      LogAnswer(question, "item " + std::to_string(item) + " (program ended)");
      return item;
    }
    Event e;
    // The timeout lets the loop check for a termination request even while no events arrive.
    if (!WaitEvent_Desktop(e, 50)) continue;
    int32_t itemHit = 0;
    if (HandleEvent_TemplateDialog(d, filter, e, itemHit)) return itemHit;
  }
}

// Paragraphs end at CR, LF or CR LF. Each is broken into its longest fitting prefix, cut after the
// last blank in it, or after a blank that sits right at the break. A word wider than the field is
// cut where it stops fitting. Spans exclude the line-end bytes; every paragraph yields at least
// one line, so empty text gives one empty line. Example: with ten bytes fitting, "hello world
// again" gives "hello ", "world " and "again".
void WrapLines_TemplateDialog(const std::string& text, int32_t width, std::vector<LineSpan_TemplateDialog>& lines) {
  lines.clear();
  const int32_t n = int32_t(text.size());
  int32_t start = 0;
  while (true) {
    int32_t end = start;
    while (end < n && text[std::size_t(end)] != '\r' && text[std::size_t(end)] != '\n') ++end;
    // Break the paragraph start..end into lines that fit.
    int32_t from = start;
    while (end - from > 0 && Width(std::string_view(text).substr(std::size_t(from), std::size_t(end - from))) > width) {
      int32_t fit = from;
      while (fit < end && Width(std::string_view(text).substr(std::size_t(from), std::size_t(fit - from + 1))) <= width)
        ++fit;
      int32_t cut = fit;
      if (fit < end && text[std::size_t(fit)] == ' ') {
        cut = fit + 1;  // a blank at the break need not fit
      } else {
        for (int32_t k = fit; k > from; --k) {
          if (text[std::size_t(k - 1)] == ' ') {
            cut = k;
            break;
          }
        }
      }
      // When not even one byte fits, one byte is taken anyway, so the loop always advances.
      if (cut <= from) cut = from + 1;
      lines.push_back({from, cut - from});
      from = cut;
    }
    lines.push_back({from, end - from});
    if (end >= n) break;
    start = end + 1;
    if (text[std::size_t(end)] == '\r' && start < n && text[std::size_t(start)] == '\n') ++start;
  }
}
