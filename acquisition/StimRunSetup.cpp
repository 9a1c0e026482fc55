// The set-up side of StimRun: the series made on the first sweep (the copy
// of the sequence in the data file's stimulus tree, the buffers, the series
// record), and each sweep with its trace records numbered and linked as the
// read-out expects them.
#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "amplifier/Ymp5n.h"
#include "base/LogUtil.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "amplifier/AmplGain.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/HardLeakComp.h"
#include "amplifier/ProbeSelector.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIORemove.h"
#include "display/TraceKeywords.h"
#include "datafile/FileIOStore.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxTraces = 32;

int32_t NoAverage() { return 1; }
int32_t (*runningAverage)() = NoAverage;
void NoSeriesScan(PulsedSeries&) {}
void (*seriesScan)(PulsedSeries&) = NoSeriesScan;
bool NotSwv(const PulsedTrace&) { return false; }
void NoSwvFields(PulsedTrace&, TreeNode) {}
bool (*isSwvTrace)(const PulsedTrace&) = NotSwv;
void (*fillSwvTrace)(PulsedTrace&, TreeNode) = NoSwvFields;

uint16_t NoDigitalInput() { return 0; }
uint16_t (*digitalInput)() = NoDigitalInput;

// Trace counts of one sweep, by channel index (1..21).
struct TraceCounts {
  int32_t trace[ListEntries_StimRun] = {};
  int32_t leak[ListEntries_StimRun] = {};
};

StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }
StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
TreeHandle& H() { return State_StimBase.handle; }

void StopAlert(const std::string& text) {
  WriteAlertLine_TermIO(std::string_view(text));
  OK_Alert(std::string_view(text));
}

bool Refuse(const std::string& text) {
  StopAlert(text);
  return false;
}

void SetText(char* to, int32_t capacity, const std::string& text) {
  std::memset(to, 0, capacity);
  std::memcpy(to, text.data(), std::min<size_t>(text.size(), capacity - 1));
}
template <size_t N>
void SetText(char (&to)[N], const std::string& text) {
  SetText(to, static_cast<int32_t>(N), text);
}

std::string Unstored(bool stored) { return stored ? "" : "#"; }

bool HighThroughput(TreeNode sequence) { return S(sequence).runKindMode != 0 && Settings_Setup.Probes >= 1; }

bool Recording(const StimChannelRecord& c) { return c.adcInputKind >= 1 && c.adcInputKind <= 4; }

int32_t ChannelIndex(TreeNode sequence, TreeNode channel) {
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    if (Child_Stim(sequence, n) == channel) return n;
  }
  return 0;
}

// Counts named by build instructions first, then the lowest free counts;
// leak traces follow them.
bool ComputeTraceID(TreeNode sequence, TraceCounts& counts) {
  bool used[kMaxTraces + 1] = {};
  const int32_t channels = std::min(Count_Stim(sequence), ListEntries_StimRun - 1);
  int32_t highest = 0;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (!Recording(c)) continue;
    char err[256] = "";
    // A probe's trace is counted by its probe, so that the traces of every
    // position stay apart when their sweeps are merged.
    const int32_t count = GetTraceID_ProbeSelector(HighThroughput(sequence), c.dacChannel,
                                                   GetTraceID_TraceMath(StrRef(c.buildInstruction), err));
    if (err[0] != '\0') WriteAlertLine_TermIO(StrRef(err));
    if (count < 1) continue;
    if (count > kMaxTraces) return Refuse("TraceCount value in build instruction too large!");
    if (used[count]) return Refuse("Duplicated TraceCount definition in build instruction!");
    used[count] = true;
    counts.trace[n] = count;
    highest = std::max(highest, count);
  }
  for (int32_t n = 1; n <= channels; ++n) {
    if (!Recording(C(Child_Stim(sequence, n))) || counts.trace[n] > 0) continue;
    int32_t free = 1;
    while (free <= kMaxTraces && used[free]) ++free;
    if (free > kMaxTraces) return false;
    used[free] = true;
    counts.trace[n] = free;
    highest = std::max(highest, free);
  }
  bool eachSeen = false;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (c.adcInputKind != 1 || (c.leakStoreMode != 1 && c.leakStoreMode != 2)) continue;
    int32_t count = GetTraceIDLeak_ProbeSelector(HighThroughput(sequence), c.dacChannel, highest + 1);
    if (c.leakStoreMode == 2 && eachSeen) count += S(sequence).numberLeaks;
    if (count > kMaxTraces) {
      StopAlert("TraceCount for Leak Trace too large!");
      return false;
    }
    counts.leak[n] = count;
    highest = std::max(highest, count);
    eachSeen = eachSeen || c.leakStoreMode == 2;
  }
  return true;
}

