/*
 * Runs the seal test: it builds a short holding-channel waveform (a single, double or ramp pulse,
 * or no stimulus when measuring noise), starts a stimulate-and-sample sweep through the JVT
 * interface, and later reads, scales and draws the traces before computing a resistance or RMS
 * noise. MonitorAllParameters_StimSeal is the periodic entry point. It starts a sweep when the
 * interval timer and the conditions allow, and displays it once the data is in. State_StimSeal
 * carries the request between start and display, with samples > 0 meaning a sweep is pending.
 * Test-state changes go through SealSetState so the stateChanged hook sees them, and every other
 * hook is checked for null before it is called.
 */
#include "amplifier/StimSeal.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>

StimSealState State_StimSeal;
// Tone frequency per megaohm of resistance: 5 MΩ at 100 gives 500 Hz.
double SoundHz_StimSeal = 100.0;
double SoundVolume_StimSeal = 1.0;
TestZuzevState TestZuzevState_StimSeal = TestZuzevState::Idle;

namespace {

Hooks_StimSeal sealHooks;

constexpr int32_t kSealDigitalWord = 8;  // the interface's digital-output word as a DA channel

double SealNow() { return GetTime_VexaBoards(); }
// A null query counts as false.
bool SealAsk(bool (*proc)()) { return proc != nullptr && proc(); }

void SealSetState(TestZuzevState state) {
  TestZuzevState_StimSeal = state;
  if (sealHooks.stateChanged) sealHooks.stateChanged(state);
}

bool SealCurrentClamp() { return State_StimBase.recordingMode == static_cast<uint8_t>(RecordingMode::CClamp); }

bool SealWindowInFront() {
  // The installed hook decides first; otherwise the amplifier driver's, and false when neither
  // exists.
  if (sealHooks.windowInFront) return sealHooks.windowInFront();
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  return d.windowInFront != nullptr && d.windowInFront();
}

TestZuzevKind SealKind() {
  const int8_t k = Settings_Setup.TestZuzevKind;
  // Settings outside 0..4 count as Off.
  return k >= 0 && k <= 4 ? static_cast<TestZuzevKind>(k) : TestZuzevKind::Off;
}

double SealDuration() { return SealCurrentClamp() ? Settings_Setup.CCDuration : Settings_Setup.VCDuration; }

// Converts volts to DAC units for the holding output channel.
int32_t SealDac(double volts) { return VoltToDacUnits_Amplifier(volts, Settings_Setup.HoldOut); }

int16_t SealClip16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

int32_t SealTrigDacValue(double level) {
  // Mode 1 is an analog level on the trigger channel. Mode 3 sets or clears bit TestTrigBit & 15
  // of the current digital-output word; bit 3, for example, is mask 8. Every other mode gives 0.
  switch (Settings_Setup.TestTrigMode) {
    case 1: return VoltsToDacUnits_JVT(Settings_Setup.TestTrigChannel, level);
    case 3: {
      const uint16_t bit = static_cast<uint16_t>(1u << (Settings_Setup.TestTrigBit & 15));
      const uint16_t word = GetDigitalOutState_JVT();
      return static_cast<int16_t>(level > 0.0 ? word | bit : word & ~bit);
    }
    default: return 0;
  }
}

bool SealTriggerConfigured() {
  // A trigger is output only in digital mode, or in analog mode on a channel other than the
  // holding output, which already carries the pulse.
  return Settings_Setup.TestTrigMode == 3 ||
         (Settings_Setup.TestTrigMode == 1 && Settings_Setup.TestTrigChannel != Settings_Setup.HoldOut);
}

// A triangle of 2 L samples from sample L: L rising steps, L falling.
void SealMakeRamp(int16_t* data, int32_t length, int32_t base, int32_t top) {
  // For example, length 4, base 0 and top 400 give 0, 100, 200, 300 at samples 4..7 and 400, 300,
  // 200, 100 at samples 8..11.
  const double step = length > 0 ? static_cast<double>(top - base) / length : 0.0;
  for (int32_t i = 0; i < length; ++i) {
    data[length + i] = SealClip16(static_cast<int32_t>(base + step * i));
    data[2 * length + i] = SealClip16(static_cast<int32_t>(top - step * i));
  }
}

// The sweep is complete (or there is no open interface to wait for).
bool SealTestZuzevDone() {
  StimSealState& z = State_StimSeal;
  // Open drops the pending count and reports not done; Closed reports done at once, so the display
  // runs without hardware. A read timeout drops the sweep and halts the interface.
  const InterfaceState status = Status_JVT();
  if (status == InterfaceState::Open) {
    z.samples = 0;
    return false;
  }
  if (status == InterfaceState::Closed) return true;
  int32_t available = 0;
  bool running = false;
  bool timeout = false;
  AvailableStimAndSample_JVT(available, running, timeout);
  if (available >= z.samples) return true;
  if (timeout) {
    WriteAlertLine_TermIO(StrRef::FromC(" ## Read Timeout! ## "));
    z.samples = 0;
    Halt_JVT();
  }
  return false;
}

bool SealIsMuxAdc(int32_t adc) { return sealHooks.muxAdc != nullptr && adc == sealHooks.muxAdc(); }

void SealFixupAdcFactor(int32_t adc, double& factor, double& offset) {
  FixupAdcFactor_Ymp5n(nullptr, adc, false, factor, offset);
}

// No resistance for Off, Ramp or Sequence, or at zero amplitude. Current clamp reads the second
// trace and scales the amplitude by 1e-9. The base is the mean of the first segment less its last
// tenth, and the pulse level is the mean of the last third of the second segment; with l = 250
// these are samples 0..224 and 417..499.
double SealCalcResistance() {
  const StimSealState& z = State_StimSeal;
  const auto mode = static_cast<TestZuzevKind>(z.mode);
  if (mode == TestZuzevKind::Off || mode == TestZuzevKind::Ramp || mode == TestZuzevKind::Sequence ||
      z.amplitude == 0.0) {
    return 0.0;
  }
  const int32_t l = z.length;
  const bool cc = SealCurrentClamp();
  const float* data = cc ? z.dataReal2 : z.dataReal1;
  const int32_t adc = cc ? z.adcChannels[1] : z.adcChannels[0];
  const double amplitude = cc ? z.amplitude * 1e-9 : z.amplitude;
  const double base = Mean_VectorReal(data, l - l / 10, true);
  const double zuzev = Mean_VectorReal(data + 2 * l - l / 3, l / 3, true);
  double r = 0.0;
  CalcRmemb_StimSeal(base, zuzev, amplitude, Settings_Setup.GLeak.value, adc, Settings_Setup.VoltageIn,
                     Settings_Setup.CurrentIn, true, r);
  return r;
}

double SealRmsNoise() {
  const StimSealState& z = State_StimSeal;
  constexpr double kInterval = 1e-4;
  double within = 0.0;
  double between = 0.0;
  // A Ymp5n with the variance hook uses that hook; otherwise ADMeasure is used, and its failure
  // gives 0.
  if (State_StimBase.amplifierKind == static_cast<uint8_t>(AmplifierKind::Ymp5n) && sealHooks.measureVariance) {
    sealHooks.measureVariance(z.channel, kInterval, within, between, SealIsMuxAdc(z.channel));
  } else if (!Variance_ADMeasure(z.channel, kInterval, within, between)) {
    return 0.0;
  }
  // The noise is |IGain| times the standard deviation in volts; it is also stored in the settings.
  const double noise = std::fabs(Settings_Setup.IGain.value) * AdcRealUnitsToVolts_JVT(z.channel, std::sqrt(within));
  Settings_Setup.RMSNoise.value = noise;
  return noise;
}

bool SealTimeToStart(bool force) {
  const double now = SealNow();
  // Even a forced start pushes the next time one testZuzevInt ahead.
  if (!force && now < State_StimSeal.nextTime) return false;
  State_StimSeal.nextTime = now + GetAmplSettings_AmplInit().testZuzevInt;
  return true;
}

bool SealDoAcquire(bool force) {
  StimSealState& z = State_StimSeal;
  SettingsRecord& s = Settings_Setup;
  // A sweep always runs with the run status at Run.
  if (State_StimBase.runStatus != RunStatus::Run) {
    if (sealHooks.statusToRun) {
      sealHooks.statusToRun();
    } else {
      State_StimBase.runStatus = RunStatus::Run;
    }
  }
  const TestZuzevKind kind = SealKind();
  bool stimulus = false;
  // Single, Double and Ramp are output and remembered. Other kinds output nothing but still shape
  // the buffers from the remembered kind, which falls back to 2 when out of 1..3.
  int32_t shape = s.OldTestZuzevMode;
  if (kind == TestZuzevKind::Single || kind == TestZuzevKind::Double || kind == TestZuzevKind::Ramp) {
    s.OldTestZuzevMode = static_cast<int8_t>(kind);
    shape = static_cast<int32_t>(kind);
    stimulus = true;
  }
  if (shape < 1 || shape > 3) shape = 2;
  z.mode = static_cast<uint8_t>(kind);
  z.traces = static_cast<uint8_t>(std::clamp<int8_t>(s.TestTrace, 0, 2));
  z.channel = ReadChannel_Ymp5n;
  z.noise = s.TestNoise;
  // With the clamp inactive the amplitude, and so the resistance, is 0.
  z.amplitude = State_Amplifier.clampActive ? s.TestAmplitude : 0.0;

  int32_t segments = 4;
  const double d = SealDuration();
  // Noise takes one segment of 0.05 s. Shape 1 takes three segments of the clamp duration with 750
  // samples; the others take four segments with the full budget.
  if (z.noise) {
    stimulus = false;
    segments = 1;
    z.sampMax = kBudget_StimSeal;
    z.samples = 500;
    z.totLength = 0.05;
  } else if (shape == 1) {
    segments = 3;
    z.sampMax = 750;
    z.samples = 750;
    z.totLength = 3.0 * d;
  } else {
    z.sampMax = kBudget_StimSeal;
    z.samples = kBudget_StimSeal;
    z.totLength = 4.0 * d;
  }

  // The levels: with the clamp output off every level is 0 V.
  const double h = State_Amplifier.clampActive ? State_Amplifier.lastVHoldOutput : 0.0;
  const int32_t base = State_Amplifier.clampActive ? SealDac(h) : SealDac(0.0);
  const int32_t top = State_Amplifier.clampActive ? SealDac(h + z.amplitude) : base;
  const int32_t bottom = State_Amplifier.clampActive ? SealDac(h - z.amplitude) : base;

  // The first ADC is the channel being read and the second is VoltageIn; if they coincide, the
  // first becomes CurrentIn so the pair differs.
  z.adcChannels[0] = static_cast<int16_t>(z.channel);
  z.adcChannels[1] = s.VoltageIn;
  if (z.adcChannels[0] == z.adcChannels[1]) z.adcChannels[0] = s.CurrentIn;
  z.dacChannels[0] = s.HoldOut;
  // The second DAC carries the trigger: the digital word in mode 3, the trigger channel in mode 1
  // when it differs from HoldOut, and HoldOut otherwise.
  z.dacChannels[1] = s.HoldOut;
  if (s.TestTrigMode == 3) {
    z.dacChannels[1] = kSealDigitalWord;
  } else if (s.TestTrigMode == 1 && s.TestTrigChannel != s.HoldOut) {
    z.dacChannels[1] = s.TestTrigChannel;
  }
  z.dacCount = stimulus ? 2 : 0;

  // The interface may change the interval; the samples are then recounted from the total length,
  // capped at sampMax and at least one per segment. For example, 0.04 s at 1e-4 gives 400 samples
  // and a segment length of 100.
  double interval = z.totLength / z.samples;
  double sampleTime = 0.0;
  int32_t compression = 1;
  GetIntervalAndCompression_JVT(z.samples, z.dacCount, 2, z.dacChannels, z.adcChannels, interval, sampleTime,
                                compression);
  if (!(interval > 0.0)) interval = z.totLength / z.samples;
  z.samples = std::min<int32_t>(static_cast<int32_t>(std::lround(z.totLength / interval)), z.sampMax);
  if (z.samples < segments) z.samples = segments;
  z.totLength = z.samples * interval;
  z.length = z.samples / segments;
  z.interval = interval;
  // The test filter is retuned only when the interval changes.
  if (interval != State_Amplifier.testSampleInterval) {
    State_Amplifier.testSampleInterval = interval;
    SetTestFilter_StimSeal();
  }

  // Everything starts at base; segment 1 (samples l..2l) is at top and, for shape 2, segment 2 is
  // at bottom; shape 3 is the ramp instead.
  std::fill(z.dataInt1, z.dataInt1 + z.samples, SealClip16(base));
  if (stimulus) {
    const int32_t l = z.length;
    if (shape == 3) {
      SealMakeRamp(z.dataInt1, l, base, top);
    } else {
      std::fill(z.dataInt1 + l, z.dataInt1 + 2 * l, SealClip16(top));
      if (shape == 2) std::fill(z.dataInt1 + 2 * l, z.dataInt1 + 3 * l, SealClip16(bottom));
    }
  }
  if (stimulus && SealTriggerConfigured()) {
    std::fill(z.dataInt2, z.dataInt2 + z.samples, SealClip16(SealTrigDacValue(0.0)));
    // The trigger pulse lasts about 1 ms from the start, round(0.001 / interval) samples, so 20 at
    // 5e-5; durations under 1 ms give a single sample.
    int32_t k = d < 0.001 ? 1 : static_cast<int32_t>(std::lround(0.001 / interval));
    k = std::clamp(k, 1, z.samples);
    std::fill(z.dataInt2, z.dataInt2 + k, SealClip16(SealTrigDacValue(s.TestTrigAmplitude)));
  } else {
    // Without a trigger the second DAC repeats the holding waveform.
    std::copy(z.dataInt1, z.dataInt1 + z.samples, z.dataInt2);
  }

  // With no interface the buffers stand as they are and the display reads them as the sweep.
  if (Status_JVT() == InterfaceState::Closed) {
    z.immediate = false;
    return true;
  }
  Flush_Amplifier();
  const double t = (z.samples + 1) * interval;
  // t spans samples + 1 intervals. Immediate mode is forced or left to StimGen, and noise sweeps
  // are marked as not stimulating.
  z.immediate = force || ImmediateMode_StimGen(t, !s.TestNoise);
  const bool requested = z.immediate;
  const int16_t* dacData[2] = {z.dataInt1, z.dataInt2};
  // The sampled data is read back into the same two buffers that held the output.
  int16_t* adcData[2] = {z.dataInt1, z.dataInt2};
  StimAndSampleRequest request;
  request.dacCount = z.dacCount;
  request.adcCount = 2;
  request.dacSamples = z.samples;
  request.adcSamples = z.samples;
  request.flags = stimulus ? kDacOutput_JVT : 0;
  request.dacList = z.dacChannels;
  request.adcList = z.adcChannels;
  request.dacData = dacData;
  request.adcData = adcData;
  if (!StartStimAndSample_JVT(request, interval, z.immediate)) {
    // A failed start leaves nothing pending, so the display finds no samples.
    z.samples = 0;
    z.immediate = false;
    return true;
  }
  // Immediate mode was asked for but not granted: the sweep is polled until done. A dropped sweep
  // returns true, while the deadline (t + 0.1 s forced, otherwise the StimGen limit + 0.01 s)
  // returns false with the sweep still pending.
  if (requested && !z.immediate) {
    const double deadline = SealNow() + (force ? t + 0.1 : ImmediateLimit_StimGen + 0.01);
    while (!SealTestZuzevDone()) {
      if (z.samples == 0) return true;
      if (SealNow() >= deadline) return false;
      Wait_VexaBoards(1e-3);
    }
  }
  return true;
}

}  // namespace

