// The Kelo40's channels as the amplifier layer sees them: scales, offsets,
// names and units in the live channel description and in the configuration
// for every gain, clamp mode and polarity; the channels taken over only for
// a new board; the program's recording mode and holding following the clamp
// mode; the V-cel reading through its divider; the end of the start.
#include "kelo/KeClamp.h"
#include "kelo/KeFacade.h"
#include "kelo/KeInit.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fixture that saves the globals the tests overwrite and gives the Kelo state known channel
// numbers and scales. The Kelo fields are written after InitAllModules_KeInit and
// SetDefaults_KeScale, so these numbers are the last values written.
class KeFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The originals are copied before anything is changed, so TearDown can put them back.
    settings_ = Settings_Setup;
    run_ = State_Amplifier;
    recordingMode_ = State_StimBase.recordingMode;
    several_ = State_StimBase.isYmp5N;
    std::memcpy(amplifierName_, State_StimBase.amplifierName, sizeof amplifierName_);
    io_ = IO_Digitizer;
    dacUnits_ = DacUnitsPerVolt_JVTBase[3];
    maxOut_ = MaxOutVolts_JVTBase;
    minOut_ = MinOutVolts_JVTBase;
    // DAC 3 is the stimulus DAC below. At 3200 units per volt, the stimulus offset of 0.002 V
    // times the DAC scale 10 gives 64 units. The output range becomes 32767/3200 ≈ 10.24 V up to
    // -32768/3200 = -10.24 V.
    DacUnitsPerVolt_JVTBase[3] = 3200;
    MaxOutVolts_JVTBase = 32767.0 / 3200;
    MinOutVolts_JVTBase = -32768.0 / 3200;
    InitAllModules_KeInit();
    SetDefaults_KeScale();
    DebugItems_KeFacade = false;
    KeState& s = State_KeTypes;
    s.IcelAdc = 5;
    s.VpelAdc = 4;
    s.VcelAdc = 6;
    s.MuxAdc = 7;
    s.StimDac = 3;
    // The I-mon scale expected below is 1 / 2e6 = 5e-7 A per volt.
    s.IcelGain = 2e6;
    s.VpelScale = 0.01;
    s.VpelFilterOffset = 0.003;
    s.GainIndex = 4;
    s.IcelFilterOffset = 0.002;
    s.StimDacScale = 10;
    s.StimDacOffset = 0.002;
    s.VcelEnabled = true;
    KeScale& c = Scale_KeScale;
    // Gain index 4 is the one selected above. Its amplifier offset of 0.001 and the filter offset
    // of 0.002 scaled by the factor 20 give the I-mon offset of -0.001 - 0.04 = -0.041 checked
    // below.
    c.IcelGainAmpOffset[4] = 0.001;
    c.IcelGains[4] = 20 * CelShuntResistor_KeScale;
    // With 51000 ohms the current-clamp stimulus scale checked below is 1e-9 × 51000 = 5.1e-5.
    c.CurrentCommandResistance = 51000;
    c.MuxOffset = 0.004;
    // A 10000-ohm compensation shunt gives the I-comp scale of 1 / 10000 = 1e-4 expected on the
    // multiplexer input.
    CompShuntResistor_KeScale = 10000;
  }
  // Restores every saved global. InitAllModules_KeInit comes last so the Kelo modules start from
  // their defaults for the next test.
  void TearDown() override {
    Settings_Setup = settings_;
    State_Amplifier = run_;
    State_StimBase.recordingMode = recordingMode_;
    State_StimBase.isYmp5N = several_;
    std::memcpy(State_StimBase.amplifierName, amplifierName_, sizeof amplifierName_);
    IO_Digitizer = io_;
    DacUnitsPerVolt_JVTBase[3] = dacUnits_;
    MaxOutVolts_JVTBase = maxOut_;
    MinOutVolts_JVTBase = minOut_;
    DebugItems_KeFacade = false;
    InitAllModules_KeInit();
  }

  SettingsRecord settings_{};
  AmplifierRun run_;
  uint8_t recordingMode_ = 0;
  bool several_ = false;
  // Copied bytewise both ways by the size of this buffer.
  char amplifierName_[32] = {};
  DigitizerChannels io_{};
  // Saved copies of DAC 3's units per volt and of the output limits that SetUp replaces.
  double dacUnits_ = 0, maxOut_ = 0, minOut_ = 0;
};