// The amplifier must be in a mode every channel allows; it tells each
// recording channel whether it records a current or a voltage monitor,
// which the channel keeps for its traces.
bool CheckModes(TreeNode sequence) {
  const int32_t channels = std::min(Count_Stim(sequence), ListEntries_StimRun);
  AmplChannelView views[ListEntries_StimRun];
  for (int32_t n = 1; n <= channels; ++n) views[n - 1] = ChannelView_Ymp5n(C(Child_Stim(sequence, n)));
  if (!CheckMode_Ymp5n(views, channels)) return false;
  for (int32_t n = 1; n <= channels; ++n) {
    StimChannelRecord& c = C(Child_Stim(sequence, n));
    c.monitorAmplMode = views[n - 1].monitorAmplMode;
    c.imonFlag = views[n - 1].imonFlag;
    c.vmonFlag = views[n - 1].vmonFlag;
  }
  return true;
}

// The input's range; later sweeps keep the range of the series' first sweep,
// so that the sweeps of a series are drawn alike.
double SeriesYRange(int32_t index, int32_t adc) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode first = d.CurrentSeries != nullptr && Entries_Tree(d.CurrentSeries) > 0 ? Get_Tree(d.CurrentSeries, 1)
                                                                                   : nullptr;
  if (d.SweepNumber > 1 && first != nullptr && first != d.CurrentSweep && index <= Entries_Tree(first)) {
    const double range = T(Get_Tree(first, index)).yRange;
    if (range > 0.0) return range;
  }
  const double range = GetYRange_Amplifier(adc);
  return range > 0.0 ? range : State_StimBase.adRange;
}

bool AppendTrace(TreeNode sweep, TreeNode sequence, int32_t channel, int32_t count, double dataDelay, int32_t index,
                 bool store, bool leak, TreeNode& node) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode ch = Child_Stim(sequence, channel);
  TreeNode da = GetChannelDASource_StimDecode(ch, sequence);
  if (da == nullptr) {
    WriteAlertLine_TermIO("AppendTrace - linked channel not found.");
    return false;
  }
  node = index <= Entries_Tree(sweep) ? Get_Tree(sweep, index) : nullptr;
  if (node != nullptr) {
    InitializeTrace_TreeTools(node, count);
  } else if (!AddTrace_TreeTools(H().pulsedTree, sweep, node, count)) {
    return false;
  }
  SetStore_Tree(node, store);
  const StimChannelRecord& c = C(ch);
  PulsedTrace& t = T(node);
  const bool real = (c.compressionFlags & 1u) != 0;
  SetText(t.yUnit, c.adcUnit);
  t.dataFormat = real ? 2 : 0;
  t.adcMode = static_cast<char>(c.adcInputKind);
  // The source number names the input (AD channel or digital bit) that the
  // readers classify and map to an amplifier; the channel's place in the
  // sequence goes into the AD-channel field and its copy in trace word A.
  t.sourceNumber = c.adcChannel;
  t.adChannel = channel;
  t.traceWordA = channel;
  t.daChannel = ChannelIndex(sequence, da);
  t.traceCount = t.displaySlot = count;
  t.xStart = dataDelay;
  t.xInterval = S(sequence).sampleInterval * std::max(1, c.compression);
  t.yOffset = 0.0;
  t.integerOffset = 0.0;
  t.leakCount = t.leakTraces = 0;
  t.dataKind = leak ? Leak_DataKind : 0;
  if (!leak && c.imonFlag) {
    t.dataKind |= CurrentMon_DataKind;
  } else if (!leak && c.vmonFlag) {
    t.dataKind |= VoltageMon_DataKind;
  }
  std::string label;
  if (c.adcInputKind == 1) {
    const int32_t adc = c.adcChannel;
    const double units = adc >= 0 && adc < kAdcChannels_JVTBase ? AdcUnitsPerVolt_JVTBase[adc] : 3200.0;
    t.yRange = SeriesYRange(index, adc);
    if (adc >= 0 && adc < 16) {
      t.dataFactor = std::fabs(IO_Digitizer.ad[adc].scale / units);
      label = IO_Digitizer.ad[adc].name;
    } else {
      t.dataFactor = 1.0 / units;
      label = adc == 18 ? "MuxAdc" : adc == 21 ? "MuxAdc2" : "Adc-" + std::to_string(adc);
    }
    if (real) t.dataFactor = 1.0;
    if (!real) HardLeakComp_GetDataScaler_Amplifier(sequence, t, leak);
  } else {
    t.dataFactor = 1.0;
    t.yRange = 1.024;
    if (c.adcInputKind == 3) {
      t.yRange = c.adcChannel < 15 ? std::ldexp(1.0, c.adcChannel) : 32768.0;
      label = "Dig-" + std::to_string(c.adcChannel);
    } else if (c.adcInputKind == 2) {
      t.yRange = 32768.0;
      label = "Digital";
    } else if (c.adcInputKind == 4) {
      t.dataKind |= Virtual_DataKind;
      if (isSwvTrace(t)) fillSwvTrace(t, sequence);
    }
  }
  GetDataFactor_Amplifier(t);
  SetText(t.label, label);
  // The build instruction may set the range, the name and how it is drawn.
  // Each reader starts with a clear text, so each one's error is reported
  // before the next one reads.
  const StrRef instruction(c.buildInstruction);
  GetNoCont_TraceMath(node, instruction);
  for (void (*read)(TreeNode, StrRef, StrVar) : {GetYRange_TraceMath, GetName_TraceMath, IsParametric_TraceMath}) {
    char err[256] = "";
    read(node, instruction, StrVar(err));
    if (err[0] != '\0') WriteAlertLine_TermIO(StrRef(err));
  }
  if (!leak) FillPhotoTrace_StimRun(d.CurrentSeries, sweep, node, sequence, ch);
  SetText(t.label, Unstored(store) + std::string(StrRef(t.label).view()));
  d.ChannelTraces[channel] = node;
  return true;
}

