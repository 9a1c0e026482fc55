/*
 * Ties photometry AD channels of kinds 1 to 5 to the DA channel that drives the light source,
 * found by its stimulus flag (camera trigger when imaging is configured, wavelength otherwise),
 * and derives their compression from that source's segment cycle. SetPhotoChannel copies the
 * sequence, looks for a source, gives an undefined source a two-segment adapting cycle and runs
 * CheckPhotoChannel, putting the copy back on any refusal. CheckPhotoChannel checks channel order
 * and segment counts, stores the source's index from 1 in linkedChannel and writes the
 * compression. ValidStimChannel checks a wavelength output against the device in Params_Photometry
 * on its own.
 */
#include "measure/PhotoChannels.h"

#include "measure/PhotoLight.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoTraces.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Title(const PhotoConfig_Photometry& c) { return Title_Photometry(c.photometry, c.imaging); }

int32_t Segments(const PhotoChannel_Photometry& ch) { return static_cast<int32_t>(ch.segments.size()); }

// link counts from 1. A missing flag or a bad index gives false with countError off, so the caller
// may go on searching; a flagged source with too few segments sets countError and ends the search.
// In imaging the source's segments-per-cycle is raised to at least 2 in place.
bool ValidDASource(PhotoSequence_Photometry& seq, int32_t link, const PhotoConfig_Photometry& c, bool& countError,
                   std::string& message) {
  countError = false;
  uint16_t flag = 0;
  if (c.imaging) {
    flag = CameraTrigger_StimFlags;
    message = "Imaging";
  } else if (c.photometry) {
    flag = Wavelength_StimFlags;
    message = "Photometry";
  } else {
    return false;
  }
  if (link < 1 || static_cast<size_t>(link) > seq.channels.size()) return false;
  PhotoChannel_Photometry& source = seq.channels[link - 1];
  if ((source.record.stimFlags & flag) == 0) return false;
  if (c.imaging && source.cycle.segmentsPerCycle < 2) source.cycle.segmentsPerCycle = 2;
  if (Segments(source) >= source.cycle.segmentsPerCycle) {
    message.clear();
    return true;
  }
  countError = true;
  message += ": The stimulus has " + std::to_string(Segments(source)) + " segments but requires at least " +
             std::to_string(source.cycle.segmentsPerCycle) + ".";
  return false;
}

// The linked channel is tried first; with search, every channel from the first is tried until one
// is valid or one gives a count error, and only a valid one is written back to linkedChannel.
// Without a valid source, found keeps the old link.
bool FindDASource(PhotoSequence_Photometry& seq, size_t index, bool search, const PhotoConfig_Photometry& c,
                  int32_t& found, std::string& message) {
  StimChannelRecord& channel = seq.channels[index].record;
  bool countError = false;
  bool ok = ValidDASource(seq, channel.linkedChannel, c, countError, message);
  found = channel.linkedChannel;
  if (!ok && !countError && search) {
    for (size_t i = 0; i < seq.channels.size() && !ok && !countError; ++i) {
      if (ValidDASource(seq, static_cast<int32_t>(i) + 1, c, countError, message)) {
        ok = true;
        found = static_cast<int32_t>(i) + 1;
        channel.linkedChannel = found;
      }
    }
  }
  if (ok || countError) return ok;
  message = "DA channel with activated \"use for " + (c.imaging ? std::string("Wavelength") : Title(c)) + "\" not found!";
  return false;
}

int32_t Nearest(double value) { return static_cast<int32_t>(std::lround(value)); }

void SetPhotoDefaults(PhotoSequence_Photometry& seq, size_t index, int32_t source, const PhotoConfig_Photometry& c) {
  StimChannelRecord& ch = seq.channels[index].record;
  const PhotoChannel_Photometry& da = seq.channels[source - 1];
  const double cycle = CycleLength_Photometry(da);
  const double dt = c.sampleInterval;
  // Example: a cycle of 0.01 s and sampleInterval 1e-4 s give 100 samples, averaged into one point
  // per light-source cycle.
  ch.compression = Nearest(cycle / dt);
  ch.compressionFlags = Real4_CompressionFlags | Mean_CompressionFlags;
  ch.compressionSkip = 0;
  ch.compressionOffset = 0;
  ch.adcUnit[0] = '\0';
  ch.leakStoreMode = 0;
  const int32_t kind = ch.photoKind;
  // Kinds 4 and 5 are computed traces, so they read no AD channel and keep skip and offset at 0.
  if (kind == 4 || kind == 5) {
    ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    ch.adcChannel = 0;
    if (kind == 5) std::snprintf(ch.adcUnit, sizeof ch.adcUnit, "M");
    return;
  }
  ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  ch.adcChannel = Params_Photometry.Adc1Signal;
  double sum = 0.0;
  // Example with segments 0.004, 0.004, 0.002 s, 3 per cycle and DeadTime 0.001: kind 2 gives sum
  // 0.008 and own 0.004, so skip = round((0.01 - 0.003) / 1e-4) = 70 and offset = round((0.008 -
  // 0.01) / 1e-4) = -20.
  for (int32_t k = 0; k < kind && k < Segments(da); ++k) sum += da.segments[k].duration;
  const double own = kind <= Segments(da) ? da.segments[kind - 1].duration : 0.0;
  ch.compressionSkip = Nearest((cycle - (own - Params_Photometry.DeadTime)) / dt);
  ch.compressionOffset = Nearest((sum - cycle) / dt);
}

}  // namespace

