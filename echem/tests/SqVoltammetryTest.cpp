#include "echem/SqVoltammetry.h"

#include "echem/tests/EchemMethodsFixture.h"
#include "hardware/EchemCell.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

ProtocolEventRecord Swv(double from, double to, double rate, double tau) {
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(ProtocolEventKind::SqrVoltamm);
  SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(e);
  swv.SqFrom = from;
  swv.SqTo = to;
  swv.SqRate = rate;
  swv.SqAmpl = 0.025;
  swv.SqTau = tau;
  swv.SqLeft = 0.5;
  swv.SqRight = 1.0;
  swv.SqPeak1From = from;
  swv.SqPeak1To = to;
  swv.SqPeak2From = from;
  swv.SqPeak2To = to;
  swv.SqCycles = 1;
  swv.SqImon = 1;
  swv.SqEmon = 1;
  return e;
}

SqrVoltammPayload& P(ProtocolEventRecord& e) { return As_ProtPayload<SqrVoltammPayload>(e); }

const StimChannelRecord& Channel(TreeNode sequence, int32_t n) { return *AsChannel_Stim(Get_Tree(sequence, n)); }

TEST_F(EchemMethods, EverySquareWaveCycleIsAHundredSamples) {
  struct Case {
    double from, to, rate, tau;
    double wantFrom, wantTo, wantRate, wantTau, wantInterval;
    int32_t wantCycles;
  };
  const Case cases[] = {
      {0.0, 0.5, 0.1, 0.01, 0.0, 0.5, 0.1, 0.01, 1e-4, 500},
      {0.5, 0.0, 0.1, 0.01, 0.5, 0.0, -0.1, 0.01, 1e-4, 500},
      // Tau below 0.5 ms is raised to it.
      {0.0, 0.5, 0.1, 1e-5, 0.0, 0.5, 0.1, 5e-4, 5e-6, 10000},
      // A scan of no length gives no timing: reset to 0 .. 0.1 V at 1 V/s,
      // one cycle of 100 samples.
      {0.2, 0.2, 0.1, 0.01, 0.0, 0.1, 1.0, 0.1, 1e-3, 1},
  };
  for (const Case& c : cases) {
    ProtocolEventRecord e = Swv(c.from, c.to, c.rate, c.tau);
    SwvTiming_SqVoltammetry t;
    EXPECT_EQ(CheckParameters_SqVoltammetry(P(e), false, &t), nullptr);
    const SqrVoltammPayload& swv = P(e);
    EXPECT_EQ(swv.SqFrom, c.wantFrom) << c.from;
    EXPECT_EQ(swv.SqTo, c.wantTo) << c.from;
    EXPECT_NEAR(swv.SqRate, c.wantRate, 1e-12) << c.from;
    EXPECT_NEAR(swv.SqTau, c.wantTau, 1e-15) << c.from;
    EXPECT_NEAR(t.sampleInterval, c.wantInterval, 1e-18) << c.from;
    EXPECT_EQ(swv.SqTau, 100 * t.sampleInterval) << c.from;
    EXPECT_EQ(t.cycles, c.wantCycles) << c.from;
    EXPECT_EQ(swv.SqIdiff, 1);
    EXPECT_EQ(swv.SqEmean, 1);
  }
}

// The editor's computed items: a potential increment or a frequency sets
// tau, and the check then shows the entered value again.
TEST_F(EchemMethods, AnEnteredIncrementOrFrequencySetsTau) {
  ProtocolEventRecord e = Swv(0.0, 0.5, 0.05, 0.01);
  SetPotIncrement_SqVoltammetry(P(e), 0.005);
  EXPECT_NEAR(P(e).SqTau, 0.1, 1e-15);
  EXPECT_NEAR(GetPotIncrement_SqVoltammetry(&P(e)), 0.005, 1e-15);
  EXPECT_NEAR(GetTotLength_SqVoltammetry(&P(e)), 10.0, 1e-9);
  SetWaveFrequence_SqVoltammetry(P(e), 50.0);
  EXPECT_NEAR(GetWaveFrequence_SqVoltammetry(&P(e)), 50.0, 1e-9);
  P(e).SqCycles = 3;
  EXPECT_NEAR(GetTotLength_SqVoltammetry(&P(e)), 30.0, 1e-9);
  for (double (*get)(const SqrVoltammPayload*) :
       {GetTotLength_SqVoltammetry, GetWaveFrequence_SqVoltammetry, GetPotIncrement_SqVoltammetry}) {
    EXPECT_EQ(get(nullptr), 0.0);
  }
}

