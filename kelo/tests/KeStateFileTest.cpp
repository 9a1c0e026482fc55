// The stored state block: the default state, both byte orders, the fields it
// does not hold, and the independent script reading what the driver wrote.
#include "kelo/tests/KeBlocksSupport.h"

#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeStateFile.h"
#include "kelo/KeTypes.h"

#include <cstring>

namespace {

using ketest::Num;

// Each test starts from a value-initialized global KeState with the scale module re-initialized,
// and leaves a value-initialized KeState behind for the next test.
class KeStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_KeScale();
    State_KeTypes = KeState{};
  }
  void TearDown() override { State_KeTypes = KeState{}; }

  // The default state with values in every kind of field.
  static KeState Sample() {
    // The default state is built in the global State_KeTypes, so it is copied out only afterwards.
    // The fields then set give values that the checks can tell apart from the defaults.
    GetDefaultState_KePanel();
    KeState s = State_KeTypes;
    std::strcpy(s.SerialNumber, "440123");
    std::strcpy(s.CalibrationDate, "12-Mar-2026");
    s.BoardVersion = 'B';
    s.SerialSuffix = 'x';
    s.StimDac = 2;
    s.MuxAdc = -5;
    s.StimDacOffset = 0.0125;
    s.ClampCtrlGain = 12.25;
    s.Rcel = 1.5e6;
    s.VHold = -0.07;
    s.IHold = 2e-9;
    s.RcompReady = true;
    s.CompCtrlMode = 4;
    s.GainIndex = 6;
    s.ClampCtrlGainInEffect = 7;
    s.VcompOffsetReady = true;
    return s;
  }
};

TEST_F(KeStateFileTest, DefaultStateFollowsTheKyv44Flag) {
  // With a minimum gain of 3, both ClampCtrlGain and ClampCtrlGainInEffect come out as 3 in the
  // default state.
  ClampCtrlMinGain_KeScale = 3;
  // Among the fields checked, only MuxAdc depends on OnKyv44: 7 with the flag set and 18 without
  // it.
  for (const bool onKyv44 : {true, false}) {
    State_KeTypes = KeState{};
    State_KeTypes.OnKyv44 = onKyv44;
    GetDefaultState_KePanel();
    const KeState& s = State_KeTypes;
    EXPECT_EQ(s.MuxAdc, onKyv44 ? 7 : 18);
    EXPECT_STREQ(s.Marker, "Ke_v9");
    EXPECT_STREQ(s.AmplifierName, "Kelo");
    EXPECT_EQ(s.BoardVersion, 'A');
    EXPECT_EQ(s.StimDac, 3);
    EXPECT_EQ(s.VcelAdc, 6);
    EXPECT_EQ(s.StatusPort, 17);
    EXPECT_EQ(s.CommandPort, 9);
    EXPECT_EQ(s.ClampCtrlGain, 3);
    EXPECT_EQ(s.ClampCtrlGainInEffect, 3);
    EXPECT_EQ(s.IcelFilter, 15);
    EXPECT_EQ(s.IcelBandwidth, 1000);
    EXPECT_EQ(s.StimFilter, 5);
    EXPECT_TRUE(s.TuneMode);
    EXPECT_FALSE(s.RpelReady);
  }
}

