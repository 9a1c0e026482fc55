/*
 * Converts a version-8 stimulus tree, and optionally its pulsed data tree, into the current tree
 * formats. DoRun loads each old tree through LoadOld, builds the new stimulus tree stimulation by
 * stimulation, then the pulsed tree group by group down to the traces, and last patches holdings
 * and page widths, which need both new trees. New stimulations keep the old order, so an old
 * sweep's stimulus number indexes the new stimulus root directly. A failing step writes a notebook
 * line, an alert or both and stops the run. The old trees are freed when the run ends, the new
 * ones go to the caller, and with keepOldFiles the old files are renamed aside and the new trees
 * stored under their names.
 */
#include "datafile/Convert8to9.h"

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/StimDecodeV8.h"
#include "datafile/StimFileV8.h"
#include "datafile/StimTreeMin.h"
#include "settings/Setup.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace StimMin;

namespace {

using Text = std::string;

// The result views t's buffer, so t must outlive it; the calls here pass temporaries, which live
// until the end of the enclosing call.
StrRef S(const Text& t) { return StrRef(std::string_view(t)); }

// Notebook line and alert of a failure, as every step reports it.
void Report(const Text& message) {
  OkAlert_FileIO(S(message));
  WriteLine_FileIO(S("  -> " + message));
}

// Only a notebook line, no alert, unlike Report.
void Allocation(const char* what) { WriteLine_FileIO(S(Text("  -> Error allocating ") + what + " ! ")); }

// Version 8 passes silently, and so do 1 to 7 when acceptOlder is set. Every other version beeps
// and asks, and only an answer of 2 from Choice_FileIO converts it. For example, 1000 is reported
// as the present version, 9 as newer, and 0 or 1001 as unknown.
bool IsOldVersion(int32_t version, StrRef label, bool acceptOlder) {
  if (version == 8) return true;
  const Text name(label.view());
  const Text number = std::to_string(version);
  Text message;
  if (version < 1 || version > 1000) {
    message = "WARNING - Unknown '" + name + "'-version: " + number;
  } else if (version == 1000) {
    message = "File with present '" + name + "'-version: " + number + "\r";
  } else if (version <= 7) {
    if (acceptOlder) return true;
    message = "WARNING - Older '" + name + "'-version: " + number;
  } else {
    message = "WARNING - Newer '" + name + "'-version: " + number;
  }
  Ui_FileIO().beep();
  return Choice_FileIO(S(message), "", "Convert", "Skip", 3) == 2;
}

bool BeginsWith(const char* text, char c) { return text[0] == c; }

void Copy(StrVar target, const char* source) { Assign_Strings(target, StrRef::FromC(source)); }

// --- the run -----------------------------------------------------------------

struct Run {
  // The old trees are owned by the run and freed by its destructor. The new trees are handed to
  // the caller by DoRun and are not freed here.
  Tree oldStim = nullptr;
  TreeNode oldStimRoot = nullptr;
  Tree oldPulsed = nullptr;
  TreeNode oldPulsedRoot = nullptr;
  Tree newStim = nullptr;
  TreeNode newStimRoot = nullptr;
  Tree newPulsed = nullptr;
  TreeNode newPulsedRoot = nullptr;
  Text label;

