/*
 * Tests storing traces to the data file and loading them back, in each sample format, in both byte
 * orders and in interleaved layouts. An independent Python reader cross-checks the stored bytes;
 * TraceArguments and PythonSamples pass it the layout fields of each trace. TraceStoreTest goes
 * through StoreTrace_DataFile, while ForeignLayoutTest writes raw sample bytes at offset 256 and
 * points a trace at them. Fault plans of the file layer make a write or a sync fail, or stop the
 * run, at a chosen point. Two tests check that the tree file never shows a sweep whose samples did
 * not reach the data file.
 */
#include "tree/DataFileTrace.h"

#include "base/Bytes.h"
#include "base/SysClock.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

PulsedTrace& P(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

std::string TraceArguments(const PulsedTrace& t) {
  std::ostringstream s;
  // 17 significant digits carry every double to the Python reader without change.
  s.precision(17);
  s << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ','
    << t.dataFactor << ',' << t.integerOffset;
  // Interleave fields are sent only when set, so a plain trace has six arguments and an
  // interleaved one eight.
  if (t.interleaveSize > 0) s << ',' << t.interleaveSize << ',' << t.interleaveSkip;
  return s.str();
}

std::vector<std::vector<double>> PythonSamples(const std::string& path, const std::vector<TreeNode>& traces) {
  std::string args = path;
  for (TreeNode t : traces) args += " " + TraceArguments(P(t));
  std::istringstream out(RunPython_TreeTest("data_file.py", args));
  std::vector<std::vector<double>> result;
  std::string line;
  // Each further line holds one trace's samples, in the order the traces were passed.
  std::getline(out, line);  // the header
  while (std::getline(out, line)) {
    std::istringstream values(line);
    std::vector<double> v;
    double x = 0;
    while (values >> x) v.push_back(x);
    result.push_back(v);
  }
  return result;
}

class TraceStoreTest : public DataSetTest {
 protected:
  // Stores a trace of each format; the step of each is its factor.
  std::vector<TreeNode> StoreAllFormats(std::vector<std::vector<float>>& originals) {
    TreeNode sweep = NewSweep(NewSeries());
    // Formats 0 and 1 get tiny factors, so one integer step is 1e-12 or 1e-9; the real formats use
    // 1.
    const double factors[4] = {1e-12, 1e-9, 1.0, 1.0};
    std::vector<TreeNode> traces;
    for (uint8_t format = 0; format < 4; ++format) {
      const double f = factors[format];
      // In units of the factor the ramp runs from -5000 in steps of 37.5 to 6212.5, so every other
      // point lies halfway between two integers; point 7 becomes 1234.25, and integer formats get
      // an offset of 5 units.
      originals.push_back(Ramp_DataFileTest(300, 37.5 * f, -5000 * f));
      originals.back()[7] = static_cast<float>(1234.25 * f);
      traces.push_back(NewTrace(sweep, originals.back(), format, f, format < 2 ? 5 * f : 0.0));
      EXPECT_TRUE(StoreTrace_DataFile(traces.back(), false, true, true));
    }
    return traces;
  }
};

TEST_F(TraceStoreTest, IndependentReaderSeesTheStoredSamplesInBothOrders) {
  std::vector<std::vector<float>> originals;
  const std::vector<TreeNode> traces = StoreAllFormats(originals);
  // On either host the first pass converts the file to the order the host does not use, and the
  // second converts it back.
  for (const bool bigEndian : {IsLittleEndian(), !IsLittleEndian()}) {
    if (bigEndian) {
      ASSERT_TRUE(ConvertToPPC_DataFile());
    } else {
      ASSERT_TRUE(ConvertToIntel_DataFile());
    }
    // Bit 0 of dataKind records the stored order and is set for little-endian.
    ASSERT_EQ(P(traces[0]).dataKind & 1u, bigEndian ? 0u : 1u);
    const auto python = PythonSamples(datPath, traces);
    ASSERT_EQ(python.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      ASSERT_EQ(python[k].size(), 300u) << k;
      const double step = P(traces[k]).dataFactor;
      // Loading brings the samples back to host values, so both passes must load what the Python
      // reader sees.
      ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, traces[k], State_StimBase.dataBufferHeap, 300, 0, true, true));
      const std::vector<float> loaded = Loaded(traces[k]);
      for (size_t i = 0; i < 300; ++i) {
        // Integer formats may round by half a step, e.g. -4962.5 units stored as -4962 or -4963,
        // hence 0.51 of the step plus a float's relative error.
        EXPECT_NEAR(python[k][i], originals[k][i], step * 0.51 + std::fabs(originals[k][i]) * 1e-7)
            << "format " << k << " point " << i << (bigEndian ? " big" : " little");
        EXPECT_NEAR(loaded[i], python[k][i], std::fabs(python[k][i]) * 1e-6 + 1e-30) << k << ' ' << i;
      }
    }
  }
}

