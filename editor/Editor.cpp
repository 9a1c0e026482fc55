/*
 * Turns each editor event into an editing command. ProcessCommand_Editor sends window and mouse
 * events to MacEvent. For keys, it tracks the gold prefix and the repeat count typed after it,
 * then passes the key to GoldKey or PlainKey, which call the matching EditKeys routine with
 * Count_2 as the count. GoldSet_4, Count_2 and DoRepeatCount_5 carry the prefix state from one
 * event to the next, so a count typed after gold is used by the next non-digit key. The macro
 * commands only set the trace state, entry index and repeat count that MacroStop_Editor counts
 * down. Edit_Editor and EditLoop_Editor are the loops that read events and feed them in.
 */
#include "editor/Editor.h"

#include <algorithm>
#include <string>

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"
#include "platform/Desktop.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"
#include "shell/ScrapUtil.h"
#include "shell/Shell.h"

namespace {

// TRUE after the gold key until the next key that is not a count digit. ProcessCommand_Editor
// clears it before running that key, so a gold command never sees it set.
bool GoldSet_4 = false;
// Repeat count handed to every command. It is set back to 1 by each event that arrives with gold
// off.
int32_t Count_2 = 0;
// TRUE once a digit has been typed after gold. The first digit then replaces the count instead of
// appending to it, and the key after the digits runs as a plain key, not a gold one.
bool DoRepeatCount_5 = false;
// Runs of the macro still to go, decremented by MacroStop_Editor at each end of the macro.
int32_t MacroRepeatCount_3 = 0;

// Digits beyond this are ignored so that the count cannot overflow.
constexpr int32_t kMaxCount = 99999999;

// Clears the prefix state. Count_2 becomes 1 again at the next event with gold off, so leaving it
// 0 here has no effect on a command.
void InitModule_24() {
  GoldSet_4 = false;
  DoRepeatCount_5 = false;
  Count_2 = 0;
}

void Message(const std::string& text) { Message_EditDisplay(StrRef(text)); }

// Calls Select_EditKeys only when no selection is active, so repeated shift moves keep the first
// anchor.
void StartSelection() {
  if (!SelectActive_EditState) Select_EditKeys(1);
}

// Home, End and the page keys drop an active selection unless shift is held; with shift, the move
// keeps the selection open.
void CancelSelectionUnlessShift(ModifierSet modifiers) {
  if (!(modifiers & kModShift) && SelectActive_EditState) Reset_EditKeys(1);
}

// Builds a message naming the event code, the character and each modifier held, so that an unbound
// key can be identified from the screen.
void InvalidKey(EventCode code, uint8_t character, ModifierSet modifiers) {
  std::string text = "Invalid key: " + std::to_string(code) + ", " + std::to_string(character);
  if (modifiers & kModCommand) text += ", command";
  if (modifiers & kModShift) text += ", shift";
  if (modifiers & kModCapsLock) text += ", cap";
  if (modifiers & kModOption) text += ", option";
  if (modifiers & kModControl) text += ", control";
  if (text.size() > 79) text.resize(79);
  Message(text);
}

void InvalidGold() { Message("Invalid key following GOLD"); }

// Maps an arrow key and its modifiers to a cursor command with Count_2. Up and down have their own
// routines. Left and right set Forward_EditState to the arrow's way for the call, so commands that
// read the direction follow the arrow. The direction saved on entry is put back at the end, so the
// user's set direction survives.
void InterpretCursorKeys(EventCode code, ModifierSet modifiers) {
  const bool forward = Forward_EditState;
  const bool control = modifiers & kModControl;
  const bool option = modifiers & kModOption;
  const bool shift = modifiers & kModShift;
  switch (code) {
    case kEvUp:
      if (shift) {
        StartSelection();
        ArrowUp_EditKeys(Count_2);
      } else {
        MoveUp_EditKeys(Count_2);
      }
      break;
    case kEvDown:
      if (option) {
        ToNextLine_EditKeys(Count_2);
      } else if (shift) {
        StartSelection();
        ArrowDown_EditKeys(Count_2);
      } else {
        MoveDown_EditKeys(Count_2);
      }
      break;
    // Any other code is taken as left or right; only kEvRight counts as right, and the callers
    // pass nothing else here.
    default: {
      const bool right = code == kEvRight;
      Forward_EditState = right;
      // Control-right calls EOL_EditKeys and control-left ToNextLine_EditKeys, both run with the
      // direction of the arrow.
      if (control) {
        if (right) {
          EOL_EditKeys(Count_2);
        } else {
          ToNextLine_EditKeys(Count_2);
        }
      } else if (option) {
        Word_EditKeys(Count_2);
      } else if (shift) {
        StartSelection();
        if (right) {
          ArrowRight_EditKeys(Count_2);
        } else {
          ArrowLeft_EditKeys(Count_2);
        }
      } else if (right) {
        MoveRight_EditKeys(Count_2);
      } else {
        MoveLeft_EditKeys(Count_2);
      }
    }
  }
  // Restores the direction after every branch, including up and down, which never change it.
  Forward_EditState = forward;
}

void CopyLine() {
  const int32_t last = std::max(LineCount_EditUtility(), 1);
  if (CursorLine_EditState < last) {
    Assign_Strings(DeletedLine_EditState, StrRef(LineText_EditUtility(CursorLine_EditState)));
    DeletedLineCR_EditState = true;
    MoveCursor_EditDisplay(CursorLine_EditState + 1, 1);
  } else {
    const std::string text = LineText_EditUtility(last);
    Assign_Strings(DeletedLine_EditState, StrRef(text));
    DeletedLineCR_EditState = false;
    MoveCursor_EditDisplay(last, static_cast<int32_t>(text.size()) + 1);
  }
}

// Runs Section_EditKeys in the given direction and restores Forward_EditState, so page up and page
// down leave the user's direction alone.
void Section(bool forward) {
  const bool saved = Forward_EditState;
  Forward_EditState = forward;
  Section_EditKeys(Count_2);
  Forward_EditState = saved;
}

// Control characters map to editing commands, and any other code below 32 is reported as invalid.
// Codes 32 and above are inserted with Count_2 as the count.
void PlainCharacter(uint8_t character, ModifierSet modifiers) {
  switch (character) {
    case 8:
      MoveToBOL_EditKeys(Count_2);
      return;
    case 9:
      // Option flips the tab alignment for this one call only and flips it back afterwards.
      if (modifiers & kModOption) {
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
        HorizontalTab_EditKeys(Count_2);
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      } else {
        HorizontalTab_EditKeys(Count_2);
      }
      return;
    case 10:
      DeletePrevWord_EditKeys(Count_2);
      return;
    case 13:
      Return_EditKeys(Count_2);
      return;
    case 21:
      DeleteBOL_EditKeys(Count_2);
      return;
    case 23:
      Rewrite_EditKeys(Count_2);
      return;
    case 27:
      if (modifiers & kModOption) {
        DeleteEOL_EditKeys(Count_2);
      } else {
        DeleteBOL_EditKeys(Count_2);
      }
      return;
    // Codes 28 and 29 only switch DoSearchLine_EditState off and on; they move nothing.
    case 28:
      DoSearchLine_EditState = false;
      return;
    case 29:
      DoSearchLine_EditState = true;
      return;
    default:
      if (character < 32) {
        InvalidKey(kEvCharacter, character, modifiers);
      } else {
        InsertCharacter_EditKeys(static_cast<char>(character), Count_2);
      }
  }
}

// Both delete keys take the selection first; option deletes a word and
// control brings the last deleted word back, whichever way the key deletes.
void DeleteKey(ModifierSet modifiers, void (*word)(int32_t), void (*single)(int32_t)) {
  if (SelectActive_EditState) {
    DeleteSelection_EditUndo();
  } else if (modifiers & kModOption) {
    word(Count_2);
  } else if (modifiers & kModControl) {
    UndeleteWord_EditKeys(Count_2);
  } else {
    single(Count_2);
  }
}

// Handles keys when gold is off. Codes 7 to 16 and the keypad codes call the plain command bound
// to them. kEvF1 and the two codes after it work on whole lines with a count of 1, whatever
// Count_2 is. Any unlisted code is reported by InvalidKey.
void PlainKey(EventCode code, uint8_t character, ModifierSet modifiers) {
  switch (code) {
    case kEvCharacter:
      PlainCharacter(character, modifiers);
      return;
    case kEvUp:
    case kEvDown:
    case kEvLeft:
    case kEvRight:
      InterpretCursorKeys(code, modifiers);
      return;
    case 7:
      ToNextLine_EditKeys(Count_2);
      return;
    case 8:
      Word_EditKeys(Count_2);
      return;
    case 9:
      EOL_EditKeys(Count_2);
      return;
    case 10:
      Char_EditKeys(Count_2);
      return;
    case 11:
      SetForward_EditKeys(Count_2);
      return;
    case 12:
      SetBackwards_EditKeys(Count_2);
      return;
    case 13:
      Cut_EditKeys(Count_2);
      return;
    case 14:
      InsertionPoint_EditDisplay();
      return;
    case 15:
      Section_EditKeys(Count_2);
      return;
    case 16:
      Append_EditKeys(Count_2);
      return;
    // Enter opens a selection and option-Enter resets it; both then redraw the insertion point.
    case kEvEnter:
      if (modifiers & kModOption) {
        Reset_EditKeys(Count_2);
      } else {
        Select_EditKeys(Count_2);
      }
      InsertionPoint_EditDisplay();
      return;
    case kEvKeypadMinus:
      DeleteWord_EditKeys(Count_2);
      return;
    case kEvKeypadPlus:
      DeleteChar_EditKeys(Count_2);
      return;
    case kEvKeypadPoint:
      Select_EditKeys(Count_2);
      InsertionPoint_EditDisplay();
      return;
    case kEvKeypadEquals:
      Help_EditKeys(Count_2);
      return;
    case kEvKeypadDivide:
      FindNext_EditKeys(Count_2);
      return;
    case kEvKeypadMultiply:
      DeleteLine_EditKeys(Count_2);
      return;
    case kEvF1:
      UndeleteLine_EditKeys(1);
      return;
    // Moves to column 1 before DeleteLine_EditKeys, so the deletion starts at the line's beginning
    // wherever the cursor was.
    case kEvF1 + 1:
      MoveToBOL_EditKeys(1);
      DeleteLine_EditKeys(1);
      return;
    case kEvF1 + 2:
      CopyLine();
      return;
    case kEvHome:
      CancelSelectionUnlessShift(modifiers);
      Top_EditKeys(Count_2);
      return;
    case kEvEnd:
      CancelSelectionUnlessShift(modifiers);
      Bottom_EditKeys(Count_2);
      return;
    case kEvPageUp:
      CancelSelectionUnlessShift(modifiers);
      Section(false);
      return;
    case kEvPageDown:
      CancelSelectionUnlessShift(modifiers);
      Section(true);
      return;
    case kEvHelp:
      Help_EditKeys(Count_2);
      return;
    case kEvDelete:
      DeleteKey(modifiers, DeletePrevWord_EditKeys, Rubout_EditKeys);
      return;
    case kEvForwardDelete:
      DeleteKey(modifiers, DeleteWord_EditKeys, DeleteChar_EditKeys);
      return;
    default:
      InvalidKey(code, character, modifiers);
  }
}

// Handles gold followed by a character. Punctuation and letters of either case name commands, and
// T toggles tab alignment and reports it. Digits and character 27 never arrive here, because
// ProcessCommand_Editor takes them first for the count. Any other character is reported as an
// invalid gold key.
void GoldCharacter(uint8_t character) {
  switch (character) {
    case '!':
      Undo_EditKeys(Count_2);
      return;
    case '#':
      CopyToPaste_EditKeys(Count_2);
      return;
    case '$':
      CutThenPaste_EditKeys(Count_2);
      return;
    case '@':
      CutToPaste_EditKeys(Count_2);
      return;
    case 'C':
    case 'c':
      Clear_EditKeys(Count_2);
      return;
    case 'F':
    case 'f':
      Find_EditKeys(Count_2);
      return;
    case 'L':
    case 'l':
      MacroLearn_Editor();
      return;
    case 'R':
    case 'r':
      Read_EditKeys(Count_2);
      return;
    case 'S':
    case 's':
      MacroStop_Editor();
      return;
    case 'T':
    case 't':
      FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      Message(FixHorizontalTab_EditState ? "Align TAB: OFF." : "Align TAB: ON.");
      return;
    case 'W':
    case 'w':
      Write_EditKeys(Count_2);
      return;
    case 'X':
    case 'x':
      MacroExecute_Editor(Count_2);
      return;
    default:
      InvalidGold();
  }
}

// Handles gold followed by a non-character key; the arrows behave as they do without gold. Code 14
// does nothing. Codes in the kEvF1 to kEvF15 range, except code 35, get their own message, and
// other unlisted codes are invalid gold keys.
void GoldKey(EventCode code, uint8_t character, ModifierSet modifiers) {
  switch (code) {
    case kEvCharacter:
      GoldCharacter(character);
      return;
    case kEvUp:
    case kEvDown:
    case kEvLeft:
    case kEvRight:
      InterpretCursorKeys(code, modifiers);
      return;
    case 7:
      OpenLine_EditKeys(Count_2);
      return;
    case 8:
      ChangeCase_EditKeys(Count_2);
      return;
    case 9:
      DeleteEOL_EditKeys(Count_2);
      return;
    case 10:
      SpecialInsert_EditKeys(Count_2);
      return;
    case 11:
      Bottom_EditKeys(Count_2);
      return;
    case 12:
      Top_EditKeys(Count_2);
      return;
    case 13:
      Paste_EditKeys(Count_2);
      return;
    case 14:
      return;
    case 16:
      Replace_EditKeys(Count_2);
      return;
    case kEvEnter:
      Substitute_EditKeys(Count_2);
      return;
    case kEvKeypadMinus:
      UndeleteWord_EditKeys(Count_2);
      return;
    case kEvKeypadPlus:
      UndeleteChar_EditKeys(Count_2);
      return;
    case kEvKeypadPoint:
      Reset_EditKeys(Count_2);
      InsertionPoint_EditDisplay();
      return;
    case kEvKeypadEquals:
      FindSelection_EditKeys(Count_2);
      return;
    case kEvKeypadDivide:
      Find_EditKeys(Count_2);
      return;
    case kEvKeypadMultiply:
      UndeleteLine_EditKeys(Count_2);
      return;
    default:
      if (code >= kEvF1 && code <= kEvF15 && code != 35) {
        Message("Undefined function key with GOLD.");
      } else {
        InvalidGold();
      }
  }
}

// Classes of characters for the word a double click selects.
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Selects the word around the cursor column after a double click. It scans left from the click to
// find the start and right to find the end. Digits switch the scan into number mode, where '.'
// joins the word, and on the right an apostrophe joins it too; letters, '_' and bytes of 128 and
// above switch number mode off. Example: in "x = 3.14;" a click on '1' (column 7) scans left over
// '.' to stop at the blank, giving start 5, and right over '1' and '4' to stop at ';', selecting
// "3.14".
void SelectWord() {
  if (SelectActive_EditState) Reset_EditKeys(1);
  const std::string s = LineText_EditUtility(CursorLine_EditState);
  const int32_t length = static_cast<int32_t>(s.size());
  // Clamps the click to 1..length+1, so a click past the line end starts the scan just after the
  // last character.
  const int32_t click = std::clamp(CursorColumn_EditState, 1, length + 1);
  auto at = [&](int32_t column) { return static_cast<uint8_t>(s[column - 1]); };
  // A click on the point of a number starts in number mode.
  bool number = click > 1 && click - 1 <= length && IsDigit(at(click - 1));
  int32_t start = 1;
  // Skips columns past the end and stops at the first character that cannot belong to the word.
  // start stays 1 when the scan reaches the line's beginning.
  for (int32_t column = click; column >= 1; --column) {
    if (column > length) continue;
    const uint8_t c = at(column);
    if (IsDigit(c)) {
      number = true;
    } else if (IsLetter(c) || c == '_' || c >= 128) {
      number = false;
    } else if (!(c == '.' && number)) {
      start = column + 1;
      break;
    }
  }
  int32_t end = click;
  // An apostrophe under the click never extends a number, so a click on a quote ends the selection
  // just before it.
  const bool clickOnQuote = click <= length && at(click) == '\'';
  for (; end <= length; ++end) {
    const uint8_t c = at(end);
    bool go;
    // '^' continues a word in either mode on the right, though the left scan stops at it.
    if (IsDigit(c) || IsLetter(c) || c == '^' || c == '_') {
      go = true;
    } else if (c == '\'') {
      go = number && !clickOnQuote;
    } else if (c == '.') {
      go = number;
    } else if (c >= 128) {
      go = !number;
    } else {
      go = false;
    }
    if (!go) break;
  }
  SelectLine_EditState = CursorLine_EditState;
  SelectColumn_EditState = start;
  // A click on a separator selects nothing and leaves the cursor there.
  SelectActive_EditState = end > start;
  // With a selection, the cursor goes to its end, and the start set above is the anchor.
  MoveCursor_EditDisplay(CursorLine_EditState, SelectActive_EditState ? end : click);
  // Redraws from column 1 up to one past the farther of end and click, which covers both the new
  // highlight and the old cursor place.
  Redraw_EditDisplay(CursorLine_EditState, 1, CursorLine_EditState, std::max(end, click) + 1);
}

// TRUE only for a nonzero window that equals the desktop window of the editor's own window.
bool OwnWindow(int32_t window) {
  return window != 0 && Window_EditState != nullptr && window == GetMacWindow_ModWindow(Window_EditState);
}

// The window of the event being handled: that of the last mouse or window
// event (codes 48 to 58 and 60), none for the others.
int32_t EventWindow(EventCode code) {
  return (code >= kEvMouseDown && code <= kEvResized) || code == kEvClose ? FoundWindow_ANSIEvents : 0;
}

// Handles mouse and window events. Clicks act only in the editor's own window, while a drag
// repositions the cursor wherever it comes from. The other cases hand the window to the
// EditUtility routines.
bool MacEvent(EventCode code, ModifierSet modifiers, uint8_t character) {
  const int32_t window = EventWindow(code);
  switch (code) {
    case kEvMouseDown:
      if (OwnWindow(window)) {
        // Shift-click opens a selection at the old cursor, a command-click keeps an active one,
        // and a plain click drops it. Then the clicked terminal cell becomes the cursor place.
        if (modifiers & kModShift) {
          StartSelection();
        } else if (!(modifiers & kModCommand) && SelectActive_EditState) {
          Reset_EditKeys(1);
        }
        MessageClear_EditDisplay();
        int32_t row = 0, column = 0;
        GetMouseCUP_ANSITerm(Console_EditState, row, column);
        Position_EditKeys(row, column);
      }
      return true;
    case kEvDoubleClick:
      if (OwnWindow(window)) {
        SelectWord();
        MessageClear_EditDisplay();
      }
      return true;
    case kEvTripleClick:
      // Selects the whole line. The anchor goes to column 1, then the cursor goes to the start of
      // the next line, or to the end of the last line so a final line without a line end is
      // covered.
      if (OwnWindow(window)) {
        if (SelectActive_EditState) Reset_EditKeys(1);
        DoMoveCursor_EditDisplay(CursorLine_EditState, 1, 0);
        Select_EditKeys(1);
        const int32_t last = std::max(LineCount_EditUtility(), 1);
        if (CursorLine_EditState < last) {
          DoMoveCursor_EditDisplay(CursorLine_EditState + 1, 1, 1);
        } else {
          DoMoveCursor_EditDisplay(last, static_cast<int32_t>(LineText_EditUtility(last).size()) + 1, 1);
        }
      }
      return true;
    case kEvDrag: {
      int32_t row = 0, column = 0;
      GetMouseCUP_ANSITerm(Console_EditState, row, column);
      if (!SelectActive_EditState && !(modifiers & kModCommand)) {
        const bool still = column == CursorColumn_EditState && ((row == 1 && FirstLine_EditState == 1) ||
                                                                FirstLine_EditState + row >= LineCount_EditUtility());
        if (still) return true;
        StartSelection();
      }
      Position_EditKeys(row, column);
      return true;
    }
    case kEvDeactivate:
      ActivateWindow_EditUtility(window, false);
      return true;
    case kEvActivate:
      ActivateWindow_EditUtility(window, true);
      return false;
    case kEvUpdate:
      UpdateMacWindow_EditUtility(window);
      return true;
    case kEvFrontClick:
      ProcessingKeyWindow_ANSITerm = false;
      BringToFront_EditUtility(window);
      return false;
    case kEvResized:
      if (OwnWindow(window)) {
        // After a resize, the buffer is set up again, the scroll bars follow if the shell hook is
        // installed, and the cursor position is recomputed.
        SetupBuffer_EditUtility(EditBuffer_EditState, true, false, false);
        if (InstalledShellHooks_ANSIEvents().resizeScrollBars) {
          InstalledShellHooks_ANSIEvents().resizeScrollBars(Console_EditState);
        }
        ResetCursorPosition_EditDisplay();
      }
      return true;
    case kEvClose:
      CloseFrontWindow_EditUtility();
      return true;
    case kEvSuspendResume:
      // A nonzero character activates the window and zero deactivates it.
      if (window != 0) ActivateWindow_EditUtility(window, character != 0);
      return true;
    default:
      return true;
  }
}

}  // namespace

