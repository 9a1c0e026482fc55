/*
 * Tests the conversion of pulsed trees to and from files. The fixture builds one chain root →
 * group → series → sweep → trace and fills every field with a distinct value. It stores the chain,
 * then loads it into a second tree. The tests compare RAM images, text offsets, and ranges that
 * must stay zero against an independent Python reader. They also cover the root version and trace
 * tables, version questions, collecting old sweep and trace markers, the embedded amplifier state
 * in either byte order, and checksums in audit (`glp`) mode. Global settings, `State_StimBase`
 * flags and `ConvertedMarkers_PulsedFile` are shared across tests, so `SetUp` and `TearDown` reset
 * them.
 */
#include "tree/PulsedFile.h"

#include "numerics/VectorInt.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every field that the file holds gets a value of its own, so that a field
// converted at a wrong offset or width shows up in the comparison.
struct Filler {
  // Each getter uses the counter and then increments it, so no two fields get the same value. For
  // example, n = 1 gives `I()` = 7919, then n = 2 gives `R()` = 0.5025.
  int32_t n = 1;
  int32_t I() { return n++ * 7919; }
  double R() { return n++ * 1.25e-3 + 0.5; }
  // The value is n modulo 200, times 0x0101, plus 3. Both bytes are set, so a field written at
  // half its width would differ.
  uint16_t S() { return static_cast<uint16_t>(0x0101 * (n++ % 200) + 3); }
  // The range is 1 to 250, never zero, so a byte that is dropped on conversion shows up as 0.
  uint8_t B() { return static_cast<uint8_t>(n++ % 250 + 1); }
  // Fills all but the last character, so a text field never uses its final byte.
  void T(char* text, int32_t size) {
    for (int32_t i = 0; i < size - 1; ++i) text[i] = static_cast<char>('A' + (n + i) % 26);
    ++n;
  }
  void P(ParamDescriptor& p) {
    T(p.name, 32);
    T(p.unit, 8);
  }
};

// The version is set to 1000 because storing writes 1000 into the root, as the root version test
// shows. This lets the loaded root match the original byte for byte.
void FillRoot(PulsedRoot& r, Filler& f) {
  r.mark = 3;
  r.version = 1000;
  f.T(r.programVersion, 32);
  f.T(r.rootNote, 80);
  f.T(r.rootText, 400);
  r.startTime = f.R();
  r.maxSamplePoints = f.I();
  r.conversionFlags = f.S();
  for (int k = 0; k < 31; ++k) {
    // Taken modulo 30000 so the value fits the 16-bit field.
    r.traceEnumerators[k] = static_cast<int16_t>(f.I() % 30000);
    r.traceKinds[k] = f.B();
  }
}

void FillGroup(PulsedGroup& g, Filler& f) {
  g.mark = 1;
  f.T(g.label, 32);
  f.T(g.text, 80);
  g.experimentNumber = f.I();
  g.groupCount = f.I();
  g.matrixWidth = f.R();
  g.matrixHeight = f.R();
}

void FillSeries(PulsedSeries& s, Filler& f) {
  s.mark = 2;
  f.T(s.label, 32);
  f.T(s.comment, 80);
  s.seriesCount = f.I();
  s.numberOfSweeps = f.I();
  // Flag 0 means no amplifier state is read back, so the state stays zero on both sides of the
  // comparison.
  s.embeddedStateFlag = 0;
  s.amplStateRef = f.I();
  s.time = f.R();
  s.pageWidth = f.R();
  for (ParamDescriptor& p : s.userDescriptors) f.P(p);
  for (ParamDescriptor& p : s.seriesDescriptors) f.P(p);
  for (double& v : s.seriesParams) v = f.R();
  for (double& v : s.lockIn.values) v = f.R();
  s.lockIn.flags[0] = true;
  s.lockIn.flags[1] = false;
  s.lockIn.bytes[0] = f.B();
  s.lockIn.bytes[1] = f.B();
  for (uint8_t& b : s.scan.bytes) b = f.B();
  f.T(s.userName, 80);
  f.T(s.methodName, 32);
  s.methodIndex = f.I();
}

