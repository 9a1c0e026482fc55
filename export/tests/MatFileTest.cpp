// The MAT-file writer and the MATLAB export: the header and element bytes as
// the layout fixes them, and the matrices as scipy and Octave read them.
#include "display/DisplayBuffers.h"
#include "export/MatFile.h"
#include "export/tests/ExportFixture.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>

namespace {

// One matrix as the reader script prints it: its name, its shape, and its values in column order.
struct Matrix {
  std::string name;
  int32_t rows = 0, columns = 0;
  std::vector<double> values;  // column after column
  // Column-major indexing: element (r, c) sits at c * rows + r. In a 2 by 3 matrix, at(1, 2) is
  // values[5].
  double at(int32_t r, int32_t c) const { return values[std::size_t(c) * rows + r]; }
};

class MatFileTest : public ExportFixture {
 protected:
  // The matrices in file order as the reader sees them ("scipy" or "octave").
  std::vector<Matrix> ReadBack(const std::string& path, const std::string& reader = "scipy") {
    // The script prints one line per matrix: name, rows, columns, then the values. It may also
    // print a line that starts with "header " and carries the file's header text.
    const std::string out = RunReader("/usr/bin/python3 " + Script("mat_read.py") + " '" + path + "' " + reader);
    std::vector<Matrix> matrices;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // rfind at position 0 is a prefix test. The text after the 7-character prefix replaces
      // whatever an earlier call stored in header.
      if (line.rfind("header ", 0) == 0) {
        header = line.substr(7);
        continue;
      }
      std::istringstream in(line);
      Matrix m;
      // A line without a name and two integers records a failure that shows the whole output, and
      // parsing stops there. The matrices read before it are still returned.
      if (!(in >> m.name >> m.rows >> m.columns)) {
        ADD_FAILURE() << "reader: " << out;
        break;
      }
      // strtod also parses the word "nan", so NaN values from the reader arrive as NaN.
      for (std::string word; in >> word;) m.values.push_back(std::strtod(word.c_str(), nullptr));
      // A count that differs from rows * columns is a non-fatal failure naming the matrix. The
      // matrix is kept in the result anyway.
      EXPECT_EQ(m.values.size(), std::size_t(m.rows) * m.columns) << m.name;
      matrices.push_back(m);
    }
    return matrices;
  }
  // True only when the shell's command -v finds octave-cli. Without it, the Octave reads are
  // skipped.
  static bool HaveOctave() { return std::system("command -v octave-cli >/dev/null 2>&1") == 0; }
  // Holds the header from the most recent ReadBack whose output had one.
  std::string header;
};

// Reads a V at a byte offset with memcpy, in host byte order. The expected numbers therefore hold
// for a file written in the host's order.
template <typename V>
V At(const std::string& bytes, std::size_t offset) {
  V v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

TEST_F(MatFileTest, AnEmptyFileIsTheHeaderAloneAndReadable) {
  const std::string path = dir + "empty.mat";
  ASSERT_TRUE(Open_MatFile(StrRef(std::string_view(path))));
  ASSERT_TRUE(Close_MatFile());
  const std::string bytes = Read(path);
  // The header alone is 128 bytes: 116 bytes of text, 8 subsystem bytes, the 2-byte version at 124
  // and the 2-byte endian mark at 126.
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes.rfind("MATLAB 5.0 MAT-file, Created by ", 0), 0u);
  // On a little-endian host the version 0x0100 is stored as the bytes 00 01. The first NUL
  // therefore falls at 124, after 124 non-NUL text and subsystem bytes.
  EXPECT_EQ(bytes.find('\0'), 124u) << "blank-filled text, no terminator";
  EXPECT_EQ(At<int16_t>(bytes, 124), 0x0100);
  EXPECT_EQ(bytes.substr(126, 2), "IM");
  // A file with no matrices reads back empty but still yields its header text.
  EXPECT_TRUE(ReadBack(path).empty());
  EXPECT_EQ(header.rfind("MATLAB 5.0 MAT-file, Created by ", 0), 0u) << header;
}

struct NameCase {
  std::string name;
  // The zero bytes expected after the name to reach a multiple of eight.
  int32_t padding;
};