void Initialize_Editor() {
  EditBuffer_EditState = nullptr;
  Console_EditState = static_cast<TerminalHandle>(RootTerminal_Shell);
  ListConsole_EditState = nullptr;
  WindowBandSize_EditState = 1;
  TabInterval_EditState = 3;
  FixHorizontalTab_EditState = false;
  SearchString_EditState[0] = '\0';
  DoSearchLine_EditState = false;
  DeletedChar_EditState[0] = '\0';
  DeletedCharCR_EditState = false;
  DeletedWord_EditState[0] = '\0';
  DeletedWordCR_EditState = false;
  DeletedLine_EditState[0] = '\0';
  DeletedLineCR_EditState = false;
  MessageActive_EditState = false;
  ShowLineNumbers_EditState = false;
  TraceState_EditState = TraceState::Idle;
  TraceLimit_EditState = 0;
  TraceUpdate_EditState = true;
  Initialize_EditUndo();
  Initialize_EditUtility();
  InstallScrollBarHooks_EditDisplay();
}

void EditShell_Editor() {
  InitModule_24();
  GetPasteBuffer_ScrapUtil();
  if (StartupProc_Shell != nullptr) StartupProc_Shell();
}

// Runs before each event. It updates the pointer shape and drops the undo history when it belongs
// to a buffer other than the current one. Window and mouse events, except the collapsed and shown
// codes, go to MacEvent and cancel any gold prefix.
bool ProcessCommand_Editor(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  SetCursor_Editor();
  if (UndoOwner_EditUndo != EditBuffer_EditState) ClearUndo_EditUndo();
  if (code == kEvNone || code == kEvConsumed) return true;
  if (code >= kEvMouseDown && code <= kEvSuspendResume && code != kEvCollapsed && code != kEvShown) {
    const bool result = MacEvent(code, modifiers, character);
    if (Console_EditState != nullptr) CursorShow_ANSITerm(Console_EditState);
    GoldSet_4 = false;
    return result;
  }
  // Without gold, each key starts from a count of 1; with gold on, the count typed so far stays.
  if (!GoldSet_4) {
    Count_2 = 1;
    DoRepeatCount_5 = false;
  }
  MessageClear_EditDisplay();
  // The keypad clear key and kEvF1 + 10 both press gold. Pressing gold again while it is on clears
  // DoRepeatCount_5, so the next digit starts a new count, while a gold command would still get
  // the old one.
  if (code == kEvKeypadClear || code == kEvF1 + 10) {
    GoldSet_4 = true;
    DoRepeatCount_5 = false;
    return true;
  }
  if (GoldSet_4 && code == kEvCharacter && character >= '0' && character <= '9') {
    if (!DoRepeatCount_5) Count_2 = 0;
    DoRepeatCount_5 = true;
    // Adds the digit only while the result stays within kMaxCount. With 99999999, counts up to
    // 9999999 take one more digit and larger ones ignore it.
    if (Count_2 <= (kMaxCount - 9) / 10) Count_2 = Count_2 * 10 + (character - '0');
    Message("Repeat count: " + std::to_string(Count_2));
    return true;
  }
  // Character 27 after gold cancels the prefix and its count without running anything.
  if (GoldSet_4 && code == kEvCharacter && character == 27) {
    GoldSet_4 = false;
    Message("Repeat count cancelled");
    return true;
  }
  // Once digits have been typed, the next key runs as a plain key with that count. Example: gold,
  // 1, 2, right arrow calls MoveRight_EditKeys with 12.
  if (GoldSet_4 && DoRepeatCount_5) GoldSet_4 = false;
  if (GoldSet_4) {
    GoldSet_4 = false;
    GoldKey(code, character, modifiers);
  } else {
    PlainKey(code, character, modifiers);
  }
  if (Console_EditState != nullptr) CursorShow_ANSITerm(Console_EditState);
  return true;
}

