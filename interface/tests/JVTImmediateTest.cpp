/*
 * Tests the JVT interface's immediate operations against the emulated framework: writing DAC codes
 * and voltages, reading inputs, the digital output word, zeroing, clipping reports, rack serial
 * numbers, command-cache flushing and unit joining. Each test opens one interface type with the
 * fixture's Init helper. It then compares what the interface returns with what the emulator
 * recorded for device_. Spy tables are copies of the emulator's framework with single entry points
 * replaced, and each test that binds one binds Framework_JvtEmu again before it ends.
 */
#include "JvtFixture.h"

namespace jvttest {
namespace {

using ImmediateTest = JvtTest;

TEST_F(ImmediateTest, DacChannelsOutsideTheRangeDoNothing) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  // Every valid channel is set to 100 first, so a stray write from the out-of-range calls would
  // show up as a changed code in the final loop.
  for (int32_t c = 0; c < 4; ++c) SetDac_JVT(c, 100);
  // The clock is read after the valid writes, so only channel 14 and channel -1 could still move
  // it.
  const int64_t before = Now_EmuClock();
  SetDac_JVT(14, 5000);
  SetDac_JVT(-1, 5000);
  EXPECT_EQ(Now_EmuClock(), before);  // no emulated call at all
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(DacCode_JvtEmu(device_, c), 100);
}

TEST_F(ImmediateTest, ClosedInterfaceDoesNothing) {
  // Nothing is open here, so outputs go nowhere and ADC and clipping reads give 0. The digital
  // output word is still remembered: both getters return the 0x1234 just written.
  SetDac_JVT(0, 100);
  EXPECT_EQ(ReadAdc_JVT(0), 0);
  EXPECT_EQ(ReadClippingAndClear_JVT(), 0u);
  SetDigValue_JVT(0x1234);
  EXPECT_EQ(GetDigitalOutState_JVT(), 0x1234);
  EXPECT_EQ(ReadDigitalIO_JVT(), 0x1234);
}

TEST_F(ImmediateTest, OutputsAndInputsOnEveryType) {
  for (InterfaceType type : {InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200}) {
    SCOPED_TRACE(static_cast<int>(type));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(type)) << ErrorText();
    // 12 V is beyond the output range, so the code saturates at 32767.
    SetDacReal_JVT(1, 12.0);
    EXPECT_EQ(DacCode_JvtEmu(device_, 1), 32767);
    // At 3200 units per volt, -1.5 V gives -4800.
    SetDacReal_JVT(2, -1.5);
    EXPECT_EQ(DacCode_JvtEmu(device_, 2), -4800);
    // In the emulator, input 2 reads back what output 2 drives, so the code and the voltage
    // round-trip.
    EXPECT_EQ(ReadAdc_JVT(2), -4800);
    EXPECT_DOUBLE_EQ(ReadAdcReal_JVT(2), -1.5);
    SetDigValue_JVT(0x0A5A);
    EXPECT_EQ(GetDigitalOutState_JVT(), 0x0A5A);
    EXPECT_EQ(ReadDigitalIO_JVT(), 0x0A5A);
    EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  }
}

TEST_F(ImmediateTest, ReadingIsTheTruncatedMeanOfTheLastSixteen) {
  // Only element 0 is 100. The mean skips element 0 and averages elements 1 to 16, which are all
  // zero, so the result is 0.
  int16_t samples[17] = {100};
  EXPECT_EQ(Mean16Of17_JVT(samples), 0);
  for (int16_t& s : samples) s = -3;
  // Elements 1 to 15 are -3 and element 16 is 0, so the sum is -45, and -45 / 16 = -2.8125 becomes
  // -2.
  samples[16] = 0;  // -45 / 16 truncates toward zero
  EXPECT_EQ(Mean16Of17_JVT(samples), -2);
}

TEST_F(ImmediateTest, ZeroDacsPerType) {
  // After zeroing, the digital word is 0x4000 on the JVT21 and 0 on the other two types. In every
  // case the 0x00FF written before is gone.
  const uint16_t expected[] = {0x4000, 0, 0};
  int i = 0;
  for (InterfaceType type : {InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200}) {
    SCOPED_TRACE(static_cast<int>(type));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(type)) << ErrorText();
    SetDac_JVT(0, 777);
    SetDigValue_JVT(0x00FF);
    EXPECT_TRUE(ZeroDacs_JVT());
    EXPECT_EQ(GetDigitalOutState_JVT(), expected[i]);
    EXPECT_EQ(DacCode_JvtEmu(device_, 0), 0);
    ++i;
  }
}

JvtFramework spy;
int32_t clippingWord = 0;
// The spy fills in only the clipping query (32) from clippingWord. Every query returns 0.
int32_t SpyGetState(void*, JvtStateQuery* query) {
  if (query->what == 32) query->clipping = clippingWord;
  return 0;
}

