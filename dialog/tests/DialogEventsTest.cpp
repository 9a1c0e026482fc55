// Scripted events through the main loop: selection by mouse, keys and tab
// order, execution with its fixed order of handlers, text entry, dragging,
// window events, and the faults of the loop.
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "dialog/tests/DialogFixture.h"
#include "platform/Responder.h"

namespace {

using demo::Calls;
using demo::Dialog;
using demo::V;

std::vector<std::string> gFilterCodes;
void CountingFilter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool) {
  gFilterCodes.push_back(std::to_string(code));
}

std::vector<std::string> gRecorded;
void Recorder(DialogPtr dialog, int32_t item) {
  if (item >= 1)
    gRecorded.push_back(std::string(dialog->IdName) + " " + dialog->Items[item]->Name);
  else
    gRecorded.push_back(std::string(dialog->IdName) + " " + std::to_string(item));
}

bool AuditBefore(DialogPtr, int32_t) {
  Calls.emplace_back("audit-before");
  return true;
}
void AuditAfter(DialogPtr, int32_t) { Calls.emplace_back("audit-after"); }

class DialogEventsTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    gFilterCodes.clear();
    gRecorded.clear();
    OpenDemo();
    RecordProc_ModDialogTools = Recorder;
  }
};

TEST_F(DialogEventsTest, OneClickCallsTheHandlersInTheirOrder) {
  AuditBeforeProc_ModDialogTools = AuditBefore;
  AuditAfterProc_ModDialogTools = AuditAfter;
  Click("D", "Power");
  RunLoop();
  const std::vector<std::string> expected = {"before", "check",  "audit-before", "guard",
                                             "action", "audit-after", "after"};
  EXPECT_EQ(Calls, expected);
  EXPECT_EQ(V.on, 1);
  EXPECT_EQ(gRecorded, std::vector<std::string>{"D Power"});
  EXPECT_EQ(LastSelectionMode_ModDialog, kSelectionFinal);
  EXPECT_EQ(GetSelectionMode_ModDialog(), kSelectionNone);
}

TEST_F(DialogEventsTest, AButtonReleasedOutsideDoesNotExecute) {
  const EventPoint in = PointOf("D", "OK");
  const EventPoint out = PointOf("D", "OK", 0.5, 3.0);
  Script("wait 600\ndown " + std::to_string(in.h) + " " + std::to_string(in.v) + "\nmove " + std::to_string(out.h) +
         " " + std::to_string(out.v) + "\nup " + std::to_string(out.h) + " " + std::to_string(out.v) + "\n");
  RunLoop();
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "action"), 0);
  EXPECT_FALSE(Dialog.Items[demo::kOK]->Inverted);
}

TEST_F(DialogEventsTest, ItemsChangeTheirValuesByKind) {
  Click("D", "ModeB");
  RunLoop();
  EXPECT_EQ(V.radio, 0);  // RadioValue 1: choosing sets NOT 1
  Click("D", "ModeA");
  RunLoop();
  EXPECT_EQ(V.radio, 1);
  Click("D", "ModeA");  // already on: same value, still runs and records
  RunLoop();
  EXPECT_EQ(V.radio, 1);
  EXPECT_EQ(std::count(gRecorded.begin(), gRecorded.end(), "D ModeA"), 2);

  // Multicheck: the third box, then a click between the boxes.
  const DialogItem& m = Item("D", "Channels");
  const double boxWidth = double(m.BoxPitch) / (m.Rect.right - m.Rect.left);
  Click("D", "Channels", 2.5 * boxWidth, 0.5);
  RunLoop();
  EXPECT_EQ(V.multi, 4);
  gRecorded.clear();
  Click("D", "Channels", 0.95, 0.5);
  RunLoop();
  EXPECT_EQ(V.multi, 4);
  EXPECT_TRUE(gRecorded.empty());
}

TEST_F(DialogEventsTest, CommandKeysRunTheItemThatCarriesThem) {
  Key("f", "option");
  RunLoop();
  EXPECT_EQ(V.check, 1);
  Key("return");
  RunLoop();
  EXPECT_EQ(V.ok, 1);
  // A key nobody carries is recorded as a key stroke and reaches the
  // dialog's not-processed handler.
  Calls.clear();
  Key("x", "option");
  RunLoop();
  EXPECT_EQ(gRecorded.back(), "D -1");
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), "not-processed"), Calls.end());
}

