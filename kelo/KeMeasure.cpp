#include "kelo/KeMeasure.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kMaxAdjustments = 26;
constexpr int32_t kMeanPoints = 512;

double MuxReading() { return CorrectedMean_KeMeasure(State_KeTypes.MuxAdc, 0.04); }
double VcelReading() { return CorrectedMean_KeMeasure(State_KeTypes.VcelAdc, 1.0); }

bool Run(ZeroSearch_KeMeasure& search, void (*apply)(double), double (*read)(), double tolerance) {
  search.apply = apply;
  search.read = read;
  search.tolerance = tolerance;
  return Search_KeMeasure(search);
}

// "<name> failed: " and the value in six characters.
void FailureText(StrVar message, const char* name, double value, int32_t decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%s failed: %6.*f V", name, static_cast<int>(decimals), value);
  Assign_Strings(message, StrRef::FromC(text));
}

// What a failed search's message shows: the voltage searches their last
// reading, the current searches the offset they reached.
enum class Shown : uint8_t { LastReading, Offset };

bool Zero(StrVar message, bool& ready, bool (*run)(ZeroSearch_KeMeasure&), const char* name, Shown shown) {
  ZeroSearch_KeMeasure search;
  ready = run(search);
  if (!ready) {
    if (shown == Shown::LastReading) FailureText(message, name, search.lastReading, 3);
    else FailureText(message, name, search.offset, 2);
  }
  return ready;
}

}  // namespace

double CorrectedMean_KeMeasure(int32_t adc, double seconds) {
  double mean = 0, rms = 0;
  MeanAndRms_ADMeasure(adc, seconds / kMeanPoints, kMeanPoints, mean, rms);
  if (adc == State_KeTypes.MuxAdc) mean = (mean - Scale_KeScale.MuxOffset) / Scale_KeScale.MuxGain;
  return mean;
}

bool Search_KeMeasure(ZeroSearch_KeMeasure& s) {
  s.offset = 0;
  s.readings = 0;
  for (int32_t adjustments = 0;; ++adjustments) {
    s.apply(s.offset);
    s.lastReading = s.read();
    ++s.readings;
    if (std::fabs(s.lastReading) < s.tolerance) return s.readings <= kMaxAdjustments;
    if (adjustments == kMaxAdjustments) return false;
    s.offset += s.lastReading;
  }
}

bool VpelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t channel = State_KeTypes.MuxChannel;
  SetMuxChannel_KePanel(1);
  const bool ok = Run(search, SetVpelOffset_KePanel, MuxReading, 1.5e-4);
  SetMuxChannel_KePanel(channel);
  return ok;
}

bool VcelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t source = State_KeTypes.VcSource;
  EnableVcel_KePanel();
  SetVCSource_KePanel(0);
  const bool ok = Run(search, SetVcelOffset_KePanel, VcelReading, 0.001);
  SetVCSource_KePanel(source);
  return ok;
}

bool IcelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t channel = State_KeTypes.MuxChannel;
  SetMuxChannel_KePanel(2);
  const bool ok = Run(search, SetIcelOffset_KePanel, MuxReading, 1.5e-4);
  SetMuxChannel_KePanel(channel);
  if (!ok) WriteLine_TermIO(StrRef::FromC("IcelOffset: too many iterations."));
  return ok;
}

bool VcompOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t source = State_KeTypes.VcSource;
  EnableVcomp_KePanel();
  SetVCSource_KePanel(1);
  const bool ok = Run(search, SetVcompOffset_KePanel, VcelReading, 0.001);
  SetVCSource_KePanel(source);
  return ok;
}

bool IcompOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const KeState before = State_KeTypes;
  SetActive_KePanel(false);
  SetMuxChannel_KePanel(10);
  SetClampMode_KePanel(1);
  const bool ok = Run(search, SetIcompOffset_KePanel, MuxReading, 5e-4);
  SetClampMode_KePanel(before.VoltageClamp);
  SetMuxChannel_KePanel(before.MuxChannel);
  SetActive_KePanel(before.Active);
  return ok;
}

bool ZeroVpelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VpelOffsetReady, VpelOffset_KeMeasure, "VpelOffset", Shown::LastReading);
}

bool ZeroVcelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VcelOffsetReady, VcelOffset_KeMeasure, "VcelOffset", Shown::LastReading);
}

bool ZeroIcelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.IcelOffsetReady, IcelOffset_KeMeasure, "IcelOffset", Shown::Offset);
}

bool ZeroVcompOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VcompOffsetReady, VcompOffset_KeMeasure, "VcompOffset", Shown::LastReading);
}

bool ZeroIcompOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.IcompOffsetReady, IcompOffset_KeMeasure, "IcompOffset", Shown::Offset);
}
