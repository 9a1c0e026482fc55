// A headless desktop on the virtual clock with the dialog toolkit started and
// a demo dialog holding one item of every kind. Tests drive it the way macros
// address windows: by the dialog's identifier and an item's name; events are
// scripted and taken through the toolkit's own poll.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/ToolkitStart.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditState.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/KeyMap.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace demo {

// Item numbers of the demo dialog.
enum : int32_t {
  // Numbering starts at 1 because the fixture's item lookup runs from 1 to the item count and
  // returns 0 for a name it does not find; Items has kCount + 1 slots so each number indexes it
  // directly.
  kOK = 1,
  kSwitch,
  kRadioA,
  kRadioB,
  kCheck,
  kMulti,
  kLabel,
  kFramedText,
  kFramedNumber,
  kFramedBool,
  kVolts,
  kBoth,
  kName,
  kRange,
  kFramedList,
  kPlot,
  kCanvas,
  kUser,
  kPaneA,
  kPaneB,
  kGain,
  // The count is the last item number, 21, and sizes both Items and the record; an item added
  // after kGain needs kCount moved with it.
  kCount = kGain,
};

// Each SetUp restores these defaults by assigning Values{}; the items read and write them through
// the pointers given in Open.
struct Values {
  uint8_t ok = 0;
  uint8_t on = 0;
  uint8_t radio = 0;
  uint8_t check = 0;
  uint16_t multi = 0;
  double number = 0.0125;
  uint8_t flag = 1;
  double volts = 0.0125;
  uint8_t both = 0;
  // The edit field is given 31 characters of this buffer, leaving one byte for the terminating
  // null.
  char name[32] = "cell";
  uint8_t range = 1;
  uint8_t framedRange = 0;
  uint8_t paneA = 1;
  uint8_t paneB = 0;
  int16_t gain = 5;
};

// Inline globals give one instance across test files, and their static storage keeps the pointers
// into V valid while the dialog is open.
inline DialogRecord Dialog;
inline DialogItemPtr Items[kCount + 1];
inline Values V;
inline std::vector<std::string> Calls;

// Tests compare Calls as a whole, so the order of notes is the order in which the handlers ran.
inline void Note(const char* what) { Calls.emplace_back(what); }

// Passed to Initialize_ModDialog as its fill callback; the two panes below get the same rectangle.
inline void Fill() {
  DialogRecord& d = Dialog;
  using K = ItemKind;
  FillTextField_ModDialogUt(d, kOK, K::Button, "OK", true, "OK", 10, 40, 70, 24);
  FillTextField_ModDialogUt(d, kSwitch, K::Switch, "Power", true, "Power", 90, 40, 80, 24);
  FillTextField_ModDialogUt(d, kRadioA, K::RadioButton, "ModeA", true, "Mode A", 180, 30, 90, 16);
  FillTextField_ModDialogUt(d, kRadioB, K::RadioButton, "ModeB", true, "Mode B", 180, 50, 90, 16);
  FillTextField_ModDialogUt(d, kCheck, K::CheckBox, "Filter", true, "Filter", 280, 40, 90, 16);
  FillTextField_ModDialogUt(d, kMulti, K::MultiCheck, "Channels", true, "", 10, 76, 80, 16);
  FillTextField_ModDialogUt(d, kLabel, K::Text, "Label", false, "Holding:", 100, 76, 70, 16);
  FillTextField_ModDialogUt(d, kFramedText, K::FramedText, "Status", false, "idle", 180, 76, 90, 18);
  FillTextField_ModDialogUt(d, kFramedNumber, K::FramedNumber, "Rs", false, "Rs ", 280, 76, 110, 18);
  FillTextField_ModDialogUt(d, kFramedBool, K::FramedBool, "Flag", false, "", 10, 110, 60, 18);
  FillTextField_ModDialogUt(d, kVolts, K::Drag, "Volts", true, "", 80, 110, 110, 18);
  FillTextField_ModDialogUt(d, kBoth, K::Drag2, "Both", true, "<>", 200, 110, 30, 18);
  FillTextField_ModDialogUt(d, kName, K::EditText, "Name", true, "", 240, 110, 150, 18);
  FillTextField_ModDialogUt(d, kRange, K::List, "Range", true, "", 10, 144, 120, 18);
  FillTextField_ModDialogUt(d, kFramedList, K::FramedList, "Source", false, "", 140, 144, 100, 18);
  FillTextField_ModDialogUt(d, kPlot, K::Offscreen, "Plot", false, "", 10, 250, 120, 60);
  FillTextField_ModDialogUt(d, kCanvas, K::GWindow, "Canvas", false, "", 140, 250, 120, 60);
  FillTextField_ModDialogUt(d, kUser, K::User, "Marker", true, "user item", 270, 250, 120, 60);
  FillTextField_ModDialogUt(d, kPaneA, K::Pane, "PageA", true, "Page A", 250, 144, 70, 18);
  FillTextField_ModDialogUt(d, kPaneB, K::Pane, "PageB", true, "Page B", 320, 144, 70, 18);
  FillTextField_ModDialogUt(d, kGain, K::Drag, "Gain", true, "", 260, 174, 100, 18);
  FillPaneRect_ModDialogUt(d, kPaneA, 250, 140, 36);
  FillPaneRect_ModDialogUt(d, kPaneB, 250, 140, 36);
}

