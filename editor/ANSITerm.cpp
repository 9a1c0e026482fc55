/*
 * Implements a character terminal drawn into a graphics window, with a shadow grid of cells that
 * mirrors what is on screen so rows can be read back. Written characters collect in a pending
 * buffer. Hiding the cursor, and most operations through Update, draw that buffer at the cursor
 * and copy it into the grid. Cursor moves, the scroll region, insert, delete and erase each flush
 * first, then paint inside a Drawing bracket and shift or blank the grid the same way. Records are
 * allocated from a named heap, so Initialize must run before Create. Each record is listed in
 * Live, and window events reach a terminal only when the window's refCon matches an entry there.
 */
#include "editor/ANSITerm.h"

#include <algorithm>
#include <new>

#include "base/Buffer.h"
#include "editor/ANSIEvents.h"
#include "editor/EditDisplay.h"
#include "editor/EditState.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

// Value 2 inverts the whole cell as a block; any other value draws an XOR bar one pixel left of
// the cell. Initialize sets it back to 2.
int32_t CursorShape_ANSITerm = 2;
bool EnableApplicationMode_ANSITerm = true;
bool ProcessingKeyWindow_ANSITerm = false;
bool ReportFrontClick_ANSITerm = true;

namespace {

// Height in pixels of the status strip. The strip is used only when the terminal has scroll bars
// and the owner's text size is no larger than this.
constexpr int32_t kStripHeight = 14;
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};

// Looked up by name, or created, in Initialize; every TerminalRecord is placed in memory taken
// from it.
BufferHandle TerminalHeap_2 = nullptr;
// Tick at which the next blink is due. All terminals share it, and each toggle or show pushes it
// one caret period ahead.
int64_t BlinkTime_3 = 0;
// Terminal that the notebook hooks act on; Close clears it when that terminal goes away.
TerminalHandle Notebook = nullptr;
// Every open terminal, so that window events are routed only to live records.
std::vector<TerminalHandle> Live;

// With no desktop open this returns 0, so a deadline set then is just one caret period.
int64_t Ticks() { return IsOpen_Desktop() ? Ticks_Desktop() : 0; }

int32_t WindowOfOwner(GraphicsWindow owner) {
  // The window layer is asked first. Otherwise every desktop window is scanned for one whose
  // content surface is the owner's port surface, and 0 means none matched.
  if (const int32_t window = GetMacWindow_ModWindow(owner)) return window;
  // An owner made without the window layer (tests, off-screen hosts).
  Port* port = PortOf_Graphics(owner);
  if (!port || !IsOpen_Desktop()) return 0;
  for (int32_t id = NextWindow_Desktop(0); id != 0; id = NextWindow_Desktop(id)) {
    if (ContentSurface_Desktop(id) == port->surface) return id;
  }
  return 0;
}

Rect OwnerRect(TerminalHandle t) {
  return Rect{t->owner->left, t->owner->top, t->owner->right, t->owner->bottom};
}

Rect BaseRect(TerminalHandle t) {
  // With scroll bars, the port rectangle is the base, so geometry is measured inside the whole
  // port; otherwise the owner's own bounds are used.
  if (t->hasScrollBars) {
    Port* port = PortOf_Graphics(t->owner);
    if (port) return port->portRect;
  }
  return OwnerRect(t);
}

RGBColor Background(TerminalHandle t) {
  // The highlight rendition draws on the system highlight colour. Inverse is not handled here but
  // through textMode 4.
  return t->rendition == kRenditionHighlight ? HiliteColor_Graphics : t->owner->backColor;
}

