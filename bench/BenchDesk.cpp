#include "BenchDesk.h"

#include "base/Buffer.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"

void OpenHeadless_BenchDesk(int32_t width, int32_t height) {
  DesktopOptions options;
  options.width = width;
  options.height = height;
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
}