// The "-" entry in the Range list acts as a separator that stepping with the list keys jumps over.
inline void Lists() {
  CreateMenuList_ModDialogUt(Dialog, kRange, " nA");
  for (const char* e : {"10", "100", "-", "1000"}) AddListItem_ModDialogUt(Dialog, kRange, StrRef::FromC(e));
  CreateMenuList_ModDialogUt(Dialog, kFramedList, "");
  for (const char* e : {"Stim", "Test"}) AddListItem_ModDialogUt(Dialog, kFramedList, StrRef::FromC(e));
}

// Returns false, yet the one-click test still expects the guard and the action after "check", so
// this answer does not stop execution.
inline bool CheckItem(int32_t) {
  Note("check");
  return false;
}
// Codes below 2 are not noted; a poll without an event passes code 0, which is why that test finds
// Calls empty.
inline void Before(EventCode& c, uint8_t&, ModifierSet&) {
  if (c >= 2) Note("before");
}
inline void NotProcessed(EventCode&, uint8_t&, ModifierSet&) { Note("not-processed"); }
inline void After(EventCode& c, uint8_t&, ModifierSet&) {
  if (c >= 2) Note("after");
}
// Returning true lets the item's action run; in the one-click test "action" follows "guard".
inline bool Guard(int32_t) {
  Note("guard");
  return true;
}
inline void Action() { Note("action"); }

// The program draws its user items itself.
inline void DrawUser(int32_t item) {
  // Draws the item's text first, then frames the item's rectangle in the dialog window's port.
  DrawNewText_ModDialog(item, 0);
  Port& port = *PortOf_Graphics(Dialog.Window);
  FrameRect_Painter(port, ToRect_ModDialogTools(Dialog.Items[item]->Rect));
}

