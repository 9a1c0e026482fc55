/*
 * Turns the text of an answered alert and its button into one bench step and carries it out.
 * Instruction_EmulatedBench matches the message against fixed phrases in a set order and fills a
 * BenchInstruction with the step, the named board, an input number or the listed cables.
 * KeloCell_EmulatedBench does the same for the Kelo40 cell switches. Answered_EmulatedBench runs
 * both on the same answer, so one alert can change the Kelo40 cell and the YMP5 racks, and applies
 * the rack step to each id Ymp5RackDevices_JvtEmu returns.
 */
#include "interface/EmulatedBench.h"

#include <cctype>
#include <string_view>

#include "hardware/JvtEmu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/JVTState.h"

namespace {

// The match is exact and case-sensitive: any other label, such as one that aborts, leaves the
// bench untouched.
bool Confirms(std::string_view button) { return button == "Continue" || button == "Done" || button == "OK" || button == "Ok"; }

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "... (2. amplifier, 3. probe)." names board 1; no amplifier named is board 0.
int32_t NamedBoard(std::string_view text) {
  // Only the first ". amplifier" counts. The digits just before it are read backwards: "(2.
  // amplifier" gives 2 and board 1; no digit, more than two digits or the number 0 gives board 0.
  const size_t at = text.find(". amplifier");
  if (at == std::string_view::npos) return 0;
  size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])) != 0) --start;
  if (start == at || at - start > 2) return 0;
  int32_t number = 0;
  for (size_t k = start; k < at; ++k) number = number * 10 + (text[k] - '0');
  return number > 0 ? number - 1 : 0;
}

// The current monitor's analogue input of a board as the driver reads it on
// a rack: boards 0 to 3 of a rack on inputs 6, 4, 2 and 7, a second rack's
// eight higher.
int32_t ImonInput(int32_t board) {
  // Example: board 5 is kInputs[1] = 4 plus 8 x (5 / 4 % 2) = 8, so FrameworkInput_JVT(12); board
  // 8 maps to input 6 again, because only the lowest bit of board / 4 is used.
  constexpr int32_t kInputs[4] = {6, 4, 2, 7};
  return FrameworkInput_JVT(kInputs[board % 4] + 8 * (board / 4 % 2));
}

// "... AD[6] ..." names input 6; none named is input 0.
int32_t NamedInput(std::string_view text) {
  const size_t at = text.find("AD[");
  if (at == std::string_view::npos) return 0;
  int32_t number = 0;
  // At most two digits after "AD[" are read: "AD[12]" gives 12, and "AD[]" or "AD[x" gives 0.
  for (size_t k = at + 3; k < text.size() && k < at + 5 && std::isdigit(static_cast<unsigned char>(text[k])) != 0; ++k)
    number = number * 10 + (text[k] - '0');
  return number;
}

// The number behind `prefix` at the start of a line: "Dac-3 to ..." gives 3.
// Converter numbers have two digits at most; a longer one names none.
int32_t LeadingNumber(std::string_view line, std::string_view prefix) {
  int32_t number = 0;
  // Reading stops at the first non-digit, so a line with no digit after the prefix gives 0, while
  // "Dac-123" gives -1 on reaching its third digit.
  for (size_t k = prefix.size(); k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])) != 0; ++k) {
    if (k - prefix.size() == 2) return -1;
    number = number * 10 + (line[k] - '0');
  }
  return number;
}

