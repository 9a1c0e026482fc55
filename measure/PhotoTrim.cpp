/*
 * Cuts a photometry or imaging stimulus sequence back to one cycle by editing its channel list in
 * place. Truncate_Photometry works out how many segments the camera-trigger and wavelength
 * channels keep, then has RemoveRoiChannels_Photometry and RemoveExcess_Photometry apply that.
 * RemoveImaging_Photometry runs the same steps with nothing kept. Both loops walk backwards, so an
 * erase never shifts a channel still to be visited.
 */
#include "measure/PhotoTrim.h"

#include "measure/PhotoSettings.h"

#include <algorithm>

namespace {

void StripInput(PhotoChannel_Photometry& ch) {
  ch.record.adcInputKind = 0;
  ch.record.adcChannel = 0;
  ch.record.photoKind = 0;
}

void Erase(PhotoSequence_Photometry& seq, size_t i) {
  seq.channels.erase(seq.channels.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

void RemoveRoiChannels_Photometry(PhotoSequence_Photometry& seq) {
  // i-- > 1 stops before index 0, so the first channel is never touched.
  for (size_t i = seq.channels.size(); i-- > 1;) {
    PhotoChannel_Photometry& ch = seq.channels[i];
    if (!IsImagingKind_Photometry(ch.record.photoKind)) continue;
    StripInput(ch);
    if (ch.record.stimOutputKind == 0) Erase(seq, i);
  }
}

void RemoveExcess_Photometry(PhotoSequence_Photometry& seq, uint16_t flag, int32_t keep) {
  // With keep <= 0, the first matching channel met that has an input stays and sets keep to 1.
  // Every matching channel before it then keeps one segment, while that channel keeps its own
  // segments.
  for (size_t i = seq.channels.size(); i-- > 0;) {
    PhotoChannel_Photometry& ch = seq.channels[i];
    const bool output = ch.record.stimOutputKind != 0;
    const bool matches = ((ch.record.stimFlags & flag) != 0 && ch.cycle.segmentsPerCycle > 0 && output) ||
                         (IsPhotoKind_Photometry(ch.record.photoKind) && !output);
    if (!matches) continue;
    if (keep <= 0) {
      ch.record.stimOutputKind = 0;
      ch.record.stimFlags = 0;
      if (ch.record.adcInputKind == 0) {
        Erase(seq, i);
      } else {
        keep = 1;
      }
    } else if (ch.segments.size() > static_cast<size_t>(keep)) {
      ch.segments.resize(static_cast<size_t>(keep));
    }
  }
}

void Truncate_Photometry(PhotoSequence_Photometry& seq, const ExpandSetup_Photometry& setup, int32_t edited) {
  const bool imaging = setup.mode == PhotoMode_Photometry::Imaging || setup.mode == PhotoMode_Photometry::Pagemir;
  const int32_t start = imaging ? 1 : 0;
  int32_t cameraKeep = 0, waveKeep = 0;
  if (imaging) {
    cameraKeep = 10;
    waveKeep = setup.imagingDevice == 5 ? 0 : 10;
  } else if (setup.mode == PhotoMode_Photometry::Photometry) {
    // edited is an index into channels; a negative or too large value is skipped. Its segments per
    // cycle are raised to at least 1 and written back into the sequence.
    if (edited >= 0 && static_cast<size_t>(edited) < seq.channels.size()) {
      int32_t& perCycle = seq.channels[static_cast<size_t>(edited)].cycle.segmentsPerCycle;
      perCycle = std::max(perCycle, start + 1);
      waveKeep = perCycle;
    }
    for (const PhotoChannel_Photometry& ch : seq.channels) {
      const int32_t kind = ch.record.photoKind;
      // Example: an edited per-cycle of 1 with a kind-4 channel present leaves 2 wavelength
      // segments.
      if (kind == 2 || kind == 4 || kind == 5) waveKeep = std::max(waveKeep, start + 2);
      if (kind == 3) waveKeep = std::max(waveKeep, start + 3);
    }
  }
  // Any mode other than imaging or photometry leaves both counts at 0, which strips the roles just
  // as RemoveImaging_Photometry does.
  RemoveRoiChannels_Photometry(seq);
  RemoveExcess_Photometry(seq, CameraTrigger_StimFlags, cameraKeep);
  RemoveExcess_Photometry(seq, Wavelength_StimFlags, waveKeep);
}

void RemoveImaging_Photometry(PhotoSequence_Photometry& seq) {
  RemoveRoiChannels_Photometry(seq);
  RemoveExcess_Photometry(seq, CameraTrigger_StimFlags, 0);
  RemoveExcess_Photometry(seq, Wavelength_StimFlags, 0);
}
