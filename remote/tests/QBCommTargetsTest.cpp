// The data-tree commands on a small data set: targets read from the line,
// labels and comments cut at their fields, and the replies of the failures.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "tree/tests/DataFileTestSupport.h"

namespace {

// Builds, on top of the data set, group 1 holding series 1 (sweeps 1 and 2, each with one
// two-sample trace) and series 2 (no sweeps); the replies below count these nodes.
class QBCommTargets : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    // Group 1 with series 1 (two sweeps of one trace) and series 2 (empty).
    TreeNode series = NewSeries();
    // Each pass adds one sweep to series 1 and one trace under it, so series 1 answers two
    // children and each sweep answers one.
    for (int i = 0; i < 2; ++i) NewTrace(NewSweep(series), {1.0f, 2.0f}, 0, 1.0);
    // The second series is left without sweeps, so asking for its children gives 0.
    NewSeries();
  }
  // The line through the dispatcher, as the link hands it over; the reply
  // without the prefix of a polling link, which these tests do not start.
  static std::string Ask(const std::string& line) {
    // Start, process and finish must run in this order for OutputString_BatchComm to hold the
    // whole reply.
    EXPECT_TRUE(StartLine_BatchComm(line)) << line;
    EXPECT_TRUE(Process_QBCommands()) << line;
    FinishLine_BatchComm();
    std::string reply = OutputString_BatchComm;
    // Every "Reply_" is removed, not just a leading one; the search restarts from the beginning
    // after each six-character erase.
    for (size_t at = reply.find("Reply_"); at != std::string::npos; at = reply.find("Reply_"))
      reply.erase(at, 6);
    return reply;
  }
  // A zero series or sweep stops the walk at the level above, so Node(1, 1) is series 1 of group
  // 1.
  static TreeNode Node(int group, int series = 0, int sweep = 0) {
    TreeNode n = Get_Tree(State_StimBase.handle.pulsedRoot, group);
    if (series > 0) n = Get_Tree(n, series);
    if (sweep > 0) n = Get_Tree(n, sweep);
    return n;
  }
};

TEST_F(QBCommTargets, TargetTextsAddressNodesOrGiveTheirErrors) {
  // In these cases the fifth field picks the level (0 root, 1 group, 2 series, 3 sweep), and
  // commas or spaces both separate fields.
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"GetChildren 1,1,1,1,0", "GetChildren  1"},
      {"GetChildren 1,1,1,1,1", "GetChildren  2"},
      {"GetChildren 1 1 1 1 2", "GetChildren  2"},
      {"GetChildren 1,1,1,1,3", "GetChildren  1"},
      {"GetChildren 1,2,1,1,2", "GetChildren  0"},
      // A sweep below the target's level need not exist ...
      {"GetChildren 1,1,99,1,2", "GetChildren  2"},
      // ... but the target itself must.
      {"GetChildren 1,1,99,1,3", "error_range: GetChildren  : \"GetChildren \""},
      {"GetChildren 1,1,1,0,1", "error_range: GetChildren  : \"GetChildren \""},
      {"GetChildren 1,1,1,1,5", "error_range: GetChildren  : \"GetChildren \""},
      {"GetChildren 1,x,1,1,1", "error_syntax: GetChildren  : \"GetChildren \""},
      {"GetChildren 1,1,1,1", "error_syntax: GetChildren  : \"GetChildren \""},
  };
  // The line is streamed with each failure so the failing case is named.
  for (const Case& c : cases) EXPECT_EQ(Ask(c.line), c.reply) << c.line;
}