void FillSweep(PulsedSweep& w, Filler& f) {
  w.mark = 1;
  f.T(w.label, 32);
  w.sweepWord = f.I();
  w.stimIndex = f.I();
  w.sweepCount = f.I();
  w.time = f.R();
  w.timer = f.R();
  for (double& v : w.userParams) v = f.R();
  w.pipettePressure = f.R();
  w.rmsNoise = f.R();
  for (double& v : w.daHoldings) v = f.R();
  w.temperature = f.R();
  w.oldIntSolution = f.I();
  w.oldExtSolution = f.I();
  w.digitalIn = f.S();
  w.digitalOut = f.S();
  w.sweepFlags = f.S();
}

void FillTrace(PulsedTrace& t, Filler& f) {
  t.mark = 1;
  f.T(t.label, 32);
  t.traceCount = f.I();
  t.dataOffset = f.I();
  t.dataPoints = f.I();
  t.dataCRC = static_cast<uint32_t>(f.I());
  t.interleaveSize = f.I();
  t.interleaveSkip = f.I();
  t.averageCount = f.I();
  t.traceWordC = f.I();
  t.leakCount = f.I();
  t.leakTraces = f.I();
  t.dataKind = f.S();
  t.traceFlag = true;
  t.recordingMode = f.B();
  t.amplIndex = static_cast<char>(f.B());
  t.dataFormat = f.B();
  t.traceCode = f.B();
  t.traceKind = f.B();
  t.traceEnumerator = f.I();
  t.daChannel = f.I();
  for (double* d : {&t.dataFactor, &t.integerOffset, &t.timeOffset, &t.zeroOffset, &t.xInterval, &t.xStart,
                    &t.yRange, &t.yOffset, &t.yMin, &t.yMax, &t.holding, &t.bandwidth, &t.pipetteResistance,
                    &t.cellPotential, &t.sealResistance, &t.cSlow, &t.gSeries, &t.rsValue, &t.leakCompensation,
                    &t.membraneConductance, &t.valueA, &t.valueB, &t.valueC, &t.valueD, &t.xPosition,
                    &t.yPosition, &t.zPosition, &t.intSolutionValue, &t.extSolutionValue}) {
    *d = f.R();
  }
  f.T(t.yUnit, 8);
  f.T(t.xUnit, 8);
  t.yRangeValid = true;
  t.adcMode = static_cast<char>(f.B());
  t.sourceNumber = static_cast<int16_t>(f.I() % 30000);
  t.adChannel = f.I();
  t.traceWordA = f.I();
  t.intSolution = f.I();
  t.extSolution = f.I();
  t.traceWordB = f.I();
  f.T(t.intSolutionName, 32);
  f.T(t.extSolutionName, 32);
  t.scaleFactor = t.dataFactor;  // what loading sets
}

class PulsedFileTest : public ::testing::Test {
 protected:
  // `ShownTraces` 0 keeps storing from overwriting the root's trace tables. `glp` false writes
  // checksums of 0. Not writable lets a checksummed file load without the audit-mode refusal.
  void SetUp() override {
    InitModule_PulsedFile();
    dir = ScratchDir_TreeTest();
    path = dir + "data.pul";
    Settings_Setup.ShownTraces = 0;
    State_StimBase.glp = false;
    State_StimBase.handle.writable = false;
    ConvertedMarkers_PulsedFile.clear();
    tree = Fresh();
    Filler f;
    // Each node is created under the previous one, so each level has exactly one record, found as
    // child 1.
    root = Create_Tree(tree, nullptr);
    FillRoot(*static_cast<PulsedRoot*>(root), f);
    group = Create_Tree(tree, root);
    FillGroup(*static_cast<PulsedGroup*>(group), f);
    series = Create_Tree(tree, group);
    FillSeries(*static_cast<PulsedSeries*>(series), f);
    sweep = Create_Tree(tree, series);
    FillSweep(*static_cast<PulsedSweep*>(sweep), f);
    trace = Create_Tree(tree, sweep);
    FillTrace(*static_cast<PulsedTrace*>(trace), f);
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    Shutdown_Tree(loaded);
    Settings_Setup.ShownTraces = 0;
    State_StimBase.glp = false;
    State_StimBase.handle.writable = false;
    RemoveScratch_TreeTest(dir);
  }
  // The loaded tree gets a different heap name from the built one, since both exist at the same
  // time.
  static Tree Fresh(const char* heap = "PulsedTest.VX") {
    return Define_Tree(StrRef::FromC(heap), Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile, FileToRam_PulsedFile,
                       RamToFile_PulsedFile, RecordInit_PulsedFile);
  }
  int32_t Store() { return Store_TreeFiles(StrRef(path), nullptr, tree, true); }
  int32_t Load(const std::string& file) {
    Shutdown_Tree(loaded);
    loaded = Fresh("PulsedLoaded.VX");
    std::array<int32_t, Levels_Pulsed> sizes{};
    int32_t levels = 0;
    lroot = nullptr;
    return Load_TreeFiles(StrRef(file), nullptr, loaded, levels, sizes, lroot);
  }
  // Follows child 1 down `level` times, matching the single chain built in `SetUp`.
  TreeNode Loaded(int32_t level) {
    TreeNode n = lroot;
    for (int32_t l = 0; l < level && n != nullptr; ++l) n = Get_Tree(n, 1);
    return n;
  }
  std::vector<uint8_t> Bytes() { return ReadBytes_TreeTest(path); }
  // Rewrites the whole file with `size` bytes at `at` replaced.
  void Patch(int32_t at, const void* value, std::size_t size) {
    auto bytes = Bytes();
    std::memcpy(bytes.data() + at, value, size);
    WriteBytes_TreeTest(path, bytes);
  }

