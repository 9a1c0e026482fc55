// What the sources of the editing operations share: record access by
// number, the user's messages and the check after an edit.
#pragma once

#include "stimedit/PgfProcs.h"

#include <string>

namespace pgfprocs {

inline StimulationRecord* Seq(TreeNode n) { return n == nullptr ? nullptr : AsStimulation_Stim(n); }
inline StimChannelRecord* Chan(TreeNode n) { return n == nullptr ? nullptr : AsChannel_Stim(n); }
inline StimSegmentRecord* Seg(TreeNode n) { return n == nullptr ? nullptr : AsSegment_Stim(n); }

inline bool IsClass(TreeNode segment, SegmentClass c) {
  return segment != nullptr && Seg(segment)->segClass == static_cast<uint8_t>(c);
}

// A notebook line highlighted with a beep.
void AlertLine(const std::string& text);
// A modal alert.
void Alert(const std::string& text);
void Beep();

// The tree a check works on: none in template mode.
inline Tree CheckTree(const PgfScope& scope) { return scope.templateMode ? nullptr : scope.tree; }
// The check after an edit: TRUE while checking is off, else the check's
// result with its alerts shown.
bool CheckAfterEdit(PgfScope& scope, TreeNode sequence, bool firstCheck);

// Text of a whole number.
inline std::string Num(int64_t n) { return std::to_string(n); }

}  // namespace pgfprocs