TEST_F(QBCommTargets, LabelsAndCommentsAreCutAtTheirFields) {
  // Forty characters are longer than the 32-character label field but shorter than the
  // 80-character comment field.
  const std::string long40(40, 'L');
  EXPECT_EQ(Ask("SetLabel 1,1,1,1,2 \"" + long40 + "\""), "SetLabel  Done");
  // The 40-character label comes back cut to its first 32 characters.
  EXPECT_EQ(Ask("GetLabel 1,1,1,1,2"), "GetLabel  \"" + long40.substr(0, 32) + "\"");
  // Level 4 of sweep 2 addresses its trace; an unquoted short label is kept whole.
  EXPECT_EQ(Ask("SetLabel 1,1,2,1,4 Vm"), "SetLabel  Done");
  EXPECT_EQ(Ask("GetLabel 1,1,2,1,4"), "GetLabel  \"Vm\"");
  // Of 120 characters, GetComment returns the first 80.
  EXPECT_EQ(Ask("SetComment 1,1,1,1,2 \"" + long40 + long40 + long40 + "\""), "SetComment  Done");
  EXPECT_EQ(Ask("GetComment 1,1,1,1,2"), "GetComment  \"" + (long40 + long40).substr(0, 80) + "\"");
  // strnlen reaching 80 shows the series comment fills its field with no terminating zero inside
  // those 80 bytes.
  EXPECT_EQ(strnlen(static_cast<PulsedSeries*>(Node(1, 1))->comment, 80), 80u);
  const std::string root(400, 'r');
  // The root (level 0) takes all 400 characters, and its label and comment read back as the same
  // text.
  EXPECT_EQ(Ask("SetComment 1,1,1,1,0 \"" + root + "\""), "SetComment  Done");
  EXPECT_EQ(Ask("GetLabel 1,1,1,1,0"), "GetLabel  \"" + root.substr(0, 400) + "\"");
  EXPECT_EQ(Ask("GetComment 1,1,1,1,0"), "GetComment  \"" + root.substr(0, 400) + "\"");
  // A missing text changes nothing.
  EXPECT_EQ(Ask("SetLabel 1,1,1,1,2"), "error_syntax: SetLabel  : \"SetLabel \"");
  // The label set above is still in place after the refused SetLabel.
  EXPECT_EQ(Ask("GetLabel 1,1,1,1,2"), "GetLabel  \"" + long40.substr(0, 32) + "\"");
}

// A sweep has no comment: the error reply carries no stray quote of a reply
// that was begun.
TEST_F(QBCommTargets, ACommentOfASweepIsACleanRangeError) {
  // Level 3 (sweep) and level 4 (trace) both answer a range error, for reading and for setting.
  EXPECT_EQ(Ask("GetComment 1,1,1,1,3"), "error_range: GetComment  : \"GetComment \"");
  EXPECT_EQ(Ask("SetComment 1,1,1,1,4 x"), "error_range: SetComment  : \"SetComment \"");
}

TEST_F(QBCommTargets, TheCurrentTargetWritesMissingRelativesAsZero) {
  TreeHandle& handle = State_StimBase.handle;
  // The current target is group 1 and series 2 with no sweep or trace, at level 2, so the missing
  // sweep and trace are written as 0 in "1,2,0,0,2".
  handle.group = Node(1);
  handle.series = Node(1, 2);
  handle.sweep = handle.trace = nullptr;
  handle.targetLevel = 2;
  EXPECT_EQ(Ask("GetTarget"), "GetTarget  1,2,0,0,2");
  // With the file marked closed, both GetTarget and an addressed GetLabel answer "invalid (no
  // file)" instead of an error.
  handle.dataFile.open = false;
  EXPECT_EQ(Ask("GetTarget"), "GetTarget  invalid (no file)");
  EXPECT_EQ(Ask("GetLabel 1,1,1,1,2"), "GetLabel  invalid (no file)");
  // Reopened so that teardown and later tests find the file open.
  handle.dataFile.open = true;
}

// File scope, so the capture-free lambda installed as a hook can count the breaks.
int breaks = 0;

class QBCommFiles : public QBCommTargets {
 protected:
  void SetUp() override {
    QBCommTargets::SetUp();
    // Reset here because the counter outlives each test.
    breaks = 0;
    Hooks_QBComm hooks{};
    hooks.breakRun = [] { ++breaks; };
    InstallHooks_QBComm(hooks);
    InitModule_QBCommIO();
    // The configured data file is pointed at the test's file, cut to the size of the setting if
    // too long.
    std::snprintf(Settings_Setup.DataFile, sizeof Settings_Setup.DataFile, "%s", datPath.c_str());
    Settings_Setup.CommonPath[0] = Settings_Setup.PgfFile[0] = '\0';
    // Runs after the paths are set, so the folders it remembers are those of this configuration.
    RememberFolders_QBCommProcs();
    Settings_Setup.BatchCommKind = 1;
  }
  void TearDown() override {
    // An empty hook set and cleared flags leave later tests with the default behaviour.
    InstallHooks_QBComm(Hooks_QBComm{});
    State_StimBase.acquiring = State_StimBase.glp = false;
    Settings_Setup.BatchCommSync = false;
    Settings_Setup.BatchCommKind = 0;
    QBCommTargets::TearDown();
  }
};