// In every case the routing (5, 4, 3), the I-mon offset, the V-mon offset and the DAC offset of 64
// stay the same. Only the signs follow the polarity, and the stimulus scale and unit follow the
// clamp mode.
TEST_F(KeFacadeTest, ChannelScalesFollowGainClampModeAndPolarity) {
  struct Case {
    const char* name;
    RecordingMode mode;
    bool inverted;
    bool vcelEnabled;
    int16_t muxAdc;
    double stimScale;
    const char* stimUnit;
  };
  // Stimulus scales: 10 in voltage clamp, and 10 × 1e-9 × 51000 = 5.1e-4 in current clamp, negated
  // when the current is inverted. MuxAdc 18 is the case where no channel may be named I-comp.
  const Case cases[] = {
      {"voltage clamp", RecordingMode::WholeCell, false, true, 7, 10, "V"},
      {"current clamp", RecordingMode::CClamp, false, true, 7, 10 * 1e-9 * 51000, "A"},
      {"inverted", RecordingMode::WholeCell, true, false, 7, -10, "V"},
      {"no multiplexer input", RecordingMode::CClamp, true, true, 18, -10 * 1e-9 * 51000, "A"},
  };
  for (const Case& c : cases) {
    // Clearing the channel table keeps values from the previous case from passing a check.
    IO_Digitizer = DigitizerChannels{};
    State_Amplifier.recordingMode = c.mode;
    State_Amplifier.currentInverted = c.inverted;
    State_KeTypes.VcelEnabled = c.vcelEnabled;
    State_KeTypes.MuxAdc = c.muxAdc;
    UpdateAdcAndDacValues_KeFacade();
    const double sign = c.inverted ? -1 : 1;
    const SettingsRecord& s = Settings_Setup;
    EXPECT_EQ(s.CurrentIn, 5) << c.name;
    EXPECT_EQ(s.VoltageIn, 4) << c.name;
    EXPECT_EQ(s.HoldOut, 3) << c.name;
    EXPECT_DOUBLE_EQ(s.VCStimScale, 0.1) << c.name;
    EXPECT_DOUBLE_EQ(s.CCStimScale, 1e-9 * 51000) << c.name;
    EXPECT_DOUBLE_EQ(s.VmonInScale, 0.01) << c.name;
    const DigitizerChannel& i = IO_Digitizer.ad[5];
    EXPECT_DOUBLE_EQ(i.scale, sign * 5e-7) << c.name;
    // -0.041 within 1e-12, because the sum is not exact in floating point.
    EXPECT_NEAR(i.offset, -0.001 - 0.002 * 20, 1e-12) << c.name;
    EXPECT_STREQ(i.unit, "A") << c.name;
    EXPECT_DOUBLE_EQ(s.AdcTheo[5].factor, sign * 5e-7) << c.name;
    const DigitizerChannel& v = IO_Digitizer.ad[4];
    EXPECT_DOUBLE_EQ(v.scale, sign * 0.01) << c.name;
    EXPECT_DOUBLE_EQ(v.offset, -0.003) << c.name;
    EXPECT_DOUBLE_EQ(s.AdcTheo[4].factor, sign * 0.01) << c.name;
    // The V-cel channel reads 1:1 when enabled and through the factor 15 when disabled, always
    // without an offset.
    EXPECT_DOUBLE_EQ(IO_Digitizer.ad[6].scale, c.vcelEnabled ? 1 : 15) << c.name;
    EXPECT_EQ(IO_Digitizer.ad[6].offset, 0) << c.name;
    const DigitizerChannel& h = IO_Digitizer.da[3];
    EXPECT_DOUBLE_EQ(h.scale, c.stimScale) << c.name;
    EXPECT_STREQ(h.unit, c.stimUnit) << c.name;
    // 0.002 V x 10 at 3200 units per volt.
    EXPECT_EQ(h.offset, 64) << c.name;
    EXPECT_EQ(s.DacTheo[3].offset, 64) << c.name;
    // The pipette offset is the stimulus offset of 0.002 V, and its DAC value is the same 64
    // units.
    EXPECT_EQ(State_Amplifier.pipetteOffset, 0.002) << c.name;
    EXPECT_EQ(State_Amplifier.pipetteOffsetDac, 64) << c.name;
    if (c.muxAdc == 7) {
      EXPECT_STREQ(IO_Digitizer.ad[7].name, "I-comp") << c.name;
      EXPECT_DOUBLE_EQ(IO_Digitizer.ad[7].scale, 1e-4) << c.name;
      EXPECT_DOUBLE_EQ(IO_Digitizer.ad[7].offset, -0.004) << c.name;
    } else {
      // With the multiplexer on 18, no ADC entry anywhere in the table may carry the I-comp name.
      for (const DigitizerChannel& a : IO_Digitizer.ad) EXPECT_STRNE(a.name, "I-comp") << c.name;
    }
  }
}

