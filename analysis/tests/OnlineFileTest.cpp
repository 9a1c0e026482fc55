/*
 * Round-trips online analysis pools through the tree file library and checks the results against
 * an independent Python reader and writer. Read(path) loads a file into a freshly defined tree.
 * Read(n) and ReadMethod() then reach into method 1 of the loaded root, so they are only valid
 * after a successful load. Make asks the Python helper for a fixture of a given byte order,
 * version and capacity, and Dump turns the helper's text dump into a key-to-value map. Tests store
 * a pool filled by FillPool and either read it back or dump it, or they load helper fixtures to
 * check byte swapping, version conversions, trace fallbacks and the question asked for unknown
 * versions.
 */
#include "analysis/OnlineFile.h"
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"

#include <cstring>
#include <map>
#include <sstream>

namespace {

class OnlineFileTest : public AnalysisTest {
 protected:
  // Shuts down the last tree that Read defined before the base fixture tears down. A test that
  // keeps an older tree must shut that tree down itself.
  void TearDown() override {
    if (tree != nullptr) Shutdown_Tree(tree);
    AnalysisTest::TearDown();
  }
  // Reads a file into a tree of its own; the tree library's result.
  int32_t Read(const std::string& path) {
    // Each Read replaces the previous tree. A test that wants to keep the old tree must move it
    // out and set tree to nullptr first, as the byte-order test does.
    if (tree != nullptr) Shutdown_Tree(tree);
    // The static counter gives every defined tree a distinct name for the whole run, e.g.
    // OnlineTest1.VX, then OnlineTest2.VX.
    static int32_t trees = 0;
    tree = DefineTree_OnlineProcs(StrRef("OnlineTest" + std::to_string(++trees) + ".VX"));
    int32_t levels = 0;
    int32_t sizes[MaxLevels_Tree] = {};
    // root is cleared so that a failed load leaves no pointer into the tree just shut down. A
    // successful Load_TreeFiles sets root.
    root = nullptr;
    return Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
  }
  std::string Make(const std::string& order, int32_t version, int32_t capacity) {
    // The name encodes all three arguments, e.g. Make("be", 11, 32) writes be11_32.onl, so
    // different fixtures in one test never overwrite each other.
    const std::string path = dir.Path(order + std::to_string(version) + "_" + std::to_string(capacity) + ".onl");
    RunPython_Analysis("make " + order + " " + std::to_string(version) + " " + std::to_string(capacity) + " " + path);
    return path;
  }
  AnalysisFunctionRecord& Read(int32_t n) {
    // Function n of method 1, found from the root set by the last successful Read(path).
    return *GetFunction_OnlineBase(GetMethod_OnlineBase(AsRoot_OnlineBase(root), 1), n);
  }
  AnalysisMethodRecord& ReadMethod() { return *GetMethod_OnlineBase(AsRoot_OnlineBase(root), 1); }

  // Every field of a dump as "path field" -> value.
  static std::map<std::string, std::string> Dump(const std::string& path) {
    std::map<std::string, std::string> fields;
    // Every line of the helper's dump output becomes one map entry.
    std::istringstream lines(RunPython_Analysis("dump " + path));
    std::string line;
    while (std::getline(lines, line)) {
      // "root FIELD VALUE" or "method M FIELD VALUE"; values may hold blanks.
      std::size_t end = line.find(' ');
      // A line without a blank, such as "order=le", is kept as a key with an empty value, which is
      // why tests look it up with count.
      if (end == std::string::npos) {
        fields[line] = "";
        continue;
      }
      // Root keys have two words and all other keys three, so non-root lines skip one extra blank.
      // For "method 1 Name Ramp IV" the key ends at the blank after "Name", and the value is "Ramp
      // IV".
      if (line.compare(0, 4, "root") != 0) end = line.find(' ', end + 1);
      end = line.find(' ', end + 1);
      // A line with a key but no value is dropped.
      if (end == std::string::npos) continue;
      fields[line.substr(0, end)] = line.substr(end + 1);
    }
    return fields;
  }

