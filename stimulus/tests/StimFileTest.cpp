/*
 * Checks the stimulus pool file format against an independent Python reader and writer, and checks
 * the per-record conversion FileToRam_StimFile on byte images written by hand. SetUp installs UI
 * hooks that collect every written line in `lines` and every yes/no prompt in `questions`, and
 * each prompt returns yesNoAnswer. TearDown puts back empty hooks and clears glp. Fill builds one
 * populated pool with two sequences. Each test that converts single records calls
 * InitModule_StimFile first, and it passes the record level (0 root, 2 channel, 3 segment) with
 * that level's file block size.
 */
#include "base/Bytes.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled by both the writeLine and writeAlertLine hooks; tests read lines.back() for the last
// message the loader wrote.
std::vector<std::string> lines;
// Each prompt text gets " [Yes]" or " [No]" appended for its default, so one string checks both
// the wording and the offered default.
std::vector<std::string> questions;
// Returned by every prompt; the tests that expect a refusal set it to false first.
bool yesNoAnswer = false;

class StimFileTest : public ::testing::Test {
 protected:
  // The captured text is cleared before the hooks go in, so output from an earlier test cannot
  // satisfy a later expectation.
  void SetUp() override {
    lines.clear();
    questions.clear();
    UiHooks_Tree h{};
    h.writeLine = [](StrRef t) { lines.emplace_back(t.view()); };
    h.writeAlertLine = [](StrRef t) { lines.emplace_back(t.view()); };
    h.yesNo = [](StrRef t, bool yesIsDefault) {
      questions.emplace_back(std::string(t.view()) + (yesIsDefault ? " [Yes]" : " [No]"));
      return yesNoAnswer;
    };
    InstallUiHooks_TreeHooks(h);
    // The checksum test switches glp on; it is reset here and in TearDown so no other test reads
    // or writes checksums.
    State_StimBase.glp = false;
  }
  void TearDown() override {
    InstallUiHooks_TreeHooks(UiHooks_Tree{});
    State_StimBase.glp = false;
  }

  // A pool with one of everything a reader could get wrong.
  static void Fill(TestPool_Stim& pool) {
    StimRootRecord& root = pool.Root();
    // Params 3 and 79, name 9 and the root text sit at different points of the root record. If the
    // reader gets one bank or offset wrong, at least one dump line misses.
    root.params[3] = 0.125;
    root.params[79] = -2.5;  // last of bank 7
    std::strcpy(root.paramNames[9], "tenth");
    std::strcpy(root.rootText, "pool text");
    // Sample interval 2e-5 and 7 sweeps; the dump reports them as SampleInterval and NumberSweeps.
    StimulationRecord& s = pool.AddSequence("Alpha", 2e-5, 7);
    s.gapFree = true;
    s.leakCompMode = 1;
    s.usesChirp = true;
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    std::strcpy(c.buildInstruction, "STIMSWP(1,3-5)");
    c.squareIncrement = 0.003;
    c.chirpCount1 = 17;
    c.chirpAmplitude = 0.02;
    // The dump prints StimFlags in hex, so this value appears there as "8022".
    c.stimFlags = 0x8022;
    c.digitalBit = 5;
    c.extInt = -9;
    // The dump reports the Ramp class as Class 1.
    StimSegmentRecord& g = pool.AddSegment(pool.Channel(1, 1), -0.08, 0.004, SegmentClass::Ramp);
    g.scanRate = 12.5;
    g.voltageIncMode = 11;
    // A second, mostly default sequence. It brings the tree to 7 records: the root, 2 sequences, 2
    // channels and 2 segments. The byte-order test counts exactly this number.
    pool.AddSequence("Beta", 1e-4, 1);
    pool.AddChannel(pool.Sequence(2));
    pool.AddSegment(pool.Channel(2, 1), 0.0, 0.01);
  }
};

// Formats the raw 64-bit pattern of a double as 16 hex digits. The dump is compared bit for bit,
// with no decimal rounding. The buffer holds the 16 digits plus the terminating NUL.
std::string Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(u));
  return text;
}

