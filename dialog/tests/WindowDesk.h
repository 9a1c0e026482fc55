// What a test of one program window stands on: the headless desk with menus
// and the toolkit started, a line played as a macro plays it, a list item's
// entries and the notebook read back. Call the start through
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog/MacrosTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/ToolkitStart.h"
#include "shell/ModMenus.h"

// A desk of 1280 x 1024 with its menus and the toolkit under plain hooks;
// the notebook's text list is answered in `list`. Undone by
// CloseDesk_DialogTest.
inline void StartWindowDesk_DialogTest(BufferHandle& list) {
  ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1280, 1024, list));
  InitModule_ModMenus();
  ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
}

// Plays `line` as one macro line.
inline bool PlayLine_DialogTest(const std::string& line) {
  char text[200] = {};
  std::strncpy(text, line.c_str(), sizeof text - 1);
  return ExecuteString_MacrosTools(text);
}

// The text of entry `entry` of the list item `item`.
inline std::string ListEntry_DialogTest(DialogRecord& dialog, int32_t item, int32_t entry) {
  char text[80] = "";
  GetListText_ModDialogUt(dialog, item, entry, text);
  return text;
}

// TRUE when a notebook line so far holds `text`.
inline bool NotebookHas_DialogTest(BufferHandle list, const std::string& text) {
  for (const std::string& l : NotebookLines_DialogTest(list))
    if (l.find(text) != std::string::npos) return true;
  return false;
}