// Brackets every drawing: the owner's port with the terminal's colours and
// clipping, and afterwards the graphics layer is told to set its own state
// again and the desktop learns which pixels changed.
class Drawing {
 public:
  explicit Drawing(TerminalHandle t) : t_(t) {
    SetPort_Graphics(t->owner, state_);
    port_ = PortOf_Graphics(t->owner);
    if (!port_) return;
    const RGBColor back = Background(t);
    RGBBackColor_Painter(*port_, back);
    // The foreground is chosen to contrast with the background: white on a colour below the
    // threshold, black otherwise. Clipping follows the message strip while a message is shown.
    RGBForeColor_Painter(*port_, ColorLessThanThreshold_Graphics(back) ? kWhite : kBlack);
    TextMode_Painter(*port_, t->textMode == 4 ? Transfer::NotCopy : Transfer::Copy);
    PenNormal_Painter(*port_);
    SetClip_Painter(*port_, t->messageInStrip ? t->messageStrip : BaseRect(t));
  }
  ~Drawing() {
    // The whole port rectangle is reported as drawn, the active area is cleared, and only then is
    // the port state restored. Restoring first would leave the report outside the bracket.
    if (port_ && t_->window != 0) ContentDrawn_Desktop(t_->window, port_->portRect);
    if (t_->owner->window) t_->owner->window->activeArea = nullptr;
    EndPort_Graphics(t_->owner, state_);
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  Port* port() const { return port_; }

 private:
  TerminalHandle t_;
  Port* port_ = nullptr;
  GraphicsPortState state_;
};

// Erases with the rendition's background: the inverse rendition erases black.
void Erase(TerminalHandle t, Port& port, const Rect& r) {
  // PaintRect fills with the foreground, so under inverse text mode erased cells match the ink
  // that the inverse rendition uses.
  if (t->textMode == 4)
    PaintRect_Painter(port, r);
  else
    EraseRect_Painter(port, r);
}

void Scroll(TerminalHandle t, const Rect& r, int32_t dh, int32_t dv) {
  // An empty rectangle returns before a Drawing is opened, so nothing is reported to the desktop.
  if (EmptyRect(r)) return;
  Drawing d(t);
  if (!d.port()) return;
  ScrollRect_Painter(*d.port(), r, dh, dv);
  if (t->textMode != 4) return;
  // The uncovered part was filled with the back colour; inverse wants ink.
  Rect gap = r;
  // The gap is the strip that the move uncovered. Example: r spans rows 10 to 100 and dv is -12,
  // so gap.top = max(10, 88) = 88 and the band from 88 to 100 is painted.
  if (dv > 0) gap.bottom = std::min(r.bottom, r.top + dv);
  if (dv < 0) gap.top = std::max(r.top, r.bottom + dv);
  if (dh > 0) gap.right = std::min(r.right, r.left + dh);
  if (dh < 0) gap.left = std::max(r.left, r.right + dh);
  PaintRect_Painter(*d.port(), gap);
}

// ---- shadow grid
int32_t GridRow(TerminalHandle t, int32_t row) { return t->regionTop - 1 + row; }

TerminalCell* Cell(TerminalHandle t, int32_t gridRow, int32_t column) {
  // The grid is row-major with kMaxColumns_ANSITerm cells per row whatever the visible width.
  // Out-of-range coordinates give null, and callers skip the cell.
  if (gridRow < 0 || gridRow >= t->gridRows || column < 0 || column >= kMaxColumns_ANSITerm) return nullptr;
  return &t->grid[size_t(gridRow) * kMaxColumns_ANSITerm + size_t(column)];
}

void BlankCells(TerminalHandle t, int32_t gridRow, int32_t from, int32_t to) {
  // The range is clamped to the row, and cells are blanked with the current rendition, so an erase
  // under inverse leaves inverse blanks.
  for (int32_t c = std::max(from, 0); c < std::min(to, kMaxColumns_ANSITerm); ++c) {
    if (TerminalCell* cell = Cell(t, gridRow, c)) *cell = TerminalCell{' ', uint8_t(t->rendition)};
  }
}

// Moves whole grid rows of [first, last) by n (positive down), blanking the
// rows uncovered.
void ShiftRows(TerminalHandle t, int32_t first, int32_t last, int32_t n) {
  first = std::max(first, 0);
  last = std::min(last, t->gridRows);
  if (first >= last || n == 0) return;
  const int32_t count = last - first;
  // When the shift reaches the whole band, every row is blanked instead. Example: first 0, last 5,
  // n -1 moves rows 1 to 4 onto 0 to 3, then blanks row 4.
  if (std::abs(n) >= count) {
    for (int32_t r = first; r < last; ++r) BlankCells(t, r, 0, kMaxColumns_ANSITerm);
    return;
  }
  auto row = [&](int32_t r) { return t->grid.begin() + ptrdiff_t(r) * kMaxColumns_ANSITerm; };
  if (n > 0) {
    std::move_backward(row(first), row(last - n), row(last));
    for (int32_t r = first; r < first + n; ++r) BlankCells(t, r, 0, kMaxColumns_ANSITerm);
  } else {
    std::move(row(first - n), row(last), row(first));
    for (int32_t r = last + n; r < last; ++r) BlankCells(t, r, 0, kMaxColumns_ANSITerm);
  }
}

void ShiftCells(TerminalHandle t, int32_t gridRow, int32_t from, int32_t to, int32_t n) {
  if (gridRow < 0 || gridRow >= t->gridRows) return;
  from = std::max(from, 0);
  to = std::min(to, kMaxColumns_ANSITerm);
  if (from >= to) return;
  TerminalCell* base = &t->grid[size_t(gridRow) * kMaxColumns_ANSITerm];
  // Follows the same rule as ShiftRows, but within one row: a shift as wide as the range only
  // blanks it, and otherwise the opened cells are blanked.
  if (std::abs(n) >= to - from) {
    BlankCells(t, gridRow, from, to);
  } else if (n > 0) {
    std::move_backward(base + from, base + to - n, base + to);
    BlankCells(t, gridRow, from, from + n);
  } else {
    std::move(base + from - n, base + to, base + from);
    BlankCells(t, gridRow, to + n, to);
  }
}

void Geometry(TerminalHandle t, int32_t top, int32_t bottom) {
  // Example: base 0,0,400,300 without bars, charWidth 7, lineHeight 12, top 1. Then textLeft is 5,
  // textRight 398, columns (398-5-1)/7 = 56, textTop 3 and rows 297/12 = 24. A region top of 3
  // moves textTop down by 24 pixels.
  const Rect base = BaseRect(t);
  const int32_t bar = t->hasScrollBars ? ScrollBarWidth_ScrollBars : 0;
  t->textLeft = base.left + 5;
  t->textRight = base.right - 2 - bar;
  t->textTop = base.top + 3 + (top - 1) * t->lineHeight;
  t->textBottom = base.bottom - bar;
  t->rows = std::max(0, (t->textBottom - t->textTop) / t->lineHeight);
  t->columns = std::clamp((t->textRight - t->textLeft - 1) / t->charWidth, 0, kMaxColumns_ANSITerm);
  t->regionBottom = std::min(bottom, t->rows);
  t->regionRect = Rect{t->textLeft - 1, t->textTop, t->textRight, t->textTop + t->regionBottom * t->lineHeight};
  // Grid rows are counted from the window's top text line, not from the region, so the grid covers
  // the whole window and GridRow offsets region rows into it. Because rows keep a fixed width,
  // resizing the flat vector keeps earlier rows in place.
  const int32_t gridRows = std::max(0, (t->textBottom - (base.top + 3)) / t->lineHeight);
  if (gridRows != t->gridRows) {
    t->grid.resize(size_t(gridRows) * kMaxColumns_ANSITerm, TerminalCell{});
    t->gridRows = gridRows;
  }
}

// Draws or removes the cursor by inversion; positions off the screen are
// only marked as not drawn.
void ToggleCursor(TerminalHandle t) {
  // A column equal to columns still counts as on screen, so the cursor can sit just past the last
  // character. In the background a cursor that is not drawn is never drawn, but a drawn one can
  // still be removed.
  const bool offScreen = t->column > t->columns || t->column < 0 || t->row >= t->regionBottom || t->row < 0;
  if (offScreen || (gInBackground_MacEnv && !t->cursorVisible)) {
    t->cursorVisible = false;
    return;
  }
  {
    Drawing d(t);
    if (!d.port()) return;
    const int32_t x = t->textLeft + t->column * t->charWidth;
    const int32_t y = t->textTop + t->row * t->lineHeight;
    if (CursorShape_ANSITerm == 2) {
      InvertRect_Painter(*d.port(), Rect{x, y, x + t->charWidth, y + t->lineHeight});
    } else {
      PenMode_Painter(*d.port(), Transfer::Xor);
      MoveTo_Painter(*d.port(), x - 1, y);
      LineTo_Painter(*d.port(), x - 1, y + t->lineHeight - 1);
    }
  }
  // The state flips only after the inversion has been painted, because drawing again inverts the
  // same pixels back.
  t->cursorVisible = !t->cursorVisible;
  BlinkTime_3 = Ticks() + CaretBlinkTicks_Events();
}

void RemoveCursor(TerminalHandle t) {
  if (t->cursorVisible) ToggleCursor(t);
}

// Hides the cursor, which also draws the pending text.
void Hide(TerminalHandle t) { CursorHide_ANSITerm(t); }

// Erases cells [from, to) of a screen row (0-based, region counted) to the
// region's right edge at most.
void EraseCells(TerminalHandle t, int32_t row, int32_t from, int32_t to) {
  // When from is at most 0, the erase starts at regionRect.left, one pixel left of textLeft, so
  // the column-zero margin is cleared too. Example: from 2, charWidth 7, textLeft 5 gives left =
  // 19.
  const int32_t y = t->textTop + row * t->lineHeight;
  const int32_t left = from <= 0 ? t->regionRect.left : t->textLeft + from * t->charWidth;
  const int32_t right = std::min(t->regionRect.right, t->textLeft + to * t->charWidth);
  {
    Drawing d(t);
    if (d.port()) Erase(t, *d.port(), Rect{left, y, right, y + t->lineHeight});
  }
  // In the strip the grid is left untouched. Only an erase from the line start clears the status
  // text; a partial erase leaves it as is.
  if (t->messageInStrip) {
    if (from <= 0) t->statusText.clear();
  } else {
    BlankCells(t, GridRow(t, row), from, to);
  }
  // The erase painted over any inverted cursor, so it is marked as not drawn, and the next show
  // draws it again instead of inverting it away.
  t->cursorVisible = false;
}

void EraseRows(TerminalHandle t, int32_t first, int32_t last) {
  // Rows are clipped to the region, and passing kMaxColumns_ANSITerm+1 makes each erase run to the
  // region's right edge.
  for (int32_t r = std::max(first, 0); r < std::min(last, t->regionBottom); ++r)
    EraseCells(t, r, 0, kMaxColumns_ANSITerm + 1);
}

bool Valid(TerminalHandle t) { return t != nullptr && t->owner != nullptr; }

TerminalHandle LiveOf(uintptr_t refCon) {
  // refCon is compared with record addresses only, so a refCon belonging to another kind of
  // window, or to a closed terminal, never maps to a record.
  for (TerminalHandle t : Live) {
    if (reinterpret_cast<uintptr_t>(t) == refCon) return t;
  }
  return nullptr;
}

// The window layer moved or zoomed the window of a terminal.
void Resized(uintptr_t refCon, bool erase) {
  TerminalHandle t = LiveOf(refCon);
  if (!t) return;
  // The size is recomputed before the optional clear, so EDc erases with the new geometry. The
  // scroll bars follow, and the client's resize procedure runs last.
  SetSize_ANSITerm(t);
  if (erase) EDc_ANSITerm(t);
  InstalledShellHooks_ANSIEvents().resizeScrollBars(t);
  if (t->resizeProcedure) t->resizeProcedure(t);
}

// The editor display draws through these.
void InstallEditorOps() {
  // Fills the table through which the editor display drives this terminal. Most entries are the
  // public procedures below; the lambdas only adapt parameter types.
  TerminalOps_EditDisplay ops{};
  ops.moveTo = CUP_ANSITerm;
  ops.write = [](TerminalHandle t, std::string_view text) { Write_ANSITerm(t, StrRef(text)); };
  ops.eraseLine = ELe_ANSITerm;
  ops.eraseDisplay = EDc_ANSITerm;
  ops.insertLines = IL_ANSITerm;
  ops.deleteLines = DL_ANSITerm;
  ops.scrollRegion = DECSTBM_ANSITerm;
  ops.rendition = SGR_ANSITerm;
  ops.startMessage = StartMessage_ANSITerm;
  ops.endMessage = EndMessage_ANSITerm;
  ops.clearMessage = ClearMessage_ANSITerm;
  ops.messageOnLastRow = [](TerminalHandle t) {
    // This is the negation of the condition StartMessage uses to choose the strip, so the editor
    // reserves the last row exactly when no strip will be used.
    return !(Valid(t) && t->hasScrollBars && t->owner->textSize <= kStripHeight);
  };
  ops.updateScrollBars = [](TerminalHandle t) { Update_ScrollBars(ScrollTerminalOf_ANSITerm(t)); };
  ops.validate = Validate_ModWindow;
  ops.cursorShow = CursorShow_ANSITerm;
  ops.nextEvent = [](TerminalHandle t, uint8_t& code, char& character, uint8_t& modifiers) {
    uint8_t c = 0;
    const bool got = NextEvent_ANSITerm(t, code, c, modifiers);
    character = char(c);
    return got;
  };
  ops.readAgain = ReadAgain_ANSITerm;
  ops.readLine = [](StrVar text, int32_t width, uint8_t& code, char& character, uint8_t& modifiers) {
    // The line editor's display length is set to width, at least 2, only for this read and
    // restored after it. The key that ended the read is then reported through the out parameters.
    const int32_t savedLength = DisplayLength_LineEditor;
    DisplayLength_LineEditor = std::max(width, 2);
    ReadEditorString_LineEditor(text);
    DisplayLength_LineEditor = savedLength;
    code = LastKeyCode_LineEditor;
    character = char(LastKeyChar_LineEditor);
    modifiers = LastModifiers_LineEditor;
  };
  InstallTerminalOps_EditDisplay(ops);
}

}  // namespace

