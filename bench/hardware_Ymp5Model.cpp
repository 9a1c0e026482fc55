// The emulated YMP5/16 current-monitor path over a 10,261-sample sweep (the
// length of the HF calibration's response), against the same filter sections
// run over the same samples in a plain loop: the register decoding, delay,
// offset and noise of the model should cost less than the filtering itself.
// The emulated interface samples the monitor one reading at a time
// (BM_Ymp5ModelImonSamples, the sweep as an acquisition meets it); the whole
// path over the array (BM_Ymp5ModelImonSweep) is the bound it approaches.
// A reading at a time keeps the section's state in memory between calls, so
// each sample's recursion waits on a store read back; the bare section called
// once a sample (BM_Ymp5PlainSectionsPerCall) is the floor of that way.
// The emulated interface therefore reads a run of frames, where nothing but
// its DA outputs changes between them, as one block (BM_Ymp5ModelImonBlock);
// BM_Ymp5EmuDeviceImonSweep is the sweep as the device runs it, FIFOs and
// frames included.
#include "hardware/JvtEmuDevice.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kSamples = 10261;
constexpr double kDt = 5e-6;

std::vector<double> Sweep() {
  std::vector<double> in(kSamples);
  for (int32_t i = 0; i < kSamples; ++i) {
    const double t = i * kDt;
    in[static_cast<size_t>(i)] = std::sin(2 * std::numbers::pi * (100 + 4e5 * t) * t);
  }
  return in;
}

void Setup(Ymp5BoardEmu& rack, Ymp5ModelEmu& model) {
  Reset_Ymp5BoardEmu(rack, 1, true);
  Seed_Ymp5ModelEmu(model, 1);
  Command_Ymp5BoardEmu(rack, 46 << 8 | 1);
  Command_Ymp5BoardEmu(rack, 44 << 8 | 1 << 4);       // register 45 bit 0: the test DAC drives the input
  Command_Ymp5BoardEmu(rack, 28 << 8 | 4);            // filter 1 setting 2
  Command_Ymp5BoardEmu(rack, 40 << 8 | 14 << 4);      // mux channel 14
}

void BM_Ymp5ModelImonSweep(benchmark::State& state) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Setup(rack, model);
  const std::vector<double> in = Sweep();
  std::vector<double> out(kSamples);
  for (auto _ : state) {
    const Ymp5PathEmu path = ImonPath_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac);
    Run_Ymp5PathEmu(path, in.data(), kSamples, kDt, model.noiseState, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5ModelImonSweep);

// The sweep as the emulated interface's acquisition takes it: the test DAC
// set and the board's monitor read at every 5 us tick of the clock, through
// the registers as they stand.
void BM_Ymp5ModelImonSamples(benchmark::State& state) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Setup(rack, model);
  const std::vector<double> in = Sweep();
  std::vector<double> out(kSamples);
  constexpr int64_t kStepNs = 5000;
  int64_t now = 0;
  Ymp5LiveEmu live;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamples; ++i) {
      now += kStepNs;
      out[static_cast<size_t>(i)] = ImonVolts_Ymp5ModelEmu(model, rack, 0, 0.0, in[static_cast<size_t>(i)], 0.0, now,
                                                           Ymp5ReadingEmu::Sampled, live);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5ModelImonSamples);

// The same sweep read through the model in one call of a block
// (ImonBlock_Ymp5ModelEmu): the samples of one reading at a time, the
// sections' state held in registers across them.
void BM_Ymp5ModelImonBlock(benchmark::State& state) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Setup(rack, model);
  const std::vector<double> in = Sweep();
  const std::vector<double> zeros(kSamples, 0.0);
  std::vector<double> out(kSamples);
  constexpr int64_t kStepNs = 5000;
  int64_t now = kStepNs;
  Ymp5LiveEmu live;
  for (auto _ : state) {
    ImonBlock_Ymp5ModelEmu(model, rack, 0, zeros.data(), in.data(), zeros.data(), kSamples, now, kStepNs,
                           Ymp5ReadingEmu::Sampled, live, out.data());
    now += kSamples * kStepNs;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5ModelImonBlock);

