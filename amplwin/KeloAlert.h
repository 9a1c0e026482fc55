// The Kelo40's clamp-control alert: a small window that comes up when the
// amplifier found its feedback loop open (the electrodes out of the bath),
// asks the user to put the pipettes into the bath and to choose a clamp
// state, its button for the present state framed as the default. A check
// box stops it from coming up again until the next start. Main thread only.
#pragma once

#include "dialog/DialogTypes.h"

// The alert's items.
enum : int32_t {
  kTune_KeloAlert = 1,
  kClamp_KeloAlert,
  kOff_KeloAlert,
  kShowAlert_KeloAlert,
  kText1_KeloAlert,
  kText2_KeloAlert,
  kText3_KeloAlert,
  kItems_KeloAlert = kText3_KeloAlert
};

extern DialogRecord Dialog_KeloAlert;

// "Show Alert" checked, the record cleared.
void InitModule_KeloAlert();
// The window made once, hidden; FALSE when it cannot be.
bool SetupDialog_KeloAlert();
// Shown in front with a beep (nothing while "Show Alert" is cleared).
void Show_KeloAlert();
void Hide_KeloAlert();
bool InFront_KeloAlert();
// The "Show Alert" box: the open-input check runs only while it is set.
bool DoCheck_KeloAlert();
void Shutdown_KeloAlert();