// The connection dialog's lines, one cable each: "Dac-0 to Test Input",
// "Adc-1 to FILTER-1" and the like.
JvtEmuYmp5Cables ListedCables(std::string_view text) {
  JvtEmuYmp5Cables cables;
  // Lines are split at carriage returns only. A line naming several targets sets each of them, a
  // later line for the same target overwrites an earlier one, and lines not starting with "Dac-"
  // or "Adc-" are skipped.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Dac-")) {
      const int32_t dac = LeadingNumber(line, "Dac-");
      if (Has(line, "to Test Input") || Has(line, "to Ext. Stim. Input CC")) cables.testInputDac = dac;
      if (Has(line, "to Stim Input") || Has(line, "to Ext. Stim. Input VC")) cables.stimInputDac = dac;
    } else if (line.starts_with("Adc-")) {
      const int32_t adc = LeadingNumber(line, "Adc-");
      if (Has(line, "to V-Monitor")) cables.vmonInput = adc;
      if (Has(line, "to FILTER-1")) cables.imon1Input = adc;
      if (Has(line, "to FILTER-2")) cables.imon2Input = adc;
    }
  }
  return cables;
}

// The driver's converter numbers as the emulated interface's ports.
JvtEmuYmp5Cables OnPorts(JvtEmuYmp5Cables c, int32_t board) {
  // A negative converter number stays -1 instead of going through the framework mapping.
  const auto out = [](int32_t dac) { return dac < 0 ? -1 : FrameworkOutput_JVT(dac); };
  const auto in = [](int32_t adc) { return adc < 0 ? -1 : FrameworkInput_JVT(adc); };
  // The braces fill JvtEmuYmp5Cables in member order with the board first, so this order has to
  // follow the struct's.
  return {board, out(c.testInputDac), out(c.stimInputDac), in(c.vmonInput), in(c.imon1Input), in(c.imon2Input)};
}

}  // namespace

BenchInstruction Instruction_EmulatedBench(StrRef message, StrRef button) {
  BenchInstruction instruction;
  const std::string_view text = message.view();
  // A non-confirming button returns step None before the text is examined.
  if (!Confirms(button.view())) return instruction;
  // The sample-and-hold's alert: "Connect: Dac-0 to Adc-0".
  if (text.starts_with("Connect: Dac-") && button.view() == "Done" && Has(text, " to Adc-")) {
    // The text from "to Adc-" on is parsed with that prefix: "Connect: Dac-0 to Adc-7" gives input
    // 7; a three-digit number gives -1 and no step.
    instruction.input = LeadingNumber(text.substr(text.find(" to Adc-") + 1), "to Adc-");
    if (instruction.input >= 0) instruction.step = BenchStepEmu::PlugSampleAndHold;
    return instruction;
  }
  if (text.starts_with("Connect:") && button.view() == "Done") {
    instruction.cables = ListedCables(text);
    const JvtEmuYmp5Cables& c = instruction.cables;
    const bool any = c.testInputDac >= 0 || c.stimInputDac >= 0 || c.vmonInput >= 0 || c.imon1Input >= 0 ||
                     c.imon2Input >= 0;
    // A dialog that lists no recognised cable produces no step.
    if (any) instruction.step = BenchStepEmu::PlugCables;
    return instruction;
  }
  if (Has(text, "Please, remove now all BNC-cables.")) {
    instruction.step = BenchStepEmu::UnplugCables;
    return instruction;
  }
  if (Has(text, "digital read-back plug")) {
    // "remove" anywhere in the text chooses unplugging; the named input is parsed either way.
    instruction.step = Has(text, "remove") ? BenchStepEmu::UnplugReadBack : BenchStepEmu::PlugReadBack;
    instruction.input = NamedInput(text);
  } else if (Has(text, "Please remove anything from")) {
    instruction.step = BenchStepEmu::Unplug;
  } else if (Has(text, "Model Circuit") || Has(text, "Please set the switch")) {
    // When both positions are named, the 0.5 GOhm test runs second and wins; when neither is named
    // the step stays None.
    if (Has(text, "10 MOhm position")) instruction.step = BenchStepEmu::Plug10M;
    if (Has(text, "0.5 GOhm position")) instruction.step = BenchStepEmu::Plug500M;
  }
  // Each branch that reaches this point also records the named board, which is 0 when none is
  // named.
  instruction.board = NamedBoard(text);
  return instruction;
}

