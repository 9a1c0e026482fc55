// The dispatcher and the generic commands as a partner meets them: the
// state word of "Query", the lock, the login key, heartbeat, echo, the poll
// period, macro text and window events only where allowed, and the end.
#include <algorithm>

#include "dialog/MacrosTools.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "remote/tests/RemoteTestSupport.h"
#include "tree/RunState.h"

namespace {

// Static members let the capture-free hook lambdas read and set these values.
struct Flags {
  static bool waiting, running, zuzev, locked, audit, quit;
  static std::vector<std::string> played, windows;
};
bool Flags::waiting, Flags::running, Flags::zuzev, Flags::locked, Flags::audit, Flags::quit;
std::vector<std::string> Flags::played, Flags::windows;

class QBComm : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    // Reset before each test, since static values outlive it.
    Flags::waiting = Flags::running = Flags::zuzev = Flags::locked = Flags::audit = Flags::quit = false;
    Flags::played.clear();
    Flags::windows.clear();
    Hooks_QBComm hooks{};
    hooks.waitingForTrigger = [] { return Flags::waiting; };
    hooks.activityRunning = [] { return Flags::running; };
    hooks.testZuzevRunning = [] { return Flags::zuzev; };
    hooks.locked = [] { return Flags::locked; };
    hooks.auditMode = [] { return Flags::audit; };
    hooks.quit = [] { Flags::quit = true; };
    InstallHooks_QBComm(hooks);
    Hooks_BatchComm link{};
    // The link reads RemoteTest::clock, so a test can move time by changing it, as the login test
    // does with 61 seconds.
    link.now = [] { return RemoteTest::clock; };
    // Played text is recorded and always reported as played.
    link.playMacro = [](std::string& text) {
      Flags::played.push_back(text);
      return true;
    };
    link.macroPlaying = [] { return PlaybackActive_MacrosTools; };
    link.windowAction = [](std::string_view name, int32_t action) {
      Flags::windows.push_back(std::string(name) + " " + std::to_string(action));
      // Only "Osci" reports success, so an event on any other window is refused after it has been
      // recorded.
      return name == "Osci";
    };
    InstallHooks_BatchComm(link);
  }
  void TearDown() override {
    ProgramState& p = State_StimBase;
    // Returns the program to a running, idle state so the next test starts from it.
    p.runStatus = RunStatus::Run;
    p.acquiring = p.protocolRunning = false;
    RecordingActive_MacrosTools = PlaybackActive_MacrosTools = false;
    RemoteTest::TearDown();
  }
  // One command to the started receiver; its reply lines.
  std::vector<std::string> Ask(const std::vector<std::string>& lines) {
    // Each command is sent with a signature two above the previous one.
    next += 2;
    EXPECT_TRUE(Send(next, lines));
    return Replies();
  }
  int next = 0;
};

