// The keywords of a build instruction, written after the formula's ";" and
// separated by ",": NOCONT, FLUSH, TCKIND(kind,index), YRANGE=value,
// YRANGE(count,factor), NAME="text", TCOUNT=n, XSTART=T/F, XTRACE=n and
// NOLOCKIN. Keywords are found case-insensitively anywhere outside double
// quotes. A reader given no trace only checks the syntax; an error leaves
// the trace untouched and comes back as a text in err.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

void GetNoCont_TraceMath(TreeNode trace, StrRef text);
bool GetFlush_TraceMath(StrRef text);
void GetTraceKind_TraceMath(TreeNode trace, StrRef text, StrVar err);
void GetYRange_TraceMath(TreeNode trace, StrRef text, StrVar err);
void CopyYRange_TraceMath(TreeNode trace, StrRef text, StrVar err);
void GetName_TraceMath(TreeNode trace, StrRef text, StrVar err);
// The TCOUNT= value; 0 when absent or in error.
int32_t GetTraceID_TraceMath(StrRef text, StrVar err);
// XSTART=T or F sets the trace's X-correction flag. XTRACE=n is read and its
// errors are reported, but the trace record has no parametric pair to keep
// the X trace in, so the value is not applied.
void IsParametric_TraceMath(TreeNode trace, StrRef text, StrVar err);
bool AllowLockIn_TraceMath(TreeNode trace, StrRef text);

// What the sequence-wide keywords need of one channel of a stimulation.
struct ChannelInstruction_TraceMath {
  StrRef text;  // the channel's build instruction
  int32_t dacChannel = 0;
  bool digitalWordOutput = false;  // its DA output is "Dig-out (word)"
  bool recordsTrace = false;       // its AD input is not "none"
};

// VC-SWITCH=segment or CC-SWITCH=segment in at most one channel: dacChannel
// is that channel's DA number and segment the segment (negative for current
// clamp). FALSE with a "Mode switch error: " text when two channels ask, the
// segment cannot be read, or no channel writes the digital word.
bool SwitchMode_TraceMath(const ChannelInstruction_TraceMath* channels, int32_t count, int32_t& dacChannel,
                          int32_t& segment, StrVar err);
// FALSE when batch communication is configured and active and a recording
// channel says SLAVE: that sequence is acquired sweep by sweep.
bool AllowContinuous_TraceMath(const ChannelInstruction_TraceMath* channels, int32_t count, bool batchActive);