// The configuration's channel records carry the scales without offsets (0 even where the live
// V-mon channel has -0.003), and source 17 on every entry. Each case changes both the clamp mode
// and the service-items flag, so the multiplexer's name (I-comp in A or Mux in V) is checked only
// for these pairs.
TEST_F(KeFacadeTest, SettingsNameTheKelosChannels) {
  struct Entry {
    int32_t adc;
    const char* name;
    const char* unit;
    double factor;
  };
  struct Case {
    const char* name;
    uint8_t voltageClamp;
    bool debugItems;
    const char* stimUnit;
    Entry mux;
  };
  const Case cases[] = {
      {"voltage clamp", 1, false, "V", {7, "I-comp", "A", 1}},
      {"current clamp with service items", 0, true, "A", {7, "Mux", "V", 1}},
  };
  for (const Case& c : cases) {
    State_KeTypes.VoltageClamp = c.voltageClamp;
    DebugItems_KeFacade = c.debugItems;
    UpdateSettings_KeFacade();
    const SettingsRecord& s = Settings_Setup;
    EXPECT_EQ(s.HoldOut, 3) << c.name;
    EXPECT_STREQ(s.DacTheo[3].name, "Stim-out") << c.name;
    EXPECT_STREQ(s.DacTheo[3].unit, c.stimUnit) << c.name;
    EXPECT_DOUBLE_EQ(s.DacTheo[3].scale, 100) << c.name;
    EXPECT_EQ(s.DacTheo[3].offset, 0) << c.name;
    const Entry entries[] = {{4, "V-mon", "V", 100}, {6, "V-cel", "V", 1}, {5, "I-mon", "A", 5e-7}, c.mux};
    for (const Entry& e : entries) {
      const ParamChannelRecord& p = s.AdcTheo[e.adc];
      EXPECT_STREQ(p.name, e.name) << c.name;
      EXPECT_STREQ(p.unit, e.unit) << c.name;
      EXPECT_DOUBLE_EQ(p.factor, e.factor) << c.name << " " << e.name;
      EXPECT_EQ(p.offset, 0) << c.name << " " << e.name;
      EXPECT_EQ(p.source, 17) << c.name << " " << e.name;
    }
  }
}

