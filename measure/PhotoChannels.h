// Photometry channels of a sequence: an AD channel that records one
// light-source wavelength (W1 to W3) or a trace computed from them (ratio,
// calcium), tied to the DA source that drives the light source. Setting one
// up, checking it before acquisition, and checking the light-source output
// of a "use for Wavelength" channel.
#pragma once

#include "measure/PhotoCycles.h"

#include <cstdint>
#include <string>

// What the checks need of the configuration.
struct PhotoConfig_Photometry {
  bool photometry = false;  // a photometry light source is configured
  bool imaging = false;     // an imaging light source is configured
  double sampleInterval = 1e-4;
};

// The channel kinds' segment cycle: the summed durations of the first
// segments-per-cycle segments.
double CycleLength_Photometry(const PhotoChannel_Photometry& source);
// Makes channel `index` a photometry channel of kind 1 to 5; on a refusal
// everything is put back and message holds the alert.
bool SetPhotoChannel_Photometry(PhotoSequence_Photometry& sequence, size_t index, int32_t kind,
                                const PhotoConfig_Photometry& config, std::string& message);
// The full check; on success the channel is linked to its DA source and
// receives the compression that makes one point per light-source cycle.
bool CheckPhotoChannel_Photometry(PhotoSequence_Photometry& sequence, size_t index, bool requireDefined,
                                  bool search, const PhotoConfig_Photometry& config, std::string& message);
// A "use for Wavelength" channel against the configured light source; a
// wrong output is corrected (and reported once).
bool ValidStimChannel_Photometry(PhotoChannel_Photometry& channel, std::string& message);
