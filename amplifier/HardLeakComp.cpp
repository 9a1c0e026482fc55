/*
 * Forwards the acquisition engine's hardware leak compensation calls to hooks installed for the
 * Kelo40. A call passes on only when the Kelo40 is the active amplifier, the sequence's
 * leakCompMode is 1 and the matching hook exists. Otherwise each call returns its neutral result:
 * true for ExpandStim, -1 for BeforeStim and false for GetScaleFactor, while the others do
 * nothing.
 */
#include "amplifier/HardLeakComp.h"

#include "amplifier/Amplifier.h"
#include "stimulus/Stim.h"

namespace {

Hooks_HardLeakComp hooks;

bool Active(TreeNode sequence) {
  return Kind_Amplifier() == AmplifierKind::Kelo40 && Requested_HardLeakComp(sequence);
}

}  // namespace

bool Requested_HardLeakComp(TreeNode sequence) {
  // A null sequence never asks for compensation.
  return sequence != nullptr && AsStimulation_Stim(sequence)->leakCompMode == 1;
}

void Install_HardLeakComp(const Hooks_HardLeakComp& h) { hooks = h; }

bool HardLeakComp_ExpandStim_Amplifier(TreeNode sequence) {
  if (!Active(sequence) || hooks.expandStim == nullptr) return true;
  return hooks.expandStim(sequence);
}

int32_t HardLeakComp_BeforeStim_Amplifier(const HardLeakSweep& sweep) {
  if (!Active(sweep.sequence) || hooks.beforeStim == nullptr) return -1;
  return hooks.beforeStim(sweep);
}

void HardLeakComp_RestoreAdc_Amplifier(const HardLeakSweep& sweep, int32_t adcSlot) {
  if (!Active(sweep.sequence) || hooks.restoreAdc == nullptr) return;
  hooks.restoreAdc(sweep, adcSlot);
}

void HardLeakComp_GetDataScaler_Amplifier(TreeNode sequence, PulsedTrace& trace, bool leakTrace) {
  if (!Active(sequence) || hooks.getDataScaler == nullptr) return;
  // The driver's hook takes no sequence; here the sequence only decides whether the hook is
  // called.
  hooks.getDataScaler(trace, leakTrace);
}

bool HardLeakComp_GetScaleFactor_Amplifier(TreeNode sequence, const PulsedTrace& trace, int32_t adcChannel,
                                           double& factor, double& offset) {
  if (!Active(sequence) || hooks.getScaleFactor == nullptr) return false;
  return hooks.getScaleFactor(trace, adcChannel, factor, offset);
}

void HardLeakComp_EndOfSeries_Amplifier(TreeNode sequence) {
  if (!Active(sequence) || hooks.endOfSeries == nullptr) return;
  hooks.endOfSeries(sequence);
}
