/*
 * Edits one line of text in either of two faces: a terminal field drawn with ANSI cursor moves, or
 * a graphics field drawn into a window with a blinking mark. Begin loads the start text through
 * the chosen Actions table. The read loop gives each event to Interpret, which changes
 * InputBuffer_LineEditor, Position_10 and AktInputLength_9 through Face or the Line helpers. End
 * saves the line into the history ring and copies it to the caller. When CursorMode_14 is FALSE
 * the line is selected as a whole: typing replaces it, the delete keys may clear it, and copy or
 * cut act on it. Cut, copy and paste requested from outside are queued in Action_16 and carried
 * out at the next event.
 */
#include "editor/LineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditDisplay.h"
#include "editor/EditState.h"
#include "platform/Desktop.h"
#include "shell/Alert.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "shell/ScrapUtil.h"

// The line being edited, NUL-terminated, at most kMaxLine characters long.
char InputBuffer_LineEditor[256] = {};
// Insert mode, which control character 1 toggles; it carries over from one edit to the next.
bool Inserting_LineEditor = true;
// Width of the terminal field; FieldWidth never uses less than 2.
int32_t DisplayLength_LineEditor = 79;
bool Editting_LineEditor = false;
// Called on every event read, before Interpret, and may change the event in place.
KeyFilter_LineEditor FilterProc_LineEditor = DummyFilter_LineEditor;
// The last event read, as changed by the filter.
EventCode LastKeyCode_LineEditor = kEvConsumed;
uint8_t LastKeyChar_LineEditor = 0;
ModifierSet LastModifiers_LineEditor = 0;
// Ring of past lines. StackIndex_LineEditor is the slot the current line is saved into.
char Stack_LineEditor[kHistorySlots_LineEditor][256] = {};
int32_t StackIndex_LineEditor = 0;

