/*
 * Tests the marker procedures. It covers adding markers in time order, refusing to add when the
 * data file is not usable, searching a time span, text and notebook output, storing and loading
 * marker files in both byte orders, and merging markers converted from an older pulsed file. The
 * fixture builds the trees of a new data file and opens its data file writable. Each test then
 * works on the global handle `State_StimBase.handle` through `h()`. `Load` builds a separate
 * two-level tree each time, so a file can be read back without touching the open one.
 */
#include "tree/MarkerProcs.h"

#include "base/RealTime.h"
#include "settings/Setup.h"
#include "tree/MarkerFile.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An open, writable data file with the trees of a new one.
class MarkerTest : public ::testing::Test {
 protected:
  // The module inits run before the trees are created. `WriteEvents` stays off so that adding a
  // marker writes no notebook line, except where the events test turns it on.
  void SetUp() override {
    InitModule_PulsedFile();
    InitModule_MarkerFile();
    Settings_Setup.WriteEvents = false;
    dir = ScratchDir_TreeTest();
    ASSERT_TRUE(CreateTrees_TreeTools(h()));
    // Adding needs an open data file and the writable flag, as
    // `AddingIsRefusedWithoutAWritableOpenFile` shows when either is missing.
    ASSERT_TRUE(Open_IOBytes(StrRef(dir + "data.dat"), nullptr, 27, h().dataFile));
    h().writable = true;
  }
  void TearDown() override {
    DeleteTrees_TreeTools(h());
    // Releases the tree made by the last `Load`, if any, before the scratch directory goes.
    Shutdown_Tree(loaded);
    RemoveScratch_TreeTest(dir);
  }
  static TreeHandle& h() { return State_StimBase.handle; }
  // Adds through the procedure and returns the index it reports. On failure the procedure's own
  // message is printed with the expectation.
  int32_t Add(double time, const char* text = "m", int32_t number = 0) {
    int32_t index = -1;
    char message[80] = {};
    EXPECT_TRUE(AddMarker_MarkerProcs(0, number, time, StrRef::FromC(text), index, message)) << message;
    return index;
  }
  // Reads the times by index, so the vector shows the order in which the markers are stored.
  std::vector<double> Times() {
    std::vector<double> t;
    for (int32_t i = 0; i < GetEntries_MarkerProcs(); ++i) t.push_back(GetMarkerTime_MarkerProcs(i));
    return t;
  }
  // Defines a fresh tree on every call, so a second load never mixes with records of the first.
  // Returns the `Load_TreeFiles` code: 0 when loaded, -1 when the load is declined.
  int32_t Load(const std::string& file) {
    Shutdown_Tree(loaded);
    loaded = Define_Tree("MarkerLoaded.VX", 2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile,
                         RamToFile_MarkerFile, RecordInit_MarkerFile);
    std::array<int32_t, 2> sizes{};
    int32_t levels = 0;
    lroot = nullptr;
    return Load_TreeFiles(StrRef(file), nullptr, loaded, levels, sizes, lroot);
  }

  std::string dir;
  Tree loaded = nullptr;
  TreeNode lroot = nullptr;
};

// Trace: 5 goes to 0; 3 comes before it at 0; the second 5 lands after the equal one at 2; 4 goes
// between them at 1. The list ends as {3, 4, 5, 5}.
TEST_F(MarkerTest, AddingKeepsTimeOrder) {
  const double times[] = {5, 3, 5, 4};
  const int32_t indexes[] = {0, 0, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Add(times[i], i == 2 ? "second five" : "m"), indexes[i]) << i;
  EXPECT_EQ(Times(), (std::vector<double>{3, 4, 5, 5}));
  double time = 0;
  int32_t number = 0;
  uint8_t kind = 9;
  char text[80] = {};
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(3, time, number, kind, text));
  EXPECT_STREQ(text, "second five");
  EXPECT_FALSE(GetMarkerInfo_MarkerProcs(4, time, number, kind, text));
  // The new time 3.5 is still below 4, so the marker stays at index 0.
  ASSERT_TRUE(SetMarkerInfo_MarkerProcs(0, 3.5, 7, 1, "changed"));
  EXPECT_EQ(GetMarkerTime_MarkerProcs(0), 3.5);
  // An index past the end gives time 0.
  EXPECT_EQ(GetMarkerTime_MarkerProcs(9), 0.0);
  DeleteMarker_MarkerProcs(1);
  // Index 7 is beyond the three entries left and changes nothing, as the next check shows.
  DeleteMarker_MarkerProcs(7);
  EXPECT_EQ(Times(), (std::vector<double>{3.5, 5, 5}));
}

