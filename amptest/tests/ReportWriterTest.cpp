/*
 * Tests of the protocol report writer. Each test runs writer calls inside the fixture's Report,
 * which returns the text they produced. The text is compared exactly: record lines, FAILED marks
 * and limit lines. The tests also check TestErrors_Protocol, the count of failed lines. Further
 * switches are covered: DoCompare_Protocol, Buffering_Protocol, TestWriteMode_ADMeasure, and the
 * header's choice between a created-by line and a units table.
 */
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/tests/ReportFixture.h"
#include "base/IOBase.h"
#include "shell/MacEnv.h"

namespace {

class ReportWriter : public ReportFixture {
 protected:
  // The base setup runs first, so this line-end mode is the one in force for every test here.
  void SetUp() override {
    ReportFixture::SetUp();
    LineEndMode_IOBase = 2;
  }
};

// Limits of ±1e20 let a value pass unless a test narrows them; a failed line prints them as
// -1.00E+20/1.00E+20.
TestValue V(double value, double min = -1e20, double max = 1e20) { return TestValue{value, min, max}; }

struct GoldenCase {
  const char* name;
  std::string (*write)();
  const char* text;
};

TEST_F(ReportWriter, RecordLinesHaveTheirWidths) {
  // Offset 0.002 prints as 2.00 and noise 0.0001 as 0.10, so both are shown scaled by 1000.
  const std::string transfer = Report([] { WriteTransfer_Protocol({V(1.0, 0.99, 1.01), V(0.002), V(0.0001)}); });
  EXPECT_EQ(transfer, " Gain    1.000    Offset     2.00    Noise   0.10\n\n");
  // Only gain 1.1 lies outside 0.99..1.01. Its label turns upper case, the line gets FAILED, a
  // second line shows every value's limits, and the count rises by one.
  const std::string failed =
      Report([] { WriteTransfer_Protocol({V(1.1, 0.99, 1.01), V(0.002, -0.005, 0.005), V(0.0001, 0, 0.0002)}); });
  EXPECT_EQ(failed,
            " GAIN    1.100    Offset     2.00    Noise   0.10  FAILED\n"
            " Gain 0.990/1.010  Offset -5.00/5.00  Noise 0.00/0.20\n\n");
  EXPECT_EQ(TestErrors_Protocol, 1);
  const std::string fq = Report([] { WriteFQ_Protocol({V(3000, 2700, 3300), V(0.707)}); });
  EXPECT_EQ(fq, " Fo  3.000E+03     Q   0.71\n\n");
  const std::string span = Report([] { WriteSpan_Protocol({V(0.5), V(-0.5), V(0.001), V(0.0002)}); });
  EXPECT_EQ(span, " Min   -500.0   Max    500.0   Offset      1.00   Noise   0.20\n\n");
  // Tau 10e-6 prints as 10.00 and exceeds its 5e-6 maximum; the other two show their default
  // limits.
  const std::string exp = Report([] { WriteExponential_Protocol({V(10e-6, 0, 5e-6), V(0.5), V(0)}); });
  EXPECT_EQ(exp,
            " TAU    10.00   Amp     0.50   Base     0.00  FAILED\n"
            " Tau 0.00/5.00  Amp -1.00E+20/1.00E+20  Base -1.00E+20/1.00E+20\n\n");
  const std::string rise = Report([] { WriteRisetime_Protocol({V(1), V(0.1), V(0.5, 0.6, 0.7), V(0.9)}); });
  EXPECT_EQ(rise.substr(0, rise.find('\n')), " Amp  1.000     y1  0.100     Y2  0.500     y3  0.900  FAILED");
}

// A value equal to a limit passes, and so does a NaN.
TEST_F(ReportWriter, LimitsAndNotANumberPass) {
  const std::string text = Report([] {
    WriteTransfer_Protocol({V(0.99, 0.99, 1.01), V(0.005, -0.005, 0.005), V(std::nan(""), 0, 0.0002)});
  });
  EXPECT_EQ(TestErrors_Protocol, 0);
  EXPECT_EQ(text.find("FAILED"), std::string::npos);
}

TEST_F(ReportWriter, WithoutComparisonNothingIsMarkedOrCounted) {
  // With comparison off, a gain outside its limits gets no mark, no limits line and no count, and
  // the closing count line is not written.
  DoCompare_Protocol = false;
  const std::string text = Report([] {
    WriteTransfer_Protocol({V(5, 0, 1), V(0), V(0)});
    WriteErrorNumber_Protocol();
  });
  EXPECT_EQ(TestErrors_Protocol, 0);
  EXPECT_EQ(text, " Gain    5.000    Offset     0.00    Noise   0.00\n\n");
}

TEST_F(ReportWriter, SingleValuesShareTheLinesMark) {
  // 1e-12 lies inside its limits yet shows FAILED too, because the mark belongs to the shared
  // line; the count rises once.
  const std::string text = Report([] {
    WriteLn_Protocol();
    WriteGain_Protocol(V(2, 0, 1));
    WriteRealValue_Protocol(V(1e-12));
  });
  EXPECT_EQ(text,
            " GAIN    2.000 (0.000/1.000)   FAILED   1.000E-12 (-1.000E+20/1.000E+20)   FAILED\n\n");
  EXPECT_EQ(TestErrors_Protocol, 1);
}

TEST_F(ReportWriter, YesNoResults) {
  // Only the FAILED line is counted.
  const std::string text = Report([] {
    WriteBool_Protocol("Trigger test", TestBool{1, 0}, true);
    WriteBool_Protocol("Trigger test", TestBool{1, 1}, true);
    WriteBool_Protocol("Dac-3 bit", TestBool{0, 1}, false);
  });
  EXPECT_EQ(text, "\nTrigger test is OK\nDac-3 bit  FAILED\n\n");
  EXPECT_EQ(TestErrors_Protocol, 1);
}

TEST_F(ReportWriter, ClosingCountLine) {
  EXPECT_EQ(Report([] { WriteErrorNumber_Protocol(); }), "\nNo error conditions found.\n\n");
  EXPECT_EQ(Report([] {
              TestErrors_Protocol = 12;
              WriteErrorNumber_Protocol();
            }),
            "\nFailed parameters: 12\n\n");
}

TEST_F(ReportWriter, ThirtyThreeLinesWithoutAFlushAreAllWritten) {
  // Thirty-three lines with no flush must all appear, in order.
  const std::string text = Report([] {
    for (int i = 1; i <= 33; ++i) WriteLine_Protocol(StrRef(std::to_string(i)));
  });
  std::string expected;
  for (int i = 1; i <= 33; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(text, expected + "\n");
}

TEST_F(ReportWriter, TextAfterAFlushIsNotLost) {
  const std::string text = Report([] {
    WriteLine_Protocol("title");
    Flush_Protocol();
    WriteString_Protocol("start");
    WriteLine_Protocol("next");
  });
  EXPECT_EQ(text, "title\nstart\nnext\n\n");
}

TEST_F(ReportWriter, HeaderWithCreatedByOrUnits) {
  std::snprintf(Version_MacEnv, sizeof Version_MacEnv, "%s", "v9.9");
  const std::string report = Report([] { WriteHeader_Protocol(true, "Test # 3", "", "Version 9x9"); });
  // yyyy/mm/dd hh:mm:ss.mmm
  ASSERT_GE(report.size(), 24u);
  EXPECT_EQ(report[4], '/');
  EXPECT_EQ(report[19], '.');
  // The date of today, not of another time scale's count of seconds.
  const std::time_t now = std::time(nullptr);
  char year[8];
  std::strftime(year, sizeof year, "%Y", std::localtime(&now));
  EXPECT_EQ(report.substr(0, 4), year);
  const std::string date = report.substr(0, report.find('\n'));
  EXPECT_EQ(report.substr(date.size()),
            "\n\nTest # 3\nTest Protocol - Version 9x9\nDate - " + date + "\nCreated by v9.9\n\n\n");
  // With false, the header lists units instead of the created-by line; Base has an empty unit.
  const std::string limits = Report([] { WriteHeader_Protocol(false, "", "", "Version 9x9"); });
  EXPECT_NE(limits.find("\n\nUnits:    Gain    : dimensionless ratio\n          Offset  : mV\n"), std::string::npos);
  EXPECT_NE(limits.find("\n          Base    : \n"), std::string::npos);
  EXPECT_EQ(limits.find("Created by"), std::string::npos);
  // Only a file or a printer gets a header.
  Buffering_Protocol = true;
  // Index 0 and an empty first line show the header put nothing into the line buffer.
  WriteHeader_Protocol(true, "x", "", "y");
  EXPECT_EQ(OutputIndex_Protocol, 0);
  EXPECT_EQ(Lines_Protocol[0][0], '\0');
}

TEST_F(ReportWriter, UnopenableFileStillReachesTheTestOutput) {
  Buffering_Protocol = true;
  // A file in a missing folder cannot be opened, yet lines flushed afterwards still reach the
  // notebook.
  EXPECT_FALSE(OpenOutFile_Protocol(StrRef(Path("missing/report.txt"))));
  EXPECT_TRUE(FileError_Protocol);
  WriteLine_Protocol("still shown");
  Flush_Protocol();
  EXPECT_NE(Notebook_ReportFixture.find("still shown"), std::string::npos);
}

TEST_F(ReportWriter, TestOutputOffLeavesTheNotebookAlone) {
  TestWriteMode_ADMeasure = 0;
  Report([] { WriteTransfer_Protocol({V(1), V(0), V(0)}); });
  EXPECT_TRUE(Notebook_ReportFixture.empty());
  TestWriteMode_ADMeasure = 1;
  Report([] { WriteTransfer_Protocol({V(1), V(0), V(0)}); });
  EXPECT_NE(Notebook_ReportFixture.find(" Gain    1.000"), std::string::npos);
}

}  // namespace
