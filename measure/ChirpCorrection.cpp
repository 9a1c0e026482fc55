/*
 * Holds the installed table reader and uses it to set the lock-in window's manual correction
 * before a recompute.
 */
#include "measure/ChirpCorrection.h"

#include "measure/LockInDialog.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

namespace {

bool NoTable(TreeNode, double, double&, double&) { return false; }

Hooks_ChirpCorrection hooks{NoTable};

}  // namespace

void InstallHooks_ChirpCorrection(const Hooks_ChirpCorrection& h) {
  // The hook is never left null, so Take_ChirpCorrection calls it unchecked.
  hooks.tableCorrection = h.tableCorrection != nullptr ? h.tableCorrection : NoTable;
}

bool Take_ChirpCorrection(TreeNode series, TreeNode sweep, TreeNode stimulation) {
  if (Settings_LockInCalc.mode != static_cast<uint8_t>(LockInMode::BasicSpectroscopy) || series == nullptr ||
      sweep == nullptr || stimulation == nullptr || Count_Stim(stimulation) < 1)
    return false;
  TreeNode da = GetChannelDASource_StimDecode(Child_Stim(stimulation, 1), stimulation);
  if (da == nullptr) return false;
  const double cycle = GetLockInCycle_LockIn(*AsChannel_Stim(da));
  if (!(cycle > 0.0)) return false;
  // Start values handed to the hook. The frequency asked for is 1 / cycle; e.g. a cycle of 0.01 s
  // asks for 100 Hz.
  double phase = 0.0, attenuation = 1.0;
  if (!hooks.tableCorrection(series, 1.0 / cycle, phase, attenuation)) return false;
  UpdateManualCorrection_LockInDialog(phase, attenuation);
  return true;
}