// The sweep as the emulated interface runs it: a KYV3200 channel set plays
// it on the test DAC and samples the model circuit's input every 5 us, its
// FIFOs and all; the device runs the frames as blocks. That input carries
// the board's I-monitor output: the current monitor through filter 2, set
// here as the driver sets it for its widest band.
void BM_Ymp5EmuDeviceImonSweep(benchmark::State& state) {
  constexpr int32_t kImonInput = 3;
  JvtEmuDevice device;
  Init_JvtEmuDevice(device, JvtEmuFamily::Kyv3200, 0, 0, 1);
  device.hasYmp5Rack = true;
  device.ymp5Modelled = true;
  Setup(device.ymp5, device.ymp5Model);
  Command_Ymp5BoardEmu(device.ymp5, 30 << 8 | 4 << 4);  // register 31 bit 2: filter 2 on the current monitor
  device.ymp5.mirror[0][10] = device.ymp5.mirror[0][12] = 255;
  device.ymp5Model.cabled = true;
  device.ymp5Model.circuit = ModelCircuitEmu::R10M;
  device.ymp5CircuitImonInput[0] = kImonInput;
  JvtChannelInfo out{}, in{};
  out.direction = 1;
  out.channel = device.ymp5TestDac;
  out.interval = kDt;
  out.ticks = 1;
  in.direction = 0;
  in.channel = kImonInput;
  in.interval = kDt;
  in.ticks = 1;
  device.channelInfo = {out, in};
  if (!UpdateChannels_JvtEmuDevice(device)) {
    state.SkipWithError("the channel set makes no sample clock");
    return;
  }
  std::vector<int16_t> codes;
  for (const double v : Sweep()) codes.push_back(static_cast<int16_t>(std::lround(v * 3200)));
  constexpr int64_t kPeriodNs = 5000;
  int64_t start = 0;
  for (auto _ : state) {
    state.PauseTiming();
    device.channels[0].fifo.assign(codes.begin(), codes.end());
    device.channels[1].fifo.clear();
    StartChannels_JvtEmuDevice(device, false, start);
    state.ResumeTiming();
    start += kSamples * kPeriodNs;
    CatchUp_JvtEmuDevice(device, start - 1);
    benchmark::DoNotOptimize(device.channels[1].fifo.back());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5EmuDeviceImonSweep);

struct PlainSection {
  double b0 = 0, a1 = 0, a2 = 0;
};

// The same second-order section, bilinear, as the model designs filter 1's
// setting 2.
PlainSection Filter1Setting2(const Ymp5ModelEmu& model) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, 0);
  const double k = std::tan(std::numbers::pi * t.filter1Corner[2] * kDt);
  const double q = t.filter1Q[2];
  const double norm = 1 / (1 + k / q + k * k);
  return {k * k * norm, 2 * (k * k - 1) * norm, (1 - k / q + k * k) * norm};
}

// The section in a plain loop.
void BM_Ymp5PlainSections(benchmark::State& state) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Setup(rack, model);
  const auto [b0, a1, a2] = Filter1Setting2(model);
  const std::vector<double> in = Sweep();
  std::vector<double> out(kSamples);
  for (auto _ : state) {
    double z1 = 0, z2 = 0;
    for (int32_t i = 0; i < kSamples; ++i) {
      const double x = in[static_cast<size_t>(i)];
      const double y = b0 * x + z1;
      z1 = 2 * b0 * x - a1 * y + z2;
      z2 = b0 * x - a2 * y;
      out[static_cast<size_t>(i)] = y;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5PlainSections);

struct PlainSectionState {
  double z1 = 0, z2 = 0;
};

[[gnu::noinline]] double PlainSectionStep(const PlainSection& f, PlainSectionState& s, double x) {
  const double y = f.b0 * x + s.z1;
  s.z1 = 2 * f.b0 * x - f.a1 * y + s.z2;
  s.z2 = f.b0 * x - f.a2 * y;
  return y;
}

// The section alone, called once a sample with its state kept between calls.
void BM_Ymp5PlainSectionsPerCall(benchmark::State& state) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Setup(rack, model);
  const PlainSection f = Filter1Setting2(model);
  const std::vector<double> in = Sweep();
  std::vector<double> out(kSamples);
  PlainSectionState s;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamples; ++i) {
      out[static_cast<size_t>(i)] = PlainSectionStep(f, s, in[static_cast<size_t>(i)]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Ymp5PlainSectionsPerCall);

}  // namespace
