/*
 * Builds and reads back the pulse-program layout of an imaging cycle. The layout is a
 * camera-trigger channel and, with a light source, a wavelength channel, each with a start-wait
 * segment followed by three frames of dead time, exposure and gap.
 * SetImagingParameters_PhotometryPgf turns exposures, readout and cycle time into sample-rounded
 * segment durations; it edits a copy of the sequence and commits it only on success.
 * GetImagingParameters_PhotometryPgf reverses that mapping. AdjustImaging_PhotometryPgf repeats
 * the first cycle's segments over the later ones and gives imaging input channels one compressed
 * value per cycle. Channels are found by their role flag, and camera options live in the shared
 * Camera_PhotometryPgf.
 */
#include "measure/PhotoPgf.h"

#include "measure/PhotoSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// One frame of the cycle: dead time, exposure, gap after readout, and the wavelength shown during
// it.
struct Frame {
  double dead = 0.0, exposure = 0.0, gap = 0.0, wavelength = 0.0;
};

// No light source with imaging device 5 or in Pagemir mode.
bool HasLightSource(const ImagingSetup_PhotometryPgf& s) {
  return s.imagingDevice != 5 && s.mode != PhotoMode_Photometry::Pagemir;
}

// Channel roles come from the flags alone; a channel without an output is
// free for either.
PhotoChannel_Photometry* FreeOrNewChannel(PhotoSequence_Photometry& seq, const ImagingSetup_PhotometryPgf& setup,
                                          std::string& message) {
  // The first channel without an output is reused; only when none exists is a default channel
  // appended, up to kMaxChannels_Photometry.
  size_t index = 0;
  while (index < seq.channels.size() && seq.channels[index].record.stimOutputKind != 0) ++index;
  if (index == seq.channels.size()) {
    if (seq.channels.size() >= static_cast<size_t>(kMaxChannels_Photometry)) {
      message = "Creating imaging channel failed: too many channels";
      return nullptr;
    }
    PhotoChannel_Photometry fresh;
    FillDefaultChannel_PgfPool(&fresh.record);
    fresh.record.stimFlags = 0;
    fresh.record.adcInputKind = 0;
    fresh.record.adcChannel = 0;
    seq.channels.push_back(fresh);
  }
  PhotoChannel_Photometry& ch = seq.channels[index];
  ch.record.dacUnit[0] = '\0';
  ch.record.leakOn = false;
  ch.record.leakStoreMode = 0;
  ch.record.amplMode = 0;
  ch.record.holdLastSeg = false;
  ch.record.holding = setup.resting;
  // Every channel after the first gets its own timing.
  if (index > 0) ch.record.ownTiming = true;
  return &ch;
}

PhotoChannel_Photometry* RoleChannel(PhotoSequence_Photometry& seq, uint16_t flag,
                                     const ImagingSetup_PhotometryPgf& setup, std::string& message) {
  // A channel that already carries the flag wins over a free one.
  const int32_t found = TargetDASource_PhotometryPgf(seq, flag);
  if (found >= 0) return &seq.channels[static_cast<size_t>(found)];
  return FreeOrNewChannel(seq, setup, message);
}

StimSegmentRecord& SegmentAt(PhotoChannel_Photometry& ch, int32_t n) {
  // Grows the list with default segments up to n, which is 1-based and must be at least 1.
  while (ch.segments.size() < static_cast<size_t>(n)) {
    StimSegmentRecord s{};
    FillDefaultStimSegment_PgfPool(nullptr, &s);
    ch.segments.push_back(s);
  }
  return ch.segments[static_cast<size_t>(n - 1)];
}

// Null for a segment number outside the list.
const StimSegmentRecord* Segment(const PhotoChannel_Photometry& ch, int32_t n) {
  return n >= 1 && static_cast<size_t>(n) <= ch.segments.size() ? &ch.segments[static_cast<size_t>(n - 1)] : nullptr;
}

double Zeroed(double t, double minT) { return t < minT ? 0.0 : t; }

// Example: t of 2.4 ms at si 1 ms rounds to 2 ms, which is 2 samples.
int32_t Samples(double t, double si) { return static_cast<int32_t>(std::lround(RoundToInterval_PhotometryPgf(t, si) / si)); }

