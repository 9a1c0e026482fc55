// The I/O Control window while a gap-free stream runs: its interface items
// would disturb the stream, so they are refused with the stream's own text,
// not the text of an ordinary series.
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/tests/ReadoutFixture.h"
#include "app/IOControls.h"
#include "app/WindowSwitch.h"
#include "dialog/MacrosTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/SetupProcs.h"
#include "shell/ModMenus.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/TreeTools.h"

#include <cstdio>
#include <filesystem>
#include <string>

using acqtest::Notebook;
using acqtest::ReadoutTest;

namespace {

// Shared time reading that the stream sees through GapFreeClock. Each poll of the test loop adds
// 0.002 to it, and SetUp puts it back to 1000 so every test starts from the same reading.
double gapFreeNow = 1000.0;
double GapFreeClock() { return gapFreeNow; }

// Runs the stream with no real interface (board type None) and with a clock the test drives
// itself. SetUp opens the desk and starts the toolkit before ReadoutTest::SetUp, and builds the
// pool again after it. TearDown shuts the modules down and puts back the board type, the clock and
// the pool.
class IOControlsGapFree : public ReadoutTest {
 protected:
  void SetUp() override {
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    // The desk starts the buffer module afresh: the pool is made again on it.
    pool_.reset();
    // The heap is cleared so that the buffer module, started again by the desk, does not keep a
    // heap from an earlier test; TearDown clears it the same way.
    State_StimBase.dataBufferHeap = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1280, 1024, list_));
    InitModule_ModMenus();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    InitModule_SetupProcs();
    ReadoutTest::SetUp();
    NewPool();
    InitModule_StimGen();
    InitModule_Continuous();
    // Every DA channel is given 3200 units per volt before the stream starts, so its output codes
    // are scaled the same way on every channel.
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    savedType_ = GetBoardType_JVT();
    // savedType_ keeps the board type that was set before this test; TearDown writes it back.
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    gapFreeNow = 1000.0;
    // The stream reads time from GapFreeClock, and so from gapFreeNow. TearDown removes the clock
    // again by passing nullptr.
    InstallClock_StimRun(GapFreeClock);
    Settings_Setup.BreakStore = false;
    Settings_Setup.MaxFileBytes = 0;
    State_StimBase.maxSamplePoints = 100000;
    State_StimBase.maxStimPoints = 200000;
    SettingsRecord& s = Settings_Setup;
    s.IOParamShow = true;
    s.ShowDigIn = s.ShowDigOut = s.ShowDacs = true;
    InitModule_WindowSwitch();
    InitModule_IOControls();
  }
  // Shutdown is followed at once by InitModule_IOControls, so the window's module state is fresh
  // for the next test. TempPath is emptied because the test wrote a directory into it.
  void TearDown() override {
    Shutdown_IOControls();
    InitModule_IOControls();
    Settings_Setup.TempPath[0] = '\0';
    Shutdown_GapFree();
    InstallClock_StimRun(nullptr);
    InitModule_Continuous();
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    Shutdown_StimGen();
    ReadoutTest::TearDown();
    ClearTreeCodecs_TreeTools();
    pool_.reset();
    CloseDesk_DialogTest();
    State_StimBase.dataBufferHeap = nullptr;
    InitModule_TraceBuffer();
  }

  // Joins all notebook lines with newlines. The result is used both to search for a text and as
  // the failure message, so a failed check prints the whole notebook.
  static std::string Lines() {
    std::string all;
    for (const std::string& l : Notebook()) all += l + "\n";
    return all;
  }
  static bool NotebookHas(const std::string& text) { return Lines().find(text) != std::string::npos; }

  // Buffer handle passed to OpenDesk_DialogTest.
  BufferHandle list_ = nullptr;
  InterfaceType savedType_ = InterfaceType::None;
};

// Three sweeps of a step on DA 0 run as one stream; while it runs the user
// types a DA value and clicks "Clear" of the digital outputs.
TEST_F(IOControlsGapFree, InterfaceItemsAreRefusedWhileAGapFreeStreamRuns) {
  ASSERT_TRUE(Initialize_IOControls());
  // Sequence(0, ...) gives two segments of 0.01. The channel is then made an analog output on DA
  // 0, so the stream drives the same DA that the macro below tries to set.
  StimChannelRecord& c = Sequence(0, {{0.01}, {0.01}});
  c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  c.dacChannel = 0;
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 3;
  s.gapFree = true;
  s.checkPassed = true;
  // TempPath becomes the directory of datPath with a trailing slash, so the stream has a place to
  // write to.
  std::snprintf(Settings_Setup.TempPath, sizeof Settings_Setup.TempPath, "%s/",
                std::filesystem::path(datPath).parent_path().c_str());
  // The DA 0 value before the start, checked again after the stream has ended.
  const double daBefore = IO_Digitizer.da[0].present;
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(seq_, StrVar(label), true));
  bool tried = false;
  // Each pass moves the clock on by 0.002 and polls the series; the loop ends when
  // PollSeries_StimRun returns false. The two macro lines are played once only, on the first poll
  // where the stream reports that it is acquiring. The cap of 1,000,000 passes ends the loop if
  // the series never finishes.
  for (int64_t poll = 0; poll < 1000000; ++poll) {
    gapFreeNow += 0.002;
    if (!tried && IsAcquiring_GapFree()) {
      tried = true;
      char dac[] = "  IOControl  Dac0  2.0";
      ExecuteString_MacrosTools(dac);
      char clear[] = "  IOControl  DigClear";
      ExecuteString_MacrosTools(clear);
    }
    if (!PollSeries_StimRun(false)) break;
  }
  // tried stays false only if IsAcquiring_GapFree was never true while the series was being
  // polled.
  ASSERT_TRUE(tried) << "the series never ran as a stream";
  EXPECT_TRUE(NotebookHas("DA- and AD-functions are NOT allowed during gap-free acquisition!")) << Lines();
  // Checks that the refusal used the stream's own text and not the text for an ordinary series.
  EXPECT_FALSE(NotebookHas("Function cannot run while acquiring a Series!")) << Lines();
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].present, daBefore) << "the stream's output stays untouched";
}

}  // namespace
