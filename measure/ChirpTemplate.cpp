#include "measure/ChirpTemplate.h"

#include "base/TermIO.h"
#include "interface/ChirpReal.h"
#include "measure/ChirpModule.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace {

// The constant the sweeps were specified with; std::numbers::pi * 2 differs
// in the last bit and the stored templates must not.
constexpr double kTwoPi = 6.283185307179585;

// The template buffer of MakeChirp_ChirpReal: four quarters of n values,
// the template the third. Made again only for a larger n.
struct TemplateBuffer {
  std::unique_ptr<float[]> values;
  int64_t capacity = 0;
  int32_t n = 0;
};
TemplateBuffer buffer;

bool Room(int32_t n) {
  const int64_t size = 4 * static_cast<int64_t>(n);
  if (buffer.capacity >= size) return true;
  buffer = {};
  buffer.values.reset(new (std::nothrow) float[static_cast<std::size_t>(size)]);
  if (!buffer.values) return false;
  buffer.capacity = size;
  return true;
}

int32_t IndexOf(TreeNode channel, TreeNode segment) {
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i)
    if (Child_Stim(channel, i) == segment) return i;
  return 0;
}

// The preceding segment's samples when it is constant, else 0.
int64_t PrecedingConstant(TreeNode stim, TreeNode channel, TreeNode segment, int32_t n) {
  const int32_t i = IndexOf(channel, segment);
  TreeNode previous = i > 1 ? Child_Stim(channel, i - 1) : nullptr;
  if (previous == nullptr || AsSegment_Stim(previous)->segClass != static_cast<uint8_t>(SegmentClass::Constant))
    return 0;
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  TreeNode t = Child_Stim(timing, i - 1);
  const double d =
      SegmentDuration_StimDecode(n, stim, t != nullptr ? timing : channel, t != nullptr ? t : previous);
  const double interval = AsStimulation_Stim(stim)->sampleInterval;
  if (!(interval > 0.0) || !(d > 0.0)) return 0;
  return static_cast<int64_t>(std::min(d / interval, 9.0e18));
}

}  // namespace

ChirpMode CheckChirpMode_Chirp(StimChannelRecord& c) {
  if (c.chirpMode > static_cast<uint8_t>(ChirpMode::Spectroscopy)) c.chirpMode = 0;
  return static_cast<ChirpMode>(c.chirpMode);
}

void SweepChirp_Chirp(ChirpMode mode, double f1, double f2, double duration, double interval, float* values,
                      int64_t points) {
  if (!(duration > 0.0)) {
    std::fill(values, values + points, 0.0F);
    return;
  }
  const double low = std::min(f1, f2), high = std::max(f1, f2);
  const bool falling = f1 > f2;
  double t = falling ? duration : 0.0;
  const double dt = falling ? -interval : interval;
  if (mode == ChirpMode::Exponential) {
    // The growth per second k enters as ln k only: k itself overflows a
    // double for a short chirp over a wide band, which would silence it.
    const double lnK = std::log(high / low) / duration;
    // Without a positive start (the check repairs it) the sweep is silent;
    // without a band it is the plain sine of its start.
    if (!(low > 0.0) || !std::isfinite(lnK)) {
      std::fill(values, values + points, 0.0F);
      return;
    }
    const double scale = lnK != 0.0 ? kTwoPi * low / lnK : 0.0;
    for (int64_t i = 0; i < points; ++i, t += dt)
      values[i] =
          static_cast<float>(lnK != 0.0 ? std::sin(scale * (std::exp(lnK * t) - 1.0)) : std::sin(kTwoPi * low * t));
    return;
  }
  const double k = std::fabs(low - high) / duration;
  for (int64_t i = 0; i < points; ++i, t += dt)
    values[i] = static_cast<float>(std::sin(kTwoPi * (low + 0.5 * k * t) * t));
}

const float* SpectroscopyTemplate_Chirp(int32_t n) {
  if (buffer.n == n && buffer.values) return buffer.values.get() + 2 * static_cast<int64_t>(n);
  buffer.n = 0;
  if (n < 4 || !Room(n)) return nullptr;
  if (!MakeChirp_ChirpReal(n, buffer.values.get(),
                           static_cast<int32_t>(std::min<int64_t>(buffer.capacity - 1, INT32_MAX))))
    return nullptr;
  buffer.n = n;
  float* t = buffer.values.get() + 2 * static_cast<int64_t>(n);
  // The template starts with a step from its periodic end; the first
  // samples are softened once, each with its successor.
  const auto smooth = std::min<int64_t>(static_cast<int64_t>(2.0 * std::sqrt(static_cast<double>(n))) + 1, n - 1);
  for (int64_t i = 0; i < smooth; ++i) t[i] = 0.5F * (t[i] + t[i + 1]);
  return t;
}

int64_t MakeChirpTemplate_Chirp(TreeNode stimulation, TreeNode channel, TreeNode segment, int32_t n, double duration,
                                float* values, int64_t points, int64_t before) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  const ChirpMode mode = CheckChirpMode_Chirp(c);
  if (mode != ChirpMode::Spectroscopy) {
    SweepChirp_Chirp(mode, StartFrequency_Chirp(c), EndFrequency_Chirp(c), duration,
                     AsStimulation_Stim(stimulation)->sampleInterval, values, points);
    return 0;
  }
  const float* t = points <= INT32_MAX ? SpectroscopyTemplate_Chirp(static_cast<int32_t>(points)) : nullptr;
  if (t == nullptr) {
    WriteAlertLine_TermIO("Chirp: creating FFT template failed.");
    std::fill(values, values + points, 0.0F);
    return 0;
  }
  std::copy(t, t + points, values);
  if (!PreChirp_Chirp(c)) return 0;
  const int64_t limit = std::min({PrecedingConstant(stimulation, channel, segment, n), points, before});
  int64_t written = 0;
  while (written < limit) {
    // The template is one period: the sample before its first is its last.
    const int64_t j = points - 1 - written;
    const float v = 0.5F * (t[j > 0 ? j - 1 : points - 1] + t[j]);
    values[-1 - written] = v;
    ++written;
    if (v < 0.003F) break;
  }
  return written;
}

void ReleaseTemplate_Chirp() { buffer = {}; }

int32_t TemplatePoints_Chirp() { return buffer.n; }
