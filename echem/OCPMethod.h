// Open-circuit potential, the "OCP" event: the cell's potential recorded at
// zero current for the event's duration as one sweep; the mean of its last
// 5 % is the open-circuit potential, handed to the potentiostat after each
// sweep when the event asks. Its sequence and analysis are named "OCP".
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

// Corrects the duration to at least 1 ms; with `build`, builds and returns
// the sequence "OCP": one channel recording the potential input, a Constant
// segment of up to 10 s followed by a Continuous one for the rest.
TreeNode CheckParameters_OCPMethod(OcpPayload& ocp, bool build);
// The method's start: checked and built, the potentiostat in its OCP mode,
// the analysis "OCP" built, the amplifier's stimulus ranging off until the
// series ends or stops; nullptr after the reason was shown.
TreeNode StartSequence_OCPMethod(ProtocolEventRecord& event, int32_t& methodIndex);
// The analysis "OCP": the mean of the last 5 % of the potential trace, the
// potential over time.
bool CreateAnalysis_OCPMethod();
// Hands a sweep's OCP value to the potentiostat when the event asks for it
// and the value is a number: a failed analysis (NaN) is never sent.
// TRUE when it was handed over.
bool HandOver_OCPMethod(const OcpPayload& ocp, double value);
void AfterSweep_OCPMethod();
// The series' end and a stop give the stimulus ranging back, once.
void AfterSeries_OCPMethod();
void AfterBreak_OCPMethod();
void InitModule_OCPMethod();
