// The single events that change the program's settings and windows: SetOsci,
// DigFilter, Solutions, the digital outputs and the window switch through
// the program's procedures, and the Replay event's walk over a data tree
// (its IF source 11 on the virtual clock).
#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "base/TermIO.h"
#include "display/OsciProcs.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtOnline.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunEvents.h"
#include "protocol/ProtRunState.h"
#include "protocol/ProtMacros.h"
#include "datafile/FileIOCommands.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/MarkerProcs.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

double eventsClockNow = 0.0;
int wipes = 0;
std::vector<std::string> calls;

double EventsClock() { return eventsClockNow; }
void EventsWipe() { ++wipes; }
bool SetDig(int32_t bit, bool high) {
  calls.push_back("dig " + std::to_string(bit) + (high ? " high" : " low"));
  return true;
}
bool SetDigs(uint16_t word) {
  calls.push_back("digs " + std::to_string(word));
  return true;
}
void UpdateSolutions() { calls.push_back("solutions"); }
void ResetTimer() { calls.push_back("timer"); }
bool SwitchWindow(int32_t slot) {
  calls.push_back("switch " + std::to_string(slot));
  return true;
}

// The notebook as its terminal shows it: a new line where one starts.
std::string terminal;
void RecordNotebook() {
  terminal.clear();
  NotebookHooks_TermIO h{};
  h.startLine = [] { terminal += '\n'; };
  h.write = [](StrRef text) { terminal += text.view(); };
  InstallNotebookHooks_TermIO(h);
}

int32_t menuUpdates = 0;

class ProtEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = Settings_Setup;
    eventsClockNow = 100.0;
    wipes = 0;
    calls.clear();
    Hooks_ProtRun h{};
    h.now = EventsClock;
    h.wipe = EventsWipe;
    InstallHooks_ProtRun(h);
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
    InitModule_ProtRun();
    State_StimBase.runStatus = RunStatus::Run;
    Settings_Setup.WriteEvents = false;
  }
  void TearDown() override {
    StopProtocol_ProtRun();
    InstallHooks_ProtRun({});
    InstallHooks_ProtRunEvents({});
    InstallNotebookHooks_TermIO({});
    InstallHooks_OsciProcs({});
    InitEvents_ProtProcs();
    DropTree();
    Settings_Setup = saved;
  }
  // Runs one non-blocking event of kind `kind` as the interpreter does.
  bool Execute(ProtocolEventRecord& e, std::string& message) {
    return Process_NonBlocking_Event_ProtRun(nullptr, e, "", false, message);
  }
  ProtocolEventRecord Event(K kind) {
    ProtocolEventRecord e{};
    e.kind = static_cast<uint8_t>(kind);
    return e;
  }

  // A data tree of two groups: three series in the first, two in the second,
  // each series with two sweeps; the current node is series 2 of group 1.
  void MakeTree() {
    TreeHandle& h = State_StimBase.handle;
    h.pulsedTree = Define_Tree("ProtEventsPulsed.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                               FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
    ASSERT_NE(h.pulsedTree, nullptr);
    h.pulsedRoot = Create_Tree(h.pulsedTree, nullptr);
    const int32_t seriesPerGroup[] = {3, 2};
    for (int32_t g = 0; g < 2; ++g) {
      TreeNode group = nullptr;
      ASSERT_TRUE(AddGroup_TreeTools(h.pulsedTree, h.pulsedRoot, group, 1, g + 1));
      for (int32_t s = 0; s < seriesPerGroup[g]; ++s) {
        TreeNode series = nullptr;
        ASSERT_TRUE(AddSeries_TreeTools(h.pulsedTree, group, series, s + 1));
        for (int32_t w = 0; w < 2; ++w) {
          TreeNode sweep = nullptr;
          ASSERT_TRUE(AddSweep_TreeTools(h.pulsedTree, series, sweep, w + 1));
        }
      }
    }
    Select(Series(1, 2));
  }
  void DropTree() {
    TreeHandle& h = State_StimBase.handle;
    if (h.pulsedTree != nullptr) Shutdown_Tree(h.pulsedTree);
    h.pulsedTree = nullptr;
    h.pulsedRoot = nullptr;
    h.root = h.group = h.series = h.sweep = h.trace = nullptr;
    h.selectedTarget = h.selectionStart = nullptr;
    h.stimulation = nullptr;
  }
  TreeNode Series(int32_t group, int32_t series) {
    return Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, group), series);
  }
  void Select(TreeNode node) {
    TreeHandle& h = State_StimBase.handle;
    h.selectedTarget = node;
    h.root = h.pulsedRoot;
    h.group = GetParent_Tree(node);
    h.series = node;
    h.sweep = Get_Tree(node, 1);
    h.trace = nullptr;
  }

  SettingsRecord saved{};
  TestPool_Prot pool;
};