TEST_F(EchemMethods, TheSamplingWindowStaysInsideEachHalf) {
  struct Case {
    double left, right, wantLeft, wantRight;
  };
  for (const Case& c : {Case{0.99, 0.5, 0.9800000000000001, 1.0}, Case{0.3, 0.31, 0.3, 0.32},
                        Case{-0.1, 1.5, 0.0, 1.0}, Case{0.2, 0.0, 0.2, 0.22}}) {
    ProtocolEventRecord e = Swv(0.0, 0.5, 0.1, 0.01);
    P(e).SqLeft = c.left;
    P(e).SqRight = c.right;
    CheckParameters_SqVoltammetry(P(e), false);
    EXPECT_EQ(P(e).SqLeft, c.wantLeft) << c.left;
    EXPECT_NEAR(P(e).SqRight, c.wantRight, 1e-15) << c.left;
  }
}

// Peak windows between start a = 0 and end b = 0.5 V: the rule applied
// first decides which bound gives way.
TEST_F(EchemMethods, PeakWindowsAreOrderedInsideTheScan) {
  struct Case {
    bool leftFirst;
    double from, to, wantFrom, wantTo;
  };
  const Case cases[] = {
      {true, -0.1, 0.7, 0.0, 0.5},
      {true, 0.3, 0.2, 0.3, 0.301},
      {false, 0.3, 0.2, 0.199, 0.2},
      {true, 0.6, 0.7, 0.499, 0.5},
      {false, -0.2, -0.1, 0.0, 0.001},
  };
  for (const Case& c : cases) {
    ProtocolEventRecord e = Swv(0.0, 0.5, 0.1, 0.01);
    P(e).SqPeak1From = P(e).SqPeak2From = c.from;
    P(e).SqPeak1To = P(e).SqPeak2To = c.to;
    OrderCursors_SqVoltammetry(P(e), c.leftFirst);
    EXPECT_NEAR(P(e).SqPeak1From, c.wantFrom, 1e-12) << c.from << " " << c.leftFirst;
    EXPECT_NEAR(P(e).SqPeak1To, c.wantTo, 1e-12) << c.from << " " << c.leftFirst;
    EXPECT_EQ(P(e).SqPeak2From, P(e).SqPeak1From);
    EXPECT_EQ(P(e).SqPeak2To, P(e).SqPeak1To);
  }
}

TEST_F(EchemMethods, AZeroScanRateIsAskedForAndACancelEndsTheStart) {
  ProtocolEventRecord e = Swv(0.0, 0.5, 0.0, 0.01);
  TreeNode sequence = nullptr;
  int32_t index = 0;
  EXPECT_FALSE(Start_EchemMethods(e, sequence, index));
  EXPECT_EQ(sequence, nullptr);
  EXPECT_TRUE(Asked("Scan Rate cannot be zero"));
  EXPECT_EQ(Asked_Responder().size(), 1u) << "a cancel shows nothing more";
}

// The sequence "SWV" in the electrochemistry run kind: the stimulus on the
// current channel, the potential, then forward, reverse, difference and
// mean potential, each with its build instruction; the sampling window
// 0.5 .. 1 of each half is samples 25..49 of the forward half and 75..99
// of the reverse half.
TEST_F(EchemMethods, TheSwvSequenceDerivesItsTracesPerCycle) {
  ProtocolEventRecord e = Swv(0.0, 0.5, 0.1, 0.01);
  P(e).SqCycles = 2;
  TreeNode sequence = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(Start_EchemMethods(e, sequence, index));
  ASSERT_NE(sequence, nullptr);
  EXPECT_TRUE(Asked_Responder().empty()) << Asked_Responder().front().texts.front();
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  EXPECT_STREQ(s.entryName, "SWV");
  EXPECT_STREQ(s.analysisName, "SWV");
  EXPECT_TRUE(s.gapFree);
  EXPECT_EQ(s.numberSweeps, 2);
  EXPECT_EQ(s.filterFactor, 3.0);
  EXPECT_NEAR(s.sampleInterval, 1e-4, 1e-18);
  ASSERT_EQ(Entries_Tree(sequence), 6);

  struct Want {
    const char* instruction;
    int16_t adc;
    uint8_t input;
    int32_t compression, skip, offset;
  };
  const Want want[] = {
      {";Tcount=1,Flush", 0, 1, 1, 0, 0},
      {";Tcount=2", 1, 1, 1, 0, 0},
      {";Name=\"I-forward\",Tcount=3,TcKind(11,0)", 0, 1, 100, 75, -50},
      {";Name=\"I-reverse\",Tcount=4,TcKind(11,1)", 0, 1, 100, 75, 0},
      {"T3-T4;Name=\"I-diff\",Tcount=5,TcKind(11,2),Yrange(1,1)", 91, 4, 100, 0, 0},
      {";Name=\"E-mean\",Tcount=6,TcKind(11,3),Yrange(2,1)", 1, 1, 100, 0, 0},
  };
  for (int32_t n = 1; n <= 6; ++n) {
    const StimChannelRecord& c = Channel(sequence, n);
    const Want& w = want[n - 1];
    EXPECT_STREQ(c.buildInstruction, w.instruction) << n;
    EXPECT_EQ(c.adcChannel, w.adc) << n;
    EXPECT_EQ(c.adcInputKind, w.input) << n;
    EXPECT_EQ(c.compression, w.compression) << n;
    EXPECT_EQ(c.compressionSkip, w.skip) << n;
    EXPECT_EQ(c.compressionOffset, w.offset) << n;
    EXPECT_EQ(c.stimOutputKind, n == 1 ? 1 : 0) << n;
    ASSERT_EQ(Entries_Tree(Get_Tree(sequence, n)), 2);
    const StimSegmentRecord& scan = *AsSegment_Stim(Get_Tree(Get_Tree(sequence, n), 1));
    EXPECT_EQ(scan.segClass, uint8_t(SegmentClass::Square)) << n;
    EXPECT_EQ(scan.voltage, 0.0);
    EXPECT_NEAR(scan.duration, 5.0, 1e-12);
    const StimSegmentRecord& end = *AsSegment_Stim(Get_Tree(Get_Tree(sequence, n), 2));
    EXPECT_EQ(end.segClass, uint8_t(SegmentClass::Constant)) << n;
    // The check zeroes the levels of channels without an output.
    EXPECT_EQ(end.voltage, n == 1 ? 0.5 : 0.0) << n;
    EXPECT_EQ(end.duration, 0.0);
  }
  const StimChannelRecord& stim = Channel(sequence, 1);
  EXPECT_NEAR(stim.squareCycle, 0.01, 1e-15);
  EXPECT_EQ(stim.squarePosAmplitude, 0.025);
  EXPECT_EQ(stim.squareNegAmplitude, -0.025);
  EXPECT_EQ(stim.squareDurationFactor, 0.5);
  EXPECT_NEAR(stim.squareIncrement, 0.001, 1e-15);
}

