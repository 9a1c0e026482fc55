// The correction a recompute in the basic spectroscopy mode takes before
// each sweep: a series the impedance method recorded with its calibration
// table on is corrected by the table's phase and attenuation at the sweep's
// lock-in frequency and the series' current range, which become the lock-in
// window's manual correction. The table and the method records lie above
// this folder, so the program installs their reading. Main thread only.
#pragma once

#include "tree/Tree.h"

struct Hooks_ChirpCorrection {
  // The phase shift (degrees) and attenuation for `frequency` (Hz) when the
  // impedance method recorded `series` with its calibration table on and
  // the table of its amplifier reads; FALSE: no correction for it. Default:
  // FALSE, the manual correction stays as it is.
  bool (*tableCorrection)(TreeNode series, double frequency, double& phase, double& attenuation);
};
// nullptr fields restore the default.
void InstallHooks_ChirpCorrection(const Hooks_ChirpCorrection& hooks);

// Before `sweep` of `series` (played by `stimulation`) is recomputed: in the
// basic spectroscopy mode, with a lock-in DA source of the stimulation's
// first channel, the table's correction at 1 / its lock-in cycle is handed
// to the lock-in window. TRUE when a correction was taken.
bool Take_ChirpCorrection(TreeNode series, TreeNode sweep, TreeNode stimulation);
