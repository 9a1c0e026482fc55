// The imaging partner's part of a series, answered above this folder: a
// sweep is done only once the partner's frames for it have arrived (or the
// partner's time is up), and a series the partner did not complete is
// broken off on its side. nullptr fields restore the defaults, those of a
// program without imaging: nothing to wait for, nothing to stop.
#pragma once

#include "acquisition/StimRun.h"
#include "tree/Tree.h"

#include <span>

struct ImagingHooks_StimRun {
  // The start of every sweep.
  void (*sweepStart)();
  // TRUE when the sweep being acquired has all its frames, or waits for
  // them no longer; it must answer TRUE in bounded time.
  bool (*sweepAcquired)(bool useProcessed);
  // TRUE when the partner has the whole series.
  bool (*seriesAcquired)();
  // The partner's acquisition broken off.
  void (*stopAcquisition)();
  // Continuous acquisition: TRUE when the sweeps of `sequence` wait for the
  // partner's frames.
  bool (*useForImaging)(TreeNode sequence);
  // A chunk: the partner's values that arrived go into the ROI traces among
  // `traces` at their place in the trace buffers; each trace written gets
  // the points written, the others keep 0.
  int32_t (*processChunk)(std::span<PhotoChunk_StimRun> traces);
  // A chunk-wise sweep of `sequence` is read: its ROI traces take the form
  // stored ROI traces have.
  void (*sweepRead)(TreeNode sweep, TreeNode sequence);
};
void InstallImagingHooks_StimRun(const ImagingHooks_StimRun& hooks);

void ImagingSweepStart_StimRun();
bool ImagingSweepAcquired_StimRun(bool useProcessed);
// The end of a series: a series the partner did not complete is stopped there.
void ImagingSeriesEnds_StimRun();
bool UseForImaging_StimRun(TreeNode sequence);
int32_t ImagingProcessChunk_StimRun(std::span<PhotoChunk_StimRun> traces);
void ImagingSweepRead_StimRun(TreeNode sweep, TreeNode sequence);
