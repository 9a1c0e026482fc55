/*
 * Loads version-8 pulsed trees from fixture files in both byte orders and checks the decoded
 * fields, the question asked for each other version number, storing a loaded tree and reading it
 * back, and the refusal of a tree level that does not exist. Version tests read a big-endian
 * fixture, patch the version in its root record, write the copy to the scratch folder and load
 * that copy. Before each load, the tests clear the captured alerts they inspect, because one run
 * of the fixture keeps appending to them.
 */
#include "datafile/Convert8to9.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/tests/V8TestSupport.h"
#include "base/Strings.h"
#include "tree/TreeFiles.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class PulsedFileV8Test : public V8TreeTest {
 protected:
  // Returns the load status, where zero means the tree loaded; the tests then read the loaded
  // root.
  int32_t LoadPul(const std::string& path) { return LoadWith(DefinePulsedTreeV8_Convert8to9, path); }
};

// An empty or missing file gives an empty vector: the stream fails and the first iterator already
// equals the end iterator.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the file or truncates an existing one, then writes every byte.
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The root record starts after magic, level count and four sizes.
constexpr std::size_t kRootAt = 24;

// Writes the 16-bit version into the first two bytes of the root record, in the byte order of the
// file. For example, version 9 in a big-endian file gives 0 at byte 24 and 9 at byte 25; in a
// little-endian file the two bytes trade places.
void PutVersion(std::vector<char>& bytes, int16_t version, bool bigEndian) {
  bytes[kRootAt + (bigEndian ? 1 : 0)] = static_cast<char>(version & 0xFF);
  bytes[kRootAt + (bigEndian ? 0 : 1)] = static_cast<char>((version >> 8) & 0xFF);
}

TEST_F(PulsedFileV8Test, ReadsVersion8FieldsInEitherByteOrder) {
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    // The '>' fixture is big-endian, so on a little-endian host only that file needs swapping, and
    // on a big-endian host only the '<' file does.
    const bool swapped = (order == '>') != (std::endian::native == std::endian::big);
    ASSERT_EQ(LoadPul(Fixtures(order) + "Cell1.pul"), 0) << Error_Tree;
    ASSERT_NE(root, nullptr);
    // The expected load result is 2 when the bytes had to be swapped and 1 when the file was
    // already in host order.
    EXPECT_EQ(LoadResult_PulsedFileV8, swapped ? 2 : 1);
    const PulsedRootV8& r = AsRootV8(root);
    EXPECT_EQ(r.version, 8);
    EXPECT_STREQ(r.programVersion, "v8.65");
    EXPECT_STREQ(r.rootText, "Root text");
    EXPECT_DOUBLE_EQ(r.startTime, 1234.5);
    TreeNode group = Get_Tree(root, 1);
    EXPECT_STREQ(AsGroupV8(group).label, "Group1");
    EXPECT_EQ(AsGroupV8(group).experimentNumber, 7);
    const PulsedSeriesV8& s = AsSeriesV8(Get_Tree(group, 1));
    EXPECT_DOUBLE_EQ(s.holding, -0.07);
    EXPECT_DOUBLE_EQ(s.temperature, 22.5);
    EXPECT_DOUBLE_EQ(s.pipettePressure, 3.0);
    EXPECT_STREQ(s.param1Name, "Param1");
    EXPECT_STREQ(s.param1Unit, "mV");  // a full 2-byte text without NUL
    EXPECT_EQ(s.recordingMode, 3);
    EXPECT_STREQ(s.comment, "first series");
    EXPECT_EQ(s.intSolution, 4);
    EXPECT_EQ(s.extSolution, 5);
    EXPECT_STREQ(s.yUnit1, "A");
    EXPECT_STREQ(s.yUnit2Long, "V");
    EXPECT_DOUBLE_EQ(s.sweepMemoryReal, 0.5);
    EXPECT_DOUBLE_EQ(s.lockInReals[4], 5.0);
    EXPECT_EQ(s.lockInFlag1, 1);
    // This raw byte of the amplifier state is checked only for the file in host order.
    if (!swapped) {
      EXPECT_EQ(s.amplState.bytes[103], 103);
    }
    const PulsedSweepV8& w = AsSweepV8(Get_Tree(Get_Tree(group, 2), 1));
    EXPECT_EQ(w.stimulusNumber, 2);
    EXPECT_EQ(w.dataOffset, 1000);
    EXPECT_EQ(w.dataPoints, 100);
    EXPECT_EQ(w.photoPoints, 50);
    // Only the little-endian fixture has this sweep flag set.
    EXPECT_EQ(w.flags & LittleEndian_SweepFlagsV8, order == '<' ? LittleEndian_SweepFlagsV8 : 0);
    EXPECT_DOUBLE_EQ(w.dataFactor2, 1.0e-4);
    EXPECT_DOUBLE_EQ(w.timer, 11.0);
    EXPECT_DOUBLE_EQ(w.userValue2, 2.0);
    EXPECT_STREQ(w.label, "Sweep1");
  }
}

