// The ".asc" export: fields, windows and pages, the file's exact form, and
// the rows as numpy reads them.
#include "base/Decode.h"
#include "dialog/TermWindow.h"
#include "export/ExpASCII.h"
#include "shell/Shell.h"
#include "export/tests/ExportFixture.h"

#include <cmath>
#include <limits>

namespace {

class ExpASCIITest : public ExportFixture {
 protected:
  // The reader's rows: the first line holds rows and columns.
  std::vector<std::vector<double>> NumpyRows(const std::string& path) {
    // The script prints the row and column counts first, then the values. Each value is read as a
    // word and converted with strtod, which also accepts nan and inf text.
    std::istringstream in(RunReader("/usr/bin/python3 " + Script("asc_read.py") + " '" + path + "'"));
    int32_t rows = 0, columns = 0;
    in >> rows >> columns;
    std::vector<std::vector<double>> values(rows, std::vector<double>(columns));
    for (auto& r : values) {
      for (double& v : r) {
        std::string word;
        in >> word;
        v = std::strtod(word.c_str(), nullptr);
      }
    }
    // The stream fails if the reader printed fewer values than it announced, and that is reported
    // here.
    EXPECT_TRUE(in) << "the reader failed on " << path;
    return values;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline keeps an empty last line when the text ends in two newlines. The header test relies
    // on this for its final blank line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

struct DigitsCase {
  std::string text;
  int32_t width;
  bool quoted;
  std::string expected;
};

TEST_F(ExpASCIITest, FieldsAreRightAlignedAndLongTextsStayWhole) {
  // Quotes count toward the width. Example: "ab" quoted in 6 becomes two spaces plus the
  // 4-character "ab" with its quotes. A 20-character text in a width of 16 is written whole, and
  // "1234567" in 7 gets no padding.
  for (const DigitsCase& c : {DigitsCase{"12", 7, false, "     12"}, DigitsCase{"ab", 6, true, "  \"ab\""},
                              DigitsCase{"01234567890123456789", 16, true, "\"01234567890123456789\""},
                              DigitsCase{"1234567", 7, false, "1234567"}}) {
    // The ">" prefix checks that ConcatNDigits_ExpASCII appends to out rather than replacing it.
    std::string out = ">";
    ConcatNDigits_ExpASCII(out, c.text, c.width, c.quoted);
    EXPECT_EQ(out, ">" + c.expected) << c.text;
  }
}

TEST_F(ExpASCIITest, NumbersAreTheDecodersSixteenCharacterForms) {
  // The list includes signed zero, the largest and smallest exponents, a value that rounds up to
  // 1e100, NaN and infinity. Each must match Scientific_Decode at 16 characters.
  for (double v : {0.0, -0.0, 1.0, -1.5e-12, 123456.789, 6.02214076e23, 1e-300, 9.9999999995e99, 1e100,
                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    char expected[32] = {};
    Scientific_Decode(v, expected, 16);
    std::string out;
    AppendNumber_ExpASCII(out, v);
    EXPECT_EQ(out, expected) << v;
  }
  // With ScientUnits off, the expected form comes from Engineering_Decode instead.
  Settings_Setup.ScientUnits = false;
  char expected[32] = {};
  Engineering_Decode(0.0125, expected, 16);
  std::string out;
  AppendNumber_ExpASCII(out, 0.0125);
  EXPECT_EQ(out, expected);
}

TEST_F(ExpASCIITest, AWindowBeyondTheLoadedSamplesHasNoRows) {
  TreeNode series = SeriesOf(1, {100});
  TreeNode sweep = Get_Tree(series, 1);
  TreeNode trace = Get_Tree(sweep, 1);
  // The sweep must be displayed first, because the offsets come from the display window.
  ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
  const float* data = nullptr;
  int32_t first = -1, count = -1;
  ASSERT_TRUE(GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 100);
  // With 100 samples at 1e-4 s, 0.02 s is sample 200, so the whole window lies past the data. The
  // call answers false with a count of 0.
  State_Display.DisplayBuffers[1].XStart = 0.02;  // sample 200 of 100
  State_Display.DisplayBuffers[1].XEnd = 0.03;
  EXPECT_FALSE(GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count));
  EXPECT_EQ(count, 0);
  // 0.0025 s to 0.005 s are samples 25 to 50, which gives first 25 and count 25.
  State_Display.DisplayBuffers[1].XStart = 0.0025;
  State_Display.DisplayBuffers[1].XEnd = 0.005;
  ASSERT_TRUE(GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count));
  EXPECT_EQ(first, 25);
  EXPECT_EQ(count, 25);
}

// Two sweeps of a 4- and a 2-point trace, without headers: rows go on while
// either trace has samples, the short one's fields are blanks.
TEST_F(ExpASCIITest, UnequalTracesWithoutHeadersGiveExactlyTheseRows) {
  // The third argument gives the 0.5 s sample interval seen in the times. The first trace holds
  // w*100+10+i/1000 and the second w*100+20+i/1000. Both are stored as floats, which is why
  // expected values go through float.
  TreeNode series = SeriesOf(2, {4, 2}, 0.5);
  Settings_Setup.ASCIIHeaders = false;
  ExportTo(series, ExportFormat::Ascii, "plain.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string blank(16, ' ');
  std::string expected;
  for (int w = 1; w <= 2; ++w) {
    for (int i = 0; i < 4; ++i) {
      char line[200];
      // A row is a 7-wide index followed by a time and a value for each trace, each 16 wide in
      // %16.9E form.
      std::snprintf(line, sizeof line, "%7d, %16.9E, %16.9E", i, i * 0.5, double(float(w * 100 + 10 + i / 1000.0)));
      expected += line;
      if (i < 2) {
        std::snprintf(line, sizeof line, ", %16.9E, %16.9E", i * 0.5, double(float(w * 100 + 20 + i / 1000.0)));
        expected += line;
      } else {
        expected += ", " + blank + ", " + blank;
      }
      expected += "\n";
    }
  }
  EXPECT_EQ(Read(dir + "plain.asc"), expected);
}

TEST_F(ExpASCIITest, HeadersNameTheSeriesSweepsAndColumns) {
  // Lines: one series line, then for each sweep a sweep line, the quoted comment, the column
  // header, 4 rows and a blank line, giving 1 + 2*8 = 17.
  TreeNode series = SeriesOf(2, {4, 2}, 0.5);
  std::strcpy(static_cast<PulsedSeries*>(series)->comment, "cell 3, after TTX");
  std::strcpy(static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1))->label, "Imon");
  ExportTo(series, ExportFormat::Ascii, "head.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(Read(dir + "head.asc"));
  ASSERT_EQ(lines.size(), 1u + 2 * (3 + 4 + 1));
  EXPECT_EQ(lines[0], "Series_1_1");
  EXPECT_EQ(lines[1].rfind("Sweep_1_1_1, ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(", 00:00:00.000, "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "\"cell 3, after TTX\"");
  // Header fields are quoted and padded to 16 characters. Units come in brackets, and the
  // unlabelled second trace is named Trace2.
  EXPECT_EQ(lines[3], "\"Index\", \"Time[s]\"       , \"Imon[V]\"       , \"Time[s]\"       , \"Trace2[V]\"     ");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9].rfind("Sweep_1_1_2, ", 0), 0u) << "no second series line";
  EXPECT_EQ(lines.back(), "");
}

TEST_F(ExpASCIITest, NumpyReadsTheRowsAndTheShortTraceAsMissing) {
  // Two sweeps of 300 rows make 600 rows. The 5 columns are the index plus a time and value pair
  // for each of the two traces.
  TreeNode series = SeriesOf(2, {300, 120});
  ExportTo(series, ExportFormat::Ascii, "numpy.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const auto rows = NumpyRows(dir + "numpy.asc");
  ASSERT_EQ(rows.size(), 600u);
  ASSERT_EQ(rows[0].size(), 5u);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 300; i += 37) {
      const auto& r = rows[w * 300 + i];
      EXPECT_EQ(r[0], i);
      EXPECT_NEAR(r[1], i * 1e-4, 1e-12);
      EXPECT_NEAR(r[2], (w + 1) * 100 + 10 + i / 1000.0, 1e-4);
      if (i < 120) {
        EXPECT_NEAR(r[4], (w + 1) * 100 + 20 + i / 1000.0, 1e-4);
      } else {
        // Past its 120 samples, the short trace's blank fields must reach the reader as NaN in
        // both its time and its value column.
        EXPECT_TRUE(std::isnan(r[3]) && std::isnan(r[4])) << i;
      }
    }
  }
}