// Segment 1 waits for the start; the cycle is the nine after it.
constexpr size_t kStartSegments = 1;
constexpr size_t kPerCycle = kImagingSegments_PhotometryPgf - 1;

// Segment p copies segment p - 9, going upward, so each later cycle repeats the first cycle
// (segments 2 to 10) already copied before it.
void CopyCycles(PhotoChannel_Photometry& ch) {
  for (size_t p = kStartSegments + kPerCycle; p < ch.segments.size(); ++p) ch.segments[p] = ch.segments[p - kPerCycle];
}

}  // namespace

CameraOptions_PhotometryPgf Camera_PhotometryPgf;

void InitModule_PhotometryPgf() { Camera_PhotometryPgf = {}; }

void DoEnableOverlapReadout_PhotometryPgf(bool on) { Camera_PhotometryPgf.overlapReadout = on; }

void SetBinningLabel_PhotometryPgf(int32_t mode, const char* label) {
  if (mode < 0 || mode > 4 || label == nullptr) return;
  char* to = Camera_PhotometryPgf.binningLabels[mode];
  // Labels longer than seven characters are cut, and a terminator always ends the slot.
  std::strncpy(to, label, 7);
  to[7] = '\0';
}

void UpdateBinningModes_PhotometryPgf(int32_t count) {
  // Between 1 and 5, matching the five label slots.
  Camera_PhotometryPgf.binningModes = std::clamp(count, 1, 5);
}

// Looks at the exposure segments 3, 6 and 9, stops at the first one missing, and counts those
// longer than half a sample.
int32_t FramesPerCycle_PhotometryPgf(const PhotoChannel_Photometry& camera, double si) {
  int32_t frames = 0;
  for (int32_t n : {3, 6, 9}) {
    const StimSegmentRecord* s = Segment(camera, n);
    if (s == nullptr) break;
    if (s->duration > si / 2.0) ++frames;
  }
  return frames;
}

// The midpoint of segment index from the channel's start. Example: durations 1, 2 and 4 give 1 + 2
// + 2 = 5 for segment 3.
double TimePosition_PhotometryPgf(const PhotoChannel_Photometry& channel, int32_t index) {
  const StimSegmentRecord* at = Segment(channel, index);
  if (at == nullptr) return 0.0;
  double t = at->duration / 2.0;
  for (int32_t n = 1; n < index; ++n) t += Segment(channel, n)->duration;
  return t;
}

// Kinds 11 to 13 pick frames 1 to 3; any other kind takes the point midway between frames 1 and 2.
// The offset is minus that point in samples.
Compression_PhotometryPgf ImagingCompression_PhotometryPgf(const PhotoChannel_Photometry& camera, double cycleTime,
                                                           int32_t photoKind, double si) {
  double t = 0.0;
  switch (photoKind) {
    case 11: t = TimePosition_PhotometryPgf(camera, 3); break;
    case 12: t = TimePosition_PhotometryPgf(camera, 6); break;
    case 13: t = TimePosition_PhotometryPgf(camera, 9); break;
    default: t = (TimePosition_PhotometryPgf(camera, 3) + TimePosition_PhotometryPgf(camera, 6)) / 2.0; break;
  }
  return {Samples(cycleTime, si), -Samples(t, si)};
}

int32_t ImagingWavelength_PhotometryPgf(const PhotoSequence_Photometry& seq, int32_t photoKind, int32_t imagingDevice) {
  if (imagingDevice == 5 || photoKind < 11 || photoKind > 13) return 0;
  const int32_t wave = TargetDASource_PhotometryPgf(seq, Wavelength_StimFlags);
  if (wave < 0) return 0;
  // Kind 11 reads segment 3, 12 reads segment 6, and 13 reads segment 9; the voltage holds the
  // wavelength, truncated.
  const StimSegmentRecord* s = Segment(seq.channels[static_cast<size_t>(wave)], 3 + 3 * (photoKind - 11));
  return s == nullptr ? 0 : static_cast<int32_t>(std::trunc(s->voltage));
}

