// The protocol pool's records: the root, one record per protocol and one
// fixed-size record per event, the event kinds with their keywords, and the
// classification the interpreter and the editor rely on (blocking kinds,
// kinds refused during gap-free acquisition). The pool lives in a tree of the
// tree library with three levels: root, protocols, events.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

#pragma pack(push, 1)
struct ProtocolRootRecord {
  int32_t mark;
  int32_t version;  // VersionNumber_ProtTree when the root was created
  uint8_t littleEndian;
  uint8_t modified;  // changes not yet written to the ".pro" file
};
#pragma pack(pop)
static_assert(sizeof(ProtocolRootRecord) == 10);

struct ProtocolRecord {
  int32_t mark;
  char name[32];
  int32_t firstShownEvent;
  int32_t currentEvent;
  int32_t position;  // ", Position=" of the ".pro" text; 0 for none
};
static_assert(sizeof(ProtocolRecord) == 48);

struct ProtocolEventRecord {
  int32_t mark;
  int16_t level;
  uint8_t kind;     // a ProtocolEventKind; 50 for a keyword outside the table
  uint8_t skipped;  // switched off: passed over without effect and delay
  char name[32];
  double delay;  // seconds that must pass before the next event runs
  uint8_t payload[256];
};
static_assert(sizeof(ProtocolEventRecord) == 304);

enum class ProtocolEventKind : uint8_t {
  Empty = 0, Acquire, Series, Sweep, Amplifier, Comment, Beep, Break, ClearKey, DigFilter, SetOsci,
  File, Goto, GotoMark, If, Elsif, Else, LockIn, Command, Analysis, SetPgf, Photometry, Pagemir,
  Repeat, Serial, SetDAC, SetOneDig, SetAllDig, Solutions, SweepLabel, Value, Switch, TestZuzev,
  Wait, WriteValue, EndIf, EndRepeat, TraceBuffer, Chain, Replay, Murovelde, Launch, Export,
  SqrVoltamm, OCP, CV, EIS, ThalesEIS, Thales, SolChanger, Invalid
};
inline constexpr int32_t EventKinds_ProtTree = 50;  // kinds 0..49 have keywords

inline constexpr int32_t Levels_ProtTree = 3;
extern int32_t RamSizes_ProtTree[Levels_ProtTree];
// 10 in combined-names mode, else 9: the version of new pools and the only
// ".pro" version (below 1000) that reading accepts.
extern int32_t VersionNumber_ProtTree;

void InitModule_ProtTree();

// The keyword of a kind ("Invalid" for 50 and above).
const char* Keyword_ProtTree(int32_t kind);
// The kind's own class, before its delay is considered.
bool IsBlockingKind_ProtTree(int32_t kind);
// Kinds that stop the protocol when reached while gap-free acquisition runs.
bool StopsGapFree_ProtTree(int32_t kind);

inline ProtocolRootRecord* AsRoot_ProtTree(TreeNode n) { return static_cast<ProtocolRootRecord*>(n); }
inline ProtocolRecord* AsProtocol_ProtTree(TreeNode n) { return static_cast<ProtocolRecord*>(n); }
inline ProtocolEventRecord* AsEvent_ProtTree(TreeNode n) { return static_cast<ProtocolEventRecord*>(n); }
inline ProtocolEventKind KindOf_ProtTree(const ProtocolEventRecord& e) {
  return e.kind < EventKinds_ProtTree ? static_cast<ProtocolEventKind>(e.kind) : ProtocolEventKind::Invalid;
}
