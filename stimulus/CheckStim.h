// The stimulus check: before a sequence is used it must keep the limits of
// the interface, the amplifier and the run state and the rules that tie its
// channels, links, leaks, digital outputs and continuous segments together.
// Corrections a rule allows are made on the way; the first fatal problem ends
// the check and its words stay in ErrorMessage_CheckStim. With showAlerts the
// user sees them and is offered the corrections a limit allows; without it
// every offer counts as refused. Also the sample-interval checks.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

extern char ErrorMessage_CheckStim[256];

// Most sweeps a sequence may have. The ranges and lengths of a sequence whose
// values vary are taken over every sweep, so a count read from a damaged file
// would otherwise keep the program busy for hours.
constexpr int32_t MaxSweeps_CheckStim = 1000000;

// Installed by the modules above (amplifier, gap-free acquisition, lock-in,
// photometry): each default answers as a program without that module must.
struct Hooks_CheckStim {
  // The gap-free rules; FALSE with the words in message.
  bool (*gapFree)(TreeNode stimulation, StrVar message);
  // The largest voltage the amplifier lets a stimulus DA put out.
  double (*maxDacVolt)(int32_t dac, bool currentClamp);
  // Whether the DA is the amplifier's stimulus DA.
  bool (*isStimDac)(int32_t dac);
  // The lock-in's rules, each alerting on its own (with alerts): a computed
  // lock-in channel's link (fixed when autoCorrect) and the defaults it
  // takes, and a lock-in wave against the sample interval and segment
  // timing. Defaults: TRUE, nothing checked (no lock-in).
  bool (*lockInChannel)(TreeNode stimulation, TreeNode channel, bool showAlerts, bool autoCorrect);
  bool (*lockInWave)(TreeNode stimulation, TreeNode channel, bool showAlerts);
  // The chirp rules of a channel with chirp segments (repaired when
  // autoCorrect), FALSE with the words in message; `quadratic` tells a
  // spectroscopy chirp. Default: TRUE, no chirp is quadratic.
  bool (*chirpChannel)(TreeNode stimulation, TreeNode channel, bool autoCorrect, StrVar message, bool& quadratic);
};
void InstallHooks_CheckStim(const Hooks_CheckStim& hooks);

// Installed by photometry; each FALSE carries its words in message, and the
// defaults answer TRUE with nothing checked, as a program without a light
// source must.
struct PhotoHooks_CheckStim {
  // A channel that records a wavelength or computes a ratio or calcium trace
  // against the light-source channel it belongs to (looked for when search);
  // one that passes is linked to it and takes its compression.
  bool (*photoChannel)(TreeNode stimulation, TreeNode channel, bool search, StrVar message);
  // A "use for Wavelength" output against the configured light source; a
  // wrong output is set right before the refusal, so a second check passes it.
  bool (*wavelengthOutput)(TreeNode stimulation, TreeNode channel, StrVar message);
};
void InstallPhotoHooks_CheckStim(const PhotoHooks_CheckStim& hooks);

bool Check_CheckStim(Tree tree, TreeNode stimulation, bool& reportAmplitude, bool showAlerts, bool autoCorrect);
bool DacChannelNumber_CheckStim(TreeNode stimulation, bool showAlerts);
int32_t GetNumberOfTraces_CheckStim(TreeNode stimulation);
bool CheckTimeRange_CheckStim(TreeNode stimulation, TreeNode channel, TreeNode timing, int64_t& bytes,
                              StrVar message);
bool SyncTimeSegments_CheckStim(Tree tree, TreeNode stimulation, bool showAlerts);
void ComputeChannelIsFixed_CheckStim(TreeNode stimulation, TreeNode channel);
void ComputeStimFixed_CheckStim(TreeNode stimulation);
void ComputeFixed_CheckStim(TreeNode root);
bool ContinuousSegmentInSequence_CheckStim(TreeNode stimulation);
void SetDigitalLeaks_CheckStim(TreeNode stimulation, bool leakOn, bool showAlerts);
bool CheckForLeak_CheckStim(TreeNode stimulation, bool reset);

// The sample-interval checks. TRUE when the interval was kept.
bool CorrectSampleInterval_CheckStim(TreeNode stimulation);
// TRUE when the timing passed, possibly after corrections. accepted carries
// the answer to "Change durations accordingly?" between calls; changed is set
// when a duration was changed.
bool CheckSampleInterval_CheckStim(TreeNode stimulation, bool showAlerts, bool& accepted, bool& changed);
