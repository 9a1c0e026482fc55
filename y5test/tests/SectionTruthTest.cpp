// The board sections' values against the emulated board's hidden truth, a
// board of each seed in turn: what a section measures is the circuit it
// names, not only what the same board gave before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "hardware/JvtEmu.h"
#include "interface/JVTBase.h"
#include "y5/Y5Scale.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestStimulus.h"
#include "y5test/tests/SampledPhase.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class SectionTruth : public y5test::SectionTest {
 protected:
  void Reseed(uint64_t seed) {
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, seed, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
    Output().clear();
  }
  // A copy: the device hands out a copy of its model.
  Ymp5TruthEmu Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }
};

double Deviation(double found, double truth) { return found / truth - 1; }

TEST_F(SectionTruth, TheIntegratorsSlopesAndItsAutoZeroCornerAreTheBoards) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(Integrator_Y5Tester(m)) << Output();
    const Ymp5ProbeTruthEmu t = Truth().probe;
    // The triangle's slope, the multiplexer's gain corrected.
    EXPECT_NEAR(Deviation(m.out1pF.gain.value, t.integratorSlope[0]), 0, 0.01) << Output();
    EXPECT_NEAR(Deviation(m.out10pF.gain.value, t.integratorSlope[1]), 0, 0.01) << Output();
    // The corner between bins 0.02 Hz apart, and the gain there (the stored
    // Q), through the multiplexer's gain of 1 within 1 %.
    EXPECT_NEAR(Deviation(m.autoZero.fo.value, t.autoZeroCorner), 0, 0.03) << Output();
    EXPECT_NEAR(Deviation(m.autoZero.q.value, AutoZeroGain_Ymp5ModelEmu(t, 1)), 0, 0.05) << Output();
    EXPECT_EQ(Output().find("Error in FindCornerFrequencyAndQ"), std::string::npos) << Output();
  }
}

TEST_F(SectionTruth, SlowTauFindsEachTransientItsDacsSet) {
  // The four steps' settings: tau range switches (register 26 bits 2 and
  // 3), then the amplitude and time-constant DACs of the pair they set.
  struct Step {
    uint16_t rangeSwitches, amplitudeDac, tauDac;
    bool slow;
  };
  const Step steps[4] = {{0, 160, 64, false}, {1, 0, 255, false}, {0, 160, 64, true}, {2, 0, 255, true}};
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(CurrentMonitor_Y5Tester(m)) << Output();
    const Ymp5CurrentsTruthEmu t = Truth().currents;
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      std::array<uint16_t, 48> mirror{};
      mirror[26] = static_cast<uint16_t>(steps[i].rangeSwitches << 2);
      mirror[steps[i].slow ? 3 : 1] = steps[i].amplitudeDac;
      mirror[steps[i].slow ? 2 : 0] = steps[i].tauDac;
      const Ymp5TransientEmu e = Transient_Ymp5ModelEmu(t, mirror, steps[i].slow);
      ASSERT_GT(e.tau, 0);
      // The fit starts two samples into each half period, behind filter 1:
      // the fastest step, six samples long, comes out a few percent off.
      EXPECT_NEAR(Deviation(m.slowTau[i].tau.value, e.tau), 0, 0.08) << Output();
      // The amplitude over the settled level (base) is the exponential the
      // circuit takes off.
      EXPECT_NEAR(Deviation(-m.slowTau[i].amp.value / m.slowTau[i].base.value, e.amplitude), 0, 0.25) << Output();
    }
  }
}

