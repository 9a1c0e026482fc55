// The Protocol Editor's item procedures: what a change of one field of the
// current event checks, refuses and changes besides.
#include "base/Strings.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using K = ProtocolEventKind;

ProtocolEventRecord* Current(K kind) {
  if (Event_ProtBase == nullptr) return nullptr;
  ProtocolEventRecord* e = AsEvent_ProtTree(Event_ProtBase);
  return e->kind == static_cast<uint8_t>(kind) ? e : nullptr;
}

template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

std::string CurrentName() {
  return Protocol_ProtBase != nullptr ? std::string(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view()) : "";
}

void ChainToItself() {
  Hooks_ProtRun_Installed().beep();
  OkAlert_TreeHooks(StrRef::FromC("A Protocol cannot chain to itself."));
}

}  // namespace

void SetDacOp_ProtProcs(uint8_t previousMode) {
  ProtocolEventRecord* e = Current(K::SetDAC);
  if (e == nullptr) return;
  SetDacPayload& d = As_ProtPayload<SetDacPayload>(*e);
  if (d.DacMode == 26 && previousMode != 26) SetText(d.DacText, "-- title --");
  else if (d.DacMode != 26 && previousMode == 26) SetText(d.DacText, "");
}

void SetValOp1_ProtProcs(uint8_t previousMode) {
  ProtocolEventRecord* e = Current(K::Value);
  if (e == nullptr) return;
  ValuePayload& v = As_ProtPayload<ValuePayload>(*e);
  if (v.ValMode == 28 && previousMode != 28) SetText(v.ValText, "-- title --");
  else if (v.ValMode != 28 && previousMode == 28) SetText(v.ValText, "");
}

void SetFileSwitch_ProtProcs(int32_t which) {
  ProtocolEventRecord* e = Current(K::File);
  if (e == nullptr || which < 0 || which > 3) return;
  FilePayload& f = As_ProtPayload<FilePayload>(*e);
  uint8_t* switches[4] = {&f.FileNewGroup, &f.FileNewExperiment, &f.FileUpdate, &f.FileStatus};
  if (*switches[which] == 0) return;
  for (int32_t k = 0; k < 4; ++k)
    if (k != which) *switches[k] = 0;
}

void CheckDigNumber_ProtProcs(int32_t highestFreeBit) {
  ProtocolEventRecord* e = Current(K::SetOneDig);
  if (e == nullptr) return;
  DigitalPayload& d = As_ProtPayload<DigitalPayload>(*e);
  d.DigChannel = uint8_t(std::clamp<int32_t>(d.DigChannel, 0, std::clamp(highestFreeBit, 0, 15)));
}

void FindProtocol_ProtProcs(StrRef previous) {
  ProtocolEventRecord* e = Current(K::Chain);
  if (e == nullptr) return;
  ChainPayload& c = As_ProtPayload<ChainPayload>(*e);
  const std::string name = Trim(std::string_view(c.ChainProtocol, strnlen(c.ChainProtocol, sizeof c.ChainProtocol)));
  SetText(c.ChainProtocol, name);
  TreeNode found = nullptr;
  if (FindProtocolByName_ProtProcs(StrRef(name), found, 1) && name == CurrentName()) {
    ChainToItself();
    SetText(c.ChainProtocol, previous.view());
  }
}

void DoProtList_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = Current(K::Chain);
  if (e == nullptr || entry < 1) return;
  TreeNode protocol = ProtocolAt_ProtProcs(entry);
  if (protocol == nullptr) {
    WriteAlertLine_TreeHooks(StrRef("Protocol-" + std::to_string(entry) + " not found."));
    return;
  }
  const std::string name(StrRef(AsProtocol_ProtTree(protocol)->name).view());
  if (name == CurrentName()) {
    ChainToItself();
    return;
  }
  SetText(As_ProtPayload<ChainPayload>(*e).ChainProtocol, name);
}

void DoPgfList_ProtProcs(int32_t entry) {
  ProtocolEventRecord* e = Current(K::Series);
  if (e == nullptr) e = Current(K::Sweep);
  if (e == nullptr || entry < 1) return;
  TreeNode sequence = GetIndexedSequence_PgfSelect(entry);
  if (sequence == nullptr) {
    WriteAlertLine_TreeHooks(StrRef("Sequence-" + std::to_string(entry) + " not found."));
    return;
  }
  SetText(As_ProtPayload<SequencePayload>(*e).SeqName, StrRef(AsStimulation_Stim(sequence)->entryName).view());
}

void DoToEnd_ProtProcs() { StartProtocol_ProtRun(CurrentEvent_ProtBase, LastEvent_ProtBase, false, true); }

void DoStep_ProtProcs() { StartProtocol_ProtRun(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true); }