// The acquisition asks the method about each computed trace it makes: the
// difference current (source code 91, or 92) carries the square-wave
// frequency of its DA channel as its bandwidth; a trace that is not
// computed, or of another code, is not the method's; without a DA channel
// the trace is left as it is.
TEST_F(EchemMethods, TheSwvComputedTracesCarryTheSquareWaveFrequency) {
  ProtocolEventRecord e = Swv(0.0, 0.5, 0.1, 0.02);
  TreeNode sequence = CheckParameters_SqVoltammetry(P(e), true);
  ASSERT_NE(sequence, nullptr);
  const double frequency = 1.0 / Channel(sequence, 1).squareCycle;
  EXPECT_NEAR(frequency, 50.0, 1e-9);
  const struct {
    uint16_t dataKind;
    int16_t source;
    int32_t daChannel;
    bool swv;
    double bandwidth;
  } cases[] = {
      {Virtual_DataKind, 91, 5, true, frequency},
      {Virtual_DataKind | CurrentMon_DataKind, 92, 5, true, frequency},
      {Virtual_DataKind, 90, 5, false, 3000.0},
      {0, 91, 5, false, 3000.0},
      {Virtual_DataKind, 91, 9, true, 3000.0},
  };
  for (const auto& c : cases) {
    PulsedTrace t{};
    t.dataKind = c.dataKind;
    t.sourceNumber = c.source;
    t.daChannel = c.daChannel;
    t.bandwidth = 3000.0;
    EXPECT_EQ(IsSWVTrace_SqVoltammetry(t), c.swv) << c.source << " " << c.dataKind;
    if (c.swv) FillTraceFields_SqVoltammetry(t, sequence);
    EXPECT_NEAR(t.bandwidth, c.bandwidth, 1e-9) << c.source << " " << c.daChannel;
  }
}

