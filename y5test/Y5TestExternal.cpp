/*
 * Tests the wiring outside the amplifier board. External_Y5TestExternal describes the active board
 * from the rack globals and the panel, and Plan_Y5TestExternal turns that description into DAC and
 * ADC channel numbers. DacStep then measures the input cables and AdcStep the monitor-to-ADC
 * cables into main.external, indexed by the enum below. ExtCCStep then fills the CC-stimulus
 * record whether or not the earlier steps ran. Any step a configuration cannot measure gets a
 * fixed record from Fixed instead. TestDacSH_Y5TestExternal measures the sample-and-hold only for
 * amplifier kinds 3 and 4.
 */
#include "y5test/Y5TestExternal.h"

#include <cstdlib>
#include <string>

#include "amptest/Protocol.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5Tester.h"

namespace {

// Index of the external block's records.
enum : int32_t {
  kTestInput = 0,
  kStimInput = 1,
  kExtCCStim = 2,
  kVmonToAdc = 3,
  kImon1ToAdc = 4,
  kImon2ToAdc = 5,
  kVmonToVmonAdc = 6,
  kVmonX100 = 7,
  kImon2ToImonAdc = 8,
};

constexpr uint8_t kYmp5Rack = 2;

// A board is taken as sitting in the second rack when its board-to-set index is below its active
// index.
bool SecondRack() {
  const int32_t board = State_Y5Types.ActiveBoard;
  return GetBoardToSet_Y5Panel(board) < board;
}

int32_t Adc(int32_t adc) { return SecondRack() && adc < 8 ? adc + 8 : adc; }

void Title(const std::string& text) { PutString_Protocol(StrRef::FromC(text.c_str())); }

// Fills a record that was not measured: the given gain, with zero offset and zero noise. It does
// not write the record to the protocol.
void Fixed(TestTransfer& t, double gain) {
  t.gain.value = gain;
  t.offset.value = 0;
  t.noise.value = 0;
}

// The test input is measured only with at most two boards or on the YMP5 rack, otherwise it is
// fixed at gain 1. The stim input is measured only with at most three active boards, using stim
// scale 0.1 and mux 11. Stim scale 0 and mux 5 are restored only when no pause aborted.
bool DacStep(int32_t t, int32_t s, TestTransfer* external) {
  const Y5State& st = State_Y5Types;
  SetTestRange_Y5Panel(2);
  SetMode_Y5Panel(0);
  SetTestDacOut_Y5Panel(true);
  Title("Dac-" + std::to_string(t) + " to Test Input");
  SetMux_Y5Panel(4);
  TestTransfer& test = external[kTestInput];
  if (st.Boards <= 2 || AmplKind_Y5Base == kYmp5Rack) {
    Wait_VexaBoards(0.02);
    double offset = 0;
    MeanAndRms_Y5Measure(st.MuxAdc, 5e-5, 512, offset, test.noise.value, true);
    test.gain.value = 0.01 * TriangleGain_Y5Generator(t, st.MuxAdc, 10.0);
    test.offset.value = 0;
  } else {
    Fixed(test, 1);
  }
  WriteTransfer_Protocol(test);
  if (!TestSignal_Y5Tester(t, st.MuxAdc, 10.0, 1e-5, 0.32)) return false;
  Title("Dac-" + std::to_string(s) + " to Stim Input");
  TestTransfer& stim = external[kStimInput];
  if (GetActiveY5Boards_Y5Panel() > 3) {
    Fixed(stim, 1);
    WriteTransfer_Protocol(stim);
  } else {
    SetStimScale_Y5Panel(0.1);
    SetMux_Y5Panel(11);
    GetAndWrite_Y5Tester(s, st.MuxAdc, stim, false, true);
    if (!TestSignal_Y5Tester(s, st.MuxAdc, 5.0, 1e-5, 1.0)) return false;
  }
  SetStimScale_Y5Panel(0);
  SetMux_Y5Panel(5);
  return true;
}

// An I-monitor output: the monitor is inverted, so the gain is negated.
bool ImonStep(int32_t adc, bool viaMux, TestTransfer& record) {
  const Y5State& st = State_Y5Types;
  Wait_VexaBoards(0.02);
  MeanAndRms_Y5Measure(adc, 5e-5, 512, record.offset.value, record.noise.value, viaMux);
  record.gain.value = -Gain_Y5Measure(st.TestDac, adc, 5.0, true, viaMux);
  if (adc == st.MuxAdc) CorrectGainAndOffset_Y5Tester(record);
  WriteTransfer_Protocol(record);
  return TestSignal_Y5Tester(st.TestDac, 1, 5.0, 1e-5, 1.0);
}

// VMon through the stimulus DAC is measured only on the YMP5 rack or with at most two boards.
// Hardware version bit 6 gates both internal-ADC steps, and bit 9 gates the ×100 VMon step. Each
// step that does not apply gets a fixed record.
bool AdcStep(int32_t p, int32_t q, int32_t r, TestTransfer* external) {
  const Y5State& st = State_Y5Types;
  const bool ymp5 = AmplKind_Y5Base == kYmp5Rack;
  if (ymp5 || GetActiveY5Boards_Y5Panel() <= 2) {
    Title("VMon to Adc-" + std::to_string(p));
    GetAndWrite_Y5Tester(st.StimDac, p, external[kVmonToAdc], false, false);
    if (!TestSignal_Y5Tester(st.StimDac, p, 5.0, 1e-5, 1.0)) return false;
  } else {
    Fixed(external[kVmonToAdc], 1);
  }
  Title("IMon1 to Adc-" + std::to_string(q));
  SetGain_Y5Panel(0);
  SetTestDacPath_Y5Panel(2);
  // The gain and offset correction in ImonStep applies only when q is the mux ADC, which is also
  // the only case that needs mux 14.
  const bool viaMux = q == st.MuxAdc;
  if (viaMux) SetMux_Y5Panel(14);
  if (!ImonStep(q, viaMux, external[kImon1ToAdc])) return false;
  Title("IMon2 to Adc-" + std::to_string(r));
  if (!ImonStep(r, false, external[kImon2ToAdc])) return false;
  const bool internalAdcs = (HardwareVersion_Y5Base & (1 << 6)) != 0;
  if (internalAdcs) {
    Title("VMon to VMonAdc");
    GetAndWrite_Y5Tester(st.StimDac, st.VmonAdc, external[kVmonToVmonAdc], false, false);
    if (!TestSignal_Y5Tester(st.StimDac, st.VmonAdc, 5.0, 1e-5, 1.0)) return false;
  } else {
    Fixed(external[kVmonToVmonAdc], 1);
  }
  if ((HardwareVersion_Y5Base & (1 << 9)) != 0) {
    TestTransfer& x100 = external[kVmonX100];
    SetVmonX100_Y5Panel(true);
    MeanAndRms_Y5Measure(st.VmonAdc, 5e-5, 512, x100.offset.value, x100.noise.value, false);
    x100.gain.value = Gain_Y5Measure(st.StimDac, st.VmonAdc, 0.5, false, false);
    WriteTransfer_Protocol(x100);
    const bool go_on = TestSignal_Y5Tester(st.StimDac, st.VmonAdc, 0.5, 1e-5, 1.0);
    // VMon ×100 is switched off before go_on is checked, so an abort at this pause does not leave
    // it on.
    SetVmonX100_Y5Panel(false);
    if (!go_on) return false;
  } else {
    Fixed(external[kVmonX100], 1);
  }
  if (internalAdcs) {
    Title("IMon2 to IMonAdc");
    TestTransfer& imon = external[kImon2ToImonAdc];
    Wait_VexaBoards(0.02);
    MeanAndRms_Y5Measure(st.ImonAdc, 5e-5, 512, imon.offset.value, imon.noise.value, false);
    imon.gain.value = -Gain_Y5Measure(st.TestDac, st.ImonAdc, 5.0, true, false);
    WriteTransfer_Protocol(imon);
    if (!TestSignal_Y5Tester(st.TestDac, 1, 5.0, 1e-5, 1.0)) return false;
  } else {
    Fixed(external[kImon2ToImonAdc], 1);
  }
  return true;
}

bool ExtCCStep(TestTransfer& record, int32_t dac) {
  if (AmplKind_Y5Base == kYmp5Rack || GetActiveY5Boards_Y5Panel() > 2 || dac < 0) {
    Fixed(record, 0.1);
    return true;
  }
  InitHardware_Y5Set();
  Title("ExtCCStim");
  SetMode_Y5Panel(2);
  SetMux_Y5Panel(14);
  SetCCGain_Y5Panel(0);
  CCOffsetDac_Y5Set(2047);
  HFCompSwitches_Y5Set(0);
  Set1Switch_Y5Set(24, 3, false);
  ExtCCStim_Y5Set(true);
  const bool ok = GetTransfer_Y5CCTest(dac, State_Y5Types.MuxAdc, record, 1.0, false, false, true);
  InitHardware_Y5Set();
  return ok;
}

// The feed-through of the test DAC's steps past the hold: the largest
// excursion in the middle of each step.
bool FeedThrough(int32_t adc, TestSpan& span, bool quickMux) {
  double interval = 5e-6;
  adc = Adc(adc);
  // The stimulus is 50 points: +32000 at indices 10–19, -32000 at 30–39 and zero elsewhere.
  // Samples 11 and 31 each fall one interval into a step.
  int16_t stimulus[50] = {};
  int16_t data[50] = {};
  for (int32_t i = 10; i < 20; ++i) stimulus[i] = 32000;
  for (int32_t i = 30; i < 40; ++i) stimulus[i] = -32000;
  StimAndSample_Y5AD(std::abs(State_Y5Types.TestDac), adc, interval, stimulus, data, 50, true, quickMux);
  span.max.value = AdcUnitsToVolts_JVT(adc, data[11]);
  span.min.value = AdcUnitsToVolts_JVT(adc, data[31]);
  MeanAndRms_Y5Measure(adc, 5e-5, 512, span.offset.value, span.noise.value, quickMux);
  WriteSpan_Protocol(span);
  return true;
}

bool HeldTransfer(int32_t adc, TestTransfer& record) {
  MeanAndRms_Y5Measure(adc, 5e-5, 512, record.offset.value, record.noise.value, false);
  record.gain.value = Gain_Y5Measure(State_Y5Types.TestDac, adc, 5.0, true, false);
  WriteTransfer_Protocol(record);
  return TestSignal_Y5Tester(State_Y5Types.TestDac, adc, 10.0, 1e-5, 0.32);
}

// In mode 1 with the Q test DAC, the test DAC output is set to 5 V, passed for 1 ms and then
// opened for 1 ms. testDacSH[0] is therefore measured while the stage holds. Record [1] is taken
// at 0 V with the output passed. Feed-through is then measured on ADC 0 and on mux 13.
bool SampleAndHold(Y5MainResults& main) {
  const Y5State& st = State_Y5Types;
  const int32_t adc = SecondRack() ? 8 : 0;
  const int32_t testDac = std::abs(st.TestDac);
  Title("TestDac-S&H");
  SetMode_Y5Panel(1);
  SetQTestDac_Y5Panel(true);
  SetDacReal_JVT(testDac, 5.0);
  TestDacOut_Y5Set(true);
  Wait_VexaBoards(0.001);
  TestDacOut_Y5Set(false);
  Wait_VexaBoards(0.001);
  if (!HeldTransfer(adc, main.testDacSH[0])) return false;
  SetDacReal_JVT(testDac, 0.0);
  TestDacOut_Y5Set(true);
  Wait_VexaBoards(0.001);
  if (!HeldTransfer(adc, main.testDacSH[1])) return false;
  SetMux_Y5Panel(5);
  FeedThrough(0, main.testDacSHSpan[0], false);
  if (!TestSignal_Y5Tester(st.TestDac, adc, 10.0, 1e-5, 0.32)) return false;
  SetTestDacOut_Y5Panel(true);
  SetMux_Y5Panel(13);
  FeedThrough(st.MuxAdc, main.testDacSHSpan[1], true);
  if (!TestSignal_Y5Tester(st.TestDac, adc, 10.0, 1e-5, 0.32)) return false;
  SetMux_Y5Panel(5);
  return true;
}

}  // namespace