// ---- life cycle and layout

bool Initialize_ANSITerm() {
  // The display globals are reset on each call. An existing heap of the same name is reused, and
  // success requires that the buffer really has heap organisation.
  CursorShape_ANSITerm = 2;
  EnableApplicationMode_ANSITerm = true;
  Reset_ANSIEvents();
  TerminalHeap_2 = Lookup_Buffer("ANSITerm.Heap");
  if (!TerminalHeap_2) TerminalHeap_2 = Create_Buffer("ANSITerm.Heap", BufferOrganization::Heap);
  TerminalHooks_ModWindow hooks;
  // The window layer learns to recognise terminal refCons and to forward move and zoom to Resized.
  hooks.isTerminal = [](uintptr_t refCon) { return LiveOf(refCon) != nullptr; };
  hooks.resized = Resized;
  InstallTerminalHooks_ModWindow(hooks);
  InstallEditorOps();
  return TerminalHeap_2 != nullptr && GetOrganization_Buffer(TerminalHeap_2) == BufferOrganization::Heap;
}

TerminalHandle Create_ANSITerm(bool hasScrollBars, GraphicsWindow owner) {
  // Returns null when there is no owner, no heap (Initialize not run) or no memory. The record is
  // built in place in the heap memory and value-initialised.
  if (!owner || !TerminalHeap_2) return nullptr;
  void* memory = nullptr;
  Allocate_Buffer(TerminalHeap_2, int32_t(sizeof(TerminalRecord)), memory);
  if (!memory) return nullptr;
  TerminalHandle t = new (memory) TerminalRecord{};
  t->owner = owner;
  t->window = WindowOfOwner(owner);
  t->hasScrollBars = hasScrollBars;
  t->port = PortOf_Graphics(owner);
  // Listed in Live before the refCon is set, so any window event that finds the record through
  // LiveOf finds it registered.
  Live.push_back(t);
  if (t->window != 0) SetRefCon_Desktop(t->window, reinterpret_cast<uintptr_t>(t));
  BlinkTime_3 = 0;
  // The rendition is set before the geometry, so grid cells blanked by SetSize carry the normal
  // rendition.
  SGR_ANSITerm(t, kRenditionNormal);
  SetSize_ANSITerm(t);
  return t;
}

