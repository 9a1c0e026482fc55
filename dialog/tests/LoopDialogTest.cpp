// The progress dialog on the headless desktop and a hand-driven clock: the
// caller's procedures log what runs, keys are typed into the dialog while it
// polls, and the blinking lines are read from the items' inversion.
#include "DialogFixture.h"
#include "PictureCheck.h"
#include "base/SysCalls.h"
#include "dialog/LoopDialog.h"
#include "platform/HeadlessBackend.h"

namespace {

struct LoopRun {
  double now = 1.0;
  double step = 0.1;
  int32_t polls = 0;
  int32_t donePoll = -1;  // the poll at which done answers TRUE; -1 never
  bool startAnswer = true;
  bool abortAnswer = true;
  std::vector<std::pair<int32_t, std::string>> keys;  // typed at a poll
  void (*atPoll)(int32_t poll) = nullptr;
  std::vector<std::string> log;
};
LoopRun R;

double Clock() { return R.now; }
bool Start(void*) {
  R.log.push_back("start");
  return R.startAnswer;
}
void Stop() { R.log.push_back("stop"); }
bool Abort(bool) {
  R.log.push_back("abort");
  return R.abortAnswer;
}
bool Done(void*) { return R.polls == R.donePoll; }
void Loop() {
  ++R.polls;
  R.now += R.step;
  for (const auto& [poll, script] : R.keys) {
    if (poll != R.polls) continue;
    std::string error;
    RunScript_Headless(script, error);
  }
  if (R.atPoll) R.atPoll(R.polls);
  // A run that nothing ends would hang the test: stop it by hand.
  if (R.polls > 200) Terminated_MacEnv = true;
}

// A blinking line is drawn inverted: its background is no longer white.
bool ShownInverted(DialogPtr d, int32_t item) {
  const Rect16& r = d->Items[item]->Rect;
  return GetPixel_Surface(*ContentSurface_Desktop(d->MacWindow), r.left + 2, r.top + 2) != MakePixel(255, 255, 255);
}

DialogPtr LoopDialog() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "LoopDialog") == 0) return d;
  return nullptr;
}

class LoopDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_LoopDialog();
    InstallClock_LoopDialog(Clock);
    R = LoopRun{};
  }
  void TearDown() override {
    InstallClock_LoopDialog(nullptr);
    DialogFixture::TearDown();
  }
  bool Show(const char* startCaption, bool& aborted, bool beep = false) {
    return Show_LoopDialog("Probe", Start, Stop, Abort, Done, Loop, "moving ...", "Press Start", StrRef::FromC(startCaption), "Abort",
                           "Idle", "Running", aborted, beep);
  }
};

TEST_F(LoopDialogTest, EmptyStartCaptionStartsAtOnceAndBlinksTheSecondLine) {
  R.donePoll = 6;
  R.atPoll = [](int32_t poll) {
    DialogPtr d = LoopDialog();
    ASSERT_NE(d, nullptr);
    if (poll == 1) {
      EXPECT_STREQ(d->Items[3]->Text, "moving ...");
      EXPECT_EQ(d->Items[1]->Kind, ItemKind::NotKnown);
      EXPECT_FALSE(d->Items[1]->Visible);
    }
    // The clock stands at 1.0 in the first pass and moves 0.1 per pass: the
    // second line turns at once and back after a third of a second.
    const bool inverted = poll <= 4;
    EXPECT_EQ(ShownInverted(d, 3), inverted) << poll;
    EXPECT_FALSE(ShownInverted(d, 4)) << poll;
  };
  bool aborted = true;
  ASSERT_TRUE(Show("", aborted));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(R.log, (std::vector<std::string>{"start"}));
  EXPECT_EQ(R.polls, 7);  // done is asked before the pass's step
  EXPECT_EQ(LoopDialog(), nullptr);  // closed
}

TEST_F(LoopDialogTest, ReturnStartsAndStopsEscapeAborts) {
  R.keys = {{2, "key return\n"}, {5, "key return\n"}, {8, "key escape\n"}};
  bool aborted = false;
  ASSERT_TRUE(Show("Start", aborted));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(R.log, (std::vector<std::string>{"start", "stop", "abort"}));
}

