// Export of the current target of the open data file (the whole file, a
// group, a series or a sweep) as a version-8 data set: a headerless ".dat" of
// int16 samples beside a version-8 ".pul" and ".pgf". Every exported series
// gets a version-8 stimulation of its own; at most two traces per sweep
// ("ExpTrace1", "ExpTrace2") and the leak trace of the first are written.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// The export's output name; empty takes the open data file's name + "V8".
extern char FileName_ExpTarvoV8[256];

// The windows and the export module above; every field has a safe default
// (the name is kept, replays succeed, messages go to the alerts and notebook
// of the data-file layer).
struct Hooks_ExpTarvoV8 {
  bool (*selectFile)(StrVar name, StrRef prompt, StrRef extension);
  void (*errorMessage)(StrRef text, bool withFileError, bool alert);
  void (*moveSelection)(TreeNode node);
  bool (*displaySweep)(TreeNode sweep);
  void (*startRunning)(StrRef status);
  void (*stopRunning)();
  // A node of the subtree is marked (the marked-only choice).
  bool (*hasMarkedChildren)(TreeNode node);
  bool (*isLockInStimulus)(TreeNode channel);
  TreeNode (*traceCountToTrace)(TreeNode sweep, int32_t traceCount);
  TreeNode (*leakTrace)(TreeNode sweep, TreeNode trace);
};
// nullptr fields restore the defaults.
void InstallHooks_ExpTarvoV8(const Hooks_ExpTarvoV8& hooks);
const Hooks_ExpTarvoV8& Hooks_ExpTarvoV8Now();

// Asks for the name in a file dialog, then exports.
void DoExport_ExpTarvoV8();
// The export of a caller that names the file and shows no dialog (a remote
// partner): with `overwrite` FALSE an existing ".dat", ".pul" or ".pgf" of
// that name is kept and the export refused. Answers the words of the last
// failure, empty when the export was written.
std::string ExportNamed_ExpTarvoV8(StrRef name, bool overwrite);
// Reports "TARVO v8.6 Export: " (electrochemistry "Zimbrana v8.6 Export: ")
// and the message, cut at 79 characters.
void ErrorMessage_ExpTarvoV8(StrRef message, bool withFileError, bool alert);