void SetSize_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  // Pending text is drawn with the old geometry before the font is measured again.
  Update_ANSITerm(t);
  {
    GraphicsPortState state;
    SetPort_Graphics(t->owner, state);
    if (Port* port = PortOf_Graphics(t->owner)) {
      GetFontInfo_Painter(*port, t->fontInfo);
      // The character width is the width of the letter M, and both it and the line height are at
      // least 1, so the divisions in Geometry never divide by zero.
      t->charWidth = std::max(1, TextWidth_Painter(*port, "M"));
    }
    EndPort_Graphics(t->owner, state);
  }
  t->lineHeight = std::max(1, t->fontInfo.ascent + t->fontInfo.descent);
  // The bottom of 32767 is clamped to the row count in Geometry, so this makes the whole window
  // the scroll region. It also ends any status message.
  DECSTBM_ANSITerm(t, 1, 32767);
  // Marks the screen as needing the full repaint that the next EDc performs.
  t->changed = true;
  if (t == Console_EditState) {
    WindowWidth_EditState = t->columns;
    WindowHeight_EditState = t->rows;
    // For the console, the editor's window size follows, and its band is limited to a third of the
    // rows; 10 rows allow at most 3.
    WindowBandSize_EditState = std::min(WindowBandSize_EditState, t->rows / 3);
  }
}

