// The main program's event filter on a headless desktop on the virtual clock,
// where sleeping shows as time passing: only the main loop's own idle polls
// sleep, input and the time limit end the sleep, and the Notebook's close
// box, the time limit and input that has run out end the program.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFilter.h"
#include "base/Buffer.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace {

TerminalHandle notebook = nullptr;
TerminalHandle Notebook() { return notebook; }

class MainFilter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open_Desktop(DesktopOptions{}), kDesktopOk);
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    Terminated_MacEnv = false;
    savedQuit = QuitProc_MacEnv;
    QuitProc_MacEnv = Terminate_MacEnv;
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
    ActiveTerminal_5 = notebook;
    // Far-off input keeps the script from running out.
    Script("wait 100000\nkey x\n");
    Settle();
  }
  void TearDown() override {
    SetQuitTime_MainFilter(-1);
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

  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(text, error)) << error;
  }
  // Takes the events that opening the windows brought.
  void Settle() {
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    while (NextEvent_ANSITerm(notebook, code, character, modifiers)) {
    }
  }
  // The filter with an event code; returns the code it leaves.
  static EventCode Filter(TerminalHandle t, EventCode code, bool mainLoop = true) {
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    MainEventFilter_5(t, nullptr, code, character, modifiers, mainLoop);
    return code;
  }
  // The close box of a window, clicked and taken by the terminal layer.
  void ClickCloseBox(GraphicsWindow w) {
    Rect content;
    ASSERT_EQ(ContentRect_Desktop(GetMacWindow_ModWindow(w), content), kDesktopOk);
    SelectWindow_Desktop(GetMacWindow_ModWindow(w));
    Settle();
    Script("click " + std::to_string(content.left + 12) + " " + std::to_string(content.top - 9) + "\n");
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    for (int i = 0; i < 20 && code != kEvClose; ++i) NextEvent_ANSITerm(notebook, code, character, modifiers);
    ASSERT_EQ(code, kEvClose);
  }

  Hooks_ModDialog saved{};
  Proc_MacEnv savedQuit = nullptr;
  GraphicsWindow notebookWindow = nullptr;
  GraphicsWindow dialogWindow = nullptr;
  TerminalHandle dialog = nullptr;
};

TEST_F(MainFilter, OnlyTheMainLoopsIdlePollSleeps) {
  int64_t before = Now_Desktop();
  EXPECT_EQ(Filter(notebook, kEvNone), kEvNone);
  EXPECT_EQ(Now_Desktop() - before, kCaretBlinkMillis) << "asleep until the text cursor blinks";
  before = Now_Desktop();
  EXPECT_EQ(Filter(dialog, kEvNone), kEvNone);
  EXPECT_EQ(Filter(notebook, kEvNone, false), kEvNone);
  EXPECT_EQ(Filter(notebook, kEvCharacter), kEvCharacter);
  EXPECT_EQ(Now_Desktop(), before) << "a modal poll, a long operation and an event never wait";

  Script("wait 50\nkey b\n");
  Filter(notebook, kEvNone);
  EXPECT_EQ(Now_Desktop() - before, 50) << "input ends the sleep";
  Event e;
  ASSERT_TRUE(WaitEvent_Desktop(e, 0));
  EXPECT_EQ(e.character, 'b') << "and stays for the loop to take";
  EXPECT_FALSE(Terminated_MacEnv);
}

TEST_F(MainFilter, TheTimeLimitEndsTheSleepAndThenTheProgram) {
  const int64_t before = Now_Desktop();
  SetQuitTime_MainFilter(before + 200);
  Filter(notebook, kEvNone);
  EXPECT_EQ(Now_Desktop() - before, 200);
  EXPECT_FALSE(Terminated_MacEnv);
  EXPECT_EQ(Filter(notebook, kEvCharacter), kEvConsumed) << "nothing is processed while the program ends";
  EXPECT_TRUE(Terminated_MacEnv);
}

TEST_F(MainFilter, TheNotebooksCloseBoxEndsTheProgramOtherWindowsDoNot) {
  ClickCloseBox(dialogWindow);
  EXPECT_EQ(Filter(notebook, kEvClose), kEvClose);
  EXPECT_FALSE(Terminated_MacEnv);
  ClickCloseBox(notebookWindow);
  EXPECT_EQ(Filter(notebook, kEvClose), kEvConsumed);
  EXPECT_TRUE(Terminated_MacEnv);
}

TEST_F(MainFilter, InputThatHasRunOutEndsTheProgram) {
  AdvanceClock_Headless(200000);
  Settle();
  ASSERT_EQ(Pending_Headless(), 0u);
  Filter(dialog, kEvNone);
  EXPECT_TRUE(Terminated_MacEnv);
}

}  // namespace
