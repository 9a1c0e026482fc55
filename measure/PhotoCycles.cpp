/*
 * Expands the light-source channel's stimulus into repeated cycles. ExpandSequence picks the
 * source by its flag (camera trigger in Imaging and Pagemir mode, wavelength in Photometry mode,
 * none in None mode), lets AdaptCycles recompute an adapting channel's cycle count from the
 * longest other output, and has ExpandChannel resize the channel and copy its first cycle over the
 * rest. Imaging also expands the wavelength channel unless imagingDevice is 5 or the mode is
 * Pagemir, and only Imaging mode builds ROI channels; photometry instead checks and links each
 * photo channel. All steps act on a copy moved into the sequence at the end.
 */
#include "measure/PhotoCycles.h"

#include "measure/PhotoSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Imaging keeps one segment ahead of the cycles: the cycle starts at segment index 1 and segment 0
// is never copied.
constexpr int32_t kImagingStartSegments = 1;
// An imaging cycle needs at least nine segments; the ROI set-up reads camera segments 3, 6 and 9.
constexpr int32_t kImagingMinPerCycle = 9;
constexpr int32_t kRoiChannelSegments = 10;

bool Imaging(const ExpandSetup_Photometry& s) {
  return s.mode == PhotoMode_Photometry::Imaging || s.mode == PhotoMode_Photometry::Pagemir;
}

int32_t FindFlag(const PhotoSequence_Photometry& seq, uint16_t flag) {
  for (size_t i = 0; i < seq.channels.size(); ++i) {
    if (seq.channels[i].record.stimFlags & flag) return static_cast<int32_t>(i);
  }
  return -1;
}

bool DurationNotZero(const PhotoChannel_Photometry& ch, int32_t segment) {
  return segment >= 1 && static_cast<size_t>(segment) <= ch.segments.size() && ch.segments[segment - 1].duration > 0.0;
}

StimSegmentRecord DefaultSegment() {
  StimSegmentRecord s{};
  FillDefaultStimSegment_PgfPool(nullptr, &s);
  return s;
}

// A channel is reused for an ROI when its input kind is 0 or it already is an imaging channel.
bool IsFreeForRoi(const PhotoChannel_Photometry& ch) {
  return ch.record.adcInputKind == 0 || IsImagingKind_Photometry(ch.record.photoKind);
}

void StripInput(PhotoChannel_Photometry& ch) {
  ch.record.adcInputKind = 0;
  ch.record.adcChannel = 0;
  ch.record.photoKind = 0;
}

bool ValidPass(const PhotoSequence_Photometry&, size_t, std::string&) { return true; }

double ChannelLength(const PhotoChannel_Photometry& ch) {
  double sum = 0.0;
  for (const StimSegmentRecord& s : ch.segments) sum += s.duration;
  return sum;
}

// The longest channel the adapting cycles are to fill: every output but
// those that adapt themselves.
double LongestOtherChannel(const PhotoSequence_Photometry& seq, bool imaging) {
  double longest = 0.0;
  for (const PhotoChannel_Photometry& ch : seq.channels) {
    if (ch.record.stimOutputKind == 0) continue;
    if (ch.cycle.adapt && (ch.record.stimFlags & Wavelength_StimFlags) != 0) continue;
    if (ch.cycle.adapt && imaging && (ch.record.stimFlags & CameraTrigger_StimFlags) != 0) continue;
    longest = std::max(longest, ChannelLength(ch));
  }
  return longest;
}

// With the adapt flag the cycle count follows the longest other channel and
// is stored; a cycle that is missing a segment or lasts nothing gives 0.
void AdaptCycles(PhotoSequence_Photometry& seq, size_t index, int32_t start, bool imaging) {
  PhotoChannel_Photometry& ch = seq.channels[index];
  if (!ch.cycle.adapt) return;
  double cycle = 0.0;
  // int64 keeps start plus segments-per-cycle from overflowing; the cycle is segments start to
  // start + segmentsPerCycle - 1, counted from 0.
  const int64_t last = static_cast<int64_t>(start) + ch.cycle.segmentsPerCycle;
  if (ch.cycle.segmentsPerCycle > 0 && last <= static_cast<int64_t>(ch.segments.size())) {
    for (int64_t n = start; n < last; ++n) cycle += ch.segments[static_cast<size_t>(n)].duration;
  }
  // Example: a longest other channel of 1.0 s and a cycle of 0.03 s give trunc(33.3) = 33 cycles;
  // the 1e6 cap keeps the conversion to int32 in range.
  const double cycles = cycle > 0.0 ? std::trunc(LongestOtherChannel(seq, imaging) / cycle) : 0.0;
  ch.cycle.cycles = static_cast<int32_t>(std::min(cycles, 1e6));
}

}  // namespace