  ~Run() {
    Shutdown_Tree(oldStim);
    Shutdown_Tree(oldPulsed);
  }
};

// The words with which the loading of one version-8 tree reports.
struct OldTree {
  // The first two words name the tree and its root in the notebook lines of a failed load.
  const char* tree;  // "StimTree", "PulsedTree"
  const char* root;  // "StimRoot", "PulsedRoot"
  const char* defineFailure;
  bool alertOnly;    // a failed definition is alerted without a notebook line
  Tree (*define)();
};

const OldTree kOldStim = {"StimTree", "StimRoot", "Could not define StimTree: ", true, DefineStimTreeV8_Convert8to9};
const OldTree kOldPulsed = {"PulsedTree", "PulsedRoot", "Could not define PulsedTree - ", false,
                            DefinePulsedTreeV8_Convert8to9};

// The tree is defined first, then the file name is written without ending the line. A failed load
// or a null root ends that line before reporting, so the report starts on its own line. A nonzero
// result from Load_TreeFiles counts as a failure.
bool LoadOld(StrRef name, const OldTree& what, Tree& tree, TreeNode& root) {
  tree = what.define();
  if (tree == nullptr) {
    const Text message = Text(what.defineFailure) + Error_Tree;
    if (what.alertOnly) {
      OkAlert_FileIO(S(message));
    } else {
      Report(message);
    }
    return false;
  }
  Write_FileIO(name);
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  if (Load_TreeFiles(name, nullptr, tree, levels, sizes, root) != 0) {
    WriteLine_FileIO("");
    Report(Text("Error loading ") + what.tree + " - " + Error_Tree);
    return false;
  }
  if (root == nullptr) {
    WriteLine_FileIO("");
    Report(Text(what.root) + " not allocated!");
    return false;
  }
  return true;
}

// acceptOlder is false here, so versions 1 to 7 also ask before converting. The new stimulus tree
// is defined only after the old one has loaded and its version was accepted.
bool LoadStim(Run& run, StrRef name, const char* newHeap) {
  if (!LoadOld(name, kOldStim, run.oldStim, run.oldStimRoot)) {
    return false;
  }
  const int32_t version = static_cast<const StimRootV8*>(run.oldStimRoot)->version;
  WriteLine_FileIO(S(" - V" + std::to_string(version) + "..  "));
  if (!IsOldPgfVersion_Convert8to9(version, S(run.label), false)) {
    WriteLine_FileIO("  -> NOT converted ! ");
    return false;
  }
  run.newStim = Define_Tree(StrRef::FromC(newHeap), Levels_Stim, RamSizes_Stim, FileSizes_StimFile,
                            FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  if (run.newStim == nullptr) {
    OkAlert_FileIO(S(Text("Could not define StimTree: ") + Error_Tree));
    return false;
  }
  return true;
}

// --- stimulus ----------------------------------------------------------------

IncrementMode ModeOf(uint8_t oldMode, bool log, double factor) {
  // Modes 1 to 4 are kept and any other becomes 0; a logarithmic increment with a factor other
  // than 1 adds 5. For example, mode 2 with a log increment and factor 1.5 gives 7, and with
  // factor 1.0 stays 2.
  uint8_t mode = oldMode >= 1 && oldMode <= 4 ? oldMode : 0;
  if (log && factor != 1.0) mode = static_cast<uint8_t>(mode + 5);
  return static_cast<IncrementMode>(mode);
}

// Builds the stimulus channel's segment from an old segment. Sine and square segments also switch
// on lock-in for the whole stimulation and for the channel.
void FirstChannelSegment(const StimulationV8& old, const SegmentV8& o, StimulationRecord& stim,
                         StimChannelRecord& channel, StimSegmentRecord& s) {
  FillDefaultStimSegment_PgfPool(s, old.sampleInterval);
  s.voltageSource = o.isHolding ? SegmentValueSource::Holding : SegmentValueSource::Constant;
  s.storeKind = SegmentStoreKind::Stored;
  switch (o.segClass) {
    case SegmentClassV8::Ramp: s.segClass = SegmentClass::Ramp; break;
    case SegmentClassV8::ConstantNotStored:
      s.segClass = SegmentClass::Constant;
      s.storeKind = SegmentStoreKind::NotStored;
      break;
    case SegmentClassV8::Continuous: s.segClass = SegmentClass::Continuous; break;
    case SegmentClassV8::Sine: s.segClass = SegmentClass::Sine; break;
    case SegmentClassV8::Square: s.segClass = SegmentClass::Square; break;
    // Any class not listed becomes a stored constant segment.
    default: s.segClass = SegmentClass::Constant; break;
  }
  if (s.segClass == SegmentClass::Sine || s.segClass == SegmentClass::Square) {
    stim.usesLockIn = true;
    channel.sineLockIn = true;
  }
  s.voltage = o.voltage;
  s.duration = o.duration;
  s.voltageFactor = o.voltageFactor;
  s.voltageIncrement = o.voltageIncrement;
  s.durationFactor = o.durationFactor;
  s.durationSource = 0;
  if ((old.flags & ScanRates_StimFlagsV8) != 0) {
    // With ramps given by scan rates the older record keeps the rate where
    // the duration factor is and steps it by the duration increment, with no
    // factor: the same rate in every sweep as the older program computed.
    s.scanRate = o.durationFactor;
    s.durationIncrement = o.durationIncrement;
    s.durationFactor = 1.0;
  } else {
    s.scanRate = 0.0;
    s.durationIncrement = o.durationIncrement;
  }
  s.voltageIncMode = ModeOf(old.incrementMode, old.logIncrement, s.voltageFactor);
  // Computed after the scan-rate branch, so a segment whose duration factor was set to 1.0 there
  // never gets a logarithmic duration mode.
  s.durationIncMode = ModeOf(old.incrementMode, old.logIncrement, s.durationFactor);
}

// The second channel copies the timing of base, keeps only the continuous or constant class and
// the not-stored choice, and always has a fixed 0 V level.
void SecondChannelSegment(const SegmentV8& o, const StimSegmentRecord& first, StimSegmentRecord& s) {
  s = first;
  s.storeKind = SegmentStoreKind::Stored;
  s.segClass = o.segClass == SegmentClassV8::Continuous ? SegmentClass::Continuous : SegmentClass::Constant;
  if (o.segClass == SegmentClassV8::ConstantNotStored) s.storeKind = SegmentStoreKind::NotStored;
  s.voltageIncMode = IncrementMode::Increase;
  s.voltage = 0.0;
  s.voltageSource = SegmentValueSource::Constant;
  s.voltageFactor = 1.0;
  s.voltageIncrement = 0.0;
}

void CommonChannel(const StimulationV8& old, StimChannelRecord& c) {
  // Clamp mode 1 maps to 1, modes 2 and 3 map to 2, and anything else maps to 0.
  c.amplMode = old.clampMode == 1 ? 1 : (old.clampMode == 2 || old.clampMode == 3 ? 2 : 0);
  // Write codes 1 and 2 turn storing of the trace off.
  c.storeTrace = !(old.adWriteCode == 1 || old.adWriteCode == 2);
  c.ownTiming = false;
  c.holdLastSeg = old.holdingMode == 3;
  c.compressionFlags = 0;
  c.compression = 1;
  c.compressionSkip = 0;
  c.compressionOffset = 0;
  c.linkedChannel = 1;
  c.relevantXSegment = old.relevantX;
  c.relevantYSegment = old.relevantY;
  c.stimFlags = 0;
  c.breakLevel = 0.0;
  c.breakMode = 0;
}

// The inputs a version-8 stimulation recorded its first and second trace
// from; a channel beyond the interface's eight is the configured one.
int16_t FirstInput(const StimulationV8& old) {
  // Inputs 0 to 7 are taken as they are; a larger number falls back to the setup's current input.
  return old.adChannel1 <= 7 ? old.adChannel1 : Settings_Setup.CurrentIn;
}

int16_t SecondInput(const StimulationV8& old) {
  return old.adChannel2 <= 7 ? old.adChannel2 : Settings_Setup.VoltageIn;
}

void FirstChannel(const StimulationV8& old, StimChannelRecord& c) {
  FillDefaultChannel_PgfPool(c);
  CommonChannel(old, c);
  // The current-clamp modes 2 and 3 stimulate in amperes, all others in volts.
  Copy(c.dacUnit, old.clampMode == 2 || old.clampMode == 3 ? "A" : "V");
  if (old.voltageMode == 0) c.stimFlags |= Scaling_StimFlags;
  if (old.voltageMode == 1) c.stimFlags |= Scaling_StimFlags | Relative_StimFlags;
  if (old.fileTemplate) c.stimFlags |= FileTemplate_StimFlags;
  if ((old.flags & LockIn_StimFlagsV8) != 0 || old.lockInStimulus2 != 0) c.stimFlags |= LockIn_StimFlags;
  c.adcInputKind = 1;
  c.adcChannel = FirstInput(old);
  Copy(c.adcUnit, old.unit1[0] != '\0' ? old.unit1 : "A");
  // The zero segment is set only for a current trace, and only when ProgramKind_StimBase is 0.
  c.zeroSegment = BeginsWith(c.adcUnit, 'A') && ProgramKind_StimBase == 0 ? 1 : 0;
  c.holding = 0.0;
  c.leakSize = old.leakSize;
  c.leakHolding = old.leakHolding;
  c.leakAlternate = old.leakAlternate;
  c.altLeakAverage = old.leakAverageAlternating != 0;
  c.leakHoldMode = 0;
  c.leakOn = old.numberLeaks > 0;
  c.leakStoreMode = old.numberLeaks > 0 ? 1 : 0;
  c.stimOutputKind = 1;
  c.digitalBit = 0;
  // DAC channels 0 to 3 are kept; a higher one falls back to the setup's holding output.
  c.dacChannel = old.daChannel <= 3 ? old.daChannel : Settings_Setup.HoldOut;
  // Sine mode 2 when lock-in was set by the old flags or by the second lock-in stimulus, otherwise
  // 1.
  c.sineMode = (c.stimFlags & LockIn_StimFlags) != 0 ? 2 : 1;
  c.sineCycle = old.lockIn1;
  c.squareCycle = old.lockIn1;
  c.sineAmplitude = old.lockIn2;
  c.chirpParam1 = old.reversalPotential;
  c.lockInCount1 = old.lockInCyclesToSkip;
}

void SecondChannel(const StimulationV8& old, StimChannelRecord& c) {
  FillDefaultChannel_PgfPool(c);
  CommonChannel(old, c);
  Copy(c.dacUnit, "V");
  if (old.adChannelsRecorded < 2) {
    c.adcInputKind = 0;
    c.adcChannel = 0;
  } else {
    c.adcInputKind = 1;
    c.adcChannel = SecondInput(old);
  }
  Copy(c.adcUnit, old.unit2[0] != '\0' ? old.unit2 : "V");
  c.zeroSegment = 0;
  c.stimOutputKind = 0;
  c.digitalBit = 0;
  c.dacChannel = 0;
}

// Adds the first or the second channel, with one new segment for each old segment in the same
// order. If an allocation fails partway, the channel is left with the segments made so far.
// ComputeChannelIsFixed_CheckStim runs only after all segments exist.
bool AddChannel(Run& run, TreeNode stimulation, TreeNode oldStimulation, bool first) {
  const StimulationV8& old = AsStimulationV8(oldStimulation);
  TreeNode channel = Create_Tree(run.newStim, stimulation);
  if (channel == nullptr) {
    Allocation("StimChannel");
    return false;
  }
  StimChannelRecord& c = AsStimChannel(channel);
  if (first) {
    FirstChannel(old, c);
  } else {
    SecondChannel(old, c);
  }
  for (int32_t k = 1; k <= Entries_Tree(oldStimulation); ++k) {
    TreeNode segment = Create_Tree(run.newStim, channel);
    if (segment == nullptr) {
      Allocation("StimSegment");
      return false;
    }
    const SegmentV8& o = AsSegmentV8(Get_Tree(oldStimulation, k));
    if (first) {
      FirstChannelSegment(old, o, AsStimulation(stimulation), c, AsStimSegment(segment));
    } else {
      StimSegmentRecord base{};
      // The first segment starts from defaults; later segments start from this channel's own first
      // converted segment.
      if (k == 1) {
        FillDefaultStimSegment_PgfPool(base, old.sampleInterval);
      } else {
        base = AsStimSegment(Get_Tree(channel, 1));
      }
      SecondChannelSegment(o, base, AsStimSegment(segment));
    }
  }
  ComputeChannelIsFixed_CheckStim(stimulation, channel);
  return true;
}

// A trigger drives an output of its own: a channel timed by itself that
// steps to the trigger amplitude for the trigger's duration.
bool TriggerChannel(Run& run, TreeNode stimulation, TreeNode oldStimulation, int32_t i) {
  const StimulationV8& old = AsStimulationV8(oldStimulation);
  const TriggerV8& trigger = old.triggers[i];
  uint8_t kind = 0;
  int16_t dac = 0;
  int16_t bit = 0;
  const uint16_t code = trigger.codeLow;
  if (code == 16) {
    kind = static_cast<uint8_t>(Settings_Setup.TestTrigMode);
    dac = Settings_Setup.TestTrigChannel;
    bit = Settings_Setup.TestTrigBit;
  } else if (code >= 5 && code <= 12) {
    kind = 3;
    bit = static_cast<int16_t>(code - 5);
  } else if (code <= 3) {
    kind = 1;
    dac = static_cast<int16_t>(code);
  }
  TreeNode channel = Get_Tree(stimulation, i + 2);
  if (channel == nullptr) {
    if (kind == 0) return true;
    channel = Create_Tree(run.newStim, stimulation);
    if (channel == nullptr) {
      Allocation("StimChannel");
      return false;
    }
    StimChannelRecord& c = AsStimChannel(channel);
    FillDefaultChannel_PgfPool(c);
    c.storeTrace = false;
    c.adcInputKind = 0;
    c.adcChannel = 0;
    Copy(c.adcUnit, "V");
    c.zeroSegment = 0;
    c.compressionFlags = 0;
    c.compression = 1;
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    c.linkedChannel = 1;
    c.relevantXSegment = 1;
    c.relevantYSegment = 1;
  }
  StimChannelRecord& c = AsStimChannel(channel);
  c.amplMode = 0;
  c.holdLastSeg = false;
  c.stimFlags = 0;
  c.stimOutputKind = kind;
  c.dacChannel = dac;
  c.digitalBit = bit;
  Copy(c.dacUnit, "V");
  c.ownTiming = true;
  // Removes the segments the channel got as a copy of the old segment list, from the highest index
  // down, skipping indices that have none.
  for (int32_t k = Entries_Tree(oldStimulation); k >= 1; --k) {
    TreeNode segment = Get_Tree(channel, k);
    if (segment != nullptr) Delete_Tree(run.newStim, segment);
  }
  int32_t first = 0;
  int32_t points = 0;
  GetSegmentIndex_StimDecodeV8(1, oldStimulation, trigger.segment, first, points);
  const double interval = old.sampleInterval;
  // Three segments follow: a delay up to the trigger (the trigger segment's first point times the
  // interval, plus the trigger time), the pulse, and one sample back at 0. For example, first 100
  // with a 1e-4 s interval and a 0.002 s time gives 0.012 s.
  const double durations[3] = {first * interval + trigger.time, trigger.duration, interval};
  for (int32_t k = 0; k < 3; ++k) {
    TreeNode segment = Create_Tree(run.newStim, channel);
    if (segment == nullptr) {
      Allocation("StimSegment");
      return false;
    }
    StimSegmentRecord& s = AsStimSegment(segment);
    FillDefaultStimSegment_PgfPool(s, interval);
    s.duration = durations[k];
    if (k == 1) s.voltage = trigger.amplitude;
    if (k == 2) s.voltage = 0.0;
  }
  return true;
}

bool ConvertStimulation(Run& run, TreeNode oldStimulation) {
  CursorGuard_TreeHooks cursor;
  Ui_TreeHooks().showWait();
  // Not const, because the trigger count is written back into the old record below.
  StimulationV8& old = AsStimulationV8(oldStimulation);
  TreeNode stimulation = Create_Tree(run.newStim, run.newStimRoot);
  if (stimulation == nullptr) {
    Allocation("Stimulus");
    return false;
  }
  StimulationRecord& s = AsStimulation(stimulation);
  FillDefaultStimulation_PgfPool(s, StrRef::FromC(old.entryName));
  Copy(s.fileName, old.fileName);
  s.sampleInterval = old.sampleInterval;
  s.sweepInterval = old.sweepInterval;
  s.leakDelay = old.leakDelay;
  s.filterFactor = old.keptReal;
  s.numberSweeps = old.numberSweeps;
  s.numberLeaks = old.numberLeaks;
  s.averages = 0;
  // With triggers in use, the data start follows the first trigger's segment and time.
  if (TriggersInUse_StimDecodeV8(old) > 0) {
    s.dataStartSegment = old.triggers[0].segment;
    s.dataStartTime = old.triggers[0].time;
  }
  s.triggerMode = old.triggerMode;
  s.useScanRates = (old.flags & ScanRates_StimFlagsV8) != 0;
  s.noStartWait = old.noWaitFirst;
  s.actualAdcChannels = old.adChannelsSampled;
  s.actualDacChannels = old.daChannelsUsed;
  // A record with no sampled count takes its counts from the decoded channels and from the
  // recorded count.
  if (old.adChannelsSampled == 0) {
    s.actualDacChannels = GetAdcChannels_StimDecodeV8(old);
    s.actualAdcChannels = old.adChannelsRecorded;
  }
  if (!AddChannel(run, stimulation, oldStimulation, true)) return false;
  if (old.adChannelsRecorded >= 2 && !AddChannel(run, stimulation, oldStimulation, false)) return false;
  // Only two trigger outputs survive: channels 2 and 3 are all that is left
  // beside the stimulus channel and its second trace.
  old.numberTriggers = static_cast<int16_t>(std::min(TriggersInUse_StimDecodeV8(old), 2));
  for (int32_t i = 0; i < old.numberTriggers; ++i) {
    if (!TriggerChannel(run, stimulation, oldStimulation, i)) return false;
  }
  return true;
}

// Stimulations are converted in the old order and the run stops at the first failure. This keeps
// old stimulus number k pointing at new stimulation k, which ConvertSweep, FixHoldings and
// FixPageWidths rely on.
bool ConvertStimRoot(Run& run) {
  run.newStimRoot = Create_Tree(run.newStim, nullptr);
  if (run.newStimRoot == nullptr) {
    Allocation("StimRoot");
    return false;
  }
  FillDefaultRoot_PgfPool(run.newStimRoot);
  for (int32_t k = 1; k <= Entries_Tree(run.oldStimRoot); ++k) {
    if (!ConvertStimulation(run, Get_Tree(run.oldStimRoot, k))) return false;
  }
  return true;
}

// --- pulsed ------------------------------------------------------------------

struct TraceContext {
  const PulsedSeriesV8* series;
  const PulsedSweepV8* sweep;
  // Null when the sweep names no stimulus number of 1 or more.
  TreeNode oldStimulation;  // may be null
};

// An empty unit gets only the fallback unit, with no label and no data kind. A unit starting with
// 'A' or 'V' also sets the label and ORs in the monitor kind; any other unit sets only the unit.
void NameByUnit(PulsedTrace& t, const char* unit, const char* fallback) {
  if (unit[0] == '\0') {
    Copy(t.yUnit, fallback);
    return;
  }
  Copy(t.yUnit, unit);
  if (unit[0] == 'A') {
    Copy(t.label, "Current");
    t.dataKind |= CurrentMon_DataKind;
  } else if (unit[0] == 'V') {
    Copy(t.label, "Voltage");
    t.dataKind |= VoltageMon_DataKind;
  }
}

// Sets the fields every trace role shares. It assigns dataKind rather than ORing into it, so it
// must run before NameByUnit or the leak flag adds bits. Without a stimulation the time axis
// interval is 0.
void CommonTrace(const TraceContext& x, PulsedTrace& t, int64_t offset) {
  const PulsedSeriesV8& se = *x.series;
  const PulsedSweepV8& sw = *x.sweep;
  const StimulationV8* stim = x.oldStimulation ? &AsStimulationV8(x.oldStimulation) : nullptr;
  // A damaged record may place a trace beyond any file; it is then found
  // past the end when its samples are loaded.
  t.dataOffset = static_cast<int32_t>(std::min<int64_t>(int64_t{sw.dataOffset} + offset, INT32_MAX));
  t.dataPoints = sw.dataPoints;
  t.averageCount = sw.averageCount;
  t.dataKind = (sw.flags & LittleEndian_SweepFlagsV8) != 0 ? LittleEndian_DataKind : 0;
  t.recordingMode = se.recordingMode;
  t.amplIndex = 1;
  t.dataFormat = (sw.flags & FormatValid_SweepFlagsV8) != 0 ? sw.dataFormat : 0;
  t.traceCode = 1;
  t.dataFactor = 1.0;
  t.integerOffset = 0.0;
  t.timeOffset = 0.0;
  t.zeroOffset = 0.0;
  Copy(t.yUnit, "V");
  t.xInterval = stim ? stim->sampleInterval : 0.0;
  t.xStart = t.xInterval * DataDelay_StimDecodeV8(1, x.oldStimulation);
  Copy(t.xUnit, "s");
  t.yOffset = 0.0;
  t.bandwidth = 1000000.0;
  t.pipetteResistance = se.pipetteResistance;
  t.cellPotential = se.cellPotential;
  // For program kind 2, the seal resistance slot carries the pipette pressure, which is why
  // ConvertSeries skips its pressure parameter for that kind.
  t.sealResistance = ProgramKind_StimBase == 2 ? se.pipettePressure : se.sealResistance;
  t.cSlow = sw.cSlow;
  t.gSeries = sw.gSeries;
  t.rsValue = sw.rsValue;
  t.membraneConductance = sw.mConductance;
  t.valueA = t.valueB = t.valueC = 0.0;
  t.adcMode = 1;
  t.daChannel = 1;
  t.adChannel = 1;
  t.traceWordA = 0;
  t.intSolution = se.intSolution;
  t.extSolution = se.extSolution;
}

void FinishTrace(PulsedTrace& t) {
  // The range is a full 16-bit signed span scaled by the factor; for example, a factor of 1e-12
  // gives 3.2768e-8.
  t.yRange = 32768.0 * t.dataFactor;
  t.scaleFactor = t.dataFactor;
  t.scaleOffset = 0.0;
}

enum class TraceRole : uint8_t { First, Second, Photo, Leak };

// Each old sweep's data lies in the file as the first trace, then the leak trace, then the second
// trace, then the photo trace. A block is absent when its trace is not stored, and each block is 2
// times dataPoints long. For example, with 1000 points and leak and second traces stored, they
// start at offset +0, +2000, +4000 and +6000.
bool AddTrace(Run& run, TreeNode sweep, const TraceContext& x, TraceRole role, TreeNode& made) {
  TreeNode trace = nullptr;
  if (!AddTrace_TreeTools(run.newPulsed, sweep, trace, 0) || trace == nullptr) {
    Allocation("PulsedTrace");
    return false;
  }
  made = trace;
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  const PulsedSweepV8& sw = *x.sweep;
  const int64_t block = 2LL * sw.dataPoints;
  const int64_t leakBlock = sw.leakStored ? block : 0;
  const int64_t secondBlock = sw.secondStored ? block : 0;
  const StimulationV8* stim = x.oldStimulation ? &AsStimulationV8(x.oldStimulation) : nullptr;
  const int16_t sampled = stim ? stim->adChannelsSampled : 0;
  switch (role) {
    case TraceRole::First:
      CommonTrace(x, t, 0);
      t.dataFactor = sw.dataFactor1;
      t.zeroOffset = sw.zeroOffset;
      t.bandwidth = x.series->bandwidth;
      NameByUnit(t, x.series->yUnit1, "A");
      if (stim != nullptr) t.sourceNumber = FirstInput(*stim);
      if (sw.leakStored) {
        t.leakTraces = 1;
        // The leak count points past the second and photo traces, matching ConvertSweep, which
        // adds the leak trace after both.
        t.leakCount = t.traceCount + 1 + (sw.secondStored ? 1 : 0) + (sw.photoPoints > 0 ? 1 : 0);
      }
      break;
    case TraceRole::Leak:
      CommonTrace(x, t, block);
      Copy(t.label, "Leak_1");
      t.dataKind |= Leak_DataKind;
      t.dataFactor = sw.dataFactor1;
      t.averageCount = static_cast<int32_t>(
          std::clamp<int64_t>(int64_t{sw.averageCount} * (stim ? stim->numberLeaks : 0), INT32_MIN, INT32_MAX));
      Copy(t.yUnit, x.series->yUnit1[0] != '\0' ? x.series->yUnit1 : "A");
      t.leakCount = 1;
      t.leakTraces = 0;
      t.bandwidth = x.series->bandwidth;
      if (stim != nullptr) t.sourceNumber = FirstInput(*stim);
      break;
    case TraceRole::Second:
      CommonTrace(x, t, block + leakBlock);
      t.adChannel = 2;
      if (stim != nullptr) t.sourceNumber = SecondInput(*stim);
      t.dataFactor = sw.dataFactor2;
      // The second trace is shifted by one slot of the multiplexed sampling, and the photo trace
      // by two. For example, a 1e-4 s interval with 2 sampled channels shifts the second trace by
      // 5e-5 s.
      if (sampled > 0) t.timeOffset = t.xInterval / sampled;
      NameByUnit(t, x.series->yUnit2, "V");
      break;
    case TraceRole::Photo:
      CommonTrace(x, t, block + leakBlock + secondBlock);
      Copy(t.label, "Photo");
      t.dataPoints = sw.photoPoints;
      t.dataFormat = 2;
      if (sampled > 0) t.timeOffset = 2.0 * t.xInterval / sampled;
      break;
  }
  FinishTrace(t);
  // Overrides the 16-bit range that FinishTrace set for the photo trace.
  if (role == TraceRole::Photo) t.yRange = 10.24 * t.dataFactor;
  return true;
}

TreeNode OldStimulationOf(const Run& run, int32_t stimulusNumber) {
  return stimulusNumber >= 1 ? Get_Tree(run.oldStimRoot, stimulusNumber) : nullptr;
}

// Traces are added to the tree in the order First, Second, Photo, Leak, which is not their file
// order. Their kinds are assigned only once all of the sweep's traces exist. At most four are
// made, one for each role.
bool ConvertSweep(Run& run, TreeNode series, TreeNode oldSeries, TreeNode oldSweep) {
  const PulsedSeriesV8& se = AsSeriesV8(oldSeries);
  const PulsedSweepV8& sw = AsSweepV8(oldSweep);
  TreeNode sweep = nullptr;
  if (!AddSweep_TreeTools(run.newPulsed, series, sweep, sw.sweepCount) || sweep == nullptr) {
    Allocation("PulsedSweep");
    return false;
  }
  PulsedSweep& w = *static_cast<PulsedSweep*>(sweep);
  if (sw.label[0] != '\0') Copy(w.label, sw.label);
  w.stimIndex = sw.stimulusNumber;
  w.sweepCount = sw.sweepCount;
  w.time = sw.time;
  w.timer = sw.timer;
  w.userParams[0] = sw.userValue1;
  w.userParams[1] = sw.userValue2;
  w.temperature = se.temperature;
  w.memoryReal = se.sweepMemoryReal;
  const TraceContext x{&se, &sw, OldStimulationOf(run, sw.stimulusNumber)};
  // This relies on the new stimulations keeping the old numbering.
  TreeNode stimulation = sw.stimulusNumber >= 1 ? Get_Tree(run.newStimRoot, sw.stimulusNumber) : nullptr;
  TreeNode made[4] = {};
  int32_t count = 0;
  if (!AddTrace(run, sweep, x, TraceRole::First, made[count++])) return false;
  if (sw.secondStored && !AddTrace(run, sweep, x, TraceRole::Second, made[count++])) return false;
  if (sw.photoPoints > 0 && !AddTrace(run, sweep, x, TraceRole::Photo, made[count++])) return false;
  if (sw.leakStored && !AddTrace(run, sweep, x, TraceRole::Leak, made[count++])) return false;
  for (int32_t k = 0; k < count; ++k) Neighbours_FileIO().assignTraceKind(series, sweep, made[k], stimulation);
  return true;
}

void SetParam(PulsedSeries& s, int32_t k, const char* name, const char* unit, double value) {
  Copy(s.seriesDescriptors[k].name, name);
  Copy(s.seriesDescriptors[k].unit, unit);
  s.seriesParams[k] = value;
}

// The series label and its sweep count come from the stimulation of its first sweep, if it has
// one. Parameters 2 and 3 are written only when their values are positive.
bool ConvertSeries(Run& run, TreeNode group, TreeNode oldSeries) {
  const PulsedSeriesV8& o = AsSeriesV8(oldSeries);
  TreeNode series = nullptr;
  if (!AddSeries_TreeTools(run.newPulsed, group, series, 0) || series == nullptr) {
    Allocation("PulsedSeries");
    return false;
  }
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  TreeNode firstSweep = Get_Tree(oldSeries, 1);
  TreeNode stim = firstSweep ? OldStimulationOf(run, AsSweepV8(firstSweep).stimulusNumber) : nullptr;
  if (stim != nullptr) {
    Copy(s.label, AsStimulationV8(stim).entryName);
    s.numberOfSweeps = AsStimulationV8(stim).numberSweeps;
  }
  Copy(s.comment, o.comment);
  s.time = o.time;
  SetParam(s, 0, o.param1Name, o.param1Unit, o.param1Value);
  SetParam(s, 1, o.param2Name, o.param2Unit, o.param2Value);
  if (o.backgroundNoise > 0.0) SetParam(s, 2, "BackgroundNoise", "A", o.backgroundNoise);
  if (o.pipettePressure > 0.0 && ProgramKind_StimBase < 2) SetParam(s, 3, "PipettePressure", "cm", o.pipettePressure);
  std::copy(std::begin(o.lockInReals), std::end(o.lockInReals), s.lockIn.values);
  s.lockIn.flags[0] = o.lockInFlag1 != 0;
  s.lockIn.flags[1] = o.lockInFlag2 != 0;
  // The state rides in the series record, as in older current files, until
  // the data file moves it into the amplifier-state tree.
  s.amplState = o.amplState;
  s.embeddedStateFlag = 1;
  for (int32_t k = 1; k <= Entries_Tree(oldSeries); ++k) {
    if (!ConvertSweep(run, series, oldSeries, Get_Tree(oldSeries, k))) return false;
  }
  return true;
}

// The new root is stamped with version 1000, the one IsOldVersion reports as present. Groups keep
// their experiment numbers and the old order.
bool ConvertPulsed(Run& run) {
  run.newPulsedRoot = Create_Tree(run.newPulsed, nullptr);
  if (run.newPulsedRoot == nullptr) {
    Allocation("PulsedRoot");
    return false;
  }
  const PulsedRootV8& o = AsRootV8(run.oldPulsedRoot);
  PulsedRoot& r = *static_cast<PulsedRoot*>(run.newPulsedRoot);
  r.mark = 0;
  r.version = 1000;
  Copy(r.programVersion, o.programVersion);
  Copy(r.rootNote, o.rootNote);
  Copy(r.rootText, o.rootText);
  r.startTime = o.startTime;
  r.maxSamplePoints = State_StimBase.maxSamplePoints;
  for (int32_t g = 1; g <= Entries_Tree(run.oldPulsedRoot); ++g) {
    TreeNode oldGroup = Get_Tree(run.oldPulsedRoot, g);
    TreeNode group = nullptr;
    if (!AddGroup_TreeTools(run.newPulsed, run.newPulsedRoot, group, AsGroupV8(oldGroup).experimentNumber, 0) ||
        group == nullptr) {
      Allocation("PulsedGroup");
      return false;
    }
    Copy(static_cast<PulsedGroup*>(group)->label, AsGroupV8(oldGroup).label);
    Copy(static_cast<PulsedGroup*>(group)->text, AsGroupV8(oldGroup).text);
    for (int32_t k = 1; k <= Entries_Tree(oldGroup); ++k) {
      if (!ConvertSeries(run, group, Get_Tree(oldGroup, k))) return false;
    }
  }
  return true;
}

// The old format kept the holding with the series; the current one keeps it
// with the stimulus channel, so the last series that used a stimulation decides.
void FixHoldings(Run& run) {
  for (int32_t g = 1; g <= Entries_Tree(run.oldPulsedRoot); ++g) {
    TreeNode group = Get_Tree(run.oldPulsedRoot, g);
    for (int32_t k = 1; k <= Entries_Tree(group); ++k) {
      TreeNode series = Get_Tree(group, k);
      TreeNode sweep = Get_Tree(series, 1);
      if (sweep == nullptr) continue;
      TreeNode stimulation = Get_Tree(run.newStimRoot, AsSweepV8(sweep).stimulusNumber);
      if (AsSweepV8(sweep).stimulusNumber < 1 || stimulation == nullptr) continue;
      const double holding = SeriesHolding_StimDecodeV8(AsSeriesV8(series));
      for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
        StimChannelRecord& channel = AsStimChannel(Get_Tree(stimulation, c));
        if (BeginsWith(channel.adcUnit, 'A')) channel.holding = holding;
      }
    }
  }
}

// Runs on the new trees after the stimulations are complete, and reads the new sweep's stimulus
// index.
void FixPageWidths(Run& run) {
  CursorGuard_TreeHooks cursor;
  Ui_TreeHooks().showWait();
  for (int32_t g = 1; g <= Entries_Tree(run.newPulsedRoot); ++g) {
    TreeNode group = Get_Tree(run.newPulsedRoot, g);
    for (int32_t k = 1; k <= Entries_Tree(group); ++k) {
      TreeNode series = Get_Tree(group, k);
      TreeNode sweep = Get_Tree(series, 1);
      if (sweep == nullptr) continue;
      const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
      TreeNode stimulation = index >= 1 ? Get_Tree(run.newStimRoot, index) : nullptr;
      if (stimulation != nullptr) static_cast<PulsedSeries*>(series)->pageWidth = PageWidth_StimDecode(stimulation);
    }
  }
}

// The old file is renamed to its kept name first, and the new tree is then stored under the
// original name. A failed rename stores nothing and leaves the old file as it was.
bool KeepAndStore(StrRef name, Tree tree) {
  char kept[256] = {};
  KeptName_Convert8to9(name, kept);
  if (!Rename_IOFiles(name, kept)) {
    char words[128] = {};
    Message_IOFiles(GetError_IOFiles(), words);
    Report(Text("Error renaming file - ") + words);
    return false;
  }
  if (Store_TreeFiles(name, nullptr, tree, false) != 0) {
    Report(Text("Error storing file - ") + Error_Tree);
    return false;
  }
  return true;
}

// The outputs are cleared first. They receive whatever new trees were built even when a step
// fails, so the caller owns those trees in every case. The pulsed tree is converted only after the
// stimulus tree, because its sweeps look up the new stimulations. Without keepOldFiles nothing is
// written to disk. The stimulus file is stored before the pulsed one, so a failing pulsed store
// leaves the stimulus file already replaced.
bool DoRun(StrRef pgfName, StrRef pulName, bool withPulsed, const char* stimHeap, const char* label,
           Tree& stimTree, TreeNode& stimRoot, Tree* pulsedTree, TreeNode* pulsedRoot, bool keepOldFiles) {
  CursorGuard_TreeHooks cursor;
  stimTree = nullptr;
  stimRoot = nullptr;
  if (pulsedTree != nullptr) *pulsedTree = nullptr;
  if (pulsedRoot != nullptr) *pulsedRoot = nullptr;
  Ui_TreeHooks().showWait();
  Run run;
  run.label = label;
  bool ok = LoadStim(run, pgfName, stimHeap) && ConvertStimRoot(run);
  if (ok && withPulsed) {
    ok = LoadOld(pulName, kOldPulsed, run.oldPulsed, run.oldPulsedRoot);
    if (ok) {
      WriteLine_FileIO(S(" - V" + std::to_string(AsRootV8(run.oldPulsedRoot).version) + "..  "));
      run.newPulsed = Define_Tree("NewPulsedBuf.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                                  FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
      if (run.newPulsed == nullptr) {
        Report(Text("Could not define PulsedTree - ") + Error_Tree);
        ok = false;
      }
    }
    ok = ok && ConvertPulsed(run);
    if (ok) {
      FixHoldings(run);
      FixPageWidths(run);
    }
  }
  if (ok && keepOldFiles) {
    ok = KeepAndStore(pgfName, run.newStim) && (!withPulsed || KeepAndStore(pulName, run.newPulsed));
  }
  stimTree = run.newStim;
  stimRoot = run.newStimRoot;
  if (pulsedTree != nullptr) *pulsedTree = run.newPulsed;
  if (pulsedRoot != nullptr) *pulsedRoot = run.newPulsedRoot;
  if (ok) WriteLine_FileIO("  successfully converted ! ");
  return ok;
}

}  // namespace

bool IsOldPgfVersion_Convert8to9(int32_t version, StrRef label, bool acceptOlder) {
  return IsOldVersion(version, label, acceptOlder);
}

bool IsOldPulVersion_Convert8to9(int32_t version, StrRef label, bool acceptOlder) {
  return IsOldVersion(version, label, acceptOlder);
}

bool Pgf_Convert8to9(StrRef pgfName, Tree& stimTree, TreeNode& stimRoot, bool keepOldFiles) {
  return DoRun(pgfName, StrRef(), false, "NewPoolBuf.VX", "PGF", stimTree, stimRoot, nullptr, nullptr, keepOldFiles);
}

bool PulAndPgf_Convert8to9(StrRef pgfName, StrRef pulName, Tree& stimTree, TreeNode& stimRoot, Tree& pulsedTree,
                           TreeNode& pulsedRoot, bool keepOldFiles) {
  return DoRun(pgfName, pulName, true, "NewStimBuf.VX", "Stim", stimTree, stimRoot, &pulsedTree, &pulsedRoot,
               keepOldFiles);
}

void InitOldModules_Convert8to9() {
  InitModule_PulsedV8();
  InitModule_PulsedFileV8();
  InitModule_StimV8();
  InitModule_StimFileV8();
}

Tree DefinePulsedTreeV8_Convert8to9() {
  return Define_Tree("OldPulsedBuf.VX", Levels_PulsedV8, RamSizes_PulsedV8, FileSizes_PulsedFileV8,
                     FileToRam_PulsedFileV8, RamToFile_PulsedFileV8, RecordInit_PulsedFile);
}

Tree DefineStimTreeV8_Convert8to9() {
  return Define_Tree("OldStimBuf.VX", Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8, FileToRam_StimFileV8,
                     RamToFile_StimFileV8, RecordInit_StimFile);
}

void KeptName_Convert8to9(StrRef name, StrVar kept) {
  const std::string_view full = name.view();
  const std::size_t slash = full.find_last_of('/');
  const std::size_t dot = full.find_last_of('.');
  Text result;
  // With no dot in the last path part, "_v8." is appended. Otherwise "_v8" goes before the
  // extension, which is cut to 15 characters. For example, "/d/run.pgf" gives "/d/run_v8.pgf" and
  // "/d.x/run" gives "/d.x/run_v8.".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    result = Text(full) + "_v8.";
  } else {
    result = Text(full.substr(0, dot)) + "_v8." + Text(full.substr(dot + 1, 15));
  }
  Assign_Strings(kept, S(result));
}
