// The Scale Properties dialog opened from the Analysis window's "Modify Axis"
// button: what it shows for the graph's scaling modes, what "Done" writes,
// that "Cancel" and a read-only analysis leave the graph as it was, and the
// Y unit box erased on the screen when the values are normalised.
#include "anedit/OnlineScale.h"
#include "anedit/tests/OnlineWindowFixture.h"
#include "platform/Desktop.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// TheGraph returns a reference into the active method's graphs at the active graph index, so
// writes through it change the analysis itself; it is only valid once the window has set the
// active method.
AnalysisGraphRecord& TheGraph() { return OnlineMethod_OnlineBase->graphs[ActiveGraphIndex_OnlineBase]; }

// The dialog's items are not recorded, so macros do not reach them: the
// test sets their values and runs their actions as a click would.
int32_t ScaleItem(const char* name) {
  // Items are searched from 1 to ItemCount by their Name; an unknown name records a non-fatal
  // failure and returns item 1, so the test goes on instead of indexing past the items.
  for (int32_t item = 1; item <= Dialog_OnlineScale.ItemCount; ++item)
    if (std::strcmp(Dialog_OnlineScale.Items[item]->Name, name) == 0) return item;
  ADD_FAILURE() << name;
  return 1;
}
DialogItem& Scale(const char* name) { return *Dialog_OnlineScale.Items[ScaleItem(name)]; }
template <typename T>
void Set(const char* name, T value) {
  // Exactly sizeof(T) bytes are copied into the item's value, so T must be the type the item
  // stores (bool, uint8_t, int16_t or double below); any other T writes too many or too few bytes.
  std::memcpy(Scale(name).ValueRef, &value, sizeof value);
}
// The action proc is called straight, as a click would call it, so the value set beforehand is
// what the action reads.
void Click(const char* name) { Scale(name).ActionProc(); }
// TRUE when the dialog's check lets the item change.
bool Allowed(const char* name) { return !Dialog_OnlineScale.Handlers.CheckItemProc(ScaleItem(name)); }

// OpenScale opens the window and then plays "A ScMore TRUE", the "Modify Axis" button, asserting
// that the dialog is shown.
class ScaleProperties : public AnalysisWindow {
 protected:
  void OpenScale() {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Play("A ScMore TRUE"));
    ASSERT_TRUE(Dialog_OnlineScale.Visible);
  }
};

TEST_F(ScaleProperties, TheScalingModeChoosesTheOptionsAndCancelLeavesTheGraph) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisGraphRecord& g = TheGraph();
  g.xScaling.mode = uint8_t(AxisScalingMode::Fixed);
  g.xScaling.niceValues = true;
  g.xScaling.axisOption = 2;
  g.yScaling.mode = uint8_t(AxisScalingMode::Fixed) + 1;
  g.yScaling.centered = true;
  // The whole graph is copied before the dialog opens, so that after Cancel it can be compared
  // with the graph byte by byte.
  const AnalysisGraphRecord before = g;

  ASSERT_TRUE(Play("A ScMore TRUE"));
  ASSERT_TRUE(Dialog_OnlineScale.Visible);
  struct Case {
    const char* item;
    bool visible;
  };
  // The X axis is fixed and the Y axis is in the mode after fixed; each pair gives the option box
  // that the test expects shown or hidden under that mode.
  for (const Case& c : {Case{"XNice", false}, Case{"XCentered", true}, Case{"XIncludeZero", false},
                        Case{"YNice", true}, Case{"YCentered", false}, Case{"YIncludeZero", true}})
    EXPECT_EQ(Scale(c.item).Visible, c.visible) << c.item;
  for (const char* caption : {"NiceH", "CenteredH", "IncludeZeroH"}) EXPECT_TRUE(Scale(caption).Enabled) << caption;
  EXPECT_EQ(*static_cast<bool*>(Scale("XNice").ValueRef), false) << "a fixed axis shows no nice values";

  // The grid is changed only in the dialog; Cancel must drop the change, and the later Done must
  // not bring it back.
  Set<bool>("XGrid", !g.xScaling.grid);
  Click("Cancel");
  EXPECT_FALSE(Dialog_OnlineScale.Visible);
  EXPECT_EQ(std::memcmp(&before, &g, sizeof g), 0) << "opening and cancelling leave the graph as it was";

  ASSERT_TRUE(Play("A ScMore TRUE"));
  // Done after reopening writes the dialog's values: the options hidden under these modes come
  // back cleared and both axis options come back 0.
  Click("Done");
  EXPECT_FALSE(g.xScaling.niceValues);
  EXPECT_FALSE(g.yScaling.centered);
  EXPECT_EQ(g.xScaling.axisOption, 0);
  EXPECT_EQ(g.yScaling.axisOption, 0);
  EXPECT_EQ(g.xScaling.grid, before.xScaling.grid) << "the cancelled edit was dropped";
}

