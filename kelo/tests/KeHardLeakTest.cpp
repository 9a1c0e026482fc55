// Hardware leak compensation on the emulated amplifier: the set-up's
// refusals with their notebook lines, the leak channel (copied for the
// series and out of use after it, or the user's own kept), the test DAC's
// routing, and the leak output's template (shift and padding).
#include "kelo/KeHardLeak.h"
#include "kelo/KeClamp.h"
#include "kelo/KeHooks.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include "amplifier/Amplifier.h"
#include "hardware/Kelo40EmuStock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeMeasure.h"
#include "kelo/KePanel.h"
#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "stimulus/StimDecode.h"
#include "stimulus/tests/StimTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string notebook;

class KeHardLeakTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    notebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { notebook += '\n'; };
    hooks.write = [](StrRef text) { notebook += std::string(text.view()); };
    hooks.highlight = [](bool) {};
    hooks.eraseDisplay = [] {};
    hooks.forceUpdate = [] {};
    InstallNotebookHooks_TermIO(hooks);
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    KeEmulatedFixture::TearDown();
  }

  // A sequence with one stimulus channel on the amplifier's stimulus DAC:
  // 10 ms at -80 mV, 20 ms at 0 V, stored from the second segment.
  TreeNode StimulusSequence(int32_t leaks, double leakSize) {
    StimulationRecord& s = pool_.AddSequence("leak", 5e-6);
    s.numberLeaks = leaks;
    s.leakCompMode = 1;
    TreeNode seq = pool_.Sequence(Count_Stim(PgfPoolRoot_PgfBase));
    StimChannelRecord& c = pool_.AddChannel(seq);
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = State_KeTypes.StimDac;
    c.adcChannel = State_KeTypes.IcelAdc;
    c.leakOn = true;
    c.leakSize = leakSize;
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreNone);
    c.storeTrace = true;
    TreeNode ch = Child_Stim(seq, 1);
    pool_.AddSegment(ch, -0.08, 0.01).storeKind = static_cast<uint8_t>(SegmentStoreKind::NotStored);
    pool_.AddSegment(ch, 0.0, 0.02).storeKind = static_cast<uint8_t>(SegmentStoreKind::Stored);
    return seq;
  }

  TestPool_Stim pool_;
};

const StimChannelRecord& Chan(TreeNode sequence, int32_t i) { return *AsChannel_Stim(Child_Stim(sequence, i)); }

bool InUse(const StimChannelRecord& c) { return c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog); }