TEST_F(MarkerTest, AddingIsRefusedWithoutAWritableOpenFile) {
  struct Case {
    bool open, writable, tree;
    const char* message;
  };
  const Case cases[] = {
      {false, true, true, "Markers: adding failed, no file open"},
      {true, false, true, "Markers: adding failed, file is read-only"},
      {true, true, false, "Markers: tree is NIL"},
  };
  // Each case breaks one condition and restores it afterwards, so the cases do not depend on one
  // another.
  for (const Case& c : cases) {
    if (!c.open) Close_IOBytes(h().dataFile);
    h().writable = c.writable;
    Tree tree = h().markerTree;
    if (!c.tree) h().markerTree = nullptr;
    int32_t index = -1;
    char message[80] = {};
    EXPECT_FALSE(AddMarker_MarkerProcs(0, 0, 1.0, "x", index, message));
    EXPECT_STREQ(message, c.message);
    h().markerTree = tree;
    h().writable = true;
    if (!c.open) {
      ASSERT_TRUE(Open_IOBytes(StrRef(dir + "data.dat"), nullptr, 3, h().dataFile));
    }
  }
}

// The markers sit at indexes 0 to 8 with times 1, 2, 3, 10 … 15. For every start hint, even out of
// range, span 10–12 finds index 3, its first marker. Span 4–9 holds none. It lands on index 2, the
// last marker before it, and succeeds only when the fourth argument is set.
TEST_F(MarkerTest, SearchingATimeSpanFromEveryHint) {
  for (double t : {1, 2, 3, 10, 11, 12, 13, 14, 15}) Add(t);
  for (int32_t hint = -1; hint <= 9; ++hint) {
    int32_t index = hint;
    EXPECT_TRUE(GetMarkerByTime_MarkerProcs(10, 12, false, false, index)) << hint;
    EXPECT_EQ(index, 3) << hint;
    for (bool accept : {false, true}) {
      index = hint;
      EXPECT_EQ(GetMarkerByTime_MarkerProcs(4, 9, false, accept, index), accept) << hint;
      EXPECT_EQ(index, 2) << hint;
    }
  }
  int32_t index = 3;
  // With the third argument set, the search moves on from the given index 3 to the next marker in
  // the span, 4.
  EXPECT_TRUE(GetMarkerByTime_MarkerProcs(10, 12, true, false, index));
  EXPECT_EQ(index, 4);
  index = 8;
  // Nothing follows index 8, so the search fails and leaves the index as it was.
  EXPECT_FALSE(GetMarkerByTime_MarkerProcs(0, 100, true, false, index));
  EXPECT_EQ(index, 8);
  // A span before every marker ends at the first.
  index = 8;
  EXPECT_FALSE(GetMarkerByTime_MarkerProcs(-5, 0.5, false, false, index));
  EXPECT_EQ(index, 0);
}

TEST_F(MarkerTest, TextsListingAndEvents) {
  const double t = 1000000.0;
  Add(t, "valve open", 3);
  char date[64] = {};
  ToDate_RealTime(t, date, true, false);
  char text[160] = {};
  // The text is the date, then `marker[number]`, then the marker's text.
  ASSERT_TRUE(GetMarkerText_MarkerProcs(0, text));
  EXPECT_EQ(std::string(text), std::string(date) + " marker[3] valve open");
  EXPECT_FALSE(GetMarkerText_MarkerProcs(1, text));
  EXPECT_STREQ(text, "");

  // Series are listed in time order among the markers.
  TreeNode group = Get_Tree(h().pulsedRoot, 1);
  TreeNode s1 = nullptr, s2 = nullptr;
  AddSeries_TreeTools(h().pulsedTree, group, s1, 0);
  AddSeries_TreeTools(h().pulsedTree, group, s2, 0);
  static_cast<PulsedSeries*>(s1)->time = t - 10;
  std::strcpy(static_cast<PulsedSeries*>(s1)->label, "IV");
  std::strcpy(static_cast<PulsedSeries*>(s1)->comment, "first");
  static_cast<PulsedSeries*>(s2)->time = t + 10;
  std::strcpy(static_cast<PulsedSeries*>(s2)->label, "Pulse");
  NotebookCapture_TreeTest ui;
  ListToNotebook_MarkerProcs(nullptr, false);
  char d1[64] = {}, d2[64] = {};
  ToDate_RealTime(t - 10, d1, true, false);
  ToDate_RealTime(t + 10, d2, true, false);
  ASSERT_TRUE(GetMarkerText_MarkerProcs(0, text));
  // Listing starts with an empty line and interleaves the series by time: the series at t−10, the
  // marker at t, the series at t+10. The comment is quoted only for the series that has one.
  EXPECT_EQ(ui.lines, (std::vector<std::string>{"", std::string(d1) + " series[1_1] IV, \"first\"", text,
                                               std::string(d2) + " series[1_2] Pulse"}));
  ui.lines.clear();
  // With the second argument set, only a header and the marker count appear, three lines in all.
  ListToNotebook_MarkerProcs(nullptr, true);
  EXPECT_EQ(ui.lines[1], "Number of markers = 1");
  EXPECT_EQ(ui.lines.size(), 3u);

  Settings_Setup.WriteEvents = true;
  ui.lines.clear();
  Add(t, "pump", 0);
  // With events on, one line is written for the added marker. It shows the marker's number, date
  // and text.
  EXPECT_EQ(ui.lines, (std::vector<std::string>{"         mark-1 0 (" + std::string(date) + "): pump"}));
  Settings_Setup.WriteEvents = false;
}