TEST_F(StimFileTest, APoolWeStoreIsReadByTheIndependentReader) {
  TempFolder_Stim dir;
  TestPool_Stim pool;
  Fill(pool);
  const std::string path = dir.Path("pool.pgf");
  // Store_TreeFiles returns 0 on success; the test stops there if the file was not written.
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, PgfPoolTree_PgfBase, true), 0);
  const std::string dump = RunPython_StimTest("pgf_file.py", "dump " + path);
  for (const std::string& line :
       {std::string("root Version 1000"), "root Params3 " + Bits(0.125), "root Params79 " + Bits(-2.5),
        std::string("root ParamNames9 tenth"), std::string("root RootText pool text"), std::string("seq 1 EntryName Alpha"),
        "seq 1 SampleInterval " + Bits(2e-5), std::string("seq 1 NumberSweeps 7"), std::string("seq 1 GapFree 1"),
        std::string("seq 1 LeakCompMode 1"), std::string("seq 1 UsesChirp 1"),
        std::string("chan 1.1 BuildInstruction STIMSWP(1,3-5)"), "chan 1.1 SquareIncrement " + Bits(0.003),
        std::string("chan 1.1 ChirpCount1 17"), std::string("chan 1.1 StimFlags 8022"),
        std::string("chan 1.1 DigitalBit 5"), std::string("chan 1.1 ExtInt -9"), std::string("chan 1.1 LayoutMarker 1"),
        "seg 1.1.1 Voltage " + Bits(-0.08), "seg 1.1.1 ScanRate " + Bits(12.5), std::string("seg 1.1.1 Class 1"),
        std::string("seg 1.1.1 VoltageIncMode 11"), std::string("seq 2 EntryName Beta")})
    EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line;
}

TEST_F(StimFileTest, AFixtureOfTheOtherByteOrderLoadsWithTheSameSequences) {
  TempFolder_Stim dir;
  const std::string native = dir.Path("native.pgf");
  const std::string swapped = dir.Path("swapped.pgf");
  {
    TestPool_Stim pool;
    Fill(pool);
    ASSERT_EQ(Store_TreeFiles(StrRef(native), nullptr, PgfPoolTree_PgfBase, true), 0);
  }
  RunPython_StimTest("pgf_file.py", "swap " + native + " " + swapped);
  // The swap must really have produced a big-endian file, otherwise the test would compare the
  // native file with itself.
  ASSERT_EQ(RunPython_StimTest("pgf_file.py", "dump " + swapped).substr(0, 8), "order=be");

  Tree a = nullptr, b = nullptr;
  TreeNode ra = nullptr, rb = nullptr;
  ASSERT_TRUE(LoadPgfTree_PgfPool(StrRef(native), "A.VX", a, ra, false, true, false));
  // LoadResult_StimFile is 1 for the native order and 2 after a swap; the swap also writes the
  // notebook line checked below.
  EXPECT_EQ(LoadResult_StimFile, 1);
  ASSERT_TRUE(LoadPgfTree_PgfPool(StrRef(swapped), "B.VX", b, rb, false, true, false));
  EXPECT_EQ(LoadResult_StimFile, 2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " \".pgf\"-file swapped. "), lines.end());
  // Every record, field by field, the same in memory.
  int32_t records = 0;
  // A generic lambda cannot name itself, so it takes itself as `self` in order to recurse through
  // the tree depth first.
  auto compare = [&](auto& self, TreeNode na, TreeNode nb) -> void {
    const int32_t level = GetLevel_Tree(na);
    ASSERT_EQ(level, GetLevel_Tree(nb));
    // The whole in-memory record of the level's RAM size must match byte for byte. A field that
    // was swapped wrongly, or not swapped at all, shows up here.
    EXPECT_EQ(std::memcmp(na, nb, static_cast<std::size_t>(RamSizes_Stim[level])), 0)
        << "record " << records << " level " << level;
    ++records;
    // Child counts are compared before the walk, because Child_Stim indexes run from 1 to
    // Count_Stim on both trees.
    ASSERT_EQ(Count_Stim(na), Count_Stim(nb));
    for (int32_t i = 1; i <= Count_Stim(na); ++i) self(self, Child_Stim(na, i), Child_Stim(nb, i));
  };
  compare(compare, ra, rb);
  EXPECT_EQ(records, 7);
  // Text fields must come through the swap unchanged.
  EXPECT_STREQ(AsChannel_Stim(Child_Stim(Child_Stim(rb, 1), 1))->buildInstruction, "STIMSWP(1,3-5)");
  Shutdown_Tree(a);
  Shutdown_Tree(b);
}

