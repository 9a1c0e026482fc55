// The electrochemical methods' common frame: the start of a method event
// (the interpreter's hook), the steps after each sweep, after each series
// and after a stop, and what the methods build alike: their sequence in the
// stimulus pool and their analysis method in the analysis pool, both named
// after the method and overwritten at every start.
#pragma once

#include "base/BaseTypes.h"
#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

#include <cstdint>

// The potentiostat's part the methods need, installed by the program. The
// defaults: the amplifier's OCP mode (current clamp at no current; FALSE
// after it told why) and its holding set to an OCP value; the amplifier's
// automatic current ranging and stimulus ranging switched through the
// amplifier (each gives the state before); no data file opened
// for storing (the program opens one under its automatic name when none is
// open: the method's text must go into that file's store).
struct Hooks_EchemMethods {
  bool (*setOcpMode)();
  void (*setOcpValue)(double volts);
  bool (*setAutoRanging)(bool on);
  bool (*setStimRanging)(bool on);
  void (*activateStore)();
};
// nullptr fields restore the defaults.
void InstallHooks_EchemMethods(const Hooks_EchemMethods& hooks);
const Hooks_EchemMethods& Hooks_EchemMethods_Installed();

// Clears what the methods keep between their events.
void InitModule_EchemMethods();

// The interpreter's start of a method event (its `methodStart` hook): the
// method checks and corrects the payload, builds its sequence and its
// analysis; TRUE with the sequence to acquire; FALSE after the reason was
// shown; the event's text is a block of the data file's method store and
// `methodIndex` its index. The data file for storing is opened first
// (except for an impedance calibration pass, which stores nothing). An event of another kind is skipped with a
// notebook line (TRUE, no sequence).
bool Start_EchemMethods(ProtocolEventRecord& event, TreeNode& sequence, int32_t& methodIndex);
// After each sweep, each series, a stop: every method's step in the order
// cyclic voltammetry, impedance, open-circuit potential, square-wave
// voltammetry; each acts only on its own event.
void AfterSweep_EchemMethods(bool lastSweep);
void AfterSeries_EchemMethods();
void AfterBreak_EchemMethods();
// The series of the last start was refused before it acquired: its
// method's block leaves the store (no series refers to it) and what the
// method changed for the series is given back, as after a stop.
void Refused_EchemMethods();
// One method's steps after a sweep, a series and a stop.
struct Steps_EchemMethods {
  void (*afterSweep)();
  void (*afterSeries)();
  void (*afterBreak)();
};
// Puts `steps` in the place of a method's own (CV, EIS, OCP or SqrVoltamm),
// where the frame runs them in its order; nullptr fields restore the
// method's own.
void InstallSteps_EchemMethods(ProtocolEventKind method, const Steps_EchemMethods& steps);
// The Protocol Editor's check of a method event whose item `item` changed:
// the method corrects the payload in place, and builds its sequence in the
// pool only when the choice is final, so that the pool follows the edited
// values (such a build changes no amplifier setting and never arms the
// current ranging); nothing while the mouse still tracks the item. FALSE
// (the editor puts the old event back) only when the user cancelled a value
// the method asked for.
bool EditorCheck_EchemMethods(ProtocolEventRecord& event, int32_t item);
// The kind of the method event that started the series under way (0 none).
int32_t ActiveKind_EchemMethods();

// --- shared by the methods ---
// An amplifier setting a method changed for its series, and the state it
// had before, to hand back once.
struct Saved_EchemMethods {
  bool defined = false;
  bool value = false;
};
// Switches the setting through `set` and keeps the state before.
void Change_EchemMethods(Saved_EchemMethods& saved, bool (*set)(bool), bool on);
// Hands a kept state back and forgets it: after the series' end the stop
// that follows finds nothing to restore.
void Restore_EchemMethods(Saved_EchemMethods& saved, bool (*set)(bool));
// The pool sequence `name`, reset to the defaults under that name with
// `channels` channels of `segments` default segments each (surplus ones
// deleted); a sequence new to the pool is not saved with it. nullptr when
// the pool cannot take it.
TreeNode PoolSequence_EchemMethods(const char* name, int32_t channels, int32_t segments);
// The interface's valid sample interval nearest to `seconds`; `seconds`
// itself while no interface tells its timing (never 0, which would make
// every duration computed from it infinite).
double SampleInterval_EchemMethods(double seconds);
// The automatic sampling of the electrochemistry run kind, then the
// stimulus check; FALSE (the sequence unusable) when either refuses. A
// refused sampling is shown when `showRefusal`.
bool FinishSequence_EchemMethods(TreeNode sequence, bool showRefusal);

struct AnalysisFunctionSpec_EchemMethods {
  const char* name;
  uint8_t kind;  // AnalysisFunctionKind
  int16_t trace;  // trace count of the measured trace
  double left = 0.0, right = 1.0;  // cursor bounds
  uint8_t cursorMode = 1;  // 0 relative to the segment, 1 to the trace
  int32_t ySegOffset = 0;
  bool toNotebook = false;
  bool fit = false;
  int16_t xTrace = 0;  // the X trace of the *_x kinds
  uint8_t reference = 0;  // the function whose cursors it shares
  uint8_t baseline = 0;
};
struct GraphSpec_EchemMethods {
  const char* title;
  int16_t xFunction, yFunction;
};
struct AnalysisSpec_EchemMethods {
  const char* method;  // also the graph's owner
  const char* title;   // the alerts begin with it
  const char* graphTitle;
  int16_t xFunction, yFunction;
  const AnalysisFunctionSpec_EchemMethods* functions;
  int32_t count;
  // The graphs after the first, from graph 2 on.
  const GraphSpec_EchemMethods* moreGraphs = nullptr;
  int32_t moreGraphCount = 0;
};
// The analysis method of the spec in the pool in use, made or reset, with
// exactly its functions; graph 1 plots y over x, the further graphs theirs,
// each placed in an analysis window. FALSE after an alert.
bool BuildAnalysis_EchemMethods(const AnalysisSpec_EchemMethods& spec);
// The event's text line, at most 255 characters; FALSE when it has none.
bool EventText_EchemMethods(ProtocolEventRecord& event, std::string& text);
// The text as a method block of the open data file's method store, its
// index out; FALSE after the store's reason was shown.
bool AddToStore_EchemMethods(const std::string& text, int32_t& methodIndex);