TEST_F(DialogEventsTest, EnterWithoutAFieldReachesTheNotProcessedHandler) {
  Key("kpenter");
  RunLoop();
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), "not-processed"), Calls.end());
  EXPECT_TRUE(gRecorded.empty());
}

// Tab walks the text fields in item order and wraps through item 0; each
// field is entered for typing.
TEST_F(DialogEventsTest, TabMovesToTheNextFieldAndWraps) {
  Dialog.EditItem = demo::kName;
  Key("tab");
  Type("7");
  Key("return");
  RunLoop();
  EXPECT_EQ(Dialog.EditItem, demo::kGain);
  EXPECT_EQ(V.gain, 7);
  Key("tab");
  Type("-50");
  Key("return");
  RunLoop();
  EXPECT_EQ(Dialog.EditItem, demo::kVolts);  // wrapped past the last item
  EXPECT_DOUBLE_EQ(V.volts, -0.05);
}

TEST_F(DialogEventsTest, TypedValuesConvertWithUnitsAndLimits) {
  struct Entry {
    const char* typed;
    double expected;
    bool ok;
  };
  const Entry entries[] = {
      {"12.5", 0.0125, true},  {"off", 0.0, true},     {"5 mV", 0.005, true},
      {"999", 0.2, true},      {"12x", 0.2, false},    {"1e999", 0.2, false},
  };
  for (const Entry& e : entries) {
    Click("D", "Volts", 0.5, 0.5, "shift");
    Type(e.typed);
    Key("return");
    RunLoop();
    EXPECT_DOUBLE_EQ(V.volts, e.expected) << e.typed;
    EXPECT_EQ(ConversionOK_ModDialogTools, e.ok) << e.typed;
  }
}

TEST_F(DialogEventsTest, TextFieldsAndMaskedFields) {
  Click("D", "Name");
  Type("pipette 3");
  Key("return");
  RunLoop();
  EXPECT_STREQ(V.name, "pipette 3");
  DialogItem& name = Item("D", "Name");
  name.Masked = true;
  name.Width = 8;
  Click("D", "Name");
  Type("secret123");
  Key("return");
  RunLoop();
  EXPECT_STREQ(V.name, "secret12");
}

TEST_F(DialogEventsTest, ListsStepWithTheirTwoKeys) {
  // The list keys do not raise the command-key range; a first key does.
  SetCommandKey_ModDialogUt(Dialog, demo::kRange, kEvDown, 0, 0, true, true);
  SetListCommandKeys_ModDialogUt(Dialog, demo::kRange, kEvDown, 0, kEvUp, 0, 0, true, true);
  V.range = 1;
  Key("down");
  RunLoop();
  EXPECT_EQ(V.range, 3);  // the separator at entry 3 is skipped
  Key("down");
  RunLoop();
  EXPECT_EQ(V.range, 3);  // at the end the key is taken and nothing moves
  Key("up");
  RunLoop();
  EXPECT_EQ(V.range, 1);
}

TEST_F(DialogEventsTest, APollWithoutAnEventStillRunsTheFilter) {
  UserEventFilter_ModDialogTools = CountingFilter;
  EXPECT_FALSE(DoPoll_ModDialogLoop(true));
  ASSERT_EQ(gFilterCodes.size(), 1u);
  EXPECT_EQ(gFilterCodes[0], "0");
  EXPECT_TRUE(Calls.empty());  // before/after see code 0 only, processing does not run
}

// A loop that polls the dialogs between steps of its own (a run, a macro the
// batch link plays) sleeps until their next poll while an event waits for
// it, rather than turning round and round with the clock standing still.
TEST_F(DialogEventsTest, AWaitForThePollSleepsWhileAnEventWaitsForIt) {
  RunLoop();
  DoPoll_ModDialogLoop(false);
  Key("return");
  Submit();
  Event queued;
  ASSERT_TRUE(PeekEvent_Desktop(queued));
  ASSERT_FALSE(Poll_ModDialogLoop()) << "the next poll is one increment away";
  const int64_t increment = int64_t(PollIncrement_4 * 1000.0);
  struct Case {
    int64_t most;
    int64_t slept;  // at most
  };
  for (const Case c : {Case{5, 5}, Case{1000, increment}}) {
    const int64_t before = Now_Desktop();
    WaitForPoll_ModDialogLoop(c.most);
    EXPECT_GT(Now_Desktop() - before, 0) << c.most;
    EXPECT_LE(Now_Desktop() - before, c.slept) << c.most;
  }
  EXPECT_TRUE(Poll_ModDialogLoop()) << "the poll is due and takes the key";
  EXPECT_EQ(V.ok, 1);
}

