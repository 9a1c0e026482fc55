/*
 * Overrides six slots of the dialog core's installed hooks (item-value snapshots, pop-up menus,
 * dialog configuration, layout load and store, key writing), reinstalls the set, then installs the
 * item-kind drawing procs and initialises the pop-up and configuration modules.
 */
#include "dialog/ToolkitHooks.h"

#include "dialog/DialogHooks.h"
#include "dialog/IODialog.h"
#include "dialog/ModDialogConfig.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogPopup.h"
#include "dialog/ModDialogRecord.h"

namespace {

void Configure(DialogPtr dialog, int32_t item, Proc_ModDialog update) {
  ConfigureDialog_ModDialogConfig(dialog, item, update);
}

}  // namespace

void InstallToolkitHooks_ToolkitHooks() {
  // Starting from the installed set keeps slots other modules filled, such as the Notebook's,
  // instead of clearing them.
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  hooks.storeItemValue = SnapshotHook_ModDialogRecord;
  hooks.popupMenu = PopupMenu_ModDialogPopup;
  hooks.configureDialog = Configure;
  hooks.loadLayout = LoadLayoutHook_IODialog;
  hooks.storeLayout = StoreLayoutHook_IODialog;
  hooks.writeKey = WriteKey_ModDialogTools;
  InstallHooks_ModDialog(hooks);
  InstallKindDrawProcs_ModDialogIcons();
  InitModule_ModDialogPopup();
  InitModule_ModDialogConfig();
}