  std::string dir, path;
  Tree tree = nullptr, loaded = nullptr;
  TreeNode root = nullptr, group = nullptr, series = nullptr, sweep = nullptr, trace = nullptr, lroot = nullptr;
};

TEST_F(PulsedFileTest, EveryRecordRoundTripsInBothByteOrders) {
  ASSERT_EQ(Store(), 0) << Error_Tree;
  const std::vector<uint8_t> written = Bytes();
  const TreeNode originals[] = {root, group, series, sweep, trace};
  ASSERT_EQ(Load(path), 0) << Error_Tree;
  EXPECT_EQ(LoadResult_PulsedFile, 1);
  for (int32_t l = 0; l < Levels_Pulsed; ++l) {
    // Compares the whole RAM record, including fields set only by loading, such as `scaleFactor`.
    EXPECT_EQ(std::memcmp(Loaded(l), originals[l], static_cast<std::size_t>(RamSizes_Pulsed[l])), 0)
        << "level " << l;
  }

  // The other byte order, made by the independent layout of the script.
  const std::string other = dir + "swapped.pul";
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + other);
  const auto swapped = ReadBytes_TreeTest(other);
  ASSERT_EQ(swapped.size(), written.size());
  // The swapped file still begins with these four bytes.
  EXPECT_EQ((std::vector<uint8_t>(swapped.begin(), swapped.begin() + 4)), (std::vector<uint8_t>{'T', 'r', 'e', 'e'}));
  ASSERT_EQ(Load(other), 0) << Error_Tree;
  // 2 marks a file read in the other byte order.
  EXPECT_EQ(LoadResult_PulsedFile, 2);
  for (int32_t l = 0; l < Levels_Pulsed; ++l) {
    EXPECT_EQ(std::memcmp(Loaded(l), originals[l], static_cast<std::size_t>(RamSizes_Pulsed[l])), 0)
        << "level " << l;
  }
  EXPECT_EQ(static_cast<PulsedTrace*>(Loaded(4))->integerOffset,
            static_cast<PulsedTrace*>(trace)->integerOffset);
}