TEST_F(QBComm, QueryAnswersTheFirstStateThatHolds) {
  ASSERT_TRUE(StartReceiver());
  ProgramState& p = State_StimBase;
  struct Case {
    const char* word;
    void (*set)();
  } const cases[] = {
      {"Query_Idle", [] {}},
      {"Query_TestZuzev", [] { Flags::zuzev = true; }},
      {"Query_NoLogin", [] { Flags::locked = true; }},
      {"Query_Running", [] { Flags::running = true; }},
      {"Query_Ru_Waiting", [] { State_StimBase.runStatus = RunStatus::Wait; }},
      {"Query_Playback", [] { PlaybackActive_MacrosTools = true; }},
      {"Query_Recording", [] { RecordingActive_MacrosTools = true; }},
      {"Query_Ex_Waiting", [] { State_StimBase.protocolRunning = true; }},
      {"Query_Executing", [] { State_StimBase.runStatus = RunStatus::Run; }},
      {"Query_Acquiring", [] { State_StimBase.acquiring = true; }},
      {"Query_Aq_Waiting", [] { State_StimBase.runStatus = RunStatus::Wait; }},
      {"Query_Aq_WaitTrig", [] { Flags::waiting = true; }},
      {"Query_Quitting", [] { State_StimBase.runStatus = RunStatus::Quit; }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(QueryState_QBComm(), c.word);
  }
  // Answered while locked, never prefixed.
  p.runStatus = RunStatus::Run;
  p.acquiring = false;
  // The lock is still set: Query is answered without the "Reply_" prefix, and every other command
  // answers error_NoLogin.
  EXPECT_EQ(Ask({"Query", "Terminate", "GetTime"}),
            (std::vector<std::string>{"Query_Executing", "error_NoLogin", "error_NoLogin"}));
  EXPECT_TRUE(Running_BatchComm()) << "a locked program keeps its link";
}

TEST_F(QBComm, LoginCommandsExistOnlyInAuditModeAndKeysAreNotFromTheClock) {
  ASSERT_TRUE(StartReceiver());
  // Without audit mode, GetLoginKey is unknown.
  EXPECT_EQ(Ask({"GetLoginKey"}), std::vector<std::string>{"error_not_found: \"GetLoginKey\""});
  Flags::audit = true;
  // Two keys handed out at the same instant differ: they come from the
  // system's random source, not from the time.
  std::vector<uint16_t> keys;
  // All eight keys are taken without moving the clock.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(StartLine_BatchComm("GetLoginKey"));
    ASSERT_TRUE(Process_QBCommands());
    keys.push_back(LoginKey_QBComm());
    EXPECT_EQ(OutputString_BatchComm, "Reply_GetLoginKey " + std::to_string(keys.back()));
  }
  std::sort(keys.begin(), keys.end());
  // More than four distinct keys among eight rules out keys derived from the unchanged time.
  EXPECT_GT(std::unique(keys.begin(), keys.end()) - keys.begin(), 4);
  EXPECT_EQ(Ask({"Login AB CD"}), std::vector<std::string>{"Reply_Login failed"});
  clock += 61.0;
  // A wrong login answers "failed"; 61 seconds later the same login answers "invalid".
  EXPECT_EQ(Ask({"Login AB CD"}), std::vector<std::string>{"Reply_Login invalid"});
  // Login needs two fields; a single one is a syntax error.
  EXPECT_EQ(Ask({"Login AB"}), std::vector<std::string>{"error_syntax: \"Login \""});
  // The partner's encoding: XOR with the key, then each byte as two
  // characters, low nibble first, each plus 64.
  EXPECT_EQ(DecodeLogin_QBComm("AG@@", 0x0000), std::string("q\0", 2));
  // "DB" is 0x24, XOR with the low key byte 0x34 gives 0x10; "@A" is 0x10, XOR with the high byte
  // 0x12 gives 0x02.
  EXPECT_EQ(DecodeLogin_QBComm("DB@A", 0x1234), "\x10\x02");
  // A lone character is read as the low nibble: 1, XOR with key byte 0x01, gives one zero byte.
  EXPECT_EQ(DecodeLogin_QBComm("A", 0x0001), std::string("\x00", 1));
}

TEST_F(QBComm, TheGenericAnswersKeepTwoProgramsFromAnsweringEachOther) {
  ASSERT_TRUE(StartReceiver());
  // Lines that are themselves answers get no reply, so two programs cannot answer each other
  // endlessly; only "acknowledged" and the unknown "Heartbeat x" are answered.
  EXPECT_EQ(Ask({"acknowledged", "Time 10:00:00", "ConnectionProperties x", "Reply_Anything 1", "Say error_range",
                 "Terminated", "Heartbeat x"}),
            (std::vector<std::string>{"acknowledged", "error_not_found: \"Heartbeat \""}));
  EXPECT_EQ(Ask({"ConnectionIdentify"}),
            std::vector<std::string>{"ConnectionProperties Receiver, Polling, Connections= 1, Target= 1, Sleep=  100.00m"});
  // The GetTime after Started is never run.
  EXPECT_EQ(Ask({"Started", "GetTime"}), std::vector<std::string>{"acknowledged"}) << "Started ends the block";
  // WriteToNotebook with text writes the note without a reply; without text it is unknown.
  EXPECT_EQ(Ask({"WriteToNotebook \"a note\"", "WriteToNotebook"}),
            std::vector<std::string>{"error_not_found: \"WriteToNotebook\""});
  EXPECT_TRUE(NotebookHas("a note"));
}