TEST_F(MatFileTest, NamesArePaddedToWholeEightBytes) {
  // Cases: 8 characters need no padding, 9 need 7 to reach 16, 1 needs 7, and 4 need 4.
  for (const NameCase& c : {NameCase{"abcdefgh", 0}, NameCase{"abcdefghi", 7}, NameCase{"x", 7}, NameCase{"abcd", 4}}) {
    const std::string path = dir + "pad.mat";
    ASSERT_TRUE(Open_MatFile(StrRef(std::string_view(path))));
    AppendLongrealArrayTags_MatFile(2, 3, c.name);
    for (int i = 0; i < 6; ++i) AppendLongReal_MatFile(i + 0.5);
    ASSERT_TRUE(Close_MatFile());
    const std::string bytes = Read(path);
    const int32_t length = int32_t(c.name.size());
    // The 48 bytes before the name are the element tag (8), the array flags (16), the dimensions
    // (16) and the name tag (8). After the name come the data tag (8) and six doubles (48). For
    // "abcdefghi" that is 128 + 56 + 9 + 7 + 48 = 248 bytes.
    EXPECT_EQ(bytes.size(), 128u + 56 + length + c.padding + 48) << c.name;
    // Type 14 marks a matrix element in the MAT-file format.
    EXPECT_EQ(At<int32_t>(bytes, 128), 14);
    // The element's byte count excludes its own 8-byte tag.
    EXPECT_EQ(At<int32_t>(bytes, 132), 48 + length + c.padding + 48) << c.name;
    // The name tag's byte count sits at offset 40 + 4 within the element.
    EXPECT_EQ(At<int32_t>(bytes, 128 + 44), length) << "the long form, also for short names";
    // Type 9 is the double-precision data tag that follows the padded name.
    EXPECT_EQ(At<int32_t>(bytes, 128 + 48 + length + c.padding), 9);
    // Every element ends on an eight-byte boundary.
    EXPECT_EQ((bytes.size() - 128) % 8, 0u);
    const std::vector<Matrix> m = ReadBack(path);
    ASSERT_EQ(m.size(), 1u) << c.name;
    EXPECT_EQ(m[0].name, c.name);
    EXPECT_EQ(m[0].rows, 2);
    EXPECT_EQ(m[0].columns, 3);
    // values[5] was written as 5 + 0.5.
    EXPECT_EQ(m[0].at(1, 2), 5.5);
  }
}

struct MatNameCase {
  std::string label, name;
};

TEST_F(MatFileTest, LabelsBecomeLegalNames) {
  // From these expectations, disallowed characters become '_', an empty label becomes "M", and a
  // name not starting with a letter gets an "M" prefix. The byte 0xB5 and each of "/../" become
  // one underscore each, which is why "M_V____x" has four. Names are cut to 32 characters.
  for (const MatNameCase& c : {MatNameCase{"Imon", "Imon"}, MatNameCase{"I-mon 2", "I_mon_2"}, MatNameCase{"", "M"},
                               MatNameCase{"2nd", "M2nd"}, MatNameCase{"_x", "M_x"},
                               MatNameCase{"\xB5V/../x", "M_V____x"},
                               MatNameCase{std::string(40, 'a'), std::string(32, 'a')}}) {
    EXPECT_EQ(MatName_MatFile(c.label), c.name) << c.label;
  }
}