// mode: 1 averaged and stored, 2 one leak pulse, 3 averaged and not stored.
bool AppendOneLeak(TreeNode sweep, TreeNode sequence, int32_t channel, const TraceCounts& counts, double dataDelay,
                   int32_t index, bool store, int32_t leakNumber, int32_t mode) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode mainNode = d.ChannelTraces[channel];
  if (mainNode == nullptr) {
    d.PoolSequence = nullptr;
    return false;
  }
  const int32_t count = counts.leak[channel] + (mode == 2 ? leakNumber : 0);
  TreeNode node = nullptr;
  if (!AppendTrace(sweep, sequence, channel, count, dataDelay, index, store, true, node)) return false;
  d.ChannelTraces[channel] = mainNode;
  PulsedTrace& leak = T(node);
  PulsedTrace& main = T(mainNode);
  leak.leakCount = mode == 2 ? leakNumber : 0;
  main.leakCount = leakNumber;
  if (mode != 2 && leakNumber == 1) main.leakTraces = count;
  leak.leakTraces = main.traceCount;
  const std::string prefix = mode == 2 ? "Leak" + std::to_string(leakNumber) + "_" : "Leak_";
  SetText(leak.label, Unstored(store) + prefix + std::to_string(main.traceCount));
  return true;
}

// The sweep's traces in the order of the read-out: stored recordings, their
// stored leak traces, unstored recordings, unstored averaged leaks.
bool AppendTraces(TreeNode sweep, TreeNode sequence, const TraceCounts& counts, double dataDelay) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const int32_t channels = std::min(Count_Stim(sequence), ListEntries_StimRun - 1);
  const int32_t leaks = S(sequence).numberLeaks;
  int32_t index = 0;
  auto next = [&]() { return ++index <= kMaxTraces; };
  TreeNode node = nullptr;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (!Recording(c) || !c.storeTrace) continue;
    if (!next() || !AppendTrace(sweep, sequence, n, counts.trace[n], dataDelay, index, d.StoreSeries, false, node)) {
      return false;
    }
  }
  // Without leak pulses a leak trace would stay empty, and an empty trace
  // cannot be stored: the sweep would be lost with it.
  for (int32_t n = 1; n <= channels && leaks > 0; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (c.adcInputKind != 1 || !c.storeTrace || (c.leakStoreMode != 1 && c.leakStoreMode != 2)) continue;
    if (!next() || !AppendOneLeak(sweep, sequence, n, counts, dataDelay, index, d.StoreSeries, 1, 1)) return false;
    if (c.leakStoreMode != 2) continue;
    for (int32_t k = 1; k <= leaks && index < kMaxTraces; ++k) {
      if (!next() || !AppendOneLeak(sweep, sequence, n, counts, dataDelay, index, d.StoreSeries, k, 2)) return false;
    }
  }
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (!Recording(c) || c.storeTrace) continue;
    if (!next() || !AppendTrace(sweep, sequence, n, counts.trace[n], dataDelay, index, false, false, node)) {
      return false;
    }
  }
  for (int32_t n = 1; n <= channels && leaks > 0; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (c.adcInputKind != 1 || c.leakStoreMode == 0) continue;
    if (c.storeTrace && c.leakStoreMode != 3) continue;
    if (!next() || !AppendOneLeak(sweep, sequence, n, counts, dataDelay, index, false, 1, 3)) return false;
  }
  return true;
}

