/*
 * Builds stimulus templates in two shared int16 arrays and hands them to the interface: a
 * two-period square wave with a one-sample trigger mark acquired on two channels, a summed
 * square-wave response whose ramps give an integrating path's gain, and a held digital word that
 * changes at one sample. The DACs of the last live signal stay in globals so that Stop_Y5Generator
 * zeroes only DACs used since InitModule_Y5Generator.
 */
#include "y5test/Y5Generator.h"

#include "interface/ADMeasure.h"
#include "interface/JVT.h"

int32_t GeneratorDac_Y5Generator = -1;
int32_t TriggerDac_Y5Generator = -1;
int16_t Stimulus_Y5Generator[kTemplate_Y5Generator];
int16_t Trigger_Y5Generator[kTemplate_Y5Generator];

void InitModule_Y5Generator() {
  GeneratorDac_Y5Generator = -1;
  TriggerDac_Y5Generator = -1;
}

bool StimAndSample_Y5Generator(int32_t dac, int32_t triggerDac, int32_t adc, double amplitude, double interval,
                               int32_t points, int16_t* buffer) {
  Halt_JVT();
  GeneratorDac_Y5Generator = dac;
  TriggerDac_Y5Generator = triggerDac;
  // The DACs are recorded before this check, so Stop still zeroes them after a rejected call;
  // points >= 4 keeps q at least 1, and points < 8000 leaves room for the closing 0 at index
  // points.
  if (points < 4 || points >= kTemplate_Y5Generator) return false;
  const int32_t q = points / 4;
  double volts = amplitude;
  const auto a = static_cast<int16_t>(VoltsToDacUnits_JVT(dac, volts));
  // Negating -32768 does not fit in int16, so that one value maps to 32767.
  const auto minusA = static_cast<int16_t>(a == -32768 ? 32767 : -a);
  for (int32_t i = 0; i < points; ++i) {
    // For points = 10, q = 2: samples 0-1 and 4-5 are +A, 2-3 and 6-7 are -A, and the remainder
    // 8-9 beyond 4q is -A.
    Stimulus_Y5Generator[i] = (i / q) % 2 == 0 && i < 4 * q ? a : minusA;
    Trigger_Y5Generator[i] = 0;
  }
  Stimulus_Y5Generator[points] = 0;
  Trigger_Y5Generator[points] = 0;
  const int32_t trigger = triggerDac < 0 ? -triggerDac : triggerDac;
  double five = 5.0;
  // For points = 800: q = 200, so the mark lands at 400 - 25 + 1 = 376, a little before the
  // middle.
  Trigger_Y5Generator[2 * q - 2 * q / 16 + 1] = static_cast<int16_t>(VoltsToDacUnits_JVT(trigger, five));
  const int16_t dacs[2] = {static_cast<int16_t>(dac), static_cast<int16_t>(trigger)};
  const int16_t adcs[2] = {static_cast<int16_t>(adc), static_cast<int16_t>(adc)};
  const int16_t* stimuli[2] = {Stimulus_Y5Generator, Trigger_Y5Generator};
  int16_t* data[2] = {buffer, Stimulus_Y5Generator};
  double doubled = 2 * interval;
  return PolyStimAndSample_JVT(2, 2, points + 1, points + 1, 7, dacs, adcs, doubled, stimuli, data);
}

void Stop_Y5Generator() {
  Halt_JVT();
  if (GeneratorDac_Y5Generator >= 0) SetDac_JVT(GeneratorDac_Y5Generator, 0);
  if (TriggerDac_Y5Generator >= 0) SetDac_JVT(TriggerDac_Y5Generator, 0);
}

double TriangleGain_Y5Generator(int32_t dac, int32_t adc, double amplitude) {
  // Returns early so the division by amplitude on the last line never sees 0.
  if (amplitude == 0) return 1e-10;
  double interval = 1e-4;
  const int32_t a = VoltsToDacUnits_JVT(dac, amplitude);
  MakeSquareWave_ADMeasure(a, 50, 10, DataArray_ADMeasure, kArrayHigh_ADMeasure + 1);
  StimAndSample_JVT(dac, adc, interval, DataArray_ADMeasure, DataArray_ADMeasure, 1200);
  SetDacReal_JVT(dac, 0);
  int16_t average[100];
  AverageCycles_ADMeasure(50, 10, DataArray_ADMeasure, 1199, SumArray_ADMeasure, kArrayHigh_ADMeasure, average, 99);
  const int32_t* s = SumArray_ADMeasure;
  // Each bracket is a 25-sample rise of the summed cycle; the two halves ramp in opposite
  // directions, so subtracting adds them to 50 samples of 1e-4 s over 10 summed cycles, which the
  // divisor below undoes.
  const double e = static_cast<double>((s[37] - s[12]) - (s[87] - s[62]));
  return AdcRealUnitsToVolts_JVT(adc, e) / (10 * amplitude * 1e-4 * 50);
}

bool SwitchTimeCourse_Y5Generator(int16_t reg, int32_t switchSample, int16_t data, int32_t adc, double interval,
                                  int32_t points, int16_t* buffer) {
  const auto word = static_cast<uint16_t>(static_cast<uint16_t>(data) | 0x8000u);
  // Bit 15 is set in both words, the held one adds bit 14, and reg x 256 adds the register from
  // bit 8 upward.
  const auto held = static_cast<int16_t>(static_cast<uint16_t>((word | 0x4000u) + reg * 256));
  for (int32_t i = 0; i < points; ++i) buffer[i] = held;
  if (switchSample >= 0 && switchSample < points) {
    buffer[switchSample] = static_cast<int16_t>(static_cast<uint16_t>(word + reg * 256));
  }
  return StimAndSample_JVT(9, adc, interval, buffer, buffer, points);
}