TEST_F(SectionTruth, RSeriesAndItsTauMeasureTheRsCompensation) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(StimulusPath_Y5Tester(m)) << Output();
    const Ymp5TruthEmu t = Truth();
    // The test DAC into the probe's test input reaches the current monitor
    // at this gain; the compensation adds its share of it to the command.
    const double monitor = t.testDacGain[2] * t.imonGain;
    const double full = t.currents.rsGain * monitor;
    const double ranged = full * t.currents.rsSwitchGain;
    struct Row {
      const char* what;
      double found, truth, tolerance;
    };
    const Row rows[] = {
        {"DAC 0", m.rSeries[0].gain.value, 0, 0.01},
        {"off", m.rSeries[1].gain.value, 0, 0.01},
        {"DAC 4095", m.rSeries[2].gain.value, full, 0.02 * std::abs(full)},
        {"range switch", m.rSeries[3].gain.value, ranged, 0.02 * std::abs(ranged)},
        {"fast tau", m.rsCompTau[0].tau.value, t.currents.rsTau[0], 0.03 * t.currents.rsTau[0]},
        {"slow tau", m.rsCompTau[1].tau.value, t.currents.rsTau[1], 0.03 * t.currents.rsTau[1]},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.found, r.truth, r.tolerance) << r.what << "\n" << Output();
  }
}

TEST_F(SectionTruth, GLeakMeasuresTheLeakCompensationsConductance) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(StimulusPath_Y5Tester(m)) << Output();
    const Ymp5TruthEmu t = Truth();
    // The section leaves the power-on values, the probe's range among them;
    // its leak steps set the first gain step (x1: register 31 bits 0 and 1
    // clear, register 30 bit 2 set) and the DAC to full scale, the switch
    // off and on, and read the current monitor per stimulus volt.
    std::array<uint16_t, 48> mirror = Mirror();
    mirror[31] = static_cast<uint16_t>(mirror[31] & ~3);
    mirror[30] = static_cast<uint16_t>(mirror[30] | 4);
    mirror[22] = 4095;
    for (int32_t q = 0; q < 2; ++q) {
      SCOPED_TRACE(q);
      mirror[38] = static_cast<uint16_t>(q != 0 ? mirror[38] | 1 : mirror[38] & ~1);
      const double truth = t.imonGain * LeakVolts_Ymp5ModelEmu(t.currents, mirror, 1.0);
      EXPECT_NEAR(Deviation(m.gLeak[q].gain.value, truth), 0, 0.02) << Output();
    }
    EXPECT_NEAR(m.gLeakFeedThru.value, 0, 1e-3) << Output();
  }
}

TEST_F(SectionTruth, Filter2sResponsesFindEachSectionsCornerAndQ) {
  for (const uint64_t seed : {5u, 6u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(Filter2_Y5Tester(m)) << Output();
    const Ymp5Filter2TruthEmu f = Truth().filter2;
    // Each step's DAC pairs (5, then 50) and the section it finds: the first
    // through the multiplexer, the second as the output over that, with high
    // Q on in the third step of each.
    for (int32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const double dac = i < 3 ? 5 : 50;
      const int32_t step = i % 3;
      double corner = (step == 0 ? f.hzPerUnit[0] : f.hzPerUnit[1]) * dac;
      double q = step == 0 ? f.q[0] : step == 1 ? f.q[1] : f.highQ;
      if (i == 3) {
        // The first section alone at 5 kHz, every 20 us, behind filter 1's
        // 100 kHz setting: the whole path's -90 degrees as the JVT21 reads
        // it, and its gain there over the first bin's.
        const Ymp5TruthEmu t = Truth();
        Ymp5PathEmu path;
        path.gain = 1;
        path.delay = t.delay;
        path.sections = {{t.filter1Corner[0], t.filter1Q[0]}, {corner, q}};
        const double lead = ReadingLead_Ymp5ModelEmu(Ymp5ReadingEmu::FramedJvt21);
        corner = SampledPhaseCrossing(path, 20e-6, lead, -90, 1000, 20000);
        q = std::abs(SampledPathResponse_Ymp5ModelEmu(path, corner, 20e-6, lead)) /
            std::abs(SampledPathResponse_Ymp5ModelEmu(path, 1 / (256 * 20e-6), 20e-6, lead));
      }
      // The other references at 5 kHz carry filter 1's few degrees as well.
      EXPECT_NEAR(Deviation(m.f2Response[i].fo.value, corner), 0, 0.02) << Output();
      EXPECT_NEAR(Deviation(m.f2Response[i].q.value, q), 0, 0.02) << Output();
    }
  }
}

TEST_F(SectionTruth, TheOffsetDacSpansAndTheClippingLevelAreTheBoards) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(CurrentMonitor_Y5Tester(m)) << Output();
    ASSERT_TRUE(Filter2_Y5Tester(m)) << Output();
    ASSERT_TRUE(StimulusPath_Y5Tester(m)) << Output();
    const Ymp5TruthEmu t = Truth();
    // The clipping search meets the level through the output amplifier's
    // path in steps of 0.1 V, and records twice the test DAC's volts.
    const double clipVolts = 2 * t.probe.clipLevel / (std::abs(t.testDacGain[3]) * t.imonGain);
    struct Row {
      const char* what;
      double found, truth, tolerance;
    };
    // The spans' ends differ by the DAC's whole range; the offsets of the
    // paths behind them cancel.
    const Row rows[] = {
        {"probe offset DAC", m.probeOffsetDac[0].max.value - m.probeOffsetDac[0].min.value,
         4095 * t.cal.probeOffsetPerUnit, 0.01 * 4095 * t.cal.probeOffsetPerUnit},
        {"filter-2 offset DAC", m.offsetDac.max.value - m.offsetDac.min.value, 255 * t.filter2.offsetPerUnit,
         0.01 * 255 * t.filter2.offsetPerUnit},
        {"Vp offset DAC", m.vpOffsetDac.max.value - m.vpOffsetDac.min.value, 4095 * t.cal.vpOffsetPerUnit,
         0.01 * 4095 * t.cal.vpOffsetPerUnit},
        {"clipping upwards", m.clipping.max.value, clipVolts, 0.2},
        {"clipping downwards", -m.clipping.min.value, clipVolts, 0.2},
        // Full scale into the probe's test input stays below the level.
        {"full-scale flag", m.clipping.offset.value, 0, 0},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.found, r.truth, r.tolerance) << r.what << "\n" << Output();
  }
}