// Text fields are checked against the layout of the independent reader.
TEST_F(PulsedFileTest, TextFieldsSitAtTheirOffsets) {
  ASSERT_EQ(Store(), 0);
  std::string expect;
  // Builds one line per field in the form `level@offset text`, cut at the first zero within the
  // field size. This is the format the script prints for `texts`.
  auto line = [&](int level, int offset, const char* text, std::size_t size) {
    expect += std::to_string(level) + "@" + std::to_string(offset) + " " + std::string(text, strnlen(text, size)) + "\n";
  };
  const auto& r = *static_cast<PulsedRoot*>(root);
  line(0, 8, r.programVersion, 32);
  line(0, 40, r.rootNote, 80);
  line(0, 120, r.rootText, 400);
  const auto& g = *static_cast<PulsedGroup*>(group);
  line(1, 4, g.label, 32);
  line(1, 36, g.text, 80);
  const auto& s = *static_cast<PulsedSeries*>(series);
  line(2, 4, s.label, 32);
  line(2, 36, s.comment, 80);
  line(2, 312, s.methodName, 32);
  line(2, 872, s.userName, 80);
  // Descriptors take 40 bytes each (32 name, 8 unit). User descriptors 0–1 start at 152, series
  // descriptors 0–3 at 952 and 4–7 at 1152, and user descriptors 2–9 at 1408.
  for (int i = 0; i < 2; ++i) line(2, 152 + 40 * i, s.userDescriptors[i].name, 32);
  for (int i = 0; i < 2; ++i) line(2, 152 + 40 * i + 32, s.userDescriptors[i].unit, 8);
  for (int i = 0; i < 4; ++i) line(2, 952 + 40 * i, s.seriesDescriptors[i].name, 32);
  for (int i = 0; i < 4; ++i) line(2, 1152 + 40 * i, s.seriesDescriptors[4 + i].name, 32);
  for (int i = 0; i < 8; ++i) line(2, 1408 + 40 * i, s.userDescriptors[2 + i].name, 32);
  for (int i = 0; i < 8; ++i) line(2, 1408 + 40 * i + 32, s.userDescriptors[2 + i].unit, 8);
  line(3, 4, static_cast<PulsedSweep*>(sweep)->label, 32);
  const auto& t = *static_cast<PulsedTrace*>(trace);
  line(4, 4, t.label, 32);
  line(4, 96, t.yUnit, 8);
  line(4, 120, t.xUnit, 8);
  line(4, 440, t.intSolutionName, 32);
  line(4, 472, t.extSolutionName, 32);
  EXPECT_EQ(RunPython_TreeTest("pulsed_file.py", "texts " + path), expect);
}

TEST_F(PulsedFileTest, UnnamedRangesStayZero) {
  ASSERT_EQ(Store(), 0);
  const auto bytes = Bytes();
  struct Range {
    TreeNode node;
    int32_t from, to;
  };
  // Offsets are relative to each record's file position. The sweep range 118–155 covers the four
  // old sweep markers at 120. The trace range 304–383 covers the ten old trace markers. Both are
  // patched in `OldSweepAndTraceMarkersAreCollected`. Series 444–871 includes the state block at
  // 472, which is zero while the flag is 0.
  const Range ranges[] = {
      {series, 232, 311}, {series, 432, 439}, {series, 444, 871}, {series, 1112, 1115},
      {sweep, 118, 155},  {trace, 304, 383},  {group, 124, 127},  {root, 532, 535},
  };
  for (const Range& r : ranges) {
    const int32_t base = Header_Tree(r.node)->filePosition;
    for (int32_t i = r.from; i <= r.to; ++i) EXPECT_EQ(bytes[base + i], 0) << "level " << GetLevel_Tree(r.node) << " @" << i;
  }
  // And the fields around them are there.
  EXPECT_NE(bytes[Header_Tree(series)->filePosition + 1408], 0);
  // The 96 scan bytes sit at series offset 1312, right before the user descriptors at 1408.
  EXPECT_EQ(std::memcmp(&bytes[Header_Tree(series)->filePosition + 1312], static_cast<PulsedSeries*>(series)->scan.bytes, 96), 0);
}

// Storing replaces the root's version 9 with 1000. It copies the first `ShownTraces` entries of
// both settings tables into the root and leaves the later slots, such as index 5, as they were.
TEST_F(PulsedFileTest, RootIsWrittenAsVersion1000WithTheConfiguredTraceTables) {
  auto* r = static_cast<PulsedRoot*>(root);
  r->version = 9;
  Settings_Setup.ShownTraces = 5;
  for (int k = 0; k < kTraceEntries_Setup; ++k) {
    Settings_Setup.TcEnumerator[k] = static_cast<int16_t>(100 + k);
    Settings_Setup.TcKind[k] = static_cast<int8_t>(k + 1);
  }
  const int16_t sixth = r->traceEnumerators[5];
  ASSERT_EQ(Store(), 0);
  EXPECT_EQ(r->version, 1000);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(r->traceEnumerators[k], 100 + k);
    EXPECT_EQ(r->traceKinds[k], k + 1);
  }
  EXPECT_EQ(r->traceEnumerators[5], sixth);
  int32_t version = 0;
  // The version is the first four bytes of the root record.
  std::memcpy(&version, Bytes().data() + Header_Tree(root)->filePosition, 4);
  EXPECT_EQ(version, 1000);
  // ShownTraces beyond the file's 31 slots touches no more than 31.
  Settings_Setup.ShownTraces = 36;
  r->traceEnumerators[31] = -7;
  ASSERT_EQ(Store(), 0);
  // With 36, copying stops at slot 30 (100 + 30 = 130), and slot 31 keeps −7.
  EXPECT_EQ(r->traceEnumerators[30], 130);
  EXPECT_EQ(r->traceEnumerators[31], -7);
}

