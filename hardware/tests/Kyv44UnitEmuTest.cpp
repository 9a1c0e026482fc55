// The emulated KYV44 unit answering scripted block transfers on its data
// file, checked against the protocol's block tables.
#include "hardware/EmuClock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "hardware/LightSourceEmu.h"
#include "hardware/NumberedInput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Kyv44UnitEmu : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kyv44emuXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Reset_EmuClock();
    Reset_Kyv44UnitEmu();
    id_ = Create_Kyv44UnitEmu(root_ + "/VEXA KYV44", Kyv44UnitEmuSetup{});
    ASSERT_GE(id_, 0);
    fd_ = open((root_ + "/VEXA KYV44/DAQM/VEXA/DATA").c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    Reset_Kyv44UnitEmu();
    std::filesystem::remove_all(root_);
  }
  std::vector<uint8_t> Read(int64_t address, int32_t size = 4096) {
    std::vector<uint8_t> b(static_cast<size_t>(size));
    int64_t result = 0;
    EXPECT_TRUE(Read_Kyv44UnitEmu(fd_, address, size, b.data(), result));
    EXPECT_EQ(result, size);
    return b;
  }
  int64_t Write(int64_t address, std::vector<uint8_t> b) {
    if (b.size() < 4096 && address != 0x1400000) b.resize(4096, 0);
    int64_t result = 0;
    EXPECT_TRUE(Write_Kyv44UnitEmu(fd_, address, static_cast<int32_t>(b.size()), b.data(), result));
    return result;
  }
  void TransferSize(uint32_t size, uint16_t eeprom, bool unlock, bool portE) {
    Write(0x1200000, {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                      static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(eeprom),
                      static_cast<uint8_t>(eeprom >> 8), unlock ? uint8_t{1} : uint8_t{0},
                      portE ? uint8_t{1} : uint8_t{0}});
  }
  // Settings: one slot, user digital input and user digital output, the
  // sampling interval `ticks` (frame interval ticks - 1 + 1).
  void Settings(uint16_t frameInterval) {
    std::vector<uint8_t> s(35, 0);
    for (int off = 10; off <= 22; off += 2) s[static_cast<size_t>(off)] = s[static_cast<size_t>(off) + 1] = 0xFF;
    s[24] = 0x40;  // user digital input
    s[25] = 0x75;  // output 1: user digital output (5), output 2: none (7)
    s[8] = static_cast<uint8_t>(frameInterval);
    s[34] = 0x12;
    Write(0xC00000, s);
  }
  std::string root_;
  int32_t id_ = -1;
  int fd_ = -1;
};

TEST_F(Kyv44UnitEmu, SignatureBlock) {
  const auto b = Read(0x800000);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VEXA");
  EXPECT_EQ(b[4] | (b[5] << 8), 0x3E00);
  EXPECT_EQ(b[6] | (b[7] << 8), 512);
  EXPECT_EQ(b[8] | (b[9] << 8), 10);
  EXPECT_EQ(b[10], 7);
  EXPECT_EQ(b[11], 3);
  Kyv44UnitEmuFaults f;
  f.noMagic = true;
  SetFaults_Kyv44UnitEmu(id_, f);
  const auto without = Read(0x800000);
  EXPECT_NE(std::string(without.begin(), without.begin() + 4), "VEXA");
}

TEST_F(Kyv44UnitEmu, EepromWindowWritesOnlyWhenUnlocked) {
  TransferSize(0, 0x3E00, false, false);
  const auto info = Read(0x600000);
  EXPECT_EQ(info[0], 32);  // 15 serial characters
  EXPECT_EQ(info[1], 3);
  EXPECT_EQ(info[2], '0');
  TransferSize(0, 0x40, false, false);
  Write(0x600000, std::vector<uint8_t>(64, 0x11));
  EXPECT_EQ(Read(0x600000)[0], 0xFF);
  EXPECT_EQ(State_Kyv44UnitEmu(id_).eepromWritesRefused, 1);
  TransferSize(0, 0x40, true, false);
  Write(0x600000, std::vector<uint8_t>(64, 0x11));
  EXPECT_EQ(Read(0x600000)[63], 0x11);
}