TEST_F(TraceStoreTest, AppendAndReplaceMoveWhatTheyShould) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode a = NewTrace(sweep, Ramp_DataFileTest(100, 1, 0), 0, 1.0);
  TreeNode b = NewTrace(sweep, Ramp_DataFileTest(50, 1, 0), 3, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(a, false, true, true));
  ASSERT_TRUE(StoreTrace_DataFile(b, false, true, true));
  // 100 int16 points take 200 bytes, 256 to 456; 50 real64 points take 400, 456 to 856.
  EXPECT_EQ(P(a).dataOffset, 256);
  EXPECT_EQ(P(b).dataOffset, 456);
  EXPECT_EQ(h().writePosition, 856);
  P(a).samples[3] = 99;
  // A replace (second argument true) rewrites in place: the offset stays and the write position
  // does not move.
  ASSERT_TRUE(StoreTrace_DataFile(a, true, true, true));
  EXPECT_EQ(P(a).dataOffset, 256);
  EXPECT_EQ(h().writePosition, 856);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, a, State_StimBase.dataBufferHeap, 100, 0, true, true));
  EXPECT_EQ(Loaded(a)[3], 99);
  // A write position beyond the file's end extends the file.
  h().writePosition = 2000;
  ASSERT_TRUE(StoreTrace_DataFile(b, false, true, true));
  EXPECT_EQ(P(b).dataOffset, 2000);
  EXPECT_EQ(h().writePosition, 2400);
}

TEST_F(TraceStoreTest, PartialLoadsAndTheirLimits) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(1000, 1, 0), 0, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  DeallocateTrace_DataFile(t);
  // Start 950 with count 100 is cut to the 50 points left before the trace ends at 1000.
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 100, 950, true, true));
  EXPECT_EQ(P(t).loadedPoints, 50);
  EXPECT_EQ(P(t).firstLoadedPoint, 950);
  EXPECT_EQ(Loaded(t).front(), 950);
  // A start at the trace's end leaves nothing to load and is refused with an alert.
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 100, 1000, true, true));
  ASSERT_FALSE(notebook->alerts.empty());
  EXPECT_EQ(notebook->alerts.back().rfind("Error: loading beyond Trace end", 0), 0u);
  // Without a heap a block that is too small is not replaced.
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 1000, 0, false, true));
  EXPECT_EQ(notebook->alertLines.back(), "Error: allocated trace buffer insufficient.");
  SetScratchBytes(1000);
  // 1000 bytes of scratch cannot hold 1000 points in any format of two or more bytes.
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 1000, 0, true, true));
  EXPECT_EQ(notebook->alertLines.back(), "Error: Trace too long for scratch vector.");
}

// Raw sample bytes placed by hand, as another writer would leave them.
class ForeignLayoutTest : public DataSetTest {
 protected:
  // Writes the bytes at offset 256 and points a new trace at them; freeing the 1-sample
  // placeholder block leaves the trace with nothing loaded.
  TreeNode Place(const std::vector<uint8_t>& bytes, int32_t points, uint8_t format, uint16_t kind, int32_t size,
                 int32_t skip) {
    ASSERT_WRITE(bytes);
    TreeNode t = NewTrace(NewSweep(NewSeries()), std::vector<float>(1), format, 1.0);
    DeallocateTrace_DataFile(t);
    P(t).dataOffset = 256;
    P(t).dataPoints = points;
    P(t).dataKind = kind;
    P(t).interleaveSize = size;
    P(t).interleaveSkip = skip;
    return t;
  }
  void ASSERT_WRITE(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(SetPosition_IOBytes(h().dataFile, 0, 256));
    ASSERT_TRUE(Write_IOBytes(h().dataFile, static_cast<int32_t>(bytes.size()), bytes.data()));
  }
  // Word i holds the value i in the chosen order, so each loaded sample names the word it came
  // from.
  static std::vector<uint8_t> Int16s(int32_t n, bool little) {
    std::vector<uint8_t> b;
    for (int32_t i = 0; i < n; ++i) {
      const auto v = static_cast<uint16_t>(i);
      b.push_back(static_cast<uint8_t>(little ? v : v >> 8));
      b.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
    }
    return b;
  }
};