// Replaces the whole hook set at once.
void InstallHooks_StimSeal(const Hooks_StimSeal& h) { sealHooks = h; }

void Reset_StimSeal() {
  StimSealState& z = State_StimSeal;
  z.mode = 0;
  // Traces start at 2 and the sample budget at its maximum; nothing is pending.
  z.traces = 2;
  z.channel = 0;
  z.noise = false;
  z.amplitude = 0.0;
  z.samples = 0;
  z.sampMax = kBudget_StimSeal;
  z.totLength = 0.0;
  z.length = 0;
  z.interval = 0.0;
  z.nextTime = 0.0;
  z.lastYRange1 = 0.0;
  z.lastYRange2 = 0.0;
  z.immediate = false;
}

bool CalcRmemb_StimSeal(double base, double zuzev, double amplitude, double gLeak, int32_t adc, int32_t voltageIn,
                        int32_t currentIn, bool display, double& r) {
  // Returns false with r = 0 whenever no resistance can be formed.
  r = 0.0;
  if (amplitude == 0.0) return false;
  const bool ymp5 = State_StimBase.amplifierKind == static_cast<uint8_t>(AmplifierKind::Ymp5n);
  double value = 0.0;
  if (SealCurrentClamp()) {
    // Current clamp needs the voltage input. A Ymp5n with leak gives R = 1 / (gLeak + I / ΔV);
    // otherwise R = ΔV / I.
    if (adc != voltageIn) return false;
    if (ymp5 && gLeak > 0.0) {
      const double g = zuzev == base ? gLeak : gLeak + amplitude / (zuzev - base);
      if (g == 0.0) return false;
      value = 1.0 / g;
    } else {
      value = (zuzev - base) / amplitude;
    }
  } else if (ymp5) {
    // Voltage clamp on a Ymp5n needs the current input or the mux ADC, and adds the leak
    // conductance: R = 1 / (ΔI / V + gLeak).
    if (adc != currentIn && !SealIsMuxAdc(adc)) return false;
    if (zuzev == base && gLeak == 0.0) return false;
    const double g = (zuzev - base) / amplitude + gLeak;
    if (g == 0.0) return false;
    value = 1.0 / g;
  } else {
    // Otherwise R = V / ΔI; 0.01 V over 1e-9 A gives 1e7 Ω.
    if (adc != currentIn || zuzev == base) return false;
    value = amplitude / (zuzev - base);
  }
  // A negative or endless figure is no resistance: the monitor gets 0, which
  // it shows as no value, rather than a reading the cell never gave.
  if (!(value > 0.0) || !std::isfinite(value)) return false;
  r = value;
  if (!display) return true;
  // When the tone cannot be started, the sound is switched off.
  if (SealAsk(sealHooks.soundOn)) {
    const double hz = r / 1e6 * SoundHz_StimSeal;
    if (sealHooks.startTone == nullptr || !sealHooks.startTone(hz, SoundVolume_StimSeal)) {
      if (sealHooks.soundSwitchOff) sealHooks.soundSwitchOff();
    }
  }
  Settings_Setup.SealResistance.value = r;
  Settings_Setup.SealResistance.lastShown = r;
  return true;
}

