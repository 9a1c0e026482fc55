/*
 * Collects ROI values that arrive in offset-numbered batches into the shared Pending_Photometry
 * buffer and moves them, whole cycles at a time, into the ROI traces of a series model obtained
 * through the installed target callbacks. ImagingSetSeriesROI_Photometry appends a batch and,
 * outside acquisition, copies at once. During acquisition the values wait for
 * ImagingProcessData_Photometry after a sweep, or for ImagingProcessChunk_Photometry per chunk.
 * CopyPending_Photometry finds each cycle's sweep from the count of values processed, writes
 * background-corrected W1 to W3 plus ratio and calcium, stores the sweep (outside chunk mode) and
 * drops the consumed values. The first copy of an offline transfer lays out every sweep's ROI
 * traces anew.
 */
#include "measure/ImagingRoi.h"

#include "measure/ImagingLink.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoTraces.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The one transfer state shared by every entry point below, keyed by group and series; a batch at
// offset 0 replaces it.
RoiPending_Photometry Pending_Photometry{};

namespace {

// Defaults that stand until InstallImagingTargets_Photometry, and for any callback it gets as
// null: imaging off, not acquiring, no series found, no sweep stored.
bool Off() { return false; }
RoiSeries_Photometry* NotFound(int32_t, int32_t, std::string& error) {
  error = "group not found";
  return nullptr;
}
bool NoStore(RoiSeries_Photometry&, size_t, bool, std::string& error) {
  error = "Error storing imaging data";
  return false;
}

ImagingTargets_Photometry Targets_{Off, Off, NotFound, NoStore};

using Table = std::array<std::array<int32_t, 5>, kMaxRois_Photometry>;  // position + 1, 0 = none

// Background subtracted from exposure k: 0 and 1 take the first two parameters, any other k the
// third.
float Background(int32_t k) {
  const PhotometryParams& p = Params_Photometry;
  return static_cast<float>(k == 0 ? p.Background1 : k == 1 ? p.Background2 : p.Background3);
}

// A chunk's values start at the chunk's place, which is the cycle the
// trace has reached.
float* Destination(RoiSweep_Photometry& sweep, int32_t entry, int32_t c0, int32_t m, bool inChunks) {
  // entry is a table value, position + 1, so 0 means that ROI has no trace of this kind; a
  // position past the sweep's traces also yields nullptr and the kind is skipped.
  if (entry == 0 || static_cast<size_t>(entry - 1) >= sweep.traces.size()) return nullptr;
  RoiTrace_Photometry& trace = sweep.traces[entry - 1];
  // In chunk mode all m cycles must fit the room or nothing is written; c0 is not used here.
  if (inChunks) return m <= trace.room ? trace.chunk : nullptr;
  std::vector<float>& samples = trace.samples;
  // Otherwise the m cycles land at cycle c0 of the full trace, only if all fit; the 64-bit sum
  // keeps c0 + m from overflowing.
  if (static_cast<int64_t>(c0) + m > static_cast<int64_t>(samples.size())) return nullptr;
  return samples.data() + c0;
}

// The cycles every ROI trace of the sweep has room for in its chunk.
int32_t ChunkRoomOf(const RoiSweep_Photometry& sweep) {
  // -1 means no imaging trace seen yet. A trace without a chunk counts as room 0, so one missing
  // buffer halts the sweep's chunk copy; a sweep with no imaging trace also yields 0.
  int32_t room = -1;
  for (const RoiTrace_Photometry& t : sweep.traces) {
    if (!IsImagingCode_Photometry(t.code)) continue;
    const int32_t here = t.chunk != nullptr ? t.room : 0;
    room = room < 0 ? here : std::min(room, here);
  }
  return std::max(room, 0);
}

void RoiDebugLine(const std::string& line) {
  // Written unhighlighted, and only at debug level 1 or above.
  if (Link_Photometry.debugLevel >= 1) WriteNotebookLine_TextFile(StrRef(line), false);
}

// Drops the first `values` pending values by shifting the rest to the front; processed thus stays
// the index of the next value in the whole transfer. values must not exceed pending.
void Consume(int32_t values) {
  RoiPending_Photometry& s = Pending_Photometry;
  std::copy(s.roi.begin() + values, s.roi.begin() + s.pending, s.roi.begin());
  s.pending -= values;
  s.processed += values;
}

}  // namespace

void InstallImagingTargets_Photometry(const ImagingTargets_Photometry& t) {
  // Null members fall back to the defaults, so every Targets_ callback stays callable.
  Targets_ = {t.imagingOn ? t.imagingOn : Off, t.acquiring ? t.acquiring : Off, t.find ? t.find : NotFound,
              t.store ? t.store : NoStore};
}

