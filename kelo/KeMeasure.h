// What the Kelo40 measures before and during an experiment: the electrode
// resistances, the monitor offsets zeroed by searching (the offset DAC is
// set, the monitor read, and the reading added to the offset until a reading
// is below its tolerance), the controllers' error amplifiers zeroed, and the
// test DAC, gain amplifier, filter and high-voltage divider quantities the
// calibration needs. Each switches the routing it needs through the front
// panel and puts it back. Main thread only; each blocks for its readings.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Volts: the mean of 512 samples over `seconds`; the multiplexer channel is
// corrected by its calibrated offset and gain.
double CorrectedMean_KeMeasure(int32_t adc, double seconds);

// The square wave of one measurement: `half` samples per half period,
// `averaged` samples averaged at the end of each, `samples` in the stimulus.
struct SquareWave_KeMeasure {
  int32_t half = 0;
  int32_t averaged = 0;
  int32_t samples = 0;
};
// FALSE with the parameter error in `error` when the fraction lies outside
// 0.01 to 1 or fewer than 4 samples would be averaged.
bool SquareShape_KeMeasure(int32_t cycles, double fraction, SquareWave_KeMeasure& shape, StrVar error);
// A square wave of `amplitude` around `offset` (volts before the command
// scale) on one DA channel, read on two AD channels: each result is the
// difference of the mean ends of the two half periods, in volts (the
// multiplexer channel corrected). FALSE with the reason in `error`.
bool Square_1Dac_2Adc_24(int32_t dac, int32_t adc1, int32_t adc2, double amplitude, double offset,
                         double cycleLength, int32_t cycles, double fraction, double& result1, double& result2,
                         StrVar error);

// Electrode resistances into the active state with their ready flags:
// out-of-range readings give NaN, a failed stimulation 0 and a notebook line.
// R-cel and R-comp refuse outside tune mode with an alert line.
void Rpel_KeMeasure();
void Rcel_KeMeasure();
void Rcomp_KeMeasure();

struct ZeroSearch_KeMeasure {
  void (*apply)(double offset) = nullptr;
  double (*read)() = nullptr;
  double tolerance = 0;
  double offset = 0;       // the offset reached
  double lastReading = 0;
  int32_t readings = 0;
};
// At most 27 readings and 26 adjustments; TRUE only when a reading within the
// first 26 is below the tolerance (one on the 27th still counts as failure).
bool Search_KeMeasure(ZeroSearch_KeMeasure& search);

bool VpelOffset_KeMeasure(ZeroSearch_KeMeasure& search);
bool VcelOffset_KeMeasure(ZeroSearch_KeMeasure& search);
bool IcelOffset_KeMeasure(ZeroSearch_KeMeasure& search);
bool VcompOffset_KeMeasure(ZeroSearch_KeMeasure& search);
bool IcompOffset_KeMeasure(ZeroSearch_KeMeasure& search);

// The ready flag of the search; on failure `message` names the search and the
// last reading (V-pel, V-cel, V-comp) or the offset reached (I-cel, I-comp).
bool ZeroVpelOffset_KeMeasure(StrVar message);
bool ZeroVcelOffset_KeMeasure(StrVar message);
bool ZeroIcelOffset_KeMeasure(StrVar message);
bool ZeroVcompOffset_KeMeasure(StrVar message);
bool ZeroIcompOffset_KeMeasure(StrVar message);

// The controllers' error amplifiers zeroed through their offsets (at most
// 26 adjustments).
void ZeroClampErrorOffset_KeMeasure();
void ZeroCompErrorOffset_KeMeasure();

// Volts the test DAC gives at 0 V, and its gain to the multiplexer.
double TestDacOffset_KeMeasure();
double TestDacGain_KeMeasure();
// The gain stage at a gain index: its gain and, with the test stimulus
// grounded (mode 0) or at 0 V (mode 1), the multiplexer's and the I-cel
// monitor's readings. FALSE for another mode.
bool IcelGainAmpOffset_KeMeasure(int32_t gainIndex, double& gain, double& muxOffset, double& icelOffset,
                                 int32_t mode);
// Gain and offset of a cell-current filter setting, relative to the gain
// stage at index 3. Leaves the routing as it set it.
bool IcelFilterGainAndOffset_KeMeasure(int32_t filterIndex, double& gain, double& offset);
void HVDividerGain_KeMeasure(double& ratio);
