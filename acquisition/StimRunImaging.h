// The imaging partner's part of a series, answered above this folder: a
// sweep is done only once the partner's frames for it have arrived (or the
// partner's time is up), and a series the partner did not complete is
// broken off on its side. nullptr fields restore the defaults, those of a
// program without imaging: nothing to wait for, nothing to stop.
#pragma once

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
};
void InstallImagingHooks_StimRun(const ImagingHooks_StimRun& hooks);

void ImagingSweepStart_StimRun();
bool ImagingSweepAcquired_StimRun(bool useProcessed);
// The end of a series: a series the partner did not complete is stopped there.
void ImagingSeriesEnds_StimRun();
