// The target trace's samples replaced from ".asc" and ".bin" files, and its
// shown page written as ".asc", ".bin" and ".tpl", read back by numpy.
#include "platform/FileSys.h"
#include "replay/tests/OpsFixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// SetUp keeps ProgramKind_StimBase because the template test changes it. TearDown restores it and
// clears any file-system fault plan, so a test that stops early leaves neither behind.
class TraceFile : public OpsFixture {
 protected:
  void SetUp() override {
    OpsFixture::SetUp();
    keptKind = ProgramKind_StimBase;
  }
  void TearDown() override {
    ClearFaultPlan_FileSys();
    ProgramKind_StimBase = keptKind;
    OpsFixture::TearDown();
  }

  // One series of one sweep of one trace, shown, and the trace the target.
  TreeNode ShownTrace(int32_t points = 100, uint8_t format = 2) {
    // Samples are sin(0.07 i) · 1e-9 · (i + 1): nonzero after the first, changing sign and growing
    // in size. Relative tolerances are therefore meaningful, and a lost or shifted point shows.
    TreeNode series = OpsSeries(1, 1, [](int32_t, int32_t, int32_t i) { return std::sin(0.07 * i) * 1e-9 * (i + 1); },
                                points, 1, "IV", format);
    // This page width lets the exports, which write the shown page, hold one value per stored
    // sample, as the size checks below expect.
    static_cast<PulsedSeries*>(series)->pageWidth = points * 1e-4;
    TreeNode trace = TraceAt(series, 1, 1);
    OpenOscilloscope();
    OpenReplay(trace);
    EXPECT_TRUE(ShowAndAnalyze_TreeProcs(false, false));
    return trace;
  }
  std::string Path(const char* name) const { return dir + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<double> Numpy(const std::string& arguments) {
    std::istringstream out(RunPython_TreeTest("../../replay/tests/trace_files.py", arguments));
    std::vector<double> v;
    // Reads numbers up to the first token that is not one, so output the script cannot format as
    // numbers gives a short list.
    for (double x = 0; out >> x;) v.push_back(x);
    return v;
  }
  bool Alerted(const std::string& text) {
    // Searches every question the responder has recorded, so an alert from earlier in the same
    // test still counts.
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }
  uint8_t keptKind = 0;
};

TEST_F(TraceFile, AnAsciiExportIsReadByNumpyAndImportsBackToEightDigits) {
  TreeNode trace = ShownTrace();
  const std::vector<float> samples = Stored(trace);
  const std::string path = Path("shown.asc");
  ASSERT_TRUE(ExportTraceToFile_TreeProcs(1, StrRef(path)));
  const std::string text = Read(path);
  // Fourteen characters, d.dddddddE+xx right-aligned, and the line end.
  ASSERT_EQ(text.size(), samples.size() * 15);
  // In the second line, a leading space and then d.ddddddd put the E at index 10.
  EXPECT_EQ(text.substr(15, 15).find('E'), 10u) << text.substr(0, 45);
  const std::vector<double> back = Numpy("asc " + path);
  ASSERT_EQ(back.size(), samples.size());
  // Eight significant digits keep the relative error under 1e-7.
  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], samples[i], std::fabs(samples[i]) * 1e-7) << i;
  // Overwrite the samples and import them again.
  std::vector<float> zeros(samples.size(), 0.0f);
  // Zeroing the samples first proves that the import itself restores the values.
  ASSERT_TRUE(ReplaceTraceSamples_TreeProcs(trace, zeros.data(), int32_t(zeros.size()), false));
  ASSERT_TRUE(ImportTraceFromASCIIFile_TreeProcs(StrRef(path), trace, false));
  const std::vector<float> imported = Stored(trace);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(imported[i], samples[i], std::fabs(samples[i]) * 1e-7) << i;
}

struct AsciiCase {
  std::string text;
  const char* error;  // nullptr: imported
  float first;
};

TEST_F(TraceFile, AsciiImportsNeedOneNumberPerPointOfTheTrace) {
  std::string exact, longer, line7;
  for (int i = 0; i < 10; ++i) exact += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  longer = exact + "11\n12\n";
  for (int i = 0; i < 10; ++i) line7 += i == 6 ? "volts\n" : "1\n";
  const AsciiCase cases[] = {
      {exact, nullptr, 0.0f},
      {longer, nullptr, 0.0f},
      {"1.5m\n" + exact.substr(2), nullptr, 0.0015f},
      {exact.substr(0, exact.find("9\r\n")), "File has fewer points than Trace", 0},
      {line7, "Conversion error in line 7", 0},
  };
  for (const AsciiCase& c : cases) {
    std::vector<float> values;
    std::string error;
    const bool ok = ParseAsciiTrace_TreeProcs(c.text, 10, values, error);
    EXPECT_EQ(ok, c.error == nullptr) << c.text;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_EQ(values.size(), 10u);
      EXPECT_FLOAT_EQ(values[0], c.first);
      EXPECT_FLOAT_EQ(values[9], 9.0f);
    }
  }
}