TEST_F(PulsedFileTest, VersionQuestions) {
  ASSERT_EQ(Store(), 0);
  const int32_t at = Header_Tree(root)->filePosition;
  struct Case {
    int32_t version;
    bool asked;
    bool yesDefault;
    bool answer;
    int32_t code;
    const char* text;
  };
  // Versions 1000 and 9 load without a question. Versions 10 to 999 are older and default to yes.
  // Versions 8 and 1001 are unknown and default to no. Declining returns −1 with result 3, an
  // alert and an error text. Accepting loads the root with the file's version unchanged.
  const Case cases[] = {
      {1000, false, false, false, 0, ""},
      {9, false, false, false, 0, ""},
      {10, true, true, true, 0, "This is an older \"pul\"-file version (v10).\rLoad anyway?"},
      {999, true, true, false, -1, "This is an older \"pul\"-file version (v999).\rLoad anyway?"},
      {8, true, false, false, -1, "This is an unknown \"pul\"-file version (v8).\rLoad anyway?"},
      {1001, true, false, true, 0, "This is an unknown \"pul\"-file version (v1001).\rLoad anyway?"},
  };
  for (const Case& c : cases) {
    Patch(at, &c.version, 4);
    NotebookCapture_TreeTest ui;
    ui.answers = {c.answer};
    EXPECT_EQ(Load(path), c.code) << c.version;
    ASSERT_EQ(ui.questions.size(), c.asked ? 1u : 0u) << c.version;
    if (c.asked) {
      EXPECT_EQ(ui.questions[0], c.text);
      EXPECT_EQ(ui.questionDefaults[0], c.yesDefault);
    }
    if (c.code != 0) {
      EXPECT_EQ(LoadResult_PulsedFile, 3);
      EXPECT_EQ(ui.alertLines, (std::vector<std::string>{"User cancelled loading wrong version !"}));
      EXPECT_STREQ(Error_Tree, "Tree.LoadRecord: converting file to RAM failed");
    } else {
      EXPECT_EQ(static_cast<PulsedRoot*>(lroot)->version, c.version);
    }
  }
}

TEST_F(PulsedFileTest, OldSweepAndTraceMarkersAreCollected) {
  ASSERT_EQ(Store(), 0);
  // Zero and negative slots are not collected. Collected ones are named by their one-based slot:
  // sweep slots 1 and 3 become "SweepMarker-1" and "SweepMarker-3" with number 0. Trace slot 4
  // (4.25) becomes "TraceMarker-4" with number 4.
  const double sweepMarkers[4] = {12.5, 0, 7, -1};
  const double traceMarkers[10] = {-3, 0, 0, 4.25, 0, 0, 0, 0, 0, 0};
  Patch(Header_Tree(sweep)->filePosition + 120, sweepMarkers, sizeof sweepMarkers);
  Patch(Header_Tree(trace)->filePosition + 304, traceMarkers, sizeof traceMarkers);
  ASSERT_EQ(Load(path), 0);
  ASSERT_EQ(ConvertedMarkers_PulsedFile.size(), 3u);
  EXPECT_STREQ(ConvertedMarkers_PulsedFile[0].text, "SweepMarker-1");
  EXPECT_EQ(ConvertedMarkers_PulsedFile[0].time, 12.5);
  EXPECT_EQ(ConvertedMarkers_PulsedFile[0].number, 0);
  EXPECT_STREQ(ConvertedMarkers_PulsedFile[1].text, "SweepMarker-3");
  EXPECT_EQ(ConvertedMarkers_PulsedFile[1].time, 7.0);
  EXPECT_STREQ(ConvertedMarkers_PulsedFile[2].text, "TraceMarker-4");
  EXPECT_EQ(ConvertedMarkers_PulsedFile[2].number, 4);
  EXPECT_EQ(ConvertedMarkers_PulsedFile[2].kind, 0);
  // Written again, the old fields are zero.
  ConvertedMarkers_PulsedFile.clear();
  // Stores the loaded tree. Loading it again finds nothing, which shows the old marker fields are
  // written as zero.
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, loaded, true), 0);
  ASSERT_EQ(Load(path), 0);
  EXPECT_TRUE(ConvertedMarkers_PulsedFile.empty());
}

