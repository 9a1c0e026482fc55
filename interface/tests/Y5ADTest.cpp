// The amplifier-facing adapter: the kind-to-interface table, the digital-line
// limits, corrections loaded once per change, the routing before each facade
// call, the command words and the interface initialisation for an amplifier
// on the emulated interfaces.
#include "interface/ADMeasure.h"
#include "interface/Y5AD.h"

#include "interface/tests/LinksFixture.h"

#include "base/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linkstest::LinksTest;

// Each hook call appends its text, so the tests can check the order in which the adapter routed.
std::vector<std::string> routes;
// The emulated device whose outputs 1 and 2 the test DAC's routing notes:
// what they held when routing came shows whether it came first.
int32_t routedDevice = -1;
// Gets two entries per TestDac call while routedDevice is set: the DAC codes of outputs 1 and 2 at
// that moment.
std::vector<int16_t> outputsAtRouting;

void Mux(bool on) {
  routes.push_back(on ? "mux on" : "mux off");
}
void TestDac(bool on) {
  routes.push_back(on ? "dac on" : "dac off");
  // routedDevice is set only in WrappersRouteBeforeTheyCallTheFacade. Everywhere else this hook
  // only logs.
  if (routedDevice < 0) return;
  outputsAtRouting.push_back(DacCode_JvtEmu(routedDevice, 1));
  outputsAtRouting.push_back(DacCode_JvtEmu(routedDevice, 2));
}
// Builds "Model " followed by one digit made from kind. The stored kinds tested here, 0 to 6, each
// give one digit.
void Name(int32_t kind, StrVar text) {
  Assign_Strings(text, "Model ");
  char digit[2] = {static_cast<char>('0' + kind), 0};
  Concat_Strings(text, digit);
}
class Y5AD : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    // The adapter module is reset before the hooks go in, and ADMeasure after, so each test starts
    // from fresh module state.
    InitModule_Y5AD();
    routes.clear();
    routedDevice = -1;
    outputsAtRouting.clear();
    DriverHooks_Y5AD driver;
    driver.setQMuxAdc = Mux;
    driver.setQTestDac = TestDac;
    driver.getName = Name;
    InstallDriverHooks_Y5AD(driver);
    InitModule_ADMeasure();
  }
  void TearDown() override {
    // Empty hooks, so no later test calls into this file's logging functions.
    InstallDriverHooks_Y5AD({});
    InitModule_Y5AD();
    InitModule_ADMeasure();
    LinksTest::TearDown();
  }
};

struct KindCase {
  int32_t kind;
  int32_t type;  // the caller's
  // The kind the adapter keeps: kind 9 is stored as 0.
  uint8_t storedKind;
  InterfaceType result;
  // The boardVersion letter, or 0 where the kind has none.
  char letter;
  bool selector;
  bool rack1;
  bool rack2;
  bool mask;
  bool mux7;
  // The highest digital input and output bit the bound board allows.
  int32_t bitIn;
  int32_t bitOut;
};

class Y5ADKinds : public Y5AD, public ::testing::WithParamInterface<KindCase> {};

TEST_P(Y5ADKinds, KindBindsItsInterface) {
  const KindCase& c = GetParam();
  SetYmpType_Y5AD(c.kind, c.type);
  const AmplifierBoard_Y5AD& b = Board_Y5AD;
  // Binding also sets the facade's board type to the bound interface.
  EXPECT_EQ(GetBoardType_JVT(), c.result);
  EXPECT_EQ(b.amplKind, c.storedKind);
  EXPECT_EQ(b.adBoard, static_cast<uint8_t>(c.result));
  EXPECT_EQ(b.boardVersion, c.letter);
  EXPECT_EQ(b.useSelectProc, c.selector);
  EXPECT_EQ(facade_JVT.remapRack1, c.rack1);
  EXPECT_EQ(facade_JVT.remapRack2, c.rack2);
  EXPECT_EQ(b.maskChipSelectBit, c.mask);
  EXPECT_EQ(b.muxAdcMappedToAD7, c.mux7);
  EXPECT_EQ(b.maxDigBitIn, c.bitIn);
  EXPECT_EQ(b.maxDigBitOut, c.bitOut);
  // State_Y5AD repeats the kind, interface and output limit held in Board_Y5AD.
  EXPECT_EQ(State_Y5AD.amplKind, c.storedKind);
  EXPECT_EQ(State_Y5AD.adBoard, static_cast<uint8_t>(c.result));
  EXPECT_EQ(State_Y5AD.maxDigBitOut, c.bitOut);
  // The title comes from the Name hook with the stored kind, so kind 9 is titled "Model 0".
  EXPECT_EQ(std::string(StrRef(b.title).view()), "Model " + std::string(1, static_cast<char>('0' + c.storedKind)));
}