TEST_F(PulsedFileV8Test, ReadsTheOlderLayoutOfVersion6) {
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    cap.alerts.clear();
    ASSERT_EQ(LoadPul(Fixtures(order) + "Old6.pul"), 0) << Error_Tree;
    ASSERT_EQ(cap.alerts.size(), 1u);
    // The alert breaks its lines with a carriage return, and the load asks only once per file.
    EXPECT_EQ(cap.alerts[0], "This is an older \"pul\"-file version (v6).\rLoad anyway?");
    TreeNode group = Get_Tree(root, 1);
    EXPECT_EQ(AsGroupV8(group).experimentNumber, 1);
    EXPECT_DOUBLE_EQ(AsGroupV8(group).groupValue, 0.0);
    const PulsedSeriesV8& s = AsSeriesV8(Get_Tree(group, 1));
    EXPECT_DOUBLE_EQ(s.holding, 0.04);
    EXPECT_DOUBLE_EQ(s.cellPotential, 0.002);
    EXPECT_DOUBLE_EQ(s.pipetteResistance, 6.0e6);
    EXPECT_DOUBLE_EQ(s.sealResistance, 2.0e9);
    EXPECT_DOUBLE_EQ(s.backgroundNoise, 2.0e-12);
    EXPECT_EQ(s.recordingMode, 1);
    EXPECT_DOUBLE_EQ(s.temperature, 21.0);
    EXPECT_DOUBLE_EQ(s.pipettePressure, 1.5);
    EXPECT_STREQ(s.comment, "old series");
    EXPECT_EQ(s.intSolution, 8);
    EXPECT_EQ(s.extSolution, 9);
    EXPECT_STREQ(s.yUnit1, "A");
    EXPECT_STREQ(s.yUnit2, "V");
    EXPECT_STREQ(s.param1Name, "");
    EXPECT_DOUBLE_EQ(s.firstSweepTimer, 0.0);
    const PulsedSweepV8& w = AsSweepV8(Get_Tree(Get_Tree(group, 1), 1));
    EXPECT_EQ(w.dataPoints, 64);  // from the older copy, not the bytes at 120
    EXPECT_DOUBLE_EQ(w.dataFactor1Copy, 2.0e-12);
    EXPECT_DOUBLE_EQ(w.dataFactor2Copy, 3.0e-4);
    EXPECT_DOUBLE_EQ(w.zeroOffset, 0.25);
    EXPECT_TRUE(w.secondStored);
    EXPECT_EQ(w.flags, 0);
  }
}