TEST_F(QBComm, EchoIsQueuedSentBackOrPassedOnOnlyToAConnectionThatExists) {
  ASSERT_TRUE(StartReceiver());
  // The echoed text is sent after the replies of its block.
  EXPECT_EQ(Ask({"Echo \"two words\"", "Echo"}),
            (std::vector<std::string>{"error_not_found: \"Echo\"", "two words"}));
  Shutdown_BatchComm();
  ASSERT_TRUE(StartReceiver(false));
  next = 0;
  // A receiver that is not polling sends the echoed line back as it stands.
  EXPECT_EQ(Ask({"Echo GetTime"}), std::vector<std::string>{"GetTime"});
  int32_t read = 0, write = 0;
  GetSignatures_BatchComm(read, write);
  EXPECT_EQ(read, 4) << "the partner takes the echo as a new block";
  Shutdown_BatchComm();
  // A sender of three connections passes lines on to another connection.
  ASSERT_TRUE(Startup_BatchComm(true, true, 3, 0));
  ASSERT_TRUE(StartLine_BatchComm("Echo &1 Heartbeat"));
  bool stop = false, shutdown = false, wait = false;
  Interpret_BatchComm(nullptr, stop, shutdown, wait);
  // "&1" queues the line on connection 1.
  EXPECT_EQ(PendingCount_BatchComm(1), 1);
  // Connections 9 and 3, a non-number, or a missing line each give a range error.
  for (const char* line : {"Echo &9 Heartbeat", "Echo &3 Heartbeat", "Echo &x Heartbeat", "Echo &1"}) {
    ASSERT_TRUE(StartLine_BatchComm(line));
    Interpret_BatchComm(nullptr, stop, shutdown, wait);
    EXPECT_EQ(Error_BatchComm, kRange_BatchComm) << line;
  }
  // Only connection 1 holds a line, the one queued first.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(PendingCount_BatchComm(c), c == 1 ? 1 : 0) << c;
}

TEST_F(QBComm, SetSleepAcceptsOnlyAPeriodThatKeepsThePollPaced) {
  ASSERT_TRUE(StartReceiver());
  // Zero, negative, too short, unitless and non-numeric periods are refused and leave the 0.1 s
  // minimum unchanged.
  for (const char* line : {"SetSleep 0", "SetSleep -1", "SetSleep 5m", "SetSleep 100", "SetSleep nan"}) {
    const std::vector<std::string> replies = Ask({line});
    ASSERT_EQ(replies.size(), 1u) << line;
    EXPECT_EQ(replies[0].rfind("error_", 0), 0u) << line;
    EXPECT_DOUBLE_EQ(MinSleepTime_BatchComm(), 0.1) << line;
  }
  EXPECT_EQ(Ask({"SetSleep 10m POLLING"}), std::vector<std::string>{}) << "already polling: no reply";
  // "10m" sets the minimum to 0.01 s.
  EXPECT_DOUBLE_EQ(MinSleepTime_BatchComm(), 0.01);
  // "bidirectional" is answered by repeating the command and turns polling off.
  EXPECT_EQ(Ask({"SetSleep 20m bidirectional"}), std::vector<std::string>{"SetSleep 20m bidirectional"});
  EXPECT_FALSE(GetPolling_BatchComm());
}