TEST_F(DialogEventsTest, AFilterThatDropsTheEventKeepsItFromTheDialog) {
  UserEventFilter_ModDialogTools = [](TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool) {
    if (code == kEvCharacter) code = kEvConsumed;
  };
  Key("return");
  RunLoop();
  EXPECT_EQ(V.ok, 0);
}

// A front-only dialog swallows clicks into other windows and keeps the front.
TEST_F(DialogEventsTest, FrontOnlyDialogSwallowsClicksElsewhere) {
  static DialogRecord other;
  static DialogItemPtr otherItems[2];
  ClearRecord_ModDialogUt(other);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "Other", "Other", 3, 12, 1, 600, 400, 200,
                                           150, 0));
  ASSERT_TRUE(Initialize_ModDialog(other, 0, nullptr, nullptr, false, true, false, true, false, "O"));
  Dialog.FrontOnly = true;
  BringToFront_ModDialog(&Dialog);
  RunLoop();
  Rect content;
  ContentRect_Desktop(other.MacWindow, content);
  Script("wait 600\nclick " + std::to_string(content.left + 20) + " " + std::to_string(content.top + 20) + "\n");
  RunLoop();
  EXPECT_EQ(FrontWindow_Desktop(), Dialog.MacWindow);
  EXPECT_EQ(ActiveDialogPtr_6, &Dialog);
  EXPECT_TRUE(Dialog.InFront);
}

// After the active dialog closed itself, the loop no longer reads through its
// freed terminal but through the front window's.
TEST_F(DialogEventsTest, TheLoopNeverReadsThroughAClosedDialogsTerminal) {
  static DialogRecord other;
  static DialogItemPtr otherItems[2];
  ClearRecord_ModDialogUt(other);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "Closing", "Closing", 3, 12, 1, 600, 400,
                                           200, 150, 0));
  ASSERT_TRUE(Initialize_ModDialog(other, 0, nullptr, nullptr, false, true, true, true, false, "C"));
  other.Handlers.DeactivateProc = [] { Shutdown_ModDialog(other); };
  ActiveDialogPtr_6 = &other;
  ActiveTerminal_5 = other.Terminal;
  RunLoop();
  ASSERT_TRUE(Close_ModDialog(&other));
  EXPECT_FALSE(other.Open);
  DoPoll_ModDialogLoop(true);
  EXPECT_NE(ActiveTerminal_5, nullptr);
  EXPECT_EQ(ActiveTerminal_5, Dialog.Terminal);
  Key("return");
  RunLoop();
  EXPECT_EQ(V.ok, 1);
}

TEST_F(DialogEventsTest, AnUpdateBehindTheActiveDialogIsDrawnByItsOwnDialog) {
  static DialogRecord other;
  static DialogItemPtr otherItems[2];
  static int32_t prepared = 0;
  prepared = 0;
  ClearRecord_ModDialogUt(other);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "Behind", "Behind", 3, 12, 1, 600, 400,
                                           200, 150, 0));
  ASSERT_TRUE(Initialize_ModDialog(other, 0, nullptr, nullptr, false, true, false, true, false, "B"));
  other.Handlers.PrepareUpdateProc = [] { ++prepared; };
  RunLoop();
  prepared = 0;
  InvalidateRect_Desktop(other.MacWindow, Rect{0, 0, 50, 50});
  RunLoop();
  EXPECT_GE(prepared, 1);
  EXPECT_EQ(ActiveDialogPtr_6, &Dialog);
}

