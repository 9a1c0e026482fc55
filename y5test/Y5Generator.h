// The self-test's special stimuli: the live test signal the tests run while
// the user pauses (a square wave on one DAC with a one-sample trigger mark on
// another), the slope of an integrating path's answer to a square wave, and
// the time course around a switch of an amplifier register.
#pragma once

#include <cstdint>

inline constexpr int32_t kTemplate_Y5Generator = 8000;

extern int32_t GeneratorDac_Y5Generator;  // -1: none since the reset
extern int32_t TriggerDac_Y5Generator;
extern int16_t Stimulus_Y5Generator[kTemplate_Y5Generator];
extern int16_t Trigger_Y5Generator[kTemplate_Y5Generator];

void InitModule_Y5Generator();

// Two periods of +A/-A over points samples (and a 0 after them), the trigger
// mark a little before the middle; one one-shot acquisition of points + 1
// samples into buffer. points is at most 7999.
bool StimAndSample_Y5Generator(int32_t dac, int32_t triggerDac, int32_t adc, double amplitude, double interval,
                               int32_t points, int16_t* buffer);
// Halts the interface and sets the DACs of the last test signal to 0.
void Stop_Y5Generator();
// Volts per second per volt of square-wave amplitude; 1e-10 for amplitude 0.
double TriangleGain_Y5Generator(int32_t dac, int32_t adc, double amplitude);
// The amplifier's digital port holds (register, data) with bit 14 set and
// latches it without at the switch sample, while adc is sampled into buffer.
bool SwitchTimeCourse_Y5Generator(int16_t reg, int32_t switchSample, int16_t data, int32_t adc, double interval,
                                  int32_t points, int16_t* buffer);