void Edit_Editor(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  for (;;) {
    char key = 0;
    // Stores the key as unsigned, so codes of 128 and above stay positive.
    InputKey_EditDisplay(code, key, modifiers);
    character = static_cast<uint8_t>(key);
    // A finished program, or a scripted desktop that ran dry, ends the loop.
    if (code == kEvNone && (Terminated_MacEnv || InputExhausted_MacEnv())) return;
    if (!ProcessCommand_Editor(code, character, modifiers)) return;
  }
}

// Restarts Edit_Editor after each FALSE from ProcessCommand_Editor, so activate and front-click
// events come back here and editing resumes. Only an empty event at the end of input leaves the
// loop.
void EditLoop_Editor() {
  InitModule_24();
  HideLogo_MacEnv();
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
  InsertionPoint_EditDisplay();
  for (;;) {
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    Edit_Editor(code, character, modifiers);
    if (code == kEvNone) return;
  }
}

bool IsGold_Editor() { return GoldSet_4; }

// Starts recording at entry 0. Undo is cleared first, as it is in every macro command.
void MacroLearn_Editor() {
  ClearUndo_EditUndo();
  TraceState_EditState = TraceState::Learning;
  TraceEntry_EditState = 0;
  Message("Learning a macro ...");
}

void MacroExecute_Editor(int32_t count) {
  ClearUndo_EditUndo();
  // Refuses to run a macro while one is being learnt, and steps TraceEntry_EditState back by one,
  // never below 0.
  if (TraceState_EditState == TraceState::Learning) {
    Message("Macro execution not allowed in macro definition.  Ignored.");
    TraceEntry_EditState = std::max(TraceEntry_EditState - 1, 0);
    return;
  }
  if (TraceLimit_EditState <= 0) {
    Message("No macro defined.");
    return;
  }
  // A count of 0 runs nothing, so a self-repeating macro cannot run for ever.
  if (count < 1) return;
  // Replays from entry 0 count times; MacroStop_Editor counts the runs down.
  TraceState_EditState = TraceState::Executing;
  TraceEntry_EditState = 0;
  MacroRepeatCount_3 = count;
}