// Thirty shown traces make rows of more than 1024 characters; none is cut.
TEST_F(ExpASCIITest, WideRowsAreNotCut) {
  // Each trace adds ", " plus 16 plus ", " plus 16, which is 36 characters. With the 7-wide index
  // a row is 7 + 30*36 = 1087 characters.
  Settings_Setup.ShownTraces = 30;
  TreeNode series = SeriesOf(1, std::vector<int32_t>(30, 50));
  ExportTo(series, ExportFormat::Ascii, "wide.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(Read(dir + "wide.asc"));
  ASSERT_GT(lines.size(), 5u);
  // lines[4] follows the series, sweep, comment and column header lines.
  EXPECT_EQ(lines[4].size(), 7u + 30 * 36) << "the first data row";
  const auto rows = NumpyRows(dir + "wide.asc");
  ASSERT_EQ(rows.size(), 50u);
  ASSERT_EQ(rows[0].size(), 61u);
  // Column 60 is the value of trace 30: 100 + 30*10 + 49/1000 at sample 49.
  EXPECT_NEAR(rows[49][60], 100 + 300 + 0.049, 1e-4);
}

// A long sweep in full-sweep mode: pages follow each other with the row
// numbers counting on, no sample written twice or dropped.
TEST_F(ExpASCIITest, FullSweepPagesNeitherDropNorRepeatASample) {
  // At the 1e-4 s interval, the 0.03 s page width holds 300 samples. The 1000 samples therefore
  // come as pages of 300, 300, 300 and 100.
  TreeNode series = SeriesOf(1, {1000});
  static_cast<PulsedSeries*>(series)->pageWidth = 0.03;  // 300 samples a page
  Settings_Setup.ASCIIHeaders = false;
  State_ExpBase.FullSweep = true;
  ExportTo(series, ExportFormat::Ascii, "full.asc");
  State_ExpBase.FullSweep = false;
  ASSERT_EQ(State_ExpBase.Error, "");
  const auto rows = NumpyRows(dir + "full.asc");
  ASSERT_EQ(rows.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(rows[i][0], i);
    ASSERT_NEAR(rows[i][1], i * 1e-4, 1e-12) << i;
    ASSERT_NEAR(rows[i][2], 110 + i / 1000.0, 1e-4) << i;
  }
  // The full-sweep export moves the display window page by page. It must put StartTime 0 and
  // EndTime 1 back afterwards.
  EXPECT_EQ(Settings_Setup.StartTime, 0);
  EXPECT_EQ(Settings_Setup.EndTime, 1) << "the window comes back";
}

// A series without a page width shows no samples: the full-sweep export
// writes no rows and ends instead of paging on forever.
TEST_F(ExpASCIITest, AFullSweepExportOfPagesWithoutWidthEnds) {
  // With pageWidth 0 no page ever shows a sample. The test passes only if the export returns with
  // an empty file and no error.
  TreeNode series = SeriesOf(1, {100});
  static_cast<PulsedSeries*>(series)->pageWidth = 0;
  Settings_Setup.ASCIIHeaders = false;
  State_ExpBase.FullSweep = true;
  ExportTo(series, ExportFormat::Ascii, "zero.asc");
  State_ExpBase.FullSweep = false;
  EXPECT_EQ(State_ExpBase.Error, "");
  EXPECT_EQ(Read(dir + "zero.asc"), "");
}

TEST_F(ExpASCIITest, ATraceTargetIsExportedEvenWithoutSweeps) {
  // The target is trace 2 of sweep 1. Traces are turned off by ExportSweep and only analysis is
  // asked for, yet the trace's rows are still written.
  TreeNode series = SeriesOf(1, {3, 3});
  Settings_Setup.ExportSweep = false;
  Settings_Setup.ExportOnline = 1;
  ExportTo(Get_Tree(Get_Tree(series, 1), 2), ExportFormat::Ascii, "trace.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(Read(dir + "trace.asc"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("Trace_1_1_1_2, ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[4].substr(0, 9), "      2, ");
}

// The analysis wrote one notebook line while the series was replayed: it is
// copied like any number of lines.
TEST_F(ExpASCIITest, ASingleNotebookLineOfTheAnalysisIsCopied) {
  TreeNode series = SeriesOf(1, {3});
  // The hook writes one notebook line during the replay and counts the notebook lines. The
  // notebook is swapped for the fixture's list for the export and put back afterwards.
  Settings_Setup.ExportOnline = 2;
  Hooks_ExpBase hooks{};
  hooks.displaySweep = [](TreeNode g, TreeNode s, TreeNode w) {
    WriteLine_TermIO("Imax 1.25E-9");
    CountNotebookLines_ExpASCII();
    return Sweep_Display(g, s, w, true, false, true);
  };
  InstallHooks_ExpBase(hooks);
  const TextBuffer oldNotebook = List_Shell;
  List_Shell = list;  // the notebook the analysis writes to
  ExportTo(series, ExportFormat::Ascii, "notes.asc");
  List_Shell = oldNotebook;
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string text = Read(dir + "notes.asc");
  EXPECT_NE(text.find("Imax 1.25E-9"), std::string::npos) << text;
}

TEST_F(ExpASCIITest, MarkedExportsWriteOnlyMarkedSweeps) {
  // Three sweeps, with only sweep 2 marked, must give 3 rows. The value 210 is sweep 2's first
  // sample of trace 1.
  TreeNode series = SeriesOf(3, {3});
  SetMark_Tree(Get_Tree(series, 2), true);
  h().selectedTarget = series;
  Settings_Setup.ExportTarget = 0;
  Settings_Setup.ASCIIHeaders = false;
  // The file name is preset, and AutoOverwrite is on, before ExportMarked_Export runs.
  std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%smarked.asc", dir.c_str());
  State_ExpBase.IsProtExport = State_ExpBase.AutoOverwrite = true;
  ExportMarked_Export(false);
  ASSERT_EQ(State_ExpBase.Error, "");
  const auto rows = NumpyRows(dir + "marked.asc");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0][2], 210, 1e-4);
  EXPECT_FALSE(State_StimBase.markedOnly) << "the flags are cleared afterwards";
}

}  // namespace