TEST_F(QBComm, MacroTextRunsOnlyWhenAllowedAndEveryOneIsLogged) {
  ASSERT_TRUE(StartReceiver());
  // Until an allow list is set, every remote macro is refused and nothing is played.
  EXPECT_EQ(Ask({"Set O  Wipe"}), std::vector<std::string>{"Reply_Set Macro_Not_Allowed"});
  EXPECT_TRUE(Flags::played.empty()) << "remote macros are off unless allowed";
  SetMacroAllowList_BatchComm("O  Wipe\n  N  PG1\n");
  // "O  WipeAll" and the Quit macro are refused though "O  Wipe" is listed; the quoted "N  PG1
  // TRUE" is played without its quotes.
  EXPECT_EQ(Ask({"Set O  Wipe", "Set \"N  PG1  TRUE\"", "Set O  WipeAll", "Set @  File  \"Quit\""}),
            (std::vector<std::string>{"Reply_Set Macro_Not_Allowed", "Reply_Set Macro_Not_Allowed"}));
  EXPECT_EQ(Flags::played, (std::vector<std::string>{"O  Wipe", "N  PG1  TRUE"}));
  EXPECT_TRUE(NotebookHas("Remote macro: O  Wipe"));
  EXPECT_TRUE(NotebookHas("Remote macro refused: @  File  \"Quit\""));
  PlaybackActive_MacrosTools = true;
  // While a playback runs, macros are refused with "Macro_Still_Executing".
  EXPECT_EQ(Ask({"Set O  Wipe"}), std::vector<std::string>{"Reply_Set Macro_Still_Executing"});
  // FORCE plays the macro anyway, without a reply.
  EXPECT_EQ(Ask({"Set FORCE O  Wipe"}), std::vector<std::string>{});
  EXPECT_EQ(Flags::played.size(), 3u);
}

TEST_F(QBComm, WindowEventsAreCheckedAndLogged) {
  ASSERT_TRUE(StartReceiver());
  EXPECT_EQ(Ask({"SystemEvent Window Osci Close", "SystemEvent Window Nowhere Show", "SystemEvent Window Osci Fly",
                 "SystemEvent Application Sleep", "SystemEvent Other x", "SystemEvent Window"}),
            (std::vector<std::string>{"error_range: \"SystemEvent \"", "error_range: \"SystemEvent \"",
                                      "error_range: \"SystemEvent \"", "error_syntax: \"SystemEvent \""}));
  // Close reaches the hook as action 2 and Show as action 1; the unknown action "Fly" never
  // reaches it.
  EXPECT_EQ(Flags::windows, (std::vector<std::string>{"Osci 2", "Nowhere 1"}));
  EXPECT_TRUE(NotebookHas("Remote SystemEvent: SystemEvent Window Osci Close"));
  // ToFront for the application is accepted without a reply and logged.
  EXPECT_EQ(Ask({"SystemEvent Application ToFront"}), std::vector<std::string>{});
  EXPECT_TRUE(NotebookHas("Remote SystemEvent: SystemEvent Application ToFront"));
}

TEST_F(QBComm, ShutdownAnswersLogsEndsTheLinkAndQuits) {
  ASSERT_TRUE(StartReceiver());
  BatchActive_QBComm = true;
  // Shutdown replies "Done", and the GetTime after it is never answered.
  EXPECT_EQ(Ask({"Shutdown", "GetTime"}), std::vector<std::string>{"Reply_Shutdown Done"});
  EXPECT_TRUE(Flags::quit);
  EXPECT_FALSE(BatchActive_QBComm);
  EXPECT_FALSE(Running_BatchComm());
  EXPECT_TRUE(NotebookHas("Batch processing stopped: shutdown..."));
  EXPECT_TRUE(NotebookHas("Remote Shutdown"));
}

TEST_F(QBComm, ReceivedLinesAreRecordedWithTheirFirstNumber) {
  ASSERT_TRUE(StartReceiver());
  struct Case {
    const char* line;
    double value;
  } const cases[] = {{"Reply_Ok 3 4", 3.0}, {"Reply_Ok -5", 3.0}, {"Reply_At 10:00:02 x", 36002.0},
                     {"Say error_range 7", 0.0}, {"Reply_x 2.5e1", 25.0}};
  for (const Case& c : cases) {
    Ask({c.line});
    EXPECT_EQ(LastInput_QBCommIO, c.line);
    EXPECT_DOUBLE_EQ(LastValue_QBCommIO, c.value) << c.line;
  }
  // The received error line is also written to the notebook.
  EXPECT_TRUE(NotebookHas(" ## Batch Communication ERROR ## "));
}

}  // namespace
