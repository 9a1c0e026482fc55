// Feeds arbitrary build instructions to the trace math and to the keyword
// readers over one sweep of traces in memory: nothing may crash, nothing
// but the target's samples may change, and every refusal comes with a text.
#include "display/DisplayBuffers.h"
#include "display/TraceKeywords.h"
#include "display/TraceMath.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every float outside a trace's live samples holds kMark, and each trace has kGuard floats on each
// side, so a stray write changes a kMark and fails the byte comparison below.
constexpr int32_t kTraces = 6;
constexpr int32_t kPoints = 64;
constexpr int32_t kGuard = 16;
constexpr float kMark = 12345.0f;

struct Sweep {
  TreeNode node = nullptr;
  TreeNode traces[kTraces] = {};
  // Each trace's samples sit between two guard zones.
  std::vector<float> store[kTraces];
};

Sweep& Fixture() {
  // The static lambda builds the tree and traces once per process and aborts if any creation
  // fails; later inputs reuse them.
  static Sweep s = [] {
    Sweep w;
    InitModule_Pulsed();
    TreeHandle& h = State_StimBase.handle;
    if (!CreateTrees_TreeTools(h)) std::abort();
    TreeNode group = Get_Tree(h.pulsedRoot, 1);
    TreeNode series = nullptr;
    if (!AddSeries_TreeTools(h.pulsedTree, group, series, 0)) std::abort();
    if (!AddSweep_TreeTools(h.pulsedTree, series, w.node, 0)) std::abort();
    for (int32_t i = 0; i < kTraces; ++i) {
      if (!AddTrace_TreeTools(h.pulsedTree, w.node, w.traces[i], 0)) std::abort();
      PulsedTrace& t = *TraceRecord_Display(w.traces[i]);
      w.store[i].assign(kPoints + 2 * kGuard, kMark);
      t.samples = w.store[i].data() + kGuard;
      // For i from 0 to 5 this gives 64, 61, 58, 55, 52 and 49 points, while each store still
      // holds all kPoints samples.
      t.loadedPoints = t.dataPoints = kPoints - 3 * i;  // unequal lengths
      t.displaySlot = i + 1;
      t.xInterval = 1e-3 * (i + 1);
      t.yRange = 1.0;
    }
    return w;
  }();
  return s;
}

// A previous input may have rewritten the target's samples, so all guards go back to kMark and all
// kPoints samples, even those past dataPoints, are refilled.
void Refill(Sweep& w) {
  for (int32_t i = 0; i < kTraces; ++i) {
    std::vector<float>& v = w.store[i];
    std::fill(v.begin(), v.end(), kMark);
    for (int32_t k = 0; k < kPoints; ++k) v[kGuard + k] = float(std::sin(0.3 * k + i) * (i + 1));
  }
}

bool Same(const std::vector<float>& a, const std::vector<float>& b) {
  // Both vectors must have the same length; comparing bytes also treats identical NaNs as equal.
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Sweep& w = Fixture();
  Refill(w);
  // The target runs from 1 to kTraces; for example, 0x83 gives 131 % 6 = 5, so trace 6, and sets
  // bit 7, so check mode.
  const int32_t target = 1 + data[0] % kTraces;
  const bool check = (data[0] & 0x80) != 0;
  char text[kTextLength_TraceMath + 1] = {};
  // The zeroed last element keeps the text terminated even when the input fills it.
  std::memcpy(text, data + 1, std::min<size_t>(size - 1, kTextLength_TraceMath));
  std::vector<float> before[kTraces];
  for (int32_t i = 0; i < kTraces; ++i) before[i] = w.store[i];

  char error[256] = {};
  // In check mode no sweep is passed, so no trace may change at all.
  const bool ok = Compute_TraceMath(text, nullptr, target, check ? nullptr : w.node, true, error);
  if (ok != (error[0] == '\0')) std::abort();
  for (int32_t i = 0; i < kTraces; ++i) {
    std::vector<float>& v = w.store[i];
    const bool isTarget = i + 1 == target && !check;
    // Only the target of a successful write may change, and even then only its samples, never its
    // guard zones.
    if (!isTarget || !ok) {
      if (!Same(v, before[i])) std::abort();
      continue;
    }
    for (int32_t k = 0; k < kGuard; ++k)
      if (v[k] != kMark || v[v.size() - 1 - k] != kMark) std::abort();
  }

  PulsedTrace& t = *TraceRecord_Display(w.traces[target - 1]);
  // The record is copied here and restored below, so that whatever the keyword readers wrote into
  // it doesn't carry over to the next input.
  const PulsedTrace saved = t;
  GetYRange_TraceMath(w.traces[target - 1], text, error);
  CopyYRange_TraceMath(nullptr, text, error);
  GetName_TraceMath(w.traces[target - 1], text, error);
  GetTraceKind_TraceMath(w.traces[target - 1], text, error);
  IsParametric_TraceMath(w.traces[target - 1], text, error);
  GetNoCont_TraceMath(w.traces[target - 1], text);
  GetTraceID_TraceMath(text, error);
  GetFlush_TraceMath(text);
  AllowLockIn_TraceMath(nullptr, text);
  if (t.label[sizeof t.label - 1] != '\0' || t.traceKind > 11) std::abort();
  t = saved;
  return 0;
}