// Refused set-ups stop the series with their framed notebook line.
TEST_F(KeHardLeakTest, RefusedSetUpsSayWhy) {
  struct Case {
    int32_t leaks;
    double size;
    bool onStimDac;
    LeakStoreMode store;
    const char* line;
  };
  // Without a leak trace on I-cel nothing records the leak pulses the
  // template is made of.
  const Case cases[] = {
      {4, 0.25, false, LeakStoreMode::StoreNone, " ## Hardware leak compensation: no stimulation on stimulus DAC. ## "},
      {4, 0.0, true, LeakStoreMode::StoreNone, " ## Hardware leak compensation: leak size cannot be zero. ## "},
      {0, 0.25, true, LeakStoreMode::StoreNone, " ## Hardware leak compensation: leak count cannot be zero. ## "},
      {4, 0.25, true, LeakStoreMode::NoLeak,
       " ## Hardware leak compensation: the leak pulses of I-cel are not recorded (Leak Store is \"No Leak\"). ## "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    notebook.clear();
    TreeNode seq = StimulusSequence(c.leaks, c.size);
    AsChannel_Stim(Child_Stim(seq, 1))->leakStoreMode = static_cast<uint8_t>(c.store);
    if (!c.onStimDac) AsChannel_Stim(Child_Stim(seq, 1))->dacChannel = static_cast<int16_t>(State_KeTypes.StimDac + 1);
    EXPECT_FALSE(HardLeakComp_ExpandStim_KeHardLeak(seq));
    EXPECT_NE(notebook.find(c.line), std::string::npos) << notebook;
    EXPECT_EQ(Count_Stim(seq), 1);
  }
}

// A leak count of 0 must not divide by zero in the template's scaling.
TEST_F(KeHardLeakTest, LeakSizeCorrectionGuardsBothFactors) {
  TreeNode seq = StimulusSequence(0, 0.25);
  EXPECT_EQ(LeakSizeCorrection_KeHardLeak(seq, Child_Stim(seq, 1)), 0.0);
  AsStimulation_Stim(seq)->numberLeaks = 4;
  EXPECT_DOUBLE_EQ(LeakSizeCorrection_KeHardLeak(seq, Child_Stim(seq, 1)), 1.0);
  AsChannel_Stim(Child_Stim(seq, 1))->leakSize = 0;
  EXPECT_EQ(LeakSizeCorrection_KeHardLeak(seq, Child_Stim(seq, 1)), 0.0);
}

// Without a free channel the stimulus channel is copied as the leak output
// for the series, the test DAC routed into the cell-current filter; after
// the series the copy is out of use and the routing ended.
TEST_F(KeHardLeakTest, CopiedLeakChannelLivesForTheSeries) {
  ASSERT_EQ(State_KeTypes.LeakDac, 10);
  // Tune mode keeps the test DAC for itself.
  SetClampMode_KeClamp();
  ASSERT_TRUE(InClamp_KeClamp());
  ASSERT_FALSE(State_KeTypes.TuneMode);
  const uint8_t testStim = State_KeTypes.TestStimMode;
  TreeNode seq = StimulusSequence(4, 0.25);
  ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq)) << notebook;
  ASSERT_EQ(Count_Stim(seq), 2);
  const StimChannelRecord& leak = Chan(seq, 2);
  EXPECT_TRUE(InUse(leak));
  EXPECT_EQ(leak.dacChannel, 10);
  EXPECT_STREQ(leak.dacUnit, "V");
  EXPECT_FALSE(leak.storeTrace);
  // The copy records nothing: a second leak trace on I-cel would feed the
  // template every leak pulse twice.
  EXPECT_EQ(leak.adcInputKind, static_cast<uint8_t>(AdcInputKind::None));
  EXPECT_FALSE(leak.leakOn);
  for (int32_t i = 1; i <= Count_Stim(Child_Stim(seq, 2)); ++i) {
    EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(Child_Stim(seq, 2), i))->voltage, -Scale_KeScale.TestDacOffset);
  }
  EXPECT_TRUE(State_KeTypes.TestDacToIcelFilter);
  EXPECT_EQ(State_KeTypes.TestStimMode, 2);

  HardLeakComp_EndOfSeries_KeHardLeak(seq);
  EXPECT_FALSE(InUse(Chan(seq, 2)));
  EXPECT_TRUE(InUse(Chan(seq, 1)));
  EXPECT_FALSE(State_KeTypes.TestDacToIcelFilter);
  EXPECT_EQ(State_KeTypes.TestStimMode, testStim);

  // The next series takes the same channel again instead of copying.
  ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq));
  EXPECT_EQ(Count_Stim(seq), 2);
  EXPECT_TRUE(InUse(Chan(seq, 2)));
}

// A leak channel the user put on the leak DAC is kept after the series.
TEST_F(KeHardLeakTest, UsersLeakChannelStaysInUse) {
  TreeNode seq = StimulusSequence(4, 0.25);
  StimChannelRecord& own = pool_.AddChannel(seq);
  own.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  own.dacChannel = 10;
  pool_.AddSegment(Child_Stim(seq, 2), 0.5, 0.03);
  ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq));
  EXPECT_EQ(Count_Stim(seq), 2);
  HardLeakComp_EndOfSeries_KeHardLeak(seq);
  EXPECT_TRUE(InUse(Chan(seq, 2)));
}

// The stimulus editor's bit 15 of the stimulus flags ("use reserved") is the
// user's: the compensation neither reads it as its own mark of an added
// channel nor clears or sets it. A user's channel carrying it stays in use
// and keeps it; the channel the compensation takes for the series does not
// get it (the editor would show it as "reserved") and goes out of use.
TEST_F(KeHardLeakTest, EditorsFlagIsNotTheAddedChannelsMark) {
  struct Case {
    const char* name;
    bool freeChannelFirst;  // an unused channel before the user's own on the leak DAC
    bool usersFlag;         // the user's channel carries bit 15
  };
  const Case cases[] = {
      {"own leak channel with the flag", false, true},
      {"unused channel first, own channel with the flag", true, true},
      {"unused channel first, own channel without the flag", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeNode seq = StimulusSequence(4, 0.25);
    if (c.freeChannelFirst) {
      pool_.AddChannel(seq).stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
      pool_.AddSegment(Child_Stim(seq, Count_Stim(seq)), 0.0, 0.03);
    }
    const int32_t ownIndex = Count_Stim(seq) + 1;
    StimChannelRecord& own = pool_.AddChannel(seq);
    own.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    own.dacChannel = 10;
    own.stimFlags = c.usersFlag ? Edited_StimFlags : 0;
    pool_.AddSegment(Child_Stim(seq, ownIndex), 0.5, 0.03);
    ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq)) << notebook;
    if (c.freeChannelFirst) {
      EXPECT_TRUE(InUse(Chan(seq, 2)));
      EXPECT_EQ(Chan(seq, 2).stimFlags & Edited_StimFlags, 0);
    }
    HardLeakComp_EndOfSeries_KeHardLeak(seq);
    const StimChannelRecord& after = Chan(seq, ownIndex);
    EXPECT_TRUE(InUse(after));
    EXPECT_EQ(after.stimFlags & Edited_StimFlags, c.usersFlag ? Edited_StimFlags : 0);
    if (c.freeChannelFirst) {
      EXPECT_FALSE(InUse(Chan(seq, 2)));
    }
  }
}