bool ImagingSetSeriesROI_Photometry(const ImagingRoi_QBCommProcs& b, std::span<const float> values,
                                    std::string& error) {
  RoiPending_Photometry& s = Pending_Photometry;
  error.clear();
  if (!Targets_.imagingOn()) {
    error = "not active";
    return false;
  }
  // Group 0 with series 0 discards whatever is pending and succeeds without looking up a target.
  if (b.group == 0 && b.series == 0) {
    s.pending = 0;
    return true;
  }
  RoiSeries_Photometry* series = Targets_.find(b.group, b.series, error);
  if (series == nullptr) return false;
  const bool acquiring = Targets_.acquiring();
  if (acquiring && b.offline) {
    error = "offline while acquiring";
    return false;
  }
  // A negative count becomes 0, and a count above the values sent is cut to their number: count
  // 300 with 120 values gives 120.
  const auto count = static_cast<int32_t>(std::min<size_t>(values.size(), std::max(b.count, 0)));
  // Offset 0 starts a new transfer and resets the counters. A later batch must keep group, series,
  // ROI count and offline flag and start where the total ended: after batches of 60 and 60 the
  // next offset must be 120.
  if (b.offset == 0) {
    s.group = b.group;
    s.series = b.series;
    s.roiCount = ClampRoiCount_Photometry(b.regions);
    s.offline = b.offline;
    s.pending = s.processed = s.total = 0;
  } else if (b.group != s.group) {
    error = "group conflict";
  } else if (b.series != s.series) {
    error = "series conflict";
  } else if (ClampRoiCount_Photometry(b.regions) != s.roiCount) {
    error = "ROI count conflict";
  } else if (b.offline != s.offline) {
    error = "offline conflict";
  } else if (b.offset != s.total) {
    error = "offset conflict";
  }
  // A conflict leaves the pending values and counters as they were.
  if (!error.empty()) return false;
  // At most 255 values may wait, not 256.
  if (s.pending + count > kRoiBufferSize_Photometry - 1) {
    // Nothing of an overflowing batch is kept.
    error = "buffer overflow";
    return false;
  }
  std::copy(values.begin(), values.begin() + count, s.roi.begin() + s.pending);
  s.pending += count;
  s.total += count;
  // During acquisition the values wait for the engine's calls; otherwise they go out now with the
  // ROI count the batches gave.
  if (acquiring) return true;
  return CopyPending_Photometry(*series, s.roiCount, false, error);
}

bool ImagingProcessData_Photometry(bool inAcquisition) {
  RoiPending_Photometry& s = Pending_Photometry;
  // Imaging off, nothing pending or no target found all count as success, and the values stay
  // pending.
  if (!Targets_.imagingOn() || s.pending <= 0) return true;
  std::string error;
  RoiSeries_Photometry* series = Targets_.find(s.group, s.series, error);
  if (series == nullptr) return true;
  // Uses the found series' own ROI count rather than the one the batches gave.
  const bool copied = CopyPending_Photometry(*series, series->roiCount, inAcquisition, error);
  if (!error.empty()) WriteNotebookLine_TextFile(StrRef(error), true);
  return copied;
}

int32_t ImagingProcessChunk_Photometry(std::span<PhotoChunk_StimRun> traces) {
  RoiPending_Photometry& s = Pending_Photometry;
  std::string error;
  RoiSeries_Photometry* series =
      Targets_.imagingOn() && s.pending > 0 ? Targets_.find(s.group, s.series, error) : nullptr;
  if (series == nullptr) {
    RoiDebugLine("ImagingProcessChunk  0");
    return 0;
  }
  // Clears every trace's chunk binding first so a pointer from an earlier chunk is never written.
  // Then each imaging trace of the in-memory sweep is bound to the chunk of the same tree node,
  // with that chunk's capacity as room.
  for (RoiSweep_Photometry& sweep : series->sweeps) {
    for (RoiTrace_Photometry& t : sweep.traces) {
      t.chunk = nullptr;
      t.room = t.chunkPoints = 0;
      // A trace laid out anew is no trace of the sweep in memory yet.
      if (!sweep.inMemory || t.node == nullptr) continue;
      for (const PhotoChunk_StimRun& c : traces) {
        if (c.trace != t.node || !IsImagingCode_Photometry(t.code)) continue;
        t.chunk = c.samples;
        t.room = c.samples != nullptr ? c.capacity : 0;
      }
    }
  }
  int32_t written = 0;
  // Passing `written` selects chunk mode in CopyPending_Photometry.
  const bool copied = CopyPending_Photometry(*series, series->roiCount, true, error, &written);
  if (!error.empty()) WriteNotebookLine_TextFile(StrRef(error), true);
  if (!copied) return 0;
  RoiDebugLine("ImagingProcessChunk  " + std::to_string(written));
  // Hands the points written back to the chunks by matching tree nodes; chunks of traces that
  // received nothing keep their points.
  for (const RoiSweep_Photometry& sweep : series->sweeps) {
    for (const RoiTrace_Photometry& t : sweep.traces) {
      if (t.chunkPoints <= 0 || t.node == nullptr) continue;
      for (PhotoChunk_StimRun& c : traces) {
        if (c.trace == t.node) c.points = t.chunkPoints;
      }
    }
  }
  return written;
}

