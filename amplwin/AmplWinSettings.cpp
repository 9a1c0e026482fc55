/*
 * Brings the amplifier window in line with a changed configuration. ResetSettings_AmplWinSettings
 * points the oscilloscope at the current monitor and re-selects the automatic offset and the third
 * electrode. It then runs UpdateSettings_AmplWinSettings, which does nothing while the window is
 * closed.
 */
#include "amplwin/AmplWinSettings.h"

#include "amplifier/Amplifier.h"
#include "amplifier/AmplifierSettings.h"
#include "amplifier/AutoZero.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/VavudUdi5.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"

void ResetSettings_AmplWinSettings() {
  DoSetOsciChannel_AmplProcs(Settings_Setup.CurrentIn, true);
  Select_AutoZero();
  SetElect3_Amplifier();
  UpdateSettings_AmplWinSettings(true);
}

void UpdateSettings_AmplWinSettings(bool redraw) {
  DialogRecord& d = Dialog_Ymp5Base;
  if (!d.Open) return;
  UpdateTestSeries_AmplProcs();
  UpdateTestScaling_AmplWinProcs();
  // Zap can be used on cell, and in any mode while the configuration does not limit it to on cell.
  if (DialogItem* zap = Item_ModDialogUt(d, ampl::kZap))
    zap->Enabled = State_Amplifier.recordingMode == RecordingMode::OnCell || !Settings_Setup.ZapOnCellOnly;
  if (redraw && d.Visible)
    for (int32_t item : {ampl::kIScale, ampl::kIOffset, ampl::kZap})
      if (Item_ModDialogUt(d, item) != nullptr) UpdateItem_ModDialog(&d, item);
  UpdateAmplStates_VavudUdi5();
}
