// The "Replay" window on the headless desktop beside the Oscilloscope, over a
// data file of one group whose series, sweeps and traces the tests make. The
// window is addressed as macros address it: by its identifier and its items'
// names; the tree view's icons by their level and row.
#pragma once

#include "display/tests/DisplayFixture.h"
#include "platform/Responder.h"
#include "platform/Surface.h"
#include "tree/DataFileTrace.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeUtil.h"

#include <string>
#include <vector>

class ReplayFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    SettingsRecord& s = Settings_Setup;
    s.TreeShow = true;
    s.TreeLeft = 420;
    s.TreeTop = 40;
    s.TreeWidth = 500;
    s.TreeHeight = 400;
    s.TreeFont = int16_t(Helvetica_Graphics);
    s.TreeFontSize = 10;
    s.LowShow = 0;
    s.HighShow = 4;
    s.Tracing = 3;
    s.ShowLevel = 4;
    // The fixture's group was made before: folded as the level was then.
    SetShowChildren_Tree(group, true);
    s.AutoShow = false;
    s.ScrollRate = 0.1;
    s.ShowTreeInfo = false;
    s.OverlayAll = s.OverlaySweeps = s.AutoYScaling = false;
    s.FixedXWidth = true;
    s.TreeIconRGB = {0xC000, 0xC000, 0xC000};
    s.TreeSelectRGB = {0x0000, 0x8000, 0x0000};
    s.TreeLineRGB = {0x0000, 0x0000, 0x0000};
    State_StimBase.runStatus = RunStatus::Run;
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    InstallHooks_TreeProcs(Hooks_TreeProcs{});
    InstallNeighbourHooks_TreeDialog(NeighbourHooks_TreeDialog{});
    InitModules_TreeProcs();
    Reset_Responder();
  }
  void TearDown() override {
    Shutdown_TreeDialog();
    InitModule_TreeDialog();
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    DisplayFixture::TearDown();
  }

  // `sweeps` sweeps of `traces` traces each, labelled as given.
  TreeNode MakeSeries(int32_t sweeps, int32_t traces, const char* label = "IV") {
    TreeNode series = NewSeries(0.01, label);
    for (int32_t w = 0; w < sweeps; ++w) {
      TreeNode sweep = NewSweep(series);
      for (int32_t t = 1; t <= traces; ++t)
        NewTrace(sweep, Samples(100, [&](int32_t i) { return 0.001 * (i % 10) * t; }), t);
    }
    return series;
  }

  // Opens the Replay window on the file and its target (the group unless a
  // test chose another).
  void OpenReplay(TreeNode target = nullptr) {
    ASSERT_TRUE(Initialize_TreeProcs());
    BringToFront_ModDialog(&Dialog_TreeDialog);
    RunLoop();
    if (target != nullptr)
      NewSelection_TreeProcs(target, true);
    else
      ResetTreeWindow_TreeDialog();
  }

  static TreeViewDescriptor& View() { return *static_cast<TreeViewDescriptor*>(h().treeView); }
  static TreeNode Target() { return h().selectedTarget; }
  static TreeNode Child(TreeNode node, int32_t n) { return Get_Tree(node, n); }

  // One step as the window's controls give it.
  static bool Step(TreeViewEvent event, uint8_t modifiers = 0) {
    return InterpretEvent_TreeDialog(uint8_t(event), modifiers);
  }

  // The content pixel of a world point of the tree view.
  static Point Local(double x, double y) {
    int32_t hh = 0, vv = 0;
    WindowToLocal_Graphics(Dialog_TreeDialog.Items[kTreeSelect_TreeDialog]->DrawWindow, x, y, hh, vv);
    return Point{hh, vv};
  }
  static Pixel PixelAt(double x, double y) {
    const Surface* s = ContentSurface_Desktop(Dialog_TreeDialog.MacWindow);
    const Point p = Local(x, y);
    return GetPixel_Surface(*s, p.h, p.v);
  }
  // The middle of the icon at a level and row.
  static Pixel IconPixel(int32_t level, int32_t row) {
    const TreeViewDescriptor& v = View();
    return PixelAt(ColumnX_TreeUtil(v, level) + v.iconWidth - 2 * v.pixelWidth,
                   RowY_TreeUtil(v, row) + v.lineHeight / 2);
  }
  // Clicks the icon at a level and row.
  void ClickIcon(int32_t level, int32_t row, const char* mods = "") {
    const TreeViewDescriptor& v = View();
    const double x = ColumnX_TreeUtil(v, level) + v.iconWidth / 2;
    const double y = RowY_TreeUtil(v, row) + v.lineHeight / 2;
    // The view spans x 0 .. 1 and y 1 (top) .. 0.08 (bottom) of the item.
    Click("Replay", "TreeSelect", x, (1.0 - y) / 0.92, mods);
  }

  // Reads the samples of a sweep's traces into memory, as an acquisition
  // leaves them.
  static void InMemory(TreeNode sweep) {
    for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
      TreeNode trace = Get_Tree(sweep, t);
      ASSERT_TRUE(LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap,
                                     static_cast<PulsedTrace*>(trace)->dataPoints, 0, true, true));
    }
  }

  bool AlertLine(const std::string& text) { return NotebookHas(text); }
};

inline Pixel ToPixel(const RGBColor_Setup& c) { return MakePixel(c.red >> 8, c.green >> 8, c.blue >> 8); }
