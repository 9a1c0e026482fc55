// The unit-amplitude chirp of a chirp segment, which the stimulus generator
// scales by the channel's chirp amplitude and adds to the segment's level:
// a linear or exponential sweep between the channel's start and end
// frequency, or the periodic spectroscopy chirp of the FFT template, with
// its optional pre-chirp over the end of a preceding constant segment.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

enum class ChirpMode : uint8_t { Linear = 0, Exponential = 1, Spectroscopy = 2 };

// The channel's chirp values beyond amplitude and mode.
inline double StartFrequency_Chirp(const StimChannelRecord& c) { return c.chirpParam2; }
inline double EndFrequency_Chirp(const StimChannelRecord& c) { return c.chirpParam3; }
inline double MinPointsPerCycle_Chirp(const StimChannelRecord& c) { return c.chirpParam4; }
inline int32_t GetSkip_Chirp(const StimChannelRecord& c) { return c.chirpCount1; }
inline bool PreChirp_Chirp(const StimChannelRecord& c) { return c.extByte1 != 0; }
// The mode, a value above 2 set to linear.
ChirpMode CheckChirpMode_Chirp(StimChannelRecord& c);

// values[0..points) := sample i of the linear or exponential chirp from f1
// to f2 lasting `duration` seconds at `interval`; a falling chirp (f1 above
// f2) is the rising one played backwards, from t = duration down.
void SweepChirp_Chirp(ChirpMode mode, double f1, double f2, double duration, double interval, float* values,
                      int64_t points);

// The spectroscopy template of n points (n a power of two from 4), its
// first 2 sqrt(n) + 1 samples smoothed; kept until another n is asked for.
// nullptr when it cannot be made.
const float* SpectroscopyTemplate_Chirp(int32_t n);

// The installed chirp of the stimulus generator (its `chirpTemplate`): the
// chirp of the segment into values[0..points) and, for a spectroscopy
// chirp with pre-chirp after a constant segment, the smoothed end of the
// template in front, at most `before` samples, the preceding segment's
// samples and n, ending after the first value below 0.003. A template that
// cannot be made gives zeros and the notebook alert
// "Chirp: creating FFT template failed.". The samples written in front.
int64_t MakeChirpTemplate_Chirp(TreeNode stimulation, TreeNode channel, TreeNode segment, int32_t n, double duration,
                                float* values, int64_t points, int64_t before);

// Forgets the template buffer.
void ReleaseTemplate_Chirp();
