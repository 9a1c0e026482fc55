/*
 * Carries out the protocol events whose work lies outside the protocol folder. Digital outputs,
 * the window switch and a few redraws go through a hook table; it starts with defaults that refuse
 * or do nothing, and InstallHooks_ProtRunEvents puts a default back for each null field. The
 * Analysis, TraceBuffer and Replay events act directly on the online analysis root, the trace
 * buffers and the data tree handle in State_StimBase. Every executor returns TRUE, so a missing
 * part only adds a notebook message and the run goes on.
 */
#include "protocol/ProtRunEvents.h"

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunDraw.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtOnline.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtRun.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

using K = ProtocolEventKind;

// Default hooks answer FALSE, so their events are reported as skipped instead of failing the run.
bool NoDig(int32_t, bool) { return false; }
bool NoDigs(uint16_t) { return false; }
bool NoSwitch(int32_t) { return false; }
void Nothing() {}

Hooks_ProtRunEvents hooks{NoDig, NoDigs, NoSwitch, Nothing, Nothing};

// The event kind's keyword, set between " ## " markers like the other notebook messages.
void Skipped(const ProtocolEventRecord& event, std::string& message) {
  message = " ## " + std::string(Keyword_ProtTree(event.kind)) + " event skipped: not available ## ";
}

// The data tree's current node of a tree level (0 root .. 4 trace).
TreeNode Current(int32_t level) {
  // Without a pulsed root every level answers nullptr, as does any level outside 0..4.
  const TreeHandle& h = State_StimBase.handle;
  if (h.pulsedRoot == nullptr) return nullptr;
  switch (level) {
    case 0: return h.pulsedRoot;
    case 1: return h.group;
    case 2: return h.series;
    case 3: return h.sweep;
    case 4: return h.trace;
    default: return nullptr;
  }
}


// The switch's words go to the notebook: the run does not stop for them.
void SetMode(OnlineControlMode mode, std::string& message) {
  // Only a non-empty reply from the switch overwrites `message`.
  std::string said;
  SwitchOnlineControl_ProtOnline(mode, said);
  if (!said.empty()) message = " ## " + said + " ## ";
}

// The graphs of the set go into the window, the window's other graphs leave
// it; a window that changed is laid out again.
void PlaceGraphs(uint16_t graphs, uint8_t window) {
  AnalysisRootRecord& root = *OnlineRoot_OnlineBase;
  // Bit g of `graphs` selects graph g; a graphWindow entry of 0 means no window. Example: graphs
  // 0b101 with window 1 moves graphs 0 and 2 into window 1. If graph 2 sat in window 2, both
  // windows are marked changed, and graph 1, if it was in window 1, drops to 0.
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const bool wanted = (graphs >> g) & 1u;
    uint8_t& at = root.graphWindow[g];
    if (wanted && at != window) {
      if (at != 0) MarkAsChanged_OnlineGraphs(at);
      at = window;
      MarkAsChanged_OnlineGraphs(window);
    } else if (!wanted && at == window) {
      at = 0;
      MarkAsChanged_OnlineGraphs(window);
    }
  }
  // Set even when no graph moved.
  root.windowsValid = true;
}

}  // namespace

void InstallHooks_ProtRunEvents(const Hooks_ProtRunEvents& h) {
  hooks.setDig = h.setDig ? h.setDig : NoDig;
  hooks.setDigs = h.setDigs ? h.setDigs : NoDigs;
  hooks.switchWindow = h.switchWindow ? h.switchWindow : NoSwitch;
  hooks.updateSolutions = h.updateSolutions ? h.updateSolutions : Nothing;
  hooks.resetTimer = h.resetTimer ? h.resetTimer : Nothing;
}

void UpdateSolutions_ProtRunEvents() { hooks.updateSolutions(); }
bool SwitchWindow_ProtRunEvents(int32_t entry) { return hooks.switchWindow(entry); }
void ResetTimer_ProtRunEvents() { hooks.resetTimer(); }

bool SetDig_ProtRunEvents(const ProtocolEventRecord& event, std::string& message) {
  const DigitalPayload& d = As_ProtPayload<DigitalPayload>(event);
  // SetOneDig writes one channel; any other kind writes the whole digital word.
  const bool done = event.kind == static_cast<uint8_t>(K::SetOneDig) ? hooks.setDig(d.DigChannel, d.DigHigh != 0)
                                                                      : hooks.setDigs(d.DigWord);
  if (!done) Skipped(event, message);
  // TRUE even when skipped: `message` only reports it.
  return true;
}

bool SwitchEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message) {
  if (!hooks.switchWindow(As_ProtPayload<SwitchPayload>(event).SwitchTarget)) Skipped(event, message);
  return true;
}

