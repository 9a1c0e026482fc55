// The main program's event filter on a headless desktop on the virtual clock,
// where sleeping shows as time passing: only the main loop's own idle polls
// sleep, input and the time limit end the sleep, and the Notebook's close
// box, the time limit and input that has run out end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainFilter.h"
#include "app/ModuleRegistry.h"
#include "app/WindowSwitch.h"
#include "base/Buffer.h"
#include "dialog/DialogHooks.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "remote/QBCommProcs.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "tree/RunState.h"

namespace {

// Held at namespace scope because the notebookTerminal hook takes a plain function pointer:
// Notebook() hands the filter whatever terminal SetUp stored here, and TearDown sets it back to
// null.
TerminalHandle notebook = nullptr;
TerminalHandle Notebook() { return notebook; }

class MainFilter : public testing::Test {
 protected:
  // Each test starts on a fresh headless desktop, which is opened before the buffers, graphics and
  // terminals that need it. The quit procedure is swapped for Terminate_MacEnv so a test can read
  // Terminated_MacEnv instead of the program ending, and the dialog hooks are saved so TearDown
  // can put them back.
  void SetUp() override {
    ASSERT_EQ(Open_Desktop(DesktopOptions{}), kDesktopOk);
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    Terminated_MacEnv = false;
    savedQuit = QuitProc_MacEnv;
    QuitProc_MacEnv = Terminate_MacEnv;
    // Copies the installed hooks and changes only notebookTerminal, so every other hook the filter
    // calls stays as it was.
    saved = InstalledHooks_ModDialog();
    Hooks_ModDialog hooks = saved;
    hooks.notebookTerminal = Notebook;
    InstallHooks_ModDialog(hooks);
    WindowParameters dialogPlace{100, 700, 300, 900, 22, 12};
    WindowParameters notebookPlace{60, 40, 400, 640, 22, 12};
    dialogWindow = Create_ModWindow(0, dialogPlace, 4, StrRef("Dialog"), true, true, true);
    notebookWindow = Create_ModWindow(0, notebookPlace, 8, StrRef("Notebook"), true, true, true);
    ASSERT_NE(dialogWindow, nullptr);
    ASSERT_NE(notebookWindow, nullptr);
    dialog = Create_ANSITerm(false, dialogWindow);
    notebook = Create_ANSITerm(true, notebookWindow);
    ASSERT_NE(notebook, nullptr);
    // Set after both terminals exist; TearDown clears it before closing them.
    ActiveTerminal_5 = notebook;
    // Far-off input keeps the script from running out.
    Script("wait 100000\nkey x\n");
    // Drains what opening two windows queued, so the first Filter or NextEvent call in a test sees
    // only the events the test makes.
    Settle();
  }
  // Undoes SetUp in reverse order: terminals before their windows, and windows before the buffers
  // and desktop go. The quit time is reset first so a limit set in one test does not carry into
  // the next.
  void TearDown() override {
    SetQuitTime_MacEnv(-1);
    ActiveTerminal_5 = nullptr;
    Close_ANSITerm(notebook);
    Close_ANSITerm(dialog);
    notebook = dialog = nullptr;
    Remove_ModWindow(notebookWindow);
    Remove_ModWindow(dialogWindow);
    InstallHooks_ModDialog(saved);
    QuitProc_MacEnv = savedQuit;
    Terminated_MacEnv = false;
    Shutdown_Buffer();
    Close_Desktop();
  }

