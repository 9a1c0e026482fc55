// The solution changer: a table of up to 17 entries, each driving one output
// of a perfusion system (a DA channel to a voltage, the digital word to a
// value, or one digital bit high) and naming the solution that then flows.
// Selecting an entry resets the outputs of the other entries, drives its own
// and makes its solution the current internal or external one, so that the
// following sweeps copy it into the data file. Entry 0 is "Off". Selected
// from its window or by the protocol event "SolChanger". Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// The position in the window's output list.
namespace ChangerKind_SolChanger {
inline constexpr uint8_t LastDac = 7;  // 0..7: DA channel
inline constexpr uint8_t Off = 9;
inline constexpr uint8_t Word = 11;      // the digital output word
inline constexpr uint8_t FirstBit = 13;  // 13..28: digital bit kind - 13
inline constexpr uint8_t LastBit = 28;
inline constexpr uint8_t ClearAll = 29;
}  // namespace ChangerKind_SolChanger

struct SolutionChangerEntry {
  double volt;       // DA kinds, -10.24 .. 10.24 V
  int32_t solIndex;  // the solution this entry lets flow
  uint16_t digital;  // the word kind's value
  uint8_t kind;
  bool internal;  // the number is the internal solution, else the external
};

inline constexpr int32_t kEntries_SolChanger = 17;
extern SolutionChangerEntry Solutions_SolChanger[kEntries_SolChanger];
// Entries in use, 1..17: "Off" and up to 16 solutions.
extern int32_t ActiveSolutions_SolChanger;
// The count the configuration keeps; 0 until the user chooses one.
extern int32_t StoredSolutions_SolChanger;

// The outputs and windows the changer drives. Every default does nothing
// (no interface, no window), except `exists`, which says the changer is
// there once it was initialised.
struct Hooks_SolChanger {
  void (*setDac)(int32_t channel, double volts);
  void (*setDig)(int32_t bit, bool high);
  void (*setDigs)(uint16_t word);
  // The new current solution numbers shown.
  void (*solutionsChanged)();
  // A marker of kind 1 with `text` in the open data file; FALSE with the
  // reason in `message`.
  bool (*addMarker)(StrRef text, StrVar message);
  // The window's "Set" buttons show entry n selected.
  void (*showSelected)(int32_t n);
  // A highlighted notebook line.
  void (*alertLine)(StrRef text);
};
void InstallHooks_SolChanger(const Hooks_SolChanger& hooks);

void InitModule_SolChanger();
// Reads (FALSE) or writes (TRUE) the changer's keys; kinds that no window
// can choose (the list's separators 8, 10 and 12, or beyond "Clear all")
// read as "off".
bool ProcessSettings_SolChanger(bool toDisk);
// The start: the entry count from the configuration, entry 0 selected.
bool Initialize_SolChanger();
void Shutdown_SolChanger();
bool Initialized_SolChanger();

// Selects entry n; FALSE (and nothing changes) while a series is acquired
// or when n is not an entry in use.
bool DoSetSolution_SolChanger(int32_t n);
// The protocol event: byte 0 the entry, byte 1 the marker flag, bytes 2..81
// the marker text. FALSE with the reason in `message` when the entry is not
// in use or the changer is not there; nothing is then changed or marked.
bool ExecuteEvent_SolChanger(const uint8_t* payload, StrVar message);
// count 2..17 from the window's count list; FALSE when nothing changed.
bool SetCount_SolChanger(int32_t count);
// 16 per entry in use and the two panes' frame.
int32_t WindowHeight_SolChanger();