TEST_F(KeStateFileTest, BlockRoundTripsAndDropsUnstoredFields) {
  const KeState s = Sample();
  uint8_t block[kBlockSize_KeStateFile];
  // Filling with 0xEE first means a byte the writer leaves untouched shows up in the zero-range
  // check, since only bytes it writes as 0 pass.
  std::memset(block, 0xEE, sizeof block);
  StateToFile_KeStateFile(s, block);
  EXPECT_TRUE(Is_Ke_State_KeStateFile(block));
  const int32_t zeroRanges[][2] = {{62, 64}, {78, 79}, {80, 88}, {223, 224}, {328, 400}};
  for (const auto& r : zeroRanges) {
    for (int32_t i = r[0]; i < r[1]; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
  }
  KeState back;
  // A nonzero start value shows that reading puts 0 in a field the block does not hold, rather
  // than leaving it alone.
  back.StatusPort = 5;
  FileToState_KeStateFile(block, back, false);
  // Sample set these four fields, yet they come back zero or false, so the block does not store
  // them. The fields checked after them do survive the round trip.
  EXPECT_EQ(back.ClampCtrlGainInEffect, 0);
  EXPECT_FALSE(back.VcompOffsetReady);
  EXPECT_EQ(back.StatusPort, 0);
  EXPECT_EQ(back.CommandPort, 0);
  EXPECT_STREQ(back.CalibrationDate, "12-Mar-2026");
  EXPECT_EQ(back.SerialSuffix, 'x');
  EXPECT_EQ(back.VHold, -0.07);
  EXPECT_TRUE(back.RcompReady);
  EXPECT_EQ(back.CompCtrlMode, 4);
  EXPECT_TRUE(back.OnKyv44 == s.OnKyv44);
  // Writing the read-back state again must give the identical block, including the zeroed ranges.
  uint8_t again[kBlockSize_KeStateFile];
  StateToFile_KeStateFile(back, again);
  EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
}

TEST_F(KeStateFileTest, ScriptReadsTheDriversBlock) {
  const KeState s = Sample();
  uint8_t block[kBlockSize_KeStateFile];
  StateToFile_KeStateFile(s, block);
  ketest::TempFolder folder;
  const std::string path = folder.File("state.bin");
  ketest::WriteBytes(path, block, sizeof block);
  const auto f = ketest::ScriptRead("state", path);
  EXPECT_EQ(f.at("Marker"), "Ke_v9");
  EXPECT_EQ(f.at("SerialNumber"), "440123");
  EXPECT_EQ(f.at("BoardVersion"), "B");
  EXPECT_EQ(Num(f, "StimDac"), 2);
  EXPECT_EQ(Num(f, "MuxAdc"), -5);
  // LeakDac, IcelBandwidth and VpelScale are not set by Sample, so these values come from the
  // default state.
  EXPECT_EQ(Num(f, "LeakDac"), 10);
  EXPECT_EQ(Num(f, "StimDacOffset"), 0.0125);
  EXPECT_EQ(Num(f, "ClampCtrlGain"), 12.25);
  EXPECT_EQ(Num(f, "Rcel"), 1.5e6);
  EXPECT_EQ(Num(f, "VHold"), -0.07);
  EXPECT_EQ(Num(f, "IHold"), 2e-9);
  EXPECT_EQ(Num(f, "GainIndex"), 6);
  EXPECT_EQ(Num(f, "IcelBandwidth"), 1000);
  EXPECT_EQ(Num(f, "VpelScale"), 100);
}

TEST_F(KeStateFileTest, BigEndianBlockLoadsEqual) {
  ketest::TempFolder folder;
  // The script builds a block in the other byte order, and passing true to FileToState_KeStateFile
  // reads it swapped. The values checked are the script's own sample values.
  const std::vector<uint8_t> big = ketest::ScriptBig("bigstate", folder.File("big.bin"));
  ASSERT_EQ(big.size(), static_cast<size_t>(kBlockSize_KeStateFile));
  KeState s;
  FileToState_KeStateFile(big.data(), s, true);
  EXPECT_STREQ(s.Marker, "Ke_v9");
  EXPECT_STREQ(s.SerialNumber, "440123");
  EXPECT_STREQ(s.AmplifierName, "Kelo");
  EXPECT_EQ(s.BoardVersion, 'B');
  EXPECT_EQ(s.StimDac, 3);
  EXPECT_EQ(s.MuxAdc, 7);
  EXPECT_EQ(s.LeakDac, 10);
  EXPECT_EQ(s.StimDacScale, 10.5);
  EXPECT_EQ(s.ClampCtrlGain, 12.25);
  EXPECT_EQ(s.Rcel, 1.5e6);
  EXPECT_EQ(s.VHold, -0.07);
  EXPECT_EQ(s.IHold, 2e-9);
  EXPECT_EQ(s.StimDacOffset, 0.0125);
  EXPECT_EQ(s.GainIndex, 6);
}

}  // namespace

// The sample gives every stored field a value of its own in the other byte
// order; read and written again in ours, the script finds each field where
// the layout puts it, and nothing outside the fields.
TEST_F(KeStateFileTest, EveryStoredFieldSurvivesTheOtherByteOrder) {
  // The script's read of the big-endian file gives the expected fields, 71 of them. After
  // conversion through KeState and out again in our order, the same fields must come back with no
  // exclusions, and GapsZero reports that every byte outside the fields is zero.
  ketest::TempFolder folder;
  const std::string bigPath = folder.File("big.bin");
  const std::vector<uint8_t> big = ketest::ScriptBig("bigstate", bigPath);
  ASSERT_EQ(big.size(), static_cast<size_t>(kBlockSize_KeStateFile));
  const auto expected = ketest::ScriptRead("state", bigPath, "big");
  ASSERT_EQ(expected.size(), 71u);
  KeState s;
  FileToState_KeStateFile(big.data(), s, true);
  uint8_t block[kBlockSize_KeStateFile];
  StateToFile_KeStateFile(s, block);
  const std::string path = folder.File("ours.bin");
  ketest::WriteBytes(path, block, sizeof block);
  const auto f = ketest::ScriptRead("state", path);
  EXPECT_EQ(f.at("GapsZero"), "1");
  ketest::ExpectSameFields(expected, f, {});
}
