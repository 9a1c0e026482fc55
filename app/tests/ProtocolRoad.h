// The pool and the protocol of the protocol runs: sequences "A", "B" and
// "C" on a plain DA output recorded on a plain AD input, and the protocol
// "Branch" that repeats three times: "A", then by an IF on the analysis of
// A's last sweep "B" (above the threshold) or "C".
#pragma once

#include "protocol/ProtASCII.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace protocolroad {

namespace fs = std::filesystem;

inline constexpr int32_t kPoints = 200;  // per segment

struct Sequence {
  const char* name;
  int32_t sweeps;
  double step;       // volts of the middle segment in sweep 1
  double increment;  // added by each further sweep
};
// Each sweep steps first, then holds at 0 V; A's last sweep steps to 20 mV.
inline constexpr Sequence kSequences[] = {{"A", 2, 0.01, 0.01}, {"B", 1, 0.05, 0.0}, {"C", 3, 0.07, 0.0}};

inline double StepOf(const std::string& name, int32_t sweep) {
  for (const Sequence& s : kSequences)
    if (name == s.name) return s.step + (sweep - 1) * s.increment;
  return NAN;
}

inline bool WritePool(const fs::path& file, int16_t dac, int16_t adc) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  for (const Sequence& q : kSequences) {
    TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrRef::FromC(q.name));
    if (seq == nullptr) return false;
    StimulationRecord& s = *AsStimulation_Stim(seq);
    s.numberSweeps = q.sweeps;
    s.numberLeaks = 0;
    s.sampleInterval = Interval_RoadPool;
    s.sweepInterval = 0.5;
    s.checkPassed = true;
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
    c.dacChannel = dac;
    c.adcChannel = adc;
    c.leakOn = false;
    c.storeTrace = true;
    for (int32_t k = 1; k <= 3; ++k) {
      StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
      g.duration = kPoints * Interval_RoadPool;
      // The step comes first, where the analysis looks by default.
      g.voltage = k == 1 ? q.step : 0.0;
      g.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
      g.voltageIncrement = k == 1 ? q.increment : 0.0;
      g.durationIncrement = 0.0;
    }
  }
  return Save_RoadPool(file);
}

// Adds an event of a kind at a nesting level, filled with its defaults.
using AddEvent = std::function<ProtocolEventRecord&(ProtocolEventKind kind, int16_t level)>;

// Writes a protocol file of the one protocol `name`, its tree made in the
// heap `heap`; `events` adds the protocol's events in their order.
inline bool WriteOneProtocol(const fs::path& file, const char* heap, const char* name,
                             const std::function<void(const AddEvent& add)>& events) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile(StrRef::FromC(heap));
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode protocol = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "%s", name);
  events([&](ProtocolEventKind kind, int16_t level) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), level);
    return e;
  });
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

// The protocol "Branch": REPEAT 3 { A; IF analysis 1 > threshold { B } ELSE { C } }.
inline bool WriteProtocol(const fs::path& file, double threshold) {
  return WriteOneProtocol(file, "ProtocolRoad.VX", "Branch", [&](const AddEvent& add) {
    auto series = [&](const char* name, int16_t level) {
      SequencePayload& s = As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Series, level));
      std::snprintf(s.SeqName, sizeof s.SeqName, "%s", name);
    };
    AcquirePayload& a = As_ProtPayload<AcquirePayload>(add(ProtocolEventKind::Acquire, 0));
    a.AcqSetWrite = 1;
    a.AcqWrite = 1;
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(add(ProtocolEventKind::Repeat, 0));
    r.RepCount = 3;
    r.RepMode = 0;
    series("A", 1);
    ConditionPayload& c = As_ProtPayload<ConditionPayload>(add(ProtocolEventKind::If, 1));
    c.IfLeftSource = 3;  // analysis result, function 1
    c.IfLeftChannel = 0;
    c.IfOperator = 0;  // >
    c.IfRightSource = 5;
    c.IfValue = threshold;
    series("B", 2);
    add(ProtocolEventKind::Else, 2);
    series("C", 2);
    add(ProtocolEventKind::EndIf, 2);
    add(ProtocolEventKind::EndRepeat, 1);
  });
}

// The protocol "Sweeps": a sweeps loop around a Sweep event of "C" (three
// sweeps), then one Sweep event of "C" more.
inline bool WriteSweepProtocol(const fs::path& file) {
  return WriteOneProtocol(file, "ProtocolSweeps.VX", "Sweeps", [](const AddEvent& add) {
    As_ProtPayload<RepeatPayload>(add(ProtocolEventKind::Repeat, 0)).RepMode = 2;
    std::snprintf(As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Sweep, 1)).SeqName, 32, "C");
    add(ProtocolEventKind::EndRepeat, 1);
    std::snprintf(As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Sweep, 0)).SeqName, 32, "C");
  });
}

// The folder's configuration names the pool and the protocol file.
inline bool Install(const fs::path& run, double threshold) {
  const fs::path set = run / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  if (holdOut < 0 || currentIn < 0) return false;
  return WritePool(run / "Branch.pgf", int16_t(holdOut == 0 ? 1 : 0), int16_t(currentIn == 0 ? 1 : 0)) &&
         WriteProtocol(run / "Branch.pro", threshold) &&
         Name_RoadPool(run, run / "Branch.pgf") &&
         SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Branch.pro").string() + "\"");
}

// Presses the Control window's first protocol button after making a data file.
inline constexpr const char* kMacro_ProtocolRoad =
    "MACRO-FILE 900\n"
    "  @  File  \"New...\"\n"
    "  N  Pr1  TRUE\n"
    "  @  File  \"Quit\"\n";

}  // namespace protocolroad