// Values taken from the pool's parameters or the holding at the moment of
// acquisition become the copy's own; a probe's channel takes them from the
// parameter bank its output was played from.
void Freeze(TreeNode copy, int32_t sweep) {
  const bool scanRates = S(copy).useScanRates;
  for (int32_t n = 1; n <= Count_Stim(copy); ++n) {
    TreeNode channel = Child_Stim(copy, n);
    StimChannelRecord& c = C(channel);
    int32_t bank = 0;
    if (!ChannelParamBank_ProbeSelector(copy, channel, bank)) bank = 0;
    for (uint8_t* source : {&c.sineAmplitudeSource, &c.squarePosSource, &c.squareNegSource, &c.chirpAmplitudeSource}) {
      if (*source > 1) *source = 0;
    }
    for (int32_t k = 1; k <= Count_Stim(channel); ++k) {
      TreeNode segment = Child_Stim(channel, k);
      StimSegmentRecord& g = *AsSegment_Stim(segment);
      if (g.voltageSource >= 2) {
        VoltageParameter_StimDecode(g.voltage, g.voltageSource, bank);
        g.voltageSource = 0;
      } else if (g.voltageSource == 1 && scanRates) {
        g.voltage = c.holding;
        g.voltageSource = 0;
        g.duration = SegmentDuration_StimDecode(sweep, copy, channel, segment);
      }
      if (g.durationSource >= 2) {
        DurationParameter_StimDecode(g.duration, g.durationSource);
        g.durationSource = 0;
      }
    }
  }
}

// The copy in the data file's stimulus tree is the sequence as it was run.
bool CopyStim(TreeNode sequence, TreeNode& copy) {
  TreeHandle& h = H();
  // Only a stimulus tree of the pool's records can hold the copy.
  const TreeCodec_TreeTools* codec = GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  const bool fullRecords = codec != nullptr && codec->ramSizes == RamSizes_Stim && h.stimTree != nullptr;
  const int32_t entries = fullRecords ? Entries_Tree(h.stimRoot) : 0;
  if (!fullRecords || !Copy_Tree(h.stimTree, sequence, h.stimRoot, entries + 1)) {
    StopAlert("Allocation of sequence in StimTree failed");
    return false;
  }
  copy = Get_Tree(h.stimRoot, entries + 1);
  if (copy == nullptr) {
    StopAlert("No Stimulation added");
    return false;
  }
  Freeze(copy, AqDescr_StimRun.SweepNumber);
  return true;
}

// A trace stores its samples as integers times its data factor, which comes
// from its input's scale; an input without a usable scale would record only
// zeros and then fail to store, losing the sweep's later traces with it.
bool InputsScaled(TreeNode sequence) {
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (c.adcInputKind != 1 || c.adcChannel < 0 || c.adcChannel >= 16) continue;
    const auto& input = IO_Digitizer.ad[c.adcChannel];
    if (std::isfinite(input.scale) && input.scale != 0.0) continue;
    const std::string name(input.name, strnlen(input.name, sizeof input.name));
    return Refuse("The input " + name + " (AD-" + std::to_string(c.adcChannel) +
                  ") has no scale: set its scale in the I/O Control window.");
  }
  return true;
}

