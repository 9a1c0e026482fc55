/*
 * Checks, and optionally repairs, the chirp parameters of a stimulus channel. CheckChannel_Chirp
 * derives the allowed frequency range from the sample interval. For a spectroscopy channel it
 * first calls CheckSegments, which walks the timing source's segments to find the chirp length n.
 * It then derives the start and end frequencies from n and the points a cycle. Repairs are written
 * back into the channel and its timing segments, so a later check of the same channel passes.
 */
#include "measure/ChirpCheck.h"

#include "measure/ChirpTemplate.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kChirpClass = static_cast<uint8_t>(SegmentClass::Chirp);

// Lets each rule fail in one statement: it sets the words and gives FALSE.
bool Broken(std::string& message, const char* text) {
  message = text;
  return false;
}

// The chirp segments of the channel that sets the timing: equal, each a
// power of two samples (at least 128), a pre-chirp after a constant one,
// fewer chirps to skip than chirps. n becomes the points of one chirp.
bool CheckSegments(TreeNode channel, double dt, bool repair, int64_t& n, std::string& message) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  const int32_t count = Count_Stim(timing);
  int32_t chirps = 0;
  double first = 0.0;
  for (int32_t i = 1; i <= count; ++i) {
    StimSegmentRecord& s = *AsSegment_Stim(Child_Stim(timing, i));
    TreeNode own = Child_Stim(channel, i);
    // A segment counts as a chirp by the channel's own segment class where the channel has one at
    // that index, else by the timing segment's. Durations are always taken from the timing
    // segments.
    const bool isChirp = own != nullptr ? AsSegment_Stim(own)->segClass == kChirpClass : s.segClass == kChirpClass;
    if (!isChirp) continue;
    const auto points = static_cast<double>(Round_StimDecode(s.duration / dt));
    // E.g. dt = 10 µs and a 10 ms segment give 1000 points, rounded up to 1024; fewer than 128
    // points become 128. Repair lengthens the timing segment to m * dt.
    const double m = GetMultipleOf2_Chirp(points, 128.0);
    if (points < m) {
      if (!repair) return Broken(message, "Chirp: samples per segment must be a multiple of 2 for quadratic chirps.");
      s.duration = m * dt;
    }
    if (chirps == 0) {
      first = s.duration;
      TreeNode before = i > 1 ? Child_Stim(channel, i - 1) : nullptr;
      const bool constantBefore = before != nullptr && AsSegment_Stim(before)->segClass == 0;
      if (PreChirp_Chirp(c) && !constantBefore) {
        if (!repair) return Broken(message, "Chirp: \"Pre-Chirp\" requires a preceding constant segment.");
        c.extByte1 = 0;
      }
    } else if (s.duration != first) {
      if (!repair)
        return Broken(message, "Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps.");
      s.duration = first;
    }
    ++chirps;
  }
  // With no chirp segment, first stays 0 and n is 0, which the caller reports.
  n = Round_StimDecode(first / dt);
  if (c.chirpCount1 >= chirps) {
    if (!repair) return Broken(message, "Chirp: chirps to skip > number of chirps.");
    // Repair leaves one chirp to skip when there are two or more chirps, else none.
    c.chirpCount1 = chirps >= 2 ? 1 : 0;
  }
  return true;
}

}  // namespace

bool IsQuadratic_Chirp(const StimChannelRecord& c) {
  return c.chirpMode == static_cast<uint8_t>(ChirpMode::Spectroscopy) && (c.stimFlags & Spectroscopy_StimFlags) != 0;
}

double GetMultipleOf2_Chirp(double value, double start) {
  double m = start;
  // Bounded: a value beyond every double's power of two would never end.
  while (m < value && std::isfinite(m)) m *= 2.0;
  return m;
}

bool CheckChannel_Chirp(TreeNode stimulation, TreeNode channel, bool repair, std::string& message) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  const double dt = AsStimulation_Stim(stimulation)->sampleInterval;
  if (!(dt > 0.0)) return Broken(message, "Chirp: the sample interval must be above zero.");
  const ChirpMode mode = CheckChirpMode_Chirp(c);
  const bool spectroscopy = IsQuadratic_Chirp(c);
  const double fMax = 1.0 / (2.0 * dt);
  double fStart = c.chirpParam2, fEnd = c.chirpParam3;
  if (spectroscopy) {
    // The points a cycle are raised to at least 2 before anything is derived from them.
    if (!(c.chirpParam4 >= 2.0)) c.chirpParam4 = 2.0;
    int64_t n = 0;
    if (!CheckSegments(channel, dt, repair, n, message)) return false;
    if (n < 1) return Broken(message, "Chirp: at least one chirp segment is needed.");
    const auto p = static_cast<double>(Round_StimDecode(c.chirpParam4));
    const double m = GetMultipleOf2_Chirp(p, 2.0);
    if (p < m) {
      if (!repair)
        return Broken(message, "Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps.");
      c.chirpParam4 = m;
    }
    // The lowest frequency is one cycle per chirp, the highest one cycle per points-a-cycle
    // samples. With dt = 10 µs, n = 1024 and 2 points this gives 97.66 Hz and 50 kHz, and 50 kHz
    // also becomes the limit.
    fStart = 1.0 / (dt * static_cast<double>(n));
    fEnd = 1.0 / (c.chirpParam4 * dt);
  } else {
    if (fStart < 0.0) fStart = 0.0;
    if (fEnd <= 0.0) fEnd = fMax;
  }
  const double limit = spectroscopy ? fEnd : fMax;
  if (mode == ChirpMode::Exponential && (fStart <= 0.0 || fEnd <= 0.0)) {
    if (!repair) return Broken(message, "Chirp: start and end frequencies cannot be zero.");
    if (fStart <= 0.0) fStart = limit;
    if (fEnd <= 0.0) fEnd = 0.01 * fStart;
  }
  if (fStart > limit) {
    if (!repair) return Broken(message, "Chirp: start frequency must be >= min_cycle_points * sampling_frequency.");
    fStart = limit;
  }
  if (fEnd > limit) {
    if (!repair) return Broken(message, "Chirp: end frequency must be >= min_cycle_points * sampling_frequency.");
    fEnd = limit;
  }
  if (fStart == fEnd) {
    if (!repair) return Broken(message, "Chirp: frequency range is zero.");
    fEnd = 0.01 * (fStart > 0.0 ? fStart : limit);
  }
  // Without repair, a non-spectroscopy channel's own frequencies stay as they are; the clamps
  // above only decide the checks.
  if (spectroscopy || repair) {
    c.chirpParam2 = fStart;
    c.chirpParam3 = fEnd;
  }
  // A non-spectroscopy chirp's points a cycle follow from its highest frequency; e.g. 50 kHz at dt
  // = 10 µs gives 2.
  if (!spectroscopy) c.chirpParam4 = 1.0 / (std::max(fStart, fEnd) * dt);
  return true;
}

bool CheckChirpChannel_Chirp(TreeNode stimulation, TreeNode channel, bool autoCorrect, StrVar message,
                             bool& quadratic) {
  std::string words;
  const bool ok = CheckChannel_Chirp(stimulation, channel, autoCorrect, words);
  // message is written only on failure.
  if (!ok) Assign_Strings(message, StrRef(words));
  quadratic = IsQuadratic_Chirp(*AsChannel_Stim(channel));
  return ok;
}