void SetTestFilter_StimSeal() {
  const SettingsRecord& s = Settings_Setup;
  const double interval = State_Amplifier.testSampleInterval;
  // Nothing changes without auto-filtering, a positive factor and interval, or while a macro is
  // recorded.
  if (!s.AutoFilter || !(s.TestFilterFactor > 0.0) || !(interval > 0.0) || SealAsk(sealHooks.macroRecording)) return;
  const auto kind = static_cast<AmplifierKind>(State_StimBase.amplifierKind);
  if (kind != AmplifierKind::Ymp5n && kind != AmplifierKind::Ymp4 && kind != AmplifierKind::Kelo40) return;
  // The cut-off is 1 / (factor * interval); a factor of 4 at 1e-4 s gives 2500 Hz. Responses 0 and
  // 1 pass false and 3 and 4 pass true; any other response leaves the filter as it is.
  const double hz = 1.0 / (s.TestFilterFactor * interval);
  const uint8_t response = sealHooks.filterResponse ? sealHooks.filterResponse() : 0;
  if (sealHooks.setFilter == nullptr) return;
  if (response == 0 || response == 1) {
    sealHooks.setFilter(false, hz);
  } else if (response == 3 || response == 4) {
    sealHooks.setFilter(true, hz);
  }
}

bool AcquireTestZuzev_StimSeal(bool force) {
  const bool done = SealDoAcquire(force);
  // The audit hook runs after stimulating sweeps only, not after noise or Off.
  if (!Settings_Setup.TestNoise && SealKind() != TestZuzevKind::Off && sealHooks.audit) sealHooks.audit();
  return done;
}

