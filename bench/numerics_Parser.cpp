// Evaluations per second of a typical trace-math expression with program
// symbols resolved by an extension procedure: once by reading the text every
// time, once compiled and evaluated per sample (BM_CompiledEvaluate: the
// one-sample form, which callers outside trace math use).
//
// BM_CompiledVsNative: formulas of the kind users type for trace math, each
// compiled with its sample symbols bound as the program binds them, and
// evaluated as trace math evaluates them: Evaluate_ParserBlock over 4096
// samples whose y, x, Q and dt are columns of 64-bit reals and whose tr[n]
// reads the trace's 32-bit samples at the sample's index. The yardstick is
// the same formula written in C++ over the same arrays: a loop of its own
// the compiler sees whole (formula inlined, vectorised where it can, output
// not aliasing the inputs), results stored as 64-bit reals. "^" is
// power_LongMath on both sides, as the language defines it. Neither side's
// time includes filling the columns, which trace math does for both alike.
// x_native is the compiled form's time over the C++ loop's; the two
// alternate in every round, each going first in turn, and their results
// must agree bit for bit.
#include "base/LongMath.h"
#include "numerics/Parser.h"
#include "numerics/ParserBlock.h"
#include "numerics/ParserProgram.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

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

constexpr int32_t kBlock = 4096;

// The symbols trace math gives a formula at each sample: its value, time,
// running integral and slope, and the samples of other traces.
struct TraceSample {
  double y = 0.0;
  double x = 0.0;
  double q = 0.0;
  double dt = 0.0;
  int32_t index = 0;
  const float* traces[2] = {};
};

bool Trace(double argument, double& value, StrVar errorText, void* data) {
  const TraceSample& s = *static_cast<const TraceSample*>(data);
  if (!(argument == 1.0 || argument == 2.0)) {
    std::strcpy(errorText.chars, "Incorrect function index");
    return false;
  }
  value = s.traces[argument == 1.0 ? 0 : 1][s.index];
  return true;
}

bool TraceSymbols(bool reading, StrRef name, StrRef, int32_t&, double argument, bool& isValue, double& result,
                  StrVar errorText, void* data) {
  const TraceSample& s = *static_cast<const TraceSample*>(data);
  std::string_view n = name.view();
  isValue = reading;
  if (n == "TR") {
    isValue = false;
    return reading || Trace(argument, result, errorText, data);
  }
  if (!reading) return false;
  if (n == "Y") {
    result = s.y;
  } else if (n == "X") {
    result = s.x;
  } else if (n == "Q") {
    result = s.q;
  } else if (n == "DT") {
    result = s.dt;
  } else {
    std::strcpy(errorText.chars, "Unknown token");
    return false;
  }
  return true;
}

// As the program binds trace math's symbols: tr[n] of a number to the
// trace's samples, read at the sample's index.
bool BindTraceSymbols(StrRef name, bool isFunction, double argument, ParserBinding& binding, const void* data) {
  std::string_view n = name.view();
  if (isFunction) {
    if (n != "TR") return false;
    binding.proc = Trace;
    if (argument == 1.0 || argument == 2.0) {
      binding.samples = static_cast<const TraceSample*>(data)->traces[argument == 1.0 ? 0 : 1];
      binding.count = kBlock;
      binding.indexOffset = offsetof(TraceSample, index);
    }
    return true;
  }
  binding.offset = n == "Y"    ? offsetof(TraceSample, y)
                   : n == "X"  ? offsetof(TraceSample, x)
                   : n == "Q"  ? offsetof(TraceSample, q)
                   : n == "DT" ? offsetof(TraceSample, dt)
                               : -1;
  return binding.offset >= 0;
}

// A block of samples as trace math hands it to the compiled form: a column
// of each sample symbol and the traces' samples.
struct Block {
  std::vector<float> traces[2];
  std::vector<double> y, x, q, dt;
  Block() : y(kBlock), x(kBlock), q(kBlock), dt(kBlock) {
    for (auto& t : traces) t.resize(kBlock);
    double integral = 0.0;
    for (int32_t k = 0; k < kBlock; ++k) {
      traces[0][k] = float(std::sin(1e-2 * k) * 2e-9);
      traces[1][k] = float(std::cos(3e-3 * k) * 1e-9);
      y[k] = traces[0][k];
      x[k] = k * 1e-5;
      integral += traces[0][k] * 1e-5;
      q[k] = integral;
      dt[k] = k > 0 ? (traces[0][k] - traces[0][k - 1]) / 1e-5 : 0.0;
    }
  }
};

// The C++ formula over the same columns, in a loop the compiler sees whole:
// it inlines the formula, drops the reads it does not use and, knowing that
// no array overlaps another, vectorises what it can.
struct At {
  double y, x, q, dt, tr1, tr2;
};