TEST_F(ProtEvents, SetOsciSetsTheShownTracesAndTheSwitchesItNames) {
  Settings_Setup.DrawKind[0] = 0x11;  // shown, other bits kept
  Settings_Setup.DrawKind[2] = 0x10;
  Settings_Setup.DrawKind[16] = 0;
  Settings_Setup.DrawKind[31] = 1;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.OverlayAll = true;
  Settings_Setup.SubtractZero = true;
  Settings_Setup.ShowLeak = false;
  ProtocolEventRecord e = Event(K::SetOsci);
  SetOsciPayload& o = As_ProtPayload<SetOsciPayload>(e);
  o.OsciSetTraces = 1;
  o.OsciTraces[0] = 0b100;  // trace count 3 only of the first 16
  o.OsciTraces[1] = 0b1;    // trace count 17
  o.OsciOverlaySweeps = 2;  // off, which takes "overlay all" with it
  o.OsciSubtractZero = 0;   // unchanged
  o.OsciShowLeak = 1;
  o.OsciWipeOsci = 1;
  std::string message;
  EXPECT_TRUE(Execute(e, message));
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(Settings_Setup.DrawKind[0], 0x10);
  EXPECT_EQ(Settings_Setup.DrawKind[2], 0x11);
  EXPECT_EQ(Settings_Setup.DrawKind[16], 1);
  EXPECT_EQ(Settings_Setup.DrawKind[31], 0);
  EXPECT_FALSE(Settings_Setup.OverlaySweeps);
  EXPECT_FALSE(Settings_Setup.OverlayAll);
  EXPECT_TRUE(Settings_Setup.SubtractZero);
  EXPECT_TRUE(Settings_Setup.ShowLeak);
  EXPECT_EQ(wipes, 1);
  EXPECT_EQ(State_StimBase.firstDisplayedTrace, 3);
  EXPECT_TRUE(calls.empty()) << "the timer is reset only when asked";

  // Without its "set" flag the trace words are not read.
  ProtocolEventRecord keep = Event(K::SetOsci);
  As_ProtPayload<SetOsciPayload>(keep).OsciOverlaySeries = 1;
  EXPECT_TRUE(Execute(keep, message));
  EXPECT_EQ(Settings_Setup.DrawKind[2], 0x11);
  EXPECT_TRUE(Settings_Setup.OverlayAll);
  EXPECT_EQ(wipes, 1);

  InstallHooks_ProtRunEvents({nullptr, nullptr, nullptr, nullptr, ResetTimer});
  ProtocolEventRecord timer = Event(K::SetOsci);
  As_ProtPayload<SetOsciPayload>(timer).OsciResetTimer = 1;
  As_ProtPayload<SetOsciPayload>(timer).OsciWipeAnalysis = 1;
  EXPECT_TRUE(Execute(timer, message));
  EXPECT_EQ(calls, std::vector<std::string>{"timer"});
  EXPECT_TRUE(NeedsClear_OnlineRun(0));
}

TEST_F(ProtEvents, DigFilterChangesOnlyTheShownTracesAndBuffersItSets) {
  Settings_Setup.ShownTraces = 2;
  for (double& b : Settings_Setup.DigBandwidth) b = 1000.0;
  ProtocolEventRecord e = Event(K::DigFilter);
  DigFilterPayload& f = As_ProtPayload<DigFilterPayload>(e);
  for (int32_t n = 0; n < FilterEntries_ProtPayload; ++n) f.FilterValue[n] = 250.5f + n;
  f.FilterSet[0] = 1;   // shown and set
  f.FilterSet[2] = 1;   // set, but trace count 3 is not shown
  f.FilterSet[34] = 1;  // buffer B3
  std::string message;
  EXPECT_TRUE(Execute(e, message));
  EXPECT_DOUBLE_EQ(Settings_Setup.DigBandwidth[0], 250.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.DigBandwidth[1], 1000.0) << "its FilterSet entry is clear";
  EXPECT_DOUBLE_EQ(Settings_Setup.DigBandwidth[2], 1000.0) << "not a shown trace";
  EXPECT_DOUBLE_EQ(Settings_Setup.DigBandwidth[34], 250.5 + 34);
  EXPECT_DOUBLE_EQ(Settings_Setup.DigBandwidth[35], 1000.0);
}

