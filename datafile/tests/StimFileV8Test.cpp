/*
 * Loads stimulus files written by a Python fixture script in both byte orders and checks the
 * decoded fields, the trigger blocks, the alerts and the load result. Version 8 files and older
 * version 6 and 7 files are covered. Every load goes through LoadPgf, which replaces the tree of
 * the previous load, so `root` always belongs to the latest file. One test stores a loaded tree
 * and loads it again to check that a trigger's high code byte survives. Another calls the record
 * converter directly with a level it must refuse.
 */
#include "datafile/Convert8to9.h"
#include "datafile/StimFileV8.h"
#include "datafile/tests/V8TestSupport.h"
#include "tree/TreeFiles.h"

#include <bit>
#include <fstream>
#include <iterator>

namespace {

class StimFileV8Test : public V8TreeTest {
 protected:
  // LoadWith shuts down any earlier tree, defines a fresh one with the 8-to-9 stimulus definition
  // and loads into it. It returns 0 on success; otherwise Error_Tree holds the message that the
  // assertions print.
  int32_t LoadPgf(const std::string& path) { return LoadWith(DefineStimTreeV8_Convert8to9, path); }
};

// One expected trigger: the fixture file, the index into the stimulation's `triggers` array, and
// the values that entry must hold after loading.
struct TriggerCase {
  const char* file;
  int32_t index;
  int16_t segment;
  double time, duration, amplitude;
  uint16_t low, high;
};

// Trigger blocks at 120, 148 and 176 in version 8; at 120, 138 and 156 with
// no amplitude and no output code in version 6.
TEST_F(StimFileV8Test, ReadsTheTriggerBlocksOfEachLayout) {
  // The Old6 rows expect 0 for both code bytes, since the version 6 trigger block has no output
  // code.
  const TriggerCase cases[] = {
      {"Cell1.pgf", 0, 2, 0.002, 0.001, 5.0, 3, 0x12},
      {"Cell1.pgf", 1, 1, 0.0, 0.0005, 2.0, 7, 0},
      {"Cell1.pgf", 2, 0, 0.0, 0.0, 0.0, 1, 0},
      {"Old6.pgf", 0, 1, 0.001, 0.0002, 5.0, 0, 0},
      {"Old6.pgf", 1, 2, 0.002, 0.0002, 5.0, 0, 0},
      {"Old6.pgf", 2, 3, 0.003, 0.0002, 5.0, 0, 0},
  };
  // '<' asks the script for little-endian fixtures and '>' for big-endian ones, each in a
  // sub-folder of its own.
  for (char order : {'<', '>'}) {
    const std::string fixtures = Fixtures(order);
    for (const TriggerCase& c : cases) {
      SCOPED_TRACE(std::string(1, order) + c.file + " trigger " + std::to_string(c.index));
      // The file is loaded again for every case; each load replaces the tree, so `t` never refers
      // to an earlier load.
      ASSERT_EQ(LoadPgf(fixtures + c.file), 0) << Error_Tree;
      const TriggerV8& t = AsStimulationV8(Get_Tree(root, 1)).triggers[c.index];
      EXPECT_EQ(t.segment, c.segment);
      EXPECT_DOUBLE_EQ(t.time, c.time);
      EXPECT_DOUBLE_EQ(t.duration, c.duration);
      EXPECT_DOUBLE_EQ(t.amplitude, c.amplitude);
      EXPECT_EQ(t.codeLow, c.low);
      EXPECT_EQ(t.codeHigh, c.high);
    }
  }
}

TEST_F(StimFileV8Test, ReadsVersion8StimulationsInEitherByteOrder) {
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    // `swapped` is true when the file order differs from the host's. For example, '>' on a
    // little-endian host gives true and expects result 2, while a matching order expects 1.
    const bool swapped = (order == '>') != (std::endian::native == std::endian::big);
    ASSERT_EQ(LoadPgf(Fixtures(order) + "Cell1.pgf"), 0) << Error_Tree;
    EXPECT_EQ(LoadResult_StimFileV8, swapped ? 2 : 1);
    EXPECT_EQ(static_cast<StimRootV8*>(root)->version, 8);
    // The root holds two stimulations. The second one is checked only for its scan-rate flag at
    // the end.
    ASSERT_EQ(Entries_Tree(root), 2);
    const StimulationV8& s = AsStimulationV8(Get_Tree(root, 1));
    EXPECT_STREQ(s.entryName, "IV");
    EXPECT_DOUBLE_EQ(s.sampleInterval, 1.0e-4);
    EXPECT_EQ(s.numberSweeps, 3);
    EXPECT_EQ(s.numberLeaks, 2);
    EXPECT_EQ(s.numberTriggers, 2);
    EXPECT_EQ(s.relevantY, 3);
    EXPECT_EQ(s.incrementMode, 2);
    EXPECT_EQ(s.adChannelsRecorded, 2);
    EXPECT_STREQ(s.unit2, "V");
    EXPECT_DOUBLE_EQ(s.reversalPotential, 0.05);
    EXPECT_EQ(s.lockInCyclesToSkip, 4);
    EXPECT_EQ(s.clampMode, 1);
    EXPECT_EQ(s.adChannelsSampled, 2);
    EXPECT_EQ(s.adChannel2Copy, 1);
    // The first stimulation holds four segments. The third one is of class ConstantNotStored.
    ASSERT_EQ(Entries_Tree(Get_Tree(root, 1)), 4);
    const SegmentV8& seg = AsSegmentV8(Get_Tree(Get_Tree(root, 1), 2));
    EXPECT_DOUBLE_EQ(seg.voltage, -0.08);
    EXPECT_DOUBLE_EQ(seg.voltageIncrement, 0.02);
    EXPECT_EQ(AsSegmentV8(Get_Tree(Get_Tree(root, 1), 3)).segClass, SegmentClassV8::ConstantNotStored);
    EXPECT_EQ(AsStimulationV8(Get_Tree(root, 2)).flags, ScanRates_StimFlagsV8);
  }
}

