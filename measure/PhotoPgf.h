// The stimulus side of imaging: one cycle of up to three camera frames
// (dead time, exposure, gap) on the camera-trigger channel, the light
// source's wavelengths on the wavelength channel beside it, and reading
// those parameters back. A cycle is built on a copy of the sequence that
// replaces it only when both channels were made, so a refusal (a sequence
// already holding 32 channels) leaves no half-built cycle behind.
#pragma once

#include "measure/PhotoCycles.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kImagingSegments_PhotometryPgf = 10;

// The parameters of one imaging cycle; times in seconds, wavelengths in the
// light source's unit. An exposure of 0 leaves its frame out.
struct ImagingParams_PhotometryPgf {
  double wavelength[3] = {0.0, 0.0, 0.0};
  double startWait = 0.0;
  double exposure[3] = {0.0, 0.0, 0.0};
  double readout = 0.1;
  double cycleTime = 0.0;
  bool adapt = false;
  int32_t cycles = 0, roiCount = 0, binning = 0, rowsToRead = 0;
};

// What the cycle needs of the configuration and the light source.
struct ImagingSetup_PhotometryPgf {
  PhotoMode_Photometry mode = PhotoMode_Photometry::Imaging;
  int32_t imagingDevice = 1;  // 5: a camera without a light source
  double sampleInterval = 1e-4;
  double resting = 0.0;
  double deadTime = 0.0;
  bool overlapReadout = true;  // the camera reads one frame while it exposes the next
  // The camera trigger's output: 1 a DA channel (trigger level 5 V), else a
  // digital line (level 1).
  uint8_t cameraOutputKind = 1;
  int16_t cameraDac = 0, cameraBit = 0;
  // The light source's output.
  uint8_t filterOutputKind = 1;
  int16_t filterDac = 0;
};

// What is read back, with the light source's dead time and resting value.
struct ImagingReadBack_PhotometryPgf {
  ImagingParams_PhotometryPgf params;
  double deadTime = 0.0, resting = 0.0;
};

// A time on the sample grid: 0 below one interval, halves away from zero.
double RoundToInterval_PhotometryPgf(double time, double sampleInterval);
// The first channel with an output and that flag; -1 when there is none.
int32_t TargetDASource_PhotometryPgf(const PhotoSequence_Photometry& sequence, uint16_t flag);
// The summed durations of segments 2 to 10, up to the first missing one.
double CycleDuration_PhotometryPgf(const PhotoChannel_Photometry& camera);

// The exposures (segments 3, 6, 9) longer than half a sample interval, up to
// the first missing segment.
int32_t FramesPerCycle_PhotometryPgf(const PhotoChannel_Photometry& camera, double sampleInterval);
// From the channel's start to the middle of segment `index` (1-based); 0
// when it does not exist.
double TimePosition_PhotometryPgf(const PhotoChannel_Photometry& channel, int32_t index);
// One value per cycle, taken from the middle of the frame of an imaging
// kind (11 to 13; ratio and calcium between frames 1 and 2).
struct Compression_PhotometryPgf {
  int32_t factor = 0, offset = 0;
};
Compression_PhotometryPgf ImagingCompression_PhotometryPgf(const PhotoChannel_Photometry& camera, double cycleTime,
                                                           int32_t photoKind, double sampleInterval);
// The wavelength of an imaging kind's frame, truncated; 0 without one.
int32_t ImagingWavelength_PhotometryPgf(const PhotoSequence_Photometry& sequence, int32_t photoKind,
                                        int32_t imagingDevice);

// The camera's options as the imaging partner sets them: overlap readout and
// the binning modes it offers (at most 5, labels of at most 7 characters).
struct CameraOptions_PhotometryPgf {
  bool overlapReadout = true;
  int32_t binningModes = 5;
  char binningLabels[5][8] = {"      1", "      2", "      3", "      4", "      5"};
};
extern CameraOptions_PhotometryPgf Camera_PhotometryPgf;
void InitModule_PhotometryPgf();
void DoEnableOverlapReadout_PhotometryPgf(bool on);
// Modes 0 to 4; any other mode is ignored.
void SetBinningLabel_PhotometryPgf(int32_t mode, const char* label);
void UpdateBinningModes_PhotometryPgf(int32_t count);

// Writes the camera-trigger channel and, unless the setup has no light
// source, the wavelength channel. On FALSE the sequence is unchanged and
// message holds the alert.
bool SetImagingParameters_PhotometryPgf(PhotoSequence_Photometry& sequence, const ImagingParams_PhotometryPgf& params,
                                        const ImagingSetup_PhotometryPgf& setup, bool setWavelengths,
                                        std::string& message);
// fromTemplate: the sequence is a stored template, whose own segments give
// the dead time and resting wavelength it was made with.
ImagingReadBack_PhotometryPgf GetImagingParameters_PhotometryPgf(const PhotoSequence_Photometry& sequence,
                                                                 bool fromTemplate,
                                                                 const ImagingSetup_PhotometryPgf& setup);

// The imaging step of a series start: the first cycle copied through the
// segments the camera-trigger channel already has (nine a cycle after its
// start segment, nothing resized), every imaging channel's compression taken
// from the camera's cycle, and the wavelength channel's cycle copied the same
// way unless the camera has no light source. A sequence without a camera
// channel passes as it is; on FALSE the sequence is as it was.
bool AdjustImaging_PhotometryPgf(PhotoSequence_Photometry& sequence, const ImagingSetup_PhotometryPgf& setup,
                                 std::string& message);
