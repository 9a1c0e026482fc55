// The command line: command words, the argument readers, the error reply,
// the reply prefix, binhex, how a block's lines end, and the link's traces
// and debug log.
#include <filesystem>

#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/tests/RemoteTestSupport.h"

namespace {

using BatchLines = RemoteTest;

TEST(BatchCommand, TheCommandWordKeepsItsBlankOrEqualsSign) {
  struct Case {
    const char* line;
    const char* word;
  } const cases[] = {{"GetTarget", "GetTarget"},   {"GetTarget ", "GetTarget "}, {"GetTarget,1", "GetTarget"},
                     {"  SetLabel x", "SetLabel "}, {"TARGET=abc", "TARGET="},    {"\"Set Me\" 1", "Set Me"}};
  for (const Case& c : cases) {
    // A trailing blank or equals sign stays part of the word, a comma does not, leading blanks are
    // skipped, and a quoted command keeps its inner blank but loses the quotes.
    ASSERT_TRUE(StartLine_BatchComm(c.line)) << c.line;
    EXPECT_EQ(Command_BatchComm, c.word) << c.line;
  }
  // A line that starts with a comma, or has only blanks, has no command word.
  EXPECT_FALSE(StartLine_BatchComm(",GetTime"));
  EXPECT_FALSE(StartLine_BatchComm("   "));
}

TEST(BatchCommand, WordsSplitAtBlanksCommasAndEqualsSigns) {
  // "X" is the command word, so the first argument is "TARGET=". A quoted argument keeps its
  // commas and blanks, and "" gives an empty word with a true result.
  ASSERT_TRUE(StartLine_BatchComm("X TARGET=abc a,b \"x, y z\" \"\" \"open"));
  std::string word;
  const char* expected[] = {"TARGET=", "abc", "a", "b", "x, y z", ""};
  for (const char* e : expected) {
    EXPECT_TRUE(GetNextString_BatchComm(word, 127)) << e;
    EXPECT_EQ(word, e);
  }
  EXPECT_FALSE(GetNextString_BatchComm(word, 127)) << "an unterminated quote";
  EXPECT_FALSE(GetNextString_BatchComm(word, 127)) << "the line has ended";
}

TEST(BatchCommand, NumbersAndRealsReadAsThePartsSay) {
  struct Case {
    const char* argument;
    bool ok;
    int32_t value;
    uint8_t error;
  } const integers[] = {{"12x", true, 12, 0},   {"1.5", true, 1, 0},  {"2k", true, 2000, 0},
                        {"abc", false, 0, 1},   {"-", false, 0, 1},   {"-5", false, 0, 2},
                        {"10001", false, 0, 2},   {"", false, 0, 1}};
  // Code 1 means no number could be read and code 2 means outside 0..10000. For example, "-5" and
  // "10001" both give 2, "2k" reads 2 × 1000 = 2000, and "12x" and "1.5" keep only their leading
  // digits.
  for (const Case& c : integers) {
    ASSERT_TRUE(StartLine_BatchComm(std::string("N ") + c.argument));
    int32_t value = -1;
    EXPECT_EQ(GetNextNumber_BatchComm(value, 0, 10000), c.ok) << c.argument;
    // A failed read sets the value to 0 rather than leaving the preset -1.
    EXPECT_EQ(value, c.ok ? c.value : 0) << c.argument;
    EXPECT_EQ(Error_BatchComm, c.error) << c.argument;
  }
  struct Real {
    const char* argument;
    bool ok;
    double value;
  } const reals[] = {{"100m", true, 0.1}, {"2.5", true, 2.5}, {"1e-3", true, 1e-3}, {"0.1x", false, 0.0}};
  // "100m" scales by 1/1000 to 0.1. Unlike the integer "12x", a real followed by a stray letter,
  // as in "0.1x", fails.
  for (const Real& r : reals) {
    ASSERT_TRUE(StartLine_BatchComm(std::string("R ") + r.argument));
    double value = -1.0;
    EXPECT_EQ(GetNextReal_BatchComm(value), r.ok) << r.argument;
    EXPECT_DOUBLE_EQ(value, r.ok ? r.value : 0.0) << r.argument;
  }
}

// A long number with a magnitude letter is out of range, not an overflow.
TEST(BatchCommand, AHugeNumberWithAMagnitudeIsARangeError) {
  for (const char* line : {"N 15555555555G", "N -99999999999999M", "N 1099511627776k"}) {
    // Once scaled by k, M or G, each of these values is beyond int32. The reader gives the range
    // code for them, with the sign no exception.
    ASSERT_TRUE(StartLine_BatchComm(line));
    int32_t value = 7;
    EXPECT_FALSE(GetNextNumber_BatchComm(value, 1, INT32_MAX)) << line;
    EXPECT_EQ(Error_BatchComm, kRange_BatchComm) << line;
  }
}

TEST(BatchCommand, TwoFailedReadersGiveOneErrorReplyWithTheFirstCode) {
  ASSERT_TRUE(StartLine_BatchComm("SetValue abc 99999"));
  int32_t index = 0;
  double value = 0.0;
  // "abc" fails first with the syntax code; the real reader then fails on it too.
  EXPECT_FALSE(GetNextNumber_BatchComm(index, 0, 31));
  EXPECT_FALSE(GetNextReal_BatchComm(value));
  FinishLine_BatchComm();
  // The error reply replaces the empty output and quotes the command word together with its blank.
  EXPECT_EQ(OutputString_BatchComm, "error_syntax: \"SetValue \"");
  ASSERT_TRUE(StartLine_BatchComm("SweepInfo"));
  OutputString_BatchComm = "SweepInfo  partial";
  Error_BatchComm = 9;
  // When the output already holds text, the reply keeps it between the code's name and the quoted
  // command word; code 9 is named "unknown".
  FinishLine_BatchComm();
  EXPECT_EQ(OutputString_BatchComm, "error_unknown: SweepInfo  partial: \"SweepInfo\"");
}

TEST(BatchCommand, BinhexIsTwoCharactersPerByteLowNibbleFirst) {
  const uint8_t bytes[] = {0x00, 0x41, 0xFF};
  std::string text = "X";
  // Each byte becomes its low nibble and then its high nibble, each plus 0x20. For 0x41 that is
  // 0x21 followed by 0x24.
  ASSERT_TRUE(CharToBinhex_BatchComm(bytes, text, 100, 3));
  EXPECT_EQ(text, std::string("X") + "\x20\x20\x21\x24\x2F\x2F");
  EXPECT_FALSE(CharToBinhex_BatchComm(bytes, text, 12, 3)) << "7 + 6 characters do not fit";
  std::string coded = text.substr(1);
  // Decoding in place keeps the string at 6 characters: the 3 bytes come first and zeros fill the
  // rest.
  BinhexToChar_BatchComm(coded, 6);
  EXPECT_EQ(coded, std::string("\x00\x41\xFF\x00\x00\x00", 6));
}

TEST_F(BatchLines, ABlockEndsAtAnEmptyLineOrALineStartingWithAComma) {
  ASSERT_TRUE(StartReceiver());
  // The empty line ends block 2, so only the first GetTime is answered. Its time shows the one
  // second added to the clock.
  Write("Y5Batch.In", "+00000002\nGetTime\n\nGetTime\n");
  clock += 1.0;
  ASSERT_TRUE(Process_BatchComm(Process_QBCommands, nullptr, nullptr));
  EXPECT_EQ(Replies(), std::vector<std::string>{"Time 10:00:01.250"});
  // An unknown command gives error_not_found with its word quoted. The line starting with a comma
  // ends the block, so the last GetTime never runs.
  ASSERT_TRUE(Send(4, {"Bogus x", ",GetTime", "GetTime"}));
  EXPECT_EQ(Replies(), std::vector<std::string>{"error_not_found: \"Bogus \""});
}

TEST_F(BatchLines, RepliesArePrefixedOnlyInPollingModeWithoutTheSwitchFile) {
  ASSERT_TRUE(StartReceiver());
  // StartReceiver() polls by default. There only ListProtocols gets "Reply_", and the other two
  // never do.
  ASSERT_TRUE(Send(2, {"ListProtocols", "GetVersion", "Query"}));
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], "Reply_ListProtocols  ");
  EXPECT_EQ(replies[1].rfind("Version ", 0), 0u) << "never prefixed";
  EXPECT_EQ(replies[2], "Query_Idle") << "never prefixed";
  Shutdown_BatchComm();
  // The BatchUseReply.Off file turns the prefix off.
  Write("BatchUseReply.Off", "");
  ASSERT_TRUE(StartReceiver());
  ASSERT_TRUE(Send(2, {"ListProtocols"}));
  EXPECT_EQ(Replies(), std::vector<std::string>{"ListProtocols  "});
  Shutdown_BatchComm();
  std::filesystem::remove(Path("BatchUseReply.Off"));
  ASSERT_TRUE(StartReceiver(false));
  ASSERT_TRUE(Send(2, {"ListProtocols"}));
  EXPECT_EQ(Replies(), std::vector<std::string>{"ListProtocols  "}) << "bidirectional";
}