// AmplVersion is compared with the board letter 'A'. The channels 5, 4 and 3 replace the stored 0,
// 1 and 2 only when nothing was stored or another letter was. The letter, one board, isYmp5N
// cleared, the scales and current clamp (VoltageClamp 0) are set in all three cases.
TEST_F(KeFacadeTest, DefaultSettingsTakeTheChannelsForANewBoardOnly) {
  struct Case {
    const char* name;
    bool neverStored;
    char storedLetter;
    bool taken;
  };
  const Case cases[] = {
      {"never stored", true, 'A', true},
      {"another board", false, 'B', true},
      {"the same board", false, 'A', false},
  };
  for (const Case& c : cases) {
    SettingsRecord& s = Settings_Setup;
    s.NeverStored = c.neverStored;
    s.AmplVersion = c.storedLetter;
    s.CurrentIn = 0;
    s.VoltageIn = 1;
    s.HoldOut = 2;
    s.AmplBoards = 4;
    State_StimBase.isYmp5N = true;
    State_KeTypes.BoardVersion = 'A';
    State_KeTypes.VoltageClamp = 0;
    State_KeTypes.IHold = 3e-9;
    EXPECT_TRUE(SetDefaultSettings_KeFacade()) << c.name;
    EXPECT_EQ(s.AmplVersion, 'A') << c.name;
    EXPECT_EQ(s.CurrentIn, c.taken ? 5 : 0) << c.name;
    EXPECT_EQ(s.VoltageIn, c.taken ? 4 : 1) << c.name;
    EXPECT_EQ(s.HoldOut, c.taken ? 3 : 2) << c.name;
    EXPECT_EQ(s.AmplBoards, 1) << c.name;
    EXPECT_FALSE(State_StimBase.isYmp5N) << c.name;
    EXPECT_DOUBLE_EQ(s.VCStimScale, 0.1) << c.name;
    EXPECT_DOUBLE_EQ(s.VmonInScale, 0.01) << c.name;
    EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp) << c.name;
  }
}

TEST_F(KeFacadeTest, DefaultSettingsFillBothTuneRecordsFromThePanel) {
  KeState& k = State_KeTypes;
  k.StimFilter = 2;
  k.IcelFilter = 3;
  k.ClampCtrlGain = 1500;
  k.ClampCtrlTau = 0.002;
  k.PClampCtrlOffset = 0.004;
  k.PIClampCtrlOffset = -0.006;
  k.ClampCtrlMode = 2;
  // vc is zeroed and cc filled with other values, so both records are proven to be written from
  // the panel fields.
  State_KeClamp.vc = TuneRecord_KeClamp{};
  State_KeClamp.cc = TuneRecord_KeClamp{9, 9, 1, 1, 1, 1, 9};
  ASSERT_TRUE(SetDefaultSettings_KeFacade());
  for (const TuneRecord_KeClamp* r : {&State_KeClamp.vc, &State_KeClamp.cc}) {
    EXPECT_EQ(r->stimFilter, 2);
    EXPECT_EQ(r->icelFilter, 3);
    EXPECT_DOUBLE_EQ(r->clampCtrlGain, 1500);
    EXPECT_DOUBLE_EQ(r->clampCtrlTau, 0.002);
    EXPECT_DOUBLE_EQ(r->pClampCtrlOffset, 0.004);
    EXPECT_DOUBLE_EQ(r->piClampCtrlOffset, -0.006);
    EXPECT_EQ(r->clampCtrlMode, 2);
  }
}

TEST_F(KeFacadeTest, RecordingModeAndHoldingFollowTheClampMode) {
  struct Case {
    uint8_t voltageClamp;
    RecordingMode mode;
    double holding;
  };
  // In voltage clamp the holding is VHold in volts. In current clamp it is IHold 2.5e-9 shown as
  // 2.5, a factor of 1e9.
  const Case cases[] = {{1, RecordingMode::WholeCell, -0.07}, {0, RecordingMode::CClamp, 2.5}};
  for (const Case& c : cases) {
    State_KeTypes.VoltageClamp = c.voltageClamp;
    State_KeTypes.VHold = -0.07;
    State_KeTypes.IHold = 2.5e-9;
    SyncRecordingMode_KeFacade();
    EXPECT_EQ(State_Amplifier.recordingMode, c.mode);
    // The stimulus side gets the same mode as its numeric value.
    EXPECT_EQ(State_StimBase.recordingMode, static_cast<uint8_t>(c.mode));
    EXPECT_NEAR(State_Amplifier.lastVHold, c.holding, 1e-12);
    EXPECT_NEAR(State_Amplifier.lastVHoldOutput, c.holding, 1e-12);
  }
}