  // Static, so derived fixtures and the tests can call it. A failed ASSERT here returns only from
  // this helper, but the test is still marked failed and the error text is printed.
  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(text, error)) << error;
  }
  // Takes the events that opening the windows brought.
  void Settle() {
    // These outputs are discarded; only the loop's end matters, which comes when
    // NextEvent_ANSITerm reports nothing left.
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    while (NextEvent_ANSITerm(notebook, code, character, modifiers)) {
    }
  }
  // The filter with an event code; returns the code it leaves.
  static EventCode Filter(TerminalHandle t, EventCode code, bool mainLoop = true, DialogPtr d = nullptr,
                          uint8_t character = 0, ModifierSet modifiers = 0) {
    // The code goes in by reference and the filter may rewrite it, for example to kEvConsumed.
    // Returning it lets a check compare the code that went in with the code that came out.
    MainEventFilter_5(t, d, code, character, modifiers, mainLoop);
    return code;
  }
  // The close box of a window, clicked and taken by the terminal layer.
  void ClickCloseBox(GraphicsWindow w) {
    // The click point is 12 pixels right of the content's left edge and 9 above its top, in the
    // frame above the content rather than inside it.
    Rect content;
    ASSERT_EQ(ContentRect_Desktop(GetMacWindow_ModWindow(w), content), kDesktopOk);
    // Brings the window to the front first and drains the events that this causes, so the loop
    // below finds the click's close event.
    SelectWindow_Desktop(GetMacWindow_ModWindow(w));
    Settle();
    Script("click " + std::to_string(content.left + 12) + " " + std::to_string(content.top - 9) + "\n");
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    // Reads at most 20 events through the Notebook's terminal and stops at the first kEvClose; if
    // none arrives the ASSERT ends the helper.
    for (int i = 0; i < 20 && code != kEvClose; ++i) NextEvent_ANSITerm(notebook, code, character, modifiers);
    ASSERT_EQ(code, kEvClose);
  }

  // Restored in TearDown so the swapped notebookTerminal hook does not outlive the fixture.
  Hooks_ModDialog saved{};
  Proc_MacEnv savedQuit = nullptr;
  GraphicsWindow notebookWindow = nullptr;
  GraphicsWindow dialogWindow = nullptr;
  TerminalHandle dialog = nullptr;
};

// On the virtual clock, a sleep shows as a jump in Now_Desktop. Only the Notebook's idle poll with
// mainLoop true may advance it. A dialog terminal's poll, a poll with mainLoop false, and a poll
// that carries an event must all leave the clock where it was.
TEST_F(MainFilter, OnlyTheMainLoopsIdlePollSleeps) {
  int64_t before = Now_Desktop();
  EXPECT_EQ(Filter(notebook, kEvNone), kEvNone);
  EXPECT_EQ(Now_Desktop() - before, kCaretBlinkMillis) << "asleep until the text cursor blinks";
  before = Now_Desktop();
  EXPECT_EQ(Filter(dialog, kEvNone), kEvNone);
  EXPECT_EQ(Filter(notebook, kEvNone, false), kEvNone);
  EXPECT_EQ(Filter(notebook, kEvCharacter), kEvCharacter);
  EXPECT_EQ(Now_Desktop(), before) << "a modal poll, a long operation and an event never wait";

  // The key comes 50 ms into a sleep that would last kCaretBlinkMillis, so the clock stops at
  // before + 50 and not at the blink.
  Script("wait 50\nkey b\n");
  Filter(notebook, kEvNone);
  EXPECT_EQ(Now_Desktop() - before, 50) << "input ends the sleep";
  Event e;
  // A wait of zero takes what is already queued; the key is still there, so the filter woke on it
  // without using it up.
  ASSERT_TRUE(WaitEvent_Desktop(e, 0));
  EXPECT_EQ(e.character, 'b') << "and stays for the loop to take";
  EXPECT_FALSE(Terminated_MacEnv);
}

// The limit ends the sleep at exactly before + 200 but does not quit yet. The program ends on the
// next call, and that call's character event comes back as kEvConsumed.
TEST_F(MainFilter, TheTimeLimitEndsTheSleepAndThenTheProgram) {
  const int64_t before = Now_Desktop();
  SetQuitTime_MacEnv(before + 200);
  Filter(notebook, kEvNone);
  EXPECT_EQ(Now_Desktop() - before, 200);
  EXPECT_FALSE(Terminated_MacEnv);
  EXPECT_EQ(Filter(notebook, kEvCharacter), kEvConsumed) << "nothing is processed while the program ends";
  EXPECT_TRUE(Terminated_MacEnv);
}

// Both Filter calls pass the Notebook's terminal and kEvClose. What differs is which window's
// close box was clicked and brought to the front, so the filter must decide by the window and not
// by the terminal handle.
TEST_F(MainFilter, TheNotebooksCloseBoxEndsTheProgramOtherWindowsDoNot) {
  ClickCloseBox(dialogWindow);
  EXPECT_EQ(Filter(notebook, kEvClose), kEvClose);
  EXPECT_FALSE(Terminated_MacEnv);
  ClickCloseBox(notebookWindow);
  EXPECT_EQ(Filter(notebook, kEvClose), kEvConsumed);
  EXPECT_TRUE(Terminated_MacEnv);
}

TEST_F(MainFilter, InputThatHasRunOutEndsTheProgram) {
  // Moves the clock past SetUp's "wait 100000", so the script's last key is delivered. Settle then
  // takes that key, leaving the script with nothing pending.
  AdvanceClock_Headless(200000);
  Settle();
  ASSERT_EQ(Pending_Headless(), 0u);
  // Even a dialog terminal's poll, which never sleeps, sees the spent input and quits.
  Filter(dialog, kEvNone);
  EXPECT_TRUE(Terminated_MacEnv);
}