// With the default shift of -5 us at a 5 us interval the template starts
// one sample earlier than the stimulus; a main pulse longer than the stored
// segments is padded with the DA value of 0 V at the leak output.
TEST_F(KeHardLeakTest, TemplateShiftedOneSampleAndPaddedWithZeroVolts) {
  TreeNode seq = StimulusSequence(4, 0.25);
  ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq));
  const int32_t notStored = 2000, stored = 4000, points = 6100;
  std::vector<float> response(stored);
  for (int32_t i = 0; i < stored; ++i) response[static_cast<std::size_t>(i)] = static_cast<float>(i % 50) * 1e-9f;
  std::vector<int16_t> stimBuffer(points), leakBuffer(points, 12345);
  const int16_t dacs[2] = {State_KeTypes.StimDac, 10};
  int16_t* buffers[2] = {stimBuffer.data(), leakBuffer.data()};
  int16_t adcs[1] = {State_KeTypes.IcelAdc};
  HardLeakSweep sweep;
  sweep.sequence = seq;
  sweep.stimulusPoints = points;
  sweep.zuzev = HardLeakZuzev::MainWithLeaks;
  sweep.leakOffset = 2e-9;
  sweep.leakPoints = stored;
  sweep.dacCount = 2;
  sweep.adcCount = 1;
  sweep.dacList = dacs;
  sweep.dacBuffers = buffers;
  sweep.adcList = adcs;
  CopyLeakDataToStimBufferOfLeakDac(sweep, response.data(), stored);

  // The leak output's scaling, written out: the leak response summed over 4 leaks
  // of size 0.25 is the main pulse's.
  const double g = CelShuntResistor_KeScale * Scale_KeScale.IcelHeadstageGain;
  const double k0 = -1.0 / (4 * 0.25) * g;
  const double offset = -2e-9 * k0 - Scale_KeScale.TestDacOffset;
  const double k = k0 / Scale_KeScale.TestDacGain;
  const double u = DacUnitsPerVolt_JVTBase[10];
  ASSERT_GT(u, 0);
  auto units = [&](double x) { return static_cast<int16_t>(std::lround((x * k + offset) * u)); };
  // The first stored sample lands at the end of the unstored segment, one
  // sample early: the pending samples repeat source sample 0.
  EXPECT_EQ(leakBuffer[0], units(response[0]));
  EXPECT_EQ(leakBuffer[notStored - 2], units(response[0]));
  for (int32_t j : {1, 7, 49, 50, 1234, stored - 1}) {
    EXPECT_EQ(leakBuffer[static_cast<std::size_t>(notStored - 1 + j)], units(response[static_cast<std::size_t>(j)]))
        << j;
  }
  const int16_t zero = static_cast<int16_t>(std::lround(-Scale_KeScale.TestDacOffset * u));
  for (int32_t i = notStored - 1 + stored; i < points; ++i) ASSERT_EQ(leakBuffer[static_cast<std::size_t>(i)], zero);

  // A leak response shorter than the stored segments (fewer samples read
  // than the main pulse holds): where nothing was recorded the template plays
  // the response's rest, its zero offset, never what the buffer held before.
  const int32_t recorded = stored - 100;
  for (int32_t i = recorded; i < stored; ++i) response[static_cast<std::size_t>(i)] = -1.0f;
  sweep.leakPoints = recorded;
  sweep.leakOffset = 2e-6;
  CopyLeakDataToStimBufferOfLeakDac(sweep, response.data(), recorded);
  auto restUnits = [&](double x) {
    return static_cast<int16_t>(std::lround((x * k - sweep.leakOffset * k0 - Scale_KeScale.TestDacOffset) * u));
  };
  EXPECT_EQ(leakBuffer[static_cast<std::size_t>(notStored - 1 + recorded - 1)],
            restUnits(response[static_cast<std::size_t>(recorded - 1)]));
  for (int32_t j = recorded; j < stored; ++j) {
    ASSERT_EQ(leakBuffer[static_cast<std::size_t>(notStored - 1 + j)], restUnits(sweep.leakOffset)) << j;
  }
  EXPECT_NE(restUnits(sweep.leakOffset), restUnits(0.0)) << "an unrecorded sample must not read as 0 A";
}

