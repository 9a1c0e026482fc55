// A headless desktop on the virtual clock with the dialog toolkit started,
// the notebook's text buffer, the shell's menus and the configuration at its
// defaults: the ground on which the main program's windows and menus are
// tested one module at a time. Modal questions are answered by the responder
// and recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/tests/ToolkitStart.h"
#include "editor/EditState.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "settings/SetupProcs.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "tree/RunState.h"

class AppFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The desk starts the buffer module afresh, which frees every buffer: a
    // heap or area that a fixture of another kind left behind is gone.
    State_StimBase.dataBufferHeap = nullptr;
    InitModule_TraceBuffer();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1280, 1024, list));
    InitModule_ModMenus();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    InitModule_SetupProcs();
    ResetRunState();
    ProgramKind_StimBase = 0;
  }
  void TearDown() override {
    ResetRunState();
    CloseDesk_DialogTest();
    // Every buffer ended with the desk: no handle or area may outlive it
    // into the next test.
    State_StimBase.dataBufferHeap = nullptr;
    InitModule_TraceBuffer();
  }

  // The flags of the run state that the program's modules read.
  static void ResetRunState() {
    ProgramState& s = State_StimBase;
    s.acquiring = s.protocolRunning = s.taskRunning = s.quitRequested = false;
    s.dialogsAllowed = true;
    s.runStatus = RunStatus::Run;
    s.glp = s.configLocked = s.analysisOnly = s.startWithoutHardware = s.noInterface = false;
    s.amplifierKind = 0;
  }

  std::vector<std::string> NotebookLines() { return NotebookLines_DialogTest(list); }

  // The texts of every modal question asked so far, joined.
  static std::string Asked() {
    std::string all;
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts) all += t + "|";
    return all;
  }

  BufferHandle list = nullptr;
};
