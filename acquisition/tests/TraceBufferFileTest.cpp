// The trace buffers' files: text and raw imports add to the buffer, never
// replace it, and a failed one leaves it as it was; exports are read back by
// an independent reader.
#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/AcqFixture.h"
#include "display/DisplayBuffers.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "base/Strings.h"
#include "tree/tests/DataFileTestSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests how trace buffers are imported from and exported to files. Text, raw-float and Igor
// imports add element-wise to what a buffer holds, up to the buffer's capacity, and a failed
// import leaves the samples alone. Exports are parsed back by an external script, and each export
// first writes a temporary ".part" file, so a failed write or open leaves an older target
// untouched. Igor reading, writing and naming go through installed hooks, which the tests replace
// with small fakes driven by global results.
constexpr int32_t kMaxPoints = 300;

// Each test starts with every buffer reset and buffer 0 selected; TearDown puts back the globals
// that tests change, including the sample limit and the program kind.
class BufferFileTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    acqtest::CaptureNotebook();
    Reset_Responder();
    // Every prompt the code raises is answered automatically, so no test waits on a dialog.
    SetAutoAnswer_Responder(AutoAnswer::Always);
    // This limit becomes the buffer capacity: the long-file test expects imports to stop at
    // exactly kMaxPoints samples.
    State_StimBase.maxSamplePoints = kMaxPoints;
    for (uint16_t& k : Settings_Setup.DrawKind) k = 0;
    InitModule_Display();
    InitModule_TraceBuffer();
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) ResetNamed_TraceBuffer(b);
    Select_TraceBuffer(0);
  }
  void TearDown() override {
    InitModule_Display();
    InitModule_TraceBuffer();
    InstallNotebookHooks_TermIO({});
    Reset_Responder();
    ProgramKind_StimBase = 0;
    State_StimBase.maxSamplePoints = 500000;
    DataSetTest::TearDown();
  }
  // Binary mode keeps the bytes as given, so the "\r\n" endings in the text cases reach the
  // importer unchanged.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Copies only the first Points floats of the buffer's sample area, so unused capacity past them
  // never shows up in a comparison.
  static std::vector<float> Samples(int32_t b = 0) {
    const TraceBufferRecord& r = Records_TraceBuffer[b];
    return std::vector<float>(*r.Samples, *r.Samples + r.Points);
  }
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
  // The script prints a count followed by that many values; if the pipe cannot be opened or prints
  // nothing, the count stays 0 and the result is empty.
  std::vector<double> ReadBack(const char* form, const std::string& path) const {
    const std::string command =
        "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/acquisition/tests/buffer_file.py " + form + " " + path;
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char block[4096];
      size_t n = 0;
      while ((n = fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
      pclose(pipe);
    }
    std::istringstream out(text);
    int32_t n = 0;
    out >> n;
    // A negative count is clamped to 0 so the vector size cannot wrap around.
    std::vector<double> v(static_cast<size_t>(std::max(n, 0)));
    for (double& x : v) out >> x;
    return v;
  }
};

// Line i holds (i+1)*scale as printed by std::to_string; with n=3 and scale 0.5 that is 0.500000,
// 1.000000 and 1.500000.
std::string Counting(int32_t n, double scale) {
  std::string s;
  for (int32_t i = 0; i < n; ++i) s += std::to_string((i + 1) * scale) + "\n";
  return s;
}

// Importing the 0.5-step file twice sums each position: sample i becomes 2*(i+1)*0.5 = i+1, which
// gives 1 through 100.
TEST_F(BufferFileTest, ImportsAddToWhatTheBufferHolds) {
  const std::string hundred = Write("hundred.txt", Counting(100, 0.5));
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, hundred.c_str()));
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, hundred.c_str()));
  std::vector<float> got = Samples();
  ASSERT_EQ(got.size(), 100u);
  for (int32_t i = 0; i < 100; ++i) ASSERT_FLOAT_EQ(got[i], (i + 1) * 1.0f) << i;
  // The import name is the file name without its extension.
  EXPECT_STREQ(Records_TraceBuffer[0].ImportName, "hundred");
  EXPECT_NE(Trace_TraceBuffer(0), nullptr) << "the buffer got its description";

  // 50 values into a buffer of 200 samples: the first 50 change.
  ResetNamed_TraceBuffer(1);
  std::string ones;
  for (int32_t i = 0; i < 200; ++i) ones += "1\n";
  ASSERT_TRUE(ImportFile_TraceBuffer(1, BufferFileForm::Ascii, Write("ones.txt", ones).c_str()));
  ASSERT_TRUE(ImportFile_TraceBuffer(1, BufferFileForm::Ascii, Write("fifty.txt", Counting(50, 1.0)).c_str()));
  got = Samples(1);
  // The shorter file does not shorten the buffer: after 200 ones, sample i below 50 becomes
  // 1+(i+1), so 2 at index 0 and 51 at index 49, and the rest stay 1.
  ASSERT_EQ(got.size(), 200u);
  EXPECT_FLOAT_EQ(got[0], 2.0f);
  EXPECT_FLOAT_EQ(got[49], 51.0f);
  EXPECT_FLOAT_EQ(got[50], 1.0f);
  EXPECT_FLOAT_EQ(got[199], 1.0f);
}