TEST_F(ForeignLayoutTest, InterleavedTracesAreDeinterleaved) {
  const uint16_t host = IsLittleEndian() ? 1 : 0;
  // Four channels sample by sample: every fourth 16-bit word is ours.
  TreeNode four = Place(Int16s(400, IsLittleEndian()), 100, 0, host, 2, 8);
  ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, four, State_StimBase.dataBufferHeap, 100, 0, true, true));
  // One 2-byte point every 8 bytes, so point i is word 4*i with value 4*i.
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(Loaded(four)[i], 4 * i) << i;
  // Blocks of four points, 32 bytes apart, read from point 3.
  TreeNode blocks = Place(Int16s(400, IsLittleEndian()), 100, 0, host, 8, 32);
  ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, blocks, State_StimBase.dataBufferHeap, 6, 3, true, true));
  // Four points per block, with blocks at words 0, 16 and 32: point 3 is word 3, points 4 to 7 are
  // words 16 to 19, and point 8 is word 32.
  EXPECT_EQ(Loaded(blocks), (std::vector<float>{3, 16, 17, 18, 19, 32}));
  // The python reader maps points to blocks the same way.
  const auto python = PythonSamples(datPath, {blocks});
  ASSERT_EQ(python.size(), 1u);
  EXPECT_EQ(python[0][3], 3);
  EXPECT_EQ(python[0][4], 16);
  // Two real64 channels sample by sample.
  std::vector<uint8_t> reals(16 * 8);
  for (int32_t i = 0; i < 16; ++i) {
    const double v = i * 0.5;
    std::memcpy(&reals[8 * i], &v, 8);
  }
  // One 8-byte value every 16 bytes takes every other double, so point i is 2i * 0.5 = i.
  TreeNode wide = Place(reals, 8, 3, host, 8, 16);
  ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, wide, State_StimBase.dataBufferHeap, 8, 0, true, true));
  EXPECT_EQ(Loaded(wide), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
  // A skip shorter than the block would overlap blocks: refused.
  P(blocks).interleaveSkip = 4;
  EXPECT_FALSE(LoadRawTrace_DataFile(nullptr, blocks, State_StimBase.dataBufferHeap, 6, 3, true, true));
}

TEST_F(ForeignLayoutTest, OtherOrderInt32IsSwappedBeforeScaling) {
  std::vector<uint8_t> bytes;
  // Most significant byte first on a little-endian host, least first on a big one: always the
  // order opposite the host's, and the trace's label says so.
  for (const int32_t v : {1, -2, 70000}) {
    const auto u = static_cast<uint32_t>(v);
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t shift = IsLittleEndian() ? 24 - 8 * k : 8 * k;
      bytes.push_back(static_cast<uint8_t>(u >> shift));
    }
  }
  TreeNode t = Place(bytes, 3, 1, IsLittleEndian() ? 0 : 1, 0, 0);
  P(t).dataFactor = 0.5;
  P(t).integerOffset = 1.0;
  // Expected values are stored * 0.5 + 1: 1 gives 1.5, -2 gives 0 and 70000 gives 35001; scaling
  // the unswapped bytes would give other numbers.
  ASSERT_TRUE(SwapTrace_DataFile(P(t)));
  ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, t, State_StimBase.dataBufferHeap, 3, 0, true, true));
  EXPECT_EQ(Loaded(t), (std::vector<float>{1.5, 0, 35001}));
}