void GetSize_ANSITerm(TerminalHandle t, int32_t& rows, int32_t& columns) {
  // For an invalid handle the outputs keep whatever the caller passed in.
  if (!Valid(t)) return;
  rows = t->rows;
  columns = t->columns;
}

void Close_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  // The cursor is removed and pending text drawn while the record and its port are still usable.
  CursorHide_ANSITerm(t);
  Dispose_ScrollBars(ScrollTerminalOf_ANSITerm(t));
  // Clearing the first signature byte makes OfWindow reject this record from now on.
  t->signature[0] = '\0';
  Live.erase(std::remove(Live.begin(), Live.end(), t), Live.end());
  if (Notebook == t) Notebook = nullptr;
  // The refCon is given back to the window record only while it still points at this terminal, so
  // a refCon set by someone else is kept.
  if (t->window != 0 && GetRefCon_Desktop(t->window) == reinterpret_cast<uintptr_t>(t))
    SetRefCon_Desktop(t->window, reinterpret_cast<uintptr_t>(RecordOf_ModWindow(t->owner)));
  // The destructor runs before the memory goes back to the heap, because the record was built with
  // placement new.
  t->~TerminalRecord();
  void* memory = t;
  Deallocate_Buffer(TerminalHeap_2, int32_t(sizeof(TerminalRecord)), memory);
}

void SetEventProcs_ANSITerm(TerminalHandle t, TerminalProc updateProcedure, TerminalProc resizeProcedure,
                            void* userData) {
  if (!Valid(t)) return;
  t->updateProcedure = updateProcedure;
  t->resizeProcedure = resizeProcedure;
  t->userData = userData;
}

void BringToFront_ANSITerm(TerminalHandle t) {
  if (Valid(t)) BringToFront_ModWindow(t->owner);
}

ScrollTerminal ScrollTerminalOf_ANSITerm(TerminalHandle t) { return Valid(t) ? t : nullptr; }

TerminalHandle OfScrollTerminal_ANSITerm(ScrollTerminal scroll) {
  for (TerminalHandle t : Live) {
    if (static_cast<ScrollTerminal>(t) == scroll) return t;
  }
  return nullptr;
}

TerminalHandle OfWindow_ANSITerm(int32_t window) {
  if (window == 0 || !IsOpen_Desktop()) return nullptr;
  TerminalHandle t = LiveOf(GetRefCon_Desktop(window));
  // The first four signature bytes must read ANSI. A record that LiveOf accepts but whose
  // signature was never set is still rejected.
  return t && std::string_view(t->signature, 4) == "ANSI" ? t : nullptr;
}

// ---- output

void Write_ANSITerm(TerminalHandle t, StrRef text) {
  if (!Valid(t)) return;
  for (char c : text.view()) WriteChar_ANSITerm(t, c);
}

void WriteChar_ANSITerm(TerminalHandle t, char c) {
  if (!Valid(t)) return;
  // A full buffer is drawn first, so long writes become several draw calls.
  if (t->pendingLength >= int32_t(sizeof t->pendingText)) Update_ANSITerm(t);
  const uint8_t u = uint8_t(c);
  // A tab is stored as an underscore and every other byte below 32 as byte 8, so no control byte
  // reaches the painter.
  t->pendingText[t->pendingLength++] = u == '\t' ? '_' : u < 32 ? char(8) : c;
}

void Update_ANSITerm(TerminalHandle t) {
  if (!Valid(t) || t->pendingLength == 0) return;
  // A negative column drops that many leading characters. Example: column -2 and 5 pending draws 3
  // characters from column 0, and column ends at 3.
  const int32_t skip = t->column <= 0 ? -t->column : 0;
  const int32_t first = std::max(t->column, 0);
  if (t->pendingLength > skip) {
    RemoveCursor(t);
    const std::string_view text(t->pendingText + skip, size_t(t->pendingLength - skip));
    {
      Drawing d(t);
      if (d.port()) {
        MoveTo_Painter(*d.port(), t->textLeft + first * t->charWidth,
                       t->textTop + t->row * t->lineHeight + t->fontInfo.ascent);
        DrawText_Painter(*d.port(), text);
        ++t->textCalls;
      }
    }
    for (size_t i = 0; i < text.size(); ++i) {
      const int32_t c = first + int32_t(i);
      if (t->messageInStrip) {
        if (c >= int32_t(t->statusText.size())) t->statusText.resize(size_t(c) + 1, ' ');
        t->statusText[size_t(c)] = text[i];
      } else if (TerminalCell* cell = Cell(t, GridRow(t, t->row), c)) {
        *cell = TerminalCell{uint8_t(text[i]), uint8_t(t->rendition)};
      }
    }
  }
  // The column advances by the full pending length even when nothing was drawn, such as when all
  // of it lay left of column 0.
  t->column += t->pendingLength;
  t->pendingLength = 0;
}

void SGR_ANSITerm(TerminalHandle t, int32_t rendition) {
  if (!Valid(t)) return;
  Hide(t);
  // Any other value falls back to normal. textMode 4 marks inverse for Drawing, Erase and Scroll.
  t->rendition = rendition == kRenditionHighlight || rendition == kRenditionInverse ? rendition : kRenditionNormal;
  t->textMode = t->rendition == kRenditionInverse ? 4 : 0;
}

// ---- cursor movement

