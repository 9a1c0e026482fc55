/*
 * Routes the imaging partner's calls through one table of function pointers in which every entry
 * is callable. The defaults stand for a program without imaging. Installing a table replaces each
 * entry separately, and a nullptr field brings back its default. The forwarding functions call the
 * current entry and do nothing else.
 */
#include "acquisition/StimRunImaging.h"

namespace {

void Nothing() {}
bool Done(bool) { return true; }
bool Complete() { return true; }
bool NoImaging(TreeNode) { return false; }
int32_t NoChunk(std::span<PhotoChunk_StimRun>) { return 0; }
void NoCodes(TreeNode, TreeNode) {}

// With these defaults a sweep and a series count as complete at once, no sequence waits for
// frames, and a chunk writes no points.
ImagingHooks_StimRun imaging{Nothing, Done, Complete, Nothing, NoImaging, NoChunk, NoCodes};

}  // namespace

// Every field is set on each install, so a hook left nullptr returns to its default rather than
// keeping one installed earlier.
void InstallImagingHooks_StimRun(const ImagingHooks_StimRun& hooks) {
  imaging.sweepStart = hooks.sweepStart != nullptr ? hooks.sweepStart : Nothing;
  imaging.sweepAcquired = hooks.sweepAcquired != nullptr ? hooks.sweepAcquired : Done;
  imaging.seriesAcquired = hooks.seriesAcquired != nullptr ? hooks.seriesAcquired : Complete;
  imaging.stopAcquisition = hooks.stopAcquisition != nullptr ? hooks.stopAcquisition : Nothing;
  imaging.useForImaging = hooks.useForImaging != nullptr ? hooks.useForImaging : NoImaging;
  imaging.processChunk = hooks.processChunk != nullptr ? hooks.processChunk : NoChunk;
  imaging.sweepRead = hooks.sweepRead != nullptr ? hooks.sweepRead : NoCodes;
}

void ImagingSweepStart_StimRun() { imaging.sweepStart(); }

bool ImagingSweepAcquired_StimRun(bool useProcessed) { return imaging.sweepAcquired(useProcessed); }

// stopAcquisition runs only when the partner reports the series incomplete; with the defaults it
// never does.
void ImagingSeriesEnds_StimRun() {
  if (!imaging.seriesAcquired()) imaging.stopAcquisition();
}

bool UseForImaging_StimRun(TreeNode sequence) { return imaging.useForImaging(sequence); }

int32_t ImagingProcessChunk_StimRun(std::span<PhotoChunk_StimRun> traces) { return imaging.processChunk(traces); }

void ImagingSweepRead_StimRun(TreeNode sweep, TreeNode sequence) { imaging.sweepRead(sweep, sequence); }