TEST_F(TraceStoreTest, FailedStoresChangeNothingTheyDescribe) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(100, 1, 0), 1, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  // Label the trace with the other byte order and store its samples so.
  ASSERT_TRUE(ConvertToPPC_DataFile());
  ASSERT_TRUE(ConvertToIntel_DataFile());
  // The PPC-then-Intel round trip starts from a known order, and this third call converts to the
  // order the host does not use.
  ASSERT_TRUE(IsLittleEndian() ? ConvertToPPC_DataFile() : ConvertToIntel_DataFile());
  const uint16_t kindBefore = P(t).dataKind;
  ASSERT_TRUE(SwapTrace_DataFile(P(t)));
  // A changed sample in memory, so a replacement that reached the file would show on reload.
  P(t).samples[0] = 1000;
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  // The replace fails on its first write with a disk-full code.
  EXPECT_FALSE(StoreTrace_DataFile(t, true, false, true));
  ClearFaultPlan_FileSys();
  EXPECT_EQ(P(t).dataKind, kindBefore) << "the old samples keep their byte-order label";
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 100, 0, true, true));
  // The original ramp loads, so the file's samples still match the label they kept.
  EXPECT_EQ(Loaded(t), Ramp_DataFileTest(100, 1, 0));
  // A failed append moves neither the trace nor the write position.
  const int32_t offset = P(t).dataOffset;
  const int32_t position = h().writePosition;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(StoreTrace_DataFile(t, false, false, true));
  ClearFaultPlan_FileSys();
  EXPECT_EQ(P(t).dataOffset, offset);
  EXPECT_EQ(h().writePosition, position);
  EXPECT_EQ(notebook->alertLines.back().rfind("write error: ", 0), 0u);
}

// With "FileFlush" on, a store is done when the samples are on the disk; a
// flush that fails once reported success for samples that may be lost.
TEST_F(TraceStoreTest, AFailedFlushIsAFailedStore) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(100, 1, 0), 1, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  const int32_t offset = P(t).dataOffset;
  const int32_t position = h().writePosition;
  // Only the sync after the write fails, and that alone must make the append count as failed.
  ASSERT_FALSE(WithFailingFlush([&] { return StoreTrace_DataFile(t, false, false, true); }));
  EXPECT_EQ(P(t).dataOffset, offset);
  EXPECT_EQ(h().writePosition, position);
  EXPECT_EQ(notebook->alertLines.back().rfind("write error: ", 0), 0u);
}

TEST_F(TraceStoreTest, ClippedSamplesSaturateInsteadOfWrapping) {
  TreeNode sweep = NewSweep(NewSeries());
  // 40000 and 3e9 lie above the int16 range and -40000 below it.
  TreeNode t = NewTrace(sweep, {40000.0f, -40000.0f, 12.0f, 3.0e9f}, 0, 1.0);
  TreeNode w = NewTrace(sweep, {3.0e9f, -3.0e9f}, 1, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  ASSERT_TRUE(StoreTrace_DataFile(w, false, true, true));
  const auto python = PythonSamples(datPath, {t, w});
  EXPECT_EQ(python[0], (std::vector<double>{32767, -32768, 12, 32767}));
  // Written as a double because the literal 2147483648 does not fit in int32.
  EXPECT_EQ(python[1], (std::vector<double>{2147483647, -2147483648.0}));
}

TEST_F(TraceStoreTest, FileLimitRefusesBeforeWriting) {
  TreeNode t = NewTrace(NewSweep(NewSeries()), std::vector<float>(1000), 0, 1.0);
  // 1000 int16 points are 2000 bytes, and 2147481648 + 2000 = 2147483648 is one past the limit, so
  // nothing is written and the file keeps only its 256-byte header.
  h().writePosition = 2147483647 - 1999;
  EXPECT_FALSE(StoreTrace_DataFile(t, false, true, true));
  EXPECT_EQ(notebook->alerts.back(), "File length is limited to   2.0byte of data !");
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(h().dataFile, length));
  EXPECT_EQ(length, 256);
}