bool SetupSeries(TreeNode sequence, StrVar label, bool correctInterval) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeHandle& h = H();
  StimulationRecord& s = S(sequence);
  if (!s.checkPassed) {
    StopAlert("This stimulus template is not valid !");
    return false;
  }
  if (!InputsScaled(sequence)) return false;
  std::fill(std::begin(d.ChannelTraces), std::end(d.ChannelTraces), nullptr);
  std::fill(std::begin(d.DacBufferList), std::end(d.DacBufferList), nullptr);
  std::fill(std::begin(d.AdcBufferList), std::end(d.AdcBufferList), nullptr);
  // The interface's clock divides only to certain intervals.
  if (correctInterval) CorrectSampleInterval_CheckStim(sequence);
  d.CurrentGroup = d.CurrentSeries = d.CurrentSweep = d.FileSequence = nullptr;
  d.ImagingState = 0;
  d.WaitingForStart = d.TimedNextSweep = d.HasLockIn = d.HasChirp = false;
  d.ModeSwitchChannel = d.ModeSwitchSegment = 0;
  d.Averages = std::max(1, runningAverage());
  d.ProbeContinue = false;
  d.SweepRepeats = d.SeriesRepeats = d.PositionsLeft = 0;
  d.ProbeSelectorMode = 0;
  {
    char text[256] = "";
    StrVar error(text, sizeof text - 1);
    if (!ModeSwitch_StimRun(sequence, d.ModeSwitchChannel, d.ModeSwitchSegment, error)) {
      d.ModeSwitchChannel = d.ModeSwitchSegment = 0;
      StopAlert(std::string(error.view()));
      return false;
    }
    if (!AdjustPhotometry_StimRun(sequence, error)) {
      StopAlert(std::string(error.view()));
      return false;
    }
  }
  sequence = StimRanging_Amplifier(sequence);
  if (!HardLeakComp_ExpandStim_Amplifier(sequence)) {
    StopAlert("SetupSeries - error expanding leak compensation stimulus.");
    return false;
  }
  if (ProbeCycleRuns_StimRun(sequence)) {
    ProbeCycle_ProbeSelector cycle = ProbeCycle_StimRun();
    if (!SetFirstActiveProbe_ProbeSelector(sequence, cycle)) return false;
    KeepProbeCycle_StimRun(cycle);
    if ((d.SweepRepeats > 1 || d.SeriesRepeats > 1) && !Storing_FileIO()) {
      StopAlert("HT-Template: Storing must be active to acquire!");
      return false;
    }
    if (!ExpandStim_ProbeSelector(sequence, cycle.store)) {
      StopAlert("SetupSeries - error expanding ProbeSelector stimuli.");
      return false;
    }
  }
  bool stored = false;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    TreeNode ch = Child_Stim(sequence, n);
    if (GetChannelDASource_StimDecode(ch, sequence) == nullptr) {
      StopAlert("SetupSeries - linked channel not found.");
      return false;
    }
    C(ch).holding = PresentHolding_StimGen(sequence, ch, d.SweepNumber);
    stored = stored || (C(ch).adcInputKind != 0 && C(ch).storeTrace);
  }
  d.StoreSeries = stored && Storing_FileIO();
  const int32_t groups = h.pulsedRoot != nullptr ? Entries_Tree(h.pulsedRoot) : 0;
  d.CurrentGroup = groups > 0 ? Get_Tree(h.pulsedRoot, groups) : nullptr;
  if (d.CurrentGroup == nullptr) {
    StopAlert("There is no Group in the Tree !");
    return false;
  }
  // Sample intervals of a second and more are polled one sample at a time
  // by the program, where the run state allows it.
  d.SlowAq = s.sampleInterval > 0.999999 && !d.SimulatedAq && State_StimBase.allowSlowAq;
  if (!CheckModes(sequence)) return false;
  // Records the user chose not to keep go before the new series follows them.
  bool changed = false;
  RemoveNonStored_FileIO(d.CurrentGroup, changed, true);
  if (!AddSeries_TreeTools(h.pulsedTree, d.CurrentGroup, d.CurrentSeries, Entries_Tree(d.CurrentGroup) + 1)) {
    StopAlert("No Series added!");
    return false;
  }
  TreeNode copy = nullptr;
  if (!CopyStim(sequence, copy)) return false;
  d.FileSequence = copy;
  // The sequence's check found a lock-in wave or a spectroscopy chirp: its
  // sweeps are computed.
  d.HasLockIn = S(copy).usesLockIn;
  d.HasChirp = S(copy).usesChirp;
  WriteToLog_LogUtil("StimRun.SetupSeries -> OnlineDialog.CopyOnlinePlot");
  if (!CopyOnlinePlot_StimRun(StrRef(S(copy).analysisName))) {
    StopAlert("Allocation of Analysis-Plot failed");
    return false;
  }
  // A continuous sequence or a long sweep is read in chunks from buffers of
  // its own; any other one is read whole after each zuzev.
  if (SetupSequence_Continuous()) {
    if (!Running_Continuous) return false;
  } else if (!AllocateAdcAndTraceBuffers_ContAlloc(sequence, d.SlowAq)) {
    return false;
  }
  PulsedSeries& series = *static_cast<PulsedSeries*>(d.CurrentSeries);
  std::string text = label.length() > 0 ? std::string(label.view()) : std::string(StrRef(s.entryName).view());
  if (label.capacity() > 0) label[0] = '\0';
  SetText(series.label, Unstored(d.StoreSeries) + text);
  SetStore_Tree(d.CurrentSeries, d.StoreSeries);
  SetStore_Tree(copy, d.StoreSeries);
  series.time = GetTime_RealTime();
  series.numberOfSweeps = s.numberSweeps;
  // The display's page and every export's window are fractions of it.
  const double pageWidth = PageWidth_StimDecode(copy);
  series.pageWidth = s.sampleInterval > pageWidth ? DefPageWidth_StimDecode(copy) : pageWidth;
  series.amplStateRef = AddAmplSeries_Ymp5n(false, d.StoreSeries);
  // An electrochemical method's series finds its parameters by this index.
  series.methodIndex = d.MethodNumber;
  std::memcpy(series.methodName, d.MethodName, sizeof series.methodName);
  SetFilterFactor_Ymp5n(copy);
  if (!VerifyLockIn_StimRun(copy, d.CurrentSeries)) return false;
  // Sweeps appended one by one need a file that takes them: found out now,
  // before the first sweep is acquired, not after.
  if (d.StoreSeries && Settings_Setup.FileFlush == 2 && !(d.SeriesRepeats > 1 && d.PositionsLeft > 1)) {
    char text[256] = "";
    StrVar error(text, sizeof text - 1);
    if (!CheckAppend_FileIO(d.CurrentGroup, d.CurrentSeries, error)) {
      if (error.length() > 0) StopAlert("SetupSeries - " + std::string(error.view()));
      return false;
    }
  }
  return true;
}