// Three sweeps of two traces (50 and 20 points) make six matrices in walk
// order; scipy and Octave read the same names, shapes and values.
TEST_F(MatFileTest, ASeriesBecomesOneMatrixPerTraceInWalkOrder) {
  TreeNode series = SeriesOf(3, {50, 20});
  ExportTo(series, ExportFormat::MatLab, "series.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  std::vector<std::string> readers{"scipy"};
  if (HaveOctave()) readers.push_back("octave");
  for (const std::string& reader : readers) {
    const std::vector<Matrix> m = ReadBack(dir + "series.mat", reader);
    ASSERT_EQ(m.size(), 6u) << reader;
    for (int w = 1; w <= 3; ++w) {
      for (int k = 1; k <= 2; ++k) {
        // Matrices come sweep by sweep, then trace by trace. Sweep 2, trace 1 is m[2].
        const Matrix& x = m[std::size_t((w - 1) * 2 + k - 1)];
        EXPECT_EQ(x.name, "Trace_1_1_" + std::to_string(w) + "_" + std::to_string(k)) << reader;
        const int32_t n = k == 1 ? 50 : 20;
        ASSERT_EQ(x.rows, n) << reader;
        ASSERT_EQ(x.columns, 2);
        // Checks every seventh row.
        for (int i = 0; i < n; i += 7) {
          // Column 0 is time, at 1e-4 s per point.
          EXPECT_NEAR(x.at(i, 0), i * 1e-4, 1e-15) << reader;
          // The expected sample passes through float, matching values held in single precision.
          // For sweep 2, trace 1, row 14 it is float(210.014).
          EXPECT_EQ(x.at(i, 1), double(float(w * 100 + k * 10 + i / 1000.0))) << reader << " " << x.name;
        }
      }
    }
  }
}

TEST_F(MatFileTest, TheStimulusColumnOfATraceWithoutStimulusHoldsZeros) {
  TreeNode series = SeriesOf(1, {30});
  // With the stimulus exported, each matrix gains a third column.
  Settings_Setup.ExportStimulus = true;
  // Exports only sweep 1, not the whole series.
  ExportTo(Get_Tree(series, 1), ExportFormat::MatLab, "stim.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<Matrix> m = ReadBack(dir + "stim.mat");
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].columns, 3);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(m[0].at(i, 2), 0.0);
}

// A trace the imaging side claims has its frames' wavelength in the stimulus
// column, sweep by sweep; the other trace keeps its stimulus amplitude (none
// here: 0).
TEST_F(MatFileTest, AnImagingTracesStimulusColumnIsItsFramesWavelength) {
  TreeNode series = SeriesOf(2, {10, 10});
  TreeHandle& h = State_StimBase.handle;
  // The test builds its own stimulus tree and tears it down at the end, so none may exist
  // beforehand.
  ASSERT_EQ(h.stimTree, nullptr);
  h.stimTree = DefineTree_PgfPool("ExportStim.VX");
  h.stimRoot = Create_Tree(h.stimTree, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(h.stimRoot));
  FillDefaultStimulation_PgfPool(AsStimulation_Stim(Create_Tree(h.stimTree, h.stimRoot)), StrRef("Imaging"));
  for (int32_t w = 1; w <= 2; ++w) {
    // Both sweeps use stimulation 1. Trace 2 of each gets AD channel 31, the only channel the hook
    // claims.
    static_cast<PulsedSweep*>(Get_Tree(series, w))->stimIndex = 1;
    static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, w), 2))->adChannel = 31;
  }
  Hooks_ExpBase hooks{};
  hooks.frameWavelength = [](const PulsedTrace& t, int32_t sweep, TreeNode, double& wavelength) {
    if (t.adChannel != 31) return false;
    // Sweep 2 therefore gets 302.
    wavelength = 300.0 + sweep;
    return true;
  };
  InstallHooks_ExpBase(hooks);
  Settings_Setup.ExportStimulus = true;
  ExportTo(series, ExportFormat::MatLab, "frames.mat");
  // The hooks and the stimulus tree are reset before any assertion, so a failing check cannot
  // leave them in place for later tests.
  InstallHooks_ExpBase(Hooks_ExpBase{});
  Shutdown_Tree(h.stimTree);
  h.stimTree = nullptr;
  h.stimRoot = nullptr;
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<Matrix> m = ReadBack(dir + "frames.mat");
  ASSERT_EQ(m.size(), 4u);
  for (int32_t w = 1; w <= 2; ++w) {
    for (int32_t k = 1; k <= 2; ++k) {
      const Matrix& x = m[std::size_t((w - 1) * 2 + k - 1)];
      ASSERT_EQ(x.columns, 3) << x.name;
      for (int32_t i = 0; i < x.rows; ++i) EXPECT_EQ(x.at(i, 2), k == 2 ? 300.0 + w : 0.0) << x.name << " " << i;
    }
  }
}