// The analysis "SWV" by its peak analysis: none gives the difference
// current and the mean potential; one peak adds its potential and current;
// two peaks number them. Outside the electrochemistry run kind the
// potentials are "V-" names.
TEST_F(EchemMethods, TheSwvAnalysisHasAFunctionPairPerPeak) {
  struct Case {
    uint8_t mode;
    uint8_t runKind;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, 2, {"I-diff", "E-mean"}},
      {1, 2, {"I-diff", "E-mean", "E-peak", "I-peak"}},
      {2, 0, {"I-diff", "V-mean", "V-peak", "I-peak"}},
      {3, 2, {"I-diff", "E-mean", "E-peak1", "I-peak1", "E-peak2", "I-peak2"}},
      // After six functions the surplus ones go.
      {0, 2, {"I-diff", "E-mean"}},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.runKind;
    ProtocolEventRecord e = Swv(0.0, 0.5, 0.1, 0.01);
    P(e).SqPeakMode = c.mode;
    P(e).SqPeak1From = 0.1;
    P(e).SqPeak1To = 0.2;
    P(e).SqPeak2From = 0.3;
    P(e).SqPeak2To = 0.45;
    ASSERT_NE(CheckParameters_SqVoltammetry(P(e), true), nullptr);
    ASSERT_TRUE(CreateAnalysis_SqVoltammetry(P(e)));
    const AnalysisMethodRecord* m = Analysis("SWV");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->graphs[0].title, "Square Wave Voltammogram");
    ASSERT_EQ(Functions(m), static_cast<int32_t>(c.names.size())) << int(c.mode);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(GetFunction_OnlineBase(m, int32_t(i) + 1)->name, c.names[i]) << int(c.mode);
    }
    if (c.mode >= 2) {
      const AnalysisFunctionRecord& peak = *GetFunction_OnlineBase(m, 3);
      EXPECT_NEAR(peak.leftBound, 0.2, 1e-12);
      EXPECT_NEAR(peak.rightBound, 0.4, 1e-12);
      EXPECT_EQ(peak.yTrace, TraceCount_SqVoltammetry(4));
      EXPECT_EQ(peak.rightOperand, TraceCount_SqVoltammetry(5));
    }
    if (c.mode == 3) {
      EXPECT_NEAR(GetFunction_OnlineBase(m, 5)->leftBound, 0.6, 1e-12);
      EXPECT_NEAR(GetFunction_OnlineBase(m, 6)->rightBound, 0.9, 1e-12);
      EXPECT_EQ(GetFunction_OnlineBase(m, 6)->cursorSource, 5);
    }
  }
}

// The sequence's square wave played on the emulated cell: the command
// steps where the stimulus's square wave steps, the current is read at
// the samples the forward and reverse channels keep (from offset + skip
// into each cycle, factor - skip samples). Their difference peaks at the
// couple's half-wave potential (E0' with equal diffusion) within one
// increment of the mean potential.
TEST_F(EchemMethods, TheSwvPeakLiesAtTheHalfWavePotential) {
  for (double amplitude : {0.025, 0.05}) {
    ProtocolEventRecord e = Swv(0.1, 0.3, 0.5, 0.01);
    P(e).SqAmpl = amplitude;
    TreeNode sequence = CheckParameters_SqVoltammetry(P(e), true);
    ASSERT_NE(sequence, nullptr);
    const StimChannelRecord& stim = Channel(sequence, 1);
    const StimSegmentRecord& scan = *AsSegment_Stim(Get_Tree(Get_Tree(sequence, 1), 1));
    const double dt = AsStimulation_Stim(sequence)->sampleInterval;
    const int32_t q = static_cast<int32_t>(std::lround(stim.squareCycle / dt));
    const int32_t half = static_cast<int32_t>(std::lround(q * stim.squareDurationFactor));
    const int32_t cycles = static_cast<int32_t>(std::lround(scan.duration / stim.squareCycle));
    const auto kept = [](const StimChannelRecord& c, int32_t j) {
      const int32_t from = c.compressionOffset + c.compressionSkip;
      return j >= from && j < from + c.compression - c.compressionSkip;
    };
    const StimChannelRecord& forward = Channel(sequence, 3);
    const StimChannelRecord& reverse = Channel(sequence, 4);
    ASSERT_EQ(forward.compression, q);

    EchemCellParams params;
    EchemCellState cell;
    Init_EchemCell(cell, params, 0);
    const int64_t stepNs = std::llround(dt * 1e9);
    double bestDiff = -1.0, bestPotential = 0.0;
    for (int32_t k = 0; k < cycles; ++k) {
      const double base = scan.voltage + k * stim.squareIncrement;
      double sums[2] = {}, counts[2] = {};
      for (int32_t j = 0; j < q; ++j) {
        const int64_t now = (int64_t{k} * q + j) * stepNs;
        if (j == 0) SetCommand_EchemCell(cell, base + stim.squarePosAmplitude, now);
        if (j == half) SetCommand_EchemCell(cell, base + stim.squareNegAmplitude, now);
        for (int32_t side : {0, 1}) {
          if (!kept(side == 0 ? forward : reverse, j)) continue;
          sums[side] += SampleCurrent_EchemCell(cell, now + stepNs / 2) / params.currentGain;
          counts[side] += 1.0;
        }
      }
      // The mean potential over the cycle is the staircase's base.
      const double diff = sums[0] / counts[0] - sums[1] / counts[1];
      if (diff > bestDiff) {
        bestDiff = diff;
        bestPotential = base;
      }
    }
    EXPECT_GT(bestDiff, 0.0) << amplitude;
    EXPECT_NEAR(bestPotential, params.formalPotential, stim.squareIncrement) << amplitude;
  }
}

}  // namespace