// A text case gives the file content, whether the import should succeed, the expected buffer, and
// an alert prefix that is empty when no alert is checked.
struct TextCase {
  const char* name;
  std::string text;
  bool ok;
  std::vector<float> values;  // the buffer afterwards (empty: unchanged, empty)
  const char* alert;
};

// Lets gtest name each parameterised case by its name field instead of dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextImportTest : public BufferFileTest, public ::testing::WithParamInterface<TextCase> {};

// Every case starts from an empty buffer, so a failing case must leave it with no samples at all.
TEST_P(TextImportTest, ReadsLinesUpToTheFirstEmptyOne) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", c.text).c_str()), c.ok);
  const std::vector<float> got = Samples();
  ASSERT_EQ(got.size(), c.values.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.values[i]) << i;
  if (c.alert[0] != '\0') {
    EXPECT_TRUE(acqtest::AlertShown(c.alert)) << c.alert;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextImportTest,
    ::testing::Values(TextCase{"third_line_not_a_number", "1\n2\nabc\n4\n", false, {}, "Conversion error in line 2"},
                      TextCase{"first_line_not_a_number", "x\n", false, {}, "Conversion error in line 0"},
                      TextCase{"third_line_empty", "1\n2\n\n4\n", true, {1.0f, 2.0f}, ""},
                      TextCase{"magnitude_letters", "2.5m\r\n-1e-3\r\n3k", true, {0.0025f, -0.001f, 3000.0f}, ""},
                      TextCase{"empty_file", "", true, {}, ""}));

// The file has 350 lines but only the first 300 values are kept, so the last sample is 300.
TEST_F(BufferFileTest, ALongFileFillsTheBufferToItsCapacity) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("long.txt", Counting(kMaxPoints + 50, 1.0)).c_str()));
  const std::vector<float> got = Samples();
  ASSERT_EQ(static_cast<int32_t>(got.size()), kMaxPoints);
  EXPECT_FLOAT_EQ(got.back(), static_cast<float>(kMaxPoints));
}

// Ten bytes hold two whole floats plus two bytes of a third; only the two whole values are added.
TEST_F(BufferFileTest, RawImportTakesWholeValuesAndIgnoresATrailingPart) {
  const float v[3] = {1.5f, -2.25f, 7.0f};
  const std::string bytes(reinterpret_cast<const char*>(v), 10);
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Binary, Write("ten.bin", bytes).c_str()));
  EXPECT_EQ(Samples(), (std::vector<float>{1.5f, -2.25f}));
}

// The failed import of a missing file raises an open-error alert, and the 5 from the earlier
// import stays.
TEST_F(BufferFileTest, AMissingFileLeavesTheBufferAsItWas) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("a.txt", "5\n").c_str()));
  EXPECT_FALSE(ImportFile_TraceBuffer(0, BufferFileForm::Binary, (dir + "/none.bin").c_str()));
  EXPECT_TRUE(acqtest::AlertShown("Error opening file: "));
  EXPECT_EQ(Samples(), std::vector<float>{5.0f});
}