namespace {

// Field order is runs, testDac, stimDac, vmonAdc, imon1Adc, imon2Adc, ccDac. On the YMP5 rack,
// boards 0 and 1 each get their own test DAC and ADC pair, and board 2 is accepted only when
// exactly three boards are active. Four active boards use the state's own channels. More than four
// boards matches no wiring. Only boards 0 and 1 of a non-YMP5 rack of two or three get CC DAC 1.
ExternalPlan_Y5TestExternal RackPlan(const ExternalBoard_Y5TestExternal& b) {
  if (!b.multiBoard) return {true, 0, 1, 0, 1, 2, 0};
  if (b.amplKind == kYmp5Rack) {
    switch (b.board) {
      case 0: return {true, 0, 3, 0, 6, 1, -1};
      case 1: return {true, 1, 3, 2, 6, 3, -1};
      case 2:
        if (b.activeBoards == 3) return {true, 2, 3, 4, 6, 5, -1};
        break;
      default: break;
    }
    return {false, 0, 0, 0, 0, 0, -1};
  }
  if (b.activeBoards == 4 && b.board >= 0 && b.board <= 3) {
    return {true, 1, 0, b.vmonAdc, b.muxAdc, b.imonAdc, -1};
  }
  if (b.activeBoards > 4) return {false, 0, 0, 0, 0, 0, -1};
  if (b.board == 0 && (b.activeBoards == 2 || b.activeBoards == 3)) return {true, 1, 0, 5, 0, 6, 1};
  if (b.board == 1 && b.activeBoards >= 2) return {true, 1, 0, 3, 0, 4, 1};
  if (b.board == 2 && b.activeBoards >= 3) return {true, 1, 0, 1, 0, 2, -1};
  return {false, 0, 0, 0, 0, 0, -1};
}

}  // namespace

