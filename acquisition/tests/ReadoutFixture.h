// A sweep set up the way the series set-up leaves it, on a data set open for
// writing: one sequence of the pool whose first channel stimulates and
// records, its acquisition and trace buffers, the acquisition descriptor
// pointing at a new series and sweep, and trace records linked as main and
// leak traces. Zuzevs are "read" by filling the acquisition buffer.
#pragma once

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/SweepReadout.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/AcqFixture.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"
#include "tree/tests/TreeTestSupport.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace acqtest {

struct SegmentSpec {
  double duration;  // seconds, at 100 µs per sample
  bool stored = true;
};

class ReadoutTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    Notebook().clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = StartLine;
    hooks.write = Write;
    InstallNotebookHooks_TermIO(hooks);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InstallTraceList(true);
    State_StimBase.maxSamplePoints = 1000;
    State_StimBase.maxStimPoints = 2000;
    State_StimBase.maxStimTraces = 5;
    State_StimBase.runStatus = RunStatus::Run;
    Settings_Setup.ADBoard = 4;      // no interface
    Settings_Setup.CurrentIn = 15;   // AD-0 is scaled as an ordinary input
    AdcUnitsPerVolt_JVTBase[0] = 1.0;
    savedDigitizer_ = IO_Digitizer;
    // One unit per AD unit on every input, whatever tests before left there.
    for (DigitizerChannel& ad : IO_Digitizer.ad) {
      ad.scale = 1.0;
      ad.offset = 0.0;
    }
    InitModule_ContAlloc();
    InitModule_TraceBuffer();
    InstallHooks_SweepReadout({});
    InitAqDescr_StimRun();
  }
  void TearDown() override {
    InstallTraceList(false);
    DeallocateTraceAndAdcBuffers_ContAlloc();
    InitModule_TraceBuffer();
    InitAqDescr_StimRun();
    InstallNotebookHooks_TermIO({});
    Reset_Responder();
    State_StimBase.runStatus = RunStatus::Run;
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.maxStimPoints = 2000000;
    IO_Digitizer = savedDigitizer_;
    DataSetTest::TearDown();
  }

  // The sequence with its one channel; segments at 100 µs per sample.
  StimChannelRecord& Sequence(int32_t leaks, const std::vector<SegmentSpec>& segments) {
    StimulationRecord& s = pool_->AddSequence("P", 1e-4, 1);
    s.numberLeaks = leaks;
    s.actualAdcChannels = 1;
    s.dataStartSegment = 0;
    s.dataStartTime = 0.0;
    s.leakCompMode = 0;
    seq_ = pool_->Sequence(1);
    StimChannelRecord& c = pool_->AddChannel(seq_);
    c.linkedChannel = 1;
    c.adcChannel = 0;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.storeTrace = true;
    c.leakStoreMode = static_cast<uint8_t>(leaks > 0 ? LeakStoreMode::StoreAverage : LeakStoreMode::NoLeak);
    c.leakAlternate = false;
    c.zeroSegment = 0;
    c.compression = 1;
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    c.compressionFlags = 0;
    for (const SegmentSpec& g : segments) {
      StimSegmentRecord& r = pool_->AddSegment(pool_->Channel(1, 1), 0.0, g.duration);
      r.storeKind = static_cast<uint8_t>(g.stored ? SegmentStoreKind::Stored : SegmentStoreKind::NotStored);
    }
    return c;
  }

  // The buffers, the series and sweep, and the descriptor; then the traces.
  void SetUpSweep(int32_t mainPoints, int32_t leakPoints) {
    ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc(seq_));
    AcquisitionDescriptor& d = AqDescr_StimRun;
    d.PoolSequence = d.FileSequence = seq_;
    d.CurrentGroup = group;
    d.CurrentSeries = NewSeries();
    d.CurrentSweep = NewSweep(d.CurrentSeries);
    d.SweepNumber = 1;
    d.MainPoints = mainPoints;
    d.LeakPoints = leakPoints;
    d.StoreSeries = true;
    d.RegularRun = true;
    d.AdcList[0] = 0;
    d.AdcBufferList[0] = AdcBufferAdr_ContAlloc(0);
  }

  // A trace of channel 1 as the sweep set-up appends it.
  TreeNode AddTrace(int32_t count, bool leak, int32_t leakNumber, int32_t partner, uint8_t format = 2,
                    double factor = 1.0) {
    TreeNode node = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, AqDescr_StimRun.CurrentSweep, node, count));
    PulsedTrace& t = *static_cast<PulsedTrace*>(node);
    t.traceCount = count;
    t.displaySlot = count;
    t.adChannel = 1;
    t.daChannel = 1;
    t.adcMode = 1;
    t.dataFormat = format;
    t.dataFactor = t.scaleFactor = factor;
    t.scaleOffset = 0.0;
    t.xInterval = 1e-4;
    t.xStart = 0.0;
    t.dataKind = leak ? Leak_DataKind : 0;
    t.leakCount = leakNumber;
    t.leakTraces = partner;
    return node;
  }

  // Puts the samples into the acquisition buffer and reads the zuzev out.
  bool Zuzev(int32_t leakIndex, const std::vector<int16_t>& samples, bool last, int32_t input = 0) {
    AcquisitionDescriptor& d = AqDescr_StimRun;
    std::copy(samples.begin(), samples.end(), AdcBufferAdr_ContAlloc(input));
    d.LeakIndex = leakIndex;
    d.Kind = leakIndex == 0 ? ZuzevKind::Main : ZuzevKind::LeakAfterMain;
    d.ZuzevPoints = static_cast<int32_t>(samples.size());
    d.SweepComplete = last;
    return ReadOutZuzev_SweepReadout(d.ZuzevPoints);
  }

  static const PulsedTrace& P(TreeNode n) { return *static_cast<const PulsedTrace*>(n); }
  static std::vector<float> Values(TreeNode n) {
    const PulsedTrace& t = P(n);
    return t.samples == nullptr ? std::vector<float>{} : std::vector<float>(t.samples, t.samples + t.dataPoints);
  }
  // Two stretches of equal samples.
  static std::vector<int16_t> Steps(int32_t first, int16_t a, int32_t second, int16_t b) {
    std::vector<int16_t> v(first, a);
    v.insert(v.end(), second, b);
    return v;
  }
  static std::vector<int16_t> Ramp(int32_t n) {
    std::vector<int16_t> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i);
    return v;
  }

  // A fresh pool for the next round of a table.
  void NewPool() {
    pool_.reset();
    pool_ = std::make_unique<TestPool_Stim>();
  }

  std::unique_ptr<TestPool_Stim> pool_ = std::make_unique<TestPool_Stim>();
  TreeNode seq_ = nullptr;
  DigitizerChannels savedDigitizer_{};
};

// The samples an independent reader finds in the data file.
inline std::vector<double> FileSamples(const std::string& path, const PulsedTrace& t) {
  std::ostringstream a;
  a.precision(17);
  a << path << ' ' << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ','
    << t.dataFactor << ',' << t.integerOffset;
  std::istringstream out(RunPython_TreeTest("data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  std::getline(out, line);
  std::istringstream values(line);
  std::vector<double> v;
  double x = 0;
  while (values >> x) v.push_back(x);
  return v;
}

}  // namespace acqtest
