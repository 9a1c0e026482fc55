/*
 * Thin handlers the modeless SECM windows share; each passes the given DialogRecord to the dialog
 * library and keeps no state of its own.
 */
#include "echem/SECMWindowProcs.h"

#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"

void Activate_SECMWindowProcs() { DisableEditMenu_CopyToClipboard(); }

void Hide_SECMWindowProcs(DialogRecord& dialog) {
  dialog.Done = true;
  dialog.Cancelled = false;
  Hide_ModDialog(&dialog);
}

void Broadcast_SECMWindowProcs(DialogRecord& dialog, int32_t message) {
  // Message 2 recolours before the redraw, so the redraw already uses the new colours.
  if (message == 2) SetColors_DialogUt(&dialog, nullptr);
  if (message == 1 || message == 2) Update_ModDialog(&dialog);
}

void ShowAsStored_SECMWindowProcs(DialogRecord& dialog, bool shown) {
  if (shown) {
    Show_ModDialog(&dialog);
  } else {
    Hide_ModDialog(&dialog);
  }
}

void Reveal_SECMWindowProcs(DialogRecord& dialog) {
  Show_ModDialog(&dialog);
  BringToFront_ModDialog(&dialog);
  Update_ModDialog(&dialog);
}
