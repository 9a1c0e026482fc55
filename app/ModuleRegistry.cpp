/*
 * Keeps the program's module entries and settings sections in file-level lists and runs them phase
 * by phase. Each run picks one phase's entries and orders them by place, keeping the order of
 * addition among equal places, then calls each entry's procedure after announcing it to the
 * installed trace. The start sequence also shows each entry's logo line and stops at the first
 * failing step, remembering its name. Registration must come before the runs.
 * `Clear_ModuleRegistry` empties both lists but leaves the trace installed.
 */
#include "app/ModuleRegistry.h"

#include <algorithm>
#include <cstring>

#include "shell/Logo.h"

namespace {

// One entry per phase and name, because `Add_ModuleRegistry` replaces rather than duplicates.
std::vector<Entry_ModuleRegistry> entries;
// Appended without checks, so a section added twice is installed twice.
std::vector<std::pair<Section_SetupFile, SectionProc_SetupFile>> sections;
Trace_ModuleRegistry trace = nullptr;
// Reset to "" at the start of each start sequence.
const char* failedStep = "";

// Entries of one phase in running order; equal places keep the order in
// which they were added.
std::vector<const Entry_ModuleRegistry*> Ordered(Phase_ModuleRegistry phase) {
  std::vector<const Entry_ModuleRegistry*> list;
  for (const Entry_ModuleRegistry& e : entries)
    if (e.phase == phase) list.push_back(&e);
  // Stable, so places 150, 150, 100 run as 100 and then the two 150s in the order they were added.
  std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->place < b->place; });
  return list;
}

void Trace(const Entry_ModuleRegistry& e) {
  if (trace) trace(e.phase, e.name);
}

}  // namespace

void Add_ModuleRegistry(const Entry_ModuleRegistry& entry) {
  for (Entry_ModuleRegistry& e : entries) {
    // A replaced entry keeps its old position in the vector, so among equal places it keeps the
    // old entry's turn.
    if (e.phase == entry.phase && std::strcmp(e.name, entry.name) == 0) {
      e = entry;
      return;
    }
  }
  entries.push_back(entry);
}

void AddProc_ModuleRegistry(Phase_ModuleRegistry phase, int32_t place, const char* name, void (*proc)()) {
  Entry_ModuleRegistry e;
  e.phase = phase;
  e.place = place;
  e.name = name;
  e.proc = proc;
  Add_ModuleRegistry(e);
}

void AddSettings_ModuleRegistry(Section_SetupFile section, SectionProc_SetupFile proc) {
  sections.emplace_back(section, proc);
}

void Clear_ModuleRegistry() {
  entries.clear();
  sections.clear();
}

void Run_ModuleRegistry(Phase_ModuleRegistry phase) {
  // A copy: a procedure may add entries of another phase while the list runs.
  const std::vector<Entry_ModuleRegistry> list = [&] {
    std::vector<Entry_ModuleRegistry> copy;
    for (const Entry_ModuleRegistry* e : Ordered(phase)) copy.push_back(*e);
    return copy;
  }();
  for (const Entry_ModuleRegistry& e : list) {
    Trace(e);
    if (e.proc) e.proc();
  }
}

bool RunInitialize_ModuleRegistry() {
  std::vector<Entry_ModuleRegistry> list;
  // Copied by value so that a step adding entries cannot leave the loop with dangling pointers.
  for (const Entry_ModuleRegistry* e : Ordered(Phase_ModuleRegistry::Initialize)) list.push_back(*e);
  failedStep = "";
  for (const Entry_ModuleRegistry& e : list) {
    Trace(e);
    if (e.logo) ShowLogo_ModuleRegistry(e.logo);
    if (e.proc) e.proc();
    // An entry without a step never ends the sequence, and one with `ignoreResult` goes on after a
    // FALSE answer.
    if (e.step && !e.step() && !e.ignoreResult) {
      failedStep = e.name;
      return false;
    }
  }
  return true;
}

void RunPeriodic_ModuleRegistry(bool skippable) {
  for (const Entry_ModuleRegistry* e : Ordered(Phase_ModuleRegistry::Periodic)) {
    // Places 1000 to 1099 belong to step 10; place 1009 is skipped when `skippable` is FALSE,
    // while 800 or 1100 still run.
    const bool ofStep10 = e->place >= kPeriodicSkippable_ModuleRegistry && e->place < kPeriodicAlways_ModuleRegistry;
    if (ofStep10 && !skippable) continue;
    Trace(*e);
    if (e->proc) e->proc();
  }
}

void RunRecording_ModuleRegistry() {
  for (const Entry_ModuleRegistry* e : Ordered(Phase_ModuleRegistry::Periodic)) {
    // Only the `recording` flag decides here; `skippable` places are not filtered.
    if (!e->recording) continue;
    Trace(*e);
    if (e->proc) e->proc();
  }
}

void InstallSettings_ModuleRegistry() {
  for (const auto& [section, proc] : sections) InstallSection_SetupFile(section, proc);
}

std::vector<std::string> Names_ModuleRegistry(Phase_ModuleRegistry phase) {
  std::vector<std::string> names;
  for (const Entry_ModuleRegistry* e : Ordered(phase)) names.emplace_back(e->name);
  return names;
}

const char* FailedStep_ModuleRegistry() { return failedStep; }

void InstallTrace_ModuleRegistry(Trace_ModuleRegistry t) { trace = t; }

void TraceLine_ModuleRegistry(Phase_ModuleRegistry phase, const char* text) {
  if (trace) trace(phase, text);
}

void ShowLogo_ModuleRegistry(const char* line) {
  TraceLine_ModuleRegistry(Phase_ModuleRegistry::Logo, line);
  // The line is traced under the Logo phase before it is shown, so the trace lists it ahead of the
  // step that follows.
  ShowLogo_MacEnv(StrRef::FromC(line));
}

const char* PhaseName_ModuleRegistry(Phase_ModuleRegistry phase) {
  switch (phase) {
    case Phase_ModuleRegistry::InitFirst: return "InitFirst";
    case Phase_ModuleRegistry::InitSecond: return "InitSecond";
    case Phase_ModuleRegistry::Initialize: return "Initialize";
    case Phase_ModuleRegistry::Periodic: return "Periodic";
    case Phase_ModuleRegistry::Shutdown: return "Shutdown";
    case Phase_ModuleRegistry::Logo: return "Logo";
    case Phase_ModuleRegistry::Filter: return "Filter";
  }
  // Reached only for a value outside the enumerators.
  return "";
}
