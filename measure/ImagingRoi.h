// ROI values of the imaging partner: the batches of "ImagingSetSeriesROI"
// are gathered in a pending buffer of 256 values and copied cycle by cycle
// into the ROI traces of the target series, W1, W2 and W3 per ROI with the
// ratio and calcium computed from them; the ROI traces of a series are laid
// out anew for an offline transfer.
#pragma once

#include "acquisition/StimRun.h"
#include "remote/QBCommProcs.h"
#include "tree/Tree.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int32_t kRoiBufferSize_Photometry = 256;
inline constexpr int32_t kMaxRoiCycles_Photometry = 256;

struct RoiPending_Photometry {
  std::array<float, kRoiBufferSize_Photometry> roi{};
  int32_t pending = 0, processed = 0, total = 0, roiCount = 0;
  int32_t group = 0, series = 0;
  bool offline = false;
};
extern RoiPending_Photometry Pending_Photometry;

struct RoiTrace_Photometry {
  int32_t code = 0;  // 31 to 60 for an imaging ROI trace
  std::vector<float> samples;
  TreeNode node = nullptr;  // the data file's trace; nullptr for one laid out anew
  // Chunk-wise acquisition of its sweep: the trace buffer at the chunk's
  // place, the room there and the points written there.
  float* chunk = nullptr;
  int32_t room = 0;
  int32_t chunkPoints = 0;
};
struct RoiSweep_Photometry {
  int32_t firstFrame = 0;  // F x C x (sweep count - 1)
  bool inMemory = false;   // the sweep being acquired
  std::vector<RoiTrace_Photometry> traces;
};
// The target series of a transfer with the geometry of its camera channel.
struct RoiSeries_Photometry {
  int32_t groupCount = 0, seriesCount = 0;
  int32_t frames = 0, cycles = 0;  // F frames per cycle, C cycles per sweep
  int32_t roiCount = 0;            // the camera channel's
  bool has[3] = {};                // exposures 1 to 3 present
  std::vector<RoiSweep_Photometry> sweeps;
};

// What the ROI transfer needs of the rest of the program; the defaults answer
// as a program without imaging.
struct ImagingTargets_Photometry {
  bool (*imagingOn)();
  bool (*acquiring)();
  // The series of the counts, or nullptr with "group not found", "series not
  // found", "stimulus not found" or "imaging channel not found".
  RoiSeries_Photometry* (*find)(int32_t group, int32_t series, std::string& error);
  // Writes a refilled sweep: into the samples in memory of the sweep being
  // acquired, else into the data file; FALSE with the error.
  bool (*store)(RoiSeries_Photometry& series, size_t sweep, bool inMemory, std::string& error);
};
void InstallImagingTargets_Photometry(const ImagingTargets_Photometry& targets);

// The receiving side of "ImagingSetSeriesROI"; FALSE with the reply's text.
bool ImagingSetSeriesROI_Photometry(const ImagingRoi_QBCommProcs& batch, std::span<const float> values,
                                    std::string& error);
// The engine's call after a sweep with imaging traces (inAcquisition) and
// the periodic task's (not in acquisition): the values pending for a found
// target are copied with its camera channel's ROI count, a sweep being
// acquired in memory. An error text is written as a highlighted notebook
// line; FALSE when the copy failed.
bool ImagingProcessData_Photometry(bool inAcquisition);
// Continuous acquisition's chunk: the values pending for the sweep being
// acquired go into its ROI traces among `traces`, at their place in the
// trace buffers (at most their room); each trace written there gets the
// points written, which are returned. An error text is written as a
// highlighted notebook line.
int32_t ImagingProcessChunk_Photometry(std::span<PhotoChunk_StimRun> traces);
// Copies the whole cycles pending into the target; TRUE with an error text
// set when values meant for a deleted sweep were dropped. Every sweep that
// received values is handed to the target's store, in memory or not; with
// `written`, the sweep being acquired takes them in its traces' chunks
// instead, `written` becoming the cycles written there.
bool CopyPending_Photometry(RoiSeries_Photometry& series, int32_t roiCount, bool inAcquisition, std::string& error,
                            int32_t* written = nullptr);
// Gives every sweep the ROI traces of R ROIs (at most 6) in the order ROI by
// ROI, W1, W2, W3, ratio, calcium, reusing those present and deleting the
// surplus; new traces hold C points of NaN. FALSE above 256 cycles.
bool LayOutRoiTraces_Photometry(RoiSeries_Photometry& series, int32_t roiCount, bool ratio, bool calcium,
                                std::string& error);
