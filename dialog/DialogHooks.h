// What the dialog toolkit needs of modules above it (the Notebook window,
// macro recording, switch files, the layout files, pop-up menus and the item
// configuration dialog of the toolkit's second half) as one table of
// installed procedures. Every slot has a safe default, so the toolkit builds,
// runs and is tested without any of them.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

struct Hooks_ModDialog {
  // Switch files: TRUE when the named file exists (default: none exists).
  bool (*existsTellTaleFile)(StrRef name);
  // The Notebook window: its terminal (NIL while closed), its event
  // processing, redraw, deactivation and closing.
  TerminalHandle (*notebookTerminal)();
  void (*notebookProcessEvent)(EventCode& code, uint8_t& character, ModifierSet& modifiers);
  void (*notebookUpdate)();
  void (*notebookDeactivate)();
  void (*notebookClose)();
  // Macro recording: the gate that holds actions back while a macro is
  // recorded without execution (default TRUE), whether recording is on
  // (default FALSE), and stopping it at shutdown.
  bool (*doExecute)(StrRef idName, int32_t item);
  bool (*recordingActive)();
  void (*stopRecording)();
  // The undo snapshot of an item's value into the dialog's LastValue.
  void (*storeItemValue)(DialogPtr dialog, int32_t item, ItemValueRecord& value);
  // The pop-up menu of a list item of the current dialog.
  void (*popupMenu)(int32_t item);
  // The item configuration dialog (configuration-mode command-click).
  void (*configureDialog)(DialogPtr dialog, int32_t item, Proc_ModDialog updateOther);
  // Layout files: load the dialog's own file (FALSE keeps the built-in
  // layout), store it under a file name (FALSE on failure).
  bool (*loadLayout)(DialogPtr dialog);
  bool (*storeLayout)(DialogPtr dialog, StrRef fileName);
  // One event-log line for an event taken by the main loop.
  void (*writeKey)(EventCode code, uint8_t character, ModifierSet modifiers);
  // The start-up and shutdown of the standard windows built on the toolkit.
  void (*initModules)();
  void (*shutModules)();
  void (*hideLogo)();
};

// Null fields get their defaults.
void InstallHooks_ModDialog(const Hooks_ModDialog& hooks);
const Hooks_ModDialog& InstalledHooks_ModDialog();
