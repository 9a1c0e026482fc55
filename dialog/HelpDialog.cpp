/*
 * Loads a help text whose lines map macro item addresses to a title and a body. It keeps one entry
 * per item with a precomputed tip size and shows the small Tip dialog beside the mouse while help
 * mode is on. Parse_HelpDialog turns the text into offsets. LoadFile_HelpDialog resolves each
 * address to a dialog item, stores the entry number in that item's HelpIndex, and wraps the body
 * in place inside helpText. HandleHelp_HelpDialog runs on idle polls: it finds the item under the
 * mouse, fills titleText and bodyText, and positions the Tip window. entries[0] holds the size
 * used when no entry applies.
 */
#include "dialog/HelpDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "platform/Painter.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"

namespace {

// Default tip height and width before screen scaling, and the largest unwrapped body width.
constexpr int32_t kDefaultHeight = 28;
constexpr int32_t kDefaultWidth = 144;
// Added to every measured width by Measure.
constexpr int32_t kMargin = 24;
constexpr int32_t kMaxTextWidth = 216;
// Upper bound for a wrapped tip's width and for any tip's height.
constexpr int32_t kMaxTip = 400;
constexpr uint8_t kBold = 1;
// Counted from the start of the "FONT:" line, so a font name keeps at most 34 characters after the
// prefix.
constexpr int32_t kFontChars = 39;

struct Entry {
  int32_t title = 0, titleLength = 0;
  int32_t text = 0, textLength = 0;
  int32_t height = 0, width = 0;
};

bool helpMode = false;
bool fileLoaded = false;
bool showPosition = false;
EventPoint lastLocation{-1, -1};
DialogPtr lastDialog = nullptr;
int32_t lastItem = -1;
std::vector<char> helpText;
char fontName[41] = "Paladino";
DialogRecord Tip;
DialogItemPtr tipItems[4];
WindowParameters tipParameters;
// Index 0 is the default size; indices 1 to kMaxEntries_HelpDialog match items' HelpIndex values.
std::vector<Entry> entries(kMaxEntries_HelpDialog + 1);
// These buffers hold 127 and 511 characters plus a terminator, which is why entry lengths are
// clamped to 127 and 511.
char titleText[128] = "empty";
char bodyText[512] = "empty";

// --- reading the text

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// The scanners below rely on the '\0' that Parse_HelpDialog appends to stop at the end of the
// text.
int32_t EndOfLine(const std::vector<char>& t, int32_t p) {
  while (t[std::size_t(p)] != '\0' && !LineEnd(t[std::size_t(p)])) ++p;
  return p;
}

// Skips a CR, an LF or a CR LF pair; an LF CR pair needs two calls.
int32_t SkipLineEnd(const std::vector<char>& t, int32_t p) {
  if (t[std::size_t(p)] == '\r') ++p;
  if (t[std::size_t(p)] == '\n') ++p;
  return p;
}

int32_t NextLine(const std::vector<char>& t, int32_t p) { return SkipLineEnd(t, EndOfLine(t, p)); }

int32_t SkipComments(const std::vector<char>& t, int32_t p) {
  while (t[std::size_t(p)] == ';') p = NextLine(t, p);
  return p;
}

// anyCase upper-cases only the text's letters, so word must be given in upper case. For example,
// "font:" in the text matches "FONT:".
bool StartsWith(const std::vector<char>& t, int32_t p, const char* word, bool anyCase) {
  for (int32_t k = 0; word[k] != '\0'; ++k) {
    char c = t[std::size_t(p + k)];
    if (c == '\0') return false;
    if (anyCase && c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != word[k]) return false;
  }
  return true;
}

// --- the tip window

int32_t Scaled(int32_t v) { return int32_t(std::lround(v * ScreenFactor_MacEnv)); }

void LookUpFont() {
  // A font of -1 means not looked up yet. A name the graphics layer doesn't know gives 0.
  if (tipParameters.font != -1) return;
  tipParameters.size = 10;
  tipParameters.font = int16_t(fontName[0] ? std::max(0, GetFont_Graphics(fontName)) : 0);
}

void DefaultSize() {
  // A height of 0 marks the default size as not yet set.
  if (entries[0].height != 0) return;
  entries[0].height = Scaled(kDefaultHeight);
  entries[0].width = Scaled(kDefaultWidth);
}

void FillTip() {
  const int32_t size = tipParameters.size;
  FillItemField_ModDialogUt(Tip, 1, ItemKind::Text, "Title", false, "", 0, 14, 400, 14, 3, size + 1, size, kBold, 0,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
  FillItemField_ModDialogUt(Tip, 2, ItemKind::Text, "Text", false, "", 0, 400, 400, 387, 3, size + 1, size, kBold, 0,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
}

bool Setup() {
  // Setup runs once per open Tip, so the font and default size are fixed when the window is
  // created.
  if (Tip.Open) return true;
  LookUpFont();
  DefaultSize();
  if (!InitializeRecord_ModDialogUt(Tip, tipItems, false, false, "Tooltips", "Tooltips", tipParameters.font,
                                    tipParameters.size, 3, 100, 100 + entries[0].height, entries[0].width + 18,
                                    entries[0].height, 0))
    return false;
  if (!Initialize_ModDialog(Tip, 3, FillTip, nullptr, false, false, false, false, true, "")) return false;
  FillEdittextField_ModDialogUt(Tip, 1, titleText, 127);
  FillEdittextField_ModDialogUt(Tip, 2, bodyText, 511);
  return true;
}

// The returned width includes kMargin, so every comparison below is made with the margin added.
int32_t Measure(Port& port, const char* text, int32_t length, uint8_t face) {
  TextFace_Painter(port, face);
  return TextWidth_Painter(port, std::string_view(text, std::size_t(length))) + kMargin;
}

// Greedy word wrap in place: a blank before a word that would overflow the
// line becomes a CR. Answers the widest line and the number of lines.
void Wrap(Port& port, char* text, int32_t length, int32_t width, int32_t& widest, int32_t& lines) {
  int32_t lineStart = 0;
  int32_t lastBlank = -1;
  widest = 0;
  lines = 1;
  int32_t lineWidth = 0;
  // Each blank, and the end at p == length, closes a word. The line from lineStart to p is
  // measured, and if it is too wide the previous blank becomes the break.
  for (int32_t p = 0; p <= length; ++p) {
    if (p < length && text[p] != ' ') continue;
    const int32_t w = Measure(port, text + lineStart, p - lineStart, 0);
    // lastBlank >= lineStart keeps a single word that is wider than the line on its own line,
    // without a break.
    if (w > width && lastBlank >= lineStart) {
      text[lastBlank] = '\r';
      widest = std::max(widest, lineWidth);
      lineStart = lastBlank + 1;
      ++lines;
      // After the break the new line holds only the last word, which is measured again.
      lineWidth = Measure(port, text + lineStart, p - lineStart, 0);
    } else {
      lineWidth = w;
    }
    lastBlank = p;
  }
  widest = std::max(widest, lineWidth);
}

// The width starts at 144 and grows to fit the title, and to fit the body up to 216. A body that
// then fits keeps one line and is only scaled.
void SizeEntry(Port& port, Entry& e, DialogPtr dialog) {
  e.height = kDefaultHeight;
  e.width = kDefaultWidth;
  const int32_t titleWidth = Measure(port, &helpText[std::size_t(e.title)], e.titleLength, kBold);
  if (titleWidth > e.width) e.width = titleWidth;
  const int32_t textWidth = Measure(port, &helpText[std::size_t(e.text)], e.textLength, 0);
  if (textWidth > e.width && textWidth <= kMaxTextWidth) e.width = textWidth;
  if (textWidth <= e.width) {
    e.width = Scaled(e.width);
    e.height = Scaled(e.height);
    return;
  }
  // Wrapped tips are at most as wide as item 0's right edge plus 12, and never wider than 400.
  int32_t widest = dialog && dialog->Items ? dialog->Items[0]->Rect.right + 12 : kMaxTip;
  widest = std::min(widest, kMaxTip);
  // For example, a body width of 600 starting at 216: 3 lines are needed, more than 2, so the
  // width becomes 270. At 270 it still needs 3 lines, which is not more than 3, so 270 is kept.
  e.width = WrapWidth_HelpDialog(textWidth, e.width, widest);
  int32_t lineWidest = 0;
  int32_t lines = 1;
  Wrap(port, &helpText[std::size_t(e.text)], e.textLength, e.width, lineWidest, lines);
  lineWidest = std::max(lineWidest, titleWidth);
  // The tip shrinks to its widest wrapped line or title when that is narrower.
  if (lineWidest > 0 && lineWidest < e.width) e.width = lineWidest;
  // Each extra line adds one line spacing to the 28 of the first line, capped at 400. For example,
  // 3 lines at spacing 12 give 52.
  e.height = std::min(kMaxTip, (lines - 1) * DefaultLineSpacing_ModDialogUt(tipParameters.size) + kDefaultHeight);
}

bool Resolve(const std::vector<char>& text, const HelpLine_HelpDialog& line, DialogPtr& dialog, int32_t& item) {
  char address[256] = {};
  // Addresses longer than 255 characters are cut, and the copy stays terminated.
  const int32_t n = std::min(line.addressLength, 255);
  std::memcpy(address, &text[std::size_t(line.address)], std::size_t(n));
  int32_t k = 0;
  while (address[k] == ' ') ++k;
  // An address beginning with '@', after any leading blanks, never names an item.
  if (address[k] == '@') return false;
  ItemValueRecord record;
  dialog = nullptr;
  if (!GetDialogItem_MacrosTools(address, 0, dialog, record) || !dialog) return false;
  item = record.ItemIndex;
  // The address must resolve to a dialog and to an item index between 1 and that dialog's item
  // count.
  return item >= 1 && item <= dialog->ItemCount;
}

// Used as Parse_HelpDialog's filter, so only lines that resolve count towards the entry limit.
bool AcceptLine(const std::vector<char>& text, const HelpLine_HelpDialog& line) {
  DialogPtr dialog = nullptr;
  int32_t item = 0;
  return Resolve(text, line, dialog, item);
}

void CopyText(StrVar target, int32_t offset, int32_t length) {
  // An offset or length outside helpText gives an empty string; otherwise at most target.high
  // characters are copied.
  const bool inside = offset >= 0 && length >= 0 && std::size_t(offset) + std::size_t(length) <= helpText.size();
  const int32_t n = inside ? std::min(length, target.high) : 0;
  if (n > 0) std::memcpy(target.chars, helpText.data() + offset, std::size_t(n));
  target.chars[n] = '\0';
}

void Hide() {
  if (Tip.Open) Hide_ModDialog(&Tip);
  lastDialog = nullptr;
  lastItem = -1;
  // Recording the current mouse point means the next poll at the same place does not reopen the
  // tip.
  lastLocation = theEvent_MacEnv.where;
}

void ForgetEntries() {
  // HelpIndex is cleared on every item, including item 0, of every dialog after the root in the
  // chain.
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (!d->Items) continue;
    for (int32_t i = 0; i <= d->ItemCount; ++i) {
      if (d->Items[i]) d->Items[i]->HelpIndex = 0;
    }
  }
  std::fill(entries.begin() + 1, entries.end(), Entry{});
  Hide();
  // The next poll looks again, wherever the mouse is.
  lastLocation = EventPoint{-1, -1};
}

bool ItemUnderMouse(EventPoint where, DialogPtr& dialog, int32_t& item, EventPoint& local) {
  int32_t window = 0;
  if (FindWindow_Desktop(where, window) != WindowPart::Content) return false;
  dialog = MacWindowToDialogPtr_ModDialogTools(window);
  // Only an open, visible dialog other than the tip itself can show a tip.
  if (!dialog || dialog == &Tip || !dialog->Open || !dialog->Visible) return false;
  Rect content;
  if (ContentRect_Desktop(window, content) != 0) return false;
  local = EventPoint{where.h - content.left, where.v - content.top};
  // The first visible item in index order whose rectangle holds the point wins. Items without an
  // entry are skipped unless the position is being shown.
  for (int32_t i = 1; i <= dialog->ItemCount; ++i) {
    const DialogItem& it = *dialog->Items[i];
    if (!IsVisible_ModDialog(dialog, i) || (!showPosition && it.HelpIndex <= 0)) continue;
    if (local.h >= it.Rect.left && local.h < it.Rect.right && local.v >= it.Rect.top && local.v < it.Rect.bottom) {
      item = i;
      return true;
    }
  }
  return false;
}

void FillTexts(DialogPtr dialog, int32_t item, EventPoint local) {
  const DialogItem& it = *dialog->Items[item];
  if (showPosition) {
    std::string title;
    // With combined names the dialog name is left out of the title.
    if (!CombinedNames_MacEnv) title = std::string(dialog->IdName) + "  ";
    title += std::string(it.Name) + " (" + std::to_string(item) + ")";
    Assign_Strings(titleText, StrRef(std::string_view(title)));
    const std::string body = "x = " + std::to_string(local.h) + ",  y = " + std::to_string(local.v);
    Assign_Strings(bodyText, StrRef(std::string_view(body)));
  } else if (it.HelpIndex >= 1 && it.HelpIndex <= kMaxEntries_HelpDialog) {
    const Entry& e = entries[std::size_t(it.HelpIndex)];
    CopyText(titleText, e.title, e.titleLength);
    CopyText(bodyText, e.text, e.textLength);
  } else {
    titleText[0] = bodyText[0] = '\0';
  }
}

void ShowTip(DialogPtr dialog, int32_t item, EventPoint where) {
  if (!Setup()) return;
  DefaultSize();
  const int32_t index = dialog->Items[item]->HelpIndex;
  // Showing the position, no loaded file, or an item without a valid entry all use the default
  // size in entries[0].
  const Entry& e =
      !showPosition && fileLoaded && index >= 1 && index <= kMaxEntries_HelpDialog ? entries[std::size_t(index)]
                                                                                   : entries[0];
  const int32_t width = e.width + 18;
  const int32_t height = e.height;
  // Starts from the widest possible bounds and lets the active screen clip them.
  WindowParameters screen{-32768, -32768, 32767, 32767, 0, 12};
  ClipToActiveScreen_ModWindow(screen);
  // The tip sits 12 right of and 4 below the mouse, and flips to the other side when it would
  // cross the screen's right or bottom. For example, with the mouse at h 1000, width 200 and
  // screen right 1100, left becomes 796.
  int32_t left = where.h + 12;
  int32_t top = where.v + 4;
  if (where.h + width + 12 > screen.right) left = where.h - width - 4;
  if (where.v + height + 4 > screen.bottom) top = where.v - height - 4;
  tipParameters.top = int16_t(top);
  tipParameters.left = int16_t(left);
  tipParameters.bottom = int16_t(top + height);
  tipParameters.right = int16_t(left + width);
  WindowParameters p = tipParameters;
  SetWindowParameters_ModWindow(Tip.Window, p);
  Show_ModDialog(&Tip);
  BringToFront_ModDialog(&Tip);
  Update_ModDialog(&Tip);
}

}  // namespace

HelpResult_HelpDialog Parse_HelpDialog(std::vector<char>& text, bool combined, int32_t macroVersion,
                                       bool (*accept)(const std::vector<char>& text, const HelpLine_HelpDialog& line),
                                       HelpFile_HelpDialog& file, bool& tooManyEntries) {
  file = HelpFile_HelpDialog{};
  tooManyEntries = false;
  if (text.empty()) return HelpResult_HelpDialog::Empty;
  // The caller's vector gets the terminating '\0', which every scan below stops at.
  text.push_back('\0');
  int32_t p = SkipComments(text, 0);
  // The "HELP-FILE" header is matched case-sensitively, and at most 9 version digits are read.
  if (StartsWith(text, p, "HELP-FILE", false)) {
    int32_t q = p + 9;
    while (text[std::size_t(q)] == ' ' || text[std::size_t(q)] == '\t') ++q;
    int64_t version = 0;
    for (int32_t digits = 0; text[std::size_t(q)] >= '0' && text[std::size_t(q)] <= '9' && digits < 9; ++digits)
      version = version * 10 + (text[std::size_t(q++)] - '0');
    file.version = int32_t(version);
    p = NextLine(text, p);
  }
  p = SkipComments(text, p);
  // The version must equal macroVersion. A file without a header (version 0) passes only when
  // names are not combined.
  if (file.version != macroVersion && !(file.version == 0 && !combined)) return HelpResult_HelpDialog::WrongVersion;
  if (StartsWith(text, p, "FONT:", true)) {
    const int32_t limit = std::min(EndOfLine(text, p), p + kFontChars);
    int32_t q = p + 5;
    while (q < limit && text[std::size_t(q)] == ' ') ++q;
    file.fontName.assign(&text[std::size_t(q)], std::size_t(std::max(0, limit - q)));
    p = SkipComments(text, NextLine(text, p));
  }
  int32_t accepted = 0;
  while (text[std::size_t(p)] != '\0') {
    HelpLine_HelpDialog line;
    line.address = p;
    while (text[std::size_t(p)] != '\0' && text[std::size_t(p)] != ';' && !LineEnd(text[std::size_t(p)])) ++p;
    line.addressLength = p - line.address;
    // An empty address ends the entry section, so a ';' comment line between entries stops reading
    // there.
    if (line.addressLength == 0) break;
    line.title = line.text = p;
    if (text[std::size_t(p)] == ';') {
      line.title = ++p;
      while (text[std::size_t(p)] != '\0' && text[std::size_t(p)] != ';' && !LineEnd(text[std::size_t(p)])) ++p;
      line.titleLength = p - line.title;
      // When the title ends at a line end instead of a second ';', the body is taken from the next
      // line.
      if (text[std::size_t(p)] == ';') {
        ++p;
      } else {
        p = SkipLineEnd(text, p);
      }
      line.text = p;
      p = EndOfLine(text, p);
      line.textLength = p - line.text;
    } else {
      p = EndOfLine(text, p);
    }
    while (LineEnd(text[std::size_t(p)])) ++p;
    // Rejected lines neither enter the file nor count towards the limit.
    if (!accept(text, line)) continue;
    // The first accepted line beyond kMaxEntries_HelpDialog sets the flag and is dropped.
    if (accepted == kMaxEntries_HelpDialog) {
      tooManyEntries = true;
      break;
    }
    file.lines.push_back(line);
    ++accepted;
  }
  return HelpResult_HelpDialog::Ok;
}

int32_t WrapWidth_HelpDialog(int32_t textWidth, int32_t width, int32_t widest) {
  // A width of 0 or less gives widest directly.
  if (width <= 0) return widest;
  int32_t k = 1;
  // lines is textWidth divided by width, rounded up. k counts the widening rounds, and each round
  // allows one more line.
  int32_t lines = (textWidth - 1) / width + 1;
  while (lines > k + 1) {
    width = width * 5 / 4;
    if (width > widest) return widest;
    ++k;
    lines = (textWidth - 1) / width + 1;
  }
  return width;
}

void InitModule_HelpDialog() {
  helpMode = fileLoaded = showPosition = false;
  lastLocation = EventPoint{-1, -1};
  lastDialog = nullptr;
  lastItem = -1;
  helpText.clear();
  Assign_Strings(fontName, "Paladino");
  ClearRecord_ModDialogUt(Tip);
  tipParameters = WindowParameters{};
  tipParameters.font = -1;
  std::fill(entries.begin(), entries.end(), Entry{});
  Assign_Strings(titleText, "empty");
  Assign_Strings(bodyText, "empty");
}

// Nothing of the loaded help changes unless the new file gives at least one
// entry: a truncated or foreign file leaves the tips as they were.
bool LoadFile_HelpDialog(StrRef fileName) {
  const std::string name(fileName.view());
  const std::size_t slash = name.find_last_of('/');
  // The alert names only the part after the last '/'.
  const std::string loading = "Loading \"" + (slash == std::string::npos ? name : name.substr(slash + 1)) + "\"";
  int32_t length = 0;
  std::vector<char> text;
  // A file beyond what one load can take is refused before memory is
  // reserved for it.
  bool read = LookupLoadable_IOFiles(fileName, length) && length >= 0;
  if (read) {
    text.resize(std::size_t(length));
    int32_t count = length;
    // A zero-length file skips the read. count returns the bytes actually read, and the text is
    // trimmed to them.
    read = length == 0 || LoadFile_IOBytes(fileName, nullptr, count, text.data());
    if (read) text.resize(std::size_t(count));
  }
  if (!read) {
    IOError_Alert(StrRef(std::string_view(loading)));
    return false;
  }
  if (text.empty()) {
    OK_Alert("HelpFile - file is empty.");
    return false;
  }
  HelpFile_HelpDialog file;
  bool tooMany = false;
  const HelpResult_HelpDialog result =
      Parse_HelpDialog(text, CombinedNames_MacEnv, MacrosVersion_MacrosTools, AcceptLine, file, tooMany);
  if (result == HelpResult_HelpDialog::WrongVersion) {
    WriteAlertLine_TermIO("HelpFile - incorrect version.");
    OK_Alert("HelpFile - incorrect version.");
    return false;
  }
  if (file.lines.empty()) {
    OK_Alert(StrRef(std::string_view(loading + ": file is empty.")));
    return false;
  }
  // A font named by the file only applies while the Tip window is not yet created, since Setup
  // fixes the font at creation.
  if (!file.fontName.empty() && !Tip.Open) {
    Assign_Strings(fontName, StrRef(std::string_view(file.fontName)));
    tipParameters.font = -1;
  }
  if (!Setup()) {
    OK_Alert("HelpFile - window could not be created.");
    return false;
  }
  Port* port = PortOf_Graphics(Tip.Window);
  if (!port) {
    OK_Alert("HelpFile - unexpected error.");
    return false;
  }
  // The old entries point into the old text: no item may keep one, named in
  // the new file or not.
  helpText = std::move(text);
  // Also clears entries 1 and up and hides the tip. entries[0] keeps its default size.
  ForgetEntries();
  TextFont_Painter(*port, tipParameters.font);
  TextSize_Painter(*port, tipParameters.size);
  // i counts only resolved lines, so entry numbers run from 1 without gaps.
  int32_t i = 1;
  for (const HelpLine_HelpDialog& line : file.lines) {
    DialogPtr dialog = nullptr;
    int32_t item = 0;
    if (!Resolve(helpText, line, dialog, item)) continue;
    dialog->Items[item]->HelpIndex = i;
    Entry& e = entries[std::size_t(i)];
    e.title = line.title;
    e.titleLength = std::min(line.titleLength, 127);
    e.text = line.text;
    e.textLength = std::min(line.textLength, 511);
    SizeEntry(*port, e, dialog);
    ++i;
  }
  // Measure leaves the port in whatever face it was last given, so plain is set back here.
  TextFace_Painter(*port, 0);
  if (tooMany) WriteAlertLine_TermIO(" ## Error: too many tool tips ## ");
  fileLoaded = true;
  return true;
}

bool FileLoaded_HelpDialog() { return fileLoaded; }
bool DoShow_HelpDialog() { return helpMode; }

void Toggle_HelpDialog() {
  helpMode = !helpMode;
  if (!helpMode) Hide();
  SetHelpCursor_Mouse(helpMode);
}

bool On_HelpDialog() { return helpMode; }

void HandleHelp_HelpDialog(EventCode code, uint8_t, ModifierSet) {
  if (!helpMode) return;
  // While the program is in the background, any tip is hidden.
  if (gInBackground_MacEnv) {
    Hide();
    return;
  }
  // Activation, update and consumed events leave the tip as it is; any other non-idle event hides
  // it.
  if (code == kEvDeactivate || code == kEvActivate || code == kEvUpdate || code == kEvConsumed) return;
  if (code != kEvNone) {
    Hide();
    return;
  }
  const EventPoint where = theEvent_MacEnv.where;
  const bool control = (KeyDown_ModDialog() & kModControl) != 0;
  // An unchanged mouse point with an unchanged control state means there is nothing to redo.
  if (where == lastLocation && control == showPosition) return;
  showPosition = control;
  DialogPtr dialog = nullptr;
  int32_t item = 0;
  EventPoint local;
  if (!ItemUnderMouse(where, dialog, item, local)) {
    Hide();
    return;
  }
  FillTexts(dialog, item, local);
  ShowTip(dialog, item, where);
  lastLocation = where;
  lastDialog = dialog;
  lastItem = item;
}

void Shutdown_HelpDialog() {
  helpText.clear();
  if (Tip.Open) Shutdown_ModDialog(Tip);
  SetHelpCursor_Mouse(false);
}

void TipText_HelpDialog(std::string& title, std::string& body) {
  title = titleText;
  body = bodyText;
}

void EntrySize_HelpDialog(int32_t entry, int32_t& width, int32_t& height) {
  // Entry 0 is the default size; entries outside 0 to kMaxEntries_HelpDialog report 0 by 0.
  const bool valid = entry >= 0 && entry <= kMaxEntries_HelpDialog;
  width = valid ? entries[std::size_t(entry)].width : 0;
  height = valid ? entries[std::size_t(entry)].height : 0;
}

DialogPtr TipDialog_HelpDialog() { return &Tip; }
