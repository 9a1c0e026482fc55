/*
 * Keeps the changer table and the count of entries in use, reads and writes them through the
 * text-file settings, and drives the outputs through an installable hook table whose defaults do
 * nothing. ProcessSettings fills the table and the stored count. Initialize then derives the
 * active count from the stored one and selects entry 0; until it has run, the protocol event
 * refuses every entry. Each selection goes through DoSetSolution, which resets the other entries'
 * outputs before driving the chosen one and, for entries above 0, writes its solution number into
 * the setup. SetCount changes the active count from the window.
 */
#include "solutions/SolChanger.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <string>

SolutionChangerEntry Solutions_SolChanger[kEntries_SolChanger] = {};
int32_t ActiveSolutions_SolChanger = 9;
int32_t StoredSolutions_SolChanger = 0;

namespace {

namespace CK = ChangerKind_SolChanger;

// The active count used whenever the stored one is outside 1..17, for example 0 before the user
// has chosen a count.
constexpr int32_t kDefaultCount = 9;

void NoDac(int32_t, double) {}
void NoDig(int32_t, bool) {}
void NoDigs(uint16_t) {}
void NoShow() {}
// Fails with a reason, so that with no hook installed an event that asks for a marker selects
// nothing.
bool NoMarker(StrRef, StrVar message) {
  Assign_Strings(message, "no data file for the marker");
  return false;
}
void NoSelection(int32_t) {}

// Every default is a no-op except alertLine, which still writes the refusal to the notebook.
constexpr Hooks_SolChanger kChangerDefaults{
    NoDac, NoDig, NoDigs, NoShow, NoMarker, NoSelection, WriteAlertLine_TreeHooks};
Hooks_SolChanger changer = kChangerDefaults;
bool initialized = false;

// A null member in the given table falls back to the default, not to the hook installed before, so
// a partial table resets the members it leaves out.
template <typename P>
void Take(P& target, P given, P fallback) {
  target = given != nullptr ? given : fallback;
}

// DA kinds are 0..7 and bit kinds 13..28; Choosable admits exactly those plus Off, Word and
// ClearAll.
bool IsDac(uint8_t kind) { return kind <= CK::LastDac; }
bool IsBit(uint8_t kind) { return kind >= CK::FirstBit && kind <= CK::LastBit; }
bool Choosable(uint8_t kind) {
  return IsDac(kind) || IsBit(kind) || kind == CK::Off || kind == CK::Word || kind == CK::ClearAll;
}

}  // namespace

void InstallHooks_SolChanger(const Hooks_SolChanger& h) {
  Take(changer.setDac, h.setDac, kChangerDefaults.setDac);
  Take(changer.setDig, h.setDig, kChangerDefaults.setDig);
  Take(changer.setDigs, h.setDigs, kChangerDefaults.setDigs);
  Take(changer.solutionsChanged, h.solutionsChanged, kChangerDefaults.solutionsChanged);
  Take(changer.addMarker, h.addMarker, kChangerDefaults.addMarker);
  Take(changer.showSelected, h.showSelected, kChangerDefaults.showSelected);
  Take(changer.alertLine, h.alertLine, kChangerDefaults.alertLine);
}

void InitModule_SolChanger() {
  // Every entry becomes Off with zero values, and `initialized` drops so events are refused until
  // Initialize runs again.
  for (SolutionChangerEntry& e : Solutions_SolChanger) e = SolutionChangerEntry{0.0, 0, 0, CK::Off, false};
  ActiveSolutions_SolChanger = kDefaultCount;
  StoredSolutions_SolChanger = 0;
  initialized = false;
}

// The direction flag is ignored: the same calls serve both reading and writing. The kind goes
// through a signed byte for the byte call; kinds 0..29 fit.
bool ProcessSettings_SolChanger(bool) {
  ProcessInt32_TextFile("SolChanger_Solutions", StoredSolutions_SolChanger);
  for (int32_t i = 0; i < kEntries_SolChanger; ++i) {
    SolutionChangerEntry& e = Solutions_SolChanger[i];
    int8_t kind = static_cast<int8_t>(e.kind);
    ProcessIndexedByte_TextFile("SolChanger_Kind", kind, i);
    e.kind = static_cast<uint8_t>(kind);
    // An entry no window could make drives nothing rather than an output
    // nobody chose.
    if (!Choosable(e.kind)) e.kind = CK::Off;
    ProcessIndexedLongReal_TextFile("SolChanger_Volt", e.volt, i);
    ProcessIndexedSet16_TextFile("SolChanger_Digital", e.digital, i);
    ProcessIndexedBool_TextFile("SolChanger_Internal", e.internal, i);
    ProcessIndexedInt32_TextFile("SolChanger_SolIndex", e.solIndex, i);
  }
  return true;
}

