/*
 * Hides every window of the program behind one icon window and brings them back when that window
 * is clicked, moved, resized, closed or suspended/resumed. HideAll_IconWindow records whether the
 * notebook was in front and visible, or else which dialog was in front, then shows the icon
 * window, closes the notebook and hides each other open, visible dialog, keeping each in a list.
 * RestoreAll_IconWindow undoes this in reverse. It reopens the notebook, shows the listed dialogs
 * that are still open, hides the icon window and brings the remembered window back to the front.
 */
#include "app/IconWindow.h"

#include <algorithm>
#include <vector>

#include "app/Login.h"
#include "app/MainMenus.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "dialog/TermWindow.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

DialogRecord Dialog_IconWindow;
bool WindowsHidden_IconWindow = false;

namespace {

constexpr int32_t kItems = 1;
constexpr uint8_t kPlainWindow = 1;

DialogRecord& D = Dialog_IconWindow;
DialogItemPtr items[kItems + 1];

// The front window when the windows were hidden: the notebook, a dialog, or none.
bool notebookWasFront = false;
DialogPtr frontDialog = nullptr;
bool notebookWasVisible = false;
// The dialogs hidden by HideAll (open and visible then).
std::vector<DialogPtr> hidden;

// Whether a remembered dialog is still in the toolkit's list and open: one
// closed for good while the windows were hidden is left alone.
DialogPtr probe = nullptr;
bool probeOpen = false;

// The callback captures nothing, so the target and the result travel through probe and probeOpen.
// A pointer that is no longer in the toolkit's list is simply never matched.
bool IsOpenDialog(DialogPtr d) {
  probe = d;
  probeOpen = false;
  ForAllDo_ModDialogLoop([](DialogPtr p) {
    if (p == probe && p->Open) probeOpen = true;
  });
  return probeOpen;
}

void Activate() { DisableEditMenu_CopyToClipboard(); }

void BeforeEvent(EventCode& code, uint8_t&, ModifierSet&) {
  switch (code) {
    case kEvMouseDown:
    case kEvFrontClick:
    case kEvMoved:
    case kEvCollapsed:
    case kEvResized:
    case kEvClose:
    case kEvSuspendResume:
      break;
    default:
      return;
  }
  // While dialogs are barred, the login is locked or the program is in the background, the event
  // reaches the toolkit unchanged and nothing is restored.
  if (!State_StimBase.dialogsAllowed || IsLocked_Login() || gInBackground_MacEnv) return;
  code = kEvConsumed;
  RestoreAll_IconWindow();
}

// Hiding the icon window means giving the windows back, so the request always succeeds.
bool HideDialog(int32_t) {
  RestoreAll_IconWindow();
  return true;
}

void Fill() {}

}  // namespace

void InitModule_IconWindow() {
  notebookWasFront = false;
  frontDialog = nullptr;
  WindowsHidden_IconWindow = false;
  notebookWasVisible = false;
  hidden.clear();
  ClearRecord_ModDialogUt(D);
}

bool Initialize_IconWindow() {
  const SettingsRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, items, false, true, LongName_MacEnv, "IconWindow", s.DialogFont,
                                    s.DialogFontSize, kItems, s.IconLeft, s.IconTop + s.IconHeight, s.IconWidth,
                                    s.IconHeight, 0))
    return false;
  if (!Initialize_ModDialog(D, kPlainWindow, Fill, nullptr, false, true, false, false, false, "IconWindow"))
    return false;
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, BeforeEvent, nullptr, nullptr, nullptr, HideDialog,
                     nullptr, nullptr);
  StoreAndAlert_ModDialog(D, "IconWindow");
  return true;
}

void Shutdown_IconWindow() {
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
  hidden.clear();
}

void HideAll_IconWindow() {
  notebookWasFront = IsInFront_TermWindow();
  frontDialog = nullptr;
  DialogPtr front = nullptr;
  // The icon window itself never counts as the front dialog, because it is about to be brought
  // forward.
  if (!notebookWasFront && FrontDialog_ModDialog(front) && front != nullptr && front->Open && front != &D)
    frontDialog = front;
  WindowsHidden_IconWindow = true;
  notebookWasVisible = Visible_TermWindow;
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Close_TermWindow();
  ForAllDo_ModDialogLoop([](DialogPtr d) {
    if (d == &D || !d->Open || !d->Visible) return;
    // A second HideAll without a restore in between adds no duplicate entries.
    if (std::find(hidden.begin(), hidden.end(), d) == hidden.end()) hidden.push_back(d);
    Hide_ModDialog(d);
  });
  Update_MainMenus();
}

void RestoreAll_IconWindow() {
  if (!WindowsHidden_IconWindow) return;
  // The flag is cleared before any window is shown, so an event raised during the restore returns
  // at once instead of restoring twice.
  WindowsHidden_IconWindow = false;
  if (notebookWasVisible) {
    DoOpen_TermWindow();
    notebookWasVisible = false;
  }
  std::vector<DialogPtr> toShow;
  // The list is emptied before any dialog is shown, so whatever a show triggers starts from an
  // empty list.
  toShow.swap(hidden);
  for (DialogPtr d : toShow)
    if (IsOpenDialog(d)) Show_ModDialog(d);
  Hide_ModDialog(&D);
  Update_MainMenus();
  // Focus is restored last, after every window is back, so the remembered window ends up on top.
  if (notebookWasFront) {
    ToFront_TermWindow();
  } else if (frontDialog != nullptr && IsOpenDialog(frontDialog)) {
    BringToFront_ModDialog(frontDialog);
  }
}
