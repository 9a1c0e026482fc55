// Cyclic voltammetry, the "CV" event: from the start potential to the first
// reversal potential, between the reversal potentials once a cycle (one
// sweep each, gap-free with several), back to the start; current and
// potential recorded. Its sequence and analysis are named "CV".
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

// Corrects the payload in place: at least one cycle, a positive scan rate
// of at least 1e-6 V/s (after an alert), no "Keep at End" with automatic
// ranging, each peak window ordered along the ramp it is measured on.
// With `build`, builds and returns the sequence "CV" (nullptr after an
// alert, or silently when the stimulus check or the automatic sampling
// refuses); the payload's duration is the series' (0 when invalid). With
// `armRanging` the current channel breaks the sweep at 95 % of the current
// monitor's full scale.
TreeNode CheckParameters_CVMethod(CvPayload& cv, bool build, bool armRanging = false);
// The method's start: the parameters checked, the sequence built, the
// analysis "CV" built; nullptr after the reason was shown.
TreeNode StartSequence_CVMethod(ProtocolEventRecord& event, int32_t& methodIndex);
// The analysis "CV": current over potential, the anodic and cathodic peak
// currents and potentials in their windows, the overall maximum and minimum.
bool CreateAnalysis_CVMethod(const CvPayload& cv);
// Automatic current ranging, while the running CV event ranges inside its
// endless REPEAT owned by "CV" (the start makes it so on the REPEAT's first
// round): each sweep widens the pass's current extremes (the analysis's
// "CV-max" and "CV-min", or twice the monitor's full scale after a break
// on the data); each series adapts the range to them. A changed range
// drops the series (not stored, "#" before its label while the file
// stores) and runs the REPEAT again; a kept one ends it after this round.
// A usable sequence built with the ranging armed switches the amplifier's
// own automatic ranging off and its stimulus ranging on; the series' end
// and a stop give both back, once.
void AfterSweep_CVMethod();
void AfterSeries_CVMethod();
void AfterBreak_CVMethod();
void InitModule_CVMethod();