// A full-sweep trace of 1000 points shown 300 at a time fills one matrix.
TEST_F(MatFileTest, AFullSweepTraceFillsOneMatrixAcrossPages) {
  TreeNode series = SeriesOf(1, {1000});
  // At 1e-4 s per point, a 0.03 s page holds 300 points, so 1000 points span four pages.
  static_cast<PulsedSeries*>(series)->pageWidth = 0.03;
  State_ExpBase.FullSweep = true;
  ExportTo(Get_Tree(series, 1), ExportFormat::MatLab, "full.mat");
  // Reset straight after the export so later tests see the default.
  State_ExpBase.FullSweep = false;
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<Matrix> m = ReadBack(dir + "full.mat");
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].rows, 1000);
  // Sweep 1, trace 1 holds 100 + 10 + i / 1000, rounded through float.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(m[0].at(i, 1), double(float(110 + i / 1000.0))) << i;
}

// Matrices of several megabytes go to the file in more than one piece, and
// the second one's tags start inside a piece: every value is in its place.
TEST_F(MatFileTest, MatricesLargerThanTheWriteBufferAreWholeAndInOrder) {
  // 200000 rows times 2 columns times 8 bytes is 3.2 MB.
  constexpr int32_t kPoints = 200000;  // 3.2 MB a matrix
  // The third argument is the sample interval, as the time check below confirms.
  TreeNode series = SeriesOf(2, {kPoints}, 1e-5);
  ExportTo(series, ExportFormat::MatLab, "large.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<Matrix> m = ReadBack(dir + "large.mat");
  ASSERT_EQ(m.size(), 2u);
  for (int32_t w = 1; w <= 2; ++w) {
    const Matrix& t = m[std::size_t(w - 1)];
    EXPECT_EQ(t.name, "Trace_1_1_" + std::to_string(w) + "_1");
    ASSERT_EQ(t.rows, kPoints);
    for (int32_t i = 0; i < kPoints; i += 997) {
      ASSERT_NEAR(t.at(i, 0), i * 1e-5, 1e-12) << w << " " << i;
      ASSERT_EQ(t.at(i, 1), double(float(w * 100 + 10 + i / 1000.0))) << w << " " << i;
    }
    // The last row, 199999, is not on the 997 stride, so it is checked separately.
    EXPECT_EQ(t.at(kPoints - 1, 1), double(float(w * 100 + 10 + (kPoints - 1) / 1000.0)));
  }
}

// The trace claims more points than its pages deliver: the rows declared in
// the tags are all there, the missing ones NaN, and the export says it failed.
TEST_F(MatFileTest, PagesThatEndEarlyLeaveNaNNotACorruptFile) {
  TreeNode series = SeriesOf(1, {600});
  static_cast<PulsedSeries*>(series)->pageWidth = 0.03;
  TreeNode trace = Get_Tree(Get_Tree(series, 1), 1);
  static_cast<PulsedTrace*>(trace)->dataPoints = 900;  // the file holds 600
  State_StimBase.maxSamplePoints = 300;                 // the display loads page by page
  State_ExpBase.FullSweep = true;
  ExportTo(trace, ExportFormat::MatLab, "short.mat");
  State_ExpBase.FullSweep = false;
  // The error is reported, yet the file is still complete enough to read back.
  EXPECT_EQ(State_ExpBase.Error, "Problems generating MAT-file.");
  const std::vector<Matrix> m = ReadBack(dir + "short.mat");
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].rows, 900);
  // Row 299 is the last of the first 300-point page and holds real data.
  EXPECT_EQ(m[0].at(299, 1), double(float(110 + 0.299)));
  // Row 899 lies past the 600 points the file delivers, so it is NaN.
  EXPECT_TRUE(std::isnan(m[0].at(899, 1)));
}

}  // namespace

