// The lists of the Protocol Editor's panes that follow the configuration:
// the digital output bits of SetOneDig and the channels of the IF sources.
#include "amplifier/AmplParams.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using K = ProtocolEventKind;

// The condition payload of the current event when that event is If or Elsif, otherwise null, so
// every list procedure here does nothing for other events.
ConditionPayload* CurrentCondition() {
  if (Event_ProtBase == nullptr) return nullptr;
  ProtocolEventRecord* e = AsEvent_ProtTree(Event_ProtBase);
  if (e->kind != static_cast<uint8_t>(K::If) && e->kind != static_cast<uint8_t>(K::Elsif)) return nullptr;
  return &As_ProtPayload<ConditionPayload>(*e);
}

// The AD inputs by their names: the amplifier's monitors where the
// configuration puts them.
std::string AdName(int32_t channel) {
  // For program kinds up to 2, the configured current input is named "I-mon", and the voltage
  // input "E-mon" under kind 2 or "V-mon" otherwise. If both settings name one channel, "I-mon"
  // wins.
  const int32_t kind = ProgramKind_StimBase;
  if (kind <= 2 && channel == Settings_Setup.CurrentIn) return "I-mon";
  if (kind <= 2 && channel == Settings_Setup.VoltageIn) return kind == 2 ? "E-mon" : "V-mon";
  return "AD-" + std::to_string(channel);
}

// The last usable channel index for each source, never above the list capacity minus one. An
// OnlineResults of 0 still gives index 0 through the max with 1.
int32_t HighestChannel(int32_t source) {
  const int32_t capacity = IfChannels_ProtProcs - 1;
  switch (source) {
    case 0: return std::min(capacity, 15);
    case 1: return std::min(capacity, std::clamp(State_StimBase.maxDigInBit, 0, 15));
    case 2: return std::min(capacity, MaxParamsM1_Amplifier());
    case 3: return std::min(capacity, std::max(Settings_Setup.OnlineResults, 1) - 1);
    case 4: return std::min(capacity, std::clamp<int32_t>(Settings_Setup.ShownListValues, 1, 32) - 1);
    default: return capacity;
  }
}

// Names channels 0..highest for sources 0 to 4 only; other sources keep empty texts and `renamed`
// false. Every entry past `highest` becomes two spaces.
IfChannelList_ProtProcs CheckIfSource_114(int32_t source) {
  IfChannelList_ProtProcs list;
  list.highest = HighestChannel(source);
  list.texts.assign(IfChannels_ProtProcs, "");
  list.renamed = source >= 0 && source <= 4;
  for (int32_t n = 0; n <= list.highest && list.renamed; ++n) {
    switch (source) {
      case 0: list.texts[n] = AdName(n); break;
      case 1: list.texts[n] = "Dig-" + std::to_string(n); break;
      case 2: {
        char name[40] = {};
        ParamMenuName_Amplifier(n, name);
        list.texts[n] = StrRef(name).view();
        break;
      }
      case 3: list.texts[n] = "Function " + std::to_string(n + 1); break;
      default:
        list.texts[n] = std::string(Settings_Setup.ValueName[n], strnlen(Settings_Setup.ValueName[n], 32));
        break;
    }
  }
  for (int32_t n = list.highest + 1; n < IfChannels_ProtProcs; ++n) list.texts[n] = "  ";
  return list;
}

}  // namespace

// Always 16 entries; bits above the highest output bit stay empty.
std::vector<std::string> CheckMaxDigBits_ProtProcs() {
  const int32_t highest = std::clamp(State_StimBase.maxDigOutBit, 0, 15);
  std::vector<std::string> entries(16);
  for (int32_t n = 0; n <= highest; ++n) entries[n] = "Dig-" + std::to_string(n);
  return entries;
}

IfChannelList_ProtProcs CheckIfLSource_ProtProcs() {
  ConditionPayload* c = CurrentCondition();
  if (c == nullptr) return {};
  const int32_t source = c->IfLeftSource;
  // Text sources compare by "contains" or "contains not" only; sources
  // without a value compare by nothing else than the first operator.
  if (source >= 13 && source <= 15) {
    if (c->IfOperator > 1) c->IfOperator = 0;
  } else if (!(source <= 4 || (source >= 6 && source <= 9))) {
    c->IfOperator = 0;
  }
  IfChannelList_ProtProcs list = CheckIfSource_114(source);
  Rebuild_ProtProcs();
  return list;
}

IfChannelList_ProtProcs CheckIfRSource_ProtProcs() {
  ConditionPayload* c = CurrentCondition();
  if (c == nullptr) return {};
  IfChannelList_ProtProcs list = CheckIfSource_114(c->IfRightSource);
  Rebuild_ProtProcs();
  return list;
}

void DoIfLSource_ProtProcs(uint8_t source) {
  ConditionPayload* c = CurrentCondition();
  if (c == nullptr) return;
  c->IfLeftSource = source;
  // Setting the source runs the check, which can reset the operator to suit the new source.
  CheckIfLSource_ProtProcs();
}

void DoIfRSource_ProtProcs(int32_t entry) {
  ConditionPayload* c = CurrentCondition();
  if (c == nullptr || entry < 0) return;
  // Menu entries 6 and 7 stand for source codes 17 and 18; UpdateIfRSource_ProtProcs maps them
  // back. Other entries pass unchanged.
  c->IfRightSource = static_cast<uint8_t>(entry == 6 ? 17 : entry == 7 ? 18 : entry);
  CheckIfRSource_ProtProcs();
}

int32_t UpdateIfRSource_ProtProcs() {
  const ConditionPayload* c = CurrentCondition();
  if (c == nullptr) return 0;
  return c->IfRightSource == 17 ? 6 : c->IfRightSource == 18 ? 7 : c->IfRightSource;
}

void DoIfLChannel_ProtProcs() {
  if (CurrentCondition() != nullptr) Rebuild_ProtProcs();
}

void DoIfRChannel_ProtProcs() {
  if (CurrentCondition() != nullptr) Rebuild_ProtProcs();
}
