/*
 * Tests the program log in QB_Log.txt: each test opens the log, writes through the plain and
 * labelled write calls, closes it and reads the file back. SetUp starts the time module before the
 * log module, and TearDown shuts the log down before the test directory is torn down. Body strips
 * the time stamp, so the checks compare only the text after it.
 */
#include "base/LogUtil.h"

#include "IOTestDir.h"
#include "base/RealTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class LogUtil : public IOTestDir {
 protected:
  void SetUp() override {
    IOTestDir::SetUp();
    InitModule_RealTime();
    InitModule_LogUtil();
  }
  void TearDown() override {
    Shutdown_LogUtil();
    IOTestDir::TearDown();
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Contents("QB_Log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The text after the time stamp, once the stamp's form is checked.
  static std::string Body(const std::string& line) {
    // Anchored at the start: a two-digit day, an English month abbreviation, a four-digit year, a
    // time to the millisecond and " - ", 27 characters in all.
    static const std::regex stamp(R"(^\d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d\.\d{3} - )");
    std::smatch m;
    // A line without a stamp gives back a marker holding the whole line, so the failed check
    // prints what was actually written.
    if (!std::regex_search(line, m, stamp)) return "<no time stamp: " + line + ">";
    return m.suffix();
  }
};

TEST_F(LogUtil, ClosedLogWritesNothing) {
  // Writes before OpenLog_LogUtil are dropped, and closing a log that was never opened still
  // succeeds without creating the file.
  WriteToLog_LogUtil(StrRef::FromC("lost"));
  WriteToLogInt_LogUtil(StrRef::FromC("Count"), 1);
  EXPECT_TRUE(CloseLog_LogUtil());
  EXPECT_FALSE(Exists("QB_Log.txt"));
}

TEST_F(LogUtil, LinesAndLabels) {
  ASSERT_TRUE(OpenLog_LogUtil());
  WriteToLog_LogUtil(StrRef::FromC("Initialize"));
  WriteToLogInt_LogUtil(StrRef::FromC("Count"), 42);
  WriteToLogFixed_LogUtil(StrRef::FromC("Freq"), 1.5);
  WriteToLogString_LogUtil(StrRef::FromC("File"), StrRef::FromC("a.dat"));
  // The 300 characters are cut so that the whole line, stamp included, is 255 characters long.
  WriteToLog_LogUtil(StrRef(std::string(300, 'x')));
  EXPECT_TRUE(CloseLog_LogUtil());
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Body(lines[0]), "Initialize");
  EXPECT_EQ(Body(lines[1]), "Count:       42");
  EXPECT_EQ(Body(lines[2]), "Freq:         1.5000000000");
  EXPECT_EQ(Body(lines[3]), "File: a.dat");
  EXPECT_EQ(lines[4].size(), 255u);
}

// An answer's line names the question and the answer; a long question is
// cut so that the answer still ends the full-length line.
TEST_F(LogUtil, AnAnswerEndsItsQuestionsLine) {
  const std::string longer(300, 'q');
  // Empty texts are skipped, so no double space appears, and with no texts the body starts with
  // the space before "->". In the long case the 18 subtracted characters are "Keep " (5), "..."
  // (3) and " -> item 2" (10), so the body is exactly kTextRoom_LogUtil long.
  const struct {
    std::vector<std::string> texts;
    const char* answer;
    std::string body;
  } cases[] = {
      {{"Dialog 133:", "Yes", "", "No", "Replace it?"}, "item 1", "Dialog 133: Yes No Replace it? -> item 1"},
      {{"Test Plot", "Abort", "Continue"}, "item 7 (Continue)", "Test Plot Abort Continue -> item 7 (Continue)"},
      {{}, "item 0", " -> item 0"},
      {{"Keep", longer}, "item 2", "Keep " + std::string(kTextRoom_LogUtil - 18, 'q') + "... -> item 2"},
  };
  ASSERT_TRUE(OpenLog_LogUtil());
  for (const auto& c : cases) WriteAnswerToLog_LogUtil(c.texts, c.answer);
  EXPECT_TRUE(CloseLog_LogUtil());
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Body(lines[i]), cases[i].body) << i;
  EXPECT_EQ(lines.back().size(), 255u);
}

// Python's own date parser reads the time stamp and finds it close to now.
TEST_F(LogUtil, TimeStampReadsAsLocalTime) {
  ASSERT_TRUE(OpenLog_LogUtil());
  WriteToLog_LogUtil(StrRef::FromC("now"));
  CloseLog_LogUtil();
  // The part of the line before " - " must parse with the day-month-year pattern, and the parsed
  // time must lie within 120 seconds of Python's local now.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, datetime; l=open(sys.argv[1]).readline(); "
      "t=datetime.datetime.strptime(l.split(' - ')[0], '%d-%b-%Y %H:%M:%S.%f'); "
      "print(abs((datetime.datetime.now()-t).total_seconds()) < 120)\" " +
      Path("QB_Log.txt");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char answer[16] = {};
  ASSERT_NE(fgets(answer, sizeof answer, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(answer), "True\n");
}

TEST_F(LogUtil, ReopeningEmptiesAndLineEndsFollowTheMode) {
  ASSERT_TRUE(OpenLog_LogUtil());
  WriteToLog_LogUtil(StrRef::FromC("first run"));
  // Opening the log again starts the file over, so the first run's line is gone.
  ASSERT_TRUE(OpenLog_LogUtil());
  // Mode 1 ends later lines in "\r\n": the last 12 characters are the 10 of "second run" followed
  // by those two.
  LineEndMode_IOBase = 1;
  WriteToLog_LogUtil(StrRef::FromC("second run"));
  CloseLog_LogUtil();
  const std::string all = Contents("QB_Log.txt");
  EXPECT_EQ(all.find("first run"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 12), "second run\r\n");
}

}  // namespace
