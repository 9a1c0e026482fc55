/*
 * Keeps per-sweep running sums of the chirps in each recorded trace while chunk-wise acquisition
 * delivers points. SetupContinuous_Chirp picks the sequence and SweepContinuous_Chirp drops the
 * previous sweep's sums. ChunkContinuous_Chirp adds each piece, and ResultsContinuous_Chirp hands
 * the sums, through Lookup, to the sweep computation. All state is file-level, and a null
 * Sequence_ makes every other call a no-op.
 */
#include "measure/ChirpContinuous.h"

#include "measure/ChirpCheck.h"
#include "measure/ChirpSpectrum.h"
#include "measure/ChirpSweep.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The chirps of one recorded trace, cut by the DA channel that played them.
struct Summed {
  TreeNode trace = nullptr;
  TreeNode da = nullptr;
  std::vector<ChirpSpan_Spectro> spans;
  std::vector<double> sums;
  std::vector<double> open;  // the chirp in progress
  RecordedChirps_Chirp recorded;
};

// unique_ptr keeps each Summed at a fixed address while the vector grows. The pointer in recorded
// and those Lookup hands out therefore stay valid until the next clear.
std::vector<std::unique_ptr<Summed>> Summed_;
TreeNode Sequence_ = nullptr;
int32_t SweepNumber_ = 1;

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// The sums of a trace, made at its first points in the sweep; nullptr when
// its DA source plays no spectroscopy chirp.
Summed* SumsOf(TreeNode trace) {
  for (auto& s : Summed_)
    if (s->trace == trace) return s->da != nullptr ? s.get() : nullptr;
  auto s = std::make_unique<Summed>();
  s->trace = trace;
  const PulsedTrace& t = T(trace);
  // Chirp traces are the outputs and are never summed themselves.
  TreeNode da = IsChirpTrace_Chirp(t) ? nullptr : GetTraceDASource_StimDecode(t, Sequence_);
  if (da != nullptr && IsQuadratic_Chirp(*AsChannel_Stim(da))) {
    const int32_t n = LongestChirp_Chirp(Sequence_, SweepNumber_, da, t.xInterval);
    if (n > 0) {
      s->da = da;
      s->spans = ChirpSpans_Chirp(Sequence_, SweepNumber_, da, t.xInterval);
      s->sums.assign(static_cast<size_t>(n), 0.0);
      s->open.assign(static_cast<size_t>(n), 0.0);
      // sums is not resized after this, so recorded can point into its storage.
      s->recorded = {s->sums.data(), n, 0};
    }
  }
  // A trace without a spectroscopy source is stored too, with da null, so its later chunks are
  // turned away without a second lookup.
  Summed_.push_back(std::move(s));
  return Summed_.back()->da != nullptr ? Summed_.back().get() : nullptr;
}

const RecordedChirps_Chirp* Lookup(TreeNode trace, TreeNode da) {
  for (const auto& s : Summed_)
    if (s->trace == trace && s->da != nullptr && s->da == da) return &s->recorded;
  return nullptr;
}

}  // namespace

bool SetupContinuous_Chirp(TreeNode sequence) {
  // Clearing first means a refused setup leaves Sequence_ null.
  FinishContinuous_Chirp();
  if (!Settings_Setup.SpectroscopyOn || sequence == nullptr || !AsStimulation_Stim(sequence)->usesChirp) return false;
  Sequence_ = sequence;
  return true;
}

void SweepContinuous_Chirp(TreeNode, TreeNode sweep) {
  Summed_.clear();
  SweepNumber_ = sweep != nullptr ? std::max(1, GetEntry_Tree(sweep)) : 1;
}

void ChunkContinuous_Chirp(TreeNode trace, int64_t first, const float* points, int32_t count) {
  if (Sequence_ == nullptr || trace == nullptr || points == nullptr || count <= 0) return;
  Summed* s = SumsOf(trace);
  if (s != nullptr)
    s->recorded.counted +=
        AddPiece_Spectro(s->spans, first, points, count, s->open.data(), s->sums.data(), s->recorded.n);
}

void ResultsContinuous_Chirp(TreeNode series, TreeNode sweep, int32_t bufferPoints) {
  if (Sequence_ == nullptr || sweep == nullptr) return;
  // The results never pass the trace buffers.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    PulsedTrace& t = T(Get_Tree(sweep, n));
    // Limits the points to be stored to the buffer size, and negatives to zero, before the spectra
    // are written.
    if (IsChirpTrace_Chirp(t) && t.samples != nullptr) t.loadedPoints = std::clamp(t.dataPoints, 0, bufferPoints);
  }
  ComputeRecordedSweep_Chirp(series, sweep, Sequence_, Lookup);
}

void FinishContinuous_Chirp() {
  Summed_.clear();
  Sequence_ = nullptr;
  SweepNumber_ = 1;
}

bool FillsContinuous_Chirp(const PulsedTrace& trace) { return Sequence_ != nullptr && IsChirpTrace_Chirp(trace); }