// --- the global key and window rules

bool hideAgrees = true;
// Count calls to the dialog's handlers. Hide counts only the calls it agrees to, so a refusing
// case expects zero.
int32_t hidden = 0;
int32_t deactivated = 0;
bool Hide(int32_t) {
  if (hideAgrees) ++hidden;
  return hideAgrees;
}
void Deactivate() { ++deactivated; }

// One row per Escape case. closed is the expected result: consumed, each handler called once, and
// the dialog out of front and no longer active.
struct EscapeCase {
  const char* what;
  bool frontOnly;
  bool agrees;
  bool mainLoop;
  bool closed;
};

// The character 27 is Escape. Only the first case closes: a front-only dialog, a hide procedure
// that refuses, and a poll with mainLoop false each leave the event as kEvCharacter and the dialog
// as it was.
TEST_F(MainFilter, EscapeClosesTheActiveDialogOnlyWhenItMayGo) {
  const EscapeCase cases[] = {
      {"an ordinary dialog", false, true, true, true},
      {"a front-only dialog", true, true, true, false},
      {"a dialog whose hide procedure refuses", false, false, true, false},
      {"a long operation's poll", false, true, false, false},
  };
  for (const EscapeCase& c : cases) {
    // A fresh record each round, so flags changed by the previous case cannot leak into this one.
    DialogRecord d;
    d.FrontOnly = c.frontOnly;
    d.InFront = d.Activated = true;
    d.Handlers.HideProc = Hide;
    d.Handlers.DeactivateProc = Deactivate;
    hideAgrees = c.agrees;
    hidden = deactivated = 0;
    const EventCode left = Filter(dialog, kEvCharacter, c.mainLoop, &d, 27);
    EXPECT_EQ(left, c.closed ? kEvConsumed : kEvCharacter) << c.what;
    EXPECT_EQ(hidden, c.closed ? 1 : 0) << c.what;
    EXPECT_EQ(deactivated, c.closed ? 1 : 0) << c.what;
    EXPECT_EQ(d.InFront, !c.closed) << c.what;
    EXPECT_EQ(d.Activated, !c.closed) << c.what;
  }
}

int32_t switchedTo = -1;
// Finds the slot number by subtracting the array's start from the entry's address, so it is
// correct only for entries inside SwitchList_WindowSwitch.
void Switched(Entry_WindowSwitch& e) { switchedTo = int32_t(&e - SwitchList_WindowSwitch); }

// Slot 1 is given F5 and slot 0 is given F2, but only F5 switches. F2 reaches the dialog even
// though a slot claims it, and F15, which no slot claims, passes through too. The module is reset
// at the end so the changed table does not reach other tests.
TEST_F(MainFilter, FunctionKeysFiveToFifteenSwitchWindowsTheOthersReachTheDialog) {
  InitModule_WindowSwitch();
  SetSwitchProc_WindowSwitch(0, "Markers", nullptr, Switched);
  SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, Switched);
  FunctionKeys_WindowSwitch[1] = 5;
  FunctionKeys_WindowSwitch[0] = 2;
  struct Case {
    int32_t key;
    EventCode left;
    int32_t slot;
  };
  // A key number n maps to code kEvF1 + n − 1; for example F5 becomes kEvF1 + 4.
  const Case cases[] = {{5, kEvConsumed, 1}, {2, EventCode(kEvF1 + 1), -1}, {15, EventCode(kEvF1 + 14), -1}};
  for (const Case& c : cases) {
    switchedTo = -1;
    EXPECT_EQ(Filter(dialog, EventCode(kEvF1 + c.key - 1)), c.left) << "F" << c.key;
    EXPECT_EQ(switchedTo, c.slot) << "F" << c.key;
  }
  InitModule_WindowSwitch();
}

TEST_F(MainFilter, UserInputIsSwallowedWhileUserActionsAreDisabledWindowEventsPass) {
  // Walks every code from kEvCharacter to kEvSuspendResume, which assumes the codes in that range
  // are contiguous. Characters through drags and menu choices are swallowed; the other codes pass
  // unchanged.
  State_StimBase.dialogsAllowed = false;
  for (int code = kEvCharacter; code <= kEvSuspendResume; ++code) {
    // The Notebook's close box quits the program; it is tested above.
    if (code == kEvClose) continue;
    const bool swallowed = (code >= kEvCharacter && code <= kEvDrag) || code == kEvMenu;
    EXPECT_EQ(Filter(dialog, EventCode(code)), swallowed ? EventCode(kEvConsumed) : EventCode(code)) << code;
  }
  // Switching dialogsAllowed back on lets the same two kinds of input through again.
  State_StimBase.dialogsAllowed = true;
  EXPECT_EQ(Filter(dialog, kEvCharacter), kEvCharacter);
  EXPECT_EQ(Filter(dialog, kEvMenu), kEvMenu);
}