bool CopyPending_Photometry(RoiSeries_Photometry& series, int32_t roiCount, bool inAcquisition, std::string& error,
                            int32_t* written) {
  RoiPending_Photometry& s = Pending_Photometry;
  error.clear();
  if (written != nullptr) *written = 0;
  // A ROI count from outside must never index past the six-ROI table.
  const int32_t r = ClampRoiCount_Photometry(roiCount);
  if (r < 1) return true;
  // The clamped count becomes the transfer's, so later batches are checked against it.
  s.roiCount = r;
  const int32_t f = series.frames, c = series.cycles;
  if (f < 1 || c < 1) return true;
  // v is one cycle's values, frame by frame with one value per ROI in each frame: 2 ROIs and 3
  // frames give v = 6, and 20 pending values give n = 3 whole cycles with 2 values left waiting.
  const int32_t v = r * f;
  int32_t n = s.pending / v;
  if (n == 0) return true;
  // Only the first copy of an offline transfer, with nothing processed yet, rebuilds the layout.
  if (s.offline && s.processed == 0) {
    bool ratio = false, calcium = false;
    TracesToCreate_Photometry(ratio, calcium);
    if (!LayOutRoiTraces_Photometry(series, r, ratio, calcium, error)) return false;
    // Every sweep takes the new layout, whether or not values reach it.
    for (size_t i = 0; i < series.sweeps.size(); ++i) {
      if (!Targets_.store(series, i, false, error)) return false;
    }
  }
  if (series.sweeps.empty()) {
    error = "no sweep found";
    return false;
  }
  // table[roi][kind] holds position + 1 of that trace in the first sweep, and those positions are
  // used for every sweep; firstPos is the first imaging trace's position.
  Table table{};
  int32_t firstPos = -1;
  const std::vector<RoiTrace_Photometry>& first = series.sweeps.front().traces;
  for (size_t i = 0; i < first.size(); ++i) {
    const int32_t code = first[i].code;
    if (!IsImagingCode_Photometry(code)) continue;
    table[RoiOfCode_Photometry(code) - 1][KindIndexOfCode_Photometry(code)] = static_cast<int32_t>(i) + 1;
    if (firstPos < 0) firstPos = static_cast<int32_t>(i);
  }
  if (firstPos < 0) {
    error = "no ROI trace found";
    return false;
  }
  size_t sweepIndex = 0;
  bool chunked = false;
  // Each round copies at most up to the end of one sweep.
  while (n > 0) {
    bool deleted = false;
    // Finds the sweep holding frame processed / r; with 3 frames and 10 cycles, sweepCount 2
    // starts at frame 30 and covers frames 30 to 59. Running out of sweeps or traces returns true
    // and leaves the rest pending. A frame before the sweep's first frame drops the values with an
    // error text while the result stays true.
    for (;;) {
      if (sweepIndex >= series.sweeps.size()) return true;
      const RoiSweep_Photometry& sweep = series.sweeps[sweepIndex];
      if (static_cast<size_t>(firstPos) >= sweep.traces.size()) return true;
      const int32_t frame = s.processed / r;
      if (frame < sweep.firstFrame) {
        error = "Target sweep of ROI got deleted.";
        deleted = true;
        break;
      }
      if (frame >= sweep.firstFrame + f * c) {
        ++sweepIndex;
        continue;
      }
      break;
    }
    // c0 is the cycle within the sweep, and m stops at its last cycle: c = 10, c0 = 8, n = 5 gives
    // m = 2, and the other 3 cycles go to the next sweep in the next round.
    const int32_t c0 = (s.processed / v) % c;
    int32_t m = std::min(n, c - c0);
    if (!deleted) {
      RoiSweep_Photometry& sweep = series.sweeps[sweepIndex];
      // What does not fit the chunks waits for the next one.
      const bool inChunks = written != nullptr && inAcquisition && sweep.inMemory;
      // The shortest room among the sweep's imaging traces limits m; no room leaves everything
      // pending.
      if (inChunks) m = std::min(m, ChunkRoomOf(sweep));
      if (m <= 0) return true;
      // Every ROI trace of the chunk takes the cycles, so that all go on
      // together; one without a value for them holds NaN.
      for (RoiTrace_Photometry& t : sweep.traces) {
        if (!inChunks || !IsImagingCode_Photometry(t.code) || t.chunk == nullptr) continue;
        std::fill_n(t.chunk, m, std::numeric_limits<float>::quiet_NaN());
        t.chunkPoints = m;
      }
      for (int32_t roi = 0; roi < r; ++roi) {
        float* w[3] = {};
        for (int32_t k = 0; k < 3 && k < f; ++k) {
          float* dest = Destination(sweep, table[roi][k], c0, m, inChunks);
          if (dest == nullptr) continue;
          const float background = Background(k);
          // Cycle j, frame k, ROI roi: with v = 6, r = 2, j = 1, k = 2 and roi = 1 this reads
          // s.roi[6 + 4 + 1] = s.roi[11]. Only the first three frames are exposures.
          for (int32_t j = 0; j < m; ++j) dest[j] = s.roi[static_cast<size_t>(j) * v + k * r + roi] - background;
          w[k] = dest;
        }
        // Ratio and calcium are made only when W1 and W2 were both written, from their
        // background-corrected values.
        if (w[0] != nullptr && w[1] != nullptr) {
          if (float* ratio = Destination(sweep, table[roi][3], c0, m, inChunks)) {
            for (int32_t j = 0; j < m; ++j) ratio[j] = Ratio_Photometry(w[0][j], w[1][j]);
          }
          if (float* ca = Destination(sweep, table[roi][4], c0, m, inChunks)) {
            for (int32_t j = 0; j < m; ++j) ca[j] = Calcium_Photometry(w[0][j], w[1][j]);
          }
        }
      }
      // A sweep being acquired is written where it lies in memory; its
      // chunks are the engine's to store.
      if (inChunks) {
        *written = m;
        chunked = true;
      } else if (!Targets_.store(series, sweepIndex, inAcquisition && sweep.inMemory, error)) {
        return false;
      }
    }
    // Dropped values of a deleted sweep are consumed too, so the transfer moves past them.
    Consume(m * v);
    n -= m;
    // The chunks are full: the rest goes to the next ones.
    if (chunked) return true;
  }
  return true;
}