TEST_F(StimFileV8Test, ReadsTheOlderStimulationOfVersion6WithItsDefaults) {
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    // Alerts are cleared for each byte order, so the count of one covers only this load.
    cap.alerts.clear();
    ASSERT_EQ(LoadPgf(Fixtures(order) + "Old6.pgf"), 0) << Error_Tree;
    ASSERT_EQ(cap.alerts.size(), 1u);
    // No answer is queued in `cap.yesNo`, so the hook answers with the question's default button,
    // and the load goes on.
    EXPECT_EQ(cap.alerts[0], "This is an older \"pgf\"-file version (v6).\rLoad anyway?");
    EXPECT_EQ(static_cast<StimRootV8*>(root)->version, 8);
    const StimulationV8& s = AsStimulationV8(Get_Tree(root, 1));
    EXPECT_STREQ(s.entryName, "Step6");
    EXPECT_EQ(s.numberTriggers, 1);
    EXPECT_EQ(s.adWriteCode, 2);
    EXPECT_EQ(s.incrementMode, 4);
    EXPECT_EQ(s.pageWidthPoints, 222);
    EXPECT_EQ(s.maxSweepPoints, 222);
    EXPECT_EQ(s.adChannelsRecorded, 2);
    EXPECT_EQ(s.voltageMode, 1);
    EXPECT_EQ(s.daChannel, 3);
    EXPECT_EQ(s.adChannel1, 6);
    EXPECT_EQ(s.adChannel2, 0);
    EXPECT_STREQ(s.unit1, "A");
    EXPECT_STREQ(s.unit2, "V");
    EXPECT_DOUBLE_EQ(s.lockIn1, 1.0);
    EXPECT_EQ(s.holdingMode, 0);
    EXPECT_EQ(s.adChannelsSampled, 0);
  }
}

TEST_F(StimFileV8Test, Version7LoadsSilentlyAndReadsBackAsVersion8) {
  std::ifstream in(Fixtures('<') + "Cell1.pgf", std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  // Magic, level count, three sizes: the root starts at byte 20.
  bytes[20] = 7;
  std::ofstream(Path("v7.pgf"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(LoadPgf(Path("v7.pgf")), 0);
  // Unlike version 6, version 7 raises no question.
  EXPECT_TRUE(cap.alerts.empty());
  EXPECT_EQ(static_cast<StimRootV8*>(root)->version, 8);
  EXPECT_EQ(LoadResult_StimFileV8, 1);  // the stimulations were converted after the root
}

TEST_F(StimFileV8Test, OutputCodesKeepTheirHighByteThroughStoreAndLoad) {
  ASSERT_EQ(LoadPgf(Fixtures('>') + "Cell1.pgf"), 0);
  // The fixture stores 0 as trigger 2's high byte, so 0xAB can only come back through the store
  // and the reload. Trigger 0 must keep its fixture codes 3 and 0x12.
  AsStimulationV8(Get_Tree(root, 1)).triggers[2].codeHigh = 0xAB;
  ASSERT_EQ(Store_TreeFiles(StrRef(std::string_view(Path("out.pgf"))), nullptr, tree, true), 0) << Error_Tree;
  ASSERT_EQ(LoadPgf(Path("out.pgf")), 0);
  const StimulationV8& s = AsStimulationV8(Get_Tree(root, 1));
  EXPECT_EQ(s.triggers[0].codeLow, 3);
  EXPECT_EQ(s.triggers[0].codeHigh, 0x12);
  EXPECT_EQ(s.triggers[2].codeHigh, 0xAB);
  EXPECT_EQ(s.triggers[2].codeLow, 1);
  EXPECT_DOUBLE_EQ(s.triggers[1].amplitude, 2.0);
}

TEST_F(StimFileV8Test, RefusesAnIllegalLevel) {
  // A zeroed record aligned to 8 bytes. Level 3 is refused before any of its contents matter.
  alignas(8) uint8_t record[512] = {};
  EXPECT_FALSE(FileToRam_StimFileV8(record, 3, 0, false));
  // Result 3 marks the refusal, next to 1 and 2 for loads in host order and in swapped order.
  EXPECT_EQ(LoadResult_StimFileV8, 3);
  EXPECT_TRUE(cap.Saw("Fatal error: Illegal StimV8.Tree level!"));
}

}  // namespace