// A partner's lock is lifted at the keyboard by Control-Shift-U, whether the
// keyboard sends the control character or the letter; every other key stays
// swallowed and leaves the lock.
TEST_F(MainFilter, ControlShiftULiftsAPartnersLock) {
  struct Key {
    uint8_t character;
    ModifierSet modifiers;
  };
  // Each key misses exactly one rule: 'u' alone, Control without Shift, Shift without Control,
  // Option added to Control-Shift, and 0x16 with the right modifiers.
  const Key others[] = {{'u', 0},
                        {0x15, kModControl},
                        {'U', kModShift},
                        {0x15, kModControl | kModShift | kModOption},
                        {0x16, kModControl | kModShift}};
  DisableUserActions_QBCommProcs();
  for (const Key& k : others) {
    EXPECT_EQ(Filter(dialog, kEvCharacter, true, nullptr, k.character, k.modifiers), kEvConsumed);
    EXPECT_TRUE(UserActionsDisabled_QBCommProcs()) << int(k.character) << " " << int(k.modifiers);
  }
  // Both forms are tried. The lock is set again each round because the previous round lifted it.
  // The ASSERT checks that locking clears dialogsAllowed, and lifting it must set dialogsAllowed
  // again.
  for (const uint8_t character : {uint8_t(0x15), uint8_t('U')}) {
    DisableUserActions_QBCommProcs();
    ASSERT_FALSE(State_StimBase.dialogsAllowed);
    EXPECT_EQ(Filter(dialog, kEvCharacter, true, nullptr, character, kModControl | kModShift), kEvConsumed);
    EXPECT_FALSE(UserActionsDisabled_QBCommProcs()) << int(character);
    EXPECT_TRUE(State_StimBase.dialogsAllowed) << int(character);
  }
  EXPECT_EQ(Filter(dialog, kEvCharacter, true, nullptr, 0x15, kModControl | kModShift), kEvCharacter)
      << "without a lock the key is the window's";
}

std::vector<std::string> tasks;

