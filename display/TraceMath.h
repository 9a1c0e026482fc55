// The formula of a virtual trace: a point-wise expression over the other
// traces of its sweep ("T1+T2*2", shifts, means, running integrals and the
// differential), evaluated on whole sample arrays, or a quoted expression of
// the expression parser evaluated once per sample. Everything after the first
// ";" outside quotes belongs to the keywords (TraceKeywords).
#pragma once

#include "base/BaseTypes.h"
#include "display/ParserProcs.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t kTextLength_TraceMath = 128;

// Evaluates text into the samples of the trace with count target in sweep.
// sweep nullptr only checks the text (nothing is read or written). first is
// FALSE for the later chunks of a sweep acquired continuously: the running
// integrals and the differential continue from the sample and the result
// point at index -1. On failure errorText holds the message and the target
// is left exactly as it was; on success errorText is empty and the points
// beyond those computed keep their former values.
bool Compute_TraceMath(StrRef text, TraceDataProc access, int32_t target, TreeNode sweep, bool first,
                       StrVar errorText);

// The bracketing that makes "*" and "/" bind tighter than "+" and "-", so that
// the evaluator can work from left to right ("T1+T2*2" -> "T1+(T2*2)").
// Letters keep their case, so that a number's magnitude letter keeps its
// meaning ("5m" is 0.005). FALSE when the result would not fit 128 characters.
bool PriorityRewrite_TraceMath(StrRef text, StrVar work);

// Called once at start-up.
void InitModule_TraceMath();
