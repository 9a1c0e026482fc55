// The display on the headless desktop: the dialog toolkit started, the
// configuration's defaults, a data file in a scratch folder written through
// the data-file modules (series of sweeps whose traces are stored in any of
// the four sample formats and then released, so that every drawing reads
// them back), and the "Oscilloscope" window open at a chosen size.
#pragma once

#include "base/Buffer.h"
#include "dialog/MacrosTools.h"
#include "dialog/tests/DialogFixture.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The screen the cursor tests measure on: fixed Y windows of -10..10 in
// every slot, the whole sweep in X, one channel, no overlays, no grid
// labels in the way and trace 1 in green.
inline void FixedCursorScreen_DisplayFixture() {
  SettingsRecord& s = Settings_Setup;
  s.MultiChannels = 1;
  s.GridMode = 3;
  s.ZeroLine = false;
  s.FixedYScale = true;
  s.AutoYScaling = false;
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    s.FixedYmin[i] = -10;
    s.FixedYmax[i] = 10;
    s.DispGain[i] = 1;
    s.DispOffset[i] = 0;
  }
  s.FixedXWidth = false;
  s.StartTime = 0;
  s.EndTime = 1;
  s.OverlayTraces = s.OverlaySweeps = s.OverlayAll = false;
  s.TraceRGB[1] = RGBColor_Setup{0, 40000, 0};
}

class DisplayFixture : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitSettings_SetupProcs(false);
    Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.OsciShow = true;
    Settings_Setup.OsciLeft = 10;
    Settings_Setup.OsciTop = 40;
    Settings_Setup.OsciWidth = 400;
    Settings_Setup.OsciHeight = 289;
    Settings_Setup.ShownTraces = 8;
    Settings_Setup.DrawKind[1] &= uint16_t(~(1u << 10));  // no reference series
    Settings_Setup.SubtractZero = Settings_Setup.SubtractLeak = Settings_Setup.SubRefSeries = false;
    Settings_Setup.SubTBuffers = false;
    for (double& b : Settings_Setup.DigBandwidth) b = 0.0;
    Settings_Setup.FileFlush = 0;
    Settings_Setup.MaxFileBytes = 0;
    State_StimBase.glp = false;
    State_StimBase.acquiring = false;
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.dataBufferHeap = Create_Buffer("/DataBuffers", BufferOrganization::Heap);
    scratch.assign(1000000, 0);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = int32_t(scratch.size() * 8);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InstallHooks_DataFile(Hooks_DataFile{});
    InstallHooks_DataFileTrace(Hooks_DataFileTrace{});
    InstallHooks_Display(Hooks_Display{});
    InstallHooks_OsciProcs(Hooks_OsciProcs{});
    InstallNeighbourHooks_OsciDialog(NeighbourHooks_OsciDialog{});
    InitModule_Display();
    InitModule_OsciDialog();
    ASSERT_TRUE(CreateTrees_TreeTools(h()));
    group = Get_Tree(h().pulsedRoot, 1);
    dir = ScratchDir_TreeTest();
    OpenNewDataFile(dir + "Display.dat");
  }
  void TearDown() override {
    ShutAllModules_ModDialogLoop();
    InitModule_OsciDialog();
    DeallocateRoot_DataFile(h().pulsedRoot);
    Close_DataFile();
    Shutdown_DataFile();
    DeleteTrees_TreeTools(h());
    InitModule_Display();
    State_StimBase.scratchVector = nullptr;
    State_StimBase.scratchBytes = 0;
    State_StimBase.dataBufferHeap = nullptr;
    RemoveScratch_TreeTest(dir);
    DialogFixture::TearDown();
  }

  static TreeHandle& h() { return State_StimBase.handle; }

  void OpenNewDataFile(const std::string& path) {
    Close_DataFile();
    std::strncpy(h().dataFileName, path.c_str(), sizeof h().dataFileName - 1);
    ASSERT_TRUE(Open_IOBytes(h().dataFileName, nullptr, 27, h().dataFile));
    BundleHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h().dataFile, true, false));
    h().writable = true;
    h().dataFileKind = DataFileKind::Dat1;
    ResetCurrWritePos_DataFile();
  }

  TreeNode NewSeries(double pageWidth, const char* label = "IV") {
    TreeNode s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(h().pulsedTree, group, s, 0));
    auto& r = *static_cast<PulsedSeries*>(s);
    r.pageWidth = pageWidth;
    std::strncpy(r.label, label, sizeof r.label - 1);
    return s;
  }
  TreeNode NewSweep(TreeNode series) {
    TreeNode w = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, w, 0));
    return w;
  }
  // A trace with count `count` whose samples (in volts) are stored in the
  // data file in `format` and then released: drawing reads them back.
  TreeNode NewTrace(TreeNode sweep, const std::vector<float>& samples, int32_t count, uint8_t format = 0,
                    double dt = 1e-4, double yRange = 10.0) {
    TreeNode node = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, node, 0));
    auto& t = *static_cast<PulsedTrace*>(node);
    const double factor = format == 0 ? 1e-3 : (format == 1 ? 1e-6 : 1.0);
    t.dataFormat = format;
    t.dataFactor = factor;
    t.scaleFactor = factor;
    t.scaleOffset = 0.0;
    t.integerOffset = 0.0;
    t.xInterval = dt;
    t.yRange = yRange;
    t.dataPoints = int32_t(samples.size());
    t.displaySlot = count;
    std::memcpy(t.yUnit, "V", 2);
    std::memcpy(t.xUnit, "s", 2);
    const int32_t bytes = int32_t(samples.size() * sizeof(float));
    void* block = nullptr;
    Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, block);
    EXPECT_NE(block, nullptr);
    std::memcpy(block, samples.data(), bytes);
    t.samples = static_cast<float*>(block);
    t.sampleBuffer = State_StimBase.dataBufferHeap;
    t.blockBytes = bytes;
    t.loadedPoints = int32_t(samples.size());
    t.firstLoadedPoint = 0;
    EXPECT_TRUE(StoreTrace_DataFile(node, false, false, true));
    GetTraceYrange_DataFile(node, t.samples, t.loadedPoints);
    DeallocateTrace_DataFile(node);
    t.loadedPoints = 0;
    return node;
  }

  static std::vector<float> Samples(int32_t n, const std::function<double(int32_t)>& f) {
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = float(f(i));
    return v;
  }

  // Opens the Oscilloscope at the given content size and lets the start-up
  // events pass.
  void OpenOscilloscope(int32_t width = 400, int32_t height = 289) {
    Settings_Setup.OsciWidth = int16_t(width);
    Settings_Setup.OsciHeight = int16_t(height);
    ASSERT_TRUE(Initialize_OsciDialog());
    ActiveDialogPtr_6 = &Dialog_OsciDialog;
    ActiveTerminal_5 = Dialog_OsciDialog.Terminal;
    BringToFront_ModDialog(&Dialog_OsciDialog);
    RunLoop();
  }

  // Plays one macro line ("O Page 2.5").
  static bool Macro(const std::string& line) {
    char text[256] = {};
    std::strncpy(text, line.c_str(), sizeof text - 1);
    return ExecuteString_MacrosTools(text);
  }

  bool NotebookHas(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The drawing area's pixels on the screen, and the screen point of a
  // world point of the drawing window.
  static GraphicsWindow Screen() { return Dialog_OsciDialog.Items[kOsciWindow_OsciDialog]->DrawWindow; }

  std::vector<uint64_t> scratch;
  std::string dir;
  TreeNode group = nullptr;
};