// The close box of the active dialog whose deactivate handler shuts it down:
// afterwards no dialog is active and the loop reads through a live terminal.
TEST_F(DialogEventsTest, ClosingTheActiveDialogByItsCloseBox) {
  static DialogRecord other;
  static DialogItemPtr otherItems[2];
  ClearRecord_ModDialogUt(other);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(other, otherItems, false, false, "Closing", "Closing", 3, 12, 1, 600, 400,
                                           200, 150, 0));
  ASSERT_TRUE(Initialize_ModDialog(other, 0, nullptr, nullptr, false, true, true, true, false, "C"));
  other.Handlers.DeactivateProc = [] { Shutdown_ModDialog(other); };
  BringToFront_ModDialog(&other);
  RunLoop();
  ASSERT_EQ(ActiveDialogPtr_6, &other);
  Rect frame;
  StructureRect_Desktop(other.MacWindow, frame);
  EventPoint box{0, 0};
  for (int32_t x = frame.left; x < frame.left + 40 && box.h == 0; ++x) {
    int32_t window = 0;
    if (FindWindow_Desktop({x, frame.top + 8}, window) == WindowPart::GoAway) box = {x + 2, frame.top + 8};
  }
  ASSERT_NE(box.h, 0);
  Script("wait 600\nclick " + std::to_string(box.h) + " " + std::to_string(box.v) + "\n");
  RunLoop();
  EXPECT_FALSE(other.Open);
  EXPECT_TRUE(ActiveDialogPtr_6 == nullptr || ActiveDialogPtr_6 == &Dialog);
  EXPECT_TRUE(ActiveTerminal_5 == nullptr || ActiveTerminal_5 == Dialog.Terminal);
  Key("return");
  RunLoop();
  EXPECT_EQ(V.ok, 1);
}

TEST_F(DialogEventsTest, CloseBoxAsksTheHideHandler) {
  static bool agree = false;
  Dialog.Handlers.HideProc = [](int32_t) { return agree; };
  EXPECT_FALSE(Close_ModDialog(&Dialog));
  EXPECT_TRUE(gRecorded.empty());
  agree = true;
  EXPECT_TRUE(Close_ModDialog(&Dialog));
  EXPECT_EQ(gRecorded, std::vector<std::string>{"D 0"});
}

TEST_F(DialogEventsTest, ShutAllModulesClosesEveryDialog) {
  static DialogRecord a, b;
  static DialogItemPtr ia[2], ib[2];
  ClearRecord_ModDialogUt(a);
  ClearRecord_ModDialogUt(b);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(a, ia, false, false, "A", "A", 3, 12, 1, 500, 300, 100, 80, 0));
  ASSERT_TRUE(InitializeRecord_ModDialogUt(b, ib, false, false, "B", "B", 3, 12, 1, 650, 300, 100, 80, 0));
  ASSERT_TRUE(Initialize_ModDialog(a, 0, nullptr, nullptr, false, true, true, true, false, "A"));
  ASSERT_TRUE(Initialize_ModDialog(b, 0, nullptr, nullptr, false, true, true, true, false, "B"));
  ShutAllModules_ModDialogLoop();
  EXPECT_FALSE(a.Open || b.Open || Dialog.Open);
  EXPECT_EQ(RootDialog_ModDialogTools.Next, nullptr);
}

TEST_F(DialogEventsTest, ModalPollEndsAfterTermination) {
  static int32_t passes = 0;
  passes = 0;
  ModalPoll_ModDialogLoop(&Dialog, [] {
    if (++passes == 3) Terminate_ModDialogLoop();
  }, false);
  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(Dialog.Cancelled);
  Terminated_MacEnv = false;
}

// A modal dialog nobody can answer any more takes its cancelling answer. The
// filter counts the passes and ends a loop that would not end by itself.
int32_t gPasses = 0;
bool gGaveUp = false;
bool gKeyTaken = false;
void PassCounter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool) {
  if (code == kEvCharacter) gKeyTaken = true;
  if (++gPasses == 400) gGaveUp = true;
}

struct NobodyCase {
  const char* name;
  const char* script;
  bool quitTimePassed;
};

TEST_F(DialogEventsTest, AModalDialogNobodyCanAnswerTakesItsCancellingAnswer) {
  const NobodyCase cases[] = {
      {"the script ran out", "", false},
      {"the quit time passed while the script waits", "wait 60000\nkey a\n", true},
  };
  UserEventFilter_ModDialogTools = PassCounter;
  for (const NobodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    gPasses = 0;
    gGaveUp = gKeyTaken = false;
    Dialog.Done = Dialog.Cancelled = false;
    Script(c.script);
    Submit();
    const int64_t start = Now_Desktop();
    if (c.quitTimePassed) SetQuitTime_MacEnv(start);
    ModalDialog_ModDialogLoop(&Dialog, gGaveUp);
    SetQuitTime_MacEnv(-1);
    EXPECT_TRUE(Dialog.Done);
    EXPECT_TRUE(Dialog.Cancelled);
    EXPECT_FALSE(gGaveUp);
    EXPECT_FALSE(gKeyTaken);
    EXPECT_LE(gPasses, 1);
    EXPECT_LT(Now_Desktop() - start, 1000);
    EXPECT_FALSE(Terminated_MacEnv);
  }
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
}

