// The Kelo40's amplifier-state blocks as data files hold them: a block of a
// file of the other byte order (written here by the independent script) is
// held in host order with every field's value, and written back with them.
#include "amplwin/KeloDialog.h"
#include "kelo/KeStateFile.h"
#include "kelo/tests/KeBlocksSupport.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(KeloStateBlock, ABlockOfTheOtherByteOrderIsHeldAndWrittenWithItsValues) {
  ketest::TempFolder folder;
  const std::string bigPath = folder.File("big.bin");
  const std::vector<uint8_t> big = ketest::ScriptBig("bigstate", bigPath);
  ASSERT_EQ(big.size(), static_cast<size_t>(kBlockSize_KeStateFile));
  ASSERT_TRUE(IsStateRec_KeloDialog(big.data()));
  const auto expected = ketest::ScriptRead("state", bigPath, "big");

  AmplifierStateBlock state;
  std::memset(state.bytes, 0xEE, sizeof state.bytes);
  FileToState_KeloDialog(big.data(), state, true);
  uint8_t written[kBlockSize_KeStateFile];
  ASSERT_TRUE(StateToFile_KeloDialog(state, written));
  const std::string path = folder.File("written.bin");
  ketest::WriteBytes(path, written, sizeof written);
  const auto f = ketest::ScriptRead("state", path);
  EXPECT_EQ(f.at("GapsZero"), "1");
  ketest::ExpectSameFields(expected, f, {});
  // Nothing of the tree's marks survives in the held block.
  for (size_t i = kBlockSize_KeStateFile; i < sizeof state.bytes; ++i) ASSERT_EQ(state.bytes[i], 0) << i;

  uint8_t other[8] = {'Y', 'M', 'P', '_', 'v', '9', 0, 0};
  EXPECT_FALSE(IsStateRec_KeloDialog(other));
}

}  // namespace