bool Acquiring_StimSeal(bool force) {
  // A test with its window in back is stopped unless forced.
  if (!force && !SealWindowInFront()) {
    Stop_StimSeal();
    return false;
  }
  if (State_StimBase.acquiring && TestZuzevState_StimSeal != TestZuzevState::Idle) return true;
  if (Status_JVT() == InterfaceState::Open) return false;
  // A sweep is pending when samples remain and the interface is not Open.
  return State_StimSeal.samples > 0;
}

bool DisplayTestZuzev_StimSeal(double& result) {
  StimSealState& z = State_StimSeal;
  const SettingsRecord& s = Settings_Setup;
  result = 0.0;
  // Immediate data is already in the buffers; otherwise the sweep must be complete and is read
  // back, except from a closed interface.
  if (z.immediate) {
    z.immediate = false;
  } else {
    if (!SealTestZuzevDone()) return false;
    if (Status_JVT() != InterfaceState::Closed) {
      int16_t* adcData[2] = {z.dataInt1, z.dataInt2};
      if (!ReadStimAndSample_JVT(2, z.samples, true, adcData)) return false;
    }
  }
  if (z.samples <= 0) return false;
  float* reals[2] = {z.dataReal1, z.dataReal2};
  const int16_t* ints[2] = {z.dataInt1, z.dataInt2};
  for (int32_t i = 0; i < 2; ++i) {
    double factor = 1.0;
    double offset = 0.0;
    SealFixupAdcFactor(z.adcChannels[i], factor, offset);
    // Each trace is converted with its ADC's factor, and its offset is rounded to a 16-bit value.
    FloatAndScale_VectorInt(ints[i], reals[i], z.samples, factor, SealClip16(static_cast<int32_t>(std::lround(offset))));
  }

  // The span is twice the channel's range over the scale (0 counts as 1), and the offset is (0.5 *
  // offset + 0.5) * span; a range of 10, scale 2 and offset 0 give 10 and 5.
  const double sv = 2.0 * GetYRange_Amplifier(s.VoltageIn) / (s.TestVScale != 0.0 ? s.TestVScale : 1.0);
  const double ov = (0.5 * s.TestVOffset + 0.5) * sv;
  double si = sv;
  double oi = ov;
  const bool currentIsVoltage = z.channel == s.VoltageIn;
  if (!currentIsVoltage) {
    const double scale = z.currentScale;
    si = 2.0 * GetYRange_Amplifier(z.channel) / (scale != 0.0 ? scale : 1.0);
    oi = (0.5 * z.currentOffset + 0.5) * si;
  }
  TestZuzevPicture picture;
  picture.current = currentIsVoltage ? z.dataReal2 : z.dataReal1;
  picture.voltage = z.dataReal2;
  picture.samples = z.samples;
  picture.interval = z.interval;
  picture.totLength = z.totLength;
  picture.currentSpan = si;
  picture.currentOffset = oi;
  picture.voltageSpan = sv;
  picture.voltageOffset = ov;
  picture.currentAdc = z.adcChannels[0];
  picture.voltageAdc = z.adcChannels[1];
  picture.traces = z.traces;
  // Traces are overlaid only while both spans match the last drawing.
  picture.overlay = s.TestOverlay && si == z.lastYRange1 && sv == z.lastYRange2;
  if (sealHooks.draw) sealHooks.draw(picture);
  z.lastYRange1 = si;
  z.lastYRange2 = sv;

  result = z.noise ? SealRmsNoise() : SealCalcResistance();
  return true;
}

