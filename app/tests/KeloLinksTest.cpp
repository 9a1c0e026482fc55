// The program reads the Kelo40's state blocks of data files through the
// Kelo40's driver: one from a file of the other byte order is turned into
// host order and can be written again, where the tree alone keeps it as
// read and refuses to write it. The switch file that lifts the emulated model
// cell out of the bath holds nothing but the seconds until then.
#include "app/KeloLinks.h"
#include "kelo/KeStateFile.h"
#include "kelo/tests/KeBlocksSupport.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(KeloLinks, AStateBlockOfTheOtherByteOrderIsReadThroughTheDriverAndWrittenAgain) {
  const NeighbourCodecs_PulsedFile saved = NeighbourCodecs_PulsedFileHooks();
  ketest::TempFolder folder;
  const std::vector<uint8_t> big = ketest::ScriptBig("bigstate", folder.File("big.bin"));
  ASSERT_EQ(big.size(), static_cast<size_t>(kBlockSize_KeStateFile));
  KeState expected;
  FileToState_KeStateFile(big.data(), expected, true);
  uint8_t host[kBlockSize_KeStateFile];
  StateToFile_KeStateFile(expected, host);

  Install_KeloLinks();
  const NeighbourCodecs_PulsedFile& codecs = NeighbourCodecs_PulsedFileHooks();
  AmplifierStateBlock state{};
  codecs.fileToState(big.data(), state, true);
  EXPECT_EQ(std::memcmp(state.bytes, host, sizeof host), 0);
  EXPECT_EQ(state.bytes[kOtherOrderFlag_PulsedFile], 0);
  uint8_t written[kBlockSize_KeStateFile];
  ASSERT_TRUE(codecs.stateToFile(state, written));
  EXPECT_EQ(std::memcmp(written, host, sizeof host), 0);

  // Another layout still takes the codec installed before.
  std::vector<uint8_t> other(big);
  std::memcpy(other.data(), "Zq_v1\0\0\0", 8);
  AmplifierStateBlock kept{};
  codecs.fileToState(other.data(), kept, true);
  EXPECT_EQ(kept.bytes[kOtherOrderFlag_PulsedFile], 1);
  EXPECT_FALSE(codecs.stateToFile(kept, written));
  InstallNeighbourCodecs_PulsedFile(saved);
}

// The switch file's line: empty for at once, or one number of seconds from
// 0 to a day; anything else is refused.
TEST(KeLiftedCell, LineGivesTheSecondsUntilTheElectrodesLeaveTheBath) {
  struct Case {
    const char* line;
    bool ok;
    double seconds;
  };
  const Case cases[] = {{"", true, 0},      {"  ", true, 0},    {"12.5", true, 12.5}, {" 3 ", true, 3},
                        {"86400", true, 86400}, {"-1", false, 0}, {"86401", false, 0}, {"3 4", false, 0},
                        {"soon", false, 0},     {"-", false, 0}};
  for (const Case& c : cases) {
    double seconds = -7;
    EXPECT_EQ(ParseLiftedCell_KeloLinks(StrRef::FromC(c.line), seconds), c.ok) << '"' << c.line << '"';
    EXPECT_EQ(seconds, c.ok ? c.seconds : -7) << '"' << c.line << '"';
  }
}

}  // namespace