namespace {

// A spectrum's X axis is absolute: its frequencies go out as they are,
// whatever time base the export adds to time axes.
TEST_F(MatFileTest, AnAbsoluteXAxisKeepsItsXStartAndGetsNoTimeBase) {
  TreeNode series = SeriesOf(1, {40});
  TreeNode sweep = Get_Tree(series, 1);
  auto* t = static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  // With traceFlag set, the trace's X axis is taken as absolute, as the expectations below show.
  t->traceFlag = true;
  t->xStart = 100;
  static_cast<PulsedSeries*>(series)->time = 1000;
  static_cast<PulsedSweep*>(sweep)->time = 1005;
  Settings_Setup.ExportTime = 1;
  // With ExportTime 1, series time 1000 and sweep time 1005 give a trace time of 5 s. Column 0
  // still starts at 100, not 105.
  EXPECT_DOUBLE_EQ(TraceTime_ExpBase(series, sweep, t), 5.0);
  ExportTo(series, ExportFormat::MatLab, "spectrum.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<Matrix> m = ReadBack(dir + "spectrum.mat");
  ASSERT_EQ(m.size(), 1u);
  ASSERT_GT(m[0].rows, 2);
  EXPECT_NEAR(m[0].at(0, 0), 100.0, 1e-9);
  EXPECT_NEAR(m[0].at(1, 0), 100.0 + 1e-4, 1e-9);
  ExportTo(series, ExportFormat::Ascii, "spectrum.asc");
  std::istringstream rows(RunReader("/usr/bin/python3 " + Script("asc_read.py") + " '" + dir + "spectrum.asc'"));
  int32_t count = 0, columns = 0;
  double index = -1, x = 0;
  // The ASCII reader prints the row and column counts first, then the first row's index and X
  // value.
  rows >> count >> columns >> index >> x;
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(x, 100.0, 1e-6);
}

// Two shown trace buffers whose records carry the same label: both
// matrices reach the reader, the second under a name of its own.
PulsedTrace bufferRecords[2]{};
// Five samples per buffer, so row 4 of each holds 5 and 10.
float bufferSamples[2][5] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
TEST_F(MatFileTest, TraceBuffersOfOneLabelKeepBothMatrices) {
  TreeNode series = SeriesOf(1, {10});
  for (PulsedTrace& r : bufferRecords) {
    std::strcpy(r.label, "Buffer");
    r.xInterval = 1e-3;
    r.dataPoints = r.loadedPoints = 5;
  }
  Hooks_Display hooks{};
  hooks.tBufferTrace = [](int32_t c) -> TreeNode {
    // Maps display channel c to the record of buffer c - kFirstTBuffer_Display. The third buffer
    // onward gets no record.
    return c - kFirstTBuffer_Display < 2 ? &bufferRecords[c - kFirstTBuffer_Display] : nullptr;
  };
  hooks.tBufferLoaded = [](int32_t c) { return c - kFirstTBuffer_Display < 2; };
  hooks.tBufferVisible = hooks.tBufferLoaded;
  InstallHooks_Display(hooks);
  float* saved[2];
  // The display buffers' sample pointers are pointed at the arrays here and restored right after
  // the export.
  for (int32_t k = 0; k < 2; ++k) {
    saved[k] = State_Display.DisplayBuffers[kFirstTBuffer_Display + k].Samples;
    State_Display.DisplayBuffers[kFirstTBuffer_Display + k].Samples = bufferSamples[k];
  }
  Settings_Setup.ExportSweep = false;
  Settings_Setup.ExportOnline = 1;
  ExportTo(series, ExportFormat::MatLab, "buffers.mat");
  for (int32_t k = 0; k < 2; ++k) State_Display.DisplayBuffers[kFirstTBuffer_Display + k].Samples = saved[k];
  InstallHooks_Display(Hooks_Display{});
  const std::vector<Matrix> m = ReadBack(dir + "buffers.mat");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "Buffer");
  // The second matrix with the same label gets "_2" appended rather than overwriting the first.
  EXPECT_EQ(m[1].name, "Buffer_2");
  EXPECT_EQ(m[0].at(4, 1), 5.0);
  EXPECT_EQ(m[1].at(4, 1), 10.0);
  // Row 4 at the 1e-3 s interval is 4e-3 s.
  EXPECT_NEAR(m[1].at(4, 0), 4e-3, 1e-12);
}

}  // namespace