ExternalPlan_Y5TestExternal Plan_Y5TestExternal(const ExternalBoard_Y5TestExternal& board) {
  ExternalPlan_Y5TestExternal plan = RackPlan(board);
  // Forcing ccDac to -1 for a plan that does not run makes ExtCCStep write its fixed record.
  if (!plan.runs) plan.ccDac = -1;
  if (board.secondRack) {
    // Example: a second-rack plan with test 1, stim 0, cc 1 and vmon 5 becomes test 5, stim 4, cc
    // 5 and vmon 13. A ccDac of -1 is left unchanged.
    for (int32_t* dac : {&plan.testDac, &plan.stimDac, &plan.ccDac}) {
      if (*dac >= 0 && *dac < 4) *dac += 4;
    }
    for (int32_t* adc : {&plan.vmonAdc, &plan.imon1Adc, &plan.imon2Adc}) {
      if (*adc < 8) *adc += 8;
    }
  }
  return plan;
}

bool External_Y5TestExternal(Y5MainResults& main) {
  const SectionEnd_Y5Tester end;
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  const Y5State& st = State_Y5Types;
  const ExternalPlan_Y5TestExternal plan =
      Plan_Y5TestExternal({AmplKind_Y5Base, GetActiveY5Boards_Y5Panel(), main.multiBoard,
                           GetBoardToSet_Y5Panel(st.ActiveBoard), SecondRack(), st.VmonAdc, st.MuxAdc, st.ImonAdc});
  // Because of short-circuit evaluation, AdcStep runs only when the plan runs and DacStep did not
  // abort.
  const bool ok = plan.runs && DacStep(plan.testDac, plan.stimDac, main.external) &&
            AdcStep(plan.vmonAdc, plan.imon1Adc, plan.imon2Adc, main.external);
  // The test range is reset and ExtCCStep runs even when the steps above failed. The result
  // requires both parts to succeed.
  SetTestRange_Y5Panel(0);
  const bool cc = ExtCCStep(main.external[kExtCCStim], plan.ccDac);
  return ok && cc;
}

bool TestDacSH_Y5TestExternal(Y5MainResults& main) {
  // Kinds without the sample-and-hold record a held 5 V as offset with gain 0, a unity record [1],
  // and ±10 V feed-through spans.
  if (AmplKind_Y5Base != 3 && AmplKind_Y5Base != 4) {
    main.testDacSH[0].gain.value = 0;
    main.testDacSH[0].offset.value = 5.0;
    main.testDacSH[0].noise.value = 0;
    Fixed(main.testDacSH[1], 1);
    for (TestSpan& span : main.testDacSHSpan) {
      span.max.value = 10.0;
      span.min.value = -10.0;
      span.offset.value = 0;
      span.noise.value = 0;
    }
    return true;
  }
  const SectionEnd_Y5Tester end;
  return SampleAndHold(main);
}
