// The data file's stimulus tree in the stimulus subsystem's full records: a
// sequence run by the acquisition is copied into it record for record. The
// file form is the one of the short records the version-8 conversions build
// (datafile/StimTreeMin), so data files written before the move load as
// before, and those conversions hand their trees over through the file form.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

// Fills the short records' size tables and registers the full records as the
// stimulus codec of the data file's trees; installs the zero-offset answers.
void InitModule_StimTree();

// Answers of the loaded data set's checks and repairs, read from full records
// (the neighbour hooks of datafile/FileIOHooks).
int32_t ChannelPoints_StimTree(TreeNode stimulation, TreeNode channel);
bool OldTraceHolding_StimTree(TreeNode trace, int32_t sweepCount, TreeNode stimulation, double& holding);
bool ChannelDaHolding_StimTree(TreeNode channel, int32_t& daChannel, double& holding);
bool TraceInput_StimTree(TreeNode trace, TreeNode stimulation, int32_t& input);
// The trace's kind and trace count from the channel that records it, in
// full records: the sequence as it runs at a zuzev start and the stimulus
// tree of a loaded data set alike.
bool TraceSource_StimTree(TreeNode trace, TreeNode stimulation, int16_t& input, int32_t& photoKind);
void AssignTraceKind_StimTree(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation);