TEST_F(MarkerTest, FileRoundTripBothOrdersAndVersionQuestion) {
  Add(2.5, "two and a half", 4);
  Add(1.25, "one", 1);
  const std::string file = dir + "data.mrk";
  // Both markers are written. The first record is "one", because records are kept in time order
  // (1.25 before 2.5).
  ASSERT_EQ(Store_TreeFiles(StrRef(file), nullptr, h().markerTree, true), 0) << Error_Tree;
  const auto written = ReadBytes_TreeTest(file);
  // 28 bytes come before the records, which is why the record checks add 28. Each of the two
  // records takes 104 bytes plus 4.
  ASSERT_EQ(written.size(), 8u + 8 + 8 + 4 + 2 * (104 + 4));
  for (int32_t i = 93; i <= 103; ++i) EXPECT_EQ(written[28 + i], 0) << i;  // reserved and checksum
  EXPECT_EQ(written[28 + 92], 0);  // kind 0
  EXPECT_EQ(written[28 + 88], 1);  // number of the first marker, "one"
  const std::string swapped = dir + "swapped.mrk";
  RunPython_TreeTest("pulsed_file.py", "swap " + file + " " + swapped + " marker");
  for (const std::string& f : {file, swapped}) {
    ASSERT_EQ(Load(f), 0) << Error_Tree;
    // 1 means the file was in host byte order, 2 means it was in the other order.
    EXPECT_EQ(LoadResult_MarkerFile, f == file ? 1 : 2);
    ASSERT_EQ(Entries_Tree(lroot), 2);
    const auto* m = static_cast<MarkerRecord*>(Get_Tree(lroot, 2));
    EXPECT_EQ(m->time, 2.5);
    EXPECT_EQ(m->number, 4);
    EXPECT_STREQ(m->text, "two and a half");
    EXPECT_EQ(static_cast<MarkerRoot*>(lroot)->version, 1);
  }
  auto bytes = ReadBytes_TreeTest(file);
  bytes[16] = 2;  // the root's version
  WriteBytes_TreeTest(file, bytes);
  NotebookCapture_TreeTest ui;
  // Version 2 is unknown. The question defaults to no, so the load returns -1 and records result
  // 3.
  EXPECT_EQ(Load(file), -1);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0], "This is an unknown \"mrk\"-file version (v2).\rLoad anyway?");
  EXPECT_FALSE(ui.questionDefaults[0]);
  EXPECT_EQ(LoadResult_MarkerFile, 3);
}

// Markers of sweep records of an older file reach the marker tree that the
// data file ends up with, even though that tree is loaded after the pulsed one.
TEST_F(MarkerTest, ConvertedOldMarkersSurviveTheMarkerTreeLoad) {
  // The converted list is global and may hold entries left from other tests.
  ConvertedMarkers_PulsedFile.clear();
  ConvertedMarkers_PulsedFile.push_back({0, 0, 7.0, "SweepMarker-3"});
  ConvertedMarkers_PulsedFile.push_back({0, 2, 1.0, "TraceMarker-2"});
  Add(4.0, "kept");
  // Merging moves the two converted markers into time order around the existing 4.0 and empties
  // the list.
  AddConvertedMarkers_MarkerProcs();
  EXPECT_TRUE(ConvertedMarkers_PulsedFile.empty());
  EXPECT_EQ(Times(), (std::vector<double>{1, 4, 7}));
  char text[160] = {};
  double time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  GetMarkerInfo_MarkerProcs(0, time, number, kind, text);
  EXPECT_STREQ(text, "TraceMarker-2");
  EXPECT_EQ(number, 2);
}

}  // namespace