TEST_F(ProtEvents, SolutionsGoToEntryZeroOrToTheAmplifierItNames) {
  const struct {
    int8_t showSol;
    uint8_t amplifier;
    int32_t entry;
  } cases[] = {{0, 3, 0}, {1, 3, 0}, {2, 3, 3}, {2, 0, 0}};
  for (const auto& c : cases) {
    for (int32_t n = 0; n < 8; ++n) Settings_Setup.IntSols[n] = Settings_Setup.ExtSols[n] = -1;
    Settings_Setup.ShowSol = c.showSol;
    ProtocolEventRecord e = Event(K::Solutions);
    SolutionsPayload& s = As_ProtPayload<SolutionsPayload>(e);
    s.SolAmplifier = c.amplifier;
    s.SolSetInternal = 1;
    s.SolInternal = 12;
    s.SolExternal = 34;  // not set: stays
    std::string message;
    EXPECT_TRUE(Execute(e, message));
    for (int32_t n = 0; n < 8; ++n) {
      EXPECT_EQ(Settings_Setup.IntSols[n], n == c.entry ? 12 : -1) << int(c.showSol) << " " << n;
      EXPECT_EQ(Settings_Setup.ExtSols[n], -1) << int(c.showSol) << " " << n;
    }
  }
}

// A Solutions event's marker goes into the data file's marker tree; without
// a data file to take it the event fails with the marker's words, so the
// run ends. The I/O Control window is told of changed numbers.
TEST_F(ProtEvents, SolutionsMarkersGoIntoTheDataFileOrFailTheEvent) {
  InstallHooks_ProtRunEvents({nullptr, nullptr, nullptr, UpdateSolutions, nullptr});
  Settings_Setup.ShowSol = 0;
  ProtocolEventRecord e = Event(K::Solutions);
  SolutionsPayload& s = As_ProtPayload<SolutionsPayload>(e);
  s.SolSetExternal = 1;
  s.SolExternal = 7;
  s.SolSetMarker = 1;
  std::snprintf(s.SolMarker, sizeof s.SolMarker, "wash in");
  std::string message;
  EXPECT_FALSE(Execute(e, message));
  EXPECT_EQ(message, "Markers: adding failed, no file open");
  EXPECT_EQ(Settings_Setup.ExtSols[0], 7);
  EXPECT_EQ(calls, std::vector<std::string>{"solutions"});

  TreeHandle& h = State_StimBase.handle;
  ASSERT_TRUE(CreateTrees_TreeTools(h));
  h.dataFile.open = true;
  h.writable = true;
  eventsClockNow = 123.0;
  EXPECT_TRUE(Execute(e, message)) << message;
  ASSERT_EQ(GetEntries_MarkerProcs(), 1);
  double time = 0.0;
  int32_t number = -1;
  uint8_t kind = 0;
  char text[80] = {};
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, text));
  EXPECT_EQ(kind, 1) << "the solution-changed flag";
  EXPECT_DOUBLE_EQ(time, 123.0);
  EXPECT_STREQ(text, "wash in");

  // A marker alone changes no number: the window is not told.
  s.SolSetExternal = 0;
  calls.clear();
  EXPECT_TRUE(Execute(e, message));
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(1, time, number, kind, text));
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(calls.empty());
  h.dataFile.open = false;
  h.writable = false;
  DeleteTrees_TreeTools(h);
}