TEST_F(SectionTruth, TheOutputAmplifiersGainStepsGiveTheirFactors) {
  Reseed(5);
  Y5MainResults m{};
  ASSERT_TRUE(CurrentMonitor_Y5Tester(m)) << Output();
  const Ymp5TruthEmu t = Truth();
  // The test DAC into the output amplifier, its path inverting.
  const double first = t.testDacGain[3] * t.imonGain;
  const double factors[6] = {1, 2, 4, 10, 20, 40};
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(Deviation(m.outputAmp[k].gain.value, first * factors[k]), 0, 0.01) << k << "\n" << Output();
  }
}

// The stimulus DAC's offset the calibration finds stays on it while the
// board is tested: the voltage monitor, ten times the pipette's potential,
// shows it as the command carries it, a tenth of the DAC's volts. Measured
// as the change of the HF compensation rows' offsets, which look at the
// voltage monitor with the stimulus at rest.
TEST_F(SectionTruth, TheCalibratedStimulusOffsetShowsOnTheVoltageMonitorAsTheCommandCarriesIt) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    // The record of the seed before may hold an offset of its own.
    Scale_Y5Scale.VCStimDacOffset = 0;
    Y5MainResults before{};
    ASSERT_TRUE(CurrentMonitor_Y5Tester(before)) << Output();
    VCStimOffsets_Y5AutoCal();
    const int16_t units = Scale_Y5Scale.VCStimDacOffset;
    ASSERT_NE(units, 0) << Output();
    Y5MainResults after{};
    ASSERT_TRUE(CurrentMonitor_Y5Tester(after)) << Output();
    const Ymp5TruthEmu t = Truth();
    const double dacVolts = units / DacUnitsPerVolt_JVTBase[std::abs(State_Y5Types.StimDac) % kDacChannels_JVTBase];
    const double shown = dacVolts * t.currents.stimulusGain * t.vmonGain * t.muxGain[15];
    for (int32_t j = 0; j < 3; ++j) {
      const double change = after.hfComp[j].offset.value - before.hfComp[j].offset.value;
      EXPECT_NEAR(change, shown, 0.1 * std::abs(shown) + 2e-5) << j << "\n" << Output();
    }
  }
}

}  // namespace
