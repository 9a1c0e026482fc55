// The calls the tree folder makes into higher layers: modal questions, the
// wait cursor, the log and the user-rights check, and the notebook lines (the
// console of the base library by default). The shell installs the real
// procedures at start-up; until then questions are answered with their
// default button, so the folder builds and tests alone.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

struct UiHooks_Tree {
  void (*writeLine)(StrRef text);       // a finished notebook line
  void (*writeAlertLine)(StrRef text);  // a highlighted notebook line with a beep
  // Yes/No question; yesIsDefault chooses the default button; TRUE for Yes.
  bool (*yesNo)(StrRef text, bool yesIsDefault);
  void (*okAlert)(StrRef text);
  void (*beep)();
  void (*log)(StrRef text);
  int32_t (*getCursor)();
  void (*setCursor)(int32_t shape);
  void (*showWait)();
  // TRUE when the user may not modify files (user-rights layer).
  bool (*isReadOnlyUser)();
};

// nullptr fields restore their defaults.
void InstallUiHooks_TreeHooks(const UiHooks_Tree& hooks);
const UiHooks_Tree& Ui_TreeHooks();

// A file of the program's own (the stimulus pool, the analysis methods, the
// protocols) was loaded (modify FALSE) or stored (TRUE): the program tells
// its remote partners. Default nothing; nullptr restores it.
void InstallFileOpened_TreeHooks(void (*fileOpened)(StrRef path, bool modify));
void FileOpened_TreeHooks(StrRef path, bool modify);

// Calls of the installed procedures.
void WriteLine_TreeHooks(StrRef text);
void WriteAlertLine_TreeHooks(StrRef text);
bool YesNo_TreeHooks(StrRef text, bool yesIsDefault);
void OkAlert_TreeHooks(StrRef text);
void Log_TreeHooks(StrRef text);

// Restores the cursor shape that was shown when it was made.
class CursorGuard_TreeHooks {
 public:
  CursorGuard_TreeHooks();
  ~CursorGuard_TreeHooks();
  CursorGuard_TreeHooks(const CursorGuard_TreeHooks&) = delete;
  CursorGuard_TreeHooks& operator=(const CursorGuard_TreeHooks&) = delete;

 private:
  int32_t saved_;
};
