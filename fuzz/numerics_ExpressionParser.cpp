// Feeds arbitrary text to the expression evaluator and its compiled form, with
// an extension procedure that reads bracket arguments, and checks that both
// agree on success and never write past the caller's arrays; the compiled
// form with V and F bound must give the bits of the one without, and a block
// of samples the bits of one evaluation each.
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "numerics/Parser.h"
#include "numerics/ParserBlock.h"
#include "numerics/ParserProgram.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// V and the index of A's array.
struct Data {
  double v = 1.5;
  int32_t index = 0;
};

const float kArray[] = {0.5f, -2.0f, 3.25f};

// A(...): the array at the index, whatever the argument; refused outside.
bool Element(double, double& value, StrVar errorText, void* data) {
  const int32_t index = static_cast<const Data*>(data)->index;
  if (index < 0 || index >= 3) {
    Assign_Strings(errorText, "Outside");
    return false;
  }
  value = kArray[index];
  return true;
}

bool FuzzExtension(bool reading, StrRef name, StrRef text, int32_t& position, double argument, bool& isValue,
                   double& result, StrVar errorText, void* data) {
  if (!reading) {
    if (name.view() == "A") return Element(argument, result, errorText, data);
    result = argument * 0.5;
    return name.view() != "BAD";
  }
  if (name.view() == "ARG") {
    char inside[16];
    isValue = true;
    result = 1.0;
    return ExtractArgumentsString_Parser(text, position, inside, errorText);
  }
  if (name.view() == "F" || name.view() == "BAD" || name.view() == "A") {
    isValue = false;
    return true;
  }
  if (name.view() == "V") {
    isValue = true;
    result = static_cast<Data*>(data)->v;
    return true;
  }
  return EmptyExtensionProc_Parser(reading, name, text, position, argument, isValue, result, errorText, data);
}

bool Half(double argument, double& value, StrVar, void*) {
  value = argument * 0.5;
  return true;
}

bool Bind(StrRef name, bool isFunction, double argument, ParserBinding& binding, const void*) {
  if (isFunction && name.view() == "A") {
    binding.proc = Element;
    if (!std::isnan(argument)) {
      binding.samples = kArray;
      binding.count = 3;
      binding.indexOffset = offsetof(Data, index);
    }
    return true;
  }
  if (isFunction) {
    binding.proc = name.view() == "F" ? Half : nullptr;
    return binding.proc != nullptr;
  }
  binding.offset = name.view() == "V" ? offsetof(Data, v) : -1;
  return binding.offset >= 0;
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
  Data v;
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
      // A block of V values, A's index counting from 0 and leaving the
      // array at the last, gives each sample the bits of one evaluation.
      const double values[] = {v.v, -2.25, NAN, 7.0};
      const ParserColumn column{offsetof(Data, v), values};
      ParserBlock block;
      block.count = 4;
      block.columns = &column;
      block.columnCount = 1;
      block.indexOffset = offsetof(Data, index);
      double results[4];
      int32_t done = -1;
      const bool blockOk = Evaluate_ParserBlock(bound, block, results, done, error, &v);
      for (int32_t k = 0; k < 4; ++k) {
        v.v = values[k];
        v.index = k;
        const bool oneOk = Evaluate_ParserProgram(bound, boundValue, error, &v);
        if (k < done && (!oneOk || (std::memcmp(&results[k], &boundValue, sizeof boundValue) != 0 &&
                                    !(std::isnan(results[k]) && std::isnan(boundValue))))) {
          std::abort();
        }
        if (k == done && (blockOk || oneOk)) std::abort();
      }
      if (blockOk != (done == 4)) std::abort();
    }
  }
  return 0;
}
