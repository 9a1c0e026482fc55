/*
 * Tests the reading, writing and listing of the 256-byte data file header, and the file-length
 * rules around it. HeaderImage builds a header byte by byte in either byte order.
 * BundleHeaderTest::Read writes that image, padded to a chosen length, and reads it back with
 * ReadHeader_DataFile, so each test sets the signature, item table, kind byte and checksum
 * independently of the header record's layout. The fixture's notebook captures alerts and notebook
 * lines, and the tests compare them as text. Settings, glp and hooks that a test changes are set
 * again by the fixture's SetUp.
 */
#include "tree/DataFile.h"

#include "base/SysClock.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A header image built byte by byte in the chosen order, independent of the
// record type, so that reading it tests the layout and the swapping.
struct HeaderImage {
  // Bytes left unset stay zero; the offsets used here reach at most 224, the end of item slot 9.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
  bool little;
  // Byte 52 holds the order flag, 1 for little-endian, so a reader can tell whether the other
  // fields need swapping.
  explicit HeaderImage(bool littleEndian) : little(littleEndian) { bytes[52] = little ? 1 : 0; }
  // Writes the low width bytes of value at offset at, least significant first when little; e.g.
  // Put(56, 1000, 4) gives E8 03 00 00 little and 00 00 03 E8 big.
  void Put(int32_t at, uint64_t value, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
      const int32_t shift = 8 * (little ? i : width - 1 - i);
      bytes[at + i] = static_cast<uint8_t>(value >> shift);
    }
  }
  void Text(int32_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text)); }
  // Each item slot is 16 bytes from offset 64: start at +0, length at +4 and extension text at +8.
  void Item(int32_t slot, int32_t start, int32_t length, const char* ext) {
    Put(64 + 16 * slot, static_cast<uint32_t>(start), 4);
    Put(68 + 16 * slot, static_cast<uint32_t>(length), 4);
    Text(72 + 16 * slot, ext);
  }
};

// The creation time's double bits go in as one 8-byte integer, so they are swapped like any other
// field.
HeaderImage Bundle(bool little, int32_t items, uint8_t kind) {
  HeaderImage image(little);
  image.Text(0, "DAT2");
  image.Text(8, "v2.03");
  double time = 1.0e9 + 0.25;
  uint64_t bits = 0;
  std::memcpy(&bits, &time, 8);
  image.Put(40, bits, 8);
  image.Put(48, static_cast<uint32_t>(items), 4);
  image.bytes[53] = kind;
  image.Put(56, 1000, 4);
  return image;
}

class BundleHeaderTest : public DataSetTest {
 protected:
  // Writes the image (padded to length) as a file and reads its header.
  bool Read(const HeaderImage& image, int32_t length, bool forWriting, bool check, BundleHeader& header) {
    std::vector<uint8_t> bytes = image.bytes;
    // Padding is 0x5A, not zero, so it cannot pass for cleared header fields; a length below 256
    // cuts the header itself short.
    bytes.resize(length, 0x5A);
    const std::string path = dir + "fixture.dat";
    WriteBytes_TreeTest(path, bytes);
    ByteFile file;
    EXPECT_TRUE(Open_IOBytes(StrRef::FromC(path.c_str()), nullptr, 1, file));
    return ReadHeader_DataFile(header, file, forWriting, check);
  }
};

TEST_F(BundleHeaderTest, OtherByteOrderReadsTheWritersValues) {
  // Both orders are read on one host, so one of the two passes has to swap every field.
  for (const bool little : {false, true}) {
    HeaderImage image = Bundle(little, 10, 2);
    const char* ext[10] = {".dat", ".pul", ".pgf", ".amp", ".sol", ".txt", "", ".mrk", ".mth", ".onl"};
    // Item i starts at 256 + 100*i and is 90 + i bytes long, with slot 6 empty; the last ends at
    // 1156 + 99 = 1255, inside the 2000-byte file.
    for (int32_t i = 0; i < 10; ++i) image.Item(i, 256 + 100 * i, i == 6 ? 0 : 90 + i, ext[i]);
    BundleHeader header{};
    ASSERT_TRUE(Read(image, 2000, false, true, header)) << little;
    EXPECT_EQ(GetFileKind_DataFile(header.signature), DataFileKind::Dat2);
    EXPECT_STREQ(header.version, "v2.03");
    EXPECT_EQ(header.time, 1.0e9 + 0.25);
    EXPECT_EQ(header.items, 10);
    EXPECT_EQ(header.marker, 1000);
    for (int32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(header.bundleItems[i].start, 256 + 100 * i);
      EXPECT_EQ(header.bundleItems[i].length, i == 6 ? 0 : 90 + i);
      EXPECT_STREQ(header.bundleItems[i].extension, ext[i]);
    }
  }
}