TEST_F(TraceStoreTest, LeakUndoZeroOffsetAndReference) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode main = NewTrace(sweep, {1, 2, 3, 4}, 2, 1.0);
  TreeNode leak = NewTrace(sweep, {10, 20, 30, 40}, 2, 1.0);
  P(main).leakCount = 1;
  P(main).leakTraces = 1;
  // With leakCount and leakTraces at 1 on main and bit 1 set on the trace after it, the loads
  // below combine the two.
  P(leak).dataKind |= 2u;
  ASSERT_TRUE(StoreTrace_DataFile(main, false, true, true));
  ASSERT_TRUE(StoreTrace_DataFile(leak, false, true, true));
  DeallocateSweep_DataFile(sweep);
  ASSERT_TRUE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true))
      << (notebook->alertLines.empty() ? std::string() : notebook->alertLines.back());
  // With SubtractLeak off, the load adds the second trace back: 1 + 10, 2 + 20 and so on.
  EXPECT_EQ(Loaded(main), (std::vector<float>{11, 22, 33, 44}));
  Settings_Setup.SubtractLeak = true;
  ASSERT_TRUE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true));
  EXPECT_EQ(Loaded(main), (std::vector<float>{1, 2, 3, 4}));
  Settings_Setup.SubtractZero = true;
  P(main).zeroOffset = 1;
  ASSERT_TRUE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true));
  // zeroOffset 1 is taken off each point, so 1, 2, 3, 4 become 0, 1, 2, 3.
  EXPECT_EQ(Loaded(main), (std::vector<float>{0, 1, 2, 3}));
  Settings_Setup.SubRefSeries = true;
  P(main).displaySlot = 2;
  Settings_Setup.DrawKind[2] = 1024;
  // With SubRefSeries on and DrawKind[2] at 1024 for the trace's display slot 2, the load needs a
  // reference series and fails without one.
  EXPECT_FALSE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true));
  EXPECT_EQ(notebook->alertLines.back(), "No Reference Series selected to be subtracted!");
  // A reference series whose first sweep holds a trace of the same count.
  TreeNode refSeries = NewSeries();
  TreeNode ref = NewTrace(NewSweep(refSeries), {0.5, 0.5, 0.5, 1.5}, 2, 1.0);
  P(ref).displaySlot = 2;
  ASSERT_TRUE(StoreTrace_DataFile(ref, false, true, true));
  h().referenceSeries = refSeries;
  Settings_Setup.DrawKind[2] = 0;
  // With DrawKind[2] back at 0 no reference is subtracted, even though a reference series is set.
  ASSERT_TRUE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true));
  EXPECT_EQ(Loaded(main), (std::vector<float>{0, 1, 2, 3})) << "the reference bit of the trace count is clear";
  Settings_Setup.DrawKind[2] = 1024;
  Hooks_DataFileTrace hooks{};
  // Hands out a static buffer of 16 floats, with its size of 64 bytes.
  hooks.getTempBuffer = [](float*& samples, int32_t& bytes) {
    static float buffer[16];
    samples = buffer;
    bytes = sizeof buffer;
    return true;
  };
  InstallHooks_DataFileTrace(hooks);
  ASSERT_TRUE(LoadTrace_DataFile(sweep, main, State_StimBase.dataBufferHeap, 4, 0, true, true));
  // {0, 1, 2, 3} minus the reference {0.5, 0.5, 0.5, 1.5} gives {-0.5, 0.5, 1.5, 1.5}.
  EXPECT_EQ(Loaded(main), (std::vector<float>{-0.5, 0.5, 1.5, 1.5}));
  EXPECT_EQ(P(ref).samples[3], 1.5f) << "the reference trace keeps its own block";
  Settings_Setup.DrawKind[2] = 0;
  h().referenceSeries = nullptr;
}

