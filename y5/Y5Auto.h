// The automatic compensations of a YMP5/YMP16 board: C-fast, C-slow with
// the series conductance, the pipette offset, the leak, the Rs-compensation
// limit, and the noise readings and gentle clamp-mode change beside them.
// Each switches the board into a measuring configuration through the
// front-panel setters, drives a square wave or steps from the stimulus DAC,
// samples the current monitor, averages, corrects, and puts the user's
// settings back; each ends by its own time-out (error 18) and reports a
// failed iteration as error 19. The previous compensation stays whenever a
// run fails.
//
// C-slow tracking may leave the measuring configuration in place between
// runs (the temporary state of the active board); every other procedure
// puts the user's settings back first.
//
// Main thread only; every procedure blocks until it ends, with the wait
// cursor shown. Times come from the device links' clock (GetTime_VexaBoards).
#pragma once

#include <cstdint>

inline constexpr int32_t kArrayHigh_Y5Auto = 4801;
inline constexpr int32_t kSumHigh_Y5Auto = 401;
inline constexpr uint8_t kTimeout_Y5Error = 18;
inline constexpr uint8_t kNoConvergence_Y5Error = 19;
inline constexpr uint8_t kAcquisition_Y5Error = 23;

// The DAC template and single-channel samples; the square wave's samples and
// the leak template; the averaged period's sums and averages.
extern int16_t DataArray_Y5Auto[kArrayHigh_Y5Auto + 1];
extern int16_t StimArray_Y5Auto[kArrayHigh_Y5Auto + 1];
extern int32_t SumArray_Y5Auto[kSumHigh_Y5Auto + 1];
extern int16_t AvgArray_Y5Auto[kSumHigh_Y5Auto + 1];

// The temporary state at its defaults and the C-fast table
// (CFastTable_Y5Auto, y5/Y5Scale.h) cleared.
void InitModule_Y5Auto();
void InitTempState_Y5Auto();
void ResetTempState_Y5Auto();
// The user's settings into the active board's saved copy, and back through
// the setters (C-slow, G-series, the C-slow range and the stimulus scale are
// not put back here).
void CopyTempState_Y5Auto();
void DoResetTempState_Y5Auto();

// ---- Shared sampling ----------------------------------------------------------------

// One averaged reading of an input at 100 us: points + 12 samples within
// 16 .. 400, the first 10 and last 2 left out; in volts.
double Sample_Y5Auto(int32_t adc, int32_t points, bool muxPath);
double ReadVmon_Y5Auto(int32_t points);
double ReadImon_Y5Auto(int32_t points);
// The current monitor's filter delay: 32 us at 30 kHz, 59 us otherwise.
double CSlowFilterDelay_Y5Auto();
// The most cycles of half-period h whose template fits the buffers.
int32_t MaxCycles_Y5Auto(int32_t halfPeriod, int32_t cycles);
int32_t PointsFromCycles_Y5Auto(int32_t halfPeriod, int32_t cycles);
// The sample interval for a time constant; sets filter 1 to suit it.
double GoodSampInt_Y5Auto(double tau, double& filterDelay, double& minInterval);
void SampParams_Y5Auto(double interval, double tauPoints, double filterDelay, int32_t& tauInt, int32_t& latency);
// The square-wave engine: halves the amplitude (V) while the response clips
// at 8 V; FALSE when it still clips below 4 DAC units or on an error (time-out
// before an acquisition would end past the deadline: error 18).
bool AutoSample_Y5Auto(double& amplitude, int16_t* samples, int32_t halfPeriod, int32_t cycles, double interval,
                       double deadline, bool testDacAllowed);
// The averaged period of the last square wave as the difference of its
// half-periods, in SumArray_Y5Auto[0 .. h-1]: point 0 follows the rising edge.
void AverageHalves_Y5Auto(int32_t halfPeriod, int32_t cycles);
double DoDelta_Y5Auto(int32_t adc, double amplitude, const int32_t* sums, double interval, int32_t first,
                      int32_t count);
double IntFromTo_Y5Auto(int32_t adc, double amplitude, const int32_t* sums, double interval, int32_t first,
                        int32_t count);
double FindMax_Y5Auto(int32_t adc, const int16_t* buffer, int32_t count);

// ---- The procedures -------------------------------------------------------------------

// C-fast: the lookup method with a loaded table, else (or in the extended
// range, or when chosen) the computed method.
bool CFast_Y5Auto();
bool CFastComputed_Y5Auto();
bool CFastLookup_Y5Auto();
// The lookup table's row of a time constant: round(2e6 tau) - 1 within 0..15
// (a time constant above the table's rows uses the last row).
int32_t CFastRow_Y5Auto(double tau);
double DotProduct_Y5Auto(const float* a, const float* b, int32_t n);
// One correction of the lookup method from response function f with the
// matrices of `block`: amplitudes less M1 f and M2 f (their negative parts
// moved into the other one, neither below 0) and, when adjustTau, the time
// constant less 0.3 us per unit of M3 f / (|amplitude 2| + 0.2 pF), at most
// 2.5 units, at least 1.5 us.
void CFastCorrection_Y5Auto(const float* f, int32_t block, bool adjustTau, bool measuredOk);
// C-slow and series conductance; keep leaves the measuring configuration set
// for the next tracking run.
bool CSlow_Y5Auto(bool keep);
// The evaluated passes of the last C-slow run (at most 11).
extern int32_t CSlowPasses_Y5Auto;
bool VpOffset_Y5Auto();
bool Search_Y5Auto();
bool GLeak_Y5Auto();
bool SetModeGently_Y5Auto(int32_t mode);
// The Rs-compensation limit in at most 26 square waves: TRUE when found, the
// fraction then `backOff` below the first that rang by more than `ratio` of
// the peak (in voltage clamp; FALSE at once in current clamp). A failed
// measurement or an error puts the compensation back as it was; 26 passes
// without the limit keep the fraction reached.
bool RsComp_Y5Auto(double ratio, double backOff);
// One square wave of the search: FALSE when it could not be measured (an
// error, no peak after the edge, no return to the baseline in the half
// period); `ringing` when the undershoot beyond four times the noise exceeds
// `ratio` of the peak.
bool MeasureRsComp_Y5Auto(double ratio, double deadline, bool& ringing);
// Variances within 64-point segments and of the segment means, ADC units
// squared.
void MeasureVariance_Y5Auto(int32_t adc, double interval, double& segment, double& mean, bool quickMux);
double MeasureNoise_Y5Auto();
double Measure50HzNoise_Y5Auto();