TEST_F(BatchLines, TraceLinesShowWhatWasReceivedAndAnsweredButNoHeartbeat) {
  ASSERT_TRUE(StartReceiver());
  TakeNotebook();
  // The bracket holds the block number. The Heartbeat line of block 2 is traced neither as
  // received nor as answered.
  ASSERT_TRUE(Send(2, {"GetTime", "Heartbeat"}));
  EXPECT_EQ(TakeNotebook(), (std::vector<std::string>{"received [2] GetTime", "answer   [2] Time 10:00:01.250"}));
  // After "WriteHeartbeat TRUE" the heartbeat is traced, while the WriteHeartbeat line itself does
  // not appear.
  ASSERT_TRUE(Send(4, {"WriteHeartbeat TRUE", "Heartbeat"}));
  EXPECT_EQ(TakeNotebook(), (std::vector<std::string>{"received [4] Heartbeat",
                                                      "answer   [4] Heartbeat 10:00:02.250"}));
  // Turning WriteToTermIO off traces its own line and then nothing more, so GetTime is missing.
  ASSERT_TRUE(Send(6, {"WriteToTermIO false", "GetTime"}));
  EXPECT_EQ(TakeNotebook(), std::vector<std::string>{"received [6] WriteToTermIO false"});
  EXPECT_FALSE(WriteToTermIO_BatchComm);
  // The header's syntax error still reaches the notebook.
  Shutdown_BatchComm();
  Write("Y5Batch.In", "garbage\n");
  EXPECT_FALSE(Startup_BatchComm(false, true, 1, 0));
  EXPECT_TRUE(NotebookHas("header!"));
}