TEST_F(BundleHeaderTest, KindsAndStartPositionsOfOlderFiles) {
  struct Case {
    const char* first4;
    DataFileKind kind;
    int32_t start;
  } cases[] = {{"DATA", DataFileKind::Data, 4}, {"ABCD", DataFileKind::NoHeader, 0}, {"DAT1", DataFileKind::Dat1, 256}};
  // Each case pairs the first four bytes with the kind they name and the offset where data begins:
  // 4 after "DATA", 0 for an unknown tag, 256 after a DAT1 header.
  for (const auto& c : cases) {
    HeaderImage image(IsLittleEndian());
    image.Text(0, c.first4);
    image.bytes[53] = 2;
    image.Put(56, 1000, 4);
    BundleHeader header{};
    ASSERT_TRUE(Read(image, 300, false, true, header)) << c.first4;
    EXPECT_EQ(GetFileKind_DataFile(header.signature), c.kind) << c.first4;
    ByteFile file;
    ASSERT_TRUE(Open_IOBytes(StrRef::FromC((dir + "fixture.dat").c_str()), nullptr, 1, file));
    EXPECT_EQ(StartPosition_DataFile(file), c.start) << c.first4;
    if (c.kind != DataFileKind::Dat1) {
      EXPECT_EQ(header.fileKind, 0) << "an unknown header is cleared";
    }
  }
  BundleHeader header{};
  // A 200-byte file is shorter than the 256-byte header and must fail with exactly one alert line.
  EXPECT_FALSE(Read(HeaderImage(true), 200, false, true, header));
  ASSERT_EQ(notebook->alertLines.size(), 1u);
  EXPECT_EQ(notebook->alertLines[0].rfind("Error reading file header: ", 0), 0u);
}

// A file past what the header's 32-bit offsets address (sparse, 3 GiB) is
// refused with the file layer's words, never read as a file of length 0.
TEST_F(BundleHeaderTest, AFileBeyondTwoGibibytesIsRefused) {
  HeaderImage image(IsLittleEndian());
  image.Text(0, "DAT1");
  image.bytes[53] = 2;
  image.Put(56, 1000, 4);
  const std::string path = dir + "fixture.dat";
  WriteBytes_TreeTest(path, image.bytes);
  // Extends the file sparsely to 3 GiB, past any signed 32-bit length, without writing the data.
  ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC(path.c_str()), nullptr, 1, file));
  BundleHeader header{};
  EXPECT_FALSE(ReadHeader_DataFile(header, file, false, true));
  ASSERT_EQ(notebook->alertLines.size(), 1u);
  EXPECT_EQ(notebook->alertLines[0].rfind("Error reading file header: ", 0), 0u);
}

TEST_F(BundleHeaderTest, OlderWritersSevenItemBundleIsRawDataOnly) {
  // The kind byte decides the result: 0 reads as Dat1 and 2 as Dat2, although both images carry
  // the DAT2 text.
  for (const uint8_t kind : {uint8_t{0}, uint8_t{2}}) {
    HeaderImage image = Bundle(IsLittleEndian(), 7, kind);
    image.Item(0, 256, 744, ".dat");
    BundleHeader header{};
    ASSERT_TRUE(Read(image, 1000, false, true, header));
    EXPECT_EQ(GetFileKind_DataFile(header.signature), kind == 0 ? DataFileKind::Dat1 : DataFileKind::Dat2);
  }
}