using IT = InterfaceType;
// Kinds 5 and 6 bind a KYV44 whatever the type. Kind 1 with type 4 binds no interface. Kind 2
// alone masks the chip select, and on a JVT21 it limits outputs to bit 13.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Y5ADKinds,
    ::testing::Values(KindCase{6, 0, 6, IT::Kyv44, 'I', true, false, false, false, false, 15, 15},
                      KindCase{5, 1, 5, IT::Kyv44, 'R', true, false, false, false, true, 15, 15},
                      KindCase{4, 2, 4, IT::Jvt23, 'Q', true, true, false, false, false, 14, 15},
                      // A YMP16 on type 0 still runs on a KYV3200.
                      KindCase{3, 0, 3, IT::Kyv3200, 'S', true, true, true, false, false, 15, 15},
                      KindCase{2, 3, 2, IT::Jvt21, 'D', false, false, false, true, false, 14, 13},
                      KindCase{1, 1, 1, IT::Jvt23, 0, false, false, false, false, false, 14, 15},
                      KindCase{1, 4, 1, IT::None, 0, false, false, false, false, false, 15, 15},
                      KindCase{0, 2, 0, IT::Kyv3200, 0, false, false, false, false, false, 15, 15},
                      KindCase{9, 1, 0, IT::Jvt23, 0, false, false, false, false, false, 14, 15},
                      // A type outside 1..4 becomes a JVT21.
                      KindCase{1, 7, 1, IT::Jvt21, 0, false, false, false, false, false, 14, 13}));

struct LimitCase {
  int32_t kind;
  int32_t type;
  int32_t selectors;
  bool tlk19;
  int32_t bitIn;
  int32_t bitOut;
};

class Y5ADLimits : public Y5AD, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Y5ADLimits, SelectorAndTlk19LimitTheLines) {
  // Set before binding, because the limits are worked out when SetYmpType_Y5AD runs.
  Board_Y5AD.maxSelectors = GetParam().selectors;
  Board_Y5AD.tlk19Active = GetParam().tlk19;
  SetYmpType_Y5AD(GetParam().kind, GetParam().type);
  EXPECT_EQ(Board_Y5AD.maxDigBitIn, GetParam().bitIn);
  EXPECT_EQ(Board_Y5AD.maxDigBitOut, GetParam().bitOut);
}

// Kind 1 on type 1 alone gives 14 in and 15 out. With four or eight selectors the limits drop to
// 13 in and 5 out, and a TLK19 alone gives 13 and 13.
INSTANTIATE_TEST_SUITE_P(Vectors, Y5ADLimits,
                         ::testing::Values(LimitCase{1, 1, 4, false, 13, 5}, LimitCase{2, 0, 0, true, 13, 13},
                                           LimitCase{3, 0, 8, true, 13, 5}, LimitCase{5, 0, 0, true, 13, 13}));

// The measurement library's corrections of the bound interface are loaded on
// the first binding and whenever kind or interface change; a mark left in
// the delay shows whether a binding loaded them.
TEST_F(Y5AD, CorrectionsAreLoadedOncePerChange) {
  // Reads the library's table entry for an interface index, the value a binding should have
  // loaded.
  const auto delayOf = [](uint8_t type) {
    double delay = 0.0, inputTau = 0.0, outputTau = 0.0, sample = 0.0;
    GetCorrections_ADMeasure(type, delay, inputTau, outputTau, sample);
    return delay;
  };
  constexpr double kMark = 1.0;
  SetYmpType_Y5AD(0, 0);  // the first binding loads, whatever it is
  // Kind 0 on type 0 loads entry 0.
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, delayOf(0));
  SetYmpType_Y5AD(3, 0);
  // Kind 3 binds the KYV3200 and loads entry 2.
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, delayOf(2));
  // The mark survives only if the next binding loads nothing.
  DacToAdcDelay_ADMeasure = kMark;
  SetYmpType_Y5AD(3, 1);  // the same kind and interface: nothing loaded
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, kMark);
  // Kind 4 on type 0 changes both kind and interface, and entry 1 is loaded.
  SetYmpType_Y5AD(4, 0);
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, delayOf(1));
  // The other three corrections must come from the same entry as the delay.
  double delay = 0.0, inputTau = 0.0, outputTau = 0.0, sample = 0.0;
  GetCorrections_ADMeasure(1, delay, inputTau, outputTau, sample);
  EXPECT_DOUBLE_EQ(InputFilterTau_ADMeasure, inputTau);
  EXPECT_DOUBLE_EQ(OutputFilterTau_ADMeasure, outputTau);
  EXPECT_DOUBLE_EQ(SampleCorrection_ADMeasure, sample);
}