// A series whose set-up failed before its first sweep was made leaves
// neither an empty series nor its copy of the sequence behind.
void ForgetEmptySeries() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeHandle& h = H();
  if (d.CurrentSeries == nullptr || Entries_Tree(d.CurrentSeries) > 0) return;
  if (d.FileSequence != nullptr) Delete_Tree(h.stimTree, d.FileSequence);
  if (State_StimBase.lastAcquiredSeries == d.CurrentSeries) State_StimBase.lastAcquiredSeries = nullptr;
  DeleteSeries_AmplTree(d.CurrentSeries);
  Delete_Tree(h.pulsedTree, d.CurrentSeries);
  d.CurrentSeries = nullptr;
  d.FileSequence = nullptr;
}

bool SetupSweep(StrVar label, TreeNode sequence, bool newSeries, bool correctInterval) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeHandle& h = H();
  if (newSeries && !SetupSeries(sequence, label, correctInterval)) return false;
  if (d.CurrentGroup == nullptr) return Refuse("Group of Sweep not defined !");
  if (d.CurrentSeries == nullptr) return Refuse("Series of Sweep not defined !");
  if (d.FileSequence == nullptr) return Refuse("Stim of Sweep not defined !");
  if (!newSeries && d.StoreSeries && GetStore_Tree(d.CurrentSeries)) {
    bool changed = false;
    RemoveNonStored_FileIO(d.CurrentGroup, changed, true);
  }
  const bool cycled = ProbeCycleRuns_StimRun(sequence);
  const bool disabled = cycled && DisableChannels_ProbeSelector(sequence, d.FileSequence, d.ProbeSelectorMode != 0);
  const bool regenerate = disabled || newSeries || d.MainPoints < 1;
  TreeNode first = Entries_Tree(d.CurrentSeries) > 0 ? Get_Tree(d.CurrentSeries, 1) : nullptr;
  if ((newSeries || !d.StoreSeries) && first != nullptr) {
    d.CurrentSweep = first;
    InitializeSweep_TreeTools(first, d.SweepNumber);
  } else if (!AddSweep_TreeTools(h.pulsedTree, d.CurrentSeries, d.CurrentSweep,
                                 Entries_Tree(d.CurrentSeries) + 1)) {
    return Refuse("No Sweep added");
  }
  TraceCounts counts;
  if (!ComputeTraceID(d.FileSequence, counts)) return Refuse("Error computing TraceCount !");
  PulsedSweep& sweep = *static_cast<PulsedSweep*>(d.CurrentSweep);
  SetText(sweep.label, Unstored(d.StoreSeries) + std::to_string(d.SweepNumber));
  if (cycled) {
    sweep.label[0] = '\0';
    SetSweepLabel_ProbeSelector(true, sweep, d.ProbeSelectorMode != 0, d.ProbePosition);
  }
  char (&waiting)[80] = State_StimBase.sweepLabel;
  if (waiting[0] != '\0') {
    SetText(sweep.label, Unstored(d.StoreSeries) + std::string(waiting, strnlen(waiting, sizeof waiting)));
    waiting[0] = '\0';
  }
  if (regenerate || !ValidSeq_StimGen(sequence, d.SweepNumber)) {
    if (!Stimulus_StimGen(sequence, d.SweepNumber, d.MainPoints, d.LeakPoints, d.ModeSwitchSegment,
                          d.ModeSwitchChannel, true)) {
      return false;
    }
  }
  if (newSeries) {
    char words[128] = {};
    if (!SetupSeries_GapFree(StrVar(words))) return Refuse(words);
    if (!BuildStimulus_GapFree()) return false;
  }
  double conditioning = 0.0;
  const double dataDelay = DataDelay_StimDecode(d.SweepNumber, d.FileSequence, conditioning);
  sweep.stimIndex = Entries_Tree(h.stimRoot);
  sweep.time = sweep.timer = 0.0;
  SetStore_Tree(d.CurrentSweep, d.StoreSeries);
  if (!AppendTraces(d.CurrentSweep, d.FileSequence, counts, dataDelay)) return false;
  if (d.SweepNumber < 2) {
    for (int32_t n = 1; n <= Count_Stim(d.FileSequence); ++n) {
      C(Child_Stim(d.FileSequence, n)).holding = C(Child_Stim(sequence, n)).holding;
    }
  }
  for (int32_t k = 0; k < Slots_StimGen && k < 16; ++k) sweep.daHoldings[k] = SlotTable_StimGen[k].holding;
  return InitAverage_TraceBuffer(d.Averages, false);
}