void CUU_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  // Stops at row 0. Downward and rightward moves are not bounded here; ToggleCursor treats
  // positions past the region as off screen.
  t->row = t->row < n ? 0 : t->row - n;
}

void CUD_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  t->row += n;
}

void CUF_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  t->column += n;
}

void CUB_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  t->column = t->column < n ? 0 : t->column - n;
}

void CUP_ANSITerm(TerminalHandle t, int32_t row, int32_t column) {
  if (!Valid(t)) return;
  Hide(t);
  // Arguments are 1-based and clamped to the region bottom and the column count, then stored
  // 0-based. A 0 argument gives -1, which Update handles by skipping characters.
  t->row = std::min(row, t->regionBottom) - 1;
  t->column = std::min(column, t->columns) - 1;
}

void GetCUP_ANSITerm(TerminalHandle t, int32_t& row, int32_t& column) {
  if (!Valid(t)) return;
  // Pending text is flushed first, so the reported column includes characters just written.
  Update_ANSITerm(t);
  row = t->row + 1;
  column = t->column + 1;
}

void IND_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Hide(t);
  // On the last region row the region's pixels and grid rows move up one line and the cursor
  // stays; a cursor below the region only moves further down.
  if (t->row == t->regionBottom - 1) {
    Scroll(t, t->regionRect, 0, -t->lineHeight);
    ShiftRows(t, GridRow(t, 0), GridRow(t, t->regionBottom), -1);
  } else {
    ++t->row;
  }
}

void RI_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Hide(t);
  // Mirrors IND: on row 0 the region moves down one line, and otherwise the cursor moves up.
  if (t->row == 0) {
    Scroll(t, t->regionRect, 0, t->lineHeight);
    ShiftRows(t, GridRow(t, 0), GridRow(t, t->regionBottom), 1);
  } else {
    --t->row;
  }
}

void NEL_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  IND_ANSITerm(t);
  t->column = 0;
}

void GetMouseCUP_ANSITerm(TerminalHandle t, int32_t& row, int32_t& column) {
  if (!Valid(t)) return;
  row = t->mouseRow;
  column = t->mouseColumn;
}

// ---- scroll region, insertion, deletion

void DECSTBM_ANSITerm(TerminalHandle t, int32_t top, int32_t bottom) {
  if (!Valid(t)) return;
  Hide(t);
  // A bad region is ignored but the cursor is still hidden. A valid one recomputes the geometry
  // and cancels any message, so a later EndMessage does nothing.
  if (top <= 0 || top >= bottom) return;
  t->regionTop = top;
  Geometry(t, top, bottom);
  t->savedTextTop = -1;
  t->messageInStrip = false;
}

void IL_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  if (n <= 0 || t->row < 0 || t->row >= t->regionBottom) return;
  Rect r = t->regionRect;
  r.top = t->textTop + t->row * t->lineHeight;
  // The band runs from the cursor row to the region bottom and moves down by n lines, capped at
  // the band height. Example: row 2, bottom 10, n 3 moves rows 2 to 6 onto 5 to 9.
  Scroll(t, r, 0, int32_t(std::min<int64_t>(int64_t(n) * t->lineHeight, r.bottom - r.top)));
  ShiftRows(t, GridRow(t, t->row), GridRow(t, t->regionBottom), n);
}

void DL_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  if (n <= 0 || t->row < 0 || t->row >= t->regionBottom) return;
  Rect r = t->regionRect;
  r.top = t->textTop + t->row * t->lineHeight;
  Scroll(t, r, 0, -int32_t(std::min<int64_t>(int64_t(n) * t->lineHeight, r.bottom - r.top)));
  ShiftRows(t, GridRow(t, t->row), GridRow(t, t->regionBottom), -n);
  // The cursor goes to column 0 after a deletion, while IL leaves the column as it was.
  t->column = 0;
}

namespace {
void ShiftInRow(TerminalHandle t, int32_t n) {
  const int32_t from = std::max(t->column, 0);
  const int32_t y = t->textTop + t->row * t->lineHeight;
  const Rect r{t->textLeft + from * t->charWidth, y, t->regionRect.right, y + t->lineHeight};
  const int64_t width = int64_t(n) * t->charWidth;
  // The band runs from the cursor column to the region's right edge, and the pixel shift is
  // clamped to its width. In the strip the status text is not shifted.
  Scroll(t, r, int32_t(std::clamp<int64_t>(width, -(r.right - r.left), r.right - r.left)), 0);
  if (!t->messageInStrip) ShiftCells(t, GridRow(t, t->row), from, t->columns, n);
}
}  // namespace

void ICH_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  // A cursor at or past the last column has nothing to its right to shift, so the call is ignored.
  if (n <= 0 || t->column >= t->columns) return;
  ShiftInRow(t, n);
}

void DCH_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Hide(t);
  if (n <= 0 || t->column >= t->columns) return;
  ShiftInRow(t, -n);
}

// ---- erasing

void ECH_ANSITerm(TerminalHandle t, int32_t n) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  if (n <= 0 || t->column >= t->columns) return;
  // n cells from the cursor, capped at columns+1. Example: column 10 with n 5 erases cells 10 to
  // 14.
  EraseCells(t, t->row, t->column, int32_t(std::min<int64_t>(int64_t(t->column) + n, t->columns + 1)));
}

void ELb_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  // Runs through the cursor cell inclusive, as the +1 makes the range end after it.
  EraseCells(t, t->row, 0, t->column + 1);
}

