// Random actions in the stimulus editor window: every two bytes choose an
// item of the window and a value, played as the macro line "PgfEditor <item>
// <value>". After each action the shown sequence passes the stimulus check
// while checking is on (an edit the check refuses is undone, or checking is
// switched off with its alert), the active channel and segment page stay
// inside the sequence, and the window stays open.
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
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "editor actions: %s\n", what);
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
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  MinSamplingTime_JVTBase = 5e-6;
  MaxSamplingTime_JVTBase = 1.0;
  SecPerTick_JVTBase = 2e-6;
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  InitModule_StimFile();
  InitModule_PgfSelect();
  InitModules_PgfDialog();
  Settings_Setup.ShowPgfLeaks = true;
}

// The items an action may reach: every named item of the window.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int32_t item = 1; item <= Dialog_PgfDialog.ItemCount; ++item) {
    const DialogItem& it = *Dialog_PgfDialog.Items[item];
    if (it.Kind == ItemKind::NotKnown || it.Name[0] == '\0' || item == kWindowSwitch || item == kExecute) continue;
    if (item == kLoad || item == kSave || item == kMerge) continue;  // file choices
    names.emplace_back(it.Name);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  Shutdown_PgfDialog();
  InitModules_PgfDialog();
  InitModule_PgfSelect();
  Shutdown_PgfPool();
  Require(GenDefPool_PgfPool(), "no default pool");
  Require(Initialize_PgfDialog(), "no window");
  Show_ModDialog(&Dialog_PgfDialog);
  Activate_PgfDialog();
  static std::vector<std::string> names;
  if (names.empty()) names = Names();
  for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
    const std::string& name = names[data[i] % names.size()];
    char line[160] = "PgfEditor ";
    Concat_Strings(line, StrRef(name));
    Concat_Strings(line, " ");
    Integer_Decode(int32_t(int8_t(data[i + 1])), line, 0);
    ExecuteString_MacrosTools(line);
    Require(Dialog_PgfDialog.Open, "window gone");
    TreeNode sequence = GetCurrentSequence_PgfDialog();
    Require(sequence != nullptr, "no sequence shown");
    Require(ActiveChnIndex_PgfBase >= 1 && ActiveChnIndex_PgfBase <= Count_Stim(sequence), "active channel outside");
    Require(ActiveChnIndex_PgfBase > ChnScrollOffset_PgfBase &&
                ActiveChnIndex_PgfBase <= ChnScrollOffset_PgfBase + RowsShown_PgfBase,
            "active channel not on the rows");
    if (CheckingEnabled_PgfBase && !NeedsRedraw_PgfBase) {
      bool first = false;
      Require(Check_CheckStim(PgfPoolTree_PgfBase, sequence, first, false, false), "checked edit fails its check");
    }
    if (NeedsRedraw_PgfBase) UpdateEverything_PgfBase(true);
  }
  return 0;
}
