// The rules a channel with chirp segments keeps: frequencies inside what
// the sample interval can play, and for a spectroscopy chirp equal chirp
// segments of a power of two samples (the FFT length), a power of two
// points a cycle, chirps to skip fewer than the chirps and a pre-chirp only
// after a constant segment. With repair each broken rule is put right and
// checking goes on; without, the first broken rule's words are the answer.
#pragma once

#include "base/Strings.h"
#include "stimulus/Stim.h"

#include <string>

// A spectroscopy channel: a spectroscopy chirp marked "Use for Spectroscopy".
bool IsQuadratic_Chirp(const StimChannelRecord& c);
// The smallest power of two not below value, starting from start.
double GetMultipleOf2_Chirp(double value, double start);

// TRUE when the channel keeps the rules (or was repaired to); else FALSE
// with the words in message.
bool CheckChannel_Chirp(TreeNode stimulation, TreeNode channel, bool repair, std::string& message);

// The stimulus check's `chirpChannel`: the check above, its words shown
// through the checker; `quadratic` tells a spectroscopy chirp.
bool CheckChirpChannel_Chirp(TreeNode stimulation, TreeNode channel, bool autoCorrect, StrVar message,
                             bool& quadratic);
