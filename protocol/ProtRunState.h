// The interpreter's own state, shared by the sources of the run: the
// control flow, the sequence acquisition and the single-event executors.
#pragma once

#include "protocol/ProtRun.h"

#include <cstdint>
#include <string>

struct RunState_ProtRun {
  int32_t repeatCount = 0;
  int32_t repeatTotal = 0;
  int32_t repeatLine = 0;
  uint8_t repeatMode = 0;
  double targetTime = 0.0;
  char seriesLabel[32] = {};
  TreeNode sequence = nullptr;
  int32_t sweep = 0;
  int32_t lastEvent = -1;
  int32_t eventIndex = 0;
  int32_t sweepEventEntry = 0;
  bool sweepMode = false;
  bool fromProtocol = false;
  bool interactive = true;
  bool singleStep = false;
  StoredKey waitKey{};
  bool waitAnyKey = false;
  // Set while a run a remote partner started goes on (StartPartnerProtocol_ProtRun).
  MacroGuard_ProtRun partnerMacros = nullptr;
};

extern RunState_ProtRun Run_5;
extern bool ExecutingEvent_9;
extern bool DoUpdateRmemb_11;
extern bool AcquiringAD_10;
extern bool InAcquireSeq_13;
extern bool ShowDenoAlert_12;

// --- the run (ProtRun.cpp) ---
void AlertLine_ProtRun(const std::string& text);
void Trace_ProtRun(const std::string& text);
bool WriteEvents_ProtRun();
void WriteEvent_40(ProtocolEventRecord& event);
ProtocolEventRecord* RunEvent_ProtRun(int32_t index);
int32_t RunEvents_ProtRun();
void ClearRepeatCounter_34();
void EmptyStack_ProtRun();
void SetConditionText_ProtRun(const std::string& text);

// --- control flow (ProtRunFlow.cpp) ---
bool StartRepeat_ProtRun(ProtocolEventRecord& event, double now);
bool EndRepeat_ProtRun(ProtocolEventRecord& event, double now);
bool ExecuteIf_45(ProtocolEventRecord& event, int32_t bodyLevel);
bool SkipToEndOfBranch_41(int32_t level);
bool PrecedingIfBranchTaken_42(int32_t index, int32_t level);
bool SkipToLabel_37(ProtocolEventRecord& event);
bool ExecuteBreak_ProtRun(ProtocolEventRecord& event);
bool ReturnFromSubroutine_46();
void UpdateRepeatSweepsCounter_33();
int32_t StackDepth_ProtRun();

// --- sequence acquisition (ProtRunSeq.cpp) ---
bool Process_Pgf_Event_50(ProtocolEventRecord& event, double now);
// An electrochemical method's event: the method builds its sequence, which
// starts as a series carrying the method's block index; CV and OCP ask for
// the automatic sampling. A method that is not there lets the run go on.
bool Process_Method_Event_ProtRunSeq(ProtocolEventRecord& event, double now);
bool AcquireSeq_31(double now);
// A run starts with no running-average count of the Control window saved.
void ForgetSavedAverage_ProtRunSeq();
void StopAcquiring_27(bool readLast);
void InitAqVariables_21();
void InitVariables_22();
bool IsNext_17();
// The probe repetition is complete (always without repetitions).
bool EndOfRepeat_16();
// The sequence's last sweep has been acquired, for every probe position.
bool LastSweepOfSeries_15(TreeNode sequence, int32_t sweep);
// A start waits for the imaging partner's answer.
bool ImagingPending_ProtRun();
bool IsWaiting_18();

// --- executors (ProtRunProcs.cpp) ---
bool FileOpEvent_ProtRunProcs(ProtocolEventRecord& event, bool inSeries);
bool LaunchEvent_ProtRunProcs(ProtocolEventRecord& event);
// Reaps the launched programs that have ended.
void ReapLaunched_ProtRunProcs();
bool ExportEvent_ProtRunProcs(ProtocolEventRecord& event);
// The file an Export event writes, by the export format: made from the
// event's name template, or from the data file's name and the target's
// position; empty for a format that names no file.
bool ExportFileName_ProtRunProcs(const ExportPayload& e, TreeNode target, std::string& name);
bool ReplayEvent_ProtRunProcs(ProtocolEventRecord& event);
bool IfSeriesNameEvent_ProtRunProcs(StrRef text, bool negate);
// With a text: the last remote-control line contains it; without: a line
// was received. Negated when asked.
bool IfBatchEvent_ProtRunProcs(StrRef text, bool negate);
// The same on the serial terminal's last input; FALSE when there is no
// terminal (`result` is then left alone).
bool IfSerialEvent_ProtRunProcs(StrRef text, bool negate, bool& result);