// The values are near 1e-9, so the ASCII export must keep a relative precision of about 1e-7,
// while the binary export must round-trip each float exactly.
TEST_F(BufferFileTest, ExportsReadBackByAnIndependentReader) {
  std::string text;
  for (int32_t i = 0; i < 40; ++i) text += std::to_string(std::sin(i * 0.3) * 1e-9) + "\n";
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", text).c_str()));
  const std::vector<float> samples = Samples();
  ASSERT_EQ(samples.size(), 40u);
  const std::string asc = dir + "/out.asc", bin = dir + "/out.bin", tpl = dir + "/out.tpl";
  ASSERT_TRUE(ExportFile_TraceBuffer(0, BufferFileForm::Ascii, asc.c_str()));
  ASSERT_TRUE(ExportFile_TraceBuffer(0, BufferFileForm::Binary, bin.c_str()));
  // A buffer that came from a current monitor, in the patch-clamp run kind.
  Records_TraceBuffer[0].BufferTrace.dataKind |= CurrentMon_DataKind;
  ProgramKind_StimBase = 0;
  ASSERT_TRUE(ExportFile_TraceBuffer(0, BufferFileForm::Template, tpl.c_str()));
  const std::vector<double> a = ReadBack("asc", asc), b = ReadBack("bin", bin), t = ReadBack("bin", tpl);
  ASSERT_EQ(a.size(), 40u);
  ASSERT_EQ(b.size(), 40u);
  ASSERT_EQ(t.size(), 40u);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_NEAR(a[i], samples[i], std::fabs(samples[i]) * 1e-7 + 1e-30) << i;
    EXPECT_EQ(b[i], static_cast<double>(samples[i])) << i;
    // The template read-back is expected to equal the sample times about 1e9, within a relative
    // 1e-6 of that scaled value plus 1e-6.
    EXPECT_NEAR(t[i], samples[i] * 999999999.9999996, std::fabs(samples[i]) * 1e9 * 1e-6 + 1e-6) << i;
  }
  // The ASCII lines are 14 characters wide, in E-notation.
  std::ifstream in(asc);
  std::string line;
  std::getline(in, line);
  // Only the first line is checked for its 14-character width and its E exponent.
  EXPECT_EQ(line.size(), 14u) << line;
  EXPECT_NE(line.find('E'), std::string::npos) << line;
}

// Buffer 2 is never filled, so the export fails with a notebook line and creates no file.
TEST_F(BufferFileTest, AnEmptyBufferIsNotExported) {
  const std::string path = dir + "/empty.bin";
  EXPECT_FALSE(ExportFile_TraceBuffer(2, BufferFileForm::Binary, path.c_str()));
  EXPECT_TRUE(acqtest::NotebookHas("No data in TraceBuffer!"));
  EXPECT_FALSE(std::ifstream(path).good()) << "no file is made";
}

// An export that fails leaves no partial file and keeps an older one.
TEST_F(BufferFileTest, AFailedExportKeepsTheOlderFile) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", "1\n2\n").c_str()));
  const std::string target = Write("old.bin", "older");
  // The device refuses every byte: the write fails after the open.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    const std::string link = dir + "/full.bin.part";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    EXPECT_FALSE(ExportFile_TraceBuffer(0, BufferFileForm::Binary, (dir + "/full.bin").c_str()));
    EXPECT_TRUE(acqtest::AlertShown("Error writing file: "));
    EXPECT_FALSE(std::ifstream(dir + "/full.bin").good());
  }
  // The temporary name is taken by a folder: the open fails.
  ASSERT_EQ(mkdir((target + ".part").c_str(), 0700), 0);
  EXPECT_FALSE(ExportFile_TraceBuffer(0, BufferFileForm::Binary, target.c_str()));
  EXPECT_TRUE(acqtest::AlertShown("Error opening file: "));
  std::ifstream old(target, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "older");
}

// Igor waves go through the library the program installs; these stand in
// for it: a reader that answers a given result, a writer that keeps what it
// was handed and writes a small file, or fails with a file result.
int32_t readerResult = 0;
int32_t FakeReader(const char*, float* values, int32_t maxPoints, int32_t& pointsRead) {
  pointsRead = 0;
  if (readerResult != 0) return readerResult;
  for (int32_t i = 0; i < 3 && i < maxPoints; ++i) values[i] = static_cast<float>(i + 1) / 4;
  pointsRead = std::min(3, maxPoints);
  return 0;
}

struct WaveCall {
  std::string path, name, unit;
  double step = 0;
  int32_t points = 0;
};
// Holds the arguments of the last FakeWriter call; SetUp resets readerResult and writerResult to 0
// for each test.
WaveCall lastWave;
int32_t writerResult = 0;

// The writer creates its file even when it reports failure, so the failure test also checks that
// the leftover temporary file gets removed. It returns true only when writerResult is 0, and hands
// that same value back through code.
bool FakeWriter(const char* path, const float*, int32_t points, double step, StrRef unit, StrRef name, int32_t& code) {
  lastWave = {path, std::string(name.view()), std::string(unit.view()), step, points};
  std::ofstream(path, std::ios::binary) << "wave";
  code = writerResult;
  return writerResult == 0;
}