TEST_F(BundleHeaderTest, MoreItemsThanKnownOnlyForReading) {
  HeaderImage image = Bundle(IsLittleEndian(), 11, 2);
  BundleHeader header{};
  // Eleven items, one more than the ten read above: a read goes on after an alert line, while
  // opening for writing stops with an alert.
  EXPECT_TRUE(Read(image, 400, false, true, header));
  EXPECT_EQ(notebook->alertLines, std::vector<std::string>{"File has more sub-files than the present version!"});
  EXPECT_TRUE(notebook->alerts.empty());
  EXPECT_FALSE(Read(image, 400, true, true, header));
  EXPECT_EQ(notebook->alerts, std::vector<std::string>{
                                  "File has more sub-files than the present version! It cannot be opened for writing!"});
}

TEST_F(BundleHeaderTest, ItemsOutsideTheFileAreRefused) {
  struct Case {
    const char* name;
    int32_t start, length;
    bool accepted;
  } cases[] = {{"inside", 256, 744, true},
               {"ends at the file's end", 900, 100, true},
               {"ends beyond", 900, 101, false},
               {"negative start", -4, 10, false},
               {"negative length", 300, -1, false},
               {"huge length", 300, 2147483000, false}};
  // In the last case, 300 + 2147483000 exceeds the int32 maximum 2147483647, so it catches an end
  // that wraps; all other slots keep start 0 and length 0.
  for (const auto& c : cases) {
    HeaderImage image = Bundle(IsLittleEndian(), 10, 2);
    image.Item(1, c.start, c.length, ".pul");
    BundleHeader header{};
    EXPECT_EQ(Read(image, 1000, false, false, header), c.accepted) << c.name;
  }
}

TEST_F(BundleHeaderTest, ChecksumOnlyInAuditMode) {
  BundleHeader header{};
  State_StimBase.glp = true;
  // With glp set, the written header gets a nonzero checksum; glp is cleared at once, so the reads
  // below start outside audit mode.
  ASSERT_TRUE(WriteHeader_DataFile(header, h().dataFile, true, false));
  State_StimBase.glp = false;
  EXPECT_NE(header.checksum, 0u);
  HeaderImage image(IsLittleEndian());
  // The image is the writer's own first 256 record bytes, checksum included.
  image.bytes.assign(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + 256);
  BundleHeader back{};
  EXPECT_TRUE(Read(image, 256, false, true, back)) << "read normally outside audit mode";
  EXPECT_FALSE(Read(image, 256, true, true, back));
  EXPECT_EQ(notebook->alerts.back(), "Files with GLP protection cannot be modified by programs without GLP support.");
  State_StimBase.glp = true;
  EXPECT_TRUE(Read(image, 256, true, true, back));
  image.bytes[9] ^= 1;  // one bit of the version text
  // Nobody to ask: a damaged header is not trusted.
  InstallHooks_DataFile(Hooks_DataFile{});
  EXPECT_FALSE(Read(image, 256, false, true, back));
  Hooks_DataFile hooks{};
  // Static, so the captureless lambda can record the question; returning false declines the load.
  static std::string asked;
  hooks.choice = [](StrRef text, StrRef, StrRef) {
    asked = std::string(text.view());
    return false;
  };
  InstallHooks_DataFile(hooks);
  EXPECT_FALSE(Read(image, 256, false, true, back));
  EXPECT_EQ(asked, "CRC error in file header. Load it anyway?");
  State_StimBase.glp = false;
}