TEST_F(ProtEvents, DigitalOutputsAndTheWindowSwitchGoThroughTheProgram) {
  ProtocolEventRecord one = Event(K::SetOneDig);
  As_ProtPayload<DigitalPayload>(one).DigChannel = 5;
  As_ProtPayload<DigitalPayload>(one).DigHigh = 1;
  ProtocolEventRecord all = Event(K::SetAllDig);
  As_ProtPayload<DigitalPayload>(all).DigWord = 0xA5;
  ProtocolEventRecord to = Event(K::Switch);
  As_ProtPayload<SwitchPayload>(to).SwitchTarget = 4;

  // Without the program's windows each is reported as skipped.
  std::string message;
  for (ProtocolEventRecord* e : {&one, &all, &to}) {
    EXPECT_TRUE(Execute(*e, message));
    EXPECT_EQ(message, " ## " + std::string(Keyword_ProtTree(e->kind)) + " event skipped: not available ## ");
  }
  EXPECT_TRUE(calls.empty());

  InstallHooks_ProtRunEvents({SetDig, SetDigs, SwitchWindow, nullptr, nullptr});
  for (ProtocolEventRecord* e : {&one, &all, &to}) {
    EXPECT_TRUE(Execute(*e, message));
    EXPECT_TRUE(message.empty()) << message;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"dig 5 high", "digs 165", "switch 4"}));
}

ProtocolEventRecord ReplayEvent(uint8_t level, uint8_t which, bool marked) {
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(K::Replay);
  ReplayPayload& r = As_ProtPayload<ReplayPayload>(e);
  r.ReplayLevel = level;
  r.ReplayWhich = which;
  r.ReplayMarked = marked ? 1 : 0;
  return e;
}

TEST_F(ProtEvents, ReplayMovesAcrossParentsAndSelects) {
  MakeTree();
  const struct {
    uint8_t level;
    uint8_t which;
    int32_t group, series;  // expected selection; 0 none
  } cases[] = {
      {3, 2, 1, 3},  // next series
      {3, 0, 1, 1},  // previous series
      {3, 1, 1, 2},  // present
      {2, 2, 2, 0},  // next group
      {0, 2, 0, 0},  // no level: nothing
      {6, 2, 0, 0},  // beyond the trace: nothing
  };
  for (const auto& c : cases) {
    Select(Series(1, 2));
    ReplayNewSelection_ProtBase = true;
    ProtocolEventRecord e = ReplayEvent(c.level, c.which, false);
    EXPECT_TRUE(ReplayEvent_ProtRunEvents(e));
    const TreeNode selected = State_StimBase.handle.selectedTarget;
    if (c.group == 0) {
      EXPECT_FALSE(ReplayNewSelection_ProtBase) << int(c.level);
      EXPECT_EQ(selected, Series(1, 2));
    } else {
      EXPECT_TRUE(ReplayNewSelection_ProtBase);
      const TreeNode want = c.series == 0 ? Get_Tree(State_StimBase.handle.pulsedRoot, c.group)
                                          : Series(c.group, c.series);
      EXPECT_EQ(selected, want) << int(c.level) << " " << int(c.which);
      EXPECT_EQ(State_StimBase.handle.group, c.series == 0 ? want : GetParent_Tree(want));
    }
  }
  // From the last series of group 1 the next one is the first of group 2.
  Select(Series(1, 3));
  ProtocolEventRecord next = ReplayEvent(3, 2, false);
  ReplayEvent_ProtRunEvents(next);
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Series(2, 1));
}

TEST_F(ProtEvents, ReplayOfMarkedNodesSkipsUnmarkedOnes) {
  MakeTree();
  SetMark_Tree(Series(2, 2), true);
  SetMark_Tree(Series(1, 1), true);
  Select(Series(1, 2));
  ProtocolEventRecord next = ReplayEvent(3, 2, true);
  ReplayEvent_ProtRunEvents(next);
  EXPECT_TRUE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Series(2, 2));

  Select(Series(1, 2));
  ProtocolEventRecord last = ReplayEvent(3, 0, true);
  ReplayEvent_ProtRunEvents(last);
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Series(1, 1));

  // "Present" wants the current node marked.
  Select(Series(1, 2));
  ProtocolEventRecord present = ReplayEvent(3, 1, true);
  ReplayEvent_ProtRunEvents(present);
  EXPECT_FALSE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Series(1, 2));
}

