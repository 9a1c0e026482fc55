// The imaging partner simulated for the debug levels of "ImagingDebug.On":
// at level 2 the ROI values a partner would send for a sweep are fed to the
// receiving side directly (0, 1, 2, ... from a table of 256), at level 3
// they go out as an echo line that the partner sends back as its own ROI
// command. Live values follow the sweep being acquired cycle by cycle;
// offline ones, for a reload, cover whole sweeps, their ROI count changing
// from one reload to the next. Main thread only.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t kDebugValues_Photometry = 256;

struct DebugRoi_Photometry {
  int32_t simulatedRois = 1;  // the ROI count of the next offline simulation
  int32_t sweepSent = 0;      // live values sent for the sweep being acquired
};
extern DebugRoi_Photometry Debug_Photometry;

// The state of a fresh program: one ROI, nothing sent.
void FillDebugData_Photometry();
// A new sweep: nothing of it sent yet.
void ResetDebugSweep_Photometry();
// The values due for `sweep` of `series` in `group`, recorded with
// `stimulation`, beyond the `sentCount` already sent: offline all cycles of
// the sweep, live those whose time has come. Nothing without a camera
// channel with a cycle, or, live, before the sweep has started.
void AddDebugData_Photometry(TreeNode group, TreeNode series, TreeNode sweep, TreeNode stimulation, bool offline,
                             int32_t& sentCount);
// The periodic task's part during acquisition at debug level 2 or 3: the
// values due for the sweep being acquired.
void AddLiveDebugData_Photometry();
// A reload's simulation of a series at debug level 2 or 3: every sweep's
// values offline.
void SimulateSeries_Photometry(TreeNode series);
