#include "acquisition/StimRunImaging.h"

namespace {

void Nothing() {}
bool Done(bool) { return true; }
bool Complete() { return true; }

ImagingHooks_StimRun imaging{Nothing, Done, Complete, Nothing};

}  // namespace

void InstallImagingHooks_StimRun(const ImagingHooks_StimRun& hooks) {
  imaging.sweepStart = hooks.sweepStart != nullptr ? hooks.sweepStart : Nothing;
  imaging.sweepAcquired = hooks.sweepAcquired != nullptr ? hooks.sweepAcquired : Done;
  imaging.seriesAcquired = hooks.seriesAcquired != nullptr ? hooks.seriesAcquired : Complete;
  imaging.stopAcquisition = hooks.stopAcquisition != nullptr ? hooks.stopAcquisition : Nothing;
}

void ImagingSweepStart_StimRun() { imaging.sweepStart(); }

bool ImagingSweepAcquired_StimRun(bool useProcessed) { return imaging.sweepAcquired(useProcessed); }

void ImagingSeriesEnds_StimRun() {
  if (!imaging.seriesAcquired()) imaging.stopAcquisition();
}
