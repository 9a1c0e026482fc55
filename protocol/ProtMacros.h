// Command, Value and SetDAC events: macro text played back as if the user
// had done it, the value of a dialog item or menu entry read through its
// macro address, times written hh:mm:ss, the Value event's arithmetic on
// user parameters and value registers with its copy into an item, and the
// SetDAC event's voltage on a DA output.
#pragma once

#include "base/BaseTypes.h"
#include "protocol/ProtPayload.h"

#include <cstdint>
#include <string>

// What these events ask of the windows above them. The defaults answer as a
// user who is not there: questions keep the value proposed, no input is read
// and nothing is put out.
struct Hooks_ProtMacros {
  // The last reading of an AD input (volts) or a digital input bit; FALSE
  // when there is none. Default: the AD channel's reading, no digital input.
  bool (*readInput)(bool digital, int32_t channel, double& value);
  // Puts `volts` out on the DA channel, scaled or not, and records it.
  bool (*setDac)(int32_t channel, double volts, bool scaled);
  // The I/O Control window's user parameters and value registers redrawn.
  void (*valuesChanged)();
  // Real_Alert and Choice_Alert.
  double (*askReal)(StrRef prompt, double value);
  int32_t (*choice)(StrRef message, StrRef b1, StrRef b2, StrRef b3, int32_t defaultButton);
  // The last line remote control received (empty when none) and the first
  // number in it. Default FALSE: nothing can be received, so the batch value
  // and a test of received text are not available.
  bool (*batchInput)(std::string& line, double& value);
};
void InstallHooks_ProtMacros(const Hooks_ProtMacros& hooks);

// The last remote-control line and its first number; FALSE when remote
// control is not available (then the line is empty and the value 0).
bool BatchInput_ProtMacros(std::string& line, double& value);

bool ReadInput_ProtMacros(bool digital, int32_t channel, double& value);
// The value a SetDAC event starts from: what the channel puts out now, in the
// units of the event (scaled or interface volts); 0 for a channel without
// a record.
double LastDac_ProtMacros(int32_t channel, bool scaled);
// A choice of up to three buttons; the button chosen (1 to 3).
int32_t Choice_ProtMacros(const std::string& message, const std::string& b1, const std::string& b2, int32_t def,
                          const std::string& b3 = std::string());

bool MacroRunning_ProtMacros();
bool ExecuteMacroText_ProtMacros(StrRef text);
bool CheckMacroText_ProtMacros(StrRef text);
// Reads the item or menu entry the reference names. FALSE with the words in
// `message`.
bool GetItemValue_ProtMacros(StrRef reference, bool textOnly, bool timeAllowed, double& value, bool& isNumber,
                             std::string& text, std::string& message);
// "hh:mm:ss" with up to three decimals of seconds from `position`; FALSE for
// any other text, digits included.
bool TimeToValue_ProtMacros(StrRef text, int32_t position, double& value);
bool ExecuteValueEvent_ProtMacros(ValuePayload& payload);
// The editor's tests of a Value event: its operand (an out-of-range source
// is brought into range, an equation or item read once) and its copy
// target. FALSE with the words in `message`.
bool CheckGetValue_ProtMacros(ValuePayload& payload, std::string& message);
bool CheckCopyValue_ProtMacros(const ValuePayload& payload, std::string& message);
bool ExecuteSetDacEvent_ProtMacros(SetDacPayload& payload);
// The result of the input operand `text` (Value mode 28, SetDAC mode 26),
// `t` preset; `title` names the value asked for.
double Input_ProtMacros(const std::string& text, const std::string& title, double t);
void InterpretAndAssignComment_ProtMacros(StrRef comment, StrVar target);
// The last value computed for the editor's information line.
const std::string& Information_ProtMacros();
