// The "Chirpwave" window: the Zided Generator's chirp values of its
// selected channel (mode, amplitude and its source, band, points a cycle,
// chirps to skip, pre-chirp), edited in place and checked by the chirp
// rules and the stimulus check. Cancel puts back what the window found,
// the stimulus flags the mode changed included. Main thread only.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

extern bool InPgfExtension_ChirpPgf;

// What Cancel puts back.
struct Copy_ChirpPgf {
  double amplitude, start, end, minPoints;
  int32_t skip;
  uint8_t mode, source, preChirp;
  uint16_t flags;
};
Copy_ChirpPgf Keep_ChirpPgf(const StimChannelRecord& c);
void Restore_ChirpPgf(const Copy_ChirpPgf& kept, StimChannelRecord& c);

// The mode and the flags it implies: a spectroscopy chirp is used for
// spectroscopy and for nothing else of the lock-in or the light source;
// the other modes are not; a mode above 2 becomes linear.
void SetMode_ChirpPgf(StimChannelRecord& c, uint8_t mode);
// A channel turned into a spectroscopy chirp starts from the widest band
// its first chirp segment of `points` samples allows.
void SpectroscopyDefaults_ChirpPgf(StimChannelRecord& c, double interval, int32_t points);
// An edited minimum of points a cycle: a power of two for a spectroscopy
// chirp; otherwise it sets the higher of the two frequencies.
void MinPointsEdited_ChirpPgf(StimChannelRecord& c, double interval);
// How the window shows a channel's amplitude (stored in volts, or nA in
// current clamp): in the unit of the amplifier's recording mode when the
// channel drives its stimulus, in volts otherwise.
struct AmplitudeFormat_ChirpPgf {
  const char* unit;
  uint8_t format;
  int32_t width, digits;
  double step, low, high, factor;
  bool relative;
};
AmplitudeFormat_ChirpPgf ChannelAmplitude_ChirpPgf(const StimChannelRecord& c, bool patchRunKind, bool kelo40);
// The samples of the channel's first chirp segment, 0 without one.
int32_t FirstChirpPoints_ChirpPgf(TreeNode channel, double interval);

void InitModule_ChirpPgf();
// Builds the window once (hidden); TRUE when it exists.
bool InitDialog_ChirpPgf();
// The Zided Generator's "ChirpWave": the window on its selected channel.
void PgfExtension_ChirpPgf();
// Cancel, also when the Zided Generator closes.
void DoCancel_ChirpPgf();
void Shutdown_ChirpPgf();
