// A headless desktop, a fresh buffer heap and an empty responder queue for the
// tests of alerts, dialogs, file selection, clipboard and printing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Buffer.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/TemplateDialog.h"

class AlertFixture : public testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.backend = "headless";
    options.width = 800;
    options.height = 600;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    // A question ends at once while the program is ending; an earlier test
    // may have ended it.
    Terminated_MacEnv = false;
    Reset_Responder();
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    InitModule_DialogUtils();
    ClearScrap_Clipboard();
    TextEditScrap_TemplateDialog.clear();
  }
  void TearDown() override {
    InstallShownProc_TemplateDialog(nullptr);
    Shutdown_Buffer();
    Close_Desktop();
    Reset_Responder();
  }

  static void Answer(int32_t item, std::vector<std::string> texts = {}) {
    ModalAnswer a;
    a.item = item;
    a.texts = std::move(texts);
    PushAnswer_Responder(a);
  }
  static const ModalQuestion& Last() { return Asked_Responder().back(); }
  static std::vector<int32_t> AskedTemplates() {
    std::vector<int32_t> ids;
    for (const ModalQuestion& q : Asked_Responder()) ids.push_back(q.templateId);
    return ids;
  }
  // Schedules key presses for a dialog run by a person (the responder then
  // stays out of the way).
  static void Keys(const char* script) {
    SetAutoAnswer_Responder(AutoAnswer::Never);
    std::string error;
    ASSERT_TRUE(RunScript_Headless(script, error)) << error;
  }
};
