// The capacitance compensations of the active board: C-fast amplitudes 1 and
// 2 with their DACs and range switches at 10 pF (and at 100 pF on boards
// with the extended range), the C-fast delays, the C-slow DAC and switches,
// the series conductance's time constants, the Rs factor and the C-slow
// injection capacitors into the 1 pF and 10 pF test capacitors.
#pragma once

#include <cstdint>
#include <span>

#include "amptest/Protocol.h"
#include "y5test/Y5TestRecords.h"

// Amplitude 1 from both switch groups off: DAC 0 and 255, then switches 1,
// 2 and 4, into five records. FALSE when the user aborted.
bool CFastAmp1Test_22(std::span<TestTransfer, 5> records);
// Amplitude 2 as the switches are, DAC 255, then switches 1, 2, 4 and 8,
// into six records.
bool CFastAmp2Test_23(std::span<TestTransfer, 6> records);

// The delay of a square wave of `amplitude` volts on the stimulus DAC to
// the mux ADC's half-amplitude crossing (tau), and the two step ratios
// (amplitude and base), the amplitude taken as the DAC step nearest to it.
void MeasureDelay_20(int32_t start, double amplitude, TestExponential& record);

// FALSE when the mux check fails or the user aborts at a pause point; TRUE
// after the last group. It ends with the hardware at its power-on values.
bool CFastAndSlow_Y5Tester(Y5MainResults& main);
