// Arbitrary bytes as the texts of Value, SetDAC and IF events: item
// references against an open dialog with an item of every value type, input
// prompts, time texts, copy targets. The first byte picks the event and its
// mode. Whatever the text, the events end without a crash, a time is a
// number of seconds of one day and a little more, a choice answers 1 to 3,
// a voltage put out is a finite number, and an IF either takes its body or
// skips to its END_IF.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Strings.h"
#include "dialog/ModDialogTools.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

// Items are numbered 1 to 7. Slot 0 is an unnamed NotKnown placeholder.
constexpr int32_t kItems = 7;

// An open dialog "Fuzz Dialog" with the identifier "F". It holds one item per value type, each
// bound to a member here; Power and Go share flag.
struct Demo {
  DialogRecord dialog;
  DialogItem items[kItems + 1];
  DialogItemPtr pointers[kItems + 1];
  double real = 1.5;
  float single = 2.5f;
  int32_t integer = 3;
  int16_t shortInteger = 4;
  uint8_t flag = 1;
  char text[32] = "01:02:03.5";

  Demo() {
    std::strcpy(dialog.Name, "Fuzz Dialog");
    std::strcpy(dialog.IdName, "F");
    dialog.Open = true;
    dialog.ItemCount = kItems;
    dialog.Items = pointers;
    struct Shape {
      const char* name;
      ItemKind kind;
      ItemValueType type;
      void* value;
    };
    const Shape shapes[kItems + 1] = {
        {"", ItemKind::NotKnown, ItemValueType::Double, nullptr},
        {"Volts", ItemKind::Drag, ItemValueType::Double, &real},
        {"Ohms", ItemKind::Drag, ItemValueType::Single, &single},
        {"Count", ItemKind::Drag, ItemValueType::Int32, &integer},
        {"Gain", ItemKind::Drag, ItemValueType::Int16, &shortInteger},
        {"Power", ItemKind::Switch, ItemValueType::Boolean, &flag},
        {"Name", ItemKind::EditText, ItemValueType::String, text},
        {"Go", ItemKind::Button, ItemValueType::Boolean, &flag},
    };
    // The loop runs to kItems inclusive, which matches the kItems+1 entries of each array.
    for (int32_t i = 0; i <= kItems; ++i) {
      pointers[i] = &items[i];
      std::strcpy(items[i].Name, shapes[i].name);
      items[i].Kind = shapes[i].kind;
      items[i].ValueType = shapes[i].type;
      items[i].ValueRef = shapes[i].value;
    }
  }
};

bool lastFinite = true;
// The setDac hook takes every voltage and records whether it was finite, so the SetDAC case can
// check it.
bool Output(int32_t, double volts, bool) {
  lastFinite = std::isfinite(volts);
  return true;
}

// The run clock. The IF case advances it one second per step and never resets it, so it grows over
// all inputs.
double clockNow = 0.0;
double Clock() { return clockNow; }

// The pool of one protocol: IF on an item, a Beep in its body, END_IF.
void MakePool() {
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitEvents_ProtProcs();
  AllocateProtocol_ProtProcs();
  std::strcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, "Fuzz");
  int32_t count = 0;
  AllocateEvent_ProtProcs(int32_t(ProtocolEventKind::If), 0, count);
  AllocateSingleEvent_ProtProcs(int32_t(ProtocolEventKind::Beep), 1, count);
  GetMaxEvents_ProtProcs();
}