// Names outside the folders of the configuration, with "..", or of a data
// file that exists are refused before anything is opened or remembered.
TEST_F(QBCommFiles, OpenFileKeepsThePartnerInsideTheConfiguredFolders) {
  // Kept to check that no refused open changes the configured data file.
  const std::string configured = Settings_Setup.DataFile;
  const std::string outside = dir + "../elsewhere.dat";
  struct Case {
    std::string line;
    const char* reply;
  } const cases[] = {
      {"OpenFile NEW /tmp/elsewhere.dat", "error_open_denied"},
      {"OpenFile NEW " + outside, "error_open_denied"},
      {"OpenFile NEW sub/../../elsewhere.dat", "error_open_denied"},
      {"OpenFile NEW Exp1.dat", "error_open_denied"},
      {"OpenFile OPEN Exp1.dat", "error_syntax: \"OpenFile \""},
      {"OpenFile NEW", "error_syntax: \"OpenFile \""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.line), c.reply) << c.line;
    EXPECT_EQ(std::string(Settings_Setup.DataFile), configured) << c.line;
  }
  // No refused NEW created the file outside the folder.
  EXPECT_FALSE(std::filesystem::exists(outside));
  State_StimBase.glp = true;
  // With the glp flag set, MODIFY answers access denied.
  EXPECT_EQ(Ask("OpenFile MODIFY Exp1.dat"), "error_access_denied");
  State_StimBase.glp = false;
  State_StimBase.acquiring = true;
  EXPECT_EQ(Ask("OpenFile READ Exp1.dat"), "error_open_denied");
  // A READ refused during acquisition leaves the open file as it was.
  EXPECT_TRUE(State_StimBase.handle.dataFile.open);
}

// A partner's file messages break off a run only where the configuration
// asks to follow them; then the deferred close runs at the next poll.
TEST_F(QBCommFiles, PartnerFileMessagesBreakARunOnlyWhenFollowed) {
  State_StimBase.acquiring = true;
  for (const char* line : {"FileClosed", "FileUpdated", "FileOpened READ Exp1.dat"}) {
    // While BatchCommSync is off, these messages give an empty reply and queue nothing.
    EXPECT_EQ(Ask(line), "") << line;
  }
  EXPECT_EQ(breaks, 0);
  EXPECT_FALSE(CloseFilePending_QBCommIO() || UpdateFilePending_QBCommIO() || OpenFilePending_QBCommIO());
  Settings_Setup.BatchCommSync = true;
  EXPECT_EQ(Ask("FileClosed"), "");
  // With BatchCommSync on, FileClosed breaks the run once and only marks the close as pending.
  EXPECT_EQ(breaks, 1);
  EXPECT_TRUE(CloseFilePending_QBCommIO());
  EXPECT_TRUE(State_StimBase.handle.dataFile.open) << "nothing is closed while acquiring";
  State_StimBase.acquiring = false;
  // Once acquisition has stopped, RunPending_QBCommIO performs the deferred close and clears the
  // mark.
  RunPending_QBCommIO();
  EXPECT_FALSE(CloseFilePending_QBCommIO());
  EXPECT_FALSE(State_StimBase.handle.dataFile.open);
  // A FileOpened for a file that is not a data file answers "Ok".
  EXPECT_EQ(Ask("FileOpened READ notes.txt"), "FileOpened  Ok");
}

// File scope, so the capture-free imaging hook can hand its values back to the test.
std::vector<float> stored;

