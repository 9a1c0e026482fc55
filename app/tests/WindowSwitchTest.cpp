// The window switch list: every slot of the Windows menu reaches its own
// window, function keys go to the lowest slot that has them, the popups stop
// at the first free slot, and a window that does not exist yet says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "base/Strings.h"

namespace {

// Record fills this, one name per switch; it outlives each test, so SetUp empties it.
std::vector<std::string> switched;

void Record(Entry_WindowSwitch& e) { switched.emplace_back(e.name); }

class WindowSwitch : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    InitModule_WindowSwitch();
    switched.clear();
  }
  // Names slots 0 to count - 1 "Window <slot>", with no dialog record and Record as the switch
  // procedure, so each switch shows up in `switched` under its slot's name.
  void Fill(int32_t count) {
    for (int32_t slot = 0; slot < count; ++slot) {
      const std::string name = "Window " + std::to_string(slot);
      SetSwitchProc_WindowSwitch(slot, StrRef(name), nullptr, Record);
    }
  }
};

TEST_F(WindowSwitch, EveryMenuEntryReachesItsOwnSlot) {
  Fill(kSlots_WindowSwitch);
  MenuHandle windows = 0;
  CreateMenu_ModMenus(windows, "Windows");
  AppendSwitchMenu_WindowSwitch(windows);
  AppendMenu_ModMenus(windows);
  // In a menu made empty, the switch entries begin at item 1.
  ASSERT_EQ(FirstSwitchItem_WindowSwitch, 1);
  // A menu holds 31 entries: slots 0..30 have theirs, among them 24..30,
  // which once all switched to slot 0's window.
  for (int32_t slot = 0; slot < kMaxEntries_ModMenus; ++slot) {
    switched.clear();
    // Each pass clears the record, so exactly one name is expected from this entry alone.
    ExecuteMenuProc_ModMenus(windows, FirstSwitchItem_WindowSwitch + slot);
    ASSERT_EQ(switched.size(), 1u) << slot;
    EXPECT_EQ(switched[0], "Window " + std::to_string(slot)) << "slot " << slot << " reaches its own window";
  }
}

TEST_F(WindowSwitch, MenuEntriesArePaddedAndShowTheirFunctionKeys) {
  SetSwitchProc_WindowSwitch(0, "Markers", nullptr, Record);
  SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, Record);
  MenuHandle windows = 0;
  CreateMenu_ModMenus(windows, "Windows");
  AppendItem_ModMenus(windows, "Existing");
  AppendSwitchMenu_WindowSwitch(windows);
  // The item appended first pushes the switch entries to item 2, so Markers is item 2 and Notebook
  // item 3.
  EXPECT_EQ(FirstSwitchItem_WindowSwitch, 2);
  char text[64];
  GetItemText_ModMenus(windows, 2, text);
  // "Notebook  (F12)" is the longest text: 15 characters.
  EXPECT_EQ(std::string(text), "Markers" + std::string(15 - 7 - 2, ' '));
  // Giving slot 1 F5 and reassigning the keys rewrites the items: Notebook shows its new key and
  // Markers reads without padding.
  FunctionKeys_WindowSwitch[1] = 5;
  AssignFunctionKeys_WindowSwitch();
  GetItemText_ModMenus(windows, 3, text);
  EXPECT_EQ(std::string(text), "Notebook  (F5)");
  GetItemText_ModMenus(windows, 2, text);
  EXPECT_EQ(std::string(text), "Markers");
}

TEST_F(WindowSwitch, FunctionKeysGoToTheLowestSlotThatHasThem) {
  Fill(4);
  // Slot 3 is given F6 before slot 1, so the lowest slot must win, not the last assignment.
  FunctionKeys_WindowSwitch[3] = 6;
  FunctionKeys_WindowSwitch[1] = 6;
  struct Case {
    EventCode code;
    bool taken;
    const char* window;
  };
  const Case cases[] = {
      {EventCode(kEvF1 + 5), true, "Window 1"},  // F6: slots 1 and 3 have it
      {EventCode(kEvF1 + 6), false, ""},         // F7: nobody
      {kEvCharacter, false, ""},
  };
  for (const Case& c : cases) {
    switched.clear();
    // The event is passed by reference: a taken key comes back as kEvConsumed, and any other event
    // comes back unchanged.
    EventCode code = c.code;
    EXPECT_EQ(ExecFunctionKey_WindowSwitch(code), c.taken) << int(c.code);
    EXPECT_EQ(code, c.taken ? EventCode(kEvConsumed) : EventCode(c.code));
    EXPECT_EQ(switched.empty() ? "" : switched[0], std::string(c.window));
  }
}

TEST_F(WindowSwitch, NamesAndPopupsStopAtTheFirstFreeSlot) {
  // Slots 0 to 2 are filled, slots 3 and 4 stay free, and slots 5 and 40 are set as well.
  Fill(3);
  SetSwitchProc_WindowSwitch(5, "Beyond A Gap", nullptr, Record);
  SetSwitchProc_WindowSwitch(40, "Out Of Range", nullptr, Record);
  EXPECT_EQ(StringToTarget_WindowSwitch("window 2"), 2) << "case is ignored";
  EXPECT_EQ(StringToTarget_WindowSwitch("Window 0"), 0);
  // An unknown name yields 0, the same as slot 0's own name.
  EXPECT_EQ(StringToTarget_WindowSwitch("No Such Window"), 0);
  // A name is still found past the free slots 3 and 4.
  EXPECT_EQ(StringToTarget_WindowSwitch("Beyond A Gap"), 5);
  char text[64] = "to ";
  AppendTarget_WindowSwitch(1, text);
  // Slot 32 adds nothing to the text, which keeps only slot 1's name.
  AppendTarget_WindowSwitch(32, text);
  EXPECT_STREQ(text, "to Window 1");
  SetSwitchProc_WindowSwitch(4, "A name longer than thirty-one characters", nullptr, Record);
  // Names are cut to their first 31 characters.
  EXPECT_EQ(std::string(SwitchList_WindowSwitch[4].name), "A name longer than thirty-one c");
}

TEST_F(WindowSwitch, AWindowNotYetMadeSaysSoInAnAlertOrWhileAcquiringInTheNotebook) {
  DialogRecord notMade;
  // Both slots switch through ToTarget_WindowSwitch; slot 0 has a dialog record and slot 1 has
  // none, and both still report their window as not activated.
  SetSwitchProc_WindowSwitch(0, "Markers", &notMade, ToTarget_WindowSwitch);
  SetSwitchProc_WindowSwitch(1, "Oscilloscope", nullptr, ToTarget_WindowSwitch);
  const std::string message = "The Window \"Markers\" is not yet activated!";
  Switch_WindowSwitch(0);
  EXPECT_NE(Asked().find(message), std::string::npos) << Asked();
  // The responder is emptied so the acquiring case sees only its own questions.
  Reset_Responder();
  // While acquiring, the same message goes to the notebook's last line instead of an alert.
  State_StimBase.acquiring = true;
  Switch_WindowSwitch(1);
  EXPECT_TRUE(Asked_Responder().empty()) << "no alert stops an acquisition";
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "The Window \"Oscilloscope\" is not yet activated!");
}

}  // namespace