TEST_F(StimFileTest, APoolWrittenByTheIndependentWriterLoadsWithItsSequences) {
  TempFolder_Stim dir;
  const std::string path = dir.Path("script.pgf");
  // The Python script writes a big-endian pool, so loading reports 2 just as a swapped file does.
  RunPython_StimTest("pgf_file.py", "make-be " + path);
  Tree tree = nullptr;
  TreeNode root = nullptr;
  ASSERT_TRUE(LoadPgfTree_PgfPool(StrRef(path), "Script.VX", tree, root, false, true, false));
  EXPECT_EQ(LoadResult_StimFile, 2);
  ASSERT_EQ(Count_Stim(root), 2);
  EXPECT_STREQ(AsRoot_Stim(root)->paramNames[9], "p10");
  const StimulationRecord& ramp = *AsStimulation_Stim(Child_Stim(root, 1));
  EXPECT_STREQ(ramp.entryName, "Ramp");
  EXPECT_EQ(ramp.sampleInterval, 1e-4);
  EXPECT_EQ(ramp.numberSweeps, 3);
  TreeNode channel = Child_Stim(Child_Stim(root, 1), 1);
  EXPECT_STREQ(AsChannel_Stim(channel)->adcUnit, "A");
  // The second segment of the first channel is a ramp from 0.04 V that grows 0.01 V a sweep and
  // lasts 0.02 s.
  const StimSegmentRecord& step = *AsSegment_Stim(Child_Stim(channel, 2));
  EXPECT_EQ(step.segClass, static_cast<uint8_t>(SegmentClass::Ramp));
  EXPECT_EQ(step.voltage, 0.04);
  EXPECT_EQ(step.voltageIncrement, 0.01);
  EXPECT_EQ(step.duration, 0.02);
  const StimChannelRecord& digital = *AsChannel_Stim(Child_Stim(Child_Stim(root, 2), 1));
  EXPECT_STREQ(AsStimulation_Stim(Child_Stim(root, 2))->entryName, "Digital");
  EXPECT_EQ(digital.stimOutputKind, 3);
  EXPECT_EQ(digital.digitalBit, 3);
  Shutdown_Tree(tree);
}

// File images of single records, written by hand from the layout.
struct Image {
  // The buffer is zeroed and is as large as the root block, the largest block converted here. Int
  // and Real store native-order values at byte offsets of the file layout.
  alignas(8) uint8_t bytes[1144] = {};
  void Int(int32_t offset, int32_t v) { std::memcpy(bytes + offset, &v, 4); }
  void Real(int32_t offset, double v) { std::memcpy(bytes + offset, &v, 8); }
};

// In a version 9 root, the int at 44 selects whether extended parameters follow, and params[0] is
// at 48. With 0 the bytes at 580 hold the checksum, so params[10] stays 0. With 1 the same 99.0 is
// read as params[10].
TEST_F(StimFileTest, VersionNineRootWithoutExtendedParametersEndsAt580) {
  InitModule_StimFile();
  Image image;
  image.Int(0, 9);
  image.Int(44, 0);
  image.Real(48, 1.5);
  image.Real(580, 99.0);  // the checksum's place, not bank 1
  // FileToRam_StimFile converts in place, so each run works on a fresh, aligned copy that is then
  // read as a StimRootRecord.
  alignas(16) uint8_t record[1144];
  std::memcpy(record, image.bytes, sizeof record);
  ASSERT_TRUE(FileToRam_StimFile(record, 0, 1144, false));
  auto& root = *reinterpret_cast<StimRootRecord*>(record);
  EXPECT_EQ(root.params[0], 1.5);
  EXPECT_EQ(root.params[10], 0.0);
  // The `root` reference stays valid because the second conversion rewrites the same buffer.
  image.Int(44, 1);
  std::memcpy(record, image.bytes, sizeof record);
  ASSERT_TRUE(FileToRam_StimFile(record, 0, 1144, false));
  EXPECT_EQ(root.params[10], 99.0);
}

struct VersionCase {
  int32_t version;
  std::string question;  // empty: accepted without asking
};

class RootVersion : public StimFileTest, public ::testing::WithParamInterface<VersionCase> {};

// Only the version at offset 0 is set. Versions 1000 and 9 load without a prompt. For the others a
// single prompt appears, and refusing it fails the load, writes the cancel line and sets
// LoadResult_StimFile to 3.
TEST_P(RootVersion, AsksAboutVersionsOtherThan9And1000) {
  InitModule_StimFile();
  // Every prompt in this test is refused.
  yesNoAnswer = false;
  Image image;
  image.Int(0, GetParam().version);
  alignas(16) uint8_t record[1144];
  std::memcpy(record, image.bytes, sizeof record);
  const bool loaded = FileToRam_StimFile(record, 0, 1144, false);
  if (GetParam().question.empty()) {
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(questions.empty());
    return;
  }
  EXPECT_FALSE(loaded);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], GetParam().question);
  EXPECT_EQ(lines.back(), "User cancelled loading wrong version !");
  EXPECT_EQ(LoadResult_StimFile, 3);
}

