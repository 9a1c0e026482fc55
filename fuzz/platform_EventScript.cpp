// Event scripts are text written by hand: the parser must refuse anything
// malformed without crashing and keep its steps in time order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HeadlessBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptStep> steps;
  std::string error;
  const bool ok = ParseScript_Headless(std::string_view(reinterpret_cast<const char*>(data), size), steps, error);
  if (ok != error.empty() || (!ok && !steps.empty())) std::abort();
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].at < steps[i - 1].at) std::abort();
  }
  return 0;
}