TEST_F(Y5AD, CorrectionsOfATypeOutsideTheRangeAreThoseOfTheFirstType) {
  // Prefilled with -1, so a value left unwritten would not match entry 0.
  double delay = -1.0, inputTau = -1.0, outputTau = -1.0, sample = -1.0;
  GetCorrections_Y5AD(9, delay, inputTau, outputTau, sample);
  double d0 = 0.0, i0 = 0.0, o0 = 0.0, s0 = 0.0;
  GetCorrections_ADMeasure(0, d0, i0, o0, s0);
  EXPECT_EQ(std::vector<double>({delay, inputTau, outputTau, sample}), std::vector<double>({d0, i0, o0, s0}));
}

TEST_F(Y5AD, BoardTypeOutsideTheRangeReadsAsZero) {
  SetBoardType_Y5AD(3);
  EXPECT_EQ(GetBoardType_Y5AD(), 3);
  // Forces an interface value outside the enum range into the facade.
  facade_JVT.type = static_cast<InterfaceType>(9);
  EXPECT_EQ(GetBoardType_Y5AD(), 0);
  // A negative type counts as outside 1..4 and binds a JVT21.
  SetBoardType_Y5AD(-2);
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Jvt21);
}

TEST_F(Y5AD, WrappersRouteBeforeTheyCallTheFacade) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23));
  routedDevice = device_;
  // The routing flag decides the log entry: true logs "dac on", false logs "dac off".
  SetDac_Y5AD(1, 3200, true);
  EXPECT_EQ(DacCode_JvtEmu(device_, 1), 3200);
  SetDacReal_Y5AD(2, -0.5, false);
  // -0.5 becomes code -1600, so one unit is 3200 codes here.
  EXPECT_EQ(DacCode_JvtEmu(device_, 2), -1600);
  // Each output was routed while it still held its old value.
  ASSERT_GE(outputsAtRouting.size(), 4u);
  // The first pair is taken before output 1 is set, giving 0 and 0. The second is taken before
  // output 2 is set, with output 1 already at 3200.
  EXPECT_EQ(std::vector<int16_t>(outputsAtRouting.begin(), outputsAtRouting.begin() + 4),
            (std::vector<int16_t>{0, 0, 3200, 0}));
  // Cleared so later routing calls only log.
  routedDevice = -1;
  // Output 2 drives input 2 on the emulated loop-back.
  EXPECT_NEAR(ReadAdcReal_Y5AD(2, true), -0.5, 1e-3);
  // Input 1 must read output 1's 3200 back within 2 codes.
  EXPECT_NEAR(ReadAdc_Y5AD(1, false), 3200, 2);
  int16_t out[32];
  int16_t in[32] = {};
  // Every output sample is 640, so the last input sample must settle at 640.
  for (int16_t& v : out) v = 640;
  double interval = 1e-4;
  EXPECT_TRUE(StimAndSample_Y5AD(0, 0, interval, out, in, 32, true, false));
  EXPECT_NEAR(in[31], 640, 2);
  Sample_Y5AD(0, interval, in, 8, true);
  // The order is: two DAC routings, the two ADC reads with mux on then off, StimAndSample's dac on
  // and mux off, and Sample's mux on.
  EXPECT_EQ(routes, (std::vector<std::string>{"dac on", "dac off", "mux on", "mux off", "dac on", "mux off",
                                              "mux on"}));
}

TEST_F(Y5AD, PolyStimAndSampleUsesAsManyInputsAsOutputs) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23));
  const int16_t outList[2] = {0, 1};
  const int16_t inList[2] = {0, 1};
  std::vector<int16_t> out0(64, 320), out1(64, -960), in0(64), in1(64);
  const int16_t* outs[2] = {out0.data(), out1.data()};
  int16_t* ins[2] = {in0.data(), in1.data()};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_Y5AD(2, 64, kDacOutput_JVT, outList, inList, interval, outs, ins));
  EXPECT_NEAR(in0[63], 320, 2);
  EXPECT_NEAR(in1[63], -960, 2);
  // The poly call invokes neither routing hook.
  EXPECT_TRUE(routes.empty());
}