TEST_F(BatchLines, TheDebugLogNamesItsRoleAndCountsIncomingLinesUpTo999999) {
  ASSERT_TRUE(StartReceiver());
  // The name is the role plus the clock's time with dashes; the virtual clock starts at 10:00:00.
  EXPECT_EQ(LogName_BatchComm(clock), "BatchReceiverLog_10-00-00.txt");
  ASSERT_TRUE(Send(2, {"SetSleep 0.1 DEBUG_LOGON"}));
  EXPECT_FALSE(LogOpen_BatchComm()) << "not without the switch file of the person at this program";
  EXPECT_FALSE(std::filesystem::exists(Path("BatchReceiverLog_10-00-01.txt")));
  Write("BatchCommDebug.On", "");
  ASSERT_TRUE(Send(4, {"SetSleep 0.1 DEBUG_LOGON"}));
  ASSERT_TRUE(LogOpen_BatchComm());
  // Header lines are counted along with commands, and "out:" lines are not. Starting at 999998,
  // header 6 gets 999999 and GetTime wraps to 0.
  SetDebugWriteIndex_BatchComm(999998);
  ASSERT_TRUE(Send(6, {"GetTime"}));
  EXPECT_EQ(DebugWriteIndex_BatchComm(), 0) << "999,999 is followed by 0";
  ASSERT_TRUE(Send(8, {"SetSleep 0.1 DEBUG_LOGOFF"}));
  EXPECT_FALSE(LogOpen_BatchComm());
  // The log opened at 10:00:02 and names its file by that time. It still holds the DEBUG_LOGOFF
  // line (index 2) that closed it.
  EXPECT_EQ(Read("BatchReceiverLog_10-00-02.txt"),
            "999999: +00000006\n     0: GetTime\n   out: Time 10:00:03.250\n     1: +00000008\n"
            "     2: SetSleep 0.1 DEBUG_LOGOFF\n");
}

}  // namespace