// A SweepLabel event for the selected sweep labels the data tree's current
// sweep, cut to its 32-character field; with no current sweep nothing changes.
TEST_F(ProtEvents, SweepLabelLabelsTheCurrentSweep) {
  MakeTree();
  ProtocolEventRecord e = Event(K::SweepLabel);
  SweepLabelPayload& l = As_ProtPayload<SweepLabelPayload>(e);
  l.LabelSelected = 1;
  std::snprintf(l.LabelText, sizeof l.LabelText, "%s", std::string(40, 'w').c_str());
  std::string message;
  EXPECT_TRUE(Execute(e, message));
  const PulsedSweep& current = *static_cast<const PulsedSweep*>(Get_Tree(Series(1, 2), 1));
  EXPECT_EQ(std::string(current.label), std::string(31, 'w'));
  const PulsedSweep& other = *static_cast<const PulsedSweep*>(Get_Tree(Series(1, 2), 2));
  EXPECT_EQ(std::string(other.label).find('w'), std::string::npos);
  State_StimBase.handle.sweep = nullptr;
  EXPECT_TRUE(Execute(e, message));
  EXPECT_EQ(State_StimBase.sweepLabel[0], '\0') << "a label for the selected sweep waits for no other";

  // Not for the selected sweep: the label waits for the next acquired one.
  l.LabelSelected = 0;
  std::snprintf(l.LabelText, sizeof l.LabelText, "drug");
  EXPECT_TRUE(Execute(e, message));
  EXPECT_STREQ(State_StimBase.sweepLabel, "drug");
  State_StimBase.sweepLabel[0] = '\0';
}

// After the last marked series a "next marked" Replay finds nothing, and the
// IF that tests for no new selection takes its branch.
TEST_F(ProtEvents, ReplayPastTheLastMarkedSeriesMakesIfSource11True) {
  MakeTree();
  SetMark_Tree(Series(1, 2), true);
  TreeNode p = pool.AddProtocol("P");
  ProtocolEventRecord& replay = pool.AddEvent(p, K::Replay);
  ReplayPayload& r = As_ProtPayload<ReplayPayload>(replay);
  r.ReplayLevel = 3;
  r.ReplayWhich = 2;
  r.ReplayMarked = 1;
  r.ReplayWipeOsci = 1;
  As_ProtPayload<ConditionPayload>(pool.AddEvent(p, K::If)).IfLeftSource = 11;
  ProtocolEventRecord& note = pool.AddEvent(p, K::WriteValue, 1);
  std::strcpy(As_ProtPayload<WriteValuePayload>(note).WriteTitle, "no more marked series");
  As_ProtPayload<WriteValuePayload>(note).WriteToNote = 1;
  As_ProtPayload<WriteValuePayload>(note).WriteLF = 1;
  pool.AddEvent(p, K::EndIf, 1);
  SwitchProtocol_ProtProcs(p);
  RecordNotebook();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  for (; eventsClockNow < 102.0 && State_StimBase.protocolRunning; eventsClockNow += 0.25) NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.protocolRunning);
  EXPECT_FALSE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Series(1, 2));
  EXPECT_EQ(wipes, 0) << "nothing found: the oscilloscope stays";
  EXPECT_NE(terminal.find("no more marked series"), std::string::npos) << terminal;
}

