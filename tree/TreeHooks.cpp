/*
 * Keeps the procedures that the tree folder calls upward in one file-static record, which starts
 * as a copy of built-in defaults. Notebook lines go to the base library's console, OK alerts and
 * questions go to the standard error stream, and every question returns its default button.
 * Installing copies each given field and falls back to the default for a null one, so no field is
 * ever null and the forwarding calls below need no checks. The cursor guard saves the shape, shows
 * the wait cursor and restores the shape when it goes out of scope.
 */
#include "tree/TreeHooks.h"

#include "base/TermIO.h"

#include <cstdio>

namespace {

void ErrLine(StrRef text) {
  const auto v = text.view();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(v.size()), v.data());
}
// With no shell installed the question is only printed, and the default button stands as the
// answer.
bool AnswerDefault(StrRef text, bool yesIsDefault) {
  ErrLine(text);
  return yesIsDefault;
}
void NoBeep() {}
void NoLog(StrRef) {}
int32_t NoCursor() { return 0; }
void NoSetCursor(int32_t) {}
void NoWait() {}
// The default user-rights check lets every user modify files.
bool MayModify() { return false; }
void NoFileOpened(StrRef, bool) {}
void (*fileOpened)(StrRef, bool) = NoFileOpened;

const UiHooks_Tree kDefaults = {WriteLine_TermIO, WriteAlertLine_TermIO, AnswerDefault, ErrLine, NoBeep,
                                NoLog,            NoCursor,              NoSetCursor,   NoWait,   MayModify};
UiHooks_Tree hooks = kDefaults;

template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

}  // namespace

void InstallUiHooks_TreeHooks(const UiHooks_Tree& h) {
  Pick(hooks.writeLine, h.writeLine, kDefaults.writeLine);
  Pick(hooks.writeAlertLine, h.writeAlertLine, kDefaults.writeAlertLine);
  Pick(hooks.yesNo, h.yesNo, kDefaults.yesNo);
  Pick(hooks.okAlert, h.okAlert, kDefaults.okAlert);
  Pick(hooks.beep, h.beep, kDefaults.beep);
  Pick(hooks.log, h.log, kDefaults.log);
  Pick(hooks.getCursor, h.getCursor, kDefaults.getCursor);
  Pick(hooks.setCursor, h.setCursor, kDefaults.setCursor);
  Pick(hooks.showWait, h.showWait, kDefaults.showWait);
  Pick(hooks.isReadOnlyUser, h.isReadOnlyUser, kDefaults.isReadOnlyUser);
}

const UiHooks_Tree& Ui_TreeHooks() { return hooks; }

void InstallFileOpened_TreeHooks(void (*procedure)(StrRef path, bool modify)) {
  fileOpened = procedure != nullptr ? procedure : NoFileOpened;
}

void FileOpened_TreeHooks(StrRef path, bool modify) { fileOpened(path, modify); }

// Reads the current shape before switching to the wait cursor, so the destructor can put it back.
CursorGuard_TreeHooks::CursorGuard_TreeHooks() : saved_(hooks.getCursor()) { hooks.showWait(); }

CursorGuard_TreeHooks::~CursorGuard_TreeHooks() { hooks.setCursor(saved_); }

void WriteLine_TreeHooks(StrRef text) { hooks.writeLine(text); }
void WriteAlertLine_TreeHooks(StrRef text) { hooks.writeAlertLine(text); }
bool YesNo_TreeHooks(StrRef text, bool yesIsDefault) { return hooks.yesNo(text, yesIsDefault); }
void OkAlert_TreeHooks(StrRef text) { hooks.okAlert(text); }
void Log_TreeHooks(StrRef text) { hooks.log(text); }