TEST_F(ScaleProperties, DoneWritesEveryItemIntoTheGraph) {
  ASSERT_NO_FATAL_FAILURE(OpenScale());
  // Cleared after opening, so that only Done can set the modified mark checked at the end.
  State_StimBase.onlineModified = false;
  // The unit box shows the unit, so clearing it stores omitUnit as true.
  Set<bool>("XUnit", false);
  Set<bool>("XZLine", true);
  Set<uint8_t>("XLevel", 2);
  Set<uint8_t>("YScType", uint8_t(AxisTransform::Log));
  Set<int16_t>("YTicNr", 7);
  Set<bool>("YGrid", true);
  Set<double>("YGridFac", 2.5);
  Set<bool>("XLabel", false);
  Set<bool>("Sort", true);
  // Header's value is a C string buffer; the title is compared up to its size because it need not
  // end in a zero.
  std::strcpy(static_cast<char*>(Scale("Header").ValueRef), "IV curve of the first cell");
  Click("Done");
  const AnalysisGraphRecord& g = TheGraph();
  EXPECT_TRUE(g.xScaling.omitUnit);
  EXPECT_TRUE(g.xScaling.zeroLine);
  EXPECT_EQ(g.xScaling.position, 2);
  EXPECT_EQ(g.yScaling.transform, uint8_t(AxisTransform::Log));
  EXPECT_EQ(g.yScaling.ticCount, 7);
  EXPECT_TRUE(g.yScaling.grid);
  EXPECT_DOUBLE_EQ(g.yScaling.gridFactor, 2.5);
  EXPECT_FALSE(g.xScaling.labels);
  EXPECT_TRUE(g.sort);
  EXPECT_EQ(std::string(g.title, strnlen(g.title, sizeof g.title)), "IV curve of the first cell");
  EXPECT_TRUE(State_StimBase.onlineModified);
}

TEST_F(ScaleProperties, NormalisingHidesTheYUnitAndStoresNoUnit) {
  TheGraph().yScaling.omitUnit = false;
  ASSERT_NO_FATAL_FAILURE(OpenScale());
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_OnlineScale, top, left, height, width);
  // A 14-pixel square ending 188 pixels right of and 33 below the window's corner, where the Y
  // unit box lies; the pixel sampled lower in the window serves as the background colour.
  const Rect box{left + 188, top + 33 - 14, left + 188 + 14, top + 33};
  // The desktop is flushed before pixels are read, so that the dialog's drawing has reached the
  // screen.
  Flush_Desktop();
  const Pixel back = GetPixel_Surface(Screen_Desktop(), left + 150, top + 250);
  EXPECT_GT(InkIn_Test(Screen_Desktop(), box, back), 10) << "the Y unit box is drawn";

  // The value is written before the action runs, as a click leaves it.
  Set<uint8_t>("Normalize", 1);
  Click("Normalize");
  Flush_Desktop();
  EXPECT_FALSE(Scale("YUnit").Visible);
  EXPECT_EQ(InkIn_Test(Screen_Desktop(), box, back), 0) << "the Y unit box is erased";
  Click("Done");
  EXPECT_EQ(TheGraph().normalize, 1);
  EXPECT_TRUE(TheGraph().yScaling.omitUnit) << "a normalised axis shows no unit, whatever the box showed";

  // Normalisation is reset on the graph itself, and reopening takes the unit box's visibility from
  // the graph again.
  TheGraph().normalize = 0;
  ASSERT_TRUE(Play("A ScMore TRUE"));
  EXPECT_TRUE(Scale("YUnit").Visible) << "a graph without normalisation shows the box again";
}

TEST_F(ScaleProperties, AReadOnlyAnalysisKeepsItsGraph) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Values the dialog would change, set beforehand so that a write by Done would show in the
  // comparison.
  TheGraph().xScaling.axisOption = 3;
  TheGraph().sort = false;
  // The window lets the dialog open on a read-only analysis in the assigned mode.
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  State_StimBase.onlineReadOnly = true;
  ASSERT_TRUE(Play("A ScMore TRUE"));
  ASSERT_TRUE(Dialog_OnlineScale.Visible);
  const AnalysisGraphRecord before = TheGraph();
  // The check of each editable item refuses the change and writes the read-only message to the
  // notebook.
  State_StimBase.onlineModified = false;
  for (const char* item : {"Header", "XGrid", "YTicNr", "Normalize", "Sort"}) EXPECT_FALSE(Allowed(item)) << item;
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  // Done and Cancel stay allowed so the dialog can still be closed.
  for (const char* item : {"Done", "Cancel"}) EXPECT_TRUE(Allowed(item)) << item;
  Set<bool>("Sort", true);
  Click("Done");
  EXPECT_FALSE(Dialog_OnlineScale.Visible);
  EXPECT_EQ(std::memcmp(&before, &TheGraph(), sizeof before), 0) << "Done writes nothing into a read-only analysis";
  EXPECT_FALSE(State_StimBase.onlineModified);

  // With the analysis writable again, the check allows the change and the modified mark is
  // expected set afterwards.
  State_StimBase.onlineReadOnly = false;
  ASSERT_TRUE(Play("A ScMore TRUE"));
  EXPECT_TRUE(Allowed("Sort"));
  EXPECT_TRUE(State_StimBase.onlineModified);
}

}  // namespace