TEST_F(LoopDialogTest, AbortAnsweringFalseKeepsTheDialogOpen) {
  R.abortAnswer = false;
  R.keys = {{2, "key escape\n"}, {3, "key escape\n"}, {4, "key return\n"}};
  R.donePoll = 8;
  bool aborted = true;
  ASSERT_TRUE(Show("Start", aborted));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(R.log, (std::vector<std::string>{"abort", "abort", "start"}));
  EXPECT_EQ(R.polls, 9);
}

struct RefusalCase {
  const char* startCaption;
  int32_t pollsExpected;
};

TEST_F(LoopDialogTest, RefusedStartEndsAsAborted) {
  // A key typed in one pass's step is taken in the next pass.
  const RefusalCase cases[] = {{"", 0}, {"Start", 3}};
  for (const RefusalCase& c : cases) {
    R = LoopRun{};
    R.startAnswer = false;
    R.keys = {{2, "key return\n"}};
    bool aborted = false;
    ASSERT_TRUE(Show(c.startCaption, aborted));
    EXPECT_TRUE(aborted) << c.startCaption;
    EXPECT_EQ(R.polls, c.pollsExpected) << c.startCaption;
  }
}

TEST_F(LoopDialogTest, NewMessagesWithEmptyFirstChangesTheSecondLineOnly) {
  R.donePoll = 4;
  R.atPoll = [](int32_t poll) {
    DialogPtr d = LoopDialog();
    if (poll == 2) NewMessages_LoopDialog("", "step 2 of 9");
    if (poll == 3) {
      EXPECT_STREQ(d->Items[3]->Text, "step 2 of 9");
      EXPECT_STREQ(static_cast<const char*>(d->Items[4]->ValueRef), "Running");
    }
  };
  bool aborted = false;
  ASSERT_TRUE(Show("", aborted));
}

TEST_F(LoopDialogTest, IdleLineBlinksAndBeepsEveryTwoSeconds) {
  R.step = 0.5;
  R.keys = {{9, "key escape\n"}};
  R.atPoll = [](int32_t poll) {
    // Passes see the clock at 1.0, 1.5, ...: the first line turns at 1.0
    // and back at 3.5, the first pass more than two seconds later.
    EXPECT_EQ(ShownInverted(LoopDialog(), 4), poll < 6) << poll;
    EXPECT_FALSE(ShownInverted(LoopDialog(), 3)) << poll;
  };
  const int32_t beeps = BeepCount_SysCalls();
  bool aborted = false;
  ASSERT_TRUE(Show("Start", aborted, true));
  EXPECT_EQ(BeepCount_SysCalls() - beeps, 2);
  EXPECT_TRUE(aborted);
}

// The progress dialog as the screen shows it while running: every item that
// holds a text drawn in its rectangle, and the title in place.
TEST_F(LoopDialogTest, Screenshot) {
  static PictureFolder_DialogTest* pictures = nullptr;
  static int32_t checked = 0;
  PictureFolder_DialogTest folder;
  pictures = &folder;
  checked = 0;
  R.keys = {{2, "key return\n"}};
  R.atPoll = [](int32_t poll) {
    if (poll != 3) return;
    NewMessages_LoopDialog("Probe moves to x = 120 \xB5m", "");
    EXPECT_TRUE(pictures->SaveScreen("progress.png"));
    DialogPtr d = LoopDialog();
    ASSERT_NE(d, nullptr);
    const Surface& content = *ContentSurface_Desktop(d->MacWindow);
    for (int32_t i = 1; i <= d->ItemCount; ++i) {
      const DialogItem& it = *d->Items[i];
      if (!IsVisible_ModDialog(d, i) || it.Text[0] == '\0') continue;
      const Rect r = ToRect_ModDialogTools(it.Rect);
      EXPECT_GT(InkIn_DialogTest(content, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, MakePixel(255, 255, 255)),
                0)
          << it.Text;
      ++checked;
    }
    ExpectTitleInPlace_DialogTest(d->MacWindow, d->Items[0]->Text);
  };
  R.donePoll = 4;
  bool aborted = false;
  ASSERT_TRUE(Show("Start", aborted));
  EXPECT_GE(checked, 2);  // the message and the button
}

}  // namespace