// The Analysis event on a pool of two methods: a method chosen by name, the
// choices by their list positions with and without the assigned pool, a
// graph wiped, graphs placed in the two windows.
TEST_F(ProtEvents, AnalysisEventsChooseMethodsModesAndGraphWindows) {
  InitModule_OnlineProcs();
  ASSERT_TRUE(AllocateOnline_93());
  AnalysisMethodRecord* alpha = OnlineMethod_OnlineBase;
  ASSERT_TRUE(AllocateOnline_93());
  AnalysisMethodRecord* beta = OnlineMethod_OnlineBase;
  std::snprintf(alpha->name, sizeof alpha->name, "Alpha");
  std::snprintf(beta->name, sizeof beta->name, "Beta");
  SwitchMethod_96(alpha);
  const uint8_t assigned = UseAssignedPool_OnlineBase;
  auto run = [&](uint8_t choice, const char* name) {
    ProtocolEventRecord e = Event(K::Analysis);
    AnalysisPayload& a = As_ProtPayload<AnalysisPayload>(e);
    a.AnaMode = choice;
    std::snprintf(a.AnaMethod, sizeof a.AnaMethod, "%s", name);
    std::string message;
    EXPECT_TRUE(Execute(e, message));
    return message;
  };

  Settings_Setup.OnlineControl = 3;
  EXPECT_EQ(run(1, "gamma"), "");
  EXPECT_EQ(OnlineMethod_OnlineBase, alpha) << "no such method: nothing changes";
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
  run(1, "bETA");
  EXPECT_EQ(OnlineMethod_OnlineBase, beta);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);

  const struct {
    uint8_t usesAssigned;
    uint8_t choice;
    int8_t mode;
    bool reported;
  } cases[] = {{0, 3, 1, false}, {0, 4, 3, false}, {0, 2, 0, false}, {1, 3, 1, false},
               {1, 4, 1, true},  {1, 5, 3, false}, {0, 0, 3, false}};
  for (const auto& c : cases) {
    UseAssignedPool_OnlineBase = c.usesAssigned;
    const std::string message = run(c.choice, "");
    EXPECT_EQ(Settings_Setup.OnlineControl, c.mode) << int(c.usesAssigned) << " " << int(c.choice);
    EXPECT_EQ(!message.empty(), c.reported) << message;
  }
  UseAssignedPool_OnlineBase = assigned;

  ProtocolEventRecord e = Event(K::Analysis);
  AnalysisPayload& a = As_ProtPayload<AnalysisPayload>(e);
  a.AnaWipe = 6;  // graph 5
  a.AnaSetGraph = 1;
  a.AnaGraphPos1 = 0b011;
  a.AnaGraphPos2 = 0b100;
  uint8_t* window = OnlineRoot_OnlineBase->graphWindow;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) window[g] = 0;
  window[0] = 2;
  window[3] = 1;
  window[5] = 2;
  Settings_Setup.MultiChannels = 2;
  std::string message;
  EXPECT_TRUE(Execute(e, message));
  EXPECT_EQ(window[0], 2) << "several channels keep their graph positions";
  EXPECT_TRUE(NeedsClear_OnlineRun(4));
  Settings_Setup.MultiChannels = 1;
  EXPECT_TRUE(Execute(e, message));
  const uint8_t expected[] = {1, 1, 2, 0, 0, 0};
  for (int32_t g = 0; g < 6; ++g) EXPECT_EQ(window[g], expected[g]) << g;
  EXPECT_TRUE(OnlineRoot_OnlineBase->windowsValid);
  Shutdown_OnlineProcs();
}

// "Assigned" with the assigned pool enabled: without a data file it is
// refused and the mode stays; with one, the data file's analysis tree
// becomes the one in use, its placeholder method gives way to a copy of the
// active method (once), "Off" goes back to the pool, and closing the data
// file in the assigned mode returns to the pool too.
TEST_F(ProtEvents, TheAssignedChoiceUsesTheDataFilesMethods) {
  InitModule_OnlineProcs();
  ASSERT_TRUE(AllocateOnline_93());
  AnalysisMethodRecord* alpha = OnlineMethod_OnlineBase;
  std::snprintf(alpha->name, sizeof alpha->name, "Alpha");
  Tree pool = OnlinePool_OnlineBase;
  const uint8_t enabled = UseAssignedPool_OnlineBase;
  UseAssignedPool_OnlineBase = 1;
  auto choose = [&](uint8_t choice) {
    ProtocolEventRecord e = Event(K::Analysis);
    As_ProtPayload<AnalysisPayload>(e).AnaMode = choice;
    std::string message;
    EXPECT_TRUE(Execute(e, message));
    return message;
  };
  Settings_Setup.OnlineControl = 1;
  EXPECT_EQ(choose(4), " ## OnlineControl: cannot switch - target is NIL ## ");
  EXPECT_EQ(Settings_Setup.OnlineControl, 1);
  EXPECT_EQ(OnlinePool_OnlineBase, pool);

  TreeHandle& h = State_StimBase.handle;
  h.onlinePlotTree = DefineTree_OnlineProcs("ProtEventsAssigned.VX");
  ASSERT_NE(h.onlinePlotTree, nullptr);
  h.onlinePlotRoot = Create_Tree(h.onlinePlotTree, nullptr);
  FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(h.onlinePlotRoot));
  AnalysisMethodRecord* placeholder = AsMethod_OnlineBase(Create_Tree(h.onlinePlotTree, h.onlinePlotRoot));
  std::snprintf(placeholder->name, sizeof placeholder->name, "unnamed");

  EXPECT_EQ(choose(4), "");
  EXPECT_EQ(Settings_Setup.OnlineControl, 2);
  EXPECT_EQ(OnlinePool_OnlineBase, h.onlinePlotTree);
  ASSERT_EQ(Entries_Tree(h.onlinePlotRoot), 1) << "the placeholder gave way to the copy";
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Alpha");
  EXPECT_NE(OnlineMethod_OnlineBase, alpha);
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), Entries_Tree(alpha)) << "with its functions";

  EXPECT_EQ(choose(5), "");
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
  EXPECT_EQ(OnlinePool_OnlineBase, pool);
  EXPECT_EQ(OnlineMethod_OnlineBase, alpha);
  choose(4);
  EXPECT_EQ(Entries_Tree(h.onlinePlotRoot), 1) << "a method of the same name is used again, not copied";

  Shutdown_Tree(h.onlinePlotTree);
  h.onlinePlotTree = nullptr;
  h.onlinePlotRoot = nullptr;
  ResetOnlineControl_ProtOnline();
  EXPECT_EQ(OnlinePool_OnlineBase, pool);
  EXPECT_EQ(OnlineMethod_OnlineBase, alpha);
  UseAssignedPool_OnlineBase = enabled;
  Shutdown_OnlineProcs();
}

