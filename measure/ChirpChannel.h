// A computed spectroscopy channel of a sequence: a virtual channel whose AD
// number is a chirp kind (21 the averaged response, 22 to 28 the spectra).
// It links to the channel that records the response, which links to the
// DA channel that plays the chirp. The stimulus check asks here whether
// the links hold and gives the channel the storage and unit of its kind.
#pragma once

#include "stimulus/Stim.h"

#include <string>

inline constexpr int16_t kFirstKind_Chirp = 21;
inline constexpr int16_t kLastKind_Chirp = 28;

bool IsChirpChannel_Chirp(const StimChannelRecord& c);
// The trace name of a kind, "-" for any other.
const char* GetName_Chirp(int32_t kind);

// TRUE when the links hold; else FALSE with the reason in message.
bool ValidChirpChannel_Chirp(TreeNode stimulation, TreeNode channel, std::string& message);
// A chirp channel whose DA source (through the recording channel its LINK
// names) is gone or no longer plays for spectroscopy computes nothing: it
// becomes an empty channel. TRUE when any channel of the sequence changed.
bool EmptyLostChirpChannels_Chirp(TreeNode stimulation);
// A chirp channel's storage: 4-byte reals, no leaks, no skip or offset, one
// value per sample for the averaged response, else one per frequency bin
// (the DA source's points a cycle, or 2), and the unit of its kind.
void GetStimDefaults_Chirp(TreeNode stimulation, TreeNode channel);

// The stimulus check of a virtual channel: a chirp channel's links and
// defaults (its reason alerted with alerts), any other the lock-in's.
bool CheckComputedChannel_Chirp(TreeNode stimulation, TreeNode channel, bool showAlerts, bool autoCorrect);
