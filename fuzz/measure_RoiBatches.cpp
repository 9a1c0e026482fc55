// Feeds arbitrary ROI batches and histogram blocks to photometry as the
// remote layer hands them over: headers with any numbers, values of any
// kind, and chunks of continuous acquisition with any room. Nothing may
// crash or write past a trace or a chunk, and every refusal carries its
// reply text.
#include "measure/ImagingHisto.h"
#include "measure/ImagingRoi.h"
#include "measure/PhotoSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The one series that Find hands back for every group except 3. Reset clears it and rebuilds it
// from the input at the start of each run.
RoiSeries_Photometry Target;
// Read by IsAcquiring. The batch and histogram actions set it from the input, and the copy action
// clears it before it calls.
bool Acquiring = false;
// The traces' nodes: distinct addresses the chunks are matched by.
int32_t Nodes[4 * 12] = {};

bool On() { return true; }
bool IsAcquiring() { return Acquiring; }
// Group 3 is refused with an error text, and the batch action draws groups 0 to 3, so the "not
// found" path is reached.
RoiSeries_Photometry* Find(int32_t group, int32_t, std::string& error) {
  if (group == 3) {
    error = "group not found";
    return nullptr;
  }
  return &Target;
}
bool Store(RoiSeries_Photometry&, size_t, bool, std::string&) { return true; }
bool HistoStore(const HistoSeries_Photometry&, std::string&) { return true; }
bool No() { return false; }

// Take still advances past the end when the input has run out, and then gives a zero value. For
// example, with size 5 and at 4, Take<int16_t> copies nothing, returns 0 and leaves at 6, which
// ends the loop in the entry point.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  template <typename T>
  T Take() {
    T value{};
    if (at + sizeof value <= size) std::memcpy(&value, data + at, sizeof value);
    at += sizeof value;
    return value;
  }
};

void Reset(Reader& in) {
  Target = {};
  Target.frames = in.Take<uint8_t>() % 5;
  Target.cycles = in.Take<uint8_t>() % 12;
  // Each has flag takes its own byte, and only bit 0 of it counts.
  for (bool& h : Target.has) h = in.Take<uint8_t>() & 1;
  const int32_t sweeps = in.Take<uint8_t>() % 4;
  for (int32_t w = 0; w < sweeps; ++w) {
    RoiSweep_Photometry sweep;
    // Each sweep starts at frames*cycles*w, or one frame before that. For example, with 2 frames,
    // 3 cycles and w 1, firstFrame is 6 or 5; for w 0 it is 0 or -1.
    sweep.firstFrame = Target.frames * Target.cycles * w - (in.Take<uint8_t>() & 1);
    sweep.inMemory = in.Take<uint8_t>() & 1;
    const int32_t traces = in.Take<uint8_t>() % 12;
    for (int32_t t = 0; t < traces; ++t) {
      RoiTrace_Photometry trace;
      trace.code = in.Take<uint8_t>() % 64;
      trace.samples.assign(in.Take<uint8_t>() % 14, 0.0f);
      // There are at most 3 sweeps of at most 11 traces, so w*12+t is at most 34. That keeps each
      // node a distinct element inside the 48 of Nodes.
      trace.node = reinterpret_cast<TreeNode>(&Nodes[w * 12 + t]);
      sweep.traces.push_back(trace);
    }
    Target.sweeps.push_back(sweep);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Module setup and the hook installation run only once per process.
  static const bool ready = [] {
    InitModule_Photometry();
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    Params_Photometry.CreateRatio = Params_Photometry.CreateCa = true;
    InstallImagingTargets_Photometry({On, IsAcquiring, Find, Store});
    InstallHistoTargets_Photometry({On, IsAcquiring, On, On, No, HistoStore});
    return true;
  }();
  (void)ready;
  Reader in{data, size};
  // Pending batches and histograms are cleared, so nothing collected for one input carries over to
  // the next.
  Pending_Photometry = {};
  EndHistograms_Photometry();
  Reset(in);
  while (in.at < size) {
    const uint8_t op = in.Take<uint8_t>();
    std::string error;
    bool ok = true;
    if (op % 4 == 0) {
      ImagingRoi_QBCommProcs b;
      b.group = in.Take<uint8_t>() % 4;
      b.series = in.Take<uint8_t>() % 3;
      b.offline = in.Take<uint8_t>() & 1;
      // Regions, offset and count are signed or wide on purpose. The values are raw floats, so NaN
      // and infinities reach the call.
      b.regions = in.Take<int8_t>();
      b.offset = in.Take<int16_t>();
      b.count = in.Take<uint16_t>() % 300;
      Acquiring = in.Take<uint8_t>() & 1;
      std::vector<float> values(static_cast<size_t>(b.count));
      for (float& v : values) v = in.Take<float>();
      ok = ImagingSetSeriesROI_Photometry(b, values, error);
    } else if (op % 4 == 1) {
      Acquiring = false;
      const int8_t rois = in.Take<int8_t>();
      ok = CopyPending_Photometry(Target, rois, in.Take<uint8_t>() & 1, error);
    } else if (op % 4 == 2) {
      // A chunk: each trace's buffer exactly as large as its room, some none.
      Target.roiCount = in.Take<int8_t>();
      std::vector<std::vector<float>> buffers;
      std::vector<PhotoChunk_StimRun> views;
      for (const RoiSweep_Photometry& sweep : Target.sweeps) {
        for (const RoiTrace_Photometry& t : sweep.traces) {
          const int32_t room = in.Take<uint8_t>() % 16;
          buffers.emplace_back(static_cast<size_t>(room));
          // A room of 15 gives a trace no buffer and a capacity of 0. Rooms 0 to 14 give a buffer
          // of exactly that many floats, starting with 0 points.
          views.push_back({t.node, room == 15 ? nullptr : buffers.back().data(), 0, room == 15 ? 0 : room});
        }
      }
      const int32_t written = ImagingProcessChunk_Photometry(views);
      for (const PhotoChunk_StimRun& v : views) {
        // A trace that received points must have exactly the count the call returned.
        if (v.points < 0 || v.points > v.capacity || (v.points > 0 && v.points != written)) std::abort();
      }
    } else {
      ImagingHisto_QBCommProcs h;
      for (int32_t& n : h.numbers) n = in.Take<int8_t>();
      h.value = in.Take<double>();
      Acquiring = in.Take<uint8_t>() & 1;
      // Up to 255 counts, each any int32.
      std::vector<int32_t> counts(in.Take<uint8_t>());
      for (int32_t& c : counts) c = in.Take<int32_t>();
      ok = ImagingSetHisto_Photometry(h, counts, error);
    }
    // Any refusal must leave a reply text.
    if (!ok && error.empty()) std::abort();
    if (Pending_Photometry.pending < 0 || Pending_Photometry.pending > kRoiBufferSize_Photometry) std::abort();
  }
  return 0;
}
