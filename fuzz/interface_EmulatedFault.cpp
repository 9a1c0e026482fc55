// Any text as the value of --emulate-fault: a text taken names a fault the
// emulator lists, with a board only where the list offers one.
#include "interface/JVT.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!SetEmulatedFault_JVT(text.c_str())) return 0;
  const std::string_view taken(text.c_str());  // the option's value ends at a NUL
  const std::size_t colon = taken.find(':');
  const std::string name(taken.substr(0, colon));
  const std::string names = std::string(", ") + EmulatedFaultNames_JVT() + ",";
  const bool withBoard = names.find(", " + name + "[:BOARD],") != std::string::npos;
  const bool alone = names.find(", " + name + ",") != std::string::npos;
  if (name.empty() || (colon != std::string_view::npos ? !withBoard : !(withBoard || alone))) __builtin_trap();
  return 0;
}