// A modal dialog no scripted key reaches any more takes the script's next
// queued answer and presses its item; a key still to come goes first, and
// the answer is left for a later question. The filter ends the loop once OK
// has run.
bool gOkRan = false;
void EndsAfterOK(TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) {
  gOkRan = demo::V.ok != 0;
  if (++gPasses == 400) gOkRan = true;
}

struct AnswerCase {
  const char* name;
  const char* script;
  int32_t answer;
  uint8_t ok, on;        // the items' values after the dialog
  std::size_t leftOver;  // answers still queued
};

TEST_F(DialogEventsTest, AModalDialogNoKeyReachesTakesTheScriptsNextAnswer) {
  const AnswerCase cases[] = {
      {"the keys are gone", "", demo::kOK, 1, 0, 0},
      {"the answer names another item", "", demo::kSwitch, 0, 1, 0},
      {"a key is still to come", "wait 1000\nkey return\n", demo::kSwitch, 1, 0, 1},
  };
  UserEventFilter_ModDialogTools = EndsAfterOK;
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset_Responder();
    demo::V = demo::Values{};
    gPasses = 0;
    gOkRan = false;
    Dialog.Done = Dialog.Cancelled = false;
    PushAnswer_Responder(ModalAnswer{c.answer, {}});
    Script(c.script);
    Submit();
    ModalDialog_ModDialogLoop(&Dialog, gOkRan);
    EXPECT_EQ(demo::V.ok, c.ok);
    EXPECT_EQ(demo::V.on, c.on);
    EXPECT_LT(gPasses, 400);
    EXPECT_EQ(PendingAnswers_Responder(), c.leftOver);
    // Pressed only the answer's item, and ended as nobody answers any more.
    EXPECT_EQ(Dialog.Cancelled, c.ok == 0);
    if (c.leftOver == 0) {
      ASSERT_FALSE(Asked_Responder().empty());
      EXPECT_EQ(Asked_Responder().back().texts, std::vector<std::string>{Dialog.Name});
    }
  }
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  Reset_Responder();
}

TEST_F(DialogEventsTest, ModalPollEndsWhenTheQuitTimeHasPassed) {
  static int32_t passes = 0;
  passes = 0;
  ModalPoll_ModDialogLoop(&Dialog, [] {
    if (++passes == 3) SetQuitTime_MacEnv(Now_Desktop());
    if (passes == 400) Terminate_ModDialogLoop();
  }, false);
  SetQuitTime_MacEnv(-1);
  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(Dialog.Cancelled);
  EXPECT_FALSE(Terminated_MacEnv);
  Terminated_MacEnv = false;
}

// While a person could still answer, a modal dialog waits for input between
// its polls: a second of silence takes about one pass per poll increment.
TEST_F(DialogEventsTest, AModalDialogWaitsForInputBetweenItsPolls) {
  UserEventFilter_ModDialogTools = PassCounter;
  gPasses = 0;
  gGaveUp = gKeyTaken = false;
  Script("wait 1000\nkey a\n");
  Submit();
  const int64_t start = Now_Desktop();
  ModalDialog_ModDialogLoop(&Dialog, gKeyTaken);
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  EXPECT_TRUE(gKeyTaken);
  EXPECT_FALSE(Dialog.Cancelled);
  EXPECT_GE(Now_Desktop() - start, 1000);
  EXPECT_LE(gPasses, int32_t(1.0 / PollIncrement_4) + 3);
}

// With the real clock an idle main loop waits for input instead of spinning.
TEST_F(DialogEventsTest, TheIdleLoopSleeps) {
  SetVirtualClock_Headless(false);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) DoPoll_ModDialogLoop(true);
  getrusage(RUSAGE_SELF, &after);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                     seconds(before.ru_stime);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("idle_cpu_percent", std::to_string(100.0 * cpu / wall));
  std::printf("idle main loop: %.2f %% of one core over %.2f s\n", 100.0 * cpu / wall, wall);
  EXPECT_LT(cpu / wall, 0.05);
  SetVirtualClock_Headless(true);
}

}  // namespace
