#include "interface/EmulatedBench.h"

#include <cctype>
#include <string_view>

#include "hardware/JvtEmu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/JVTState.h"

namespace {

bool Confirms(std::string_view button) { return button == "Continue" || button == "Done" || button == "OK" || button == "Ok"; }

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "... (2. amplifier, 3. probe)." names board 1; no amplifier named is board 0.
int32_t NamedBoard(std::string_view text) {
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
  constexpr int32_t kInputs[4] = {6, 4, 2, 7};
  return FrameworkInput_JVT(kInputs[board % 4] + 8 * (board / 4 % 2));
}

}  // namespace

BenchInstruction Instruction_EmulatedBench(StrRef message, StrRef button) {
  BenchInstruction instruction;
  const std::string_view text = message.view();
  if (!Confirms(button.view())) return instruction;
  if (Has(text, "Please remove anything from")) {
    instruction.step = BenchStepEmu::Unplug;
  } else if (Has(text, "Model Circuit") || Has(text, "Please set the switch")) {
    if (Has(text, "10 MOhm position")) instruction.step = BenchStepEmu::Plug10M;
    if (Has(text, "0.5 GOhm position")) instruction.step = BenchStepEmu::Plug500M;
  }
  instruction.board = NamedBoard(text);
  return instruction;
}

int32_t KeloCell_EmulatedBench(StrRef message, StrRef button) {
  const std::string_view text = message.view();
  if (!Confirms(button.view())) return -1;
  if (Has(text, "Switch Cel to OFF.")) return static_cast<int32_t>(Kelo40EmuCellSwitch::CelOff);
  if (Has(text, "Switch Cel and Pel to ON, Rm to 100k and Cm to OFF!")) {
    return static_cast<int32_t>(Kelo40EmuCellSwitch::CellWithoutCm);
  }
  if (Has(text, "Switch Cel and Pel to BATH.")) return static_cast<int32_t>(Kelo40EmuCellSwitch::Bath);
  return -1;
}

void Answered_EmulatedBench(StrRef message, StrRef button) {
  const int32_t keloCell = KeloCell_EmulatedBench(message, button);
  const int32_t keloUnit = Kelo40Unit_Kyv44UnitEmu();
  if (keloCell >= 0 && keloUnit >= 0) {
    SetKelo40Cell_Kyv44UnitEmu(keloUnit, static_cast<Kelo40EmuCellSwitch>(keloCell));
  }
  const BenchInstruction instruction = Instruction_EmulatedBench(message, button);
  if (instruction.step == BenchStepEmu::None) return;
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
        const bool all = message.view().find("ALL probes") != std::string_view::npos;
        for (int32_t b = 0; b < Ymp5Rack_JvtEmu(id).boards; ++b)
          if (all || b == instruction.board) DetachYmp5Cell_JvtEmu(id, b);
        break;
      }
      case BenchStepEmu::None: break;
    }
  }
}
