// The one list of the program's modules and the procedures the main program
// calls on them: InitModule (before the configuration is read), Initialize
// (after it, creating the windows), PeriodicTask (from the main-loop filter)
// and Shutdown (at program end). Each entry carries its place in its phase,
// so a subsystem that lands later adds its procedures at their place and a
// subsystem not built yet is simply absent. Settings sections of modules are
// installed into the configuration file from here as well. The module trace
// follows what runs: the entries, the logo lines and the filter's passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SetupFile.h"

enum class Phase_ModuleRegistry : uint8_t {
  InitFirst,   // the first InitModule list (places 1..6)
  InitSecond,  // the second InitModule list (places 1..60)
  Initialize,  // the start sequence (step * 10 + position within the step)
  Periodic,    // the filter's periodic tasks (place = filter step * 100 + position)
  Shutdown,    // the shutdown list (place * 10; in-between places for the program's own steps)
  Logo,        // no entries: the logo lines of the trace
  Filter,      // no entries: the filter's own steps in the trace
};

// Places of the periodic tasks by the filter's steps: remote control's poll
// (step 7) and the audit check (step 8) come first; the tasks of step 10 are
// skipped while a protocol plays command text; those of step 11 always run.
constexpr int32_t kPeriodicRemote_ModuleRegistry = 700;
constexpr int32_t kPeriodicAudit_ModuleRegistry = 800;
constexpr int32_t kPeriodicSkippable_ModuleRegistry = 1000;
constexpr int32_t kPeriodicAlways_ModuleRegistry = 1100;

struct Entry_ModuleRegistry {
  Phase_ModuleRegistry phase = Phase_ModuleRegistry::InitSecond;
  int32_t place = 0;
  const char* name = "";
  void (*proc)() = nullptr;   // InitModule, PeriodicTask, Shutdown
  bool (*step)() = nullptr;   // Initialize: FALSE ends the start sequence
  const char* logo = nullptr; // Initialize: the logo line shown before the step
  bool ignoreResult = false;  // Initialize: a FALSE answer does not end the sequence
  bool recording = false;     // Periodic: runs also while user actions are recorded and executed
};

// Adds an entry; an entry of the same phase and name replaces the old one.
void Add_ModuleRegistry(const Entry_ModuleRegistry& entry);
// Adds an entry that runs `proc` (InitModule, PeriodicTask, Shutdown).
void AddProc_ModuleRegistry(Phase_ModuleRegistry phase, int32_t place, const char* name, void (*proc)());
void AddSettings_ModuleRegistry(Section_SetupFile section, SectionProc_SetupFile proc);
void Clear_ModuleRegistry();

// Runs the procedures of a phase in the order of their places.
void Run_ModuleRegistry(Phase_ModuleRegistry phase);
// The start sequence: runs the Initialize entries in order and stops at the
// first one whose step answers FALSE (unless its result is ignored); FALSE then.
bool RunInitialize_ModuleRegistry();
// The name of the step that ended the last start sequence; "" when none did.
const char* FailedStep_ModuleRegistry();
// The filter's periodic tasks; those of step 10 only when `skippable` is TRUE.
void RunPeriodic_ModuleRegistry(bool skippable);
// The periodic tasks marked for the recording case, in their order.
void RunRecording_ModuleRegistry();
// Installs the registered settings sections into the configuration file.
void InstallSettings_ModuleRegistry();

// The names of a phase in the order they run.
std::vector<std::string> Names_ModuleRegistry(Phase_ModuleRegistry phase);

// Called with the phase and name before every entry runs (tests and the
// module trace of the environment variable QB_MODULE_TRACE).
using Trace_ModuleRegistry = void (*)(Phase_ModuleRegistry phase, const char* name);
void InstallTrace_ModuleRegistry(Trace_ModuleRegistry trace);
// A line of the trace that is no entry: a filter step or a logo line.
void TraceLine_ModuleRegistry(Phase_ModuleRegistry phase, const char* text);
// Shows a line of the start-up logo and traces it.
void ShowLogo_ModuleRegistry(const char* line);
const char* PhaseName_ModuleRegistry(Phase_ModuleRegistry phase);