// Writes a build instruction reader's complaint, if any, to the notebook.
void Report(void (*read)(TreeNode, StrRef, StrVar), TreeNode trace, StrRef instruction) {
  char err[256] = "";
  read(trace, instruction, StrVar(err));
  if (err[0] != '\0') WriteAlertLine_TermIO(StrRef(err));
}

// The fields each trace takes at the start of a sweep: where its input was
// sampled within the sweep and the amplifier's state for it, the kind and
// Y range its build instruction asks for and its probe's solutions. Each
// trace's place in the Oscilloscope's trace list follows its kind, as when
// the data file is read back, so that a sweep looks the same while it is
// recorded and in replay; the stored trace numbers of the set-up stay.
void FillTraceFields(TreeNode series, TreeNode sweep, TreeNode sequence) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(sequence);
  const double dacDelay = Count_Stim(sequence) > 0 ? C(Child_Stim(sequence, 1)).dacDelay : 0.0;
  const int32_t inputs = std::clamp(s.actualAdcChannels, 0, ListEntries_StimRun);
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode node = Get_Tree(sweep, k);
    PulsedTrace& t = T(node);
    TreeNode source = GetTraceADSource_StimDecode(t, sequence);
    if (source == nullptr) continue;
    const StimChannelRecord& c = C(source);
    if (c.adcInputKind < 1 || c.adcInputKind > 3) continue;
    const int32_t adc = c.adcInputKind == 1 ? c.adcChannel : 16;
    const int16_t* end = d.AdcList + inputs;
    if (std::find(d.AdcList, end, static_cast<int16_t>(adc)) == end) continue;
    t.timeOffset = c.adcDelay - dacDelay;
    FillTraceParams_Ymp5n(HighThroughput(sequence), t, ChannelView_Ymp5n(c), adc);
  }
  for (int32_t k = 1; k <= traces; ++k) T(Get_Tree(sweep, k)).displaySlot = 0;
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode node = Get_Tree(sweep, k);
    TreeNode source = GetTraceADSource_StimDecode(T(node), sequence);
    if (source != nullptr) Report(GetTraceKind_TraceMath, node, StrRef(C(source).buildInstruction));
    Neighbours_FileIO().assignTraceKind(series, sweep, node, sequence);
    SetTraceSolution_ProbeSelector(T(node));
  }
  Neighbours_FileIO().assignDefaultTraceCounts(sweep);
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode node = Get_Tree(sweep, k);
    TreeNode source = GetTraceADSource_StimDecode(T(node), sequence);
    if (source != nullptr) Report(CopyYRange_TraceMath, node, StrRef(C(source).buildInstruction));
  }
}

// Where the SECM probe stood (m) goes with every trace of the sweep; an axis
// the SECM cannot tell reads 0.
void StoreProbePosition(TreeNode sweep) {
  double xyz[3] = {};
  for (int32_t axis = 0; axis < 3; ++axis) GetParam_Amplifier(26 + axis, xyz[axis]);
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t k = 1; k <= traces; ++k) {
    PulsedTrace& t = T(Get_Tree(sweep, k));
    t.xPosition = xyz[0];
    t.yPosition = xyz[1];
    t.zPosition = xyz[2];
  }
}

}  // namespace

void InstallRunningAverage_StimRun(int32_t (*count)()) { runningAverage = count != nullptr ? count : NoAverage; }

void InstallSeriesScan_StimRun(void (*fill)(PulsedSeries&)) { seriesScan = fill != nullptr ? fill : NoSeriesScan; }

void InstallSwvTraces_StimRun(bool (*isSwv)(const PulsedTrace&), void (*fill)(PulsedTrace&, TreeNode)) {
  isSwvTrace = isSwv != nullptr && fill != nullptr ? isSwv : NotSwv;
  fillSwvTrace = isSwv != nullptr && fill != nullptr ? fill : NoSwvFields;
}