TEST_F(PulsedFileV8Test, AsksAboutOtherVersionsWithTheirDefaultButton) {
  struct Case {
    int16_t version;
    const char* question;  // empty: loads without a question
    bool yesIsDefault;
    bool loads;
  };
  // An empty question means the file loads without any alert. Versions 7 and 8 load silently.
  // Versions 5 and 6 ask with Yes as the default button and load. Versions 4, 9 and 0 ask with No
  // as the default and are refused, because the scripted answer is the default button.
  const Case cases[] = {
      {7, "", false, true},
      {8, "", false, true},
      {6, "This is an older \"pul\"-file version (v6).", true, true},
      {5, "This is an older \"pul\"-file version (v5).", true, true},
      {4, "This is a too old \"pul\"-file version (v4).", false, false},
      {9, "This is an unknown \"pul\"-file version (v9).", false, false},
      {0, "This is an unknown \"pul\"-file version (v0).", false, false},
  };
  // The fixture is big-endian, which is why PutVersion is told so.
  const std::string source = Fixtures('>') + "Cell1.pul";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    cap.alerts.clear();
    cap.yesDefaults.clear();
    cap.alertLines.clear();
    std::vector<char> bytes = ReadAll(source);
    PutVersion(bytes, c.version, true);
    WriteAll(Path("v.pul"), bytes);
    const int32_t result = LoadPul(Path("v.pul"));
    EXPECT_EQ(result == 0, c.loads);
    if (c.question[0] == '\0') {
      EXPECT_TRUE(cap.alerts.empty());
      continue;
    }
    ASSERT_EQ(cap.alerts.size(), 1u);
    // rfind with position 0 matches only a prefix, so the rest of the alert text may vary.
    EXPECT_EQ(cap.alerts[0].rfind(c.question, 0), 0u) << cap.alerts[0];
    EXPECT_EQ(cap.yesDefaults[0], c.yesIsDefault);
    if (!c.loads) {
      // A refused load sets result 3 and writes the cancel note to the notebook.
      EXPECT_EQ(LoadResult_PulsedFileV8, 3);
      EXPECT_TRUE(cap.Saw("User cancelled loading wrong version !"));
    }
  }
}

TEST_F(PulsedFileV8Test, StoresVersion8InHostOrderAndReadsItBack) {
  ASSERT_EQ(LoadPul(Fixtures('>') + "Old6.pul"), 0);
  TreeNode group = Get_Tree(root, 1);
  Assign_Strings(AsGroupV8(group).label, "A label longer than fourteen");
  ASSERT_EQ(Store_TreeFiles(StrRef(std::string_view(Path("out.pul"))), nullptr, tree, true), 0) << Error_Tree;
  const std::vector<char> bytes = ReadAll(Path("out.pul"));
  int16_t version = 0;
  // The bytes are read as a native int16, so reading back 8 shows that the version was written in
  // host order, even though the source was a big-endian version-6 file.
  std::memcpy(&version, bytes.data() + kRootAt, 2);
  EXPECT_EQ(version, 8);
  ASSERT_EQ(LoadPul(Path("out.pul")), 0);
  EXPECT_EQ(LoadResult_PulsedFileV8, 1);
  EXPECT_STREQ(AsGroupV8(Get_Tree(root, 1)).label, "A label longe");  // 13 characters and the NUL
  const PulsedSeriesV8& s = AsSeriesV8(Get_Tree(Get_Tree(root, 1), 1));
  EXPECT_DOUBLE_EQ(s.holding, 0.04);
  EXPECT_STREQ(s.yUnit1Long, "A");
  const PulsedSweepV8& w = AsSweepV8(Get_Tree(Get_Tree(Get_Tree(root, 1), 1), 1));
  EXPECT_EQ(w.dataPoints, 64);
  // Every stored sweep carries both the written flag and the format-valid flag.
  EXPECT_EQ(w.flags & (Written_SweepFlagsV8 | FormatValid_SweepFlagsV8), Written_SweepFlagsV8 | FormatValid_SweepFlagsV8);
}

TEST_F(PulsedFileV8Test, RefusesAnIllegalLevel) {
  alignas(8) uint8_t record[512] = {};
  void* image = nullptr;
  // Level 4 is refused when a file record is read into memory, and level -1 is refused when memory
  // is written out; either refusal reports the fatal notebook line.
  EXPECT_FALSE(FileToRam_PulsedFileV8(record, 4, 0, false));
  EXPECT_EQ(LoadResult_PulsedFileV8, 3);
  EXPECT_FALSE(RamToFile_PulsedFileV8(record, -1, image));
  EXPECT_TRUE(cap.Saw("Fatal error: Illegal PulsedV8.Tree level!"));
}

}  // namespace
