/*
 * Installs the amplifier window's handlers for coming to the front, losing the front and each
 * event into its dialog record, and reaches other windows only through hooks installed from above.
 * Every hook starts null, and Ask and Call then fall back to a given answer or to doing nothing,
 * so the handlers can run before InstallHooks_AmplEvents. Activation does nothing in analysis-only
 * mode or during gap-free acquisition. The template reset and the "run" status wait until no
 * protocol runs and nothing acquires.
 */
#include "amplwin/AmplEvents.h"

#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "amplwin/RuvadE5Vavu.h"
#include "dialog/CopyToClipboard.h"
#include "shell/Mouse.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"

namespace {

Hooks_AmplEvents hooks;

// Answers with the hook, or with otherwise when none is installed: gapFreeRunning then reads false
// and hardwareAccessAllowed true.
bool Ask(bool (*query)(), bool otherwise) { return query != nullptr ? query() : otherwise; }

void Call(void (*proc)()) {
  if (proc != nullptr) proc();
}

// A switch of the window that is on; an item the layout lacks is off.
bool SwitchOn(int32_t item) {
  const DialogRecord& d = Dialog_Ymp5Base;
  if (d.Items == nullptr) return false;
  // An index the layout marks NotKnown, an unbound value or a value not typed Boolean all count as
  // off.
  const DialogItem& it = *d.Items[item];
  return it.Kind != ItemKind::NotKnown && it.ValueRef != nullptr && it.ValueType == ItemValueType::Boolean &&
         *static_cast<const bool*>(it.ValueRef);
}

void CopyState() { Call(hooks.copyState); }

}  // namespace

void InstallHooks_AmplEvents(const Hooks_AmplEvents& h) { hooks = h; }

void Activate_AmplEvents() {
  if (State_StimBase.analysisOnly || Ask(hooks.gapFreeRunning, false)) return;
  Call(hooks.renewOscilloscope);
  // Copy is given CopyState rather than the hook itself, so a hook installed after activation
  // still serves the next Copy.
  SetCopyPasteProcs_CopyToClipboard(true, CopyState, false, nullptr);
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) return;
  // The amplifier may have changed what the templates were made for.
  Reset_StimGen();
  SetTestFilter_StimSeal();
  Call(hooks.statusToRun);
}

void Deactivate_AmplEvents() {
  if (State_StimBase.analysisOnly || TestZuzevState_StimSeal == TestZuzevState::Idle) return;
  if (!Ask(hooks.hardwareAccessAllowed, true)) StopTestZuzev_Amplifier();
  Call(hooks.redrawStatus);
}

void BeforeEvent_AmplEvents(EventCode&, uint8_t&, ModifierSet&) {
  using namespace ampl;
  // The arrow is set only when another shape shows, so ordinary events do not keep setting the
  // cursor.
  if (Ymp5Enabled_RuvadE5Vavu && (SwitchOn(kCapTrack) || SwitchOn(kTrackGLeak) || SwitchOn(kSearchMode))) {
    SetWatchCursor_Mouse();
  } else if (GetCursorShape_Mouse() != CursorShape::Arrow) {
    SetArrowCursor_Mouse();
  }
}

void Install_AmplEvents() {
  DialogHandlers& h = Dialog_Ymp5Base.Handlers;
  h.ActivateProc = Activate_AmplEvents;
  h.DeactivateProc = Deactivate_AmplEvents;
  h.BeforeEventProc = BeforeEvent_AmplEvents;
}