void ELc_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  EraseCells(t, t->row, 0, kMaxColumns_ANSITerm + 1);
  // Unlike the other line erases, this one also returns the cursor to column 0.
  t->column = 0;
}

void ELe_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  EraseCells(t, t->row, t->column, kMaxColumns_ANSITerm + 1);
}

void EDb_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  ELb_ANSITerm(t);
  // The cursor line up to the cursor, then every region row above it.
  EraseRows(t, 0, t->row);
}

void EDe_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  ELe_ANSITerm(t);
  // From the cursor to the end of its line, then every region row below it.
  EraseRows(t, t->row + 1, t->regionBottom);
}

void EDc_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  bool filled = false;
  // After a size change, the desktop's pending update area is accepted, because the repaint below
  // covers it. Windows with scroll bars then have their whole port erased and the whole grid
  // blanked.
  if (t->changed) {
    if (t->window != 0) {
      std::vector<Rect> area;
      AcceptUpdate_Desktop(t->window, area);
    }
    SetSize_ANSITerm(t);
    if (t->hasScrollBars) {
      Drawing d(t);
      if (d.port()) {
        SetClip_Painter(*d.port(), d.port()->portRect);
        Erase(t, *d.port(), d.port()->portRect);
      }
      for (auto& cell : t->grid) cell = TerminalCell{' ', uint8_t(t->rendition)};
      filled = true;
    }
  }
  // This runs when no full repaint was done, or when the rendition is not normal. Only the region
  // is erased, and shifting by more than gridRows forces the blank-all path for its grid rows.
  if (!filled || t->textMode != 0) {
    {
      Drawing d(t);
      if (d.port()) Erase(t, *d.port(), t->regionRect);
    }
    ShiftRows(t, GridRow(t, 0), GridRow(t, t->regionBottom), t->gridRows + 1);
  }
  t->row = 0;
  t->column = 0;
  t->cursorVisible = false;
  t->changed = false;
}

// ---- keypad

void DECKPAM_ANSITerm(TerminalHandle t) {
  // The flag only records the keypad mode; nothing in this part of the display reads it.
  if (Valid(t)) t->keypadApplication = true;
}

void DECKPNM_ANSITerm(TerminalHandle t) {
  if (Valid(t)) t->keypadApplication = false;
}

// ---- text cursor

void CursorOn_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  // Pending text is drawn before enabling, so the cursor appears after it.
  Update_ANSITerm(t);
  t->cursorEnabled = true;
  CursorShow_ANSITerm(t);
}

void CursorOff_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  CursorHide_ANSITerm(t);
  t->cursorEnabled = false;
}

void CursorShow_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  if (!t->cursorEnabled) return;
  // An already drawn cursor only has its blink delayed, so it does not vanish right after output.
  if (t->cursorVisible)
    BlinkTime_3 = Ticks() + CaretBlinkTicks_Events();
  else
    ToggleCursor(t);
}

void CursorHide_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  RemoveCursor(t);
}

void InvertCursor_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  // Toggles when the cursor is enabled, or when it is disabled but still drawn, so a stray
  // inversion can be removed.
  if (t->cursorEnabled || t->cursorVisible) ToggleCursor(t);
}

// A disabled cursor that is not drawn stays away: the poll blinks every
// terminal it reads, wanted cursor or not.
void DoBlinkCursor_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  // The deadline is shared, so a blink in one terminal delays blinks in the others.
  if ((t->cursorEnabled || t->cursorVisible) && Ticks() >= BlinkTime_3) ToggleCursor(t);
}

void BlinkCursor_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  // Pending text is drawn first, so the cursor is inverted over the final characters.
  if (t->cursorEnabled || t->cursorVisible) DoBlinkCursor_ANSITerm(t);
}

// ---- status message line

void StartMessage_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Hide(t);
  // Position and text top are saved for EndMessage, and savedTextTop at 0 or above marks a message
  // in progress.
  t->savedTextTop = t->textTop;
  t->savedRow = t->row;
  t->savedColumn = t->column;
  Port* port = PortOf_Graphics(t->owner);
  if (t->hasScrollBars && port && t->owner->textSize <= kStripHeight) {
    const Rect pr = port->portRect;
    // The strip runs along the bottom of the port and stops short of the vertical bar. With a
    // horizontal bar it ends where that bar starts, unless that leaves under 120 pixels, in which
    // case it runs to 15 pixels from the right.
    Rect strip{pr.left, pr.bottom - kStripHeight, pr.right - (ScrollBarWidth_ScrollBars - 1), pr.bottom};
    if (t->horizontalScrollBar) {
      strip.right = LeftPosition_ScrollBars(pr);
      if (strip.right - strip.left < 120) strip.right = pr.right - 15;
    }
    t->messageStrip = strip;
    // While the strip is shown, the console's editor width is the strip's width in characters,
    // minus one.
    if (t == Console_EditState) WindowWidth_EditState = (strip.right - strip.left) / t->charWidth - 1;
    t->messageInStrip = true;
    // Row 0 is then drawn inside the strip.
    t->textTop = pr.bottom - (ScrollBarWidth_ScrollBars - 3);
    {
      Drawing d(t);
      if (d.port()) Erase(t, *d.port(), strip);
    }
    t->statusText.clear();
    t->row = 0;
    t->column = 0;
  } else {
    // Without a strip the message takes the last row, which is cleared. EndMessage restores row
    // and column; textTop never changed.
    CUP_ANSITerm(t, t->rows, 1);
    ELc_ANSITerm(t);
  }
}