  // Set by Read. It stays nullptr until the first load and after a test hands the tree over.
  Tree tree = nullptr;
  TreeNode root = nullptr;
};

// A pool with a method whose every stored field has a value of its own.
void FillPool() {
  // Fills the shared pool method created by MakePool. Titles, active flags and x minimums depend
  // on g so graphs can be told apart after reading; every other value is fixed so it can be
  // compared against literals.
  AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
  std::strcpy(m.name, "Ramp IV");
  m.sharedX2 = true;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    AnalysisGraphRecord& graph = m.graphs[g];
    std::snprintf(graph.title, sizeof graph.title, "Graph %d", g);
    graph.active = g % 2;
    graph.wrap = 2;
    graph.normalize = 1;
    graph.sort = true;
    graph.overlay = false;
    // For g = 5 this gives -5 - 0.5 = -5.5, the value the dump test expects for g5.x.Min.
    graph.xScaling.min = -g - 0.5;
    graph.xScaling.lastFixedMin = -3.25;
    graph.xScaling.lastFixedMax = 7.5;
    graph.yScaling.lastFixedMin = -1e-9;
    graph.yScaling.lastFixedMax = 2e-9;
    graph.yScaling.gridFactor = 2.5;
    graph.yScaling.ticCount = 11;
    graph.yScaling.transform = uint8_t(AxisTransform::Log);
    graph.yScaling.position = 2;
    graph.yScaling.axisOption = 9;
    graph.yScaling.includeZero = true;
    graph.yScaling.omitUnit = true;
    // Only entry 3 of each graph is filled. The read-back test compares the whole entries array
    // byte by byte, so the untouched entries must round-trip too.
    graph.entries[3].xFunction = 2;
    graph.entries[3].yFunction = 3;
    graph.entries[3].color = {1000, 2000, 3000};
    graph.entries[3].marker = uint8_t(GraphMarkerKind::Square);
    graph.entries[3].active = true;
  }
  AnalysisFunctionRecord& f = *GetFunction_OnlineBase(&m, 1);
  // Function 1 starts from the defaults of kind 53, so the fields not set below still hold defined
  // values. The dump reports that kind.
  FillDefaultFunction_OnlineProcs(&f, 53);
  std::strcpy(f.name, "Peak \xB5");
  f.rightOperand = 3;
  f.yTrace = 2;
  f.leftBound = 0.125;
  f.rightBound = 0.875;
  f.ySegOffset = -2;
  f.targetValue = 4;
  f.sourceValue = 5;
  f.cursorSource = 2;
  f.anchorFunction = 2;
  f.baselineMode = 1;
  f.searchDirection = 2;
  f.toNotebook = false;
  f.mark = 1;
  // A second function is created in the pool under the method, giving method 1 the two children
  // the dump reports.
  auto* g = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, &m));
  FillDefaultFunction_OnlineProcs(g, 78);
  std::strcpy(g->equation, "TR[1]*2");
  // The dump reports this trace as trace kind 0, trace number 34.
  g->yTrace = 34;
}