bool AnalysisEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message) {
  // Without an analysis root the event does nothing and succeeds.
  if (OnlineRoot_OnlineBase == nullptr) return true;
  const AnalysisPayload& a = As_ProtPayload<AnalysisPayload>(event);
  // Without the assigned pool its entry is missing from the list: the
  // entries after it move up by one.
  const uint8_t choice = !UseAssignedPool_OnlineBase && a.AnaMode >= 4 ? uint8_t(a.AnaMode + 1) : a.AnaMode;
  switch (choice) {
    case 1: {
      // strnlen stops at the field's size, since a name that fills the field has no terminator.
      const std::string_view name(a.AnaMethod, strnlen(a.AnaMethod, sizeof a.AnaMethod));
      AnalysisMethodRecord* method = MethodNamed_ProtOnline(OnlineRoot_OnlineBase, name);
      // An unknown name switches neither the method nor the control mode, and leaves no message.
      if (method != nullptr) {
        SwitchMethod_96(method);
        SetMode(OnlineControlMode::UseSelectedMethod, message);
      }
      break;
    }
    case 2: SetMode(OnlineControlMode::UseSelectedMethod, message); break;
    case 3: SetMode(OnlineControlMode::AutoStimControlPool, message); break;
    case 4: SetMode(OnlineControlMode::AutoStimControlAssigned, message); break;
    case 5: SetMode(OnlineControlMode::NoAnalysis, message); break;
    default: break;
  }
  // AnaWipe 1 clears every graph; 2..17 clear graph 0..15.
  if (a.AnaWipe == 1) ClearGraphs_OnlineRun();
  else if (a.AnaWipe >= 2 && a.AnaWipe <= 17) ClearGraph_OnlineRun(a.AnaWipe - 2);
  // Graphs are placed only when there is at most one channel.
  if (a.AnaSetGraph && Settings_Setup.MultiChannels <= 1) {
    PlaceGraphs(a.AnaGraphPos1, 1);
    PlaceGraphs(a.AnaGraphPos2, 2);
  }
  return true;
}

bool TraceBufferEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message) {
  const TraceBufferPayload& t = As_ProtPayload<TraceBufferPayload>(event);
  (void)message;
  const std::string_view equation(t.TBufEquation, strnlen(t.TBufEquation, sizeof t.TBufEquation));
  ExecuteEvent_TraceBuffer(t.TBufFactor, t.TBufOffset, StrRef(equation), t.TBufSource, t.TBufTarget, t.TBufOperation,
                           t.TBufReplace, t.TBufScaleMode, t.TBufScaleBuffer, t.TBufClear != 0, t.TBufUpdateOsci != 0);
  const TreeHandle& h = State_StimBase.handle;
  // The parametric plot needs a current series; the call passes the current sweep and stimulation.
  if (t.TBufUpdateAnalysis && h.series != nullptr && HasParametric_OnlineRun())
    OnlinePlot_OnlineRun(h.series, h.sweep, h.stimulation, false);
  return true;
}

bool ReplayEvent_ProtRunEvents(const ProtocolEventRecord& event) {
  // Cleared first so every early return below leaves it FALSE.
  ReplayNewSelection_ProtBase = false;
  const ReplayPayload& r = As_ProtPayload<ReplayPayload>(event);
  // ReplayLevel 1..5 stands for tree level 0 (root) .. 4 (trace).
  if (r.ReplayLevel < 1 || r.ReplayLevel > 5) return true;
  TreeNode node = Current(r.ReplayLevel - 1);
  if (node == nullptr) return true;
  // 0 is the previous sister, 1 the present node, 2 the next; 3..5 make the same moves and also
  // show the selection.
  const uint8_t which = r.ReplayWhich % 3;
  auto step = [which](TreeNode n) { return which == 0 ? LastSister_Tree(n) : NextSister_Tree(n); };
  // The present node is not moved; for the others the search for a mark starts one step away.
  if (which != 1) node = step(node);
  // A marked node is looked for in the direction of the move; "present"
  // asks that the current node itself be marked.
  if (r.ReplayMarked) {
    if (which == 1) {
      if (!GetMark_Tree(node)) node = nullptr;
    } else {
      while (node != nullptr && !GetMark_Tree(node)) node = step(node);
    }
  }
  if (node == nullptr) return true;
  ReplayNewSelection_ProtBase = true;
  if (r.ReplayWipeOsci) Hooks_ProtRun_Installed().wipe();
  if (r.ReplayWipeAnalysis) ClearGraphs_OnlineRun();
  NewSelection_TreeProcs(node, false);
  if (r.ReplayWhich >= 3) ShowSelection_TreeProcs(true);
  return true;
}
