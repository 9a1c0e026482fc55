// Number text on the hot paths: settings files and ASCII export write and
// read millions of values through these procedures.
#include "base/Decode.h"
#include "base/Encode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

namespace {

// Builds 1024 values whose magnitudes are spread log-uniformly from 1e-14 to 1e12, each given a
// random sign, from a fixed seed so every run decodes the same inputs; an exponent draw of -3.2,
// for example, gives a magnitude of about 6.3e-4.
std::array<double, 1024> Values() {
  std::array<double, 1024> values{};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-14, 12);
  for (double& v : values) v = std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1.0 : 1.0);
  return values;
}

void BM_Engineering_Decode(benchmark::State& state) {
  const auto values = Values();
  char text[32];
  std::size_t i = 0;
  for (auto _ : state) {
    // Clearing the first byte makes each decode start from an empty string.
    text[0] = '\0';
    // Masking with 1023 cycles through all 1024 values with no bound check, which works only
    // because 1024 is a power of two.
    Engineering_Decode(values[i++ & 1023], text, 10);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Engineering_Decode);

void BM_Fixed_Decode(benchmark::State& state) {
  const auto values = Values();
  char text[32];
  std::size_t i = 0;
  for (auto _ : state) {
    text[0] = '\0';
    Fixed_Decode(values[i++ & 1023], text, 14, 6);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fixed_Decode);

void BM_Real_Encode(benchmark::State& state) {
  const auto values = Values();
  // The texts are made before the timed loop by decoding the same values, so only the parse is
  // timed; 31 leaves one byte of each 32-byte array spare.
  std::array<std::array<char, 32>, 1024> texts{};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    texts[k][0] = '\0';
    Scientific_Decode(values[k], StrVar(texts[k].data(), 31), 20);
  }
  std::size_t i = 0;
  double x = 0;
  for (auto _ : state) {
    const auto& t = texts[i++ & 1023];
    // Both the result and x go through DoNotOptimize so that neither the parse nor its output can
    // be dropped.
    benchmark::DoNotOptimize(Real_Encode(StrRef(t.data(), 31), x));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Real_Encode);

void BM_Engineering_Encode(benchmark::State& state) {
  const auto values = Values();
  std::array<std::array<char, 32>, 1024> texts{};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    texts[k][0] = '\0';
    // The input is written by Engineering_Decode, so the parse reads text in exactly the form that
    // decode produces.
    Engineering_Decode(values[k], StrVar(texts[k].data(), 31), 10);
  }
  std::size_t i = 0;
  double x = 0;
  for (auto _ : state) {
    const auto& t = texts[i++ & 1023];
    benchmark::DoNotOptimize(Engineering_Encode(StrRef(t.data(), 31), x));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Engineering_Encode);

}  // namespace