void MonitorAllParameters_StimSeal(bool force) {
  // Nothing runs while gap-free recording runs or once the run is quitting.
  if (SealAsk(sealHooks.gapFreeRunning) || State_StimBase.runStatus >= RunStatus::Quit) return;
  const TestZuzevState state = TestZuzevState_StimSeal;
  // On an interface error, or during an acquisition with no test running, only the inputs and
  // clipping are refreshed.
  if (Status_JVT() == InterfaceState::Error ||
      (State_StimBase.acquiring && state == TestZuzevState::Idle)) {
    if (sealHooks.readAllInputs) sealHooks.readAllInputs();
    if (sealHooks.showClipping) sealHooks.showClipping();
    return;
  }
  double result = 0.0;
  bool draw = true;
  if (!Acquiring_StimSeal(force)) {
    draw = false;
    if (sealHooks.readAllInputs) sealHooks.readAllInputs();
    // A new sweep is wanted when forced, or when the window is in front, nothing named is active,
    // and no protocol runs unless tuning waits.
    const bool wanted =
        force || (SealWindowInFront() && !SealAsk(sealHooks.namedActivity) && (!State_StimBase.protocolRunning || SealAsk(sealHooks.tuningWait)));
    if (wanted && SealTimeToStart(force) && !SealAsk(sealHooks.macroRecording) && !SealAsk(sealHooks.locked)) {
      State_StimSeal.noise = false;
      if (Settings_Setup.TestNoise) {
        SealSetState(TestZuzevState::Noise);
        draw = AcquireTestZuzev_StimSeal(force);
      } else if (SealKind() != TestZuzevKind::Sequence) {
        SealSetState(TestZuzevState::Zuzev);
        draw = AcquireTestZuzev_StimSeal(force);
      } else if (!SealAsk(sealHooks.tracking)) {
        SealSetState(TestZuzevState::Sequence);
        State_StimSeal.mode = static_cast<uint8_t>(TestZuzevKind::Sequence);
        const bool started = ExecuteTestSeq_TestSequence();
        // A sequence that fails to start, or one that ends with the run stopped, switches the test
        // off.
        if (!started || State_StimBase.runStatus >= RunStatus::Stop) {
          Stop_StimSeal();
          SetZuzevOff_AmplProcs();
        }
      }
    }
  }
  if (!draw || (!force && SealAsk(sealHooks.namedActivity))) return;
  // Sequences draw through their own path; here only the noise sweep or a pulse sweep is
  // displayed.
  if (State_StimSeal.noise || SealKind() != TestZuzevKind::Sequence) {
    if (DisplayTestZuzev_StimSeal(result)) {
      // Clearing samples marks the sweep as used.
      State_StimSeal.samples = 0;
      if (sealHooks.showValues) sealHooks.showValues(result, State_StimSeal.mode == 0, force);
    }
  }
}