// Region values reach photometry whole or not at all; until photometry
// exists the transfer answers "not active".
TEST(QBCommImaging, SeriesRegionsAreCheckedBeforeTheyAreHandedOn) {
  const float values[2] = {1.5f, -2.0f};
  std::string block;
  // The eight bytes of the two floats become the text block appended to the command line.
  ASSERT_TRUE(CharToBinhex_BatchComm(reinterpret_cast<const uint8_t*>(values), block, 100, 8));
  const auto ask = [](const std::string& line) {
    EXPECT_TRUE(StartLine_BatchComm(line));
    EXPECT_TRUE(Process_QBCommands());
    FinishLine_BatchComm();
    std::string reply = OutputString_BatchComm;
    // Without a fixture, only a leading prefix is removed.
    if (reply.rfind("Reply_", 0) == 0) reply.erase(0, 6);
    return reply;
  };
  const std::string line = "ImagingSetSeriesROI 1 2 0 1 0 2 1 16," + block;
  // Without an installed hook, the transfer answers "failed (not active)".
  EXPECT_EQ(ask(line), "ImagingSetSeriesROI  failed (not active)");
  stored.clear();
  ImagingHooks_QBCommProcs hooks{};
  hooks.setSeriesRoi = [](const ImagingRoi_QBCommProcs& r, const std::vector<float>& v, std::string&) {
    stored = v;
    // The hook records the values and succeeds only for group 1, series 2 and two values, as the
    // line gives them.
    return r.group == 1 && r.series == 2 && r.count == 2;
  };
  InstallImagingHooks_QBCommProcs(hooks);
  EXPECT_EQ(ask(line), "ImagingSetSeriesROI  Done");
  EXPECT_EQ(stored, (std::vector<float>{1.5f, -2.0f}));
  stored.clear();
  // Changing the field before the block from 16 to 14, or the fourth field from 1 to 7, gives a
  // range error before the hook runs, so stored stays empty.
  EXPECT_EQ(ask("ImagingSetSeriesROI 1 2 0 1 0 2 1 14," + block),
            "error_range: ImagingSetSeriesROI  : \"ImagingSetSeriesROI \"");
  EXPECT_EQ(ask("ImagingSetSeriesROI 1 2 0 7 0 2 1 16," + block),
            "error_range: ImagingSetSeriesROI  : \"ImagingSetSeriesROI \"");
  EXPECT_TRUE(stored.empty()) << "nothing handed on";
  // Removing the hook returns later tests to "not active".
  InstallImagingHooks_QBCommProcs(ImagingHooks_QBCommProcs{});
}

TEST_F(QBCommTargets, MarkersAreAddedAndReadBackByNumber) {
  // GetMarker 0 answers the marker count; any other number asks for one marker.
  EXPECT_EQ(Ask("GetMarker 0"), "GetMarker  0");
  EXPECT_EQ(Ask("GetMarker 1"), "GetMarker  not found");
  EXPECT_EQ(Ask("SetMarkerGeneral 12:30:00 3 \"wash in\""), "SetMarkerGeneral  Done");
  // A time of 0 is also accepted.
  EXPECT_EQ(Ask("SetMarkerGeneral 0 0 start"), "SetMarkerGeneral  Done");
  EXPECT_EQ(Ask("GetMarker 0"), "GetMarker  2");
  bool found = false;
  for (const char* n : {"1", "2"}) {
    const std::string reply = Ask(std::string("GetMarker ") + n);
    EXPECT_NE(reply, "GetMarker  not found") << n;
    // Only one of the two markers must carry type 3 and "wash in", since their order follows time.
    if (reply.find(" marker[3] wash in\"") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "markers are numbered from 1, in time order";
  EXPECT_EQ(Ask("GetMarker 3"), "GetMarker  not found");
  // Seven characters are no time word; eight are a time of day.
  EXPECT_EQ(Ask("SetMarkerGeneral 12:30:0 1 x"), "error_syntax: SetMarkerGeneral  : \"SetMarkerGeneral \"");
  // A type of 129 is refused as a syntax error.
  EXPECT_EQ(Ask("SetMarkerGeneral 12:30:00 129 x"), "error_syntax: SetMarkerGeneral  : \"SetMarkerGeneral \"");
  // The refused commands added no marker.
  EXPECT_EQ(Ask("GetMarker 0"), "GetMarker  2");
}

}  // namespace
