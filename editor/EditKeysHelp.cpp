// The key-assignment window of EditKeys: shown over the editor until a key
// or a click.
#include <algorithm>
#include <string>

#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditState.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"

namespace {

constexpr int32_t kUpdate = 54;
constexpr int32_t kActivate = 53;
constexpr int32_t kDeactivate = 52;

// Left column of the help screen, one entry per row 1 to 21; HelpRow pairs entry i with keypad row
// i.
constexpr const char* kKeys[21] = {
    "Editor Key Assignments:",
    "",
    "Control/H  Beginning of line",
    "Control/J  Delete previous word",
    "Control/U  Delete to beginning of line",
    "Control/W  Rewrite screen",
    "",
    "GOLD C     Clear paste buffer",
    "GOLD D     Delete buffer",
    "GOLD E     Set edit buffer",
    "GOLD F     Find",
    "GOLD L     Learn macro",
    "GOLD M     toggle: one / Multi windows",
    "GOLD R     Read from a buffer",
    "GOLD S     Stop learning macro",
    "GOLD T     Toggle: fix / align TAB",
    "GOLD W     Write to a buffer",
    "GOLD X     Execute macro",
    "F1         Paste line",
    "F2         Cut line",
    "F3         Copy line",
};

// Keypad picture, 37 characters wide, drawn to the right of the key list; each key cell spans
// three rows between the "+--" rules.
constexpr const char* kKeypad[21] = {
    "+--------+--------+--------+--------+", "|        |  help  | fndnxt |  del l |",
    "|  gold  |        |        |        |", "|        | FndSel |  FIND  |  UND L |",
    "+--------+--------+--------+--------+", "|  back  | section| append |  del w |",
    "|        |        |        |        |", "| no gold|  ----  | REPLACE|  UND W |",
    "+--------+--------+--------+--------+", "| advance| backup |   cut  |  del c |",
    "|        |        |        |        |", "| BOTTOM |   TOP  |  PASTE |  UND C |",
    "+--------+--------+--------+--------+", "|  word  |   eol  |  char  |  enter |",
    "|        |        |        |        |", "|CHNGCASE| DEL EOL| SPECINS|        |",
    "+-----------------+--------+        +", "|      line       | select |        |",
    "|                 |        |        |", "|    OPEN LINE    |  RESET |  SUBS  |",
    "+-----------------+--------+--------+",
};

// Rows 22 to 28 of the help screen, below the key list and keypad.
constexpr const char* kMouse[7] = {
    "  ",
    "Mouse:     single  click   position cursor and remove text selection",
    "           double  click   select word",
    "           triple  click   select line",
    "           shift + click   expand text selection",
    "           drag            expand text selection",
    "           click or drag   in first or last line will scroll screen up or down.",
};

// Row of "GOLD T" in kKeys. FIX at column 21 and ALIGN at column 27 land on "fix" and "align" in
// that row, because text starts at column 2 (string indices 19 and 25).
constexpr int32_t kTabRow = 16;

// Expects 1 <= row <= 28. Rows up to 21 pad the key text to 42 columns and append the keypad row,
// 42 + 37 = 79 characters; for example row 3 gives "Control/H  Beginning of line", spaces, then "|
// gold  |...". Later rows come from kMouse[row - 22].
std::string HelpRow(int32_t row) {
  if (row <= 21) {
    std::string text = kKeys[row - 1];
    text.resize(42, ' ');
    return text + kKeypad[row - 1];
  }
  return kMouse[row - 22];
}

// Clears the window and writes only as many rows as the window height allows. The current tab mode
// is then overdrawn in highlight, the prompt goes on the message line, and Update shows it all.
void DrawHelp(TerminalHandle terminal) {
  SetSize_ANSITerm(terminal);
  SGR_ANSITerm(terminal, kRenditionNormal);
  EDc_ANSITerm(terminal);
  for (int32_t row = 1; row <= 28; ++row) {
    if (row > WindowHeight_EditState) break;
    std::string text = HelpRow(row);
    // 79 is the width of a full key-plus-keypad row, so longer mouse lines are cut to the same
    // width.
    if (text.size() > 79) text.resize(79);
    CUP_ANSITerm(terminal, row, 2);
    Write_ANSITerm(terminal, StrRef(text));
  }
  SGR_ANSITerm(terminal, kRenditionHighlight);
  // The highlighted word is drawn only when its row is inside the window.
  if (kTabRow <= WindowHeight_EditState) {
    if (FixHorizontalTab_EditState) {
      CUP_ANSITerm(terminal, kTabRow, 21);
      Write_ANSITerm(terminal, StrRef("FIX"));
    } else {
      CUP_ANSITerm(terminal, kTabRow, 27);
      Write_ANSITerm(terminal, StrRef("ALIGN"));
    }
  }
  StartMessage_ANSITerm(terminal);
  Write_ANSITerm(terminal, StrRef(" Strike any key or click the mouse to continue... "));
  EndMessage_ANSITerm(terminal);
  SGR_ANSITerm(terminal, kRenditionNormal);
  Update_ANSITerm(terminal);
}

}  // namespace

