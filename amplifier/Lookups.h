// Telegraph lookup tables: amplifiers that are not remote-controlled report
// their gain, filter bandwidth and other settings as a voltage on an AD
// input; a table turns that voltage into the value. One table per DA channel
// (stimulus values through a table), one per AD channel and one for the
// current gain. Tables come from small text files or built-in fills.
//
// Table file: lines of at most 127 characters; ";" starts a comment; the
// first line may read "FACTOR = x" (letter case free); every other line
// holds "threshold value", highest threshold first; an empty line or the end
// of the file ends the table; 2 to 60 entries. Values are stored as
// factor x value, in the current-gain table as 1 / (factor x value) (default
// factor 1e9 there, so a file lists mV/pA and the table holds A/V).
// Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kMaxEntries_Lookups = 60;

struct LookupEntry {
  double threshold;
  double value;
};

struct LookupTable {
  double factor = 1.0;
  LookupEntry entries[kMaxEntries_Lookups] = {};
  int32_t count = -2;  // entries - 2 once the table is complete
  bool valid = false;
};

struct Tables_Lookups {
  LookupTable da[8];
  LookupTable ad[16];
  LookupTable gain;
};
extern Tables_Lookups Tables_LookupsAll;

// Reads a table from file text. The alerts it would raise, in order, go to
// `alerts`. TRUE when the table is complete.
bool ParseTable_Lookups(const char* text, int32_t length, bool currentGain, LookupTable& table,
                        std::vector<std::string>& alerts);
// Reads the file (the name as given, else in the default folder, whose name
// then replaces the caller's); failures beep and alert. valid := the result.
bool LoadTable_Lookups(StrVar fileName, LookupTable& table, bool currentGain);
// The user chooses table files (starting in the present file's folder, or
// the default folder) until one loads; its path becomes `fileName`. A
// cancel gives FALSE and leaves name and table as they were, also after
// files that did not load.
bool SelectAndLoadTable_Lookups(StrRef prompt, StrVar fileName, LookupTable& table, bool currentGain);
// "CommonPath" + "LookupTables:" + the name part of `fileName`.
void DefaultPath_Lookups(StrRef fileName, StrVar path);
// Sets the amplifier's table defaults (with `setDefaults`) and loads every
// table named in the configuration.
void LoadAllTables_Lookups(bool setDefaults);

// The table value next to `x`: above 1.1 x (upwards) or below 0.9 x.
double NextEntry_Lookups(double x, const LookupTable& table, bool upwards);
// `x` within the range of the table's values.
double CheckBounds_Lookups(double x, const LookupTable& table);

void FillE7GainTable_Lookups(LookupTable& table);
void FillAxon200GainTable_Lookups(LookupTable& table);
void FillAxon200BandwTable_Lookups(LookupTable& table);
void FillQK513GainTable_Lookups(LookupTable& table);
// The value a telegraph voltage stands for: the first entry whose threshold
// it exceeds, else the last entry.
double Value_Lookups(double volts, const LookupTable& table);
