// The Parameters listings: the marked part of a series to an ".asc" file,
// read back by Python's csv module, every value under its title and equal to
// the tree's field; the notebook listings' titles lines and walks.
#include "base/RealTime.h"
#include "export/ExpBase.h"
#include "editor/EditMenus.h"
#include "dialog/CopyToClipboard.h"
#include "platform/Clipboard.h"
#include "platform/FileSys.h"
#include "shell/ModMenus.h"
#include "platform/tests/RunCommand.h"
#include "replay/tests/ParamsFixture.h"
#include "tree/TreeTools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class ParamsList : public ParamsFixture {
 protected:
  void SetUp() override {
    ParamsFixture::SetUp();
    // All flags are cleared, then group 1 positions 0 and 3 are set and the flag pointer is aimed
    // at group 1. Each test switches on only the fields it wants listed.
    std::fill(WriteFlags_ShowPulsedBase, WriteFlags_ShowPulsedBase + kFlagBytes_ShowPulsedBase, uint8_t{0});
    Group(1)[0] = 1;
    Group(1)[3] = 1;
    FlagsPtr_ShowPulsedBase = Group(1);
  }
  static void Flags(std::initializer_list<int32_t> positions) {
    for (int32_t p : positions) Group(1)[p] = 1;
  }
  // The rows of a listing file as the script reads them.
  static std::vector<std::map<std::string, std::string>> Rows(const std::string& path) {
    // The script gets the file and the separator and prints one line per row as key=value cells
    // joined by '|'. stderr goes into the same text, so a cell without '=' means the script
    // failed, and the whole output is reported.
    const std::string out = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/replay/tests/asc_listing.py '" + path + "' '" +
                                       Settings_Setup.ASCIISeparator + "' 2>&1");
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::map<std::string, std::string> row;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '|');) {
        const std::size_t eq = cell.find('=');
        if (eq == std::string::npos) {
          ADD_FAILURE() << out;
          return rows;
        }
        row[cell.substr(0, eq)] = cell.substr(eq + 1);
      }
      rows.push_back(row);
    }
    return rows;
  }
  bool ListMarkedTo(const std::string& path) {
    std::strncpy(State_ExpBase.FileName, path.c_str(), sizeof State_ExpBase.FileName - 1);
    // MarkedToNamedFile_ShowPulsed writes the marked part to the name in State_ExpBase.FileName
    // and returns whether the listing succeeded.
    return MarkedToNamedFile_ShowPulsed();
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string Time(double x) {
    char t[32] = "";
    // Formats a time with ToTime_RealTime so the Time cell can be compared as text.
    ToTime_RealTime(x, t, true);
    return t;
  }
};

TEST_F(ParamsList, AMarkedSeriesListedToAFileReadsBackUnderItsTitles) {
  TreeNode series = MakeSeries(3, 2, "IV");
  for (int32_t w = 1; w <= 3; ++w) {
    auto& sweep = *static_cast<PulsedSweep*>(Child(series, w));
    std::snprintf(sweep.label, sizeof sweep.label, "step %d", w);
    // The sweep times are 3601.25, 3602.5 and 3603.75.
    sweep.time = 3600.0 + 1.25 * w;
  }
  MarkAllChildren_TreeTools(h(), series, false);
  OpenReplay(series);
  Flags({936, 937, 252, 255, 258, 261, 267, 933, 934, 393, 396, 402, 405, 504, 414, 441});
  const std::string path = dir + "/listing.asc";
  ASSERT_TRUE(ListMarkedTo(path));
  const auto rows = Rows(path);
  // Every child is marked, so there are 3 sweep rows plus 6 trace rows.
  ASSERT_EQ(rows.size(), 3u + 6u);
  int32_t sweeps = 0, traces = 0;
  for (const auto& row : rows) {
    const std::string header = row.at("Header");
    // rfind at position 0 tests the prefix. A SWEEP_ row moves on to the next sweep, and the trace
    // rows after it belong to that sweep.
    if (header.rfind("SWEEP_", 0) == 0) {
      const auto& w = *static_cast<const PulsedSweep*>(Child(series, ++sweeps));
      EXPECT_EQ(header, "SWEEP_1_1_" + std::to_string(w.sweepCount));
      EXPECT_EQ(row.at("Label"), w.label);
      EXPECT_EQ(std::stoi(row.at("Count")), w.sweepCount);
      EXPECT_EQ(std::stoi(row.at("Entries")), 2);
      EXPECT_EQ(row.at("Time"), Time(w.time));
      continue;
    }
    // traces % 2 + 1 alternates 1, 2 within the current sweep, since each sweep has two traces.
    const auto& t = *static_cast<const PulsedTrace*>(Child(Child(series, sweeps), traces % 2 + 1));
    ++traces;
    EXPECT_EQ(row.at("Label"), t.label);
    EXPECT_EQ(std::stoi(row.at("Data Points")), t.dataPoints);
    EXPECT_EQ(std::stoi(row.at("Average Count")), t.averageCount);
    EXPECT_EQ(std::stoi(row.at("File Offset")), t.dataOffset) << "titles stand above their values";
    char kind[64];
    DecodeDataKind_ShowPulsedProcs(t, kind);
    EXPECT_EQ(row.at("Data Kind"), kind);
    EXPECT_NEAR(std::strtod(row.at("X-interval").c_str(), nullptr), t.xInterval, 1e-9);
  }
  EXPECT_EQ(sweeps, 3);
  EXPECT_EQ(traces, 6);
}

