/*
 * Turns the current pulsed tree and its stimulus tree into version-8 records: a root, groups,
 * series and sweeps in one tree, and version-8 stimulations with their segments in another. The
 * caller must go in order: the root first, then each group under it, then each series under its
 * group, then that series' sweeps. Converting a series reads its first sweep's selected traces and
 * the stimulation they refer to, and builds one version-8 stimulation. Its sweeps then point at
 * that stimulation. The series step also sets the shared flag telling whether a second trace goes
 * along. Failures report through ErrorMessage_ExpTarvoV8, and notes about lost detail go out as
 * alert lines.
 */
#include "datafile/Convert9to8.h"

#include "base/Strings.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/PulsedV8.h"
#include "datafile/StimTreeMin.h"
#include "datafile/StimV8.h"
#include "datafile/FileIOHooks.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

using namespace StimMin;

// Set by ConvertPulsedSeries_Convert9to8: it is cleared on entry and becomes true only once the
// whole series, with its stimulation, has converted with a usable second trace.
bool SecondTrace_Convert9to8 = false;
// When non-null, StimulationOf looks stimulations up under this root instead of the one held in
// State_StimBase.
TreeNode StimSource_Convert9to8 = nullptr;

namespace {

// The longest continuous first segment the older program takes as such.
constexpr double kLongestFirstContinuous = 16000.0;

void Copy(StrVar target, const char* source) { Assign_Strings(target, StrRef::FromC(source)); }

void Fail(const char* message) { ErrorMessage_ExpTarvoV8(StrRef::FromC(message), false, false); }

PulsedTrace* TraceOf(TreeNode node) { return static_cast<PulsedTrace*>(node); }

TreeNode FirstTrace(TreeNode sweep) {
  // Settings_Setup.ExpTrace1 is a trace count handed to the hook, which maps it to a trace node of
  // this sweep.
  return Hooks_ExpTarvoV8Now().traceCountToTrace(sweep, Settings_Setup.ExpTrace1);
}

TreeNode SecondTrace(TreeNode sweep) {
  // An ExpTrace2 of zero means no second trace is wanted. A trace that has the leak data-kind bit
  // set is also rejected, so a leak trace is never exported as the second channel.
  if (Settings_Setup.ExpTrace2 == 0) return nullptr;
  TreeNode trace = Hooks_ExpTarvoV8Now().traceCountToTrace(sweep, Settings_Setup.ExpTrace2);
  if (trace == nullptr || (TraceOf(trace)->dataKind & Leak_DataKind) != 0) return nullptr;
  return trace;
}

TreeNode StimulationOf(TreeNode sweep) {
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  // The sweep's stimIndex is a 1-based entry under the stimulus root, so an index below 1 yields
  // null rather than a lookup.
  TreeNode root = StimSource_Convert9to8 != nullptr ? StimSource_Convert9to8 : State_StimBase.handle.stimRoot;
  return root != nullptr && index >= 1 ? Get_Tree(root, index) : nullptr;
}

// One increment mode for the whole stimulation: the first segment that
// changes from sweep to sweep offers its mode; a second, different offer is
// reported and ignored.
void FoldIncrementModes(TreeNode channel, StimulationV8& s) {
  // When no segment has a nonzero increment, mode stays 0 and the result is plain mode 0 with no
  // log flag.
  bool chosen = false;
  int32_t mode = 0;
  for (int32_t k = 1; k <= Entries_Tree(channel); ++k) {
    const StimSegmentRecord& seg = AsStimSegment(Get_Tree(channel, k));
    const int32_t v = static_cast<int32_t>(seg.voltageIncMode);
    const int32_t d = static_cast<int32_t>(seg.durationIncMode);
    int32_t offer = -1;
    // After a mode is chosen, a segment whose voltage mode equals it skips this branch and may
    // still offer a differing duration mode below. Segments with both increments zero offer
    // nothing.
    if (seg.voltageIncrement != 0.0 && (!chosen || v != mode)) {
      // When both increments are nonzero and their modes differ, the voltage mode wins and the
      // loss is reported.
      if (seg.durationIncrement != 0.0 && d != v) {
        WriteAlertLine_FileIO("V8 format does not support different increment modes for ");
        WriteAlertLine_FileIO("voltage and duration: converted using voltage increment mode.");
      }
      offer = v;
    } else if (seg.durationIncrement != 0.0 && (!chosen || d != mode)) {
      offer = d;
    }
    if (offer < 0) continue;
    if (!chosen) {
      chosen = true;
      mode = offer;
      continue;
    }
    WriteAlertLine_FileIO("V8 format does not support different increment modes in ");
    WriteAlertLine_FileIO("different segments: converted using first increment mode.");
    // The scan stops at the first conflicting offer, so later segments are not examined.
    break;
  }
  s.logIncrement = false;
  // Modes 5 to 9 fold onto 0 to 4 with the log flag set. For example, mode 7 becomes incrementMode
  // 2 with logIncrement true. Anything outside 0 to 9 falls back to 0.
  if (mode >= 0 && mode <= 4) {
    s.incrementMode = static_cast<uint8_t>(mode);
  } else if (mode >= 5 && mode <= 9) {
    s.incrementMode = static_cast<uint8_t>(mode - 5);
    s.logIncrement = true;
  } else {
    s.incrementMode = 0;
    WriteAlertLine_FileIO("Unsupported increment mode: changed to \"Increase\". ");
  }
}

SegmentClassV8 ClassOf(const StimSegmentRecord& seg, StimulationV8& s) {
  switch (seg.segClass) {
    case SegmentClass::Constant:
      // A current constant segment keeps its "stored" distinction through two separate version-8
      // classes.
      return seg.storeKind == SegmentStoreKind::Stored ? SegmentClassV8::Constant : SegmentClassV8::ConstantNotStored;
    case SegmentClass::Ramp: return SegmentClassV8::Ramp;
    case SegmentClass::Continuous:
      // This records on the stimulation that a continuous segment occurred, as a side effect of
      // classifying.
      s.hasContinuous = true;
      return SegmentClassV8::Continuous;
    case SegmentClass::Sine: return SegmentClassV8::Sine;
    case SegmentClass::Square: return SegmentClassV8::Square;
  }
  // Reached only for a segment class the switch does not list.
  return SegmentClassV8::Constant;
}

bool AddSegment(Tree stimTree, TreeNode stimulationV8, const SegmentV8& value) {
  // The new segment is appended as the last child of the version-8 stimulation, so segments keep
  // their source order.
  TreeNode node = Create_Tree(stimTree, stimulationV8);
  if (node == nullptr) {
    Fail("could not create stimulation segment");
    return false;
  }
  AsSegmentV8(node) = value;
  return true;
}

bool ConvertSegments(Tree stimTree, TreeNode stimulation, TreeNode channel, TreeNode stimulationV8) {
  // ClassOf writes hasContinuous into s while segments are converted. s.sampleInterval must
  // already be set, because the split test reads it.
  StimulationV8& s = AsStimulationV8(stimulationV8);
  const bool scanRates = AsStimulation(stimulation).useScanRates;
  for (int32_t k = 1; k <= Entries_Tree(channel); ++k) {
    TreeNode node = Get_Tree(channel, k);
    if (node == nullptr) {
      Fail("could not get stimulation segment");
      return false;
    }
    const StimSegmentRecord& seg = AsStimSegment(node);
    SegmentV8 v{};
    v.segClass = ClassOf(seg, s);
    v.isHolding = seg.voltageSource == SegmentValueSource::Holding;
    v.voltage = seg.voltage;
    v.duration = seg.duration;
    v.voltageFactor = seg.voltageFactor;
    v.voltageIncrement = seg.voltageIncrement;
    // The older record holds a ramp's scan rate in the duration factor's
    // place; its rate steps by the duration increment without a factor.
    v.durationFactor = scanRates ? seg.scanRate : seg.durationFactor;
    v.durationIncrement = seg.durationIncrement;
    SegmentV8 rest{};
    bool split = false;
    // Only a continuous first segment gets this treatment, and only when the sample interval is
    // positive. It is always relabelled as constant, whether split or not.
    if (k == 1 && v.segClass == SegmentClassV8::Continuous && s.sampleInterval > 0.0) {
      const double intervals = std::trunc(seg.duration / s.sampleInterval);
      if (intervals > kLongestFirstContinuous) {
        // The older program cannot start with a long continuous segment: a
        // constant head of the longest length it takes, then the remainder
        // as the continuous segment, adding up to the full duration.
        split = true;
        rest = v;
        // For example, with a sample interval of 0.0001 s and a duration of 2 s there are 20000
        // intervals. The head then gets 1.6 s and the continuous rest gets 0.4 s, keeping the
        // original increment and factor.
        v.duration = kLongestFirstContinuous * s.sampleInterval;
        v.durationIncrement = 0.0;
        v.durationFactor = 1.0;
        rest.duration = seg.duration - v.duration;
      }
      v.segClass = SegmentClassV8::Constant;
    }
    if (!AddSegment(stimTree, stimulationV8, v)) return false;
    // The rest is added directly after the head, so the pair stays adjacent in segment order.
    if (split && !AddSegment(stimTree, stimulationV8, rest)) return false;
  }
  return true;
}

// Version-8 text fields are shorter than ours: the text is cut to fit and
// always ends with a NUL.
void CopyUnit(char* target, std::size_t size, const char* source) {
  // size must be at least 1. At most size-1 bytes are copied and the zeroed buffer supplies the
  // terminator. For example, a size of 8 keeps the first 7 characters.
  std::memset(target, 0, size);
  std::memcpy(target, source, strnlen(source, size - 1));
}

bool BuildStimulation(TreeNode stimulation, TreeNode firstTrace, TreeNode secondTrace, Tree stimTree,
                      TreeNode stimRoot, TreeNode& stimulationV8) {
  const PulsedTrace& first = *TraceOf(firstTrace);
  // Both channel lookups happen before the record is created, so a missing channel leaves stimTree
  // untouched. Later failures leave the created record in stimTree.
  TreeNode d = GetTraceDASource_StimDecode(first, stimulation);
  if (d == nullptr) {
    Fail("could not get LINK channel");
    return false;
  }
  TreeNode a = GetTraceADSource_StimDecode(first, stimulation);
  if (a == nullptr) {
    Fail("could not get source channel");
    return false;
  }
  stimulationV8 = Create_Tree(stimTree, stimRoot);
  if (stimulationV8 == nullptr) {
    Fail("could not create stimulation record");
    return false;
  }
  const StimulationRecord& cur = AsStimulation(stimulation);
  const StimChannelRecord& dc = AsStimChannel(d);
  const StimChannelRecord& ac = AsStimChannel(a);
  StimulationV8& s = AsStimulationV8(stimulationV8);
  CopyUnit(s.fileName, sizeof s.fileName, cur.fileName);
  CopyUnit(s.entryName, sizeof s.entryName, cur.entryName);
  // The sample interval comes from the first trace's X interval, not from the stimulation.
  // ConvertSegments relies on it for the long-continuous split.
  s.sampleInterval = first.xInterval;
  // A zero filter factor is written as 5.0.
  s.keptReal = cur.filterFactor != 0.0 ? cur.filterFactor : 5.0;
  s.sweepInterval = cur.sweepInterval;
  s.numberSweeps = cur.numberSweeps;
  s.reserved56 = 1;
  Copy(s.reservedName, "NIL");
  s.numberLeaks = cur.numberLeaks;
  s.leakSize = dc.leakSize;
  s.leakHolding = dc.leakHolding;
  s.leakAlternate = dc.leakAlternate;
  s.leakAverageAlternating = dc.altLeakAverage ? 1 : 0;
  s.leakDelay = cur.leakDelay;
  s.relevantX = static_cast<int16_t>(ac.relevantXSegment);
  s.relevantY = static_cast<int16_t>(ac.relevantYSegment);
  s.adWriteCode = ac.storeTrace ? 1 : 0;
  FoldIncrementModes(d, s);
  s.adChannelsRecorded = secondTrace != nullptr ? 2 : 1;
  s.maxSweepPoints = MaxSweepPoints_StimDecode(stimulation);
  s.pageWidthPoints =
      cur.sampleInterval > 0.0 ? static_cast<int32_t>(std::llround(PageWidth_StimDecode(stimulation) / cur.sampleInterval)) : 0;
  // Scaling with relative gives mode 1, scaling alone gives 0, and no scaling gives 2.
  if ((dc.stimFlags & Scaling_StimFlags) != 0) {
    s.voltageMode = (dc.stimFlags & Relative_StimFlags) != 0 ? 1 : 0;
  } else {
    s.voltageMode = 2;
  }
  s.daChannel = dc.dacChannel;
  s.adChannel1 = ac.adcChannel;
  CopyUnit(s.unit1, sizeof s.unit1, ac.adcUnit);
  // If the second trace has no AD source, channel 2 and unit 2 stay at the record's prior values
  // while adChannelsRecorded still says 2.
  if (secondTrace != nullptr) {
    TreeNode a2 = GetTraceADSource_StimDecode(*TraceOf(secondTrace), stimulation);
    if (a2 != nullptr) {
      s.adChannel2 = AsStimChannel(a2).adcChannel;
      CopyUnit(s.unit2, sizeof s.unit2, AsStimChannel(a2).adcUnit);
    }
  }
  s.holdingIncrement = 0.0;
  s.triggerMode = cur.triggerMode;
  s.fileTemplate = (dc.stimFlags & FileTemplate_StimFlags) != 0;
  s.flags = 0;
  if (cur.useScanRates) s.flags |= ScanRates_StimFlagsV8;
  if (Hooks_ExpTarvoV8Now().isLockInStimulus(d)) s.flags |= LockIn_StimFlagsV8;
  s.lockIn1 = dc.sineCycle;
  s.lockIn2 = dc.sineAmplitude;
  s.reversalPotential = dc.chirpParam1;
  s.lockInCyclesToSkip = dc.lockInCount1;
  s.holdingMode = dc.holdLastSeg ? 3 : 1;
  // amplMode values 1 and 2 map directly, and every other value becomes 0.
  s.clampMode = dc.amplMode == 2 ? 2 : (dc.amplMode == 1 ? 1 : 0);
  s.noWaitFirst = cur.noStartWait;
  s.adChannelsSampled = static_cast<int16_t>(cur.actualAdcChannels);
  s.daChannelsUsed = static_cast<int16_t>(cur.actualDacChannels);
  s.adChannel1Copy = s.adChannel1;
  s.adChannel2Copy = secondTrace != nullptr ? s.adChannel2 : int16_t{0};
  // A single trigger is written only when the data start is moved by segment or by time. Its
  // duration is one stimulation sample interval.
  if (cur.dataStartSegment != 0 || cur.dataStartTime != 0.0) {
    s.numberTriggers = 1;
    TriggerV8& t = s.triggers[0];
    t.segment = static_cast<int16_t>(cur.dataStartSegment);
    t.time = cur.dataStartTime;
    t.duration = cur.sampleInterval;
    t.amplitude = 5.0;
    t.codeLow = 14;
    s.triggerWritten = 1;
  }
  // Segments are taken from the DA (LINK) channel, the same channel whose increment modes were
  // folded above.
  if (!ConvertSegments(stimTree, stimulation, d, stimulationV8)) {
    Fail("failed to convert segment");
    Fail("failed to convert channel");
    return false;
  }
  return true;
}

bool HasParam(const PulsedSeries& s, int32_t k, const char* name) {
  // The comparison is bounded by the descriptor name field, so a name that fills the field without
  // a NUL still compares correctly.
  return std::strncmp(s.seriesDescriptors[k].name, name, sizeof s.seriesDescriptors[k].name) == 0;
}

}  // namespace

