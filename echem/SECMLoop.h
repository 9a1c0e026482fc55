// The parameters of the board's real-time loop per mode: what a scan line,
// an approach, Z tracking, a shear-force spectrum, a collision-safe move or a
// Z-piezo relaxation writes into the utility and scan tasks before the loop
// starts. The loop runs at 1189200 / (D × M) Hz.
#pragma once

#include <cstdint>

// The distance control's regulation mode and AD input (3: the break levels
// are input values to be turned into volts).
extern uint8_t RegulationMode_SECMGlobal;
extern uint8_t RegulationInput_SECMGlobal;

// Writes the parameters of `mode` and starts the loop. FALSE when nothing
// was started: demonstration mode, a mode the loop does not know, a loop
// interval below 1 ms in the fast piezo scans, or a failed start.
bool Do_Init_RT_Parameters_SECMGlobal(int32_t C, double A, double B, double L, double V, double P, double Q,
                                      uint32_t N, uint8_t in1, uint8_t in2, uint8_t in3, uint8_t mode);

// The loop frequency of divisor D and multiplier M; 0 when either is 0.
double LoopFrequency_SECMGlobal(uint16_t D, uint16_t M);
