// Evaluations per second of a typical trace-math expression with program
// symbols resolved by an extension procedure: once by reading the text every
// time, once compiled and evaluated per sample.
#include "numerics/Parser.h"
#include "numerics/ParserProgram.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

struct Sample {
  double trace1 = 0.25;
  double trace2 = -0.5;
  double t = 0.001;
};

bool Symbols(bool reading, StrRef name, StrRef, int32_t&, double argument, bool& isValue, double& result,
             StrVar errorText, void* data) {
  const Sample& s = *static_cast<const Sample*>(data);
  std::string_view n = name.view();
  if (!reading) {
    if (n == "SQR") {
      result = argument * argument;
      return true;
    }
    return false;
  }
  isValue = true;
  if (n == "TRACE1") {
    result = s.trace1;
  } else if (n == "TRACE2") {
    result = s.trace2;
  } else if (n == "T") {
    result = s.t;
  } else if (n == "SQR") {
    isValue = false;
  } else {
    std::strcpy(errorText.chars, "Unknown token");
    return false;
  }
  return true;
}

const char kExpression[] = "(Trace1 - 0.5*Trace2)/2 + SIN(2*PI*50*T)*1m + SQR(Trace2)";

void BM_StringToReal(benchmark::State& state) {
  Sample s;
  double result;
  char error[64];
  int32_t position;
  for (auto _ : state) {
    s.t += 1e-5;
    StringToReal_Parser(kExpression, result, error, position, Symbols, &s);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CompiledEvaluate(benchmark::State& state) {
  Sample s;
  double result;
  char error[64];
  int32_t position;
  static ParserProgram program;
  Compile_ParserProgram(kExpression, program, result, error, position, Symbols, &s);
  for (auto _ : state) {
    s.t += 1e-5;
    Evaluate_ParserProgram(program, result, error, &s);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_StringToReal);
BENCHMARK(BM_CompiledEvaluate);