// The TraceBuffer event reaches the trace buffers (their own tests show the
// work), its equation too.
TEST_F(ProtEvents, TraceBufferEventsReachTheBuffers) {
  InitModule_TraceBuffer();
  ProtocolEventRecord e = Event(K::TraceBuffer);
  TraceBufferPayload& t = As_ProtPayload<TraceBufferPayload>(e);
  t.TBufTarget = 1;
  t.TBufScaleMode = 1;
  t.TBufScaleBuffer = 1;
  t.TBufFactor = 3.0;
  t.TBufOffset = 0.5;
  const double factor = Settings_Setup.TBufFactor[1];
  std::string message;
  EXPECT_TRUE(Execute(e, message));
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_DOUBLE_EQ(Settings_Setup.TBufFactor[1], 3.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.TBufOffset[1], 0.5);
  EXPECT_EQ(SelectedBuffer_TraceBuffer, -1) << "the menu's target is kept";
  t.TBufScaleMode = 2;
  std::strcpy(t.TBufEquation, "y*2");
  EXPECT_TRUE(Execute(e, message));
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_STREQ(Settings_Setup.TBufEquation[1], "y*2") << "the event's equation becomes the buffer's";
  Settings_Setup.TBufFactor[1] = factor;
  Settings_Setup.TBufEquation[1][0] = '\0';
}

}  // namespace