// The emulated amplifier's leak response: the leak pulse's cell current,
// read as the engine reads a leak zuzev (the multiplexer's I-cel channel,
// scaled to amperes), makes the leak output's template, which played on the
// routed test DAC leaves under a tenth of the uncompensated current on the
// I-cel monitor; after the series the copied leak channel is out of use.
TEST_F(KeHardLeakTest, LeakOutputCancelsTheModelCellsLeakCurrent) {
  SetKelo40Cell_Kyv44UnitEmu(unit_, Kelo40EmuCellSwitch::Cell);
  SetClampMode_KeClamp();
  ASSERT_TRUE(InClamp_KeClamp());
  TreeNode seq = StimulusSequence(1, 1.0);
  ASSERT_TRUE(HardLeakComp_ExpandStim_KeHardLeak(seq)) << notebook;
  ASSERT_TRUE(State_KeTypes.TestDacToIcelFilter);
  const KeState& st = State_KeTypes;
  const double zeroVolts = -Scale_KeScale.TestDacOffset;
  SetDacReal_JVT(10, zeroVolts);
  // The cell current as the leak trace records it, in amperes, and on the
  // I-cel monitor, at rest and on the pulse.
  auto settle = [&](double stimVolts) {
    SetDacReal_JVT(st.StimDac, stimVolts);
    Wait_VexaBoards(0.1);
  };
  auto leakAmperes = [&] {
    SetMuxChannel_KePanel(2);
    PulsedTrace trace{};
    trace.dataKind = Leak_DataKind;
    trace.sourceNumber = st.IcelAdc;
    double factor = 0, offset = 0;
    EXPECT_TRUE(HardLeakComp_GetScaleFactor_KeHardLeak(trace, st.MuxAdc, factor, offset));
    const double volts = CorrectedMean_KeMeasure(st.MuxAdc, 0.02) * Scale_KeScale.MuxGain + Scale_KeScale.MuxOffset;
    return volts * AdcUnitsPerVolt_JVTBase[st.MuxAdc] * factor - offset;
  };
  auto monitor = [&] { return CorrectedMean_KeMeasure(st.IcelAdc, 0.02); };
  settle(0);
  const double restAmperes = leakAmperes(), restVolts = monitor();
  settle(-0.5);
  const double pulseAmperes = leakAmperes(), pulseVolts = monitor();
  const double uncompensated = pulseVolts - restVolts;
  ASSERT_GT(std::fabs(uncompensated), 0.05) << "no leak current to compensate";

  // The template of a main pulse as large as the leak pulse, at its middle.
  const int32_t points = 100;
  std::vector<float> response(points, static_cast<float>(pulseAmperes));
  std::vector<int16_t> stimBuffer(points), leakBuffer(points);
  const int16_t dacs[2] = {st.StimDac, 10};
  int16_t* buffers[2] = {stimBuffer.data(), leakBuffer.data()};
  int16_t adcs[1] = {st.IcelAdc};
  HardLeakSweep sweep;
  sweep.sequence = seq;
  sweep.stimulusPoints = points;
  sweep.zuzev = HardLeakZuzev::MainWithLeaks;
  sweep.leakOffset = restAmperes;
  sweep.leakPoints = points;
  sweep.dacCount = 2;
  sweep.adcCount = 1;
  sweep.dacList = dacs;
  sweep.dacBuffers = buffers;
  sweep.adcList = adcs;
  CopyLeakDataToStimBufferOfLeakDac(sweep, response.data(), points);
  SetDacReal_JVT(10, leakBuffer[points / 2] / DacUnitsPerVolt_JVTBase[10]);
  Wait_VexaBoards(0.1);
  const double compensated = monitor() - restVolts;
  EXPECT_LT(std::fabs(compensated), 0.1 * std::fabs(uncompensated))
      << "compensated " << compensated << " V of " << uncompensated << " V";

  HardLeakComp_EndOfSeries_KeHardLeak(seq);
  EXPECT_FALSE(InUse(Chan(seq, 2)));
  EXPECT_FALSE(State_KeTypes.TestDacToIcelFilter);
}

}  // namespace