TEST_F(ImmediateTest, Kyv3200ClippingBitsPerRack) {
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  spy = Framework_JvtEmu();
  spy.JVT_GetState = SpyGetState;
  SetFramework_JvtBinding(&spy);
  // The low half 0x0001 becomes bit 0 and the high half 0x0003 becomes bits 4 and 5, so the
  // combined result is 0x31.
  clippingWord = 0x00030001;
  EXPECT_EQ(ReadClippingAndClear_JVT(), 0x31u);
  // spy is a global copy and would stay bound, so the emulator's own table is restored.
  SetFramework_JvtBinding(&Framework_JvtEmu());
}

TEST_F(ImmediateTest, Jvt23ClippingOfAnInput) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  // A gain of 2 on cell 0 turns 8 V into 16 V, beyond the input range. Reading input 0 therefore
  // raises clipping bit 0, and reading the clipping clears it, so the next read gives 0.
  ModelCellParams twice;
  twice.gain = 2.0;
  SetCell_JvtEmu(device_, 0, twice);
  SetDacReal_JVT(0, 8.0);
  ReadAdc_JVT(0);
  EXPECT_EQ(ReadClippingAndClear_JVT(), 1u);
  EXPECT_EQ(ReadClippingAndClear_JVT(), 0u);
}

TEST_F(ImmediateTest, RackSerialNumbers) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 2);
  SetSerialNumbers_JvtEmu(0, 123456789u, 42u);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  ASSERT_TRUE(InitInterface_JVT(2)) << ErrorText();
  // The buffer is prefilled with "x" so that each call visibly rewrites it.
  char text[16] = "x";
  EXPECT_TRUE(GetJVT3200SerialNumber_JVT(false, text));
  // The rack 1 serial 123456789 is shown as its last six digits; the rack 2 serial 42 is
  // right-aligned in six characters.
  EXPECT_STREQ(text, "456789");
  EXPECT_TRUE(GetJVT3200SerialNumber_JVT(true, text));
  EXPECT_STREQ(text, "    42");
  EXPECT_TRUE(NotebookHas("Rack 1 is JVT-3200"));
  EXPECT_TRUE(NotebookHas("Rack 2 is JVT-3200"));
  Shutdown_JVT();
  Reset_JvtEmu();
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  // The device set up by Init has no rack serials, so the call fails and leaves an empty string.
  EXPECT_FALSE(GetJVT3200SerialNumber_JVT(false, text));
  EXPECT_STREQ(text, "");
}

int flushes = 0;
int clears = 0;

TEST_F(ImmediateTest, PendingCommandsGoFirstUnlessInhibitedOnce) {
  // The hooks count flushes and clears of the command cache; opening clears it at least once.
  InstallCommandCacheHooks_JVT({[] { ++flushes; }, [] { ++clears; }});
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  EXPECT_GE(clears, 1);
  flushes = 0;
  SetDac_JVT(0, 1);
  EXPECT_EQ(flushes, 1);
  // The inhibit covers only the next call: the write of 2 skips the flush and the write of 3
  // flushes again.
  InhibitFlush_JVT();
  SetDac_JVT(0, 2);
  EXPECT_EQ(flushes, 1);
  SetDac_JVT(0, 3);
  EXPECT_EQ(flushes, 2);
  // Switching to the second port flushes. Asking for the port already selected does not flush.
  SetSecondYmpPort_JVT(true);
  EXPECT_EQ(flushes, 3);
  SetSecondYmpPort_JVT(true);
  EXPECT_EQ(flushes, 3);
  // Installing empty hooks removes the counters, so later tests do not touch flushes or clears.
  InstallCommandCacheHooks_JVT({});
}

TEST_F(ImmediateTest, JoinUnitsIsNotSupportedHere) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  JoinUnits_JVT();
  SplitUnits_JVT();
  EXPECT_TRUE(NotebookHas("\"Join Units\" is not supported by this interface"));
  EXPECT_TRUE(NotebookHas("\"Split Units\" is not supported by this interface"));
  // Both requests are only reported, so the unit count stays at 1.
  EXPECT_EQ(GetActiveUnits_JVT(), 1);
}

TEST_F(ImmediateTest, ReadAllReadsEveryInputAndTheDigitalWord) {
  for (InterfaceType type : {InterfaceType::Jvt23, InterfaceType::Kyv3200}) {
    SCOPED_TRACE(static_cast<int>(type));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(type)) << ErrorText();
    SetDacReal_JVT(1, 2.5);
    SetDacReal_JVT(3, -1.0);
    SetDigValue_JVT(0x0F0F);
    double volts[8] = {};
    uint16_t digital[2] = {};
    // Seven inputs are read into volts at the given interval. Inputs 1 and 3 return what outputs 1
    // and 3 drive, input 5 has no output set and reads 0, and digital[0] returns the output word.
    ASSERT_TRUE(ReadAll_JVT(volts, 7, digital, 1e-5)) << ErrorText();
    EXPECT_DOUBLE_EQ(volts[1], 2.5);
    EXPECT_DOUBLE_EQ(volts[3], -1.0);
    EXPECT_DOUBLE_EQ(volts[5], 0.0);
    EXPECT_EQ(digital[0], 0x0F0F);
  }
}

}  // namespace
}  // namespace jvttest