bool Initialize_SolChanger() {
  // For example, stored 0 gives 9 entries, stored 5 gives 5, and stored 18 gives 9.
  const int32_t stored = StoredSolutions_SolChanger;
  ActiveSolutions_SolChanger = stored >= 1 && stored <= kEntries_SolChanger ? stored : kDefaultCount;
  initialized = true;
  // Selecting entry 0 resets the outputs of every other entry in use, so the start leaves no
  // solution flowing.
  DoSetSolution_SolChanger(0);
  return true;
}

void Shutdown_SolChanger() { initialized = false; }

bool Initialized_SolChanger() { return initialized; }

// A refusal happens before showSelected, so nothing changes. DA channels are reset at most once
// each, and never the one the chosen entry uses, so that channel goes straight to its new voltage.
// Example: entries 1 and 3 both drive DA 2; selecting 3 claims channel 2 first, entry 1 leaves it
// alone, then it is set to entry 3's volt. A bit shared with the chosen entry is lowered and then
// raised again. Word entries are not reset by other selections.
bool DoSetSolution_SolChanger(int32_t n) {
  if (n < 0 || n >= ActiveSolutions_SolChanger) return false;
  if (State_StimBase.acquiring) {
    changer.alertLine(StrRef("Cannot change solutions while acquiring a Series!"));
    return false;
  }
  changer.showSelected(n);
  const SolutionChangerEntry& chosen = Solutions_SolChanger[n];
  bool claimed[CK::LastDac + 1] = {};
  if (IsDac(chosen.kind)) claimed[chosen.kind] = true;
  for (int32_t i = 0; i < ActiveSolutions_SolChanger; ++i) {
    if (i == n) continue;
    const uint8_t kind = Solutions_SolChanger[i].kind;
    if (IsDac(kind) && !claimed[kind]) {
      claimed[kind] = true;
      changer.setDac(kind, 0.0);
    } else if (IsBit(kind)) {
      changer.setDig(kind - CK::FirstBit, false);
    }
  }
  if (chosen.kind == CK::Word)
    changer.setDigs(chosen.digital);
  else if (IsDac(chosen.kind))
    changer.setDac(chosen.kind, chosen.volt);
  else if (IsBit(chosen.kind))
    changer.setDig(chosen.kind - CK::FirstBit, true);
  // Entry 0 names no solution; the others write their number into slot 0 of the internal or the
  // external list.
  if (n >= 1) {
    if (chosen.internal)
      Settings_Setup.IntSols[0] = chosen.solIndex;
    else
      Settings_Setup.ExtSols[0] = chosen.solIndex;
    changer.solutionsChanged();
  }
  return true;
}

// Byte 0 is unsigned, so n is never negative. The marker is written before the selection, so a
// selection then refused during acquisition leaves the marker in place.
bool ExecuteEvent_SolChanger(const uint8_t* payload, StrVar message) {
  const int32_t n = payload[0];
  if (!initialized) {
    Assign_Strings(message, "Solution Changer not available");
    return false;
  }
  if (n >= ActiveSolutions_SolChanger) {
    Assign_Strings(message, StrRef("Solution Changer has no entry " + std::to_string(n)));
    return false;
  }
  if (payload[1] != 0) {
    // 81 zeroed bytes keep the 80 copied text bytes terminated.
    char text[81] = {};
    std::memcpy(text, payload + 2, 80);
    if (!changer.addMarker(StrRef::FromC(text), message)) return false;
  }
  return DoSetSolution_SolChanger(n);
}

// The stored count changes even when it equals the active one; FALSE then means nothing to resize.
bool SetCount_SolChanger(int32_t count) {
  if (count < 2 || count > kEntries_SolChanger) return false;
  StoredSolutions_SolChanger = count;
  if (count == ActiveSolutions_SolChanger) return false;
  ActiveSolutions_SolChanger = count;
  return true;
}

// For example, 9 entries give 16 * 9 + 49 = 193.
int32_t WindowHeight_SolChanger() { return 16 * ActiveSolutions_SolChanger + 49; }