TEST_F(Kyv44UnitEmu, SampleClockLoopBackAndStatus) {
  Settings(3);  // 1 entry + 2 ticks: 15 microseconds per frame
  TransferSize(8, 0, false, false);
  Write(0x400000, {1, 0, 2, 0, 3, 0, 4, 0});
  Write(0xA00000, {1, 0x12});
  AdvanceClock_EmuClock(60'000);  // 4 frames
  auto status = Read(0xA00000);
  EXPECT_EQ(status[0], 4);
  EXPECT_EQ(status[8] & 0x07, 0x04);  // running, no FIFO flags
  TransferSize(4, 0, false, false);
  const auto in = Read(0x400000);
  EXPECT_EQ(in[0], 1);  // frames 0 and 1 are past the counter delay of 2
  EXPECT_EQ(in[2], 2);
  AdvanceClock_EmuClock(15'000);
  status = Read(0xA00000);
  EXPECT_EQ(status[8] & 0x01, 0x01);  // the fifth frame found the output FIFO empty
  Write(0xA00000, {2, 0x12});
  EXPECT_FALSE(State_Kyv44UnitEmu(id_).running);
}

// Numbered, the ADCs read their frame's number from the start in place of
// the loop-back, on every start from frame 0 again; switched off, the
// loop-back again.
TEST_F(Kyv44UnitEmu, NumberedInputsReadTheirFramesNumber) {
  EXPECT_FALSE(SetNumberedInputs_Kyv44UnitEmu(id_ + 1, true));
  std::vector<uint8_t> s(35, 0);
  for (int off = 10; off <= 20; off += 2) s[static_cast<size_t>(off)] = s[static_cast<size_t>(off) + 1] = 0xFF;
  s[24] = 0x2C;  // ADC 0 and ADC 3
  s[25] = 0x77;
  s[22] = 0x3E;  // ADC 4 and ADC 7
  s[23] = 0x77;
  s[8] = 1;  // two entries: 10 microseconds per frame
  s[34] = 0x12;
  constexpr int32_t kFrames = 50;
  for (const bool numbered : {true, true, false}) {
    ASSERT_TRUE(SetNumberedInputs_Kyv44UnitEmu(id_, numbered));
    Write(0xC00000, s);
    Write(0xA00000, {1, 0x12});
    AdvanceClock_EmuClock(int64_t{kFrames + 2} * 10'000);  // the counter delay of 2 frames
    TransferSize(4 * 2 * kFrames, 0, false, false);
    const auto in = Read(0x400000, 4 * 2 * kFrames);
    Write(0xA00000, {2, 0x12});
    for (int32_t m = 0; m < 4 * kFrames; ++m) {
      const int32_t input = std::array<int32_t, 4>{0, 3, 4, 7}[static_cast<size_t>(m % 4)];
      const auto got = static_cast<int16_t>(in[static_cast<size_t>(2 * m)] | in[static_cast<size_t>(2 * m + 1)] << 8);
      ASSERT_EQ(got, numbered ? Sample_NumberedInput(input, m / 4) : int16_t{0}) << "sample " << m;
    }
  }
}

TEST_F(Kyv44UnitEmu, InputFifoOverflowSetsItsBit) {
  Settings(0);
  Write(0xA00000, {1, 0x02});
  AdvanceClock_EmuClock(int64_t{5000} * 262136 + 5000 * 10);
  EXPECT_EQ(Read(0xA00000)[8] & 0x02, 0x02);
}

TEST_F(Kyv44UnitEmu, ZuzevRunsAtOnceAndEchoesTheDigitalOutput) {
  std::vector<uint8_t> z(4096, 0);
  z[0] = 10;  // read size: 5 samples
  z[4] = 6;   // write size: 3 samples
  for (int off = 10; off <= 22; off += 2) z[static_cast<size_t>(off)] = z[static_cast<size_t>(off) + 1] = 0xFF;
  z[24] = 0x40;
  z[25] = 0x75;
  z[26] = 5;  // frames to run: 3 + the counter delay of 2
  z[512] = 7;
  z[514] = 8;
  z[516] = 9;
  Write(0x200000, z);
  const auto in = Read(0x400000);
  EXPECT_EQ(in[0], 7);
  EXPECT_EQ(in[2], 8);
  EXPECT_EQ(in[4], 9);
  EXPECT_EQ(in[6], 0);  // still in the converter
}

// The light source cabled to DAC 1 and ADC 3: the monochromator takes each
// new voltage of DAC 1 (logged once, at its frame's time) and ADC 3 reads the
// fluorescence it excites; channels the unit lacks are refused.
TEST_F(Kyv44UnitEmu, ACabledLightSourceFollowsItsDacAndAnswersOnItsAdc) {
  Reset_LightSourceEmu();
  SetPeaks_LightSourceEmu({{1.0, 12000.0, 0.08}});
  EXPECT_FALSE(CableLightSource_Kyv44UnitEmu(id_, 5, 3));
  EXPECT_FALSE(CableLightSource_Kyv44UnitEmu(id_, 1, 8));
  EXPECT_FALSE(CableLightSource_Kyv44UnitEmu(id_ + 1, 1, 3));
  ASSERT_TRUE(CableLightSource_Kyv44UnitEmu(id_, 1, 3));
  const double volts[] = {1.0, 1.0, 1.05};
  std::vector<uint8_t> z(4096, 0);
  z[0] = 6;  // read size: 3 samples
  z[4] = 6;  // write size: 3 samples
  for (int off = 10; off <= 22; off += 2) z[static_cast<size_t>(off)] = z[static_cast<size_t>(off) + 1] = 0xFF;
  z[24] = 0x28;  // ADC 3 alone
  z[25] = 0x71;  // output 1: DAC 1, output 2: none
  z[26] = 5;     // frames to run: 3 + the counter delay of 2
  for (int i = 0; i < 3; ++i) {
    const auto code = static_cast<uint16_t>(static_cast<int16_t>(std::lround(volts[i] * 3200.0)));
    z[static_cast<size_t>(512 + 2 * i)] = static_cast<uint8_t>(code);
    z[static_cast<size_t>(513 + 2 * i)] = static_cast<uint8_t>(code >> 8);
  }
  Write(0x200000, z);
  const auto in = Read(0x400000);
  for (int i = 0; i < 3; ++i) {
    const auto sample = static_cast<int16_t>(in[static_cast<size_t>(2 * i)] | in[static_cast<size_t>(2 * i + 1)] << 8);
    const double fluorescence = Emission_LightSourceEmu(volts[i]) * 10.0 / 32768.0;
    EXPECT_EQ(sample, std::lround(fluorescence * 3200.0)) << i;
  }
  const std::vector<LightOutput_LightSourceEmu> log = Log_LightSourceEmu();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].interface);
  EXPECT_EQ(log[0].channel, 1);
  EXPECT_DOUBLE_EQ(log[0].value, 1.0);
  EXPECT_DOUBLE_EQ(log[1].value, 1.05);
  EXPECT_GT(log[1].timeNs, log[0].timeNs);
  ASSERT_TRUE(CableLightSource_Kyv44UnitEmu(id_, -1, -1));
  Write(0x200000, z);
  EXPECT_EQ(Log_LightSourceEmu().size(), 2u) << "an uncabled DAC drives nothing";
}

TEST_F(Kyv44UnitEmu, PortEEchoControlOutputAndDelay) {
  Write(0x1400000, {5, 6, 7});
  EXPECT_EQ(Read(0x1400000, 3)[0], 0);  // not enabled
  TransferSize(0, 0, false, true);
  EXPECT_EQ(Read(0x1400000, 3), std::vector<uint8_t>({5, 6, 7}));
  Write(0xE00000, {0x1A, 0xBC, 0, 0});
  EXPECT_EQ(State_Kyv44UnitEmu(id_).controlOutput[1], 0xABC);
  Write(0x1000000, {103, 0, 0, 0});
  EXPECT_EQ(State_Kyv44UnitEmu(id_).delayCount, 103);
}

TEST_F(Kyv44UnitEmu, FaultSwitches) {
  Kyv44UnitEmuFaults f;
  f.ioErrorAddress = 0xA00000;
  f.shortReadAddress = 0x800000;
  f.shortWriteAddress = 0xE00000;
  f.syncError = true;
  SetFaults_Kyv44UnitEmu(id_, f);
  uint8_t b[4096];
  int64_t result = 0;
  ASSERT_TRUE(Read_Kyv44UnitEmu(fd_, 0xA00000, 4096, b, result));
  EXPECT_EQ(result, -EIO);
  ASSERT_TRUE(Read_Kyv44UnitEmu(fd_, 0x800000, 4096, b, result));
  EXPECT_EQ(result, 2048);
  ASSERT_TRUE(Write_Kyv44UnitEmu(fd_, 0xE00000, 4096, b, result));
  EXPECT_EQ(result, 2048);
  int32_t sync = 0;
  ASSERT_TRUE(Sync_Kyv44UnitEmu(fd_, sync));
  EXPECT_EQ(sync, EIO);
  const int other = open((root_ + "/other").c_str(), O_RDWR | O_CREAT, 0644);
  EXPECT_FALSE(Read_Kyv44UnitEmu(other, 0x800000, 4096, b, result));
  close(other);
}

}  // namespace
