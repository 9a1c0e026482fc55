// The show flags in the configuration file: 4096 bytes as "WriteFlags",
// read by a script from their lines; a file of version 933 or older
// converted from its four groups of 512 bytes.
#include "platform/tests/RunCommand.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class ParamsFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ShowPulsedBase();
    // The file version is saved because Read overwrites it, and TearDown puts it back along with
    // freshly initialised flags.
    savedVersion = Settings_Setup.FileVersion;
    dir = ScratchDir_TreeTest();
  }
  void TearDown() override {
    Settings_Setup.FileVersion = savedVersion;
    InitModule_ShowPulsedBase();
    RemoveScratch_TreeTest(dir);
  }
  // One read pass over `text` as a file of `version`.
  static bool Read(const std::string& text, int32_t version) {
    // The version is set before parsing because it decides whether the lines are converted from
    // the old groups or taken as they are.
    Settings_Setup.FileVersion = version;
    TextImage_TextFile image;
    image.bytes = text;
    InitVariables_TextFile(image, false);
    return ProcessSettings_ShowPulsed(false);
  }
  static std::string Fixture() {
    // The version-933 fixture is read from the source tree.
    std::ifstream in(std::string(QB_SOURCE_DIR) + "/replay/tests/data/writeflags-v933.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int32_t savedVersion = 0;
  std::string dir;
};

TEST_F(ParamsFlags, TheStoredFlagsAre4096BytesAScriptReadsFromTheirLines) {
  WriteFlags_ShowPulsedBase[0] = 1;
  WriteFlags_ShowPulsedBase[933] = 1;
  // 1024 + 942 puts a flag at index 1966, which the script reports among the four non-zero flags.
  WriteFlags_ShowPulsedBase[1024 + 942] = 1;
  WriteFlags_ShowPulsedBase[4095] = 255;
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  ASSERT_TRUE(ProcessSettings_ShowPulsed(true));
  const std::string path = dir + "/flags.set";
  std::ofstream(path, std::ios::binary) << image.bytes;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/replay/tests/write_flags.py " + path),
            "4096\n0=1 933=1 1966=1 4095=255");
  // The flags are cleared before reading back as version 949, so only the read can set 1966 and
  // 4095 again.
  InitModule_ShowPulsedBase();
  ASSERT_TRUE(Read(image.bytes, 949));
  EXPECT_EQ(WriteFlags_ShowPulsedBase[1966], 1);
  EXPECT_EQ(WriteFlags_ShowPulsedBase[4095], 255);
}

TEST_F(ParamsFlags, AVersion933FileIsConvertedRunByRun) {
  const std::string text = Fixture();
  // Only the first five characters are compared, checking that the old file holds 4096 flags.
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/replay/tests/write_flags.py " +
                       QB_SOURCE_DIR "/replay/tests/data/writeflags-v933.txt")
                .substr(0, 5),
            "4096\n");
  ASSERT_TRUE(Read(text, 933));
  const uint8_t* one = FlagGroup_ShowPulsedBase(1);
  EXPECT_EQ(one[0], 1);
  // Old positions move in runs. Old 36 goes to 63, old 273 to 756 and old 378 to 924. Old 406 to
  // 435 land at 189 to 218, so position 189 came from old 406.
  EXPECT_EQ(one[3], 1) << "the window's state keeps its place";
  EXPECT_EQ(one[35], 1) << "the last root field";
  EXPECT_EQ(one[63], 1) << "old 36, the first group field";
  EXPECT_EQ(one[36], 0);
  EXPECT_EQ(one[756], 1) << "old 273, the first amplifier field";
  EXPECT_EQ(one[924], 1) << "old 378: List with Traces";
  for (int32_t p = 189; p <= 218; ++p) EXPECT_EQ(one[p], 1) << "old " << p - 189 + 406;
  EXPECT_EQ(one[219], 0);
  EXPECT_EQ(FlagGroup_ShowPulsedBase(2)[141], 1) << "old group 2, position 60";
  EXPECT_EQ(one[406], 0) << "old positions beyond the runs are not taken over";
}

TEST_F(ParamsFlags, Version932LeavesTheFurtherSeriesFieldsAndANewerFileIsTakenAsItIs) {
  const std::string text = Fixture();
  FlagGroup_ShowPulsedBase(1)[200] = 7;
  // Version 932 still moves old 36 to 63 but leaves position 200 alone, though in a 933 file that
  // position comes from old 417.
  ASSERT_TRUE(Read(text, 932));
  EXPECT_EQ(FlagGroup_ShowPulsedBase(1)[200], 7);
  EXPECT_EQ(FlagGroup_ShowPulsedBase(1)[63], 1);
  InitModule_ShowPulsedBase();
  // Version 934 is taken as stored, so old positions 406 and 512 + 60 keep their values and 63
  // stays 0.
  ASSERT_TRUE(Read(text, 934));
  EXPECT_EQ(WriteFlags_ShowPulsedBase[406], 1);
  EXPECT_EQ(WriteFlags_ShowPulsedBase[63], 0);
  EXPECT_EQ(WriteFlags_ShowPulsedBase[512 + 60], 1);
}

TEST_F(ParamsFlags, ABadLineIsAnErrorAndKeepsWhatWasReadBefore) {
  std::string text = Fixture();
  const std::size_t at = text.find("WriteFlags3 ");
  // The character just before the first comma after WriteFlags3 becomes x, which spoils one value
  // in that line.
  text.replace(text.find(',', at) - 1, 1, "x");
  EXPECT_FALSE(Read(text, 949));
  EXPECT_EQ(WriteFlags_ShowPulsedBase[0], 1);
  // The error number is cleared so later tests do not start with this read's error.
  ErrorNumber_TextFile = 0;
}

}  // namespace