TEST_F(TraceFile, AShortFileChangesNothingAndSaysSo) {
  TreeNode trace = ShownTrace(20);
  const std::vector<float> before = Stored(trace);
  const std::string asc = Path("short.asc");
  // Two values for a 20-point trace. With its last argument false the refusal goes to the
  // notebook, while the binary import below passes true and is answered with an alert.
  Write(asc, "1\n2\n");
  EXPECT_FALSE(ImportTraceFromASCIIFile_TreeProcs(StrRef(asc), trace, false));
  EXPECT_TRUE(NotebookHas("File has fewer points than Trace"));
  const std::string bin = Path("short.bin");
  // 79 bytes, one short of 20 four-byte floats.
  std::string bytes(20 * 4 - 1, '\0');
  Write(bin, bytes);
  EXPECT_FALSE(ImportTraceFromBinaryFile_TreeProcs(StrRef(bin), trace, true));
  EXPECT_TRUE(Alerted("File has fewer points than Trace"));
  EXPECT_EQ(Stored(trace), before);
  // A missing file is an opening error, told in the notebook.
  EXPECT_FALSE(ImportTraceFromBinaryFile_TreeProcs(StrRef(Path("missing.bin")), trace, false));
  EXPECT_TRUE(NotebookHas("Error opening file"));
}

TEST_F(TraceFile, BinaryFilesImportIntoTheTracesStoredFormat) {
  TreeNode trace = ShownTrace(20, 0);  // int16, data factor 1e-3
  std::vector<float> values(20);
  // Values run from -0.005 to 0.014 in steps of 0.001, each a whole multiple of the 1e-3 factor,
  // so the int16 store keeps them to within float rounding.
  for (int i = 0; i < 20; ++i) values[i] = 0.001f * i - 0.005f;
  const std::string bin = Path("values.bin");
  // Four bytes follow the 80 of the samples. Data after the points is ignored, and the trace keeps
  // its int16 format.
  Write(bin, std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4) + "tail");
  ASSERT_TRUE(ImportTraceFromBinaryFile_TreeProcs(StrRef(bin), trace, false));
  EXPECT_EQ(Tr(trace).dataFormat, 0);
  const std::vector<float> got = Stored(trace);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(got[i], values[i], 1e-6) << i;
}

// An int16 trace cannot hold NaN or an infinity: storing one would give 0 or
// the format's limit. Such a file is refused, naming where the first one
// stands.
TEST_F(TraceFile, NonFiniteValuesAreRefusedByATraceOfIntegers) {
  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    bool binary;
    std::vector<float> values;  // for text, written with %g
    const char* message;
  } cases[] = {
      {false, {1, 2, nan, 4, 5, 6, 7, 8, 9, 10}, "Not a finite number in line 3: the trace is left unchanged"},
      {false, {1, 2, 3, 4, inf, 6, -inf, 8, 9, 10}, "Not a finite number in line 5 and 1 more: the trace is left unchanged"},
      {true, {1, nan, 3, 4, 5, 6, 7, 8, 9, -inf}, "Not a finite number in point 2 and 1 more: the trace is left unchanged"},
  };
  // The same 10-point int16 trace takes all three files, and after each refusal its samples must
  // equal those kept before the first.
  TreeNode trace = ShownTrace(10, 0);
  const std::vector<float> before = Stored(trace);
  for (const auto& c : cases) {
    std::string bytes;
    if (c.binary) {
      bytes.assign(reinterpret_cast<const char*>(c.values.data()), c.values.size() * 4);
    } else {
      for (float v : c.values) {
        char text[32];
        std::snprintf(text, sizeof text, "%g\n", v);
        bytes += text;
      }
    }
    const std::string path = Path(c.binary ? "odd.bin" : "odd.asc");
    Write(path, bytes);
    EXPECT_FALSE(c.binary ? ImportTraceFromBinaryFile_TreeProcs(StrRef(path), trace, false)
                          : ImportTraceFromASCIIFile_TreeProcs(StrRef(path), trace, false))
        << c.message;
    EXPECT_TRUE(NotebookHas(c.message)) << c.message;
    EXPECT_EQ(Stored(trace), before) << c.message;
  }
}

