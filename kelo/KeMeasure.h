// The Kelo40's monitor offsets zeroed by searching: the offset DAC is set,
// the monitor read, and the reading added to the offset until a reading is
// below its tolerance. The routing a search changes is restored afterwards.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Volts: the mean of 512 samples over `seconds`; the multiplexer channel is
// corrected by its calibrated offset and gain.
double CorrectedMean_KeMeasure(int32_t adc, double seconds);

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
