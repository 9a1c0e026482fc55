/*
 * Recomputes the stored photometry and imaging traces of one sweep. Each trace is classified by
 * kind and ROI and its stored samples are loaded. Wavelength traces are shifted from the series'
 * stored backgrounds to the present ones, and ratio and calcium are recomputed from the shifted W1
 * and W2 of the same ROI. Every trace is then stored, and the series parameters are updated only
 * after all of them succeed. RecomputeMarked_Photometry drives this for each marked sweep through
 * the lock-in walk.
 */
#include "measure/PhotoRecompute.h"

#include "measure/ImagingReload.h"
#include "measure/LockInMarked.h"
#include "measure/PhotoSettings.h"
#include "measure/Photometry.h"
#include "measure/PhotoTraces.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"

#include <vector>

namespace photorecompute {

PulsedTrace& TraceAt(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// A trace of the sweep with its photometry kind index (0 to 2 W1 to W3, 3
// ratio, 4 calcium) and its ROI (0 for a photometry trace).
struct Found {
  TreeNode node = nullptr;
  int32_t index = -1, roi = 0;
  std::vector<float> samples;
};

Found Classify(TreeNode sweep, TreeNode node, TreeNode stimulation) {
  Found f;
  f.node = node;
  const PulsedTrace& t = TraceAt(node);
  // A virtual trace whose AD channel lies in the imaging code range carries its kind and ROI in
  // that code. Any other trace takes the kind of the stimulus channel it was sampled from, with
  // photoKind 1 to 5 becoming index 0 to 4 and ROI 0.
  if ((t.dataKind & Virtual_DataKind) != 0 && IsImagingCode_Photometry(t.adChannel)) {
    f.index = KindIndexOfCode_Photometry(t.adChannel);
    f.roi = RoiOfCode_Photometry(t.adChannel);
  } else if (TreeNode channel = GetTraceADSource_StimDecode(t, stimulation)) {
    const int32_t kind = AsChannel_Stim(channel)->photoKind;
    if (IsPhotoKind_Photometry(kind)) f.index = kind - 1;
  }
  // Unclassified traces skip the sample load, and the caller drops them by their index -1.
  if (f.index < 0) return f;
  const StoredSamples_LockInMarked stored(sweep, node);
  if (stored.Samples() != nullptr) f.samples.assign(stored.Samples(), stored.Samples() + stored.Count());
  return f;
}

double Present(int32_t index) {
  const PhotometryParams& p = Params_Photometry;
  // Called only for indices 0 to 2; any index above 1 gives Background3.
  return index == 0 ? p.Background1 : index == 1 ? p.Background2 : p.Background3;
}

bool Store(TreeNode series, TreeNode sweep, TreeNode stimulation, const Found& f) {
  // Both trace hooks are no-ops, so only the samples are written back.
  return StoreResult_LockInMarked({series, sweep, stimulation, f.node, f.samples.data(),
                                   static_cast<int32_t>(f.samples.size()), "Photometry/Imaging",
                                   [](PulsedTrace&) {}, [](PulsedTrace&) {}});
}

bool Sweep(TreeNode series, TreeNode sweep, TreeNode stimulation) {
  return RecomputeSweep_Photometry(series, sweep, stimulation);
}

}  // namespace photorecompute

std::array<double, 4> StoredBackgrounds_Photometry(TreeNode series) {
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  return {s.seriesParams[0], s.seriesParams[1], s.seriesParams[2], s.seriesParams[3]};
}

bool RecomputeSweep_Photometry(TreeNode series, TreeNode sweep, TreeNode stimulation) {
  using namespace photorecompute;
  std::vector<Found> traces;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    Found f = Classify(sweep, Get_Tree(sweep, n), stimulation);
    if (f.index >= 0 && !f.samples.empty()) traces.push_back(std::move(f));
  }
  if (traces.empty()) return true;
  const std::array<double, 4> stored = StoredBackgrounds_Photometry(series);
  // The acquisition's subtraction undone, the present one made.
  for (Found& f : traces) {
    if (f.index > 2) continue;
    // E.g. acquired with background 100 and now 80, every sample gains 20, as if 80 had been
    // subtracted from the raw value.
    const auto shift = static_cast<float>(stored[static_cast<size_t>(f.index)] - Present(f.index));
    for (float& v : f.samples) v += shift;
  }
  const auto wavelength = [&traces](int32_t roi, int32_t index) -> const Found* {
    for (const Found& f : traces)
      if (f.roi == roi && f.index == index) return &f;
    return nullptr;
  };
  for (Found& f : traces) {
    if (f.index < 3) continue;
    const Found* w1 = wavelength(f.roi, 0);
    const Found* w2 = wavelength(f.roi, 1);
    if (w1 == nullptr || w2 == nullptr) continue;
    // Ratio and calcium use W1 and W2 already shifted by the loop above, so that loop must come
    // first; the shortest of the three traces bounds how many samples are computed.
    const size_t n = std::min({f.samples.size(), w1->samples.size(), w2->samples.size()});
    for (size_t i = 0; i < n; ++i) {
      f.samples[i] = f.index == 3 ? Ratio_Photometry(w1->samples[i], w2->samples[i])
                                  : Calcium_Photometry(w1->samples[i], w2->samples[i]);
    }
  }
  for (const Found& f : traces) {
    // A failure stops the sweep with earlier traces already stored and the series parameters not
    // yet updated.
    if (!Store(series, sweep, stimulation, f)) return false;
  }
  StoreSeriesParams_Photometry(series);
  return true;
}

void RecomputeMarked_Photometry() {
  if (!AllowNewAction_Photometry()) return;
  // The walk calls Sweep for each marked sweep; the second hook is left empty.
  Walk_LockInMarked({photorecompute::Sweep, nullptr});
}
