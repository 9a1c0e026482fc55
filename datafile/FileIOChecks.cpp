/*
 * Checks and repairs the open data set's pulsed tree after it has been read: a sample-count limit
 * against the stimulus channels, a move of amplifier states into their own tree, trace and DA
 * holdings taken from the stimulation, trace sources and kinds, and y ranges computed by loading
 * traces. All of them work on the shared tree handle in State_StimBase and reach stimulus,
 * amplifier and display code through Neighbours_FileIO. The holding repairs mark the root's
 * conversion flags, so later opens skip them.
 */
#include "datafile/FileIOChecks.h"

#include "datafile/FileIOHooks.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "tree/AmplTree.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The open data set's handle, shared by every check.
TreeHandle& H() { return State_StimBase.handle; }

// The sweep's stimulus index counts from 1 into the stimulus root; an index below 1, a null sweep
// or a missing root gives nullptr.
TreeNode StimulationOf(TreeNode sweep) {
  if (sweep == nullptr || H().stimRoot == nullptr) return nullptr;
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  return index >= 1 ? Get_Tree(H().stimRoot, index) : nullptr;
}

// A file may name up to INT32_MAX points: rounding up is done in 64 bits.
std::string PointsText(int32_t points, bool roundUp) {
  // Counts below 100000 stay exact with a trailing space; larger ones are shown in thousands:
  // 250000 gives "250 k", and with roundUp 250500 gives 251500 / 1000, that is "251 k".
  if (points < 100000) return std::to_string(points) + " ";
  const int64_t rounded = roundUp ? int64_t{points} + 1000 : int64_t{points};
  return std::to_string(rounded / 1000) + " k";
}

// Pads with spaces or cuts, so the text is exactly width characters.
std::string Fit(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

bool CheckMaxPoints_53() {
  TreeNode stimRoot = H().stimRoot;
  int32_t most = 0;
  // Finds the most points of any channel of any stimulation; a negative count means the linked
  // channel was missing, and it is reported and left out.
  for (int32_t s = 1; s <= Entries_Tree(stimRoot); ++s) {
    TreeNode stimulation = Get_Tree(stimRoot, s);
    for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
      const int32_t points = Neighbours_FileIO().channelPoints(stimulation, Get_Tree(stimulation, c));
      if (points < 0) {
        WriteAlertLine_FileIO("CheckMaxPoints - linked channel not found.");
      } else if (points > most) {
        most = points;
      }
    }
  }
  const int32_t limit = State_StimBase.maxSamplePoints;
  if (most <= limit) return true;
  const std::string present = PointsText(limit, false);
  const std::string text = std::string("Too many sample points:") + LF_Alert + "   present max: " + TAB_Alert + present +
                           "samples" + LF_Alert + "   requiring: " + TAB_Alert + PointsText(most, true) + "samples" +
                           LF_Alert + "E.g., data cannot be displayed completely in the screen " +
                           "and no analysis will be performed on data beyond " + present + "samples.";
  // Only the first button ("My risk") loads the file; the others refuse it.
  return Choice_FileIO(StrRef(text), "My risk", "", "Don't load", 3) == 1;
}

bool ConvertAmpStates_80() {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr || h.amplTree == nullptr) return false;
  // A data set without an amplifier root gets one filled with defaults before series entries are
  // added.
  if (h.amplRoot == nullptr) {
    h.amplRoot = Create_Tree(h.amplTree, nullptr);
    if (h.amplRoot == nullptr) return false;
    FillDefaultRoot_AmplTree(h.amplRoot);
  }
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(h.pulsedRoot, g);
    if (group == nullptr) return false;
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      if (series == nullptr) return false;
      // One amplifier entry per series, numbered with the series count.
      TreeNode entry = Create_Tree(h.amplTree, h.amplRoot);
      if (entry == nullptr) return false;
      auto& ps = *static_cast<PulsedSeries*>(series);
      auto& as = *static_cast<AmplTreeSeries*>(entry);
      as.mark = 0;
      as.seriesNumber = ps.seriesCount;
      // Only when the states moved is the series marked as not embedding them and pointed at its
      // entry by series count.
      if (Neighbours_FileIO().moveStates(h.amplTree, series, entry)) {
        ps.embeddedStateFlag = 0;
        ps.amplStateRef = ps.seriesCount;
      }
      // Traces are mapped whether or not the states moved; any null child aborts with FALSE, and
      // entries already made stay.
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        if (sweep == nullptr) return false;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          TreeNode trace = Get_Tree(sweep, t);
          if (trace == nullptr) return false;
          Neighbours_FileIO().mapTrace(trace);
        }
      }
    }
  }
  return true;
}