int32_t KeloCell_EmulatedBench(StrRef message, StrRef button) {
  const std::string_view text = message.view();
  if (!Confirms(button.view())) return -1;
  // The phrases are tried in this order, and the first one found decides.
  if (Has(text, "Switch Cel to OFF.")) return static_cast<int32_t>(Kelo40EmuCellSwitch::CelOff);
  if (Has(text, "Switch Cel and Pel to ON, Rm to 100k and Cm to OFF!")) {
    return static_cast<int32_t>(Kelo40EmuCellSwitch::CellWithoutCm);
  }
  if (Has(text, "Switch Cel and Pel to BATH.")) return static_cast<int32_t>(Kelo40EmuCellSwitch::Bath);
  return -1;
}

void Answered_EmulatedBench(StrRef message, StrRef button) {
  // The Kelo40 handling and the rack handling are independent, and both run on every answer.
  const int32_t keloCell = KeloCell_EmulatedBench(message, button);
  const int32_t keloUnit = Kelo40Unit_Kyv44UnitEmu();
  // The cell is set only when an emulated Kelo40 unit exists, that is when the unit number is not
  // negative.
  if (keloCell >= 0 && keloUnit >= 0) {
    SetKelo40Cell_Kyv44UnitEmu(keloUnit, static_cast<Kelo40EmuCellSwitch>(keloCell));
  }
  const BenchInstruction instruction = Instruction_EmulatedBench(message, button);
  if (instruction.step == BenchStepEmu::None) return;
  // The same step goes to every listed rack, each acting on its own model and selected board.
  for (const int32_t id : Ymp5RackDevices_JvtEmu()) {
    switch (instruction.step) {
      case BenchStepEmu::Plug10M:
        PlugYmp5ModelCircuit_JvtEmu(id, instruction.board, ModelCircuitEmu::R10M, ImonInput(instruction.board));
        break;
      case BenchStepEmu::Plug500M:
        PlugYmp5ModelCircuit_JvtEmu(id, instruction.board, ModelCircuitEmu::R500M, ImonInput(instruction.board));
        break;
      case BenchStepEmu::Unplug: {
        // Whatever was on the probe comes off: the model circuit, and the
        // pipette of the named board or, asked for all probes, of every one.
        UnplugYmp5ModelCircuit_JvtEmu(id);
        // Without "ALL probes", only the board the text names loses its cell.
        const bool all = message.view().find("ALL probes") != std::string_view::npos;
        for (int32_t b = 0; b < Ymp5Rack_JvtEmu(id).boards; ++b)
          if (all || b == instruction.board) DetachYmp5Cell_JvtEmu(id, b);
        break;
      }
      case BenchStepEmu::PlugReadBack:
        // The plug goes on the framework input mapped from the named AD number and is powered at
        // kReadBackSupply_EmulatedBench.
        PlugDigitalReadBack_JvtEmu(id, FrameworkInput_JVT(instruction.input), kReadBackSupply_EmulatedBench);
        break;
      // Input -1 with supply 0 takes the plug off.
      case BenchStepEmu::UnplugReadBack: PlugDigitalReadBack_JvtEmu(id, -1, 0); break;
      case BenchStepEmu::PlugCables: {
        // Each rack gets the cables on the board selected there; a rack that reports a negative
        // selection gets board 0.
        const int32_t selected = SelectedBoard_Ymp5BoardEmu(Ymp5Rack_JvtEmu(id));
        PlugYmp5Cables_JvtEmu(id, OnPorts(instruction.cables, selected < 0 ? 0 : selected));
        break;
      }
      case BenchStepEmu::UnplugCables: UnplugYmp5Cables_JvtEmu(id); break;
      case BenchStepEmu::PlugSampleAndHold:
        PlugYmp5SampleAndHold_JvtEmu(id, FrameworkInput_JVT(instruction.input));
        break;
      case BenchStepEmu::None: break;
    }
  }
}