void EndMessage_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  // The rendition returns to normal even when no message was started.
  SGR_ANSITerm(t, kRenditionNormal);
  if (t->savedTextTop < 0) return;
  if (t->messageInStrip && t == Console_EditState) WindowWidth_EditState = t->columns;
  t->messageInStrip = false;
  t->textTop = t->savedTextTop;
  t->savedTextTop = -1;
  t->row = t->savedRow;
  t->column = t->savedColumn;
}

void ClearMessage_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  SGR_ANSITerm(t, kRenditionNormal);
  // Starting a message erases the strip or the last row, and ending it restores the saved
  // position.
  StartMessage_ANSITerm(t);
  EndMessage_ANSITerm(t);
}

// ---- input

bool NextEvent_ANSITerm(TerminalHandle t, EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  return NextEvent_ANSIEvents(t, code, character, modifiers);
}

void Input_ANSITerm(TerminalHandle t, EventCode& code, uint8_t& character) {
  // The outputs are zeroed first, so an invalid handle reads as no event.
  code = 0;
  character = 0;
  if (!Valid(t)) return;
  Update_ANSITerm(t);
  // While an event is being repeated the cursor is not shown again.
  if (t->cursorEnabled && !Again_ANSIEvents) CursorShow_ANSITerm(t);
  ModifierSet modifiers = 0;
  // A scripted desktop whose script has run out would wait for ever.
  while (!NextEvent_ANSIEvents(t, code, character, modifiers)) {
    if (!IsOpen_Desktop() || Terminated_MacEnv || InputExhausted_MacEnv()) return;
  }
}

bool Poll_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return false;
  // A pending key window or repeated event counts as input without asking the desktop.
  return ProcessingKeyWindow_ANSITerm || Again_ANSIEvents || EventAvailable_ANSIEvents();
}

void ReadAgain_ANSITerm(TerminalHandle t) {
  if (!Valid(t)) return;
  Again_ANSIEvents = true;
  // The last event reported by the base layer is queued so the next poll returns it again.
  AgainKey_ANSIEvents = LastKeyCode_ANSIBase;
  AgainCharacter_ANSIEvents = LastCharacter_ANSIBase;
  AgainModifiers_ANSIEvents = LastModifiers_ANSIBase;
}

void Flush_ANSITerm() {
  if (IsOpen_Desktop()) FlushEvents_Desktop();
  // While the last event was an update, the repeat, key-window and found-window state and the last
  // code are all kept; only the desktop queue is flushed.
  if (LastKeyCode_ANSIBase == kEvUpdate) return;
  Again_ANSIEvents = false;
  ProcessingKeyWindow_ANSITerm = false;
  FoundWindow_ANSIEvents = 0;
  LastKeyCode_ANSIBase = kEvNone;
  LastCharacter_ANSIBase = 0;
}

int32_t ActiveWindow_ANSITerm() {
  const EventCode c = LastKeyCode_ANSIBase;
  // This relies on the EventCode order: codes from mouse-down to resized, and close, carry a
  // window; keys and menus give 0.
  return (c >= kEvMouseDown && c <= kEvResized) || c == kEvClose ? FoundWindow_ANSIEvents : 0;
}

ModifierSet KeyDown_ANSITerm() { return KeyDown_ANSIEvents(); }

// ---- notebook

void SetNotebook_ANSITerm(TerminalHandle t) { Notebook = t; }

NotebookHooks_TermIO NotebookHooks_ANSITerm() {
  NotebookHooks_TermIO hooks;
  // Every hook acts on Notebook, and the procedures they call do nothing for a null handle, so
  // hooks stay harmless with no notebook set.
  hooks.startLine = [] {
    if (!Notebook) return;
    // The cursor goes to the last region row and IND scrolls the region, leaving the cursor at the
    // start of a fresh bottom line.
    CUP_ANSITerm(Notebook, Notebook->regionBottom, 1);
    IND_ANSITerm(Notebook);
  };
  hooks.write = [](StrRef text) {
    Write_ANSITerm(Notebook, text);
    Update_ANSITerm(Notebook);
  };
  hooks.highlight = [](bool on) { SGR_ANSITerm(Notebook, on ? kRenditionHighlight : kRenditionNormal); };
  hooks.eraseDisplay = [] { EDc_ANSITerm(Notebook); };
  hooks.forceUpdate = [] { Update_ANSITerm(Notebook); };
  return hooks;
}

// ---- shadow grid

std::string RowText_ANSITerm(TerminalHandle t, int32_t row) {
  std::string text;
  // row counts grid rows from the window's top text line, starting at 1, and is not
  // region-relative. An all-blank row trims to an empty string, since npos+1 wraps to 0.
  if (!Valid(t) || row < 1 || row > t->gridRows) return text;
  for (int32_t c = 0; c < kMaxColumns_ANSITerm; ++c) text.push_back(char(Cell(t, row - 1, c)->character));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int32_t CellRendition_ANSITerm(TerminalHandle t, int32_t row, int32_t column) {
  // Row and column are 1-based, and -1 means an invalid handle or a cell outside the grid.
  if (!Valid(t)) return -1;
  const TerminalCell* cell = Cell(t, row - 1, column - 1);
  return cell ? cell->rendition : -1;
}