// The expected questions use "\r" as the line break. Version 950 is called older and offered Yes
// by default; versions 8 and 1001 are unknown and offered No.
INSTANTIATE_TEST_SUITE_P(
    Versions, RootVersion,
    ::testing::Values(VersionCase{1000, ""}, VersionCase{9, ""},
                      VersionCase{8, "This is an unknown \"pgf\"-file version (v8).\rLoad anyway? [No]"},
                      VersionCase{950, "This is an older \"pgf\"-file version (v950).\rLoad anyway? [Yes]"},
                      VersionCase{1001, "This is an unknown \"pgf\"-file version (v1001).\rLoad anyway? [No]"}));

// A channel block of 400 bytes in the older layout, whose conversion the expectations below show.
// Leak hold mode 3 becomes 2, the sine amplitude becomes both the chirp and the square positive
// amplitude, and the lock-in count becomes chirpCount1. The instruction text must be read only
// after the layout is settled.
TEST_F(StimFileTest, OlderChannelLayoutIsConvertedBeforeItsInstructionIsRead) {
  InitModule_StimFile();
  Image image;
  // 11 bytes include the terminating NUL.
  std::memcpy(image.bytes + 216, "STIMSWP(2)", 11);  // a text character in the layout byte
  image.Real(104, 0.005);                           // sine amplitude; no chirp amplitude
  image.Int(160, 3);                                // lock-in count 1
  image.bytes[72] = 3;                              // leak hold mode of older records
  alignas(16) uint8_t record[1144];
  std::memcpy(record, image.bytes, sizeof record);
  ASSERT_TRUE(FileToRam_StimFile(record, 2, 400, false));
  const auto& c = *reinterpret_cast<StimChannelRecord*>(record);
  EXPECT_STREQ(c.buildInstruction, "STIMSWP(2)");
  EXPECT_EQ(c.leakHoldMode, 2);
  EXPECT_EQ(c.chirpAmplitude, 0.005);
  EXPECT_EQ(c.chirpCount1, 3);
  EXPECT_EQ(c.squarePosAmplitude, 0.005);
}

// A segment block of 80 bytes keeps its checksum at offset 68. With glp off RamToFile_StimFile
// stores 0 there. With glp on it stores Checksum_StimFile of the block, and the load checks it.
TEST_F(StimFileTest, ChecksumsAreWrittenAndTestedOnlyInAuditMode) {
  InitModule_StimFile();
  StimSegmentRecord seg{};
  seg.duration = 0.01;
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_StimFile(&seg, 3, image));
  uint32_t stored = 0;
  std::memcpy(&stored, static_cast<uint8_t*>(image) + 68, 4);
  EXPECT_EQ(stored, 0u);

  State_StimBase.glp = true;
  ASSERT_TRUE(RamToFile_StimFile(&seg, 3, image));
  alignas(16) uint8_t record[1144] = {};
  // The image is copied into a zeroed, aligned buffer, and each load gets its own copy, so
  // `record` stays intact to be damaged later.
  std::memcpy(record, image, 80);
  std::memcpy(&stored, record + 68, 4);
  EXPECT_EQ(stored, Checksum_StimFile(record, 80, 68, false));
  EXPECT_NE(stored, 0u);
  alignas(16) uint8_t copy[1144];
  std::memcpy(copy, record, sizeof copy);
  EXPECT_TRUE(FileToRam_StimFile(copy, 3, 80, false));
  EXPECT_TRUE(questions.empty());

  // Flipping one bit of the stored duration must make the checksum test fail. With the prompt
  // refused, the load fails and writes the CRC line.
  record[40] ^= 1;  // damage the duration
  yesNoAnswer = false;
  std::memcpy(copy, record, sizeof copy);
  EXPECT_FALSE(FileToRam_StimFile(copy, 3, 80, false));
  ASSERT_EQ(questions.size(), 1u);
  // rfind(prefix, 0) == 0 is a starts-with test, so the rest of the prompt text is not fixed.
  EXPECT_EQ(questions[0].rfind("CRC error in \"StimTree_", 0), 0u) << questions[0];
  EXPECT_EQ(lines.back(), "Loading Stim Tree: CRC error !");
}

TEST_F(StimFileTest, IllegalLevelIsRefused) {
  InitModule_StimFile();
  alignas(16) uint8_t record[1144] = {};
  // Only levels 0 to 3 are defined; level 4 fails and writes the fatal line.
  EXPECT_FALSE(FileToRam_StimFile(record, 4, 80, false));
  EXPECT_EQ(lines.back(), "Fatal error: Illegal Stim.Tree level!");
  // A negative level has block size 0; a channel block is 400 bytes.
  EXPECT_EQ(FileBlockSize_StimFile(-1), 0);
  EXPECT_EQ(FileBlockSize_StimFile(2), 400);
}

}  // namespace
