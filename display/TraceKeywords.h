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
void IsParametric_TraceMath(TreeNode trace, StrRef text, StrVar err);
bool AllowLockIn_TraceMath(TreeNode trace, StrRef text);