TEST_F(OnlineFileTest, AWrittenPoolReadsBackWithEveryStoredField) {
  MakePool(1);
  FillPool();
  const std::string path = dir.Path("pool.onl");
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, OnlinePool_OnlineBase, true), 0);
  ASSERT_EQ(Read(path), 0);
  // The tests expect 1 as the load result for a file in the machine's own byte order and 2 for the
  // swapped fixture.
  EXPECT_EQ(LoadResult_OnlineFile, 1);
  const AnalysisMethodRecord& a = *OnlineMethod_OnlineBase;
  const AnalysisMethodRecord& b = ReadMethod();
  EXPECT_STREQ(b.name, a.name);
  EXPECT_EQ(b.sharedX2, true);
  // Only the first StoredGraphs_OnlineBase graphs are written. The loop after this one checks that
  // the remaining graphs come back zeroed.
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) {
    SCOPED_TRACE(g);
    const AnalysisGraphRecord& x = a.graphs[g];
    const AnalysisGraphRecord& y = b.graphs[g];
    EXPECT_STREQ(y.title, x.title);
    EXPECT_EQ(y.active, x.active);
    EXPECT_EQ(y.wrap, 2);
    EXPECT_EQ(y.normalize, 1);
    EXPECT_TRUE(y.sort);
    EXPECT_FALSE(y.overlay);
    EXPECT_EQ(y.xScaling.min, x.xScaling.min);
    EXPECT_EQ(y.xScaling.lastFixedMin, -3.25);
    EXPECT_EQ(y.xScaling.lastFixedMax, 7.5);
    EXPECT_EQ(y.yScaling.lastFixedMin, -1e-9);
    EXPECT_EQ(y.yScaling.lastFixedMax, 2e-9);
    EXPECT_EQ(y.yScaling.gridFactor, 2.5);
    EXPECT_EQ(y.yScaling.ticCount, 11);
    // AxisTransform::Log was stored, and it reads back as 1.
    EXPECT_EQ(y.yScaling.transform, 1);
    EXPECT_EQ(y.yScaling.position, 2);
    EXPECT_EQ(y.yScaling.axisOption, 9);
    // FillPool sets neither grid nor niceTicCount, yet after reading they are expected to be true
    // and 0.
    EXPECT_TRUE(y.yScaling.includeZero && y.yScaling.omitUnit && y.yScaling.grid);
    EXPECT_EQ(y.yScaling.niceTicCount, 0);
    EXPECT_EQ(std::memcmp(&y.entries, &x.entries, sizeof x.entries), 0);
  }
  for (int32_t g = StoredGraphs_OnlineBase; g < Graphs_OnlineBase; ++g) {
    EXPECT_EQ(b.graphs[g].active, 0);
    EXPECT_EQ(b.graphs[g].title[0], '\0');
    EXPECT_EQ(b.graphs[g].yScaling.max, 0.0);
  }
  const AnalysisFunctionRecord& f = *GetFunction_OnlineBase(&a, 1);
  const AnalysisFunctionRecord& r = Read(1);
  EXPECT_STREQ(r.name, "Peak \xB5");
  // FillPool sets neither label nor unit directly. After reading, the label is expected to equal
  // the name and the unit to be "V".
  EXPECT_STREQ(r.label, "Peak \xB5");
  EXPECT_STREQ(r.unit, "V");
  EXPECT_EQ(r.rightOperand, 3);
  EXPECT_EQ(r.yTrace, 2);
  EXPECT_EQ(r.leftBound, f.leftBound);
  EXPECT_EQ(r.rightBound, f.rightBound);
  EXPECT_EQ(r.ySegOffset, -2);
  EXPECT_EQ(r.targetValue, 4);
  EXPECT_EQ(r.sourceValue, 5);
  EXPECT_EQ(r.cursorSource, 2);
  EXPECT_EQ(r.anchorFunction, 2);
  EXPECT_EQ(r.baselineMode, 1);
  EXPECT_EQ(r.searchDirection, 2);
  EXPECT_FALSE(r.toNotebook);
  EXPECT_EQ(r.mark, 1);
  EXPECT_STREQ(Read(2).equation, "TR[1]*2");
  // For the equation function, the label is expected to be the equation wrapped in double quotes.
  EXPECT_STREQ(Read(2).label, "\"TR[1]*2\"");
  EXPECT_EQ(Read(2).yTrace, 34);
}

TEST_F(OnlineFileTest, TheIndependentReaderFindsTheLayoutInOurFile) {
  MakePool(1);
  FillPool();
  Settings_Setup.TcKind[2] = 3;  // trace count 2 is the second trace of kind 3
  Settings_Setup.TcEnumerator[2] = 1;
  const std::string path = dir.Path("pool.onl");
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, OnlinePool_OnlineBase, true), 0);
  // Dump runs the independent reader. Its keys are "root F", "method M F" or "function M.N F".
  auto d = Dump(path);
  EXPECT_EQ(d.count("order=le"), 1u);
  // Values are compared exactly as the reader prints them, e.g. 2e-9 appears as "2e-09".
  EXPECT_EQ(d["root Version"], "11");
  EXPECT_EQ(d["root MaxTraces"], "32");
  EXPECT_EQ(d["root Children"], "1");
  EXPECT_EQ(d["method 1 Name"], "Ramp IV");
  EXPECT_EQ(d["method 1 Children"], "2");
  EXPECT_EQ(d["method 1 SharedX2"], "1");
  EXPECT_EQ(d["method 1 g11.Title"], "Graph 11");
  EXPECT_EQ(d["method 1 g5.x.Min"], "-5.5");
  EXPECT_EQ(d["method 1 g5.x.LastFixedMin"], "-3.25");
  EXPECT_EQ(d["method 1 g5.y.LastFixedMax"], "2e-09");
  EXPECT_EQ(d["method 1 g5.y.TicCount"], "11");
  EXPECT_EQ(d["method 1 g5.y.Transform"], "1");
  EXPECT_EQ(d["method 1 g5.e3.Blue"], "3000");
  // Entry 3 was given GraphMarkerKind::Square and dumps as 5. Entry 0 of graph 0, which FillPool
  // leaves alone, dumps marker 3.
  EXPECT_EQ(d["method 1 g5.e3.Marker"], "5");
  EXPECT_EQ(d["method 1 g0.e0.Marker"], "3");
  EXPECT_EQ(d["function 1.1 Kind"], "53");
  EXPECT_EQ(d["function 1.1 Name"], "Peak \xC2\xB5");
  EXPECT_EQ(d["function 1.1 NameValid"], "1");
  // yTrace 2 is written as trace kind 3 and trace number 2, taken from entry 2 of TcKind and
  // TcEnumerator set above.
  EXPECT_EQ(d["function 1.1 TraceKind"], "3");
  EXPECT_EQ(d["function 1.1 TraceNumber"], "2");
  EXPECT_EQ(d["function 1.1 XTraceKind"], "0");
  EXPECT_EQ(d["function 1.1 RightOperand"], "3");
  EXPECT_EQ(d["function 1.1 LeftBound"], "0.125");
  EXPECT_EQ(d["function 1.1 YSegOffset"], "-2");
  EXPECT_EQ(d["function 1.1 SourceValue"], "5");
  EXPECT_EQ(d["function 1.1 AnchorFunction"], "2");
  // The checksum field is written as 0.
  EXPECT_EQ(d["function 1.1 Checksum"], "0");
  EXPECT_EQ(d["function 1.2 Equation"], "TR[1]*2");
  EXPECT_EQ(d["function 1.2 TraceKind"], "0");
  EXPECT_EQ(d["function 1.2 TraceNumber"], "34");
}