// Cuts every name after its fourth character, so "my data" arrives at the writer as "my d".
void Shorten(char* name, int32_t) { name[4] = '\0'; }

// Installs the three fake hooks after the base SetUp, and clears them before the base TearDown
// resets the modules.
class IgorFileTest : public BufferFileTest {
 protected:
  void SetUp() override {
    BufferFileTest::SetUp();
    Hooks_TraceBuffer hooks{};
    hooks.readWave = FakeReader;
    hooks.writeWave = FakeWriter;
    hooks.legalWaveName = Shorten;
    InstallHooks_TraceBuffer(hooks);
    readerResult = writerResult = 0;
  }
  void TearDown() override {
    InstallHooks_TraceBuffer({});
    BufferFileTest::TearDown();
  }
};

TEST_F(IgorFileTest, AWaveIsAddedToTheBuffer) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", "1\n1\n1\n1\n").c_str()));
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Igor, Write("wave one.ibw", "any").c_str()));
  // The ones from the text file plus the wave's 0.25, 0.5 and 0.75 give 1.25, 1.5 and 1.75; the
  // fourth sample gets nothing from the wave and stays 1.
  EXPECT_EQ(Samples(), (std::vector<float>{1.25f, 1.5f, 1.75f, 1.0f}));
  EXPECT_STREQ(Records_TraceBuffer[0].ImportName, "wave one");
}

struct WaveFault {
  int32_t result;
  const char* alert;
};

class IgorFaultTest : public IgorFileTest, public ::testing::WithParamInterface<WaveFault> {};

// The buffer holds 5 before each faulty read, and that value must survive.
TEST_P(IgorFaultTest, TheReadersResultIsToldAndTheBufferKept) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", "5\n").c_str()));
  readerResult = GetParam().result;
  EXPECT_FALSE(ImportFile_TraceBuffer(0, BufferFileForm::Igor, Write("bad.ibw", "any").c_str()));
  EXPECT_TRUE(acqtest::AlertShown(GetParam().alert)) << GetParam().alert;
  EXPECT_EQ(Samples(), std::vector<float>{5.0f});
}

// Each of the results -1 to -4 and -6 has its own alert text; -39 is expected to show the general
// reading-error prefix.
INSTANTIATE_TEST_SUITE_P(Results, IgorFaultTest,
                         ::testing::Values(WaveFault{-1, "This IGOR-wave has an unknown format"},
                                           WaveFault{-2, "This IGOR-wave has an unknown data format"},
                                           WaveFault{-3, "This IGOR-wave is not of type 4-byte real (float)"},
                                           WaveFault{-4, "Parameter error reading IGOR-wave"},
                                           WaveFault{-6, "Igor waves are not available."},
                                           WaveFault{-39, "Error reading wave: "}));

// The writer receives the temporary ".part" path, the shortened name, the buffer's y unit, its 3
// points and a step of 0.001. On success the final path exists and the temporary file is gone, and
// the buffer's name becomes the shortened one.
TEST_F(IgorFileTest, AWaveIsWrittenUnderItsLegalNameAndTheBufferTakesIt) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", "1\n2\n3\n").c_str()));
  Assign_Strings(Records_TraceBuffer[0].BufferTrace.yUnit, "pA");
  const std::string path = dir + "/my data.ibw";
  ASSERT_TRUE(ExportFile_TraceBuffer(0, BufferFileForm::Igor, path.c_str()));
  EXPECT_EQ(lastWave.path, path + ".part") << "written under a name of its own";
  EXPECT_EQ(lastWave.name, "my d");
  EXPECT_EQ(lastWave.unit, "pA");
  EXPECT_EQ(lastWave.points, 3);
  EXPECT_DOUBLE_EQ(lastWave.step, 0.001);
  EXPECT_STREQ(Records_TraceBuffer[0].BufferName, "my d") << "the next export proposes it";
  EXPECT_TRUE(std::ifstream(path).good());
  EXPECT_FALSE(std::ifstream(path + ".part").good());
}

// A failed wave leaves no partial file and keeps an older one.
TEST_F(IgorFileTest, AFailedWaveKeepsTheOlderFile) {
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, Write("in.txt", "1\n2\n").c_str()));
  const std::string target = Write("old.ibw", "older");
  writerResult = -34;
  EXPECT_FALSE(ExportFile_TraceBuffer(0, BufferFileForm::Igor, target.c_str()));
  EXPECT_TRUE(acqtest::AlertShown("Error writing file: "));
  EXPECT_FALSE(std::ifstream(target + ".part").good());
  std::ifstream old(target, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "older");
}

}  // namespace