bool FixTraceHolding_51(TreeNode group, TreeNode series, TreeNode stimulation) {
  (void)group;
  auto& root = *static_cast<PulsedRoot*>(H().pulsedRoot);
  // A root that already carries conversion flag 2 is left as it is.
  if ((root.conversionFlags & 2u) != 0) return true;
  TreeNode first = Get_Tree(series, 1);
  if (first == nullptr) return true;
  // Holdings are computed from the first sweep's traces and copied by trace position into the
  // later sweeps.
  const int32_t sweepCount = static_cast<PulsedSweep*>(first)->sweepCount;
  for (int32_t t = 1; t <= Entries_Tree(first); ++t) {
    TreeNode trace = Get_Tree(first, t);
    double holding = 0.0;
    // A failure returns at once, leaving earlier traces already updated.
    if (!Neighbours_FileIO().oldTraceHolding(trace, sweepCount, stimulation, holding)) return false;
    static_cast<PulsedTrace*>(trace)->holding = holding;
    for (int32_t w = 2; w <= Entries_Tree(series); ++w) {
      TreeNode other = Get_Tree(Get_Tree(series, w), t);
      // A later sweep without a trace at this position ends the copy for this trace.
      if (other == nullptr) break;
      static_cast<PulsedTrace*>(other)->holding = holding;
    }
  }
  return true;
}

void FixPulsedHolding_52() {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr) return;
  auto& root = *static_cast<PulsedRoot*>(h.pulsedRoot);
  // Conversion flag 4 marks this repair as done.
  if ((root.conversionFlags & 4u) != 0) return;
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(h.pulsedRoot, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      TreeNode first = Get_Tree(series, 1);
      TreeNode stimulation = StimulationOf(first);
      // A series without a first sweep or its stimulation ends the walk of the rest of this group.
      if (first == nullptr || stimulation == nullptr) break;
      // Holdings nobody can tell stay as stored, and the set is not marked
      // as repaired: a later open with the stimulus decoded repairs it.
      if (!FixTraceHolding_51(group, series, stimulation)) return;
      auto& sweep = *static_cast<PulsedSweep*>(first);
      for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
        int32_t da = -1;
        double holding = 0.0;
        // Only DA indices 0 to 15 fit the sweep's holding array; other channels are passed over.
        if (Neighbours_FileIO().channelDaHolding(Get_Tree(stimulation, c), da, holding) && da >= 0 && da <= 15) {
          sweep.daHoldings[da] = holding;
        }
      }
      // Every later sweep gets the first sweep's 16 DA holdings.
      for (int32_t w = 2; w <= Entries_Tree(series); ++w) {
        auto& other = *static_cast<PulsedSweep*>(Get_Tree(series, w));
        for (int k = 0; k < 16; ++k) other.daHoldings[k] = sweep.daHoldings[k];
      }
    }
  }
  // Setting 2 and 4 makes both this function and FixTraceHolding_51 skip on later opens; the early
  // return above leaves both unset.
  root.conversionFlags |= 6u;
}

namespace {

// Traces this program wrote before its traces named their input carry the
// channel's place in the sequence as their source number, and no trace word
// A. The recording channel's record tells the input; a trace whose source
// number already is its input keeps it.
void FixTraceSource(TreeNode trace, TreeNode stimulation) {
  auto& t = *static_cast<PulsedTrace*>(trace);
  // Only traces with no trace word A, a positive AD channel and a source number equal to it are
  // rewritten.
  if (t.traceWordA != 0 || t.adChannel <= 0 || t.sourceNumber != t.adChannel) return;
  // Only ADC modes 1 to 3 are handled.
  if (t.adcMode < 1 || t.adcMode > 3) return;
  int32_t input = 0;
  // An input outside the int16 range is left alone.
  if (!Neighbours_FileIO().traceInput(trace, stimulation, input) || input < INT16_MIN || input > INT16_MAX) return;
  t.sourceNumber = static_cast<int16_t>(input);
  // The old source number moves to trace word A, so a second pass stops at the first test above.
  t.traceWordA = t.adChannel;
}

}  // namespace