namespace {

constexpr int32_t kMaxLine = 255;
// Largest distance in each of h and v between two clicks that still counts as a double click.
constexpr int32_t kDoubleClickSlop = 3;
// Requests queued in Action_16 by DoCopy, DoCut and DoPaste.
enum : int32_t { kNoAction = 0, kPaste = 1, kCut = 2, kCopy = 3 };

// The face's ways of changing the line; each keeps the screen in step.
struct Actions {
  void (*goLeft)(int32_t n);
  void (*goRight)(int32_t n);
  void (*insert)(char c);
  void (*replace)(char c);
  void (*remove)(int32_t n);
  void (*restore)(std::string_view s);
  void (*mouse)();
  void (*rewrite)();
};

// Insertion point, from 0 to AktInputLength_9.
int32_t Position_10 = 0;
int32_t AktInputLength_9 = 0;
int32_t MaxLength = kMaxLine;
bool CursorMode_14 = true;
// When TRUE, a delete key on a selected line clears it; the editor-string read turns this off.
bool DeleteAll_15 = true;
// Ends the read loop. Ending keys, keys handed back, a click outside the field and the end of
// input all set it.
bool finished_13 = true;
int32_t Action_16 = kNoAction;
Actions Face{};
// Copy of the start text, which control character 26 restores.
char StartText[256] = {};

// Terminal face: the field's place and what its last column shows.
int32_t FieldRow = 0;
int32_t FieldColumn = 0;
// Normally the line's own character in that column. Once the point is past the visible width, it
// is the character just before the point, so the end of a long line stays visible while typing.
char LastCell = ' ';

// Graphics face.
GraphicsWindow Target_22 = nullptr;
// Start point, width and text height of the graphics field. The height is negative in a y-down
// window.
double XStart_23 = 0, YStart_24 = 0, XLength_25 = 0, TextHeight_8 = 0;
std::string DisString_26;
// TRUE draws a vertical bar. FALSE draws an underline under the last shown cell, used when the
// point is past what fits.
bool VerticalCursor_12 = true;
// Tick by which a second click must come to count as a double click.
int64_t MouseDoubleTime_3 = 0;
EventPoint MousePosition_2;
int64_t BlinkTime_27 = 0;
// TRUE while the mark is drawn in black; the blink flips it.
bool CursorVisible_4 = false;
Rect ClipRect;

std::string_view Line() { return {InputBuffer_LineEditor, size_t(AktInputLength_9)}; }

// Cuts s to kMaxLine. memmove lets s overlap the buffer.
void SetLine(std::string_view s) {
  AktInputLength_9 = int32_t(std::min<size_t>(s.size(), kMaxLine));
  if (AktInputLength_9 > 0) std::memmove(InputBuffer_LineEditor, s.data(), size_t(AktInputLength_9));
  InputBuffer_LineEditor[AktInputLength_9] = '\0';
}

// The clock reads 0 when no desktop is open.
int64_t Ticks() { return IsOpen_Desktop() ? Ticks_Desktop() : 0; }

// TRUE once the program has ended, the desktop is closed or scripted input has run out; the read
// loops then stop.
bool NoMoreInput() { return Terminated_MacEnv || !IsOpen_Desktop() || InputExhausted_MacEnv(); }

// ---- terminal face

int32_t FieldWidth() { return std::max(DisplayLength_LineEditor, 2); }

// Keeps the screen cursor within the field: positions beyond the last column sit on that column.
void PlaceTerminalCursor() {
  CUP_ANSITerm(Console_EditState, FieldRow + 1, FieldColumn + 1 + std::min(Position_10, FieldWidth() - 1));
}

// Shows the first L - 1 characters and LastCell in the last column.
void DrawTerminalField() {
  TerminalHandle t = Console_EditState;
  if (!t) return;
  const int32_t width = FieldWidth();
  std::string shown(size_t(width), ' ');
  const std::string_view line = Line();
  for (int32_t i = 0; i < width - 1 && i < int32_t(line.size()); ++i) shown[size_t(i)] = line[size_t(i)];
  shown[size_t(width - 1)] = LastCell;
  CUP_ANSITerm(t, FieldRow + 1, FieldColumn + 1);
  Write_ANSITerm(t, std::string_view(shown));
  PlaceTerminalCursor();
  Update_ANSITerm(t);
}

// The last column when the insertion point lies inside the field.
char CellAtEnd() {
  const int32_t last = FieldWidth() - 1;
  return last < AktInputLength_9 ? InputBuffer_LineEditor[last] : ' ';
}

void TermLeft(int32_t n) {
  Position_10 = std::max(0, Position_10 - n);
  PlaceTerminalCursor();
}

void TermRight(int32_t n) {
  Position_10 = std::min(AktInputLength_9, Position_10 + n);
  PlaceTerminalCursor();
}

// Sets the last cell after a change at the point. Past the last visible column it shows the
// character just typed; otherwise it shows the line's own character there or a blank. Example with
// width 10: after the 12th character is typed, Position_10 is 12 and the last cell shows that 12th
// character.
void TermTyped() {
  LastCell = Position_10 - 1 >= FieldWidth() - 1 ? InputBuffer_LineEditor[Position_10 - 1] : CellAtEnd();
  DrawTerminalField();
}

// Shifts the tail right by one and writes c at the point. A line already at kMaxLine ignores c,
// which leaves index kMaxLine free for the NUL.
void LineInsert(char c) {
  if (AktInputLength_9 >= kMaxLine) return;
  std::memmove(InputBuffer_LineEditor + Position_10 + 1, InputBuffer_LineEditor + Position_10,
               size_t(AktInputLength_9 - Position_10));
  InputBuffer_LineEditor[Position_10++] = c;
  InputBuffer_LineEditor[++AktInputLength_9] = '\0';
}

// Overwrites the character at the point; at the end of the line it inserts instead.
void LineReplace(char c) {
  if (Position_10 == AktInputLength_9) {
    LineInsert(c);
    return;
  }
  InputBuffer_LineEditor[Position_10++] = c;
}

// Removes up to n characters before the point, never more than there are; an n of 0 or less does
// nothing.
void LineRemove(int32_t n) {
  n = std::min(n, Position_10);
  if (n <= 0) return;
  std::memmove(InputBuffer_LineEditor + Position_10 - n, InputBuffer_LineEditor + Position_10,
               size_t(AktInputLength_9 - Position_10));
  Position_10 -= n;
  AktInputLength_9 -= n;
  InputBuffer_LineEditor[AktInputLength_9] = '\0';
}

void LineRestore(std::string_view s) {
  SetLine(s);
  Position_10 = AktInputLength_9;
}

void TermInsert(char c) {
  LineInsert(c);
  TermTyped();
}

void TermReplace(char c) {
  LineReplace(c);
  TermTyped();
}

// Sets the last cell as after typing, except that a point exactly on the last column shows a blank
// there.
void TermRemove(int32_t n) {
  LineRemove(n);
  const int32_t last = FieldWidth() - 1;
  if (Position_10 > last)
    LastCell = InputBuffer_LineEditor[Position_10 - 1];
  else if (Position_10 == last)
    LastCell = ' ';
  else
    LastCell = CellAtEnd();
  DrawTerminalField();
}

// Moves to the end and redraws. A line at least as wide as the field shows its final character in
// the last column.
void TermRewrite() {
  Position_10 = AktInputLength_9;
  LastCell = AktInputLength_9 >= FieldWidth() ? InputBuffer_LineEditor[AktInputLength_9 - 1] : CellAtEnd();
  DrawTerminalField();
}

void TermRestore(std::string_view s) {
  LineRestore(s);
  TermRewrite();
}

// The terminal face ignores mouse events.
void Nothing() {}

constexpr Actions kTerminalFace{TermLeft, TermRight, TermInsert, TermReplace, TermRemove, TermRestore, Nothing,
                                TermRewrite};

// ---- graphics face

double Width(std::string_view s) {
  // Copies at most 255 characters into a zero-filled array, so the text passed on always ends in a
  // NUL.
  char text[256] = {};
  if (!s.empty()) std::memcpy(text, s.data(), std::min<size_t>(s.size(), 255));
  return TextWidth_Graphics(Target_22, text);
}

// Drops characters from the end until the rest fits XLength_25, keeping at least 3. The whole line
// may not fit while the point lies at or past the end of what is shown. Then the last shown cell
// takes the character just before the point and the mark becomes an underline, so the end being
// typed stays visible.
void ComputeShown() {
  const std::string_view line = Line();
  DisString_26.assign(line);
  while (DisString_26.size() > 3 && Width(DisString_26) > XLength_25) DisString_26.pop_back();
  VerticalCursor_12 = true;
  if (line.size() > 2 && Width(line) > XLength_25 && Position_10 >= int32_t(DisString_26.size()) &&
      !DisString_26.empty()) {
    DisString_26.back() = line[size_t(Position_10 - 1)];
    VerticalCursor_12 = false;
  }
}

// Runs a drawing with the field's clipping, then puts the old clipping back.
template <typename F>
void Clipped(F draw) {
  GraphicsPortState state;
  SetPort_Graphics(Target_22, state);
  Port* port = PortOf_Graphics(Target_22);
  const Rect saved = port ? port->clipRect : Rect{};
  if (port) SetClip_Painter(*port, ClipRect);
  draw();
  if (port) SetClip_Painter(*port, saved);
  EndPort_Graphics(Target_22, state);
}

// Below the colour threshold, or with fewer than 2 bit planes, the selection shows as inverted
// text on white; otherwise it shows the highlight colour behind the text.
void Highlight(bool on) {
  if (on && (ColorLessThanThreshold_Graphics(HiliteColor_Graphics) || GetBitplanes_Graphics(Target_22) < 2)) {
    SetRGBBackColor_Graphics(Target_22, White_Graphics);
    SetInvertedText_Graphics(Target_22, true);
  } else {
    SetRGBBackColor_Graphics(Target_22, on ? HiliteColor_Graphics : White_Graphics);
    SetInvertedText_Graphics(Target_22, false);
  }
}

// Draws the shown part in the given colour, highlighting the background only when asked and the
// line is selected as a whole. ReadGraphics draws in white before each change to erase the old
// text, then in black.
void DrawGraphicsLine(const RGBColor& color, bool highlight) {
  ComputeShown();
  char text[256] = {};
  std::memcpy(text, DisString_26.data(), DisString_26.size());
  Clipped([&] {
    Highlight(highlight && !CursorMode_14);
    SetRGBForeColor_Graphics(Target_22, color);
    Text_Graphics(Target_22, XStart_23, YStart_24, text);
    Highlight(false);
  });
}

// Places the mark a tenth of the text height below the start line. The bar sits at the width of
// the text before the point, moved left by one resolution step inside the line so it falls between
// characters. The underline covers the character at the point, or a blank at the end, and is
// pulled back within the field when it would overrun it.
void DrawMark(const RGBColor& color) {
  const std::string_view line = Line();
  double x0 = XStart_23 + Width(line.substr(0, size_t(Position_10)));
  const double d = TextHeight_8 / 10;
  const double y = YStart_24 - d;
  Clipped([&] {
    SetRGBForeColor_Graphics(Target_22, color);
    if (VerticalCursor_12) {
      if (Position_10 > 0 && Position_10 < AktInputLength_9) {
        double dx = 0, dy = 0;
        GetResolution_Graphics(Target_22, dx, dy);
        x0 -= dx;
      }
      Line_Graphics(Target_22, x0, y, x0, y + TextHeight_8);
    } else {
      const char at = Position_10 < AktInputLength_9 ? line[size_t(Position_10)] : ' ';
      const double w = Width(std::string_view(&at, 1));
      if (x0 + w > XStart_23 + XLength_25) x0 = XStart_23 + Width(DisString_26) - w;
      Line_Graphics(Target_22, x0, y, x0 + w, y);
    }
  });
  CursorVisible_4 = color == Black_Graphics;
}

void GraphLeft(int32_t n) { Position_10 = std::max(0, Position_10 - n); }
void GraphRight(int32_t n) { Position_10 = std::min(AktInputLength_9, Position_10 + n); }
void GraphRewrite() { Position_10 = AktInputLength_9; }

// A click inside the field places the insertion point at the nearest
// character boundary; a click outside ends the edit and goes back to the
// caller. A y-down window has a negative text height: the field then lies
// below the start point on the screen, which is above it in real values, so
// the test takes whichever of the two bounds is lower.
void GraphMouse() {
  const Event& e = theEvent_MacEnv;
  // Treats e.when as milliseconds and converts it to sixtieths, to compare with the double-click
  // deadline.
  const int64_t when = e.when * 60 / 1000;
  // A second click close enough in time and place selects the whole line and puts the point at its
  // end.
  if (when < MouseDoubleTime_3 && std::abs(e.where.h - MousePosition_2.h) <= kDoubleClickSlop &&
      std::abs(e.where.v - MousePosition_2.v) <= kDoubleClickSlop) {
    CursorMode_14 = false;
    Position_10 = AktInputLength_9;
    return;
  }
  MouseDoubleTime_3 = when + DoubleClickTicks_Events();
  double x = 0, y = 0;
  MouseButtons buttons = 0;
  const double low = std::min(YStart_24, YStart_24 + TextHeight_8);
  const double high = std::max(YStart_24, YStart_24 + TextHeight_8);
  // A failed ReadEvent_Mouse also counts as outside: the event goes back to the terminal to be
  // read again, and the edit ends.
  if (!ReadEvent_Mouse(Target_22, Target_22, x, y, buttons) || x < XStart_23 || x > XStart_23 + XLength_25 ||
      y < low || y > high) {
    ReadAgain_ANSITerm(Console_EditState);
    finished_13 = true;
    return;
  }
  CursorMode_14 = true;
  const std::string_view line = Line();
  const double offset = x - XStart_23;
  // Walks left from the end until the click lies right of the middle of the character before
  // Position_10. Example: with boundaries at 0, 8 and 16 and a click at 10, position 2 fails since
  // 10 is not beyond 12, and position 1 stops since 10 is beyond 4.
  Position_10 = AktInputLength_9;
  while (Position_10 > 0) {
    const double before = Width(line.substr(0, size_t(Position_10)));
    const double shorter = Width(line.substr(0, size_t(Position_10 - 1)));
    if (offset > (before + shorter) / 2) break;
    --Position_10;
  }
  // Records the place only for a single click; the double-click test compares against it.
  MousePosition_2 = e.where;
}

constexpr Actions kGraphicsFace{GraphLeft, GraphRight, LineInsert, LineReplace, LineRemove, LineRestore, GraphMouse,
                                GraphRewrite};

// ---- shared interpreter

void StoreHistory() {
  // Saves the whole 256-byte buffer, NUL included, into the current slot.
  std::memcpy(Stack_LineEditor[StackIndex_LineEditor], InputBuffer_LineEditor, sizeof InputBuffer_LineEditor);
}

// Saves the current line into its slot before moving, so up then down brings the edited line back;
// the index wraps round the ring.
void History(int32_t step) {
  StoreHistory();
  StackIndex_LineEditor = (StackIndex_LineEditor + step + kHistorySlots_LineEditor) % kHistorySlots_LineEditor;
  Face.restore(std::string_view(Stack_LineEditor[StackIndex_LineEditor]));
}

// deliverAgain hands the ending event back to the terminal so the caller reads it as well.
void Finish(bool deliverAgain) {
  finished_13 = true;
  if (deliverAgain) ReadAgain_ANSITerm(Console_EditState);
}

void Clear() { Face.restore({}); }

// Replaces the buffer named Edit.Paste with one holding the current line, then passes it to the
// clipboard. If the new buffer cannot be made, the old one is already gone and nothing is copied.
void CopyToPasteBuffer() {
  BufferHandle old = Lookup_Buffer("Edit.Paste");
  if (old) Delete_Buffer(old);
  TextBuffer buffer = Enter_Buffer("Edit.Paste", BufferOrganization::Text);
  if (!buffer) return;
  Append_BufferText(buffer, InputBuffer_LineEditor);
  PutPasteBuffer_ScrapUtil();
}

// Takes only the first record of the paste buffer and replaces a selected line with it. Otherwise
// it goes in at the point, restore cuts the result to kMaxLine, and the point moves back from the
// end to just after the pasted text. Example: "abcd" with the point at 2 and "XY" pasted gives
// "abXYcd", with after at 4, and goLeft(2) leaves the point at 4.
void Paste() {
  TextBuffer buffer = GetPasteBuffer_ScrapUtil();
  if (!buffer || RecordCount_BufferText(buffer) < 1) return;
  char record[257] = {};
  Get_BufferText(buffer, 1, record);
  const std::string_view pasted(record);
  if (!CursorMode_14) {
    CursorMode_14 = true;
    Face.restore(pasted);
    return;
  }
  const std::string_view line = Line();
  std::string joined(line.substr(0, size_t(Position_10)));
  joined.append(pasted);
  joined.append(line.substr(size_t(Position_10)));
  const int32_t after = int32_t(std::min<size_t>(size_t(Position_10) + pasted.size(), kMaxLine));
  Face.restore(joined);
  Face.goLeft(AktInputLength_9 - std::min(after, AktInputLength_9));
}

// Copy and cut need the line selected as a whole and otherwise do nothing. Cut then removes
// everything before the point, which is the whole line when the point is at its end.
void CarryOut(int32_t action) {
  if (action == kPaste) {
    Paste();
    return;
  }
  if (CursorMode_14) return;
  CursorMode_14 = true;
  CopyToPasteBuffer();
  if (action == kCut) Face.remove(Position_10);
}

// Removes the blanks just before the point, then the word before them, back to the previous blank
// or the line's start.
void DeleteWord() {
  int32_t i = Position_10;
  while (i > 0 && InputBuffer_LineEditor[i - 1] == ' ') --i;
  while (i > 0 && InputBuffer_LineEditor[i - 1] != ' ') --i;
  Face.remove(Position_10 - i);
}

// Printable characters replace a selected line; otherwise they insert or overwrite by mode,
// beeping when an insertion would pass MaxLength. Control characters end any selection and act as
// commands; unlisted ones do nothing more.
void Character(uint8_t c) {
  if (c >= 32) {
    if (!CursorMode_14) {
      CursorMode_14 = true;
      Clear();
      Face.insert(char(c));
    } else if (Inserting_LineEditor || Position_10 == AktInputLength_9) {
      if (AktInputLength_9 < MaxLength)
        Face.insert(char(c));
      else
        Beep_Alert();
    } else {
      Face.replace(char(c));
    }
    return;
  }
  CursorMode_14 = true;
  switch (c) {
    case 1: Inserting_LineEditor = !Inserting_LineEditor; break;
    case 4: Face.goLeft(1); break;
    case 5: Face.goRight(AktInputLength_9 - Position_10); break;
    case 6: Face.goRight(1); break;
    case 8: Face.goLeft(Position_10); break;
    case 9:
    // These end the edit without handing the key back.
    case 13: Finish(false); break;
    case 10: DeleteWord(); break;
    case 21:
    case 27: Face.remove(Position_10); break;
    case 23: Face.rewrite(); break;
    case 26: Face.restore(std::string_view(StartText)); break;
    default: break;
  }
}

// A queued cut, copy or paste is carried out in place of the event, which is dropped.
void Interpret(EventCode code, uint8_t character) {
  if (Action_16 != kNoAction) {
    const int32_t action = Action_16;
    Action_16 = kNoAction;
    CarryOut(action);
    return;
  }
  switch (code) {
    case kEvCharacter: Character(character); break;
    // Up and down step through the history ring.
    case kEvUp: History(-1); break;
    case kEvDown: History(1); break;
    case kEvLeft:
      // Left on a selected line goes to the start. Each arrow ends the selection.
      if (!CursorMode_14)
        Face.goLeft(Position_10);
      else if (Position_10 > 0)
        Face.goLeft(1);
      CursorMode_14 = true;
      break;
    case kEvRight:
      if (Position_10 < AktInputLength_9) Face.goRight(1);
      CursorMode_14 = true;
      break;
    case kEvDelete:
      if (!CursorMode_14 && DeleteAll_15)
        Clear();
      else
        Face.remove(1);
      CursorMode_14 = true;
      break;
    case kEvForwardDelete:
      if (!CursorMode_14 && DeleteAll_15) {
        Clear();
      } else if (Position_10 < AktInputLength_9) {
        Face.goRight(1);
        Face.remove(1);
      }
      CursorMode_14 = true;
      break;
    case kEvMouseDown:
    case kEvDoubleClick: Face.mouse(); break;
    default:
      // Keypad keys end the edit. Function keys and the events from kEvActivate to
      // kEvSuspendResume also end it and are handed back to be read again.
      if (code >= kEvKeypad0 && code <= kEvKeypadMultiply) Finish(false);
      else if (code >= kEvF1 && code <= kEvF15) Finish(true);
      else if (code >= kEvActivate && code <= kEvSuspendResume) Finish(true);
      break;
  }
}

// Resets the edit state, clamps MaxLength to 0..kMaxLine and keeps the start text, cut to
// kMaxLine, for control character 26. It then loads the text through the face, which leaves the
// point at its end; selectAll starts with the whole line selected.
void Begin(const Actions& face, StrRef text, int32_t maxLength, bool selectAll) {
  Editting_LineEditor = true;
  DeleteAll_15 = true;
  finished_13 = false;
  Action_16 = kNoAction;
  Face = face;
  MaxLength = std::clamp(maxLength, 0, kMaxLine);
  Position_10 = 0;
  AktInputLength_9 = 0;
  InputBuffer_LineEditor[0] = '\0';
  const std::string_view start = text.view().substr(0, size_t(kMaxLine));
  if (!start.empty()) std::memcpy(StartText, start.data(), start.size());
  StartText[start.size()] = '\0';
  CursorMode_14 = !selectAll;
  Face.restore(start);
}

// Saves the line into the current slot and moves to the next one. It then copies min(length,
// text.high) characters to the caller with a NUL after them; a negative text.high copies nothing.
void End(StrVar text) {
  StoreHistory();
  StackIndex_LineEditor = (StackIndex_LineEditor + 1) % kHistorySlots_LineEditor;
  const int32_t n = std::min(AktInputLength_9, text.high);
  if (n >= 0) {
    std::memcpy(text.chars, InputBuffer_LineEditor, size_t(n));
    if (n <= text.high) text.chars[n] = '\0';
  }
  CursorMode_14 = true;
  Editting_LineEditor = false;
}

// Reads one event without waiting; the filter sees it even when none came. The loop ends when
// nothing came and no more input can arrive.
void PollOnce() {
  LastKeyCode_LineEditor = kEvNone;
  LastKeyChar_LineEditor = 0;
  LastModifiers_LineEditor = 0;
  const bool got =
      NextEvent_ANSITerm(Console_EditState, LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
  FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
  if (got) {
    Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
  } else if (NoMoreInput()) {
    finished_13 = true;
  }
}

// The field starts at the terminal's cursor, read after its output is flushed.
void ReadTerminal(StrVar text, bool selectAll) {
  if (TerminalHandle t = Console_EditState) {
    Update_ANSITerm(t);
    FieldRow = t->row;
    FieldColumn = t->column;
  }
  LastCell = ' ';
  Begin(kTerminalFace, text, text.high, selectAll);
  while (!finished_13) PollOnce();
  End(text);
}

// Polls until an event comes, blinking the insertion mark meanwhile.
bool WaitForEvent() {
  DrawMark(Black_Graphics);
  BlinkTime_27 = Ticks() + CaretBlinkTicks_Events();
  for (;;) {
    LastKeyCode_LineEditor = kEvNone;
    LastKeyChar_LineEditor = 0;
    LastModifiers_LineEditor = 0;
    const bool got = NextEvent_ANSITerm(Console_EditState, LastKeyCode_LineEditor, LastKeyChar_LineEditor,
                                        LastModifiers_LineEditor);
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (got) break;
    if (NoMoreInput()) {
      DrawMark(White_Graphics);
      return false;
    }
    // Flips the mark each time the blink interval passes.
    if (Ticks() >= BlinkTime_27) {
      DrawMark(CursorVisible_4 ? White_Graphics : Black_Graphics);
      BlinkTime_27 = Ticks() + CaretBlinkTicks_Events();
    }
  }
  DrawMark(White_Graphics);
  return true;
}

void ReadGraphics(GraphicsWindow window, double x, double y, double width, StrVar text, int32_t maxLength,
                  const Rect& clipRect, bool selectAll) {
  if (!window) return;
  Target_22 = window;
  XStart_23 = x;
  YStart_24 = y;
  XLength_25 = width;
  ClipRect = clipRect;
  MouseDoubleTime_3 = 0;
  TextHeight_8 = TextHeight_Graphics(window);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  // A y0 above y1 in the scaling marks a y-down window, whose text height is then made negative.
  if (y0 > y1) TextHeight_8 = -TextHeight_8;
  Begin(kGraphicsFace, text, std::min(maxLength, text.high), selectAll);
  DrawGraphicsLine(Black_Graphics, true);
  while (!finished_13) {
    if (!WaitForEvent()) break;
    DrawGraphicsLine(White_Graphics, false);
    Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
    DrawGraphicsLine(Black_Graphics, true);
  }
  // Turns the highlight off within the field's clip before returning.
  Clipped([] { Highlight(false); });
  End(text);
}

}  // namespace

void InitModule_LineEditor() {
  Editting_LineEditor = false;
  Action_16 = kNoAction;
  Inserting_LineEditor = true;
  finished_13 = true;
  CursorMode_14 = true;
  DeleteAll_15 = true;
  DisplayLength_LineEditor = 79;
  LastKeyCode_LineEditor = kEvConsumed;
  LastKeyChar_LineEditor = 0;
  LastModifiers_LineEditor = 0;
  VerticalCursor_12 = true;
  FilterProc_LineEditor = DummyFilter_LineEditor;
  std::memset(Stack_LineEditor, 0, sizeof Stack_LineEditor);
  StackIndex_LineEditor = 0;
}

void ReadString_LineEditor(StrVar text) { ReadTerminal(text, false); }

void ReadClearString_LineEditor(StrVar text) { ReadTerminal(text, true); }

// Reads with keys taken from the editor's input, the start text selected and delete keys not
// clearing it. Any code above kEvForwardDelete abandons the edit: no history is saved, text keeps
// its old contents, and LastKeyCode_LineEditor holds that code for the caller.
void ReadEditorString_LineEditor(StrVar text) {
  TerminalHandle t = Console_EditState;
  if (t) {
    Update_ANSITerm(t);
    FieldRow = t->row;
    FieldColumn = t->column;
  }
  LastCell = ' ';
  Begin(kTerminalFace, text, text.high, true);
  DeleteAll_15 = false;
  CursorOn_ANSITerm(t);
  bool abandoned = false;
  while (!finished_13) {
    uint8_t code = 0, modifiers = 0;
    char character = 0;
    InputKey_EditDisplay(code, character, modifiers);
    LastKeyCode_LineEditor = code;
    LastKeyChar_LineEditor = uint8_t(character);
    LastModifiers_LineEditor = modifiers;
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (LastKeyCode_LineEditor > kEvForwardDelete) {
      abandoned = true;
      break;
    }
    if (LastKeyCode_LineEditor == kEvNone && NoMoreInput()) break;
    Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
  }
  if (abandoned) {
    CursorMode_14 = true;
    Editting_LineEditor = false;
  } else {
    End(text);
  }
  // Turns inverted text off in the editor's window on every way out.
  SetInvertedText_Graphics(Window_EditState, false);
}

void ReadGraphicsString_LineEditor(GraphicsWindow window, double x, double y, double width, StrVar text,
                                   int32_t maxLength, const Rect& clipRect) {
  ReadGraphics(window, x, y, width, text, maxLength, clipRect, false);
}

void ReadClearGraphicsString_LineEditor(GraphicsWindow window, double x, double y, double width, StrVar text,
                                        int32_t maxLength, const Rect& clipRect) {
  ReadGraphics(window, x, y, width, text, maxLength, clipRect, true);
}

// Queued until the next event that reaches Interpret during an edit.
void DoCopy_LineEditor() { Action_16 = kCopy; }
void DoCut_LineEditor() { Action_16 = kCut; }
void DoPaste_LineEditor() { Action_16 = kPaste; }

// Default filter, which leaves each event as it is.
void DummyFilter_LineEditor(EventCode&, uint8_t&, ModifierSet&) {}