// Opens the demo dialog; attaches values the way window modules do after
// the dialog opened.
inline bool Open(const char* idName = "D", int32_t top = 200) {
  if (!InitializeRecord_ModDialogUt(Dialog, Items, false, true, "Demo", "Demo Dialog", 3, 12, kCount, 100, top + 260,
                                    400, 260, 900))
    return false;
  // Fill and Lists run inside initialisation; a false result makes Open fail, and OpenDemo's
  // assertion then stops the test.
  if (!Initialize_ModDialog(Dialog, 0, Fill, Lists, false, true, true, true, false, StrRef::FromC(idName)))
    return false;
  DialogRecord& d = Dialog;
  // Only the check, before, not-processed, after and guard handlers are set; the other slots stay
  // null.
  SetProcs_ModDialog(d, CheckItem, nullptr, nullptr, nullptr, Before, NotProcessed, After, nullptr, nullptr, nullptr,
                     Guard);
  FillProcField_ModDialogUt(d, kOK, &V.ok, Action, nullptr);
  FillProcField_ModDialogUt(d, kSwitch, &V.on, Action, nullptr);
  FillProcField_ModDialogUt(d, kRadioA, &V.radio, Action, nullptr);
  FillProcField_ModDialogUt(d, kRadioB, &V.radio, Action, nullptr);
  // Both radio buttons share V.radio; this value makes the two choices store different numbers,
  // ModeB 0 and ModeA 1 in the tests.
  d.Items[kRadioB]->RadioValue = 1;
  FillProcField_ModDialogUt(d, kCheck, &V.check, Action, nullptr);
  FillProcField_ModDialogUt(d, kMulti, &V.multi, Action, nullptr);
  // Clicking the third box stores 4 in V.multi, one bit per box.
  d.Items[kMulti]->Digits = 4;
  FillProcField_ModDialogUt(d, kFramedNumber, &V.number, nullptr, nullptr);
  FillDragField_ModDialogUt(d, kFramedNumber, " m\xBD", 1, ItemValueType::Double, 12, 2, 0, 0, 0, 1000, false, 0);
  FillProcField_ModDialogUt(d, kFramedBool, &V.flag, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kVolts, &V.volts, Action, nullptr);
  // Entries are in millivolts against a stored value in volts: "12.5" stores 0.0125, and "999"
  // stops at the upper limit 0.2.
  FillDragField_ModDialogUt(d, kVolts, " mV", 1, ItemValueType::Double, 10, 2, 0.001, -0.2, 0.2, 1000, false, 0);
  FillProcField_ModDialogUt(d, kBoth, &V.both, Action, nullptr);
  // Drag2 drives two other items, Gain first and Volts second.
  d.Items[kBoth]->FirstDrag = kGain;
  d.Items[kBoth]->SecondDrag = kVolts;
  // The edit buffer and the item's value are the same array, so typed text lands directly in
  // V.name.
  FillEdittextField_ModDialogUt(d, kName, V.name, 31);
  FillProcField_ModDialogUt(d, kName, V.name, Action, nullptr);
  FillProcField_ModDialogUt(d, kRange, &V.range, Action, nullptr);
  FillProcField_ModDialogUt(d, kFramedList, &V.framedRange, nullptr, nullptr);
  FillProcField_ModDialogUt(d, kUser, nullptr, Action, nullptr);
  d.Items[kUser]->DrawProc = DrawUser;
  FillProcField_ModDialogUt(d, kPaneA, &V.paneA, Action, nullptr);
  FillProcField_ModDialogUt(d, kPaneB, &V.paneB, Action, nullptr);
  // Pane 1 belongs to PageA and holds only the Gain item; pane 2 belongs to PageB.
  SetPaneOwner_ModDialogUt(d, 1, kPaneA);
  SetPaneOwner_ModDialogUt(d, 2, kPaneB);
  SetPaneRange_ModDialogUt(d, 1, kGain, kGain);
  FillProcField_ModDialogUt(d, kGain, &V.gain, Action, nullptr);
  // Read by analogy with Volts, this sets a 16-bit integer between 1 and 100, shown without a
  // unit.
  FillDragField_ModDialogUt(d, kGain, "", 0, ItemValueType::Int16, 6, 1, 1, 1, 100, 1, true, 0);
  // Code 13, a carriage return, makes the return key press OK; option-f toggles the Filter box.
  SetCommandKey_ModDialogUt(d, kOK, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(d, kCheck, kEvCharacter, 'f', kModOption, false, true);
  // Making PageA active shows its pane, which holds the Gain field.
  SetActivePane_ModDialog(&d, kPaneA);
  return true;
}

}  // namespace demo

class DialogFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    // Dialog is a static global, so clearing it stops state from one test from reaching the next.
    ClearRecord_ModDialogUt(demo::Dialog);
    demo::V = demo::Values{};
    demo::Calls.clear();
  }
  void TearDown() override { CloseDesk_DialogTest(); }

  std::vector<std::string> NotebookLines() { return NotebookLines_DialogTest(list); }

  // The dialog and item the way macro lines address them.
  static DialogPtr DialogById(const char* idName) {
    // The walk starts after the root, which only heads the list of open dialogs.
    for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
      if (std::strcmp(d->IdName, idName) == 0) return d;
    return nullptr;
  }
  static int32_t ItemByName(DialogPtr d, const char* name) {
    for (int32_t i = 1; d && i <= d->ItemCount; ++i)
      if (std::strcmp(d->Items[i]->Name, name) == 0) return i;
    return 0;
  }
  static DialogItem& Item(const char* idName, const char* name) {
    DialogPtr d = DialogById(idName);
    return *d->Items[ItemByName(d, name)];
  }

  // Global position of a point inside an item (fractions of its width and height).
  static EventPoint PointOf(const char* idName, const char* name, double fx = 0.5, double fy = 0.5) {
    DialogPtr d = DialogById(idName);
    const DialogItem& it = *d->Items[ItemByName(d, name)];
    // Example: for an item 70 wide, fx 0.5 gives left + 35; the int32_t cast truncates the
    // fraction.
    Point p{it.Rect.left + int32_t((it.Rect.right - it.Rect.left) * fx),
            it.Rect.top + int32_t((it.Rect.bottom - it.Rect.top) * fy)};
    // Script clicks take screen positions, so the item-local point is converted through the
    // dialog's port.
    LocalToGlobal_Painter(*PortOf_Graphics(d->Window), p);
    return {p.h, p.v};
  }

  // Script lines gather until the loop runs, so they arrive in the order given.
  void Script(const std::string& text) { pending += text; }
  void Submit() {
    // Nothing is run for an empty script; otherwise a failed script fails the test with the
    // runner's error text.
    if (pending.empty()) return;
    std::string error;
    ASSERT_TRUE(RunScript_Headless(pending, error)) << error;
    pending.clear();
  }
  void Click(const char* idName, const char* name, double fx = 0.5, double fy = 0.5, const char* mods = "") {
    const EventPoint p = PointOf(idName, name, fx, fy);
    // Modifier names follow the coordinates on the same script line.
    Script("wait 600\nclick " + std::to_string(p.h) + " " + std::to_string(p.v) + " " + mods + "\n");
  }
  void Type(const std::string& text) { Script("type " + text + "\n"); }
  void Key(const std::string& name, const std::string& mods = "") { Script("key " + name + " " + mods + "\n"); }

  // Polls the main loop until the script has run out and nothing is pending.
  int32_t RunLoop(int32_t limit = 400) {
    Submit();
    int32_t taken = 0;
    // The limit caps the loop at 400 polls; it stops early only once input is exhausted and the
    // button is up, so a held drag keeps the loop polling.
    while (limit-- > 0) {
      if (DoPoll_ModDialogLoop(true))
        ++taken;
      else if (InputExhausted_MacEnv() && !Button_Desktop())
        break;
    }
    return taken;
  }

  // Opens the demo dialog and lets the start-up events pass.
  void OpenDemo(const char* idName = "D") {
    ASSERT_TRUE(demo::Open(idName));
    // The active dialog and terminal are set directly so the start-up events are read through this
    // dialog's terminal.
    ActiveDialogPtr_6 = &demo::Dialog;
    ActiveTerminal_5 = demo::Dialog.Terminal;
    BringToFront_ModDialog(&demo::Dialog);
    RunLoop();
    // Cleared after the start-up events so each test sees only the calls its own events cause.
    demo::Calls.clear();
  }

  // Notebook text buffer, opened with the desk and read by NotebookLines.
  TextBuffer list = nullptr;
  // Script text waiting for Submit.
  std::string pending;
};
