// What the checks and repairs of a loaded data set ask of its stimulus
// records and its traces, answered by the stimulus tree this program defines
// (StimTreeMin) and the trace kinds of the dialog helpers. They are the
// defaults of the neighbour hooks; a stimulus subsystem with records of its
// own installs its answers instead. With another stimulus codec registered
// and no answers installed, the records cannot be read: the point count is
// 0 and the holdings are unknown.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

// Samples one recording channel of a stimulation stores per sweep; 0 for a
// channel that stores no AD trace, -1 when no DA channel stimulates it.
int32_t ChannelPoints_FileIO(TreeNode stimulation, TreeNode channel);
// The holding of the trace's DA source channel (0 without one); FALSE when
// the stimulus records cannot be read.
bool OldTraceHolding_FileIO(TreeNode trace, int32_t sweepCount, TreeNode stimulation, double& holding);
// A channel with DA mode 1 on DA channel 0..15 and its holding.
bool ChannelDaHolding_FileIO(TreeNode channel, int32_t& daChannel, double& holding);
// The AD channel or digital bit of the trace's recording channel.
bool TraceInput_FileIO(TreeNode trace, TreeNode stimulation, int32_t& input);
// The input a trace records (AD channel or digital bit) and its channel's
// photometry kind, read from the stimulation's records; FALSE when the trace
// has no recording channel there.
using TraceSource_FileIO = bool (*)(TreeNode trace, TreeNode stimulation, int16_t& input, int32_t& photoKind);
// Kind, kind index and trace count of a trace, among the traces of its sweep,
// its input read with `source` (the short records' reader for nullptr).
void ClassifyTrace_FileIO(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation,
                          TraceSource_FileIO source);
void AssignTraceKind_FileIO(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation);
// Trace counts for the sweep's traces that got none.
void AssignDefaultTraceCounts_FileIO(TreeNode sweep);