TEST_F(TraceStoreTest, TempLoadCorrectsTheSamplesItHandsOut) {
  Settings_Setup.SubtractZero = true;
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, {5, 6, 7}, 2, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  DeallocateTrace_DataFile(t);
  P(t).zeroOffset = 5;
  // A full copy of the record, compared byte for byte after the load.
  const PulsedTrace before = P(t);
  float* samples = nullptr;
  ASSERT_TRUE(LoadTempTrace_DataFile(sweep, t, 3, samples, 3, 0, true, true));
  // The samples handed out have zeroOffset 5 taken off, so 5, 6, 7 become 0, 1, 2.
  EXPECT_EQ(std::vector<float>(samples, samples + 3), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(std::memcmp(&before, &P(t), sizeof before), 0) << "the trace record is left as it was";
}

TEST_F(TraceStoreTest, YRangeAndFilterBounds) {
  TreeNode flat = NewTrace(NewSweep(NewSeries()), std::vector<float>(50, 2.0f), 2, 1.0);
  GetTraceYrange_DataFile(flat, P(flat).samples, 50);
  // All 50 points are equal, so no valid range is recorded.
  EXPECT_FALSE(P(flat).yRangeValid);
  P(flat).samples[10] = NAN;
  P(flat).samples[20] = -1;
  // The NaN at point 10 is passed over, and the -1 at point 20 becomes the minimum.
  GetTraceYrange_DataFile(flat, P(flat).samples, 50);
  EXPECT_TRUE(P(flat).yRangeValid);
  EXPECT_EQ(P(flat).yMin, -1);
  EXPECT_EQ(P(flat).yMax, 2);
  // The edge-extended copy and the filtered copy must fit the scratch vector.
  std::vector<float> samples(1000, 3.0f);
  SetScratchBytes(4000);
  // 4000 bytes hold the 1000 floats only once, too little for the edge-extended copy and the
  // filtered copy; 64000 bytes are enough.
  EXPECT_FALSE(ApplyFilterToBuffer_DataFile(samples.data(), samples.data(), 1000, 0.05));
  SetScratchBytes(64000);
  ASSERT_TRUE(ApplyFilterToBuffer_DataFile(samples.data(), samples.data(), 1000, 0.05));
  EXPECT_NEAR(samples[0], 3.0f, 1e-4) << "edges are extended with the first sample";
  EXPECT_NEAR(samples[999], 3.0f, 1e-4);
}

// A child stores sweeps in a loop and makes each visible in the pulsed tree
// file only after its samples are written; it is killed at an arbitrary
// moment. Every sweep the tree file shows must then load intact.
TEST_F(TraceStoreTest, KilledWhileStoringLosesNoVisibleTrace) {
  const std::string pulPath = dir + "Exp1.pul";
  TreeNode series = NewSeries();
  ASSERT_EQ(Store_TreeFiles(StrRef::FromC(pulPath.c_str()), nullptr, h().pulsedTree, false), 0) << Error_Tree;
  // The value depends on the sweep's count, so samples read from another sweep's place would not
  // match.
  auto pattern = [](int32_t sweepCount, int32_t i) { return static_cast<float>(sweepCount * 1000 + i % 1000); };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child loops until it is killed; its exit codes 2 to 4 mark a failure, which the parent's
    // WIFSIGNALED check reports.
    for (int32_t n = 0; n < 1000000; ++n) {
      TreeNode sweep = nullptr;
      TreeNode trace = nullptr;
      if (!AddSweep_TreeTools(h().pulsedTree, series, sweep, 0)) _exit(2);
      if (!AddTrace_TreeTools(h().pulsedTree, sweep, trace, 0)) _exit(2);
      std::vector<float> v(4000);
      const int32_t count = static_cast<PulsedSweep*>(sweep)->sweepCount;
      for (int32_t i = 0; i < 4000; ++i) v[i] = pattern(count, i);
      PulsedTrace& t = P(trace);
      t.dataFormat = 1;
      t.dataFactor = t.scaleFactor = 1.0;
      // Points at the local vector, and is unset again before the vector leaves scope.
      t.samples = v.data();
      t.loadedPoints = t.dataPoints = 4000;
      // The samples reach the data file before Append_TreeFiles makes the sweep visible in the
      // tree file.
      if (!StoreTrace_DataFile(trace, false, false, true)) _exit(3);
      t.samples = nullptr;
      t.loadedPoints = 0;
      if (Append_TreeFiles(h().pulsedTree, sweep) != 0) _exit(4);
    }
    _exit(0);
  }
  // Let it store for a while, then kill it in the middle of whatever it does.
  int32_t length = 0;
  // Waits up to 400 times 5 ms, about 2 s, or until the data file reaches 2,000,000 bytes, then
  // kills the child wherever it is.
  for (int32_t waited = 0; waited < 400 && length < 2000000; ++waited) {
    usleep(5000);
    ASSERT_TRUE(GetLength_IOBytes(h().dataFile, length));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

  // A fresh tree definition, so the sweeps come from the tree file and not from the parent's
  // trees.
  Tree loaded = Define_Tree("KilledStore.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                            FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  std::array<int32_t, Levels_Pulsed> sizes{};
  int32_t levels = 0;
  TreeNode root = nullptr;
  ASSERT_EQ(Load_TreeFiles(StrRef::FromC(pulPath.c_str()), nullptr, loaded, levels, sizes, root), 0) << Error_Tree;
  ASSERT_TRUE(OpenDataFile(datPath, false));
  // The last series of the first group is the one the child filled.
  TreeNode stored = Get_Tree(Get_Tree(root, 1), Entries_Tree(Get_Tree(root, 1)));
  const int32_t sweeps = Entries_Tree(stored);
  EXPECT_GT(sweeps, 5);
  for (int32_t s = 1; s <= sweeps; ++s) {
    TreeNode sweep = Get_Tree(stored, s);
    TreeNode trace = Get_Tree(sweep, 1);
    ASSERT_NE(trace, nullptr);
    // Sample fields read from the tree file are cleared, so the load allocates a new block.
    P(trace).samples = nullptr;
    P(trace).sampleBuffer = nullptr;
    P(trace).blockBytes = 0;
    ASSERT_TRUE(LoadRawTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, 4000, 0, true, true)) << s;
    const int32_t count = static_cast<PulsedSweep*>(sweep)->sweepCount;
    const std::vector<float> v = Loaded(trace);
    // A stride of 97 samples many positions of the 1000-point pattern.
    for (int32_t i = 0; i < 4000; i += 97) ASSERT_EQ(v[i], pattern(count, i)) << s << ' ' << i;
    DeallocateTrace_DataFile(trace);
  }
  Shutdown_Tree(loaded);
}

// The machine stops after the N-th write, for every N over a run of stores:
// whatever the tree file shows afterwards has its samples on disk.
TEST_F(TraceStoreTest, StoppedAfterAnyWriteShowsOnlyWholeTraces) {
  const std::string pulPath = dir + "Exp1.pul";
  // Each round starts from fresh trees and a new data file, then stops the run after n writes, n
  // from 1 to 14, among five stores and appends.
  for (int32_t n = 1; n <= 14; ++n) {
    DeleteTrees_TreeTools(h());
    ASSERT_TRUE(CreateTrees_TreeTools(h()));
    group = Get_Tree(h().pulsedRoot, 1);
    OpenNewDataFile();
    TreeNode series = NewSeries();
    ASSERT_EQ(Store_TreeFiles(StrRef::FromC(pulPath.c_str()), nullptr, h().pulsedTree, false), 0) << Error_Tree;
    FaultPlan_FileSys plan;
    plan.crashAfterWrites = n;
    SetFaultPlan_FileSys(plan);
    for (int32_t s = 0; s < 5; ++s) {
      TreeNode sweep = NewSweep(series);
      TreeNode trace = NewTrace(sweep, Ramp_DataFileTest(64, 1, 1000 * (s + 1)), 0, 1.0);
      // Stores and appends are asserted to succeed even past the stop point, so each round reaches
      // the check.
      ASSERT_TRUE(StoreTrace_DataFile(trace, false, false, true));
      ASSERT_EQ(Append_TreeFiles(h().pulsedTree, sweep), 0) << Error_Tree;
    }
    ClearFaultPlan_FileSys();
    Close_TreeFiles(h().pulsedTree);
    Tree loaded = Define_Tree("StoppedStore.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                              FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
    std::array<int32_t, Levels_Pulsed> sizes{};
    int32_t levels = 0;
    TreeNode root = nullptr;
    ASSERT_EQ(Load_TreeFiles(StrRef::FromC(pulPath.c_str()), nullptr, loaded, levels, sizes, root), 0) << Error_Tree;
    ASSERT_TRUE(OpenDataFile(datPath, false));
    TreeNode stored = Get_Tree(Get_Tree(root, 1), Entries_Tree(Get_Tree(root, 1)));
    // However many sweeps the tree file kept, sweep w must hold its own ramp starting at 1000*w.
    for (int32_t w = 1; w <= Entries_Tree(stored); ++w) {
      TreeNode trace = Get_Tree(Get_Tree(stored, w), 1);
      P(trace).samples = nullptr;
      P(trace).sampleBuffer = nullptr;
      ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, trace, State_StimBase.dataBufferHeap, 64, 0, true, true))
          << "after " << n << " writes, sweep " << w;
      EXPECT_EQ(Loaded(trace), Ramp_DataFileTest(64, 1, 1000 * w)) << "after " << n << " writes, sweep " << w;
      DeallocateTrace_DataFile(trace);
    }
    Shutdown_Tree(loaded);
  }
}

}  // namespace

