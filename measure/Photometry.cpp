/*
 * Turns photometry channels of the stimulation tree into trace fields and computed traces. A
 * channel's photometry kind decides the path. A new wavelength trace is labelled from the light
 * source's DA segments; a ratio or calcium trace is also placed in time and given a range. A trace
 * of an imaging ROI channel takes its fields from the photometry pool's model. An acquired trace
 * is recomputed from the sweep's other traces: the per-sweep and per-chunk paths build views of
 * the traces, mark the target's index as `self`, and hand both to Compute. On success, Compute
 * writes the parameters used into the series.
 */
#include "measure/Photometry.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "measure/ImagingTree.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoTraces.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Casts the node to a trace without any check of its kind.
PulsedTrace& T(TreeNode node) { return *static_cast<PulsedTrace*>(node); }

// Zero-fills the field, then copies at most size - 1 bytes, so the field always ends in a NUL and
// longer text is cut: with size 8, "Photo1_Background" is stored as "Photo1_".
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::strncpy(field, text.c_str(), size - 1);
}

// The photometry kind (1 to 5) of a trace's channel, 0 for any other.
int32_t KindOf(const PulsedTrace& trace, TreeNode sequence) {
  if (sequence == nullptr) return 0;
  TreeNode channel = GetTraceADSource_StimDecode(trace, sequence);
  const int32_t kind = channel != nullptr ? AsChannel_Stim(channel)->photoKind : 0;
  return IsPhotoKind_Photometry(kind) ? kind : 0;
}

// Copies the DA source's segments in order; the stimulation tree counts children from 1.
PhotoChannel_Photometry Segments(TreeNode source) {
  PhotoChannel_Photometry channel;
  for (int32_t k = 1; k <= Count_Stim(source); ++k) channel.segments.push_back(*AsSegment_Stim(Child_Stim(source, k)));
  return channel;
}

// A missing W1 or W2 is told in the notebook and leaves `count` (FALSE);
// else the series records the parameters the computation used.
bool Compute(std::vector<PhotoTraceView_Photometry>& views, size_t self, TreeNode series, int32_t& count) {
  std::string line;
  // The computation works on a copy, so a failure leaves the caller's count as it was.
  int32_t computed = count;
  if (!ComputePhotoTrace_Photometry(views, self, computed, line)) {
    // An empty message means the failure is not reported; otherwise the line is prefixed with the
    // window title chosen from the configured photometry and imaging kinds.
    if (!line.empty())
      WriteAlertLine_TermIO(
          StrRef(Title_Photometry(Settings_Setup.PhotoKind != 0, Settings_Setup.ImagingKind != 0) + line));
    return false;
  }
  count = computed;
  StoreSeriesParams_Photometry(series);
  return true;
}

}  // namespace

// Parameter i of the list goes to slot i of the series, with its descriptor named after it and an
// empty unit; a null series is ignored.
void StoreSeriesParams_Photometry(TreeNode series) {
  if (series == nullptr) return;
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  const auto params = SeriesParams_Photometry();
  for (size_t i = 0; i < params.size(); ++i) {
    s.seriesParams[i] = params[i].value;
    SetText(s.seriesDescriptors[i].name, sizeof s.seriesDescriptors[i].name, params[i].name);
    SetText(s.seriesDescriptors[i].unit, sizeof s.seriesDescriptors[i].unit, "");
  }
}