TEST_F(ParamsList, AnotherSeparatorIsReadTheSameWay) {
  TreeNode series = MakeSeries(1, 1);
  MarkAllChildren_TreeTools(h(), series, false);
  OpenReplay(series);
  // The separator changes after marking. Rows hands it to the script, so the file is split by ';'.
  std::strcpy(Settings_Setup.ASCIISeparator, ";");
  Flags({933, 934, 393, 396, 402});
  const std::string path = dir + "/semicolon.asc";
  ASSERT_TRUE(ListMarkedTo(path));
  const auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::stoi(rows[0].at("Data Points")), 100);
}

TEST_F(ParamsList, ASweepListingHasItsLineThenOneLinePerTraceWithTitlesOnce) {
  TreeNode series = MakeSeries(2, 3);
  // Opening the second sweep lists it alone: 5 lines are one sweep line, one titles line for the
  // traces and three trace lines.
  OpenReplay(Child(series, 2));
  OpenParams();
  Flags({936, 937, 252, 933, 934, 393});
  const size_t before = NotebookLines().size();
  DoTargetToNotebook_37();
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  ASSERT_EQ(lines.size(), 5u) << "second sweep: no sweep titles; trace titles once" << ::testing::PrintToString(lines);
  // The header is right-aligned to 16: five blanks plus the eleven characters of SWEEP_1_1_2.
  EXPECT_EQ(lines[0], "     SWEEP_1_1_2");
  EXPECT_EQ(lines[1], "        \"Header\"");
  for (int32_t t = 1; t <= 3; ++t) EXPECT_EQ(lines[1 + t], "   TRACE_1_1_2_" + std::to_string(t));
}

TEST_F(ParamsList, MarkedToNotebookListsALoneMarkedTraceInAnUnmarkedGroup) {
  TreeNode series = MakeSeries(2, 2);
  TreeNode trace = Child(Child(series, 2), 2);
  // Only trace 2 of sweep 2 is marked, not its sweep, and the listing still reaches it.
  SetMark_Tree(trace, true);
  OpenReplay(h().pulsedRoot);
  OpenParams();
  Flags({945, 942, 939, 936, 933, 21, 63, 141, 252, 393});
  const size_t before = NotebookLines().size();
  DoMarkedToNotebook_38();
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("TRACE_1_1_2_2"), std::string::npos);
}

TEST_F(ParamsList, WithoutATraceTheListingRefuses) {
  OpenParams();
  // With no selected target there is no trace to list, so the refusal goes to the notebook.
  h().selectedTarget = nullptr;
  DoTargetToNotebook_37();
  EXPECT_TRUE(NotebookHas("Cannot write: no valid selection in Tree!"));
}

TEST_F(ParamsList, TheCopyOfTheTracePaneListsItsFieldsAsTitleTabValueLines) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(Child(series, 1), 1));
  OpenParams();
  // In the trace pane, position 7 is turned off and 933 is not set. The copy still begins with the
  // trace header because it turns the trace flag on for itself and clears it again afterwards.
  SetPane_56(952);
  Flags({393, 402});
  Group(1)[7] = 0;
  ToClipboard_79();
  TextBuffer paste = PasteBuffer_ShowPulsedBase;
  ASSERT_NE(paste, nullptr);
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= RecordCount_BufferText(paste); ++i) {
    char line[256];
    Get_BufferText(paste, i, line);
    lines.emplace_back(line);
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Header:\tTRACE_1_1_1_1") << "the trace flag is forced on for the copy";
  EXPECT_EQ(lines[1], "Data Points:\t  100") << "an integer in its width";
  EXPECT_EQ(Group(1)[933], 0) << "and put back";
}

}  // namespace