double CycleLength_Photometry(const PhotoChannel_Photometry& source) {
  double length = 0.0;
  // Stops at the segment count, so a cycle longer than the stimulus sums only what there is;
  // segmentsPerCycle of 0 or less gives 0.
  for (int32_t k = 0; k < source.cycle.segmentsPerCycle && k < Segments(source); ++k) {
    length += source.segments[k].duration;
  }
  return length;
}

bool CheckPhotoChannel_Photometry(PhotoSequence_Photometry& seq, size_t index, bool requireDefined, bool search,
                                  const PhotoConfig_Photometry& c, std::string& message) {
  const int32_t kind = seq.channels[index].record.photoKind;
  // Kinds 4 and 5 need the first kind-2 channel before them and a kind-1 channel before that one:
  // the order is checked, not only the presence.
  if (kind == 4 || kind == 5) {
    size_t w2 = index;
    for (size_t i = 0; i < index; ++i) {
      if (seq.channels[i].record.photoKind == 2) {
        w2 = i;
        break;
      }
    }
    if (w2 == index) {
      message = "Preceding \"Photo_W2\" channel not found!";
      return false;
    }
    bool w1 = false;
    for (size_t i = 0; i < w2; ++i) w1 = w1 || seq.channels[i].record.photoKind == 1;
    if (!w1) {
      message = "\"Photo_W1\" channel must precede \"Photo_W2\"!";
      return false;
    }
  }
  int32_t source = 0;
  if (!FindDASource(seq, index, search, c, source, message)) return false;
  const PhotoChannel_Photometry& da = seq.channels[source - 1];
  if (requireDefined && da.cycle.segmentsPerCycle < 1) {
    message = Title(c) + " Properties of the DA-channel are not defined!";
    return false;
  }
  // A kind-n channel (1 to 3) takes the duration of source segment n, so kind 3 needs at least 3
  // segments.
  if (kind >= 1 && kind <= 3 && Segments(da) < kind) {
    message = "The stimulus has " + std::to_string(Segments(da)) + " segments but \"Photo_W" + std::to_string(kind) +
              "\" requires at least " + std::to_string(kind) + ".";
    return false;
  }
  seq.channels[index].record.linkedChannel = source;
  SetPhotoDefaults(seq, index, source, c);
  return true;
}

bool SetPhotoChannel_Photometry(PhotoSequence_Photometry& seq, size_t index, int32_t kind,
                                const PhotoConfig_Photometry& c, std::string& message) {
  // An unknown kind or an index past the end is refused with message left as it was.
  if (!IsPhotoKind_Photometry(kind) || index >= seq.channels.size()) return false;
  for (size_t i = 0; i < seq.channels.size(); ++i) {
    if (i != index && seq.channels[i].record.photoKind == kind) {
      message = "Photometry: there is already a Photo Channel of this type!";
      return false;
    }
  }
  // Everything the set-up may change is kept, so that a refusal leaves the
  // sequence exactly as it was.
  const PhotoSequence_Photometry before = seq;
  int32_t source = 0;
  if (!FindDASource(seq, index, true, c, source, message)) {
    seq = before;
    return false;
  }
  seq.channels[index].record.photoKind = kind;
  PhotoCycleFields_Photometry& cycle = seq.channels[source - 1].cycle;
  // An undefined source cycle becomes two segments per cycle with adapt on and the other fields
  // zeroed, so the compression below is derived from a two-segment cycle.
  if (cycle.segmentsPerCycle < 1) {
    cycle.segmentsPerCycle = 2;
    cycle.cycles = 0;
    cycle.rows = 0;
    cycle.binning = 0;
    cycle.adapt = true;
  }
  // Runs after photoKind is set, so the order rules for kinds 4 and 5 apply to the new kind.
  if (!CheckPhotoChannel_Photometry(seq, index, false, true, c, message)) {
    seq = before;
    return false;
  }
  return true;
}

bool ValidStimChannel_Photometry(PhotoChannel_Photometry& channel, std::string& message) {
  StimChannelRecord& ch = channel.record;
  // Only wavelength channels are checked; this false carries no message.
  if ((ch.stimFlags & Wavelength_StimFlags) == 0) return false;
  const auto device = static_cast<LightSourceDevice>(Params_Photometry.Device);
  if (ch.stimOutputKind != 0) {
    bool fits = true;
    // A wrong output is put right before false is returned, so the next call with the same channel
    // passes this part and the alert appears once.
    if (IsMonochromator_Photometry()) {
      fits = ch.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog) && ch.dacChannel == Params_Photometry.DacFilter;
      if (!fits) {
        ch.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
        ch.dacChannel = Params_Photometry.DacFilter;
      }
    } else if (device == LightSourceDevice::DG4 || device == LightSourceDevice::Lambda10) {
      fits = ch.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord);
      if (!fits) {
        ch.stimOutputKind = static_cast<uint8_t>(StimOutputKind::DigitalWord);
        ch.dacChannel = 0;
      }
    }
    if (!fits) {
      message = "Photometry: Incorrect DA-channel!";
      return false;
    }
  }
  if (Segments(channel) >= channel.cycle.segmentsPerCycle) return true;
  message = "Photometry: The stimulus has " + std::to_string(Segments(channel)) + " segments but requires at least " +
            std::to_string(channel.cycle.segmentsPerCycle) + ".";
  return false;
}
