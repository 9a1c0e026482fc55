/*
 * Holds the per-level record sizes and the pool version of the protocol tree. It answers questions
 * about event kinds from one table indexed by kind. Keyword_ProtTree, IsBlockingKind_ProtTree and
 * StopsGapFree_ProtTree each check the kind with InTable before indexing kKinds, so an
 * out-of-range kind gets a fixed answer instead of a read past the table. InitModule_ProtTree
 * resets the sizes and picks the version from CombinedNames_MacEnv at the moment it is called, so
 * it must run after that flag is set.
 */
#include "protocol/ProtTree.h"

#include "shell/MacEnv.h"

// One size per tree level: root, protocol and event. The values match the static_asserted sizes
// 10, 48 and 304 of the three record types.
int32_t RamSizes_ProtTree[Levels_ProtTree] = {10, 48, 304};
int32_t VersionNumber_ProtTree = 9;

namespace {

// One row of kKinds: the keyword used in the text form, whether the kind blocks, and whether it
// stops the protocol during gap-free acquisition.
struct KindEntry {
  const char* keyword;
  bool blocking;
  bool stopsGapFree;
};

// Rows follow ProtocolEventKind order, so the row index is the kind. Inserting or reordering a row
// shifts every later keyword and flag. Row 5 is the comment kind, whose keyword is ";".
constexpr KindEntry kKinds[EventKinds_ProtTree] = {
    {"Empty", false, false},      {"Acquire", false, true},     {"Series", true, false},
    {"Sweep", true, false},       {"Amplifier", false, true},   {";", false, false},
    {"Beep", false, false},       {"BREAK", true, false},       {"ClearKey", false, false},
    {"DigFilter", false, false},  {"SetOsci", false, false},    {"File", true, false},
    {"GOTO", true, false},        {"GOTO_MARK", false, false},  {"IF", true, false},
    {"ELSIF", true, false},       {"ELSE", true, false},        {"LockIn", false, false},
    {"Command", false, false},    {"Analysis", false, false},   {"SetPgf", false, false},
    {"Photometry", false, true},  {"Pagemir", false, false},    {"REPEAT", true, false},
    {"Serial", false, false},     {"SetDAC", false, true},      {"SetOneDig", false, true},
    {"SetAllDig", false, true},   {"Solutions", false, false},  {"SweepLabel", false, false},
    {"Value", false, false},      {"Switch", false, false},     {"TestZuzev", true, true},
    {"Wait", true, false},        {"WriteValue", false, false}, {"END_IF", true, false},
    {"END_REPEAT", true, false},  {"TraceBuffer", false, false}, {"Chain", true, false},
    {"Replay", true, false},      {"Murovelde", true, true},    {"Launch", true, false},
    {"Export", true, false},      {"SqrVoltamm", true, true},   {"OCP", true, true},
    {"CV", true, true},           {"EIS", true, true},          {"Thales_EIS", true, true},
    {"Thales", true, true},       {"SolChanger", false, false},
};

// Guards every lookup into kKinds. Negative kinds and kind 50 (Invalid) fall outside the table.
bool InTable(int32_t kind) { return kind >= 0 && kind < EventKinds_ProtTree; }

}  // namespace

void InitModule_ProtTree() {
  RamSizes_ProtTree[0] = 10;
  RamSizes_ProtTree[1] = 48;
  RamSizes_ProtTree[2] = 304;
  VersionNumber_ProtTree = CombinedNames_MacEnv ? 10 : 9;
}

const char* Keyword_ProtTree(int32_t kind) { return InTable(kind) ? kKinds[kind].keyword : "Invalid"; }

// A kind outside the table counts as blocking, whereas StopsGapFree_ProtTree answers false for the
// same kind.
bool IsBlockingKind_ProtTree(int32_t kind) { return InTable(kind) ? kKinds[kind].blocking : true; }

bool StopsGapFree_ProtTree(int32_t kind) { return InTable(kind) && kKinds[kind].stopsGapFree; }