// A load reads at the samples' positions and leaves the file's position to
// whoever set it: no seek per load.
TEST_F(ForeignLayoutTest, LoadsLeaveTheFilesPositionAlone) {
  const uint16_t host = IsLittleEndian() ? 1 : 0;
  // Point-interleaved loading ends at word 4*99 = 396; block-interleaved, 6 points from point 3
  // run from word 3 to word 32.
  const struct {
    const char* what;
    int32_t size, skip, count, start;
    float first, last;
  } cases[] = {
      {"plain", 0, 0, 100, 0, 0, 99},
      {"point-interleaved", 2, 8, 100, 0, 0, 396},
      {"block-interleaved", 8, 32, 6, 3, 3, 32},
  };
  for (const auto& c : cases) {
    TreeNode t = Place(Int16s(400, IsLittleEndian()), 100, 0, host, c.size, c.skip);
    // Position 17 lies inside the header, away from every sample, so a load that moved the
    // position would show.
    ASSERT_TRUE(SetPosition_IOBytes(h().dataFile, 0, 17));
    ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, t, State_StimBase.dataBufferHeap, c.count, c.start, true, true))
        << c.what;
    EXPECT_EQ(Loaded(t).front(), c.first) << c.what;
    EXPECT_EQ(Loaded(t).back(), c.last) << c.what;
    int32_t position = -1;
    ASSERT_TRUE(GetPosition_IOBytes(h().dataFile, position));
    EXPECT_EQ(position, 17) << c.what;
  }
}