TEST_F(OnlineFileTest, AFixtureOfTheOtherByteOrderLoadsSwapped) {
  // A big-endian fixture at version 11 with capacity 32.
  ASSERT_EQ(Read(Make("be", 11, 32)), 0);
  EXPECT_EQ(LoadResult_OnlineFile, 2);
  const AnalysisMethodRecord& m = ReadMethod();
  EXPECT_STREQ(m.name, "Script");
  EXPECT_STREQ(m.graphs[0].title, "IV");
  EXPECT_EQ(m.graphs[0].xScaling.min, -1.0);
  EXPECT_EQ(m.graphs[0].xScaling.max, 2.0);
  EXPECT_EQ(m.graphs[0].entries[0].yFunction, 2);
  EXPECT_EQ(m.graphs[0].entries[0].markerSize, 7);
  EXPECT_EQ(m.graphs[0].entries[0].color, (RGBColor{1, 2, 3}));
  // Entries_Tree counts the method's children. The fixture holds eight functions, which the loop
  // below walks.
  ASSERT_EQ(Entries_Tree(const_cast<AnalysisMethodRecord*>(&m)), 8);
  EXPECT_EQ(Read(1).kind, 10);
  EXPECT_EQ(Read(1).leftBound, 0.2);
  EXPECT_EQ(Read(1).rightBound, 0.5);
  EXPECT_STREQ(Read(1).label, "Mean");
  EXPECT_EQ(Read(2).rightOperand, 5);  // version 11 keeps a Tau's right operand
  EXPECT_EQ(Read(6).rightOperand, 2);
  EXPECT_STREQ(Read(6).label, "Sum");
  EXPECT_EQ(Read(8).constant, 2.5);
  EXPECT_EQ(Read(8).targetValue, 3);
  // The same fixture in our byte order reads the same, unswapped.
  Tree swapped = tree;
  TreeNode swappedRoot = root;
  tree = nullptr;
  ASSERT_EQ(Read(Make("le", 11, 32)), 0);
  EXPECT_EQ(LoadResult_OnlineFile, 1);
  for (int32_t n = 1; n <= 8; ++n) {
    const AnalysisFunctionRecord& a = Read(n);
    const AnalysisFunctionRecord& b =
        *GetFunction_OnlineBase(GetMethod_OnlineBase(AsRoot_OnlineBase(swappedRoot), 1), n);
    // Whole records are compared byte by byte, so any field the swap leaves unconverted shows up
    // as a difference for that n.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << n;
  }
  Shutdown_Tree(swapped);
}

TEST_F(OnlineFileTest, ReadingConvertsFunctionsOfEveryVersion) {
  ASSERT_EQ(Read(Make("le", 11, 32)), 0);
  EXPECT_EQ(Read(3).leftOperand, 13);  // HistoBins: constant 12.6 becomes the bin count
  EXPECT_EQ(Read(3).constant, 0.0);
  EXPECT_EQ(Read(4).kind, 10);  // kind 69 is no more: Mean over the whole trace
  EXPECT_EQ(Read(4).cursorMode, 1);
  EXPECT_EQ(Read(4).xSegOffset, 0);
  EXPECT_EQ(Read(4).ySegOffset, 0);
  // In this 32-trace fixture function 5 maps to buffer 18. The sixteen-trace test below expects 34
  // for the same function.
  EXPECT_EQ(Read(5).yTrace, 18);
  EXPECT_STREQ(Read(7).name, "");  // name-valid byte 0
  EXPECT_STREQ(Read(7).label, "Max");
  EXPECT_EQ(Read(6).yTrace, 1);  // operators measure no trace
}

