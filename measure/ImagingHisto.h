// Intensity histograms from the imaging partner: the blocks of
// "ImagingSetHisto" become a new series "Histo<g>_<s>" in the last group, one
// sweep per frame and one trace "ROI_<n>" per ROI with the bin counts as
// values. The series is made only when the last group holds no data that
// were never stored: a partner's command never discards an acquisition.
#pragma once

#include "remote/QBCommProcs.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct HistoBlock_Photometry {
  int32_t group = 0, series = 0, total = 0, first = 0, perSweep = 0, inBlock = 0, binWidth = 0, bins = 0;
  double yRange = 0.0;
};
HistoBlock_Photometry HistoBlock_Photometry_From(const ImagingHisto_QBCommProcs& histo);

struct HistoTrace_Photometry {
  std::string label;  // "ROI_1" ...
  std::vector<float> values;
};
struct HistoSeries_Photometry {
  std::string label;  // "Histo2_5"
  double binWidth = 0.0, yRange = 0.0;
  int32_t next = 0;   // index of the next histogram
  int32_t total = 0;  // histograms of the source series; done when next reaches it
  int32_t perSweep = 0;  // histograms of a frame, one per ROI
  uint32_t serial = 0;   // tells one series from the one made before it
  std::vector<std::vector<HistoTrace_Photometry>> sweeps;
};

// What the transfer needs of the data file; the defaults refuse.
struct HistoTargets_Photometry {
  bool (*imagingOn)();
  bool (*acquiring)();
  bool (*sourceSet)();  // a histogram transfer is running
  bool (*hasLastGroup)();
  bool (*unstoredInLastGroup)();
  // Stores the histograms added since the previous call; FALSE with the error.
  bool (*store)(const HistoSeries_Photometry& series, std::string& error);
};
void InstallHistoTargets_Photometry(const HistoTargets_Photometry& targets);

// The series being filled, if any; ended by EndHistograms_Photometry.
const std::optional<HistoSeries_Photometry>& HistoSeries_Photometry_Current();
void EndHistograms_Photometry();
// The receiving side of "ImagingSetHisto"; FALSE with the reply's text.
bool ImagingSetHisto_Photometry(const ImagingHisto_QBCommProcs& histo, std::span<const int32_t> counts,
                                std::string& error);