bool ExpandChannel_Photometry(PhotoChannel_Photometry& ch, int32_t start, int32_t minPerCycle, std::string& message) {
  const int32_t perCycle = ch.cycle.segmentsPerCycle;
  if (perCycle <= 0) {
    message = "Expand Photo/Imaging channel: number of segments is zero.";
    return false;
  }
  const int32_t cycles = ch.cycle.cycles;
  if (cycles <= 0) {
    message = "Expand Photo/Imaging channel: too few cycles defined.";
    return false;
  }
  if (perCycle < minPerCycle) {
    message = "Expand Photo/Imaging channel: too few segments per cycles defined.";
    return false;
  }
  // Only minPerCycle segments after the start must exist; a cycle reaching past the stimulus is
  // completed with default segments, which are then copied like the rest.
  if (static_cast<int64_t>(ch.segments.size()) < static_cast<int64_t>(minPerCycle) + start) {
    message = "Expand Photo/Imaging channel: too few segments in stimulus";
    return false;
  }
  // int64 because cycles times perCycle can exceed int32; more than 1,000,000 segments are
  // refused.
  const int64_t total = static_cast<int64_t>(cycles) * perCycle + start;
  if (total > 1000000) {
    message = "Expand Photo/Imaging channel: failed to expand channel.";
    return false;
  }
  while (static_cast<int64_t>(ch.segments.size()) > total) ch.segments.pop_back();
  while (static_cast<int64_t>(ch.segments.size()) < total) ch.segments.push_back(DefaultSegment());
  // Each segment from the second cycle on takes the one a cycle earlier, in ascending order, so
  // every cycle becomes a copy of the first. Example: start 1, 9 per cycle and 3 cycles give 28
  // segments; segment 10 copies 1 and 19 copies 10.
  for (size_t p = static_cast<size_t>(start + perCycle); p < ch.segments.size(); ++p) {
    ch.segments[p] = ch.segments[p - perCycle];
  }
  return true;
}

