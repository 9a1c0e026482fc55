// The amplifier's present state as one listing line: to the notebook with
// its titles above the values, to the clipboard through the paste buffer,
// and with the option key held the front window's picture instead.
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowPulsedBase.h"
#include "replay/tests/ParamsFixture.h"
#include "shell/GraphicsOutput.h"
#include "shell/ScrapUtil.h"
#include "y5/Y5Types.h"

#include <string>
#include <vector>

namespace {

// Injects a mouse-moved event that carries `modifiers` and the present time, then takes queued
// events with no wait until it takes a mouse-moved event or the queue is empty. The loop stops at
// the first mouse-moved event it finds, which is the injected one unless an earlier one was still
// queued.
void HoldModifiers(uint16_t modifiers) {
  Event moved;
  moved.kind = EventKind::MouseMoved;
  moved.modifiers = modifiers;
  moved.when = Now_Desktop();
  InjectEvent_Headless(moved);
  Event taken;
  while (WaitEvent_Desktop(taken, 0) && taken.kind != EventKind::MouseMoved) {
  }
}

// SetUp saves the global amplifier state and recording mode and puts a known state in their place;
// TearDown puts both back, so each test starts from the same listing.
class AmplStateList : public ParamsFixture {
 protected:
  void SetUp() override {
    ParamsFixture::SetUp();
    saved = State_Y5Types;
    savedMode = State_StimBase.recordingMode;
    Y5State& st = State_Y5Types;
    st = Y5State{};
    // The state is value-initialised on the line above, so the bytes past the six copied keep that
    // initialisation.
    std::memcpy(st.StateVersion, "YMP_v9", 6);
    st.AmplKind = 3;
    st.Mode = 1;
    st.VHold = -0.07;
    st.CSlow = 2e-11;
    // Flag bytes 21 through 954 of group 1 are cleared and five are set again. The exact lines the
    // tests expect rest on these five flags and no others being on.
    uint8_t* info = Group(1);
    std::fill(info + 21, info + 955, uint8_t{0});
    for (int32_t p : {928, 756, 759, 762, 792}) info[p] = 1;
  }
  void TearDown() override {
    // Releases the option key held by the last test, so no later test sees it still down.
    HoldModifiers(0);
    State_Y5Types = saved;
    State_StimBase.recordingMode = savedMode;
    ParamsFixture::TearDown();
  }

  // Returns only the notebook lines added since the count `before` was taken; `before` must not
  // exceed the present count.
  std::vector<std::string> NewNotebookLines(size_t before) {
    std::vector<std::string> lines = NotebookLines();
    lines.erase(lines.begin(), lines.begin() + long(before));
    return lines;
  }

  static constexpr const char* kTitles = "\"Amplifier\", \"Clamp Mode\", \"V-pipette\", \"C-slow\"";

  Y5State saved;
  uint8_t savedMode = 3;
};

// Recording mode 3 lists the clamp as V-Clamp and mode 4 as C-Clamp. VHold -0.07 prints as
// -7.00E-02 and CSlow 2e-11 as " 2.00E-11", with a space where a minus sign would stand.
TEST_F(AmplStateList, ThePresentStateIsListedInThePresentRecordingMode) {
  struct Case {
    uint8_t recordingMode;
    const char* clampMode;
  };
  // The listing in force before, with another flag group and field width,
  // is the one in force after.
  uint8_t* const flags = FlagsPtr_ShowPulsedBase;
  // Flag group 3 and width 12 are put in first, so the checks after the loop can show that the
  // listing leaves them as it found them. The originals are put back at the end.
  const int32_t width = MinStringLength_ShowPulsedBase;
  FlagsPtr_ShowPulsedBase = FlagGroup_ShowPulsedBase(3);
  MinStringLength_ShowPulsedBase = 12;
  for (const Case& c : {Case{3, "V-Clamp"}, Case{4, "C-Clamp"}}) {
    State_StimBase.recordingMode = c.recordingMode;
    const size_t before = NotebookLines().size();
    ListState_ShowAmplifier();
    const std::vector<std::string> lines = NewNotebookLines(before);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], kTitles);
    EXPECT_EQ(lines[1], std::string("YMP16, ") + c.clampMode + ", -7.00E-02,  2.00E-11");
  }
  EXPECT_FALSE(WriteToClip_ShowPulsedBase);
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, FlagGroup_ShowPulsedBase(3)) << "the output state is put back";
  EXPECT_EQ(MinStringLength_ShowPulsedBase, 12);
  FlagsPtr_ShowPulsedBase = flags;
  MinStringLength_ShowPulsedBase = width;
}

TEST_F(AmplStateList, CopyPutsTheListingOnTheClipboardAndNotInTheNotebook) {
  const size_t before = NotebookLines().size();
  // With markedOnly set before the copy, the check afterwards shows that the copy restores this
  // flag.
  State_StimBase.markedOnly = true;
  ToClipboard_ShowAmplifier();
  EXPECT_TRUE(NewNotebookLines(before).empty()) << ::testing::PrintToString(NewNotebookLines(before));
  EXPECT_TRUE(State_StimBase.markedOnly) << "put back after the copy";
  EXPECT_FALSE(WriteToClip_ShowPulsedBase);
  std::string text;
  ASSERT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, text));
  std::vector<std::string> lines;
  SplitLines_ScrapUtil(text, lines);
  // Title and value per row on the clipboard, and an empty line after the state.
  const std::vector<std::string> expected = {"Amplifier:\tYMP16", "Clamp Mode:\tV-Clamp", "V-pipette:\t-7.00E-02",
                                             "C-slow:\t 2.00E-11", ""};
  EXPECT_EQ(lines, expected);
}

TEST_F(AmplStateList, WithTheOptionKeyCopyPutsTheFrontWindowsPictureInstead) {
  OpenParams();
  DialogPtr_ModDialog = &Dialog_ShowPulsed;
  // The variable is static because a lambda without captures can reach it, and such a lambda is
  // what the hook field takes. It is zeroed on each run.
  static std::size_t pictureBytes = 0;
  pictureBytes = 0;
  OutputHooks_Graphics hooks{};
  hooks.putPicture = [](const PictureData& picture) { pictureBytes = picture.bytes.size(); };
  InstallOutputHooks_Graphics(hooks);
  // Seeding the clipboard with "before" lets the last check show that no listing text replaced it.
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, "before"), 0);
  HoldModifiers(kOptionKey);
  ToClipboard_ShowAmplifier();
  // The hooks are removed before any assertion, so a failed ASSERT cannot leave them installed for
  // later tests.
  InstallOutputHooks_Graphics(OutputHooks_Graphics{});
  EXPECT_GT(pictureBytes, 40u);
  std::string text;
  ASSERT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, text));
  EXPECT_EQ(text, "before") << "the listing is not copied";
}

}  // namespace