// The repeat count is ignored.
void Help_EditKeys(int32_t) {
  if (Console_EditState != nullptr) CursorHide_ANSITerm(Console_EditState);
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();

  // Placement is clipped once, shifted 10 down and 12 right from the clipped corner, and given its
  // fixed 424 by 576 size again before a second clip. For example, a corner at 0,0 becomes 10,12
  // to 434,588.
  WindowParameters placement{0, 0, 424, 576, 22, 10};
  ClipToActiveScreen_ModWindow(placement);
  // Window event codes: an update redraws the help text, and activation changes are ignored so
  // that they do not close the window.
  placement.top = static_cast<int16_t>(placement.top + 10);
  placement.left = static_cast<int16_t>(placement.left + 12);
  placement.bottom = static_cast<int16_t>(placement.top + 424);
  placement.right = static_cast<int16_t>(placement.left + 576);
  ClipToActiveScreen_ModWindow(placement);
  GraphicsWindow window = Create_ModWindow(0, placement, 4, StrRef("Editor Key Assignment"), true, true, true);
  if (window == nullptr) return;
  TerminalHandle terminal = Create_ANSITerm(false, window);
  // If the terminal cannot be made, the window is removed so nothing is left on screen.
  if (terminal == nullptr) {
    Remove_ModWindow(window);
    return;
  }

  // The editor's console and window sizes are saved here and put back below, so the editor sees
  // the same terminal and dimensions after the help window is gone.
  TerminalHandle console = Console_EditState;
  const int32_t width = WindowWidth_EditState;
  const int32_t height = WindowHeight_EditState;
  const int32_t band = WindowBandSize_EditState;
  const CursorShape shape = GetCursorShape_Mouse();
  // While help is shown, the help terminal is the console.
  Console_EditState = terminal;
  SetArrowCursor_Mouse();
  DrawHelp(terminal);
  for (;;) {
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    // No event yet: keep waiting unless the environment has ended or has no more input.
    if (!NextEvent_ANSITerm(terminal, code, character, modifiers)) {
      // A scripted desktop that has run dry can never close the window.
      if (Terminated_MacEnv || InputExhausted_MacEnv()) break;
      continue;
    }
    // Codes below 2 and activation changes do not end help.
    if (code < 2 || code == kActivate || code == kDeactivate) continue;
    if (code == kUpdate) {
      DrawHelp(terminal);
      continue;
    }
    // Any other event, such as a key or a click, closes the window.
    break;
  }
  SetCursorShape_Mouse(shape);
  Console_EditState = console;
  WindowWidth_EditState = width;
  WindowHeight_EditState = height;
  WindowBandSize_EditState = band;
  Close_ANSITerm(terminal);
  Remove_ModWindow(window);
  // After the console is restored, the edit buffer is set up again so that its text replaces what
  // the help window covered.
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
}
