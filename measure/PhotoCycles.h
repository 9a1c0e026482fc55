// Expansion of a photometry or imaging stimulus into cycles: the cycle (the
// first segments-per-cycle segments after the start segments) is repeated
// over the sweep, and in imaging mode one virtual channel is made for every
// region of interest and frame kind. The expansion works on a copy of the
// sequence that replaces the original only when every step succeeded, so a
// refused expansion leaves nothing half-built.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>
#include <string>
#include <vector>

// The photometry and imaging properties of a DA source: they have no place
// in the channel record and travel beside it.
struct PhotoCycleFields_Photometry {
  int32_t cycles = 0;
  int32_t segmentsPerCycle = 0;
  int32_t roiCount = 0;
  int32_t binning = 0;
  int32_t rows = 0;
  bool adapt = false;
};

struct PhotoChannel_Photometry {
  StimChannelRecord record{};
  PhotoCycleFields_Photometry cycle;
  std::vector<StimSegmentRecord> segments;
};

struct PhotoSequence_Photometry {
  std::vector<PhotoChannel_Photometry> channels;
};

enum class PhotoMode_Photometry : uint8_t { None, Photometry, Imaging, Pagemir };

struct ExpandSetup_Photometry {
  PhotoMode_Photometry mode = PhotoMode_Photometry::None;
  int32_t imagingDevice = 0;  // 5: imaging without a light source
  bool ratio = false, calcium = false;
  // Checks a photometry channel (kind 1 to 5); the default passes it.
  bool (*validPhotoChannel)(const PhotoSequence_Photometry& sequence, size_t channel, std::string& message) = nullptr;
};

inline constexpr int32_t kMaxChannels_Photometry = 32;

// Resizes one channel to start + cycles x segments-per-cycle segments and
// copies the first cycle into the others.
bool ExpandChannel_Photometry(PhotoChannel_Photometry& channel, int32_t startSegments, int32_t minPerCycle,
                              std::string& message);
// The whole expansion; on FALSE the sequence is as it was and message says why.
bool ExpandSequence_Photometry(PhotoSequence_Photometry& sequence, const ExpandSetup_Photometry& setup,
                               std::string& message);
// The ROI channels of the camera channel's ROI count (at most 6, stored back).
bool AppendRoiChannels_Photometry(PhotoSequence_Photometry& sequence, size_t camera, const ExpandSetup_Photometry& setup,
                                  std::string& message);