TEST_F(TraceFile, BinaryAndTemplateExportsReadByNumpy) {
  TreeNode trace = ShownTrace();
  const std::vector<float> samples = Stored(trace);
  const std::string bin = Path("shown.bin");
  // Format 2 writes the raw float samples, which must read back exactly equal.
  ASSERT_TRUE(ExportTraceToFile_TreeProcs(2, StrRef(bin)));
  const std::vector<double> raw = Numpy("bin " + bin);
  ASSERT_EQ(raw.size(), samples.size());
  for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(float(raw[i]), samples[i]) << i;

  // The template of a current-monitor trace in run kind 0 carries the factor
  // whose bits are 41CDCD64FFFFFFFD; in run kind 2 it does not.
  double factor = 0;
  // The factor is built from its bit pattern with memcpy, so the comparison below is exact.
  // 3FF0000000000000 is the pattern of 1.0, the factor expected in run kind 2.
  const uint64_t bits = 0x41CDCD64FFFFFFFDull;
  std::memcpy(&factor, &bits, 8);
  Tr(trace).dataKind |= CurrentMon_DataKind;
  const struct {
    uint8_t kind;
    const char* hex;
  } cases[] = {{0, "41CDCD64FFFFFFFD"}, {2, "3FF0000000000000"}};
  for (const auto& c : cases) {
    ProgramKind_StimBase = c.kind;
    const std::string tpl = Path("shown.tpl");
    ASSERT_TRUE(ExportTraceToFile_TreeProcs(4, StrRef(tpl)));
    EXPECT_EQ(TemplateFactor_TreeProcs(trace), c.kind == 0 ? factor : 1.0);
    // The script is handed the expected factor's bits as hex and must return values equal to the
    // stored samples in both run kinds.
    const std::vector<double> unscaled = Numpy(std::string("tpl ") + tpl + " " + c.hex);
    ASSERT_EQ(unscaled.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
      EXPECT_NEAR(unscaled[i], samples[i], std::fabs(samples[i]) * 1e-6) << int(c.kind) << " " << i;
  }
}

// A failed export used to leave a half-written file in place of the old one.
TEST_F(TraceFile, AFailedExportKeepsTheOldFile) {
  ShownTrace();
  const std::string path = Path("kept.asc");
  Write(path, "old contents\n");
  FaultPlan_FileSys plan;
  // The first write fails with disk full. The export must return false and alert, and it must
  // leave the old file unchanged and no .part file behind.
  plan.failWriteAt = 1;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(ExportTraceToFile_TreeProcs(1, StrRef(path)));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(Alerted("Error writing file"));
  EXPECT_EQ(Read(path), "old contents\n");
  EXPECT_FALSE(Exists_FileSys(path + ".part"));
}

// A file that cannot be made used to be told as a failed write.
TEST_F(TraceFile, AnExportThatCannotOpenItsFileSaysSo) {
  ShownTrace();
  // A missing folder fails at opening, so only the opening error is shown.
  EXPECT_FALSE(ExportTraceToFile_TreeProcs(2, StrRef(Path("no-such-folder/shown.bin"))));
  EXPECT_TRUE(Alerted("Error opening file"));
  EXPECT_FALSE(Alerted("Error writing file"));
}

TEST_F(TraceFile, TheMenuRefusesWhatIsNoTraceOrNoWritableFile) {
  TreeNode series = OpsSeries(1, 1, [](int32_t, int32_t, int32_t i) { return i; });
  OpenReplay(series);
  ImportTrace_TreeProcs(1);
  EXPECT_TRUE(Alerted("The selection in the Replay window is not a Trace!"));
  ExportTrace_TreeProcs(2);
  // The export refusal is a second question, making two since the test began.
  EXPECT_EQ(Asked_Responder().size(), 2u);
  h().writable = false;
  // With the file not writable, the import is refused as read-only.
  ImportTrace_TreeProcs(1);
  EXPECT_TRUE(Alerted("File is read-only!"));
  h().writable = true;
  NewSelection_TreeProcs(TraceAt(series, 1, 1), true);
  // Once a trace is the target, format 3 is not refused with the not-yet alert. Format 9 is
  // unknown and is reported in the notebook.
  ImportTrace_TreeProcs(3);
  EXPECT_FALSE(Alerted("Igor waves cannot be read yet."));
  ImportTrace_TreeProcs(9);
  EXPECT_TRUE(NotebookHas("unknown import format"));
}

}  // namespace