void FixTraceKind_50() {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr) return;
  // Records which of 37 display slots any trace uses.
  bool inUse[37] = {};
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(h.pulsedRoot, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        TreeNode stimulation = StimulationOf(sweep);
        // A sweep without a stimulation ends this series' loop.
        if (stimulation == nullptr) break;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          TreeNode trace = Get_Tree(sweep, t);
          FixTraceSource(trace, stimulation);
          Neighbours_FileIO().assignTraceKind(series, sweep, trace, stimulation);
        }
        Neighbours_FileIO().assignDefaultTraceCounts(sweep);
        // Trace count n (from 1) shows in display slot n - 1.
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          const int32_t count = static_cast<PulsedTrace*>(Get_Tree(sweep, t))->displaySlot;
          if (count >= 1 && count <= 37) inUse[count - 1] = true;
        }
        auto& sw = *static_cast<PulsedSweep*>(sweep);
        sw.oldIntSolution = 0;
        sw.oldExtSolution = 0;
      }
    }
  }
  const auto& root = *static_cast<PulsedRoot*>(h.pulsedRoot);
  bool conflicts = false;
  // Compares only the used slots among the first ShownTraces, at most 32.
  const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, 32);
  for (int32_t i = 0; i < shown; ++i) {
    if (!inUse[i]) continue;
    // A slot is listed only when both its kind and its enumerator differ from the settings.
    if (root.traceKinds[i] == static_cast<uint8_t>(Settings_Setup.TcKind[i]) ||
        root.traceEnumerators[i] == Settings_Setup.TcEnumerator[i]) {
      continue;
    }
    // The header is written once, before the first listed slot.
    if (!conflicts) {
      WriteLine_FileIO("Conflicting Trace Assignments:");
      WriteLine_FileIO("          in data file         -> in application");
      conflicts = true;
    }
    char file[64] = {}, app[64] = {};
    Neighbours_FileIO().traceKindName(root.traceKinds[i], root.traceEnumerators[i], StrVar(file));
    Neighbours_FileIO().traceKindName(static_cast<uint8_t>(Settings_Setup.TcKind[i]), Settings_Setup.TcEnumerator[i],
                                      StrVar(app));
    // Indices below 10 get a leading space, so "trace  3: " lines up with "trace 12: ".
    std::string line = "trace " + std::string(i < 10 ? " " : "") + std::to_string(i) + ": " + Fit(file, 20) + " -> " +
                       Fit(app, 20);
    WriteLine_FileIO(StrRef(line));
  }
  // One alert, with only an OK button, follows the whole list.
  if (conflicts) {
    const std::string text = std::string("Trace Assignments in data file differ") + LF_Alert +
                             "from the ones in " + ShortName_MacEnv + "." + LF_Alert + "Analysis Assignments may conflict as well.";
    Choice_FileIO(StrRef(text), "", "", "OK", 0);
  }
}

void ComputeYrange_FileIO() {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr) return;
  // One buffer for every trace, as the display's slot-0 buffer would be:
  // traces are read whole, one after the other.
  std::vector<float> buffer;
  try {
    // Room for twice maxSamplePoints floats, and at least two even when the limit is 0.
    buffer.resize(static_cast<std::size_t>(std::max(State_StimBase.maxSamplePoints, 1)) * 2);
  } catch (...) {
    WriteAlertLine_FileIO("ComputeYrange - temp. storage failed.");
    return;
  }
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(h.pulsedRoot, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          TreeNode trace = Get_Tree(sweep, t);
          auto& tr = *static_cast<PulsedTrace*>(trace);
          // A missing AD channel is filled from the stimulation even for traces whose range is
          // already valid.
          if (tr.adChannel == 0) tr.adChannel = GetSourceChannel_TreeTools(StimulationOf(sweep), trace);
          if (tr.yRangeValid) continue;
          // Every trace borrows the one shared buffer; samples is reset to nullptr before
          // DeallocateTrace_DataFile, so that call sees no pointer to it.
          tr.samples = buffer.data();
          tr.sampleBuffer = nullptr;
          tr.blockBytes = static_cast<int32_t>(buffer.size() * sizeof(float));
          const bool ok = LoadRawTrace_DataFile(sweep, trace, nullptr, tr.dataPoints, 0, false, false);
          // The range is computed here only when the load itself did not set it.
          if (ok && !tr.yRangeValid) GetTraceYrange_DataFile(trace, tr.samples, tr.loadedPoints);
          tr.samples = nullptr;
          DeallocateTrace_DataFile(trace);
          // A failed load stops the walk; later traces keep their ranges invalid.
          if (!ok) return;
        }
      }
    }
  }
}