TEST_F(Y5AD, SendByteMasksTheChipSelectOfAYmp5) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  device_ = id;
  ASSERT_TRUE(AttachCommandPort_JvtEmu(id, 8));
  // Stepped emulated clock, set before the interface is initialised for kind 2.
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  ASSERT_TRUE(InitInterface_Y5AD(2, 1, false));
  // Preset to 0x4400 so that SendByte clearing bit 0x0400 shows.
  SetDigValue_JVT(0x4400);
  // The log is cleared so only SendByte's word is compared.
  ClearCommandLog_JvtEmu(id);
  SendByte_Y5AD(0x1234);
  // 0x1234 goes out as 0x9234, that is with 0x8000 added.
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x9234}));
  EXPECT_EQ(DigitalOutState_JVTBase & 0x0400, 0);
}

TEST_F(Y5AD, InitInterfaceFindsAndStartsTheTlk19) {
  device_ = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  // A TLK19 on ports 8 and 16; with the look flag true it must be found.
  ASSERT_TRUE(AttachTlk19_JvtEmu(device_, 8, 16));
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  EXPECT_TRUE(InitInterface_Y5AD(2, 0, true));
  EXPECT_TRUE(Board_Y5AD.tlk19Active);
  // An active TLK19 brings both line limits down to 13.
  EXPECT_EQ(Board_Y5AD.maxDigBitIn, 13);
  EXPECT_EQ(Board_Y5AD.maxDigBitOut, 13);
}

// Not asked to look again, a TLK19 the driver holds active is initialised
// anew with the interface; one that no longer answers is given up, and the
// digital lines it held are free again.
TEST_F(Y5AD, InitInterfaceStartsAnActiveTlk19EvenWithoutLooking) {
  device_ = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  // Marked active although no TLK19 is attached.
  Board_Y5AD.tlk19Active = true;
  EXPECT_TRUE(InitInterface_Y5AD(2, 0, false));
  EXPECT_FALSE(Board_Y5AD.tlk19Active);
  // Once the TLK19 is given up, inputs return to 14 for kind 2 on a JVT21, and outputs stay at 13.
  EXPECT_EQ(Board_Y5AD.maxDigBitIn, 14);
  EXPECT_EQ(Board_Y5AD.maxDigBitOut, 13);
}

TEST_F(Y5AD, InitInterfaceWithoutTheDeviceOnlyDetectsTheTlk19) {
  // The TLK19 is switched on without adding any interface device.
  Switch("TLK19.On");
  // Initialisation fails for lack of the device, yet the TLK19 is still detected and the input
  // limit drops to 13.
  EXPECT_FALSE(InitInterface_Y5AD(4, 0, true));
  EXPECT_TRUE(Board_Y5AD.tlk19Active);
  EXPECT_EQ(Board_Y5AD.maxDigBitIn, 13);
}

struct ShiftCase {
  int32_t kind;
  JvtEmuFamily family;
  bool shift;
  bool shiftAfter;
  int32_t boardMode;
};

class Y5ADShift : public Y5AD, public ::testing::WithParamInterface<ShiftCase> {};

// The DAC shift needs a JVT23 in board mode 2; anywhere else it is switched off.
TEST_P(Y5ADShift, DacShiftPutsTheJvt23InBoardMode2) {
  device_ = AddDevice_JvtEmu(GetParam().family, 0);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  // Preset before initialisation, which may switch it off.
  Board_Y5AD.dacShiftEnabled = GetParam().shift;
  EXPECT_TRUE(InitInterface_Y5AD(GetParam().kind, 0, false));
  EXPECT_EQ(Board_Y5AD.dacShiftEnabled, GetParam().shiftAfter);
  if (GetParam().family == JvtEmuFamily::Jvt23) {
    // Only the JVT23 case checks the board mode.
    EXPECT_EQ(Status_JvtEmu(device_).boardMode, GetParam().boardMode);
  }
  // No board mode failure may be written to the notebook.
  EXPECT_FALSE(jvttest::NotebookHas("LCA mode not set"));
}

// The KYV3200 case asks for the shift and must end with it switched off.
INSTANTIATE_TEST_SUITE_P(Vectors, Y5ADShift,
                         ::testing::Values(ShiftCase{4, JvtEmuFamily::Jvt23, true, true, 2},
                                           ShiftCase{4, JvtEmuFamily::Jvt23, false, false, 0},
                                           ShiftCase{3, JvtEmuFamily::Kyv3200, true, false, 0}));

}  // namespace
