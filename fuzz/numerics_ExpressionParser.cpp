// Feeds arbitrary text to the expression evaluator and its compiled form, with
// an extension procedure that reads bracket arguments, and checks that both
// agree on success and never write past the caller's arrays; the compiled
// form with V and F bound must give the bits of the one without.
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "numerics/Parser.h"
#include "numerics/ParserProgram.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool FuzzExtension(bool reading, StrRef name, StrRef text, int32_t& position, double argument, bool& isValue,
                   double& result, StrVar errorText, void* data) {
  if (!reading) {
    result = argument * 0.5;
    return name.view() != "BAD";
  }
  if (name.view() == "ARG") {
    char inside[16];
    isValue = true;
    result = 1.0;
    return ExtractArgumentsString_Parser(text, position, inside, errorText);
  }
  if (name.view() == "F" || name.view() == "BAD") {
    isValue = false;
    return true;
  }
  if (name.view() == "V") {
    isValue = true;
    result = *static_cast<double*>(data);
    return true;
  }
  return EmptyExtensionProc_Parser(reading, name, text, position, argument, isValue, result, errorText, data);
}

bool Half(double argument, double& value, StrVar, void*) {
  value = argument * 0.5;
  return true;
}

bool Bind(StrRef name, bool isFunction, double, ParserBinding& binding, const void*) {
  if (isFunction) {
    binding.proc = name.view() == "F" ? Half : nullptr;
    return binding.proc != nullptr;
  }
  binding.offset = name.view() == "V" ? 0 : -1;
  return binding.offset == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    InitModule_Buffer();
    InitModule_Parser();
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::Text);
    AppendEquation_Parser("@a", "V*2+F(1)");
    return true;
  }();
  (void)ready;
  if (size > 4096) return 0;
  // The exact bytes, without a NUL: running off the array must be caught.
  std::vector<char> text(data, data + size);
  double v = 1.5;
  double result = 0.0;
  char error[12];
  int32_t position = -7;
  const StrRef ref(text.data(), static_cast<int32_t>(size) - 1);
  bool ok = StringToReal_Parser(ref, result, error, position, FuzzExtension, &v);
  if (ok && error[0] != '\0') std::abort();
  if (!ok && !std::isnan(result)) std::abort();
  // Inside a named equation the position counts in the equation's expression.
  if (position < 0 || position > static_cast<int32_t>(size > 1024 ? size : 1024)) std::abort();

  static ParserProgram program;
  double compiled = 0.0;
  int32_t compiledPosition = 0;
  if (Compile_ParserProgram(ref, program, compiled, error, compiledPosition, FuzzExtension, &v)) {
    double again = 0.0;
    if (!Evaluate_ParserProgram(program, again, error, &v) && ok) std::abort();
    // RANDOM draws anew at every evaluation; everything else must agree.
    bool drawsRandom = false;
    for (size_t k = 0; k + 6 <= size; ++k) {
      drawsRandom = drawsRandom || (std::toupper(data[k]) == 'R' && std::toupper(data[k + 1]) == 'A');
    }
    if (ok && !drawsRandom && !std::isnan(result) && !std::isnan(again) && (again != result || compiled != result)) {
      std::abort();
    }
    static ParserProgram bound;
    double first = 0.0;
    if (!drawsRandom) {
      if (!Compile_ParserProgram(ref, bound, first, error, compiledPosition, FuzzExtension, &v, Bind)) std::abort();
      double boundValue = 0.0;
      const bool boundOk = Evaluate_ParserProgram(bound, boundValue, error, &v);
      if (boundOk != Evaluate_ParserProgram(program, again, error, &v)) std::abort();
      // Of two NaN operands either may come out (the compiler may swap them).
      const bool same = std::memcmp(&boundValue, &again, sizeof again) == 0;
      if (boundOk && !same && !(std::isnan(boundValue) && std::isnan(again))) std::abort();
    }
  }
  return 0;
}
