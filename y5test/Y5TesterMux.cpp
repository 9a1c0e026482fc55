// The pause point every measurement of a section ends with, the transfer
// measurement, and the first section: the mux path that the corrections of
// every later section read.
#include <cstdio>
#include <cstdlib>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "shell/Mouse.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"

// StimAndSample_Y5Generator fills kDisplayPoints_Y5Tester (256) entries of this 257-entry array.
int16_t DisplayData_Y5Tester[kDisplayPoints_Y5Tester + 1];

namespace {

// A DAC for the trigger mark that drives none of the amplifier's inputs.
int32_t FreeDac(int32_t dac) {
  // Returns the first channel that is not dac, |TestDac| or StimDac. E.g. dac 0, TestDac -1 and
  // StimDac 2 give 3. When every channel is taken, it falls back to 0.
  const Y5State& s = State_Y5Types;
  for (int32_t i = 0; i < NumberDacChannels_JVTBase; ++i)
    if (i != dac && i != std::abs(s.TestDac) && i != s.StimDac) return i;
  return 0;
}

}  // namespace

bool TestSignal_Y5Tester(int32_t dac, int32_t adc, double amplitude, double interval, double displayGain) {
  SetWaitCursor_Mouse();
  // With WriteState_TestBase set, the registers are dumped at every pause point.
  if (WriteState_TestBase) WriteStateProc_Protocol();
  // Without pausing there is no loop: the generator stops and one pending abort decides the
  // result.
  if (!Pausing_TestBase) {
    Stop_Y5Generator();
    return !Abort_Y5TestGraphics(false);
  }
  const int32_t trigger = FreeDac(dac);
  // An ADC outside 0..kAdcChannels_JVTBase-1 gives 0 units per volt, so the plot range is 0.
  const double unitsPerVolt = adc >= 0 && adc < kAdcChannels_JVTBase ? AdcUnitsPerVolt_JVTBase[adc] : 0;
  // The plot spans ±1.5 × range. E.g. amplitude 8 V at displayGain 1 and 1000 units/V gives
  // ±12000.
  const double range = amplitude * displayGain * unitsPerVolt;
  Activate_Y5TestGraphics(false, false, true, true, false);
  bool generator = false, running = false, plotting = false, first = false;
  do {
    SetWatchCursor_Mouse();
    // Each switch of the generator restarts the plot and starts sampling. Once started, sampling
    // continues with the generator off, at amplitude 0.
    if (GeneratorOn_Y5TestGraphics() != generator) {
      plotting = DataPlotting_TestBase;
      first = true;
      generator = !generator;
      running = true;
    }
    if (running)
      StimAndSample_Y5Generator(dac, trigger, adc, generator ? amplitude : 0, interval, kDisplayPoints_Y5Tester,
                                DisplayData_Y5Tester);
    if (plotting) {
      PlotData_Y5TestGraphics(-1.5 * range, 1.5 * range, kDisplayPoints_Y5Tester, DisplayData_Y5Tester, first);
      first = false;
    }
  } while (!DoAbort_Y5TestGraphics() && !DoContinue_Y5TestGraphics());
  Stop_Y5Generator();
  Activate_Y5TestGraphics(false, false, false, false, false);
  return !DoAbort_Y5TestGraphics();
}

void GetAndWrite_Y5Tester(int32_t dac, int32_t adc, TestTransfer& transfer, bool quickTestDac, bool quickMux) {
  // Offset and noise are read at 0 V after a 0.1 s settle; the gain is then taken at 5 V.
  SetDac_Y5AD(dac, 0, quickTestDac);
  Wait_VexaBoards(0.1);
  MeanAndRms_Y5Measure(adc, 5e-5, 512, transfer.offset.value, transfer.noise.value, quickMux);
  transfer.gain.value = Gain_Y5Measure(dac, adc, 5.0, quickTestDac, quickMux);
  if (quickMux) CorrectGainAndOffset_Y5Tester(transfer);
  WriteTransfer_Protocol(transfer);
}

bool Mux_Y5Tester(TestTransfer (&records)[4], bool write) {
  const Y5State& s = State_Y5Types;
  if (write) {
    PutString_Protocol(StrRef::FromC("MuxTransfer"));
    if (IsYmp5N_Y5Base) {
      char title[32];
      std::snprintf(title, sizeof title, "   board %d", s.ActiveBoard + 1);
      PutString_Protocol(StrRef::FromC(title));
    }
  }
  InitHardware_Y5Set();
  // Bit 0 of the hardware version says whether the x64 mux gain exists; it only changes the
  // display gain of record 3.
  const bool hasX64 = (HardwareVersion_Y5Base & 1) != 0;
  // Records 0 and 1 use channel 5 and records 2 and 3 use channel 13, odd records with the x64
  // gain on. Records 0 to 2 use 8 V and record 3 uses 0.1 V.
  for (int32_t i = 0; i < 4; ++i) {
    const double amplitude = i < 3 ? 8.0 : 0.1;
    const double displayGain = i == 3 && hasX64 ? 64.0 : 1.0;
    SetMux_Y5Panel(i < 2 ? 5 : 13);
    SetMuxGain_Y5Panel((i & 1) != 0);
    records[i].gain.value = Gain_Y5Measure(s.TestDac, s.MuxAdc, amplitude, true, true);
    SetDac_Y5AD(s.TestDac, 0, true);
    Wait_VexaBoards(0.1);
    MeanAndRms_Y5Measure(s.MuxAdc, 5e-5, 512, records[i].offset.value, records[i].noise.value, true);
    if (write) WriteTransfer_Protocol(records[i]);
    // On an abort the function returns here, before the mux is reset to channel 5 and gain off
    // below.
    if (!TestSignal_Y5Tester(s.TestDac, s.MuxAdc, amplitude, 5e-6, displayGain)) return false;
  }
  // Sections measure through the mux after the check; the x64 gain of the
  // last record must not stay on for them.
  SetMux_Y5Panel(5);
  SetMuxGain_Y5Panel(false);
  return MuxGainOk_Y5Tester(records);
}

bool CheckMux_Y5Tester() {
  // Pausing is turned off only for this check and then restored, so the reference run never waits
  // for the user.
  const bool pausing = Pausing_TestBase;
  Pausing_TestBase = false;
  const bool ok = Mux_Y5Tester(MuxReference_Y5Tester, false);
  Pausing_TestBase = pausing;
  return ok;
}
