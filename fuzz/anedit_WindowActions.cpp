// Random actions in the "Analysis" window and its "Function Type" chooser:
// every two bytes choose an item of the window and a value, played as the
// macro line "A <item> <value>", or (a first byte from 0xC0 on) a button of
// the chooser, played as "OnlineFunction <number> 1". New,
// copied, moved and deleted methods and functions come and go under items
// that showed them. After each action the window stays open, the tree in use
// has a current method of its own with a current function of that method,
// and the method and function rows name existing entries.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "anedit/OnlineDialog.h"
#include "anedit/OnlineFunction.h"
#include "anedit/OnlineLayout.h"
#include "anedit/OnlineWindow.h"
#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "analysis window actions: %s\n", what);
  std::abort();
}

void Start() {
  DesktopOptions options;
  options.width = 1024;
  options.height = 768;
  Open_Desktop(options);
  InitModule_Buffer();
  Create_Buffer("/Shell", BufferOrganization::Directory);
  Create_Buffer("/Shell/List", BufferOrganization::Text);
  Initialize_Graphics();
  Initialize_ANSITerm();
  Reset_ANSIEvents();
  InitModule_LineEditor();
  InstallHooks_ModDialog(Hooks_ModDialog{});
  InitAllModules_ModDialogLoop();
  InitSettings_SetupProcs(false);
  // Questions take their default: names proposed, deletions confirmed.
  SetAutoAnswer_Responder(AutoAnswer::Always);
}

// The items an action may reach: every named item of the window but the
// file commands, which choose files.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int32_t item = 1; item <= Dialog_OnlineWindow.ItemCount; ++item) {
    const DialogItem& it = *Dialog_OnlineWindow.Items[item];
    if (it.Kind == ItemKind::NotKnown || it.Name[0] == '\0' || item == kWindowSwitch) continue;
    if (item == kLoad || item == kSave || item == kMerge || item == kListFunction) continue;
    names.emplace_back(it.Name);
  }
  return names;
}

bool Owns(const AnalysisRootRecord* root, const AnalysisMethodRecord* method) {
  for (int32_t n = 1; n <= Entries_Tree(const_cast<AnalysisRootRecord*>(root)); ++n)
    if (GetMethod_OnlineBase(root, n) == method) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  Shutdown_OnlineWindow();
  Shutdown_OnlineProcs();
  InitModules_OnlineWindow();
  InitAnalyses_94();
  Require(Initialize_OnlineWindow(), "no window");
  Require(ToAnalysis_OnlineWindow(), "window not shown");
  static std::vector<std::string> names;
  if (names.empty()) names = Names();
  for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
    char line[160] = "";
    if (data[i] >= 0xC0) {
      Assign_Strings(line, "OnlineFunction ");
      Integer_Decode(1 + data[i + 1] % kLastKind_OnlineFunction, line, 0);
      Concat_Strings(line, " 1");
    } else {
      Assign_Strings(line, "A ");
      Concat_Strings(line, StrRef(names[data[i] % names.size()]));
      Concat_Strings(line, " ");
      Integer_Decode(int32_t(int8_t(data[i + 1])), line, 0);
    }
    ExecuteString_MacrosTools(line);
    Require(Dialog_OnlineWindow.Open, "window gone");
    const AnalysisRootRecord* root = OnlineRoot_OnlineBase;
    const AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
    Require(root != nullptr && method != nullptr, "no current method");
    Require(Owns(root, method), "current method outside the tree in use");
    const int32_t functions = Entries_Tree(const_cast<AnalysisMethodRecord*>(method));
    bool found = false;
    for (int32_t n = 1; n <= functions; ++n) found = found || GetFunction_OnlineBase(method, n) == OnlineFunction_OnlineBase;
    Require(found, "current function outside the current method");
    const int32_t index = ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase;
    Require(ActiveMethodIndex_OnlineBase >= 1 && ActiveMethodIndex_OnlineBase <= MethodRows_OnlineDialog,
            "method row outside the four rows");
    Require(GetMethod_OnlineBase(root, index) == method, "method row names another method");
  }
  return 0;
}