// Samples that lie wholly or partly beyond the end of the data file are not
// loaded: the load fails with a message and the trace holds no samples that
// could be shown as if they were data.
TEST_F(ForeignLayoutTest, SamplesBeyondTheFilesEndAreRefused) {
  const uint16_t host = IsLittleEndian() ? 1 : 0;
  const struct {
    const char* what;
    int32_t fromEnd;  // the data offset relative to the file's end
    int32_t size, skip;
  } cases[] = {
      {"plain, beyond", 1000, 0, 0},
      {"plain, across the end", -100, 0, 0},
      {"point-interleaved, beyond", 1000, 2, 8},
      {"block-interleaved, beyond", 1000, 8, 32},
      {"block-interleaved, across the end", -40, 8, 32},
  };
  for (const auto& c : cases) {
    // 100 int16 points, 200 bytes; the offset is then set relative to the file's end.
    TreeNode t = Place(Int16s(100, IsLittleEndian()), 100, 0, host, c.size, c.skip);
    int32_t length = 0;
    ASSERT_TRUE(GetLength_IOBytes(h().dataFile, length));
    // -100 puts half of the 200 bytes past the end; for blocks of 8 bytes every 32, -40 leaves 2
    // of the 25 blocks inside and 23 beyond.
    P(t).dataOffset = length + c.fromEnd;
    const size_t alerts = notebook->alerts.size() + notebook->alertLines.size();
    const int32_t loadedBefore = P(t).loadedPoints;
    EXPECT_FALSE(LoadRawTrace_DataFile(nullptr, t, State_StimBase.dataBufferHeap, 100, 0, true, true)) << c.what;
    EXPECT_GT(notebook->alerts.size() + notebook->alertLines.size(), alerts) << c.what;
    // Place freed the placeholder block, so a refused load must leave no samples attached.
    EXPECT_EQ(P(t).samples, nullptr) << c.what;
    EXPECT_EQ(P(t).loadedPoints, loadedBefore) << c.what;
  }
}