TEST_F(BundleHeaderTest, InitKeepsOrRenewsTheCreationTime) {
  BundleHeader header{};
  header.time = 12345.5;
  // A last argument of true keeps the record's time; false, two lines on, stamps a new time,
  // checked only as larger than 1.0e8.
  ASSERT_TRUE(WriteHeader_DataFile(header, h().dataFile, true, true));
  EXPECT_EQ(header.time, 12345.5);
  header.time = 12345.5;
  ASSERT_TRUE(WriteHeader_DataFile(header, h().dataFile, true, false));
  EXPECT_GT(header.time, 1.0e8);
  EXPECT_EQ(GetFileKind_DataFile(header.signature), DataFileKind::Dat1);
  // The Python reader checks the written bytes apart from the C++ record layout; its little flag
  // must match the host.
  const std::string out = RunPython_TreeTest("data_file.py", datPath);
  EXPECT_EQ(out.rfind("header DAT1 version=", 0), 0u) << out;
  EXPECT_NE(out.find("items=0 little=" + std::to_string(IsLittleEndian() ? 1 : 0) + " kind=2 marker=1000 checksum=0"),
            std::string::npos)
      << out;
  ListHeader_DataFile(header);
  ASSERT_EQ(notebook->lines.size(), 4u);
  EXPECT_EQ(notebook->lines[0], "bundle file - signature: DAT1");
  EXPECT_EQ(notebook->lines[3], std::string("            - items:     0, little=") +
                                    (IsLittleEndian() ? " TRUE" : "FALSE"));
}

TEST_F(DataSetTest, FileLimitAndLengthWarnings) {
  // 2147483647 - 1999 + 2000 = 2147483648 is one past the int32 maximum and is refused; one byte
  // earlier ends exactly at the maximum and passes.
  EXPECT_FALSE(CheckFileLimit_DataFile(2147483647 - 1999, 2000));
  EXPECT_EQ(notebook->alerts, std::vector<std::string>{"File length is limited to   2.0byte of data !"});
  EXPECT_TRUE(CheckFileLimit_DataFile(2147483647 - 2000, 2000));
  Settings_Setup.MaxFileBytes = 1048576;
  // With MaxFileBytes at 1 MiB, 3 MiB warns in MB, 1.5 MiB warns as 1536 kbytes and exactly 1 MiB
  // gives no warning.
  WarnFileLength_DataFile(3 * 1048576);
  WarnFileLength_DataFile(1048576 + 524288);
  WarnFileLength_DataFile(1048576);
  EXPECT_EQ(notebook->lines, (std::vector<std::string>{" ### Warning - file is getting too long: 3 MB! ### ",
                                                       " ### Warning - file is getting too long: 1536 kbytes! ### "}));
}

TEST_F(DataSetTest, EndPositionWalkStopsAtUnstoredSeries) {
  TreeNode series = NewSeries();
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, std::vector<float>(10), 0, 1.0);
  auto& t = *static_cast<PulsedTrace*>(trace);
  t.dataOffset = 256;
  // 10 int16 points are 20 bytes, in 4-byte blocks every 8 bytes: 5 blocks, the last at 256 + 4*8
  // = 288, ending at 292.
  t.interleaveSize = 4;
  t.interleaveSkip = 8;
  EXPECT_TRUE(IsInterleaved_DataFile(t));
  EXPECT_EQ(TraceEnd_DataFile(t), 292);
  EXPECT_EQ(ResetCurrWritePos_DataFile(), 292);
  TreeNode later = NewSeries();
  TreeNode laterTrace = NewTrace(NewSweep(later), std::vector<float>(100), 3, 1.0);
  static_cast<PulsedTrace*>(laterTrace)->dataOffset = 5000;
  // 100 real64 points at 5000 end at 5000 + 800 = 5800, the furthest end among stored series.
  EXPECT_EQ(ResetCurrWritePos_DataFile(), 5800);
  SetStore_Tree(later, false);
  EXPECT_EQ(ResetCurrWritePos_DataFile(), 292);
  static_cast<PulsedTrace*>(laterTrace)->inTempFile = true;
  SetStore_Tree(later, true);
  EXPECT_EQ(ResetCurrWritePos_DataFile(), 292) << "temporary-file traces do not count";
  // Cuts the file to the end found by the last walk, 292.
  Truncate_DataFile();
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(h().dataFile, length));
  EXPECT_EQ(length, 292);
  // Flags set here so the close can be seen to reset them, together with the write position.
  h().deleted = true;
  h().native = false;
  Close_DataFile();
  EXPECT_FALSE(h().dataFile.open);
  EXPECT_EQ(h().writePosition, 0);
  EXPECT_TRUE(h().native);
  EXPECT_FALSE(h().deleted);
}

}  // namespace
