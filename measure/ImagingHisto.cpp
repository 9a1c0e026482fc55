/*
 * Receives histogram blocks from the imaging partner and builds them into a single series held in
 * file-level state. A block whose first index is 0 starts a new series once the installed targets
 * allow it. Every later block must begin exactly at the series' next index. Each histogram becomes
 * one trace, and a new sweep begins whenever the running index is a multiple of perSweep. After
 * each block the whole series goes to the installed store function, and Pending_Photometry is
 * updated from its progress; EndHistograms_Photometry drops the series.
 */
#include "measure/ImagingHisto.h"

#include "measure/ImagingRoi.h"

namespace {

bool No() { return false; }
bool NoStore(const HistoSeries_Photometry&, std::string& error) {
  error = "Adding trace failed !";
  return false;
}

// Before any install every query answers false, so the imagingOn check refuses every block.
HistoTargets_Photometry Targets_{No, No, No, No, No, NoStore};
std::optional<HistoSeries_Photometry> Series_;
// Raised before each new series is made, so the first series gets serial 1.
uint32_t Serial_ = 0;

}  // namespace

// Maps numbers by position: group, series, total, first, perSweep, inBlock, binWidth, bins, with
// value as yRange.
HistoBlock_Photometry HistoBlock_Photometry_From(const ImagingHisto_QBCommProcs& h) {
  return {h.numbers[0], h.numbers[1], h.numbers[2], h.numbers[3], h.numbers[4],
          h.numbers[5], h.numbers[6], h.numbers[7], h.value};
}

void InstallHistoTargets_Photometry(const HistoTargets_Photometry& t) {
  // Null members are replaced here, so later calls never go through a null pointer; a missing
  // unstoredInLastGroup answers true and so refuses every new series.
  Targets_ = {t.imagingOn ? t.imagingOn : No,
              t.acquiring ? t.acquiring : No,
              t.sourceSet ? t.sourceSet : No,
              t.hasLastGroup ? t.hasLastGroup : No,
              // Unknown means unsafe: without the data file's answer nothing is made.
              t.unstoredInLastGroup ? t.unstoredInLastGroup : [] { return true; },
              t.store ? t.store : NoStore};
}

const std::optional<HistoSeries_Photometry>& HistoSeries_Photometry_Current() { return Series_; }

void EndHistograms_Photometry() { Series_.reset(); }

bool ImagingSetHisto_Photometry(const ImagingHisto_QBCommProcs& histo, std::span<const int32_t> counts,
                                std::string& error) {
  error.clear();
  const HistoBlock_Photometry b = HistoBlock_Photometry_From(histo);
  if (!Targets_.imagingOn()) {
    error = "not active";
    return false;
  }
  if (Targets_.acquiring()) {
    error = "acquiring";
    return false;
  }
  // A new series needs all four counts; for example perSweep 0 would make the modulo below divide
  // by zero.
  if (b.perSweep < 1 || b.bins < 1 || b.inBlock < 1 || b.total < 1) {
    error = "bad histogram block";
    return false;
  }
  // Computed in 64 bits so that large counts cannot overflow; inBlock 4 with bins 256 needs at
  // least 1024 counts.
  if (static_cast<int64_t>(b.inBlock) * b.bins > static_cast<int64_t>(counts.size())) {
    error = "histogram block too short";
    return false;
  }
  // First index 0 always starts a new series and replaces any earlier one; group 2, series 5 gives
  // the label "Histo2_5".
  if (b.first == 0) {
    if (!Targets_.sourceSet()) {
      error = "Source series is NIL !";
      return false;
    }
    if (!Targets_.hasLastGroup()) {
      error = "There is no Group in the Tree !";
      return false;
    }
    if (Targets_.unstoredInLastGroup()) {
      error = "the last group holds data that were never stored";
      return false;
    }
    HistoSeries_Photometry s;
    s.label = "Histo" + std::to_string(b.group) + "_" + std::to_string(b.series);
    s.binWidth = b.binWidth;
    s.yRange = b.yRange;
    s.perSweep = b.perSweep;
    s.serial = ++Serial_;
    Series_ = std::move(s);
  } else if (!Series_ || b.first != Series_->next) {
    // A block out of turn has no series to go into: nothing is stored.
    error = "histogram block out of order";
    return false;
  }
  HistoSeries_Photometry& s = *Series_;
  // yRange follows the latest block, while binWidth keeps the value of the block that started the
  // series.
  s.yRange = b.yRange;
  int32_t index = b.first;
  // Histograms past total are ignored. Example: perSweep 3, first 0, inBlock 5 gives indices 0 to
  // 4, sweeps at 0 and 3, traces ROI_1–3 and ROI_1–2, and next 5. The following block then adds
  // ROI_3 to the second sweep.
  for (int32_t i = 0; i < b.inBlock && index < b.total; ++i, ++index) {
    if (index % b.perSweep == 0 || s.sweeps.empty()) s.sweeps.emplace_back();
    std::vector<HistoTrace_Photometry>& sweep = s.sweeps.back();
    const auto* from = counts.data() + static_cast<size_t>(i) * b.bins;
    HistoTrace_Photometry t;
    t.label = "ROI_" + std::to_string(sweep.size() + 1);
    t.values.assign(from, from + b.bins);
    sweep.push_back(std::move(t));
  }
  s.next = index;
  s.total = b.total;
  // On failure the error text comes from store, and the pending counters keep their earlier
  // values.
  if (!Targets_.store(s, error)) return false;
  // A reload counts frames done as values processed per ROI: one histogram
  // is one ROI of one frame.
  Pending_Photometry.roiCount = b.perSweep;
  // With perSweep 3 and next 6, the reload reads 6 / 3 = 2 frames done.
  Pending_Photometry.processed = s.next;
  Pending_Photometry.pending = s.total - s.next;
  return true;
}