// While learning, the current entry becomes the macro's length. While executing, each call ends
// one run. With MacroRepeatCount_3 at 3, the first two calls leave 2 and 1 and restart at entry 0;
// the third sees 1 and goes idle, which makes three runs.
void MacroStop_Editor() {
  ClearUndo_EditUndo();
  switch (TraceState_EditState) {
    case TraceState::Learning:
      TraceState_EditState = TraceState::Idle;
      TraceLimit_EditState = TraceEntry_EditState;
      Message("Stop learning a macro.");
      return;
    case TraceState::Executing:
      if (MacroRepeatCount_3-- <= 1) {
        TraceState_EditState = TraceState::Idle;
      } else {
        TraceEntry_EditState = 0;
      }
      return;
    case TraceState::Idle:
      Message("No macro definition in progress.");
      return;
  }
}

void SetCursor_Editor() {
  bool over = false;
  // Tests the pointer only when the editor's window is in front and ContentRect_Desktop returns 0.
  // The global point is made relative to the content's top-left and compared with the console's
  // region, with the left and top edges inclusive.
  if (Console_EditState != nullptr && Window_EditState != nullptr) {
    const int32_t window = GetMacWindow_ModWindow(Window_EditState);
    Rect content;
    if (window != 0 && FrontWindow_Desktop() == window && ContentRect_Desktop(window, content) == 0) {
      const EventPoint global = Pointer_Desktop();
      const int32_t h = global.h - content.left;
      const int32_t v = global.v - content.top;
      const Rect& area = Console_EditState->regionRect;
      over = h >= area.left && h < area.right && v >= area.top && v < area.bottom;
    }
  }
  if (over) {
    SetEditCursor_Mouse();
  } else {
    SetArrowCursor_Mouse();
  }
}

// Reads the current directory and takes in the clipboard, and returns empty strings, 0 and FALSE
// in the other outputs.
void StartupMessage_Editor(char (&directory)[256], char (&first)[256], char (&second)[256], int32_t& number,
                           bool& flag) {
  GetDirectory_IOFiles(directory);
  GetPasteBuffer_ScrapUtil();
  first[0] = '\0';
  second[0] = '\0';
  number = 0;
  flag = false;
}
