// The instructions the user follows before the external connection tests:
// the "ExternalTest" dialog with the cables to plug, and the alert of the
// test-DAC sample-and-hold test.
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestUt.h"

namespace {

// Item numbers of the dialog: Done 1, Cancel 2, the "Connect:" text 3, and the connection lines
// from 4 on; kMaxItems is 8, and items is indexed by item number, so it has 9 entries.
enum : int32_t { kDone = 1, kCancel, kInstruction, kFirstLine, kMaxItems = kInstruction + 5 };

// Shared by TestAlert_Y5TestUt and the callbacks it hands to the dialog; Fill reads lines, so
// lines must be filled before the dialog is initialized.
DialogRecord dialog;
DialogItemPtr items[kMaxItems + 1];
std::vector<std::string> lines;
uint8_t doneValue = 0, cancelValue = 0;
bool finished = false, accepted = false;

// True when GetBoardToSet_Y5Panel maps the active board to a lower number, e.g. active board 5
// mapped to 1; board 2 mapped to 2 gives false.
bool SecondRack() {
  const int32_t board = State_Y5Types.ActiveBoard;
  return GetBoardToSet_Y5Panel(board) < board;
}

// Only the texts, x, bottom and width vary between items; height 18 and the other trailing
// arguments are the same for every item.
void Define(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
            int32_t width) {
  FillItemField_ModDialogUt(dialog, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, width,
                            18, 0, 14, 12, 1, 0, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void Fill() {
  Define(kDone, ItemKind::Button, "Done", "Done", 220, 170, 80);
  Define(kCancel, ItemKind::Button, "Cancel", "Cancel", 40, 170, 80);
  Define(kInstruction, ItemKind::Text, "Instruction", "Connect:", 25, 30, 320);
  // Lines are named "Line1", "Line2", … and stacked 20 apart from bottom 50, so the third line
  // sits at 90.
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string name = "Line" + std::to_string(n + 1);
    Define(kFirstLine + int32_t(n), ItemKind::Text, name.c_str(), lines[n].c_str(), 45, 50 + 20 * int32_t(n), 320);
  }
}

// Setting finished ends the ModalDialog_ModDialogLoop loop, which watches it by reference;
// accepted records which button ended it.
void PressDone() {
  accepted = true;
  finished = true;
}
void PressCancel() {
  accepted = false;
  finished = true;
}

// E.g. ActiveBoard 1 and SelectorPosition 3 on a Ymp5N with selectors give "External Test: 2.
// Amplifier, 3. Probe".
std::string Title() {
  std::string title = "External Test";
  if (IsYmp5N_Y5Base) title += ": " + std::to_string(State_Y5Types.ActiveBoard + 1) + ". Amplifier";
  if (MaxSelectors_Y5Base > 0) title += ", " + std::to_string(State_Y5Types.SelectorPosition) + ". Probe";
  return title;
}

}  // namespace

// Returns true at once when four boards are active, false when the dialog cannot be built, and
// otherwise whether the user pressed Done.
bool TestAlert_Y5TestUt(int32_t left, int32_t top) {
  const int32_t boards = GetActiveY5Boards_Y5Panel();
  if (boards == 4) return true;
  // With two racks the user must know which one the cables go to.
  if (SecondRackBoards_Y5Base > 0) IdentifyActiveRack_Y5TestUt();
  // Saved here and restored after the dialog, which switches to the arrow cursor.
  const CursorShape cursor = GetCursorShape_Mouse();
  const bool secondRack = SecondRack();
  lines.clear();
  // Empty lines are dropped, so the item count below covers only lines that are shown.
  for (const std::string& line :
       ConnectionLines_Y5TestUt(AmplKind_Y5Base, boards, GetBoardToSet_Y5Panel(State_Y5Types.ActiveBoard),
                                secondRack))
    if (!line.empty()) lines.push_back(line);
  const std::string title = Title();
  ClearRecord_ModDialogUt(dialog);
  // Three fixed items plus one per line, e.g. two lines give 5 items.
  const int32_t count = kInstruction + int32_t(lines.size());
  if (!InitializeRecord_ModDialogUt(dialog, items, false, false, StrRef::FromC(title.c_str()),
                                    StrRef::FromC("ExternalTest"), Helvetica_Graphics, 12, count, left, top + 180,
                                    340, 180, 1) ||
      !Initialize_ModDialog(dialog, 0, Fill, NoProc_ModDialogUt, false, false, true, true, true,
                            StrRef::FromC("ExternalTest"))) {
    // The record is cleared on failure, so the next call starts from an empty record.
    ClearRecord_ModDialogUt(dialog);
    return false;
  }
  FillProcField_ModDialogUt(dialog, kDone, &doneValue, PressDone, nullptr);
  FillProcField_ModDialogUt(dialog, kCancel, &cancelValue, PressCancel, nullptr);
  // Return (13) presses Done and Escape (27) presses Cancel.
  SetCommandKey_ModDialogUt(dialog, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(dialog, kCancel, kEvCharacter, 27, 0, true, true);
  SetArrowCursor_Mouse();
  Beep_Alert();
  // Reset before the loop; a finished flag left over from the last run would otherwise end the
  // dialog at once.
  finished = accepted = false;
  ModalDialog_ModDialogLoop(&dialog, finished);
  Shutdown_ModDialog(dialog);
  SetCursorShape_Mouse(cursor);
  // Whoever listens to the bench's instructions learns which cables are on.
  std::string instruction = "Connect:";
  for (const std::string& line : lines) instruction += "\r" + line;
  TellAnswered_Alert(StrRef(std::string_view(instruction)), StrRef(accepted ? "Done" : "Cancel"));
  return accepted;
}

bool TestDacSH_Alert_Y5TestUt() {
  // Only amplifier kinds 3 and 4 get this alert; every other kind passes without asking.
  if (AmplKind_Y5Base != 3 && AmplKind_Y5Base != 4) return true;
  Beep_Alert();
  const std::string text = TestDacSHText_Y5TestUt(SecondRack());
  // Done is the third button, so the result is true only when Choice_Alert returns 3.
  return Choice_Alert(StrRef::FromC(text.c_str()), StrRef::FromC("Cancel"), StrRef::FromC(""),
                      StrRef::FromC("Done"), 3) == 3;
}