void InstallDigitalInput_StimRun(uint16_t (*word)()) { digitalInput = word != nullptr ? word : NoDigitalInput; }

bool ModeSwitch_StimRun(TreeNode sequence, int32_t& dacChannel, int32_t& segment, StrVar error) {
  dacChannel = segment = 0;
  if (sequence == nullptr) return true;
  std::vector<ChannelInstruction_TraceMath> channels;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    ChannelInstruction_TraceMath i;
    i.text = StrRef(c.buildInstruction);
    i.dacChannel = c.dacChannel;
    i.digitalWordOutput = c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord);
    i.recordsTrace = c.adcInputKind != static_cast<uint8_t>(AdcInputKind::None);
    channels.push_back(i);
  }
  return SwitchMode_TraceMath(channels.data(), static_cast<int32_t>(channels.size()), dacChannel, segment, error);
}

bool FillAmplFields_StimRun(int32_t sweepNumber) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.CurrentSeries == nullptr) return false;
  PulsedSeries& series = *static_cast<PulsedSeries*>(d.CurrentSeries);
  const bool filled = FillAmplState_Ymp5n(false, series.amplStateRef, sweepNumber);
  if (Settings_Setup.SECM) seriesScan(series);
  return filled;
}

bool FillSweepFields_StimRun(bool firstSweep) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.CurrentSeries == nullptr || d.CurrentSweep == nullptr) return true;
  const SettingsRecord& setup = Settings_Setup;
  PulsedSeries& series = *static_cast<PulsedSeries*>(d.CurrentSeries);
  PulsedSweep& sweep = *static_cast<PulsedSweep*>(d.CurrentSweep);
  if (firstSweep) {
    if (d.FileSequence != nullptr) series.numberOfSweeps = S(d.FileSequence).numberSweeps;
    for (int32_t i = 0; i < kUserParams_Setup; ++i) {
      SetText(series.userDescriptors[i].name, std::string(StrRef(setup.UserParam[i].name).view()));
      SetText(series.userDescriptors[i].unit, std::string(StrRef(setup.UserParam[i].unit).view()));
    }
  }
  for (int32_t i = 0; i < kUserParams_Setup; ++i) sweep.userParams[i] = setup.UserParam[i].value;
  sweep.pipettePressure = setup.PipettePressure.value;
  sweep.rmsNoise = setup.RMSNoise.value;
  sweep.temperature = setup.Temperature.value;
  sweep.digitalIn = digitalInput();
  sweep.digitalOut = GetDigitalOutState_JVT();
  if (d.FileSequence != nullptr) FillTraceFields(d.CurrentSeries, d.CurrentSweep, d.FileSequence);
  if (setup.SECM) StoreProbePosition(d.CurrentSweep);
  return true;
}

bool SetupSweep_StimRun(StrVar label, TreeNode sequence, bool newSeries, int32_t sweepNumber, bool regularRun,
                        bool correctInterval, bool simulated) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.SweepRepeats < d.SweepRepeat) d.SweepRepeat = 1;
  d.PoolSequence = sequence;
  d.SweepComplete = false;
  d.SweepNumber = std::max(sweepNumber, 1);
  d.RegularRun = regularRun;
  d.SimulatedAq = simulated;
  if (newSeries) SeriesBegins_StimRun();
  if (sequence != nullptr && SetupSweep(label, sequence, newSeries, correctInterval)) return true;
  // The pool shows its one channel again.
  if (ProbeCycleRuns_StimRun(sequence)) CollapseStimSeq_ProbeSelector(sequence, d.ProbeSelectorMode != 0, false);
  // A stream built for a series that does not start is not left running.
  if (newSeries) EndOfSeries_GapFree();
  TreeHandle& h = H();
  if (d.CurrentGroup != nullptr && d.CurrentSeries != nullptr && d.StoreSeries && d.CurrentSweep != nullptr) {
    TreeNode stim = d.FileSequence;
    RemoveSweep_FileIO(h.pulsedRoot, d.CurrentGroup, d.CurrentSeries, d.CurrentSweep, stim, true);
    // The Replay window must not keep the removed sweep as its target.
    SelectLastSweep_StimRun();
  } else if (newSeries && d.CurrentSweep == nullptr && d.CurrentSeries != nullptr) {
    ForgetEmptySeries();
    SelectLastSweep_StimRun();
  }
  d.PoolSequence = nullptr;
  // A refused set-up ends the series: a hardware leak output set up for it
  // and the channel added for it are taken back, as at a series' end.
  HardLeakComp_EndOfSeries_Amplifier(sequence);
  SeriesEnds_StimRun();
  return false;
}
