#include "echem/SECMAq.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMBoardState.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

SecmScanSeries Series_SECMAq;
float BufferValue_SECMScan[kBufferPoints_SECMAq][3];

namespace {

bool scanning_ = false;

ProgramState& P() { return State_StimBase; }

void AlertLine(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

void NewSweep() {
  SecmScanSweep& s = Series_SECMAq.sweeps.emplace_back();
  for (int32_t t = 0; t < Series_SECMAq.traceCount; ++t)
    s.traces[t].assign(static_cast<size_t>(Series_SECMAq.points), std::numeric_limits<float>::quiet_NaN());
}

}  // namespace

void InitModule_SECMAq() {
  scanning_ = false;
  Series_SECMAq = SecmScanSeries{};
}

bool Scanning_SECMAq() { return scanning_; }

bool Execute_SECMAq(int32_t traceCount, int32_t points, int32_t sweepCount, const char* xUnit) {
  if (P().acquiring) {
    AlertLine(scanning_ ? "Cannot start a Scan while processing another one!" : "Cannot start a Scan while acquiring!");
    return false;
  }
  if (traceCount < 1 || traceCount > kMaxTraces_SECMAq || points < 1 || sweepCount < 1) return false;
  Series_SECMAq = SecmScanSeries{};
  Series_SECMAq.traceCount = traceCount;
  Series_SECMAq.points = points;
  Series_SECMAq.sweepCount = sweepCount;
  Assign_Strings(Series_SECMAq.xUnit, StrRef::FromC(xUnit));
  NewSweep();
  scanning_ = true;
  P().acquiring = true;
  P().scanAcquiring = true;
  return true;
}

bool CreateNextSweep_SECMAq(int32_t sweep) {
  if (!scanning_ || sweep < 1 || sweep > Series_SECMAq.sweepCount) return false;
  while (static_cast<int32_t>(Series_SECMAq.sweeps.size()) < sweep) NewSweep();
  return true;
}

bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t point) {
  const SecmScanSeries& s = Series_SECMAq;
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || trace < 1 || trace > s.traceCount || point < 0 ||
      point >= s.points)
    return false;
  Series_SECMAq.sweeps[static_cast<size_t>(sweep - 1)].traces[trace - 1][static_cast<size_t>(point)] =
      static_cast<float>(value);
  return true;
}

double ReadTrace_SECMAq(int32_t sweep, int32_t trace, int32_t point) {
  const SecmScanSeries& s = Series_SECMAq;
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || trace < 1 || trace > s.traceCount || point < 0 ||
      point >= s.points)
    return std::numeric_limits<double>::quiet_NaN();
  return s.sweeps[static_cast<size_t>(sweep - 1)].traces[trace - 1][static_cast<size_t>(point)];
}

void Stop_SECMAq() {
  if (scanning_ && P().acquiring) {
    P().acquiring = false;
    P().scanAcquiring = false;
  }
  scanning_ = false;
}

int32_t DrainBuffer_SECMAq(int32_t sweep, int32_t& at, int32_t step, int32_t room, const uint8_t kinds[3],
                           int32_t traceCount) {
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  const int32_t points = std::min({BufferPoints_SECMGlobal(ready), room, kBufferPoints_SECMAq});
  if (points <= 0) return 0;
  get_data_buffer_SECMGlobal(points * kPointBytes_SECMGlobal, BufferValue_SECMScan, sizeof BufferValue_SECMScan);
  SecmScanSeries& s = Series_SECMAq;
  const int32_t traces = std::clamp(traceCount, 1, kMaxTraces_SECMAq);
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || traces > s.traceCount || at < 0 ||
      at >= s.points)
    return -1;
  // The points that land inside the trace; a batch that would run past
  // either end stores those and is refused.
  const int32_t inside = step > 0 ? s.points - at : at + 1;
  const int32_t n = std::clamp(std::min(points, inside), 0, points);
  SecmScanSweep& target = s.sweeps[static_cast<size_t>(sweep - 1)];
  for (int32_t k = 0; k < traces; ++k) {
    const int32_t kind = k == 0 ? kinds[0] : kinds[k] - 1;
    float* trace = target.traces[k].data() + at;
    for (int32_t i = 0; i < n; ++i)
      trace[static_cast<ptrdiff_t>(i) * step] = static_cast<float>(scale_RT_value_SECMGlobal(BufferValue_SECMScan[i][k], kind));
  }
  at += n * step;
  return n < points ? -1 : n;
}