TEST_F(KeFacadeTest, VcelValueReadThroughItsDivider) {
  struct Case {
    bool enabled;
    double value;
    double scale;
  };
  // 0.2 V read as 0.2 × 1 enabled and 0.2 × 15 = 3.0 disabled. The offset of 0.5 put in beforehand
  // is cleared and not applied.
  const Case cases[] = {{true, 0.2, 1}, {false, 3.0, 15}};
  for (const Case& c : cases) {
    State_KeTypes.VcelEnabled = c.enabled;
    AdcVolts_Amplifier[6] = 0.2;
    IO_Digitizer.ad[6].offset = 0.5;
    EXPECT_NEAR(GetVcelValue_KeFacade(), c.value, 1e-12);
    EXPECT_EQ(IO_Digitizer.ad[6].scale, c.scale);
    EXPECT_EQ(IO_Digitizer.ad[6].offset, 0);
  }
}

TEST_F(KeFacadeTest, GainListShowsTheStatesGainIndex) {
  // The entry starts at 0 so the copied 7 is visible.
  GainItem_AmplGain.entry = 0;
  State_KeTypes.GainIndex = 7;
  GainUpdate_KeFacade();
  EXPECT_EQ(GainItem_AmplGain.entry, 7);
}

// Without an open interface, a configuration stored with the Kelo40 (whose
// serial number it remembers) gets the channel counts of the interface the
// amplifier was found on.
TEST_F(KeFacadeTest, FinishingTheStartNamesTheWindowAndRestoresTheChannelCounts) {
  // Only the first case restores the counts: a stored configuration, old model 0 and a serial
  // number. Each other case lacks exactly one of these. The window name is set in every case.
  struct Case {
    const char* name;
    bool neverStored;
    uint8_t oldModel;
    const char* serial;
    bool restored;
  };
  const Case cases[] = {
      {"stored with the Kelo40", false, 0, "EMU4001", true},
      {"never stored", true, 0, "EMU4001", false},
      {"another amplifier before", false, 4, "EMU4001", false},
      {"no serial number", false, 0, "", false},
  };
  // Saved by hand and put back after the loop, because the fixture does not save them.
  const int32_t dacs = NumberDacChannels_JVTBase, adcs = NumberAdcChannels_JVTBase;
  const AmplSettings ampl = GetAmplSettings_AmplInit();
  for (const Case& c : cases) {
    Settings_Setup.NeverStored = c.neverStored;
    Settings_Setup.ActiveAmpl = 0;
    Settings_Setup.OldAmpl = c.oldModel;
    AmplSettings a = ampl;
    // Clearing the whole buffer first leaves no old bytes after a shorter serial, including the
    // empty one.
    std::memset(a.serialNumber2, 0, sizeof a.serialNumber2);
    std::strcpy(a.serialNumber2, c.serial);
    SetAmplSettings_AmplInit(a);
    // Stale counts. A restore replaces them with the interface's 8 DACs and 16 ADCs.
    NumberDacChannels_JVTBase = 2;
    NumberAdcChannels_JVTBase = 4;
    std::strcpy(State_StimBase.amplifierName, "stale");
    FinishInitialization_KeFacade();
    EXPECT_EQ(NumberDacChannels_JVTBase, c.restored ? 8 : 2) << c.name;
    EXPECT_EQ(NumberAdcChannels_JVTBase, c.restored ? 16 : 4) << c.name;
    EXPECT_STREQ(State_StimBase.amplifierName, "Kelo40 Amplifier") << c.name;
  }
  NumberDacChannels_JVTBase = dacs;
  NumberAdcChannels_JVTBase = adcs;
  SetAmplSettings_AmplInit(ampl);
}

}  // namespace