TEST_F(OnlineFileTest, OlderVersionsMoveTargetValuesAndDropSlopeTraces) {
  ASSERT_EQ(Read(Make("be", 10, 32)), 0);
  // Version 10 is a known version, so nothing is asked.
  EXPECT_TRUE(Asked_Responder().empty());
  // At version 10 the right operand is expected to be 0, and function 8's value is expected in
  // sourceValue, with targetValue 0.
  EXPECT_EQ(Read(2).rightOperand, 0);
  EXPECT_EQ(Read(8).sourceValue, 3);
  EXPECT_EQ(Read(8).targetValue, 0);
  EXPECT_EQ(Read(1).sourceValue, 0);
}

TEST_F(OnlineFileTest, ASixteenTraceFileMapsItsBuffersToTheUserTraceBuffers) {
  // Capacity 0 requests the fixture this test's name calls a sixteen-trace file.
  ASSERT_EQ(Read(Make("le", 11, 0)), 0);
  EXPECT_EQ(Read(5).yTrace, 34);
  EXPECT_EQ(Read(1).yTrace, 1);
}

TEST_F(OnlineFileTest, AnUnresolvedTraceKindFallsBackAndSaysWhich) {
  // With every trace entry set to kind 5, the function's stored trace kind is not resolved. The
  // function is still read with trace 18, and the noted line names the function "Mean".
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) Settings_Setup.TcKind[i] = 5;
  ASSERT_EQ(Read(Make("le", 11, 32)), 0);
  EXPECT_EQ(Read(5).yTrace, 18);
  EXPECT_TRUE(Noted(" ## Error loading function \"Mean\": Trace\" assignment failed. ## "));
}

// One row per fixture version, saying whether reading that version should ask the user first.
struct VersionCase {
  int32_t version;
  bool asks;
};

TEST_F(OnlineFileTest, UnknownVersionsAreLoadedOnlyWhenTheUserSaysSo) {
  // Versions 9 to 11 load silently. 12, 99, 8 and 0 each ask.
  const VersionCase table[] = {{9, false}, {10, false}, {11, false}, {12, true}, {99, true}, {8, true}, {0, true}};
  for (const VersionCase& c : table) {
    SCOPED_TRACE(c.version);
    const std::string path = Make("le", c.version, 32);
    Reset_Responder();
    // Auto-answering is on with no answer pushed, so the question gets its default answer.
    SetAutoAnswer_Responder(AutoAnswer::Always);
    notebook.clear();
    const int32_t result = Read(path);
    // Exactly one question is asked for each unknown version.
    EXPECT_EQ(Asked_Responder().size(), c.asks ? 1u : 0u);
    if (!c.asks) {
      EXPECT_EQ(result, 0);
      continue;
    }
    // Nobody answers: the default No refuses the file.
    EXPECT_NE(result, 0);
    // A refused file gives load result 3, the same value an illegal level gives.
    EXPECT_EQ(LoadResult_OnlineFile, 3);
    EXPECT_TRUE(Noted("User cancelled loading wrong version !"));
    ASSERT_FALSE(Asked_Responder().empty());
    const auto& texts = Asked_Responder()[0].texts;
    // The question text contains the version and a carriage return between its two sentences.
    const std::string expected =
        "This is an unknown \"online\"-file version (v" + std::to_string(c.version) + ").\rLoad anyway?";
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
    Reset_Responder();
    PushAnswer_Responder(ModalAnswer{2, {}});  // "Yes"
    // With Yes pushed, the same unknown-version file loads.
    EXPECT_EQ(Read(path), 0);
  }
}

TEST_F(OnlineFileTest, IllegalLevelsAreRefusedBothWays) {
  // A zeroed, 8-byte aligned record buffer. The checks below vary only the level arguments.
  alignas(8) uint8_t record[2640] = {};
  // Level 3 is refused on reading, which sets load result 3.
  EXPECT_FALSE(FileToRam_OnlineFile(record, 3, 168, false));
  EXPECT_EQ(LoadResult_OnlineFile, 3);
  void* image = nullptr;
  // Level -1 is refused on writing and notes the fatal illegal-level message.
  EXPECT_FALSE(RamToFile_OnlineFile(record, -1, image));
  EXPECT_TRUE(Noted("Fatal error: Illegal OnlineTree.Tree level!"));
}

}  // namespace