bool AppendRoiChannels_Photometry(PhotoSequence_Photometry& seq, size_t camera, const ExpandSetup_Photometry& setup,
                                  std::string& message) {
  PhotoChannel_Photometry& cam = seq.channels[camera];
  // Frame kinds 0, 1 and 2 exist when camera segments 3, 6 and 9 last more than zero; ratio (3)
  // and calcium (4) need kinds 0 and 1 both.
  const bool has[3] = {DurationNotZero(cam, 3), DurationNotZero(cam, 6), DurationNotZero(cam, 9)};
  std::vector<int32_t> kinds;
  for (int32_t k = 0; k < 3; ++k) {
    if (has[k]) kinds.push_back(k);
  }
  if (has[0] && has[1]) {
    if (setup.ratio) kinds.push_back(3);
    if (setup.calcium) kinds.push_back(4);
  }
  const int32_t rois = ClampRoiCount_Photometry(cam.cycle.roiCount);
  cam.cycle.roiCount = rois;
  const auto cameraLink = static_cast<int32_t>(camera) + 1;
  size_t p = 0;
  // One channel per ROI and kind, ROI by ROI. Example: 2 ROIs with kinds 0, 1 and ratio make 6
  // channels, photoKinds 11, 12 and 14 twice, each linked to the camera counted from 1.
  for (int32_t roi = 1; roi <= rois; ++roi) {
    for (int32_t k : kinds) {
      while (p < seq.channels.size() && !IsFreeForRoi(seq.channels[p])) ++p;
      // With no free channel left, a new one without output is appended, unless the sequence
      // already holds kMaxChannels_Photometry channels.
      if (p == seq.channels.size()) {
        if (seq.channels.size() >= static_cast<size_t>(kMaxChannels_Photometry)) {
          message = "Append ROI: creating too many channels,";
          return false;
        }
        PhotoChannel_Photometry fresh;
        FillDefaultChannel_PgfPool(&fresh.record);
        fresh.record.stimOutputKind = 0;
        fresh.record.stimFlags = 0;
        fresh.record.dacChannel = 0;
        seq.channels.push_back(fresh);
      }
      PhotoChannel_Photometry& ch = seq.channels[p];
      ch.record.dacUnit[0] = '\0';
      ch.record.leakOn = false;
      ch.record.leakStoreMode = 0;
      ch.record.holding = 0.0;
      ch.record.linkedChannel = cameraLink;
      ch.record.adcUnit[0] = '\0';
      ch.record.photoKind = 11 + k;
      ch.record.adcInputKind = 4;
      ch.record.adcChannel = static_cast<int16_t>(ImagingCode_Photometry(roi, k));
      ch.record.compressionFlags = Real4_CompressionFlags;
      ch.record.ownTiming = p > 0;
      while (ch.segments.size() < static_cast<size_t>(kRoiChannelSegments)) ch.segments.push_back(DefaultSegment());
      ++p;
    }
  }
  // Surplus ROI channels of an earlier, larger layout.
  for (size_t i = seq.channels.size(); i-- > p;) {
    // The walk goes backwards from the end to p, so an erase never shifts a channel still to be
    // visited; a surplus imaging channel loses its input and is removed only when it has no
    // output.
    PhotoChannel_Photometry& ch = seq.channels[i];
    if (!IsImagingKind_Photometry(ch.record.photoKind)) continue;
    StripInput(ch);
    if (ch.record.stimOutputKind == 0) seq.channels.erase(seq.channels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

bool ExpandSequence_Photometry(PhotoSequence_Photometry& sequence, const ExpandSetup_Photometry& setup,
                               std::string& message) {
  const bool imaging = Imaging(setup);
  PhotoSequence_Photometry work = sequence;
  int32_t source = -1;
  if (imaging) source = FindFlag(work, CameraTrigger_StimFlags);
  else if (setup.mode == PhotoMode_Photometry::Photometry) source = FindFlag(work, Wavelength_StimFlags);
  // No source channel, or mode None, leaves the sequence untouched and is not a failure.
  if (source < 0) return true;
  const int32_t start = imaging ? kImagingStartSegments : 0;
  const int32_t minPerCycle = imaging ? kImagingMinPerCycle : 1;
  AdaptCycles(work, static_cast<size_t>(source), start, imaging);
  if (!ExpandChannel_Photometry(work.channels[source], start, minPerCycle, message)) return false;
  if (imaging) {
    const bool needsWavelength = setup.imagingDevice != 5 && setup.mode != PhotoMode_Photometry::Pagemir;
    if (needsWavelength) {
      const int32_t wave = FindFlag(work, Wavelength_StimFlags);
      if (wave < 0) {
        message = "Expand Photo/Imaging channel: wavelength channel not found.";
        return false;
      }
      AdaptCycles(work, static_cast<size_t>(wave), start, imaging);
      if (!ExpandChannel_Photometry(work.channels[wave], start, minPerCycle, message)) return false;
    }
    if (setup.mode == PhotoMode_Photometry::Imaging &&
        !AppendRoiChannels_Photometry(work, static_cast<size_t>(source), setup, message)) {
      return false;
    }
  } else {
    // Without a caller's check every photo channel passes; each one that passes is linked to the
    // source, stored counting from 1.
    const auto valid = setup.validPhotoChannel ? setup.validPhotoChannel : ValidPass;
    for (size_t i = 0; i < work.channels.size(); ++i) {
      if (!IsPhotoKind_Photometry(work.channels[i].record.photoKind)) continue;
      if (!valid(work, i, message)) return false;
      work.channels[i].record.linkedChannel = source + 1;
    }
  }
  sequence = std::move(work);
  return true;
}