void FillTraceFields_Photometry(TreeNode series, TreeNode, TreeNode trace, TreeNode sequence, TreeNode channel) {
  if (trace == nullptr || channel == nullptr) return;
  const int32_t kind = AsChannel_Stim(channel)->photoKind;
  // Imaging ROI channels take their fields from the pool's model of the sequence and the DA source
  // the camera trigger drives, then return before the light-source path.
  if (IsImagingKind_Photometry(kind) && IsImagingCode_Photometry(AsChannel_Stim(channel)->adcChannel)) {
    StoreSeriesParams_Photometry(series);
    const PhotoSequence_Photometry model = Read_PhotoPool(sequence);
    FillRoiTraceFields_ImagingTree(T(trace), model, TargetDASource_PhotometryPgf(model, CameraTrigger_StimFlags),
                                   AsStimulation_Stim(sequence)->sampleInterval, AsChannel_Stim(channel)->adcChannel);
    return;
  }
  if (!IsPhotoKind_Photometry(kind)) return;
  StoreSeriesParams_Photometry(series);
  PulsedTrace& t = T(trace);
  TreeNode source = GetChannelDASource_StimDecode(channel, sequence);
  const PhotoChannel_Photometry light = source != nullptr ? Segments(source) : PhotoChannel_Photometry{};
  const auto segments = static_cast<int32_t>(light.segments.size());
  // Ratio (4) and calcium (5) traces sit midway between the first two segment positions: positions
  // 0.01 and 0.03 give a time offset of 0.02.
  if (kind == 4 || kind == 5) {
    t.timeOffset = (TimePosition_PhotometryPgf(light, 1) + TimePosition_PhotometryPgf(light, 2)) / 2.0;
    t.yRange = kind == 4 ? 10.024 : 0.0001024;
  }
  // Kinds 1 to 3 read their own segment's voltage only when the light source has that many
  // segments: kind 3 with two segments is labelled with hasSegment FALSE and value 0.
  const bool hasSegment = kind <= 3 && kind <= segments;
  const double value = hasSegment ? light.segments[static_cast<size_t>(kind - 1)].voltage : 0.0;
  SetText(t.label, sizeof t.label, PhotoLabel_Photometry(kind, hasSegment, value));
}

bool ComputePhotoTraces_Photometry(TreeNode sequence, TreeNode series, TreeNode sweep, TreeNode trace,
                                   int32_t& count) {
  // FALSE unless both trace and sweep are given and the trace's channel has a photometry kind.
  if (trace == nullptr || sweep == nullptr || KindOf(T(trace), sequence) == 0) return false;
  std::vector<PhotoTraceView_Photometry> views;
  size_t self = 0;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode node = Get_Tree(sweep, n);
    PulsedTrace& t = T(node);
    // The target is always added, even when it is a leak trace, and its index in views becomes
    // self; other leak traces are skipped, so view indices need not match sweep entries.
    if (node == trace) self = views.size();
    else if ((t.dataKind & Leak_DataKind) != 0) continue;
    PhotoTraceView_Photometry view;
    view.kind = KindOf(t, sequence);
    view.samples = t.samples;
    // A trace without samples in memory counts as zero points and not loaded.
    view.points = t.samples != nullptr ? t.loadedPoints : 0;
    view.loaded = t.samples != nullptr;
    views.push_back(view);
  }
  // TRUE even when Compute fails, because the trace is a photometry trace; count is then
  // unchanged.
  Compute(views, self, series, count);
  return true;
}

bool ComputePhotoChunk_Photometry(TreeNode sequence, TreeNode series, std::span<PhotoChunk_StimRun> traces,
                                  size_t self, int32_t& count) {
  if (self >= traces.size() || traces[self].trace == nullptr || KindOf(T(traces[self].trace), sequence) == 0)
    return false;
  std::vector<PhotoTraceView_Photometry> views;
  // One view per chunk with no leak filtering, so views keep the span's indices and self applies
  // to both.
  for (const PhotoChunk_StimRun& c : traces) {
    PhotoTraceView_Photometry view;
    view.kind = c.trace != nullptr ? KindOf(T(c.trace), sequence) : 0;
    view.samples = c.samples;
    view.points = c.samples != nullptr ? c.points : 0;
    view.capacity = c.capacity;
    view.loaded = c.samples != nullptr;
    views.push_back(view);
  }
  // Unlike the sweep path, a failure reaches the caller as count -1.
  if (!Compute(views, self, series, count)) count = -1;
  return true;
}

bool PhotoTraceName_Photometry(const PulsedTrace& trace, TreeNode stimulation, StrVar name) {
  const int32_t kind = KindOf(trace, stimulation);
  // name is left untouched for a trace of a non-photometry channel.
  if (kind == 0) return false;
  GetName_Photometry(kind, name);
  return true;
}