void TestZuzev_StimSeal() {
  // One forced measurement, after which the tone stops and the earlier test state is restored.
  const TestZuzevState kept = TestZuzevState_StimSeal;
  MonitorAllParameters_StimSeal(true);
  if (sealHooks.toneOff) sealHooks.toneOff();
  SealSetState(kept);
}

void OneZuzev_StimSeal() {
  Stop_StimSeal();
  SettingsRecord& s = Settings_Setup;
  const int8_t kind = s.TestZuzevKind;
  const bool noise = s.TestNoise;
  // One sweep with the last stimulus kind and no noise; both settings are restored afterwards. The
  // sweep is left pending and is not displayed here.
  s.TestZuzevKind = s.OldTestZuzevMode;
  s.TestNoise = false;
  SealSetState(TestZuzevState::Zuzev);
  AcquireTestZuzev_StimSeal(false);
  s.TestZuzevKind = kind;
  s.TestNoise = noise;
}

void Stop_StimSeal() {
  if (TestZuzevState_StimSeal == TestZuzevState::Idle) return;
  // Read before the stop hook runs. Only a sweep that is acquiring is halted and the holding level
  // restored.
  const bool acquiring = Status_JVT() == InterfaceState::Acquiring;
  if (sealHooks.stopRun) sealHooks.stopRun();
  SealSetState(TestZuzevState::Idle);
  State_StimSeal.samples = 0;
  State_StimSeal.noise = false;
  if (acquiring) {
    Halt_JVT();
    SetVHold_Amplifier();
  }
  if (sealHooks.toneOff) sealHooks.toneOff();
}