bool ConvertStimRoot_Convert9to8(Tree stimTree, TreeNode& root) {
  // The root is created without a parent, and its only field set here is the version.
  root = Create_Tree(stimTree, nullptr);
  if (root == nullptr) {
    Fail("could not create stim tree root");
    return false;
  }
  static_cast<StimRootV8*>(root)->version = 8;
  return true;
}

bool ConvertPulsedRoot_Convert9to8(TreeNode root, Tree tree, TreeNode& rootV8) {
  // A null source root and a failed creation both return false without a message.
  rootV8 = root != nullptr ? Create_Tree(tree, nullptr) : nullptr;
  if (rootV8 == nullptr) return false;
  const PulsedRoot& r = *static_cast<PulsedRoot*>(root);
  PulsedRootV8& o = AsRootV8(rootV8);
  o.version = 8;
  CopyUnit(o.programVersion, sizeof o.programVersion, r.programVersion);
  CopyUnit(o.rootNote, sizeof o.rootNote, r.rootNote);
  CopyUnit(o.rootText, sizeof o.rootText, r.rootText);
  o.startTime = r.startTime;
  return true;
}

bool ConvertPulsedGroup_Convert9to8(TreeNode group, Tree tree, TreeNode rootV8, TreeNode& groupV8) {
  // Both the source group and the version-8 root must be non-null for a group to be created.
  groupV8 = group != nullptr && rootV8 != nullptr ? Create_Tree(tree, rootV8) : nullptr;
  if (groupV8 == nullptr) return false;
  const PulsedGroup& g = *static_cast<PulsedGroup*>(group);
  PulsedGroupV8& o = AsGroupV8(groupV8);
  CopyUnit(o.label, sizeof o.label, g.label);
  CopyUnit(o.text, sizeof o.text, g.text);
  o.experimentNumber = g.experimentNumber;
  return true;
}