template <double (*kFormula)(const At&)>
[[gnu::noinline]] void Loop(const double* __restrict y, const double* __restrict x, const double* __restrict q,
                            const double* __restrict dt, const float* __restrict tr1, const float* __restrict tr2,
                            double* __restrict out) {
  for (int32_t k = 0; k < kBlock; ++k) out[k] = kFormula(At{y[k], x[k], q[k], dt[k], tr1[k], tr2[k]});
}

using NativeLoop = void (*)(const Block& b, double* out);

template <double (*kFormula)(const At&)>
void Native(const Block& b, double* out) {
  Loop<kFormula>(b.y.data(), b.x.data(), b.q.data(), b.dt.data(), b.traces[0].data(), b.traces[1].data(), out);
}

double Scale(const At& s) { return s.y * 1000 - 2.5; }
double Reference(const At& s) { return s.y - 0.25 * s.tr2; }
double Magnitude(const At& s) { return std::sqrt(power_LongMath(s.y, 2) + power_LongMath(s.tr2, 2)); }
double Decay(const At& s) { return s.y * std::exp(-s.x / 5e-3); }
double Rectifier(const At& s) { return s.y * (s.dt > 0 ? 1.0 : 0.0) + s.q * 1e12; }
double Mixed(const At& s) {
  return (s.y - 0.5 * s.tr2) / 2 + std::sin(2 * 3.141592653589793 * 50 * s.x) * 1e-3 + power_LongMath(s.tr2, 2);
}

struct Formula {
  const char* text;
  NativeLoop native;
};

// Scaling, subtracting a reference trace, the magnitude of two channels, a
// decay correction, a rectifier, and the formula of BM_CompiledEvaluate.
const Formula kFormulas[] = {
    {"Y*1000-2.5", Native<Scale>},
    {"Y-0.25*tr[2]", Native<Reference>},
    {"SQRT(Y^2+tr[2]^2)", Native<Magnitude>},
    {"Y*EXP(-X/5m)", Native<Decay>},
    {"Y*(DT>0)+Q*1e12", Native<Rectifier>},
    {"(Y-0.5*tr[2])/2+SIN(2*PI*50*X)*1m+tr[2]^2", Native<Mixed>},
};

void BM_CompiledVsNative(benchmark::State& state) {
  const Formula& f = kFormulas[state.range(0)];
  state.SetLabel(f.text);
  static const Block block;
  TraceSample s;
  s.traces[0] = block.traces[0].data();
  s.traces[1] = block.traces[1].data();
  static ParserProgram program;
  double value;
  char error[64];
  int32_t position;
  const StrRef text(f.text, int32_t(std::strlen(f.text)));  // with its NUL, as the program passes a text
  if (!Compile_ParserProgram(text, program, value, error, position, TraceSymbols, &s, BindTraceSymbols)) {
    state.SkipWithError(error);
    return;
  }
  const ParserColumn columns[] = {{offsetof(TraceSample, y), block.y.data()},
                                  {offsetof(TraceSample, x), block.x.data()},
                                  {offsetof(TraceSample, q), block.q.data()},
                                  {offsetof(TraceSample, dt), block.dt.data()}};
  ParserBlock samples;
  samples.count = kBlock;
  samples.columns = columns;
  samples.columnCount = int32_t(std::size(columns));
  samples.indexOffset = offsetof(TraceSample, index);
  std::vector<double> compiledOut(kBlock), nativeOut(kBlock);
  bool failed = false;
  auto runNative = [&] { f.native(block, nativeOut.data()); };
  auto runCompiled = [&] {
    int32_t done = 0;
    failed |= !Evaluate_ParserBlock(program, samples, compiledOut.data(), done, error, &s);
  };
  using Clock = std::chrono::steady_clock;
  double compiledSeconds = 0.0, nativeSeconds = 0.0;
  auto timed = [](auto&& run, double& seconds) {
    const auto start = Clock::now();
    run();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  bool nativeFirst = true;
  for (auto _ : state) {
    if (nativeFirst) timed(runNative, nativeSeconds);
    timed(runCompiled, compiledSeconds);
    if (!nativeFirst) timed(runNative, nativeSeconds);
    nativeFirst = !nativeFirst;
    benchmark::ClobberMemory();
  }
  if (failed || std::memcmp(compiledOut.data(), nativeOut.data(), kBlock * sizeof(double)) != 0) {
    state.SkipWithError("the compiled form and the C++ formula disagree");
    return;
  }
  const double evaluations = double(state.iterations()) * kBlock;
  state.counters["compiled_ns"] = benchmark::Counter(compiledSeconds * 1e9 / evaluations);
  state.counters["native_ns"] = benchmark::Counter(nativeSeconds * 1e9 / evaluations);
  state.counters["x_native"] = benchmark::Counter(compiledSeconds / nativeSeconds);
}

}  // namespace

BENCHMARK(BM_StringToReal);
BENCHMARK(BM_CompiledEvaluate);
BENCHMARK(BM_CompiledVsNative)->DenseRange(0, std::size(kFormulas) - 1);