namespace {

class ParamsInfo : public ParamsList {};

TEST_F(ParamsInfo, AReplayListsEveryReplayedTraceWithTheInfoGroupInWidthThree) {
  TreeNode series = MakeSeries(2, 1);
  OpenReplay(series);
  OpenParams();
  // With ShowTreeInfo on, the replay writes one info line for each replayed trace. Afterwards
  // MinStringLength is expected back at 16.
  Settings_Setup.ShowTreeInfo = true;
  Flags({933, 393, 402});
  const size_t before = NotebookLines().size();
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(false, false));
  Settings_Setup.ShowTreeInfo = false;
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  std::vector<std::string> traces;
  for (const std::string& line : lines)
    if (line.find("TRACE_") != std::string::npos) traces.push_back(line);
  EXPECT_EQ(traces, (std::vector<std::string>{"TRACE_1_1_1_1,   100", "TRACE_1_1_2_1,   100"}))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(MinStringLength_ShowPulsedBase, 16) << "the output state is put back";
}

TEST_F(ParamsInfo, AnInfoGroupWithoutTheTraceLevelWritesAnEmptyLineOnly) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(series);
  OpenParams();
  Flags({933, 393});
  Group(1)[7] = 1;  // "Gr.2", whose trace flag is off
  const size_t before = NotebookLines().size();
  TreeNode sweep = Child(series, 1);
  // No TRACE_ line may appear, and the flag pointer is expected on group 1 again after the call.
  TraceInfo_ShowPulsed(h().pulsedRoot, group, series, sweep, Child(sweep, 1));
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  for (const std::string& line : lines) EXPECT_EQ(line.find("TRACE_"), std::string::npos) << line;
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, Group(1));
}

}  // namespace

namespace {

TEST_F(ParamsList, AFailedFileWriteIsToldOnceAndNotTakenForSuccess) {
  TreeNode series = MakeSeries(3, 2);
  MarkAllChildren_TreeTools(h(), series, false);
  OpenReplay(series);
  Flags({936, 252, 933, 393});
  FaultPlan_FileSys plan;
  // The fault plan makes the first write fail and is cleared before the checks. The failure is
  // reported exactly once, and the call returns false.
  plan.failWriteAt = 1;
  SetFaultPlan_FileSys(plan);
  const bool ok = ListMarkedTo(dir + "/failing.asc");
  ClearFaultPlan_FileSys();
  EXPECT_FALSE(ok);
  int32_t told = 0;
  for (const std::string& line : NotebookLines()) told += line.find("Problems generating Parameter Table.") != std::string::npos;
  EXPECT_EQ(told, 1);
}

// A listing that cannot be written whole leaves an earlier one of that name
// as it was, with no half listing beside it; a whole one then replaces it.
TEST_F(ParamsList, AFailedFileWriteLeavesTheEarlierListingWhole) {
  TreeNode series = MakeSeries(3, 2);
  MarkAllChildren_TreeTools(h(), series, false);
  OpenReplay(series);
  Flags({936, 252, 933, 393});
  const std::string path = dir + "/kept.asc";
  // The file already holds other text before the failing write.
  std::ofstream(path) << "an earlier listing";
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(ListMarkedTo(path));
  ClearFaultPlan_FileSys();
  EXPECT_EQ(Contents(path), "an earlier listing");
  // The failed write leaves the earlier text and no .part file. With the fault cleared, the next
  // listing replaces it whole, from SWEEP_1_1_1 to the last trace, TRACE_1_1_3_2.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  ASSERT_TRUE(ListMarkedTo(path));
  const std::string listing = Contents(path);
  EXPECT_NE(listing.find("SWEEP_1_1_1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TRACE_1_1_3_2"), std::string::npos) << listing;
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

}  // namespace

namespace {

// Edit ▸ Copy is the Parameters window's own while it is in front: the copy
// goes through the Edit menu to the clipboard, not to the Replay window that
// was in front before.
class ParamsCopy : public ParamsList {
 protected:
  void SetUp() override {
    ParamsList::SetUp();
    // The clipboard and menu modules are reset and the Edit menu is appended so its Copy item
    // exists. TearDown resets both modules again.
    InitModule_CopyToClipboard();
    InitModule_ModMenus();
    CreateAndAppend_EditMenus();
  }
  void TearDown() override {
    InitModule_CopyToClipboard();
    InitModule_ModMenus();
    ParamsList::TearDown();
  }
};

TEST_F(ParamsCopy, EditCopyWithTheWindowInFrontPutsItsListingOnTheClipboard) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(Child(series, 1), 1));
  OpenParams();
  SetPane_56(952);
  Flags({393, 402});
  // The scrap is emptied first so the text read afterwards can only come from this copy.
  ASSERT_EQ(ClearScrap_Clipboard(), 0);
  BringToFront_ModDialog(&Dialog_ShowPulsed);
  RunLoop();
  // Item 4 of the Edit menu must be enabled while the Parameters window is in front.
  ASSERT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4));
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  std::string text;
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  // The clipboard holds the same title-tab-value lines as the trace-pane copy, each ended by a
  // carriage return.
  EXPECT_EQ(text.rfind("Header:\tTRACE_1_1_1_1\rData Points:\t  100\r", 0), 0u) << text;
}

}  // namespace