bool ConvertPulsedSeries_Convert9to8(TreeNode series, Tree pulsedTree, TreeNode groupV8, Tree stimTree,
                                     TreeNode stimRoot, TreeNode& stimulationV8, TreeNode& seriesV8) {
  // Outputs and the shared flag are reset first, so any early return leaves them null and false.
  stimulationV8 = nullptr;
  seriesV8 = nullptr;
  SecondTrace_Convert9to8 = false;
  // Every series-level value is taken from the first sweep and its selected traces.
  TreeNode firstSweep = series != nullptr ? Get_Tree(series, 1) : nullptr;
  if (firstSweep == nullptr) return false;
  TreeNode firstTrace = FirstTrace(firstSweep);
  if (firstTrace == nullptr) {
    Fail("could not get selected first trace");
    return false;
  }
  const PulsedTrace& first = *TraceOf(firstTrace);
  TreeNode secondTrace = SecondTrace(firstSweep);
  if (secondTrace != nullptr) {
    const PulsedTrace& second = *TraceOf(secondTrace);
    const char* drop = nullptr;
    // A mismatching second trace is reported and dropped, and conversion goes on with the first
    // trace alone.
    if (second.xInterval != first.xInterval) {
      drop = "the 2. trace differs in its X-interval";
    } else if (second.dataPoints != first.dataPoints) {
      drop = "the 2. trace differs in its number of data points";
    } else if (second.daChannel != first.daChannel) {
      drop = "the 2. trace must have the same LINK channel";
    }
    if (drop != nullptr) {
      Fail(drop);
      secondTrace = nullptr;
    }
  }
  TreeNode stimulation = StimulationOf(firstSweep);
  if (stimulation == nullptr) {
    Fail("could not get original stimulation");
    return false;
  }
  TreeNode d = GetTraceDASource_StimDecode(first, stimulation);
  if (d == nullptr) {
    Fail("could not get LINK channel");
    return false;
  }
  seriesV8 = Create_Tree(pulsedTree, groupV8);
  // The series record is created before the stimulation is built, so a failure in BuildStimulation
  // returns false with seriesV8 already set and in the tree.
  if (seriesV8 == nullptr) return false;
  const PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  const PulsedSweep& w = *static_cast<PulsedSweep*>(firstSweep);
  PulsedSeriesV8& o = AsSeriesV8(seriesV8);
  o.time = s.time;
  o.bandwidth = first.bandwidth;
  o.holding = AsStimChannel(d).holding;
  // The holding value from the LINK channel is negated when the first trace's recording mode is 0
  // or 1.
  if (first.recordingMode == 0 || first.recordingMode == 1) o.holding = -o.holding;
  o.cellPotential = first.cellPotential;
  o.pipetteResistance = first.pipetteResistance;
  o.sealResistance = first.sealResistance;
  // These two values are filled only when descriptor slots 2 and 3 carry exactly these names.
  // Otherwise the record keeps what creation gave it.
  if (HasParam(s, 2, "BackgroundNoise")) o.backgroundNoise = s.seriesParams[2];
  if (HasParam(s, 3, "PipettePressure")) o.pipettePressure = s.seriesParams[3];
  o.temperature = w.temperature;
  CopyUnit(o.param1Name, sizeof o.param1Name, s.seriesDescriptors[0].name);
  CopyUnit(o.param1Unit, sizeof o.param1Unit, s.seriesDescriptors[0].unit);
  o.param1Value = s.seriesParams[0];
  CopyUnit(o.param2Name, sizeof o.param2Name, s.seriesDescriptors[1].name);
  CopyUnit(o.param2Unit, sizeof o.param2Unit, s.seriesDescriptors[1].unit);
  o.param2Value = s.seriesParams[1];
  o.recordingMode = first.recordingMode;
  o.reserved121 = 0;
  CopyUnit(o.comment, sizeof o.comment, s.comment);
  o.intSolution = first.intSolution;
  o.extSolution = first.extSolution;
  o.firstSweepTimer = w.timer;
  CopyUnit(o.yUnit1, sizeof o.yUnit1, first.yUnit);
  CopyUnit(o.yUnit1Long, sizeof o.yUnit1Long, first.yUnit);
  if (secondTrace != nullptr) {
    CopyUnit(o.yUnit2, sizeof o.yUnit2, TraceOf(secondTrace)->yUnit);
    CopyUnit(o.yUnit2Long, sizeof o.yUnit2Long, TraceOf(secondTrace)->yUnit);
  }
  for (int32_t k = 0; k < 5; ++k) o.lockInReals[k] = s.lockIn.values[k];
  o.lockInFlag1 = s.lockIn.flags[0] ? 1 : 0;
  o.sweepMemoryReal = w.memoryReal;
  o.amplState = s.amplState;
  if (!BuildStimulation(stimulation, firstTrace, secondTrace, stimTree, stimRoot, stimulationV8)) return false;
  // The flag is raised only after the stimulation has been built.
  SecondTrace_Convert9to8 = secondTrace != nullptr;
  return true;
}