bool LayOutRoiTraces_Photometry(RoiSeries_Photometry& series, int32_t roiCount, bool ratio, bool calcium,
                                std::string& error) {
  // Fails before any sweep is changed.
  if (series.cycles > kMaxRoiCycles_Photometry) {
    error = "Imaging: too many cycles per trace.";
    return false;
  }
  const int32_t r = ClampRoiCount_Photometry(roiCount);
  // Kinds 0 to 2 are the exposures present; ratio 3 and calcium 4 come only with exposures 1 and 2
  // both present. 2 ROIs with W1, W2 and ratio give kinds {0, 1, 3}, six ROI traces per sweep.
  std::vector<int32_t> kinds;
  for (int32_t k = 0; k < 3; ++k) {
    if (series.has[k]) kinds.push_back(k);
  }
  if (series.has[0] && series.has[1]) {
    if (ratio) kinds.push_back(3);
    if (calcium) kinds.push_back(4);
  }
  const std::vector<float> empty(static_cast<size_t>(std::max(series.cycles, 0)),
                                 std::numeric_limits<float>::quiet_NaN());
  for (RoiSweep_Photometry& sweep : series.sweeps) {
    std::vector<RoiTrace_Photometry> others;
    std::vector<RoiTrace_Photometry> rois;
    // Non-ROI traces come first, then the ROI traces, each group in its old order.
    for (RoiTrace_Photometry& t : sweep.traces) (IsImagingCode_Photometry(t.code) ? rois : others).push_back(std::move(t));
    size_t reuse = 0;
    std::vector<RoiTrace_Photometry> laid;
    for (int32_t roi = 1; roi <= r; ++roi) {
      for (int32_t k : kinds) {
        // Old ROI traces are reused in order, keeping their tree node and, when already C long,
        // their samples. Surplus ones leave the model, and missing ones are new with no node.
        RoiTrace_Photometry t = reuse < rois.size() ? std::move(rois[reuse++]) : RoiTrace_Photometry{};
        t.code = ImagingCode_Photometry(roi, k);
        if (t.samples.size() != empty.size()) t.samples = empty;
        laid.push_back(std::move(t));
      }
    }
    sweep.traces = std::move(others);
    for (RoiTrace_Photometry& t : laid) sweep.traces.push_back(std::move(t));
  }
  return true;
}
