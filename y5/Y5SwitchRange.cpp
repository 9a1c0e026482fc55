/*
 * Switches a board's probe resistor setting through a timed playback instead of single register
 * writes. MakeTemplates_Y5SwitchRange builds a sequence of digital port words and a test-DAC
 * sequence, editing the switch shadows of registers 39, 40 and 42 as it goes, so later register
 * writes start from the new switch state. NewRange_Y5SwitchRange first saves the test DAC path,
 * the multiplexer and the quick DAC/ADC modes and, on a rack, frees the other boards' test DAC
 * paths. It then plays the sequences while sampling two inputs, puts the test DAC back at the
 * holding level found beforehand, and restores everything it changed.
 */
#include "y5/Y5SwitchRange.h"

#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each sample takes 10 µs, so sample index 1010 comes 10.1 ms after the start.
constexpr double kInterval = 10e-6;
constexpr double kPulseVolts = -6.0;

struct IdleWords {
  uint16_t strobeHigh = 0xC000;
  uint16_t rest = 0x4000;
};

// On a Jvt21 interface, the idle words are built from the current digital output state with bit 15
// cleared and bit 14 set, and with bit 0x0400 cleared when MaskChipSelectBit_Y5Base is set. The
// strobe word is the same with bit 15 added.
IdleWords Idle() {
  IdleWords w;
  if (GetBoardType_JVT() != InterfaceType::Jvt21) return w;
  uint16_t state = static_cast<uint16_t>((DigitalOutState_JVTBase & 0x7FFF) | 0x4000);
  if (MaskChipSelectBit_Y5Base) state = static_cast<uint16_t>(state & ~0x0400);
  w.strobeHigh = static_cast<uint16_t>(state | 0x8000);
  w.rest = state;
  return w;
}

// A register's latch pair after the shadow's edit, as three samples.
void PutWord(uint16_t* digital, int32_t at, int32_t reg) {
  // The first and third samples have bits 14 and 15 set; the middle one keeps bit 15 and clears
  // bit 14. Each register write therefore takes the slots at, at+1 and at+2.
  const uint16_t word = SwitchValueToSend_Y5Set(reg);
  digital[at] = static_cast<uint16_t>(word | 0xC000);
  digital[at + 1] = static_cast<uint16_t>((word & 0x3FFF) | 0x8000);
  digital[at + 2] = static_cast<uint16_t>(word | 0xC000);
}

// Edits only the shadow; the change reaches the board when PutWord places the register's word in
// the sequence.
void EditBit(int32_t reg, int32_t bit, bool on) {
  uint16_t& r = SwitchState_Y5Set[reg];
  r = static_cast<uint16_t>(on ? r | (1u << bit) : r & ~(1u << bit));
}

int16_t DacUnits(int32_t dac, double volts) { return static_cast<int16_t>(VoltsToDacUnits_JVT(dac, volts)); }

}  // namespace

// Both buffers need kSwitchPoints_Y5SwitchRange entries, and that count must be above 2019 for the
// fixed indexes used below to fit.
void MakeTemplates_Y5SwitchRange(int32_t range, uint16_t* digital, int16_t* testDac) {
  const int32_t n = kSwitchPoints_Y5SwitchRange;
  const IdleWords idle = Idle();
  std::fill(digital, digital + n, static_cast<uint16_t>(0xC000));
  std::fill(testDac, testDac + n, static_cast<int16_t>(0));
  digital[0] = idle.strobeHigh;
  const int16_t pulse = DacUnits(State_Y5Types.TestDac, kPulseVolts);
  // The range is clamped to 0..2 and the low two bits of its probe resistor value are used; for
  // example, a value of 2 puts bits 2..3 of register 40 at binary 10, which is 0x08.
  const uint16_t pattern = Scale_Y5Scale.Range[std::clamp(range, 0, 2)].ProbeResistor & 3;
  EditBit(42, 2, true);  // the test injection capacitor
  PutWord(digital, 5, 42);
  EditBit(39, 2, true);  // test integrator source 1
  EditBit(39, 3, false);
  PutWord(digital, 8, 39);
  std::fill(testDac + 9, testDac + 1009, pulse);
  // Replaces only bits 2..3 of register 40 and keeps its other bits.
  SwitchState_Y5Set[40] = static_cast<uint16_t>((SwitchState_Y5Set[40] & ~0x0C) | pattern << 2);
  PutWord(digital, 1010, 40);
  EditBit(42, 2, false);
  PutWord(digital, 1013, 42);
  std::fill(testDac + 1014, testDac + 2019, pulse);
  EditBit(39, 2, false);
  PutWord(digital, 2015, 39);
  // The last sample returns the port to its idle word and the test DAC to 0.
  digital[n - 1] = idle.rest;
  testDac[n - 1] = 0;
}