bool ConvertPulsedSweep_Convert9to8(TreeNode sweep, Tree tree, TreeNode seriesV8, TreeNode stimulationV8,
                                    TreeNode& sweepV8) {
  sweepV8 = nullptr;
  TreeNode firstTrace = sweep != nullptr ? FirstTrace(sweep) : nullptr;
  if (firstTrace == nullptr) {
    Fail("could not get selected trace");
    return false;
  }
  const PulsedTrace& t = *TraceOf(firstTrace);
  // A leak trace as the selected first trace makes the sweep fail silently, with no message.
  if ((t.dataKind & Leak_DataKind) != 0) return false;
  const char* format = nullptr;
  uint8_t storedFormat = 0;
  // Only formats 0 and 2 pass, unchanged. Formats 1 and 3, and any other value, stop the sweep
  // with a message before any record is created.
  switch (t.dataFormat) {
    case 0: storedFormat = 0; break;
    case 2: storedFormat = 2; break;
    case 1: format = "Dataformat \"int32\" is not supported in v8.60!"; break;
    case 3: format = "Dataformat \"real64\" is not supported in v8.60!"; break;
    default: format = "supported Dataformat!"; break;
  }
  if (format != nullptr) {
    Fail(format);
    return false;
  }
  sweepV8 = Create_Tree(tree, seriesV8);
  if (sweepV8 == nullptr) return false;
  const PulsedSweep& w = *static_cast<PulsedSweep*>(sweep);
  PulsedSweepV8& o = AsSweepV8(sweepV8);
  o.time = w.time;
  // The stimulus number is the entry position of the series' version-8 stimulation under its
  // parent, which ties the sweep to the stimulation built during series conversion.
  o.stimulusNumber = GetEntry_Tree(stimulationV8);
  o.sweepCount = w.sweepCount;
  o.averageCount = t.averageCount;
  CopyUnit(o.label, sizeof o.label, w.label);
  o.dataFactor1 = t.dataFactor;
  o.cSlow = t.cSlow;
  o.gSeries = t.gSeries;
  o.rsValue = t.rsValue;
  o.mConductance = t.membraneConductance;
  o.zeroOffset = t.zeroOffset;
  o.dataPoints = t.dataPoints;
  o.flags = Written_SweepFlagsV8 | FormatValid_SweepFlagsV8 | Exported_SweepFlagsV8;
  // The endian flag follows the machine doing the export, with no byte reordering here.
  if constexpr (std::endian::native == std::endian::little) o.flags |= LittleEndian_SweepFlagsV8;
  o.dataFormat = storedFormat;
  o.timer = w.timer;
  o.userValue1 = w.userParams[0];
  o.userValue2 = w.userParams[1];
  // For program kind 2, each converted sweep overwrites its series' pipette pressure with the
  // trace's seal resistance, so the last sweep converted sets the value.
  if (ProgramKind_StimBase == 2) AsSeriesV8(seriesV8).pipettePressure = t.sealResistance;
  return true;
}