TEST_F(PulsedFileTest, EmbeddedStateIsReadOnlyWhenFlagged) {
  ASSERT_EQ(Store(), 0);
  const int32_t at = Header_Tree(series)->filePosition;
  // The state flag is at series offset 124 and the 400-byte state block at 472.
  std::vector<uint8_t> block(400, 0x5A);
  Patch(at + 472, block.data(), block.size());
  for (int32_t flag : {0, -1, 1}) {
    Patch(at + 124, &flag, 4);
    ASSERT_EQ(Load(path), 0);
    const auto* s = static_cast<PulsedSeries*>(Loaded(2));
    // Only flag 1 reads the block. Flags 0 and −1 leave the state zero.
    EXPECT_EQ(s->amplState.bytes[0], flag > 0 ? 0x5A : 0) << flag;
    EXPECT_EQ(s->amplState.bytes[399], flag > 0 ? 0x5A : 0) << flag;
    // The RAM state is longer than the 400 bytes in the file, and the extra bytes stay zero.
    EXPECT_EQ(s->amplState.bytes[400], 0);
  }
}

// An embedded state of a file of the other byte order: the YMP layout is
// turned into host order; another layout is kept as read and marked, so that
// it is never written as if it were in host order.
TEST_F(PulsedFileTest, EmbeddedStateOfTheOtherByteOrder) {
  ASSERT_EQ(Store(), 0);
  const int32_t at = Header_Tree(series)->filePosition;
  std::vector<uint8_t> block(400);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  // The "YMP" layout header. In the next test, byte 371 selects the variant.
  std::memcpy(block.data(), "YMP_v9\0\0", 8);
  block[371] = 0;
  const int32_t flag = 1;
  Patch(at + 124, &flag, 4);
  Patch(at + 472, block.data(), block.size());
  const std::string other = dir + "swapped.pul";
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + other);
  ASSERT_EQ(Load(other), 0) << Error_Tree;
  const auto* s = static_cast<PulsedSeries*>(Loaded(2));
  // After the swap, the loaded state equals the block as it was built, and the flag byte is 0.
  EXPECT_EQ(std::memcmp(s->amplState.bytes, block.data(), block.size()), 0);
  EXPECT_EQ(s->amplState.bytes[kOtherOrderFlag_PulsedFile], 0);

  std::memcpy(block.data(), "KELO", 4);
  Patch(at + 472, block.data(), block.size());
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + other);
  ASSERT_EQ(Load(other), 0) << Error_Tree;
  s = static_cast<PulsedSeries*>(Loaded(2));
  EXPECT_EQ(std::memcmp(s->amplState.bytes, block.data(), block.size()), 0);
  // With an unknown layout the flag byte is 1.
  EXPECT_EQ(s->amplState.bytes[kOtherOrderFlag_PulsedFile], 1);
}

