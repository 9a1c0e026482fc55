// The commands of EditKeys that work with the search string and with named
// text buffers.
#include <algorithm>
#include <string>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Encode.h"
#include "base/Strings.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"
#include "shell/ScrapUtil.h"

namespace {

// Key codes returned by the text prompt: keypads 4 and 5 also set the search direction in Find,
// and Enter ends a buffer name.
constexpr uint8_t kKeypad4 = 11;
constexpr uint8_t kKeypad5 = 12;
constexpr uint8_t kEnter = 17;

// Stores 0 in the undo record; most commands here call it so that a later undo does not act on the
// earlier edit.
void ForgetUndoI() { Store_EditUndo(0); }

// Reads a buffer name on the message line; FALSE when the command ends.
bool InquireName(const char* prompt, char (&name)[256]) {
  // Returns false when the prompt is abandoned, when the name is ended by anything but Enter or a
  // typed carriage return, or when the name is empty.
  name[0] = '\0';
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  if (!InquireText_EditDisplay(StrRef::FromC(prompt), name, code, character, modifiers)) return false;
  if (code != kEnter && !(code == 2 && character == '\r')) {
    Message_EditDisplay(StrRef("Name must be terminated with RETURN or ENTER"));
    return false;
  }
  return name[0] != '\0';
}

void MessageWithName(const char* text, const char* name) {
  char message[256];
  Assign_Strings(message, StrRef::FromC(text));
  Concat_Strings(message, StrRef::FromC(name));
  Message_EditDisplay(message);
}

// The number reader stops at the first character after the digits; a line
// number must be nothing else.
bool IsWholeNumber(StrRef text) {
  const std::string_view s = text.view();
  // Allows one leading sign, then needs at least one digit and nothing else. "+12" passes; "-", ""
  // and "12a" fail.
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int32_t SearchLength() { return Length_Strings(SearchString_EditState); }

}  // namespace

void Find_EditKeys(int32_t n) {
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  // The text is read straight into the shared search string, so a later FindNext uses it too.
  if (!InquireText_EditDisplay(StrRef("Find: "), SearchString_EditState, code, character, modifiers)) return;
  if (SearchString_EditState[0] == '\0') return;
  // Other terminating keys keep the current direction.
  if (code == kKeypad5) Forward_EditState = false;
  if (code == kKeypad4) Forward_EditState = true;
  FindNext_EditKeys(n);
}

// Three cases: no string gives a message; line mode treats the string as a line number; otherwise
// it searches up to n times.
void FindNext_EditKeys(int32_t n) {
  if (SearchString_EditState[0] == '\0') {
    Message_EditDisplay(StrRef("No search string"));
  } else if (DoSearchLine_EditState) {
    int32_t number = 0;
    if (IsWholeNumber(SearchString_EditState) && Integer_Encode(SearchString_EditState, number) == -1 && number > 0) {
      // A number past the end goes to the last line: the cursor stays in the text.
      MoveCursor_EditDisplay(std::min(number, std::max(LineCount_EditUtility(), 1)), 1);
    } else {
      Message_EditDisplay(StrRef("False line number"));
    }
  } else {
    int32_t found = 0;
    while (found < n && FindString_EditUtility(SearchString_EditState)) ++found;
    if (found < n) {
      Message_EditDisplay(StrRef("Search string not found"));
      // A running macro stops on a failed search; the screen is redrawn unless the macro was
      // already updating it.
      if (TraceState_EditState == TraceState::Executing) {
        TraceState_EditState = TraceState::Idle;
        if (!TraceUpdate_EditState) NewDisplay_EditDisplay();
      }
    }
  }
  // The undo record is cleared after every case, including after the messages.
  ForgetUndoI();
}

void FindSelection_EditKeys(int32_t n) {
  ForgetUndoI();
  if (!SelectActive_EditState || EditBuffer_EditState == nullptr) {
    Message_EditDisplay(StrRef("No select active "));
    return;
  }
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  const std::string line = LineText_EditUtility(sl);
  if (line.empty()) {
    Message_EditDisplay(StrRef("Selection is empty"));
    return;
  }
  const size_t from = std::min<size_t>(std::max(sc - 1, 0), line.size());
  // The clamp keeps to between from and the line length, so substr never fails.
  const size_t to = sl == el ? std::clamp<size_t>(std::max(ec - 1, 0), from, line.size()) : line.size();
  Assign_Strings(SearchString_EditState, StrRef(line.substr(from, to - from)));
  CancelSelection_EditKeys();
  // The cursor is placed past the selected text in the search direction, so the search does not
  // find the selection itself.
  if (Forward_EditState) {
    MoveCursor_EditDisplay(el, ec);
  } else {
    MoveCursor_EditDisplay(sl, sc);
  }
  // Line mode is turned off for this search, so the text is not taken as a line number; it is
  // restored afterwards.
  const bool lineMode = DoSearchLine_EditState;
  DoSearchLine_EditState = false;
  FindNext_EditKeys(n);
  DoSearchLine_EditState = lineMode;
}

void Replace_EditKeys(int32_t n) {
  ForgetUndoI();
  // With a selection, the range from the cursor to the mark is deleted and the paste buffer is
  // inserted n times.
  if (SelectActive_EditState) {
    SelectActive_EditState = false;
    Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
    InsertBuffer_EditKeys(GetPasteBuffer_ScrapUtil(), n);
    return;
  }
  // Without a selection, the cursor must be at the search string, or nothing happens.
  if (!AtString_EditUtility(SearchString_EditState)) return;
  TextBuffer paste = GetPasteBuffer_ScrapUtil();
  const int32_t length = SearchLength();
  for (int32_t i = 0; i < n; ++i) {
    int32_t line, column;
    // Each round deletes the search string's length in characters forward from the cursor, then
    // inserts the paste buffer once.
    CharsForward_EditUtility(length, line, column);
    Delete_EditDisplay(line, column);
    InsertBuffer_EditKeys(paste, 1);
  }
}

void Substitute_EditKeys(int32_t n) {
  ForgetUndoI();
  // n counts replacements. After each one, the next occurrence is found in the current direction,
  // and the loop stops early when there is none.
  if (!AtString_EditUtility(SearchString_EditState)) return;
  while (n > 0) {
    Replace_EditKeys(1);
    if (!AtString_EditUtility(SearchString_EditState) && !FindString_EditUtility(SearchString_EditState)) return;
    --n;
  }
}

void Read_EditKeys(int32_t n) {
  char name[256];
  if (!InquireName("Read from buffer: ", name)) return;
  BufferHandle buffer = Lookup_Buffer(name);
  if (buffer == nullptr) {
    MessageWithName("Could not open buffer: ", name);
    return;
  }
  // Unlike the other commands, it stores 1 in the undo record before inserting, rather than
  // clearing it.
  Store_EditUndo(1);
  InsertBuffer_EditKeys(buffer, n);
}

void Write_EditKeys(int32_t n) {
  ForgetUndoI();
  // A selection whose mark is at the cursor is empty and is refused.
  if (!SelectActive_EditState ||
      (SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState)) {
    Message_EditDisplay(StrRef("No select range"));
    return;
  }
  char name[256];
  if (!InquireName("Write to buffer: ", name)) return;
  // The named buffer is opened or created, and the selected range is written into it n times.
  TextBuffer buffer = Enter_Buffer(name, BufferOrganization::Text);
  if (buffer == nullptr) {
    MessageWithName("Could not create buffer: ", name);
    return;
  }
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  for (int32_t i = 0; i < n; ++i) BufferWrite_EditUtility(buffer, sl, sc, el, ec);
  // The selection is dropped after writing. The display is redrawn except during a macro run that
  // is not updating the screen.
  SelectActive_EditState = false;
  if (TraceState_EditState != TraceState::Executing || TraceUpdate_EditState) NewDisplay_EditDisplay();
}
