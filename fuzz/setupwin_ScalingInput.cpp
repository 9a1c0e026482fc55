// Feeds arbitrary bytes to the scaling dialogs' typed inputs of the
// Configuration window: a factor and an offset, a lookup table's file name,
// a DA equation and the window scaling factor. Each is taken or refused
// with the message that names why: a taken factor and offset give a finite
// stored offset, a refusal is one of the dialog's own texts and fits what
// was typed.
#include "dialog/InputDialog.h"
#include "setupwin/SetupOptions.h"
#include "setupwin/SetupScaling.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kReal64 = 3;

void Expect(bool holds) {
  if (!holds) std::abort();
}

bool Is(const char* refused, const char* text) { return refused != nullptr && std::strcmp(refused, text) == 0; }

void FactorAndOffset(const std::string& factorText, const std::string& offsetText) {
  double typedFactor = 0, typedOffset = 0;
  const bool numbers = TextToValue_InputDialog(factorText, kReal64, &typedFactor) &&
                       TextToValue_InputDialog(offsetText, kReal64, &typedOffset);
  for (double unitsPerVolt : {3200.0, 3276.8, 1e-30}) {
    double factor = 0, offset = 0;
    const char* refused = TakeScaleTexts_SetupScaling(factorText, offsetText, unitsPerVolt, factor, offset);
    if (!numbers) {
      Expect(Is(refused, "Scale Factor and Offset must be numbers!"));
    } else if (typedFactor == 0) {
      Expect(Is(refused, "The Scale Factor cannot be 0!"));
    } else if (refused != nullptr) {
      Expect(Is(refused, "The Scale Offset is out of range!"));
      Expect(!std::isfinite(typedOffset / (unitsPerVolt * typedFactor)));
    } else {
      Expect(factor == typedFactor && std::isfinite(offset));
    }
  }
}

void TableName(const std::string& name) {
  const char* refused = CheckTableName_SetupScaling(name);
  if (name.empty()) {
    Expect(Is(refused, "No Lookup Table file name!"));
  } else if (name.size() > 255) {
    Expect(Is(refused, "The Lookup Table file name is too long!"));
  } else if (name.find('\0') != std::string::npos) {
    Expect(Is(refused, "The Lookup Table file name is not valid!"));
  } else {
    Expect(refused == nullptr);
  }
}

void Equation(const std::string& equation) {
  std::string error;
  const char* refused = CheckEquation_SetupScaling(equation, error);
  if (equation.size() > 255) {
    Expect(Is(refused, "The Scaling Equation is too long!"));
  } else if (refused != nullptr) {
    Expect(Is(refused, "Scaling Equation: ") && !error.empty());
  }
}

void WindowScale(const std::string& text) {
  double factor = 0;
  if (!TextToValue_InputDialog(text, kReal64, &factor)) return;
  const char* refused = WindowScaleRefused_SetupOptions(factor);
  if (factor >= -1 && factor <= 10) {
    Expect(refused == nullptr);
  } else {
    Expect(Is(refused, "The Window Scaling Factor must be from -1 to 10!"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Fields are separated by newlines: factor, offset, table name, equation,
  // window scaling factor.
  std::string fields[5];
  std::size_t at = 0;
  for (std::string& f : fields) {
    const std::size_t end = input.find('\n', at);
    f = input.substr(std::min(at, input.size()), end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? input.size() : end + 1;
  }
  FactorAndOffset(fields[0], fields[1]);
  TableName(fields[2]);
  Equation(fields[3]);
  WindowScale(fields[4]);
  return 0;
}