void ZapTemplate_StimSeal(double duration, double minInterval, double maxInterval, int32_t& zapSamples,
                          double& interval) {
  // 50 samples span the duration; 1 ms gives 2e-5 s each. Below the minimum interval, the minimum
  // is used with round(duration / minimum) samples, at most 100, so 1e-4 gives 10. Above the
  // maximum only the interval shrinks, which shortens the pulse.
  zapSamples = 50;
  interval = duration / 50.0;
  if (minInterval > 0.0 && interval < minInterval) {
    interval = minInterval;
    zapSamples = std::clamp(static_cast<int32_t>(std::lround(duration / minInterval)), 0, 100);
  } else if (maxInterval > 0.0 && interval > maxInterval) {
    interval = maxInterval;
  }
}

bool Zap_StimSeal() {
  const SettingsRecord& s = Settings_Setup;
  // On-cell-only zapping beeps and refuses in any other mode.
  if (s.ZapOnCellOnly && State_StimBase.recordingMode != static_cast<uint8_t>(RecordingMode::OnCell)) {
    Beep_Alert();
    return false;
  }
  int32_t n = 0;
  double interval = 0.0;
  ZapTemplate_StimSeal(s.ZapDur, MinSamplingTime_JVTBase, MaxSamplingTime_JVTBase, n, interval);
  const double h = State_Amplifier.lastVHoldOutput;
  int16_t data[100];
  // The first n of the 100 samples are at hold + ZapAmpl and the rest at hold, so the output ends
  // at the holding level.
  std::fill(data, data + n, SealClip16(SealDac(h + s.ZapAmpl)));
  std::fill(data + n, data + 100, SealClip16(SealDac(h)));
  // Any running test is stopped before the zap is output.
  Stop_StimSeal();
  Flush_Amplifier();
  Stim_JVT(s.HoldOut, interval, data, 100);
  return true;
}