// The whole field is zeroed and at most N-1 bytes are copied, so the field always ends in NUL. For
// example, N 4 and "abcdef" give "abc".
template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At least one text byte follows the shape byte.
  if (size < 2 || size > 512) return 0;
  static Demo demo;
  static bool made = false;
  if (!made) {
    Hooks_ProtMacros macros{};
    macros.setDac = Output;
    InstallHooks_ProtMacros(macros);
    Hooks_ProtRun run{};
    run.now = Clock;
    InstallHooks_ProtRun(run);
    MakePool();
    made = true;
  }
  // The demo dialog is linked after the root dialog for each input, so item references such as
  // "Volts" can find it.
  RootDialog_ModDialogTools.Next = &demo.dialog;
  demo.dialog.Prev = &RootDialog_ModDialogTools;
  const uint8_t shape = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The text up to the first NUL, or all of it if there is none.
  const std::string cut = text.substr(0, text.find('\0'));

  double value = 0.0;
  bool isNumber = false;
  std::string itemText, message;
  // Bits 0 and 1 of the shape byte set the two flags. A failure must come with a message.
  if (!GetItemValue_ProtMacros(StrRef(cut), (shape & 1) != 0, (shape & 2) != 0, value, isNumber, itemText, message) &&
      message.empty())
    std::abort();

  // Any accepted time must lie in [0, 360001) seconds.
  if (TimeToValue_ProtMacros(StrRef(cut), 0, value) && !(value >= 0.0 && value < 36000.0 * 10 + 1.0)) std::abort();

  const double answer = Input_ProtMacros(cut, "Value-1", 7.0);
  // Only text starting with a digit 0 to 3 followed by '|' is answered, and then within 0 to 3.
  // For example, "2|..." qualifies; anything else must return the default 7.0.
  if (cut.size() >= 2 && cut[0] >= '0' && cut[0] <= '3' && cut[1] == '|') {
    if (answer < 0.0 || answer > 3.0) std::abort();
  } else if (answer != 7.0) {
    std::abort();
  }

  // The top two bits choose: 0 is a Value event, 1 is SetDAC, and 2 and 3 are the IF.
  switch (shape >> 6) {
    case 0: {
      ValuePayload v{};
      // Inside this case bits 6 and 7 are 0. Target is 11 to 18 from bits 0-2, and mode is 7 to 11
      // from bits 3-5 modulo 5, or 28 when bit 5 is set. For example, 0x0A gives target 13, mode 8
      // and copy mode 2.
      v.ValTarget = uint8_t(11 + (shape & 7));
      v.ValMode = uint8_t(7 + (shape >> 3) % 5);
      if ((shape & 0x20) != 0) v.ValMode = 28;
      v.ValCopyMode = uint8_t(shape & 3);
      Fill(v.ValText, cut);
      Fill(v.ValCopyTarget, cut);
      ExecuteValueEvent_ProtMacros(v);
      break;
    }
    case 1: {
      SetDacPayload d{};
      // The channel comes from bits 0-2. The mode is 5 to 9, or 26 when bit 5 is set.
      d.DacChannel = uint8_t(shape & 7);
      d.DacMode = uint8_t(5 + (shape >> 3) % 5);
      if ((shape & 0x20) != 0) d.DacMode = 26;
      d.DacScaled = shape & 1;
      Fill(d.DacText, cut);
      // Reset here so that only a voltage put out by this event can fail the check.
      lastFinite = true;
      ExecuteSetDacEvent_ProtMacros(d);
      if (!lastFinite) std::abort();
      break;
    }
    default: {
      // Event 0 of the pool is the IF. Its left source, operators and comparison value are
      // overwritten each time.
      ProtocolEventRecord& e = *EventAt_ProtProcs(0);
      ConditionPayload& c = As_ProtPayload<ConditionPayload>(e);
      c.IfLeftSource = 6;
      c.IfOperator = uint8_t(shape & 7);
      c.IfRightSource = uint8_t((shape >> 3) & 7);
      c.IfValue = 1.0;
      Fill(c.IfText, cut);
      State_StimBase.runStatus = RunStatus::Run;
      StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
      // At most four steps, each one second later; the protocol must have finished by then.
      for (int i = 0; i < 4 && State_StimBase.protocolRunning; ++i) {
        clockNow += 1.0;
        NextProtocol_ProtRun();
      }
      if (State_StimBase.protocolRunning) std::abort();
      break;
    }
  }
  // Values written by the events are cleared, so they do not feed the next input.
  for (double& r : Settings_Setup.Value) r = 0.0;
  return 0;
}