bool NewRange_Y5SwitchRange(int32_t range) {
  Y5State& s = State_Y5Types;
  const int32_t active = s.ActiveBoard;
  const int32_t savedPath = s.TestDacPath;
  const int32_t savedMux = s.Mux;
  const bool savedQuickDac = s.QuickTestDac;
  const bool savedQuickMux = s.QuickMuxAdc;
  // The test DAC path is set to 0 for the playback and restored near the end.
  if (savedPath != 0) SetTestDacPath_Y5Panel(0);
  // On a rack the other boards let go of the test DAC; a board whose
  // stimulus DAC is the test DAC gets its holding back afterwards.
  std::vector<int32_t> otherPaths(static_cast<std::size_t>(std::max(Y5Boards_Y5Base, 1)), 0);
  bool measured = true;
  double level = 0;
  // If any board drives its stimulus from the test DAC, the holding level is computed as VHold ×
  // StimDacScale instead of measured; when several boards do, the last one found sets the level.
  if (IsYmp5N_Y5Base) {
    for (int32_t b = 0; b < Y5Boards_Y5Base; ++b) {
      const Y5State* other = b == active ? &s : GetStateAdr_Y5Select(b);
      if (other == nullptr) continue;
      if (other->StimDac == other->TestDac) {
        level = other->VHold * s.StimDacScale;
        measured = false;
      }
      if (b == active) continue;
      otherPaths[static_cast<std::size_t>(b)] = other->TestDacPath;
      if (other->TestDacPath == 0) continue;
      SetY5Board_Y5Panel(b);
      SetTestDacPath_Y5Panel(0);
      SetY5Board_Y5Panel(active);
    }
  }
  // Otherwise the level is measured as the average of 16 samples of multiplexer channel 13, so it
  // can be restored after the pulses.
  if (measured) {
    if (s.Mux != 13) SetMux_Y5Panel(13);
    level = Sample_Y5Auto(s.MuxAdc, 16, true);
  }
  SetMux_Y5Panel(6);
  SetTestDacOut_Y5Panel(false);
  SetQTestDac_Y5Panel(true);

  std::vector<uint16_t> digital(kSwitchPoints_Y5SwitchRange);
  std::vector<int16_t> testDac(kSwitchPoints_Y5SwitchRange);
  MakeTemplates_Y5SwitchRange(range, digital.data(), testDac.data());
  FlushCache_VexaBoards();
  std::vector<int16_t> mux(kSwitchPoints_Y5SwitchRange), imon(kSwitchPoints_Y5SwitchRange);
  const int16_t outList[2] = {s.CommandChannel, s.TestDac};
  const int16_t inList[2] = {s.MuxAdc, s.ImonAdc};
  // The digital port words go out through the command channel as 16-bit samples.
  const int16_t* outBuffers[2] = {reinterpret_cast<const int16_t*>(digital.data()), testDac.data()};
  int16_t* inBuffers[2] = {mux.data(), imon.data()};
  double interval = kInterval;
  const bool played = PolyStimAndSample_Y5AD(2, kSwitchPoints_Y5SwitchRange, kDacOutput_JVT, outList, inList,
                                             interval, outBuffers, inBuffers);

  // This write follows the playback, because the template left bits 3 and 2 of register 39
  // cleared.
  TestIntegratorSource_Y5Set(0);
  FlushCache_VexaBoards();
  SetDacReal_Y5AD(s.TestDac, level, true);
  SetTestDacOut_Y5Panel(true);
  SetQTestDac_Y5Panel(savedQuickDac);
  SetQMuxAdc_Y5Panel(savedQuickMux);
  FlushCache_VexaBoards();
  // When the level was measured, it is read again and corrected once if it is off by 1 mV or more;
  // for example, a level of 0.050 read back as 0.053 gives a difference of 0.003 and a new setting
  // of 0.047.
  if (measured) {
    SetMux_Y5Panel(13);
    const double difference = Sample_Y5Auto(s.MuxAdc, 16, true) - level;
    if (std::fabs(difference) >= 0.001) SetDacReal_Y5AD(s.TestDac, level - difference, true);
  }
  if (s.Mux != savedMux) SetMux_Y5Panel(savedMux);
  if (savedPath != s.TestDacPath) SetTestDacPath_Y5Panel(savedPath);
  // Other boards get back the test DAC paths they had, and the active board is then selected
  // again.
  if (IsYmp5N_Y5Base) {
    for (int32_t b = 0; b < Y5Boards_Y5Base; ++b) {
      const int32_t path = otherPaths[static_cast<std::size_t>(b)];
      if (b == active || path == 0) continue;
      SetY5Board_Y5Panel(b);
      SetTestDacPath_Y5Panel(path);
      SetY5Board_Y5Panel(active);
    }
  }
  Flush_Y5Panel();
  // Returns whether the playback ran; the saved settings are restored either way.
  return played;
}