// Below one interval the time is 0, beyond the int32 sample count it is capped, and otherwise it
// is the nearest multiple: 2.6 ms at 1 ms gives 3 ms.
double RoundToInterval_PhotometryPgf(double time, double si) {
  constexpr double kMaxSamples = 2147483647.0;
  if (time > kMaxSamples * si) return kMaxSamples * si;
  if (time < si) return 0.0;
  return std::round(time / si) * si;
}

// Returns -1 when no channel has both an output and the flag.
int32_t TargetDASource_PhotometryPgf(const PhotoSequence_Photometry& seq, uint16_t flag) {
  for (size_t i = 0; i < seq.channels.size(); ++i) {
    const StimChannelRecord& r = seq.channels[i].record;
    if (r.stimOutputKind != 0 && (r.stimFlags & flag) != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The cycle is segments 2 to 10 without the start wait, summed up to the first missing segment.
double CycleDuration_PhotometryPgf(const PhotoChannel_Photometry& camera) {
  double sum = 0.0;
  for (int32_t n = 2; n <= kImagingSegments_PhotometryPgf; ++n) {
    const StimSegmentRecord* s = Segment(camera, n);
    if (s == nullptr) break;
    sum += s->duration;
  }
  return sum;
}

bool SetImagingParameters_PhotometryPgf(PhotoSequence_Photometry& sequence, const ImagingParams_PhotometryPgf& p,
                                        const ImagingSetup_PhotometryPgf& setup, bool setWavelengths,
                                        std::string& message) {
  const double si = setup.sampleInterval;
  // After rounding, any time not above a thousandth of the interval counts as zero.
  const double minT = si / 1000.0;
  const double resting = setup.resting;
  const double dead = RoundToInterval_PhotometryPgf(setup.deadTime, si);
  const double readout = RoundToInterval_PhotometryPgf(p.readout, si);
  Frame f[3];
  for (int32_t i = 0; i < 3; ++i) {
    f[i].dead = dead;
    f[i].exposure = RoundToInterval_PhotometryPgf(p.exposure[i], si);
    f[i].wavelength = p.wavelength[i];
  }
  double readouts[3] = {readout, readout, readout};
  if (f[0].exposure <= minT) {
    message = "Imaging: Exposure Time 1 must be > zero!";
    return false;
  }
  for (int32_t i = 1; i < 3; ++i) {
    if (f[i].exposure <= minT) {
      // A frame 2 or 3 without exposure is empty: no dead time, gap or readout, and the resting
      // wavelength.
      f[i] = Frame{0.0, 0.0, 0.0, resting};
      readouts[i] = 0.0;
    }
  }
  if (f[2].exposure > minT && f[1].exposure <= minT) {
    message = "Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!";
    return false;
  }
  // With overlap readout the next frame's exposure runs during the readout.
  const double overlap1 = setup.overlapReadout ? 1.0 : 0.0;
  // The gap after a frame is its readout minus the next frame's dead time, and its exposure when
  // overlapping. A frame without exposure wraps to frame 1. Example: readout 20 and dead 2 give
  // 18; with overlap and exposure 10, it is 8.
  const auto gapBefore = [&](double readoutTime, const Frame& next) {
    const Frame& following = next.exposure > 0.0 ? next : f[0];
    return readoutTime - overlap1 * following.exposure - following.dead;
  };
  f[0].gap = Zeroed(gapBefore(readouts[0], f[1]), minT);
  f[1].gap = Zeroed(gapBefore(readouts[1], f[2]), minT);
  // Frame 3 always wraps to frame 1, and it is left unzeroed until the cycle-time padding below.
  f[2].gap = readouts[2] - overlap1 * f[0].exposure - f[0].dead;
  double total = 0.0;
  for (const Frame& fr : f) total += fr.dead + fr.exposure + fr.gap;
  // Example: total 30 ms with cycleTime 50 ms adds 20 ms to frame 3's gap, so padding can lift a
  // negative gap before it is zeroed.
  if (p.cycleTime > total) f[2].gap += p.cycleTime - total;
  f[2].gap = Zeroed(f[2].gap, minT);

  // Any failure below returns with sequence untouched.
  PhotoSequence_Photometry work = sequence;
  PhotoChannel_Photometry* camera = RoleChannel(work, CameraTrigger_StimFlags, setup, message);
  if (camera == nullptr) return false;
  camera->cycle.cycles = p.cycles;
  camera->cycle.segmentsPerCycle = 9;
  camera->cycle.adapt = p.adapt;
  camera->cycle.binning = p.binning;
  camera->cycle.rows = p.rowsToRead;
  camera->cycle.roiCount = ClampRoiCount_Photometry(p.roiCount);
  camera->record.ownTiming = true;
  camera->record.stimFlags = CameraTrigger_StimFlags;
  camera->record.dacUnit[0] = '\0';
  camera->record.stimOutputKind = setup.cameraOutputKind;
  camera->record.dacChannel = setup.cameraDac;
  camera->record.digitalBit = setup.cameraBit;
  // The exposure level is 5 for output kind 1 and 1 for other kinds.
  const double level = setup.cameraOutputKind == 1 ? 5.0 : 1.0;
  SegmentAt(*camera, 1).voltage = 0.0;
  SegmentAt(*camera, 1).duration = RoundToInterval_PhotometryPgf(p.startWait, si);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t base = 2 + 3 * i;
    SegmentAt(*camera, base).voltage = 0.0;
    SegmentAt(*camera, base).duration = f[i].dead;
    SegmentAt(*camera, base + 1).voltage = level;
    SegmentAt(*camera, base + 1).duration = f[i].exposure;
    SegmentAt(*camera, base + 2).voltage = 0.0;
    SegmentAt(*camera, base + 2).duration = f[i].gap;
  }
  if (HasLightSource(setup)) {
    // Copied before the next RoleChannel call, which may append a channel and move the vector,
    // leaving camera dangling.
    const PhotoCycleFields_Photometry cameraCycle = camera->cycle;
    const std::vector<StimSegmentRecord> cameraSegments = camera->segments;
    PhotoChannel_Photometry* wave = RoleChannel(work, Wavelength_StimFlags, setup, message);
    if (wave == nullptr) return false;
    wave->cycle.adapt = cameraCycle.adapt;
    wave->cycle.cycles = cameraCycle.cycles;
    wave->cycle.segmentsPerCycle = 9;
    wave->cycle.roiCount = 0;
    wave->record.stimFlags = Wavelength_StimFlags;
    wave->record.stimOutputKind = setup.filterOutputKind;
    wave->record.dacChannel = setup.filterDac;
    for (int32_t n = 1; n <= kImagingSegments_PhotometryPgf; ++n) {
      // The wavelength channel takes the camera's durations, so both switch together. The camera
      // holds at least ten segments by now.
      SegmentAt(*wave, n).duration = cameraSegments[static_cast<size_t>(n - 1)].duration;
    }
    SegmentAt(*wave, 1).voltage = resting;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t base = 2 + 3 * i;
      if (setWavelengths) {
        SegmentAt(*wave, base).voltage = f[i].wavelength;
        SegmentAt(*wave, base + 1).voltage = f[i].wavelength;
      }
      // A gap longer than the dead time shows the resting wavelength; otherwise the frame's
      // wavelength continues through it.
      if (f[i].gap > f[i].dead) SegmentAt(*wave, base + 2).voltage = resting;
      else if (setWavelengths) SegmentAt(*wave, base + 2).voltage = f[i].wavelength;
    }
  }
  sequence = std::move(work);
  return true;
}

ImagingReadBack_PhotometryPgf GetImagingParameters_PhotometryPgf(const PhotoSequence_Photometry& seq,
                                                                 bool fromTemplate,
                                                                 const ImagingSetup_PhotometryPgf& setup) {
  ImagingReadBack_PhotometryPgf out;
  ImagingParams_PhotometryPgf& p = out.params;
  // Without a camera channel the readout stays at 0.1.
  p.readout = 0.1;
  const int32_t cameraIndex = TargetDASource_PhotometryPgf(seq, CameraTrigger_StimFlags);
  if (cameraIndex >= 0) {
    const PhotoChannel_Photometry& cam = seq.channels[static_cast<size_t>(cameraIndex)];
    p.adapt = cam.cycle.adapt;
    p.binning = cam.cycle.binning;
    p.rowsToRead = cam.cycle.rows;
    p.cycles = cam.cycle.cycles;
    p.roiCount = cam.cycle.roiCount;
    const int32_t frameSegment[3] = {3, 6, 9};
    if (const StimSegmentRecord* s = Segment(cam, 1)) {
      p.startWait = s->duration;
      if (const StimSegmentRecord* e1 = Segment(cam, 3)) {
        p.exposure[0] = e1->duration;
        if (const StimSegmentRecord* g1 = Segment(cam, 4)) {
          out.deadTime = setup.deadTime;
          for (int32_t i = 1; i < 3; ++i) {
            const StimSegmentRecord* e = Segment(cam, frameSegment[i]);
            if (e == nullptr) break;
            p.exposure[i] = e->duration;
          }
          // The inverse of the first gap, so that writing back what was read
          // keeps the cycle as it is in both readout modes.
          const double next = p.exposure[1] > 0.0 ? p.exposure[1] : p.exposure[0];
          // The inverse of the gapBefore example: dead 2, gap 8 and overlap with next exposure 10
          // give readout 20. The dead time comes from setup, not from segment 2.
          p.readout = out.deadTime + g1->duration + (setup.overlapReadout ? next : 0.0);
          if (Segment(cam, 9) != nullptr) p.cycleTime = CycleDuration_PhotometryPgf(cam);
        }
      }
    }
  }
  if (setup.imagingDevice != 5) {
    const int32_t waveIndex = TargetDASource_PhotometryPgf(seq, Wavelength_StimFlags);
    if (waveIndex >= 0) {
      const PhotoChannel_Photometry& wave = seq.channels[static_cast<size_t>(waveIndex)];
      out.deadTime = setup.deadTime;
      out.resting = setup.resting;
      // Only when reading from a template are the dead time and resting value taken from the
      // channel itself, from segment 2's duration and segment 4's voltage.
      if (fromTemplate) {
        if (const StimSegmentRecord* s = Segment(wave, 2)) out.deadTime = s->duration;
        if (const StimSegmentRecord* s = Segment(wave, 4)) out.resting = s->voltage;
      }
      const int32_t frameSegment[3] = {3, 6, 9};
      for (int32_t i = 0; i < 3; ++i) {
        const StimSegmentRecord* s = Segment(wave, frameSegment[i]);
        if (s == nullptr) break;
        p.wavelength[i] = s->voltage;
      }
    }
  }
  // In Pagemir mode these values override whatever was read.
  if (setup.mode == PhotoMode_Photometry::Pagemir) {
    out.deadTime = 0.0;
    p.readout = 0.05;
    out.resting = 0.0;
    for (double& w : p.wavelength) w = 0.0;
  }
  return out;
}

bool AdjustImaging_PhotometryPgf(PhotoSequence_Photometry& sequence, const ImagingSetup_PhotometryPgf& setup,
                                 std::string& message) {
  const int32_t camera = TargetDASource_PhotometryPgf(sequence, CameraTrigger_StimFlags);
  // Without a camera channel nothing needs adjusting, and the call succeeds.
  if (camera < 0) return true;
  PhotoSequence_Photometry work = sequence;
  PhotoChannel_Photometry& cam = work.channels[static_cast<size_t>(camera)];
  CopyCycles(cam);
  const double cycleTime = CycleDuration_PhotometryPgf(cam);
  for (PhotoChannel_Photometry& ch : work.channels) {
    if (!IsImagingKind_Photometry(ch.record.photoKind)) continue;
    const Compression_PhotometryPgf c =
        ImagingCompression_PhotometryPgf(cam, cycleTime, ch.record.photoKind, setup.sampleInterval);
    // One value a cycle, a real: the partner's values are not AD codes.
    ch.record.compression = c.factor;
    // The skip is the frame's offset as a positive sample count.
    ch.record.compressionOffset = c.offset;
    ch.record.compressionSkip = -c.offset;
    ch.record.compressionFlags = Real4_CompressionFlags;
  }
  if (HasLightSource(setup)) {
    const int32_t wave = TargetDASource_PhotometryPgf(work, Wavelength_StimFlags);
    if (wave < 0) {
      // Fails with sequence unchanged, since only work was edited.
      message = "Imaging: wavelength channel not found.";
      return false;
    }
    CopyCycles(work.channels[static_cast<size_t>(wave)]);
  }
  sequence = std::move(work);
  return true;
}