namespace {

std::string asked;
int32_t AbortChoice(StrRef message, StrRef b1, StrRef b2, StrRef b3, int32_t) {
  asked = std::string(message.view()) + "|" + std::string(b1.view()) + "|" + std::string(b2.view()) + "|" +
          std::string(b3.view());
  return 3;
}

// A File event that asks for a new data file opens one for writing, and the
// group it makes carries the event's label; storing without a file asks how
// to open one, and Abort fails the event.
TEST_F(ProtEvents, FileEventsOpenANewFileAndLabelItsGroup) {
  const bool flush = FlushAppends_TreeFiles;
  const bool storing = State_StimBase.storeSwitch;
  char folder[] = "/tmp/prot_file_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Settings_Setup.AutoName = true;
  std::snprintf(Settings_Setup.NameDescr, sizeof Settings_Setup.NameDescr, "Cell[00]");
  std::snprintf(Settings_Setup.DataFile, sizeof Settings_Setup.DataFile, "%s/x.dat", folder);
  ProtocolEventRecord e = Event(K::File);
  FilePayload& f = As_ProtPayload<FilePayload>(e);
  f.FileNewFile = 1;
  f.FileNewGroup = 1;
  std::snprintf(f.FileGroupLabel, sizeof f.FileGroupLabel, "Wash");
  ASSERT_TRUE(FileOpEvent_ProtRunProcs(e, false));
  const TreeHandle& h = State_StimBase.handle;
  EXPECT_TRUE(h.dataFile.open);
  EXPECT_TRUE(h.writable);
  EXPECT_STREQ(h.dataFileName, (std::string(folder) + "/Cell00.dat").c_str());
  ASSERT_GT(Entries_Tree(h.pulsedRoot), 0);
  EXPECT_STREQ(static_cast<PulsedGroup*>(Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot)))->label, "Wash");
  // Storing is announced on the line the file's status ends, with no empty
  // line between.
  RecordNotebook();
  ProtocolEventRecord start = Event(K::File);
  As_ProtPayload<FilePayload>(start).FileStore = 1;
  ASSERT_TRUE(FileOpEvent_ProtRunProcs(start, false));
  EXPECT_TRUE(State_StimBase.storeSwitch);
  EXPECT_NE(terminal.find("START storing - \nStoring to disk ENABLED,"), std::string::npos) << terminal;
  InstallNotebookHooks_TermIO({});
  DoClose_FileIO();

  Hooks_ProtMacros m{};
  m.choice = AbortChoice;
  InstallHooks_ProtMacros(m);
  Settings_Setup.AutoName = false;
  State_StimBase.storeSwitch = false;
  ProtocolEventRecord store = Event(K::File);
  As_ProtPayload<FilePayload>(store).FileStore = 1;
  asked.clear();
  EXPECT_FALSE(FileOpEvent_ProtRunProcs(store, false));
  EXPECT_EQ(asked, "Open Data File:|New|Modify|Abort");
  EXPECT_FALSE(h.dataFile.open);
  InstallHooks_ProtMacros({});
  DeleteTrees_TreeTools(State_StimBase.handle);
  State_StimBase.handle.dataFileName[0] = '\0';
  FlushAppends_TreeFiles = flush;
  State_StimBase.storeSwitch = storing;
  std::filesystem::remove_all(folder);
}

// WriteValue events without their line end write their values on one
// notebook line, separated by ", ", until one with its line end.
TEST_F(ProtEvents, WriteValuesWithoutLineEndShareALine) {
  RecordNotebook();
  WriteLn_TermIO();
  const char* titles[] = {"a", "b", "c"};
  for (int32_t n = 0; n < 3; ++n) {
    ProtocolEventRecord e = Event(K::WriteValue);
    WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(e);
    std::snprintf(w.WriteTitle, sizeof w.WriteTitle, "%s", titles[n]);
    w.WriteToNote = 1;
    w.WriteLF = n == 2 ? 1 : 0;
    std::string message;
    ASSERT_TRUE(Execute(e, message));
  }
  WriteString_TermIO("next");
  EXPECT_NE(terminal.find("\na, b, c\nnext"), std::string::npos) << terminal;
}

// SetOsci updates the menus once when it changed what they show; the
// overlay switches are redrawn through the Oscilloscope, which updates them.
TEST_F(ProtEvents, SetOsciUpdatesTheMenusOnce) {
  Hooks_OsciProcs osci{};
  osci.updateMenus = [] { ++menuUpdates; };
  InstallHooks_OsciProcs(osci);
  const struct {
    const char* what;
    uint8_t setTraces, overlaySweeps, showLeak, wipe;
    int32_t updates;
  } cases[] = {
      {"traces", 1, 0, 0, 0, 1},
      {"overlay", 0, 1, 0, 0, 1},
      {"traces and overlay", 1, 2, 0, 0, 1},
      {"leak shown", 0, 0, 1, 0, 1},
      {"wipe only", 0, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    ProtocolEventRecord e = Event(K::SetOsci);
    SetOsciPayload& o = As_ProtPayload<SetOsciPayload>(e);
    o.OsciSetTraces = c.setTraces;
    o.OsciOverlaySweeps = c.overlaySweeps;
    o.OsciShowLeak = c.showLeak;
    o.OsciWipeOsci = c.wipe;
    menuUpdates = 0;
    std::string message;
    ASSERT_TRUE(Execute(e, message));
    EXPECT_EQ(menuUpdates, c.updates) << c.what;
  }
}

}  // namespace