// Tasks are registered out of order. The expected order is the two skippable places before the two
// always places, each in rising place. Two polls, one carrying an event and one with mainLoop
// false, must each run all four, so the list appears twice.
TEST_F(MainFilter, PeriodicTasksRunInTheirOrderOnEveryPoll) {
  Clear_ModuleRegistry();
  const auto add = [](int32_t place, const char* name, void (*proc)()) {
    AddProc_ModuleRegistry(Phase_ModuleRegistry::Periodic, place, name, proc);
  };
  // Lambdas without captures convert to the plain function pointer that AddProc_ModuleRegistry
  // takes.
  add(kPeriodicAlways_ModuleRegistry + 2, "GapFree", [] { tasks.emplace_back("GapFree"); });
  add(kPeriodicSkippable_ModuleRegistry + 2, "Amplifier", [] { tasks.emplace_back("Amplifier"); });
  add(kPeriodicAlways_ModuleRegistry + 1, "SoundDevices", [] { tasks.emplace_back("SoundDevices"); });
  add(kPeriodicSkippable_ModuleRegistry + 1, "Protocol", [] { tasks.emplace_back("Protocol"); });
  tasks.clear();
  Filter(dialog, kEvCharacter);
  Filter(notebook, kEvNone, false);
  const std::vector<std::string> once = {"Protocol", "Amplifier", "SoundDevices", "GapFree"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(tasks, twice) << "with an event, and in a long operation's poll";
  tasks.clear();
  // Called with false, only the always tasks run, still in their order.
  RunPeriodic_ModuleRegistry(false);
  EXPECT_EQ(tasks, (std::vector<std::string>{"SoundDevices", "GapFree"})) << "while command text plays";
  Clear_ModuleRegistry();
}

std::vector<std::string> steps;
// Traces record names only and ignore the phase, so each expected list is a sequence of names.
void Step(Phase_ModuleRegistry, const char* name) { steps.emplace_back(name); }

// The filter's steps of one pass, traced as the module trace writes them.
class MainFilterSteps : public MainFilter {
 protected:
  // The registry is cleared after the base SetUp, so the trace sees only the entries a test adds.
  // TearDown removes the trace and resets the macro flags and dialogsAllowed before the base
  // teardown runs.
  void SetUp() override {
    MainFilter::SetUp();
    Clear_ModuleRegistry();
    steps.clear();
    InstallTrace_ModuleRegistry(Step);
  }
  void TearDown() override {
    InstallTrace_ModuleRegistry(nullptr);
    Clear_ModuleRegistry();
    RecordingActive_MacrosTools = PlaybackActive_MacrosTools = false;
    ExecuteWhileRecord_MacrosTools = true;
    State_StimBase.dialogsAllowed = true;
    MainFilter::TearDown();
  }
  // Registers an entry with a name only and no procedure, so its runs show up in the trace alone.
  // recording marks the entry to be run ahead in the recording case.
  static void Add(int32_t place, const char* name, bool recording = false) {
    Entry_ModuleRegistry e;
    e.phase = Phase_ModuleRegistry::Periodic;
    e.place = place;
    e.name = name;
    e.recording = recording;
    Add_ModuleRegistry(e);
  }
};

// While the user's actions are recorded and carried out, the marked device
// tasks run once more before the relative change is let finish, on the
// main loop's own poll only.
TEST_F(MainFilterSteps, TheRecordingCaseRunsTheDeviceTasksAheadOnTheMainLoopsPoll) {
  // Places are chosen so the expected periodic order is Remote, Protocol, Amplifier, SoundDevices;
  // only Amplifier is marked for recording.
  Add(kPeriodicAlways_ModuleRegistry + 1, "SoundDevices");
  Add(kPeriodicSkippable_ModuleRegistry + 2, "Amplifier", true);
  Add(kPeriodicSkippable_ModuleRegistry + 1, "Protocol");
  Add(kPeriodicRemote_ModuleRegistry + 1, "Remote");
  struct Case {
    const char* what;
    bool recording, execute, playback, mainLoop, ahead;
  };
  const Case cases[] = {
      {"recording and executing", true, true, false, true, true},
      {"recording without executing", true, false, false, true, false},
      {"a macro playing while recording", true, true, true, true, false},
      {"a long operation's poll", true, true, false, false, false},
      {"not recording", false, true, false, true, false},
  };
  // Amplifier runs ahead only when recording, executing and main-loop polling all hold and no
  // macro plays. It appears a second time in the periodic run that always follows.
  // ResetRelativeItem_MacrosTools is traced only on the main loop's poll, and with mainLoop false
  // the first step is named "MainEventFilter_5 nested".
  for (const Case& c : cases) {
    RecordingActive_MacrosTools = c.recording;
    ExecuteWhileRecord_MacrosTools = c.execute;
    PlaybackActive_MacrosTools = c.playback;
    steps.clear();
    Filter(dialog, kEvCharacter, c.mainLoop);
    std::vector<std::string> expected = {c.mainLoop ? "MainEventFilter_5" : "MainEventFilter_5 nested",
                                         "TimerTick_ControlDialog", "HandleHelp_HelpDialog"};
    if (c.ahead) expected.emplace_back("Amplifier");
    if (c.mainLoop) expected.emplace_back("ResetRelativeItem_MacrosTools");
    for (const char* task : {"Remote", "Protocol", "Amplifier", "SoundDevices", "MainEventFilter_5 end"})
      expected.emplace_back(task);
    EXPECT_EQ(steps, expected) << c.what;
  }
}

// A click in the menu bar switches the Oscilloscope's cursors off, unless
// user actions are disabled: then the click is swallowed and the cursors
// stay.
TEST_F(MainFilterSteps, AMenuBarClickSwitchesTheCursorsOffUnlessUserActionsAreDisabled) {
  // With dialogsAllowed off, a menu event is swallowed before the cursors are touched, so
  // CursorsOff_OsciDialog does not appear in the trace.
  for (const bool allowed : {true, false}) {
    State_StimBase.dialogsAllowed = allowed;
    steps.clear();
    EXPECT_EQ(Filter(dialog, kEvMenu), allowed ? kEvMenu : kEvConsumed) << allowed;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "CursorsOff_OsciDialog"), allowed ? 1 : 0) << allowed;
  }
  steps.clear();
  // A mouse-down in a window, unlike a menu-bar click, leaves the cursors on.
  Filter(dialog, kEvMouseDown);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "CursorsOff_OsciDialog"), 0) << "a click in a window";
}

}  // namespace
