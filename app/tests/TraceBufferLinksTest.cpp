// The trace buffers with the program's own equation evaluator and Igor
// library: an equation rewrites a buffer, the buffer written as a wave is
// read by an independent reader and read back into another buffer.
#include "app/TraceBufferLinks.h"
#include "app/tests/AppFixture.h"
#include "display/DisplayBuffers.h"
#include "settings/Setup.h"

#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, a heap data buffer, a reset display module and trace
// buffers, and buffer 0 selected, all before the links are installed.
class TraceBufferLinks : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // mkdtemp replaces the six X's in place, so pattern then holds the new directory's path; a
    // null return means no directory was made.
    char pattern[] = "/tmp/qb_tbuf_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    State_StimBase.maxSamplePoints = 1000;
    State_StimBase.dataBufferHeap = Create_Buffer("/TraceBufferLinksHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
    InitModule_Display();
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) ResetNamed_TraceBuffer(b);
    Select_TraceBuffer(0);
    Install_TraceBufferLinks();
  }
  // TearDown removes the trace buffer hooks, resets the display, sets maxSamplePoints to 500000
  // and empties the first equation before deleting the directory.
  void TearDown() override {
    InstallHooks_TraceBuffer({});
    InitModule_Display();
    State_StimBase.maxSamplePoints = 500000;
    Settings_Setup.TBufEquation[0][0] = '\0';
    fs::remove_all(dir);
    AppFixture::TearDown();
  }
  // Samples is a pointer to the sample pointer, so the copy reads Points floats from *r.Samples.
  static std::vector<float> Samples(int32_t b) {
    const TraceBufferRecord& r = Records_TraceBuffer[b];
    return std::vector<float>(*r.Samples, *r.Samples + r.Points);
  }
  // Runs the command with stderr merged into stdout and returns all it printed, read in 4096-byte
  // blocks until fread gives 0.
  static std::string Output(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    pclose(p);
    return out;
  }

  fs::path dir;
};

TEST_F(TraceBufferLinks, AnEquationAndAnIgorWaveRunThroughTheProgramsLibraries) {
  const fs::path text = dir / "five.txt";
  std::ofstream(text) << "1\n2\n3\n4\n5\n";
  ASSERT_TRUE(ImportFile_TraceBuffer(0, BufferFileForm::Ascii, text.c_str()));
  // The imported values 1 to 5 through "y*2+1" give 3, 5, 7, 9, 11.
  ExecuteEvent_TraceBuffer(1.0, 0.0, "y*2+1", 0, 0, 0, 0, 2, 0, false, false);
  EXPECT_EQ(Samples(0), (std::vector<float>{3, 5, 7, 9, 11}));

  std::snprintf(Records_TraceBuffer[0].BufferTrace.yUnit, 8, "pA");
  const fs::path wave = dir / "buffer wave.ibw";
  ASSERT_TRUE(ExportFile_TraceBuffer(0, BufferFileForm::Igor, wave.c_str()));
  // The single quotes keep the space in the file name a single argument to the reader.
  const std::string read = Output("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/export/tests/ibw_read.py '" +
                                  wave.string() + "'");
  // Version 2, the buffer's legal wave name, real32, five points of pA in
  // steps of 1 ms.
  const std::string expected = "2 " + std::string(Records_TraceBuffer[0].BufferName) +
                               " 2 5 'pA' 's' 0.001 | 3.0 5.0 7.0 9.0 11.0\n";
  EXPECT_EQ(read, expected);
  // The export leaves no file named with ".part" added beside the wave.
  EXPECT_FALSE(fs::exists(dir / "buffer wave.ibw.part"));

  ASSERT_TRUE(ImportFile_TraceBuffer(1, BufferFileForm::Igor, wave.c_str()));
  EXPECT_EQ(Samples(1), Samples(0));
  // The import name is the file name without its ".ibw" extension.
  EXPECT_STREQ(Records_TraceBuffer[1].ImportName, "buffer wave");
}

}  // namespace
