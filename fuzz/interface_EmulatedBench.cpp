// Any bytes as an answered instruction, with each button the bench knows:
// the instruction it reads names a known step, a board of a rack, and
// converters of two digits at most or none.
#include "interface/EmulatedBench.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool Converter(int32_t n) { return n >= -1 && n <= 99; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* button : {"Continue", "Done", "OK", "Cancel", "Skip"}) {
    const BenchInstruction got = Instruction_EmulatedBench(StrRef(std::string_view(text)), StrRef::FromC(button));
    if (static_cast<uint8_t>(got.step) > static_cast<uint8_t>(BenchStepEmu::PlugSampleAndHold)) __builtin_trap();
    if (got.board < 0 || got.board > 99) __builtin_trap();
    if (!Converter(got.input)) __builtin_trap();
    const JvtEmuYmp5Cables& c = got.cables;
    if (!Converter(c.testInputDac) || !Converter(c.stimInputDac) || !Converter(c.vmonInput) ||
        !Converter(c.imon1Input) || !Converter(c.imon2Input))
      __builtin_trap();
  }
  return 0;
}
