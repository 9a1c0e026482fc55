// Choosing a file to open, a name to save under, or a folder, in our own
// chooser window: the folder's entries filtered by a name pattern, a name
// field, the free space of the volume when saving, and the program's default
// directory moved as the caller asks. Answers are "/" paths.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

// Mode flags of Select_FileSelect.
enum : uint16_t {
  kOpen_FileSelect = 1,
  kSave_FileSelect = 2,
  kFolder_FileSelect = 4,
  kSetDirectory_FileSelect = 8,
  // Saving: the caller asks before an existing file is replaced, because the
  // name it stores under may differ from the chosen one. Without it the
  // chooser asks "Replace existing …" itself, "Cancel" being the default.
  kCallerAsks_FileSelect = 16,
};

// fileName: on entry the proposed folder and name, on return (true) the chosen
// path and name (a folder ends with "/"). filter: "*", "*.*" or a pattern such
// as "*.dat" ("?" one character, "*" a run without "."), letter case ignored.
bool Select_FileSelect(StrVar fileName, StrRef filter, uint16_t mode, StrRef prompt);

// "Replace existing …?" with "Cancel" the default: for callers that choose
// with kCallerAsks_FileSelect and then store under a name of their own.
bool ReplaceConfirmed_FileSelect(StrRef path);

// Our chooser is always there: nothing can be missing at start.
void Initialize_FileSelect();
void Shutdown_FileSelect();

// Whether a name matches a pattern, letters compared without regard to case.
bool FindMatch_FileSelect(StrRef name, StrRef pattern);
// "999 B free", " 1.23 kB free": the message line of the save and folder modes.
void FreeSpaceText_FileSelect(double bytes, StrVar text);

// The template of the chooser window, for scripts that answer it: item 1
// confirms (with the name field's text), item 2 cancels.
constexpr int32_t kChooserTemplate_FileSelect = 2100;