// A file of the other byte order stored again (in the host's order) keeps
// the embedded state and the scan block it was read with: the bytes are
// those of the file before the independent script swapped it. A state of a
// layout unknown here cannot be turned back, and the store is refused.
TEST_F(PulsedFileTest, EmbeddedStateAndScanBlockOfTheOtherByteOrderAreStoredAgain) {
  std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes, "SCM\0", 4);
  ASSERT_EQ(Store(), 0);
  const int32_t at = Header_Tree(series)->filePosition;
  std::vector<uint8_t> block(400);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  std::memcpy(block.data(), "YMP_v9\0\0", 8);
  block[371] = 1;  // four 32-bit reals at 80
  const int32_t flag = 1;
  Patch(at + 124, &flag, 4);
  Patch(at + 472, block.data(), block.size());
  // The file in host order, before the script makes the swapped copy.
  const std::vector<uint8_t> original = Bytes();
  const std::string other = dir + "swapped.pul";
  const std::string again = dir + "again.pul";
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + other);
  ASSERT_EQ(Load(other), 0) << Error_Tree;
  ASSERT_EQ(LoadResult_PulsedFile, 2);
  ASSERT_EQ(Store_TreeFiles(StrRef(again), nullptr, loaded, true), 0) << Error_Tree;
  const std::vector<uint8_t> stored = ReadBytes_TreeTest(again);
  ASSERT_EQ(stored.size(), original.size());
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + at + 472, stored.begin() + at + 872),
            std::vector<uint8_t>(original.begin() + at + 472, original.begin() + at + 872));
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + at + 1312, stored.begin() + at + 1408),
            std::vector<uint8_t>(original.begin() + at + 1312, original.begin() + at + 1408));
  // Beyond the two blocks, the whole file comes out identical.
  EXPECT_EQ(stored, original);

  std::memcpy(block.data(), "KELO", 4);
  Patch(at + 472, block.data(), block.size());
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + other);
  ASSERT_EQ(Load(other), 0) << Error_Tree;
  NotebookCapture_TreeTest ui;
  // A state of unknown layout read from the other byte order makes the store fail with an alert.
  EXPECT_NE(Store_TreeFiles(StrRef(again), nullptr, loaded, true), 0);
  ASSERT_FALSE(ui.alertLines.empty());
  EXPECT_EQ(ui.alertLines.back(),
            "Amplifier state of a file of the other byte order in an unknown layout: the file is not written.");
  EXPECT_EQ(ReadBytes_TreeTest(again), stored) << "the file stored before is left as it was";
}

TEST_F(PulsedFileTest, ChecksumsOnlyInAuditModeAndRefusedForWritingWithout) {
  // Outside audit mode records carry 0.
  ASSERT_EQ(Store(), 0);
  uint32_t crc = 1;
  // The sweep's checksum field is at offset 156.
  std::memcpy(&crc, Bytes().data() + Header_Tree(sweep)->filePosition + 156, 4);
  EXPECT_EQ(crc, 0u);

  State_StimBase.glp = true;
  ASSERT_EQ(Store(), 0);
  auto bytes = Bytes();
  const int32_t at = Header_Tree(trace)->filePosition;
  // The trace's checksum is at offset 276. It is computed over the 512-byte record with that field
  // zeroed, so the test zeroes it in the copy before recomputing.
  std::memcpy(&crc, bytes.data() + at + 276, 4);
  std::vector<uint8_t> image(bytes.begin() + at, bytes.begin() + at + 512);
  std::memset(image.data() + 276, 0, 4);
  EXPECT_EQ(crc, static_cast<uint32_t>(Checksum32_VectorInt(image.data(), 512)));
  EXPECT_NE(crc, 0u);
  ASSERT_EQ(Load(path), 0) << Error_Tree;

  // A changed byte is found; the user decides.
  bytes[at + 40] ^= 1;
  WriteBytes_TreeTest(path, bytes);
  {
    NotebookCapture_TreeTest ui;
    ui.answers = {false};
    EXPECT_EQ(Load(path), -1);
    ASSERT_EQ(ui.questions.size(), 1u);
    // The record is named by its path in the tree, one position per level.
    EXPECT_EQ(ui.questions[0], "CRC error in \"PulsedTree_2_1_1_1_1\". \r\rLoad it anyway?");
    EXPECT_EQ(ui.alertLines.back(), "Loading Pulsed Tree: CRC error !");
  }
  {
    NotebookCapture_TreeTest ui;
    ui.answers = {true};
    EXPECT_EQ(Load(path), 0);
  }
  // Without audit mode: read-only opens accept it, writable ones refuse.
  State_StimBase.glp = false;
  {
    NotebookCapture_TreeTest ui;
    // Outside audit mode, a read-only load of a checksummed file passes silently. A writable load
    // is refused with one alert and one beep.
    EXPECT_EQ(Load(path), 0);
    EXPECT_TRUE(ui.alerts.empty());
    State_StimBase.handle.writable = true;
    EXPECT_EQ(Load(path), -1);
    EXPECT_EQ(ui.alerts.back(), "Files with GLP protection cannot be modified by programs without GLP support.");
    EXPECT_EQ(ui.beeps, 1);
  }
}

}  // namespace
