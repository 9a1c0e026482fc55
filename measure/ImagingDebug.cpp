/*
 * Produces the values a simulated partner would report for sweeps. They are either handed straight
 * to the ROI receiver (debug level 2) or sent as an echo line for the partner to return (level 3).
 * The number of values due is cycles × frames per cycle × ROIs. Live, only cycles whose time has
 * passed count, and the caller's sent counter keeps any value from going out twice. Offline, each
 * sweep starts from zero sent, and the ROI count changes at the first sweep of every reload.
 */
#include "measure/ImagingDebug.h"

#include "acquisition/StimRun.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingRoi.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "remote/BatchComm.h"
#include "replay/TreeProcsOps.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

DebugRoi_Photometry Debug_Photometry{};

namespace {

std::string Join(std::initializer_list<int32_t> numbers) {
  std::string text;
  for (int32_t n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

// The table's values from `first` on, as the partner would measure them.
std::vector<float> Table(int32_t first, int32_t count) {
  std::vector<float> values(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    values[static_cast<size_t>(i)] = static_cast<float>((first + i) % kDebugValues_Photometry);
  }
  return values;
}

}  // namespace

void FillDebugData_Photometry() { Debug_Photometry = {}; }

void ResetDebugSweep_Photometry() { Debug_Photometry.sweepSent = 0; }

void AddDebugData_Photometry(TreeNode group, TreeNode series, TreeNode sweep, TreeNode stimulation, bool offline,
                             int32_t& sentCount) {
  if (group == nullptr || series == nullptr || sweep == nullptr || stimulation == nullptr) return;
  const LinkPort_Photometry& port = InstalledLinkPort_Photometry();
  const PulsedSweep& w = *static_cast<PulsedSweep*>(sweep);
  // A live sweep without a start time has nothing due yet.
  if (!offline && w.time == 0.0) return;
  const PhotoSequence_Photometry model = Read_PhotoPool(stimulation);
  const int32_t camera = TargetDASource_PhotometryPgf(model, CameraTrigger_StimFlags);
  if (camera < 0) return;
  const PhotoChannel_Photometry& channel = model.channels[static_cast<size_t>(camera)];
  const double cycle = CycleDuration_PhotometryPgf(channel);
  if (!(cycle > 0.0)) return;
  const double si = AsStimulation_Stim(stimulation)->sampleInterval;
  const int32_t f = FramesPerCycle_PhotometryPgf(channel, si), c = channel.cycle.cycles;
  int32_t n = c;
  // Whole cycles elapsed, with half a sample interval of slack, capped at c. Example: a 0.1 s
  // cycle with 0.25 s elapsed gives 2.
  if (!offline) n = std::min(c, static_cast<int32_t>((port.now() - w.time + 0.5 * si) / cycle));
  int32_t r = ClampRoiCount_Photometry(channel.cycle.roiCount);
  if (offline) {
    // Each reload of a series simulates another ROI count.
    DebugRoi_Photometry& d = Debug_Photometry;
    // Only the first sweep of a reload changes the count: 1 becomes 3, then it alternates between
    // 2 and 3.
    if (w.sweepCount == 1 && sentCount == 0) d.simulatedRois = d.simulatedRois < 3 ? 3 : 2;
    r = d.simulatedRois;
  }
  const int32_t due = n * f * r;
  // More than the table holds resets the counter, and nothing is sent.
  if (due > kDebugValues_Photometry) {
    sentCount = 0;
    port.notebook("AddDebugData        data overflow", false);
    return;
  }
  const int32_t fresh = due - sentCount;
  if (fresh <= 0) return;
  // Position within the whole series. Example: f 10, c 2, r 3, sweep 2 and 20 already sent give 60
  // + 20 = 80.
  const int32_t offset = f * c * r * (w.sweepCount - 1) + sentCount;
  const int32_t g = static_cast<PulsedGroup*>(group)->groupCount, s = static_cast<PulsedSeries*>(series)->seriesCount;
  port.notebook("AddDebugData        " + Join({g, s, w.sweepCount, offset, fresh}), false);
  const std::vector<float> values = Table(sentCount, fresh);
  // The counter advances before either path sends, so a failed delivery is not repeated.
  sentCount += fresh;
  if (Link_Photometry.debugLevel >= 3) {
    std::string text;
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    CharToBinhex_BatchComm(bytes.data(), text, kLineSize_BatchComm, static_cast<int32_t>(bytes.size()));
    // The float bytes go out in native order; this flag tells the receiver which order that is.
    const int32_t little = std::endian::native == std::endian::little ? 1 : 0;
    port.send("Echo ImagingSetSeriesROI " + Join({g, s, offline ? 1 : 0, r, offset, fresh, little,
                                                  static_cast<int32_t>(text.size())}) + "," + text,
              false);
    return;
  }
  ImagingRoi_QBCommProcs batch;
  batch.group = g;
  batch.series = s;
  batch.offline = offline;
  batch.regions = r;
  batch.offset = offset;
  batch.count = fresh;
  std::string error;
  // At level 2 the receiver is called directly, and its error becomes a notebook alert.
  if (!ImagingSetSeriesROI_Photometry(batch, values, error)) port.notebook("AddDebugData        " + error, true);
}

void AddLiveDebugData_Photometry() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode sequence = d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
  AddDebugData_Photometry(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep, sequence, false,
                          Debug_Photometry.sweepSent);
}

void SimulateSeries_Photometry(TreeNode series) {
  if (series == nullptr) return;
  TreeNode group = GetParent_Tree(series);
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    TreeNode sweep = Get_Tree(series, i);
    // Offline, every sweep starts with nothing sent, so all of its cycles are due.
    int32_t sent = 0;
    AddDebugData_Photometry(group, series, sweep, StimulationOfSweep_TreeProcs(sweep), true, sent);
  }
}
