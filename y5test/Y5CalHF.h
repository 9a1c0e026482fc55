// The arithmetic of the HF compensation calibration of a YMP5/YMP16 gain
// range: the current monitor's answer to the test circuit's square wave is
// compressed into a few points of doubling length, the six DACs of the
// range's HF compensation (main component, gain trim, fast and slow
// exponentials with their time constants) are mapped to and from model
// amplitudes and time constants, and the model search over the grid of
// (fast, slow) time-constant pairs keeps its errors in a matrix whose best
// point must be surrounded by evaluated neighbours before the search ends.
// Pure functions; main thread only where a caller shares the results.
#pragma once

#include <array>
#include <cstdint>

#include "y5/Y5Scale.h"

inline constexpr int32_t kHalfPeriod_Y5CalHF = 513;
inline constexpr int32_t kMaxPoints_Y5CalHF = 128;

// The compressed points of one half period: where each starts and how many
// samples it averages.
struct Compression_Y5CalHF {
  std::array<int32_t, kMaxPoints_Y5CalHF> start{}, length{};
  int32_t count = 0;
};

// Pairs of equal length from `firstPoint` on, each starting where the one
// before ended, the length doubling after each pair while the next start
// lies below 128, until the next pair would reach past the half period
// (first point 2: 24 points up to sample 511; 4: 22 points).
Compression_Y5CalHF SetCompression_Y5CalHF(int32_t firstPoint, int32_t halfPeriod);

// The six DAC values of a range's block as the optimisation sees them.
enum : int32_t {
  kHFComp_Y5CalHF = 0,
  kGainTrim_Y5CalHF = 1,
  kFastAmp_Y5CalHF = 2,
  kSlowAmp_Y5CalHF = 3,
  kFastTau_Y5CalHF = 4,
  kSlowTau_Y5CalHF = 5,
};
using Params_Y5CalHF = std::array<float, 6>;
inline constexpr Params_Y5CalHF kMaxParams_Y5CalHF = {4095, 4095, 255, 255, 255, 255};

// The block's values decoded into the model's terms.
struct Decoded_Y5CalHF {
  double gain = 0, mainTau = 0, amp1 = 0, tau1 = 0, amp2 = 0, tau2 = 0;
};
// `range` 2 (high) has the main time constant's base 330 us, the others
// 22 us. A DAC at 0 decodes as an infinite time constant.
Decoded_Y5CalHF DecodeTaus_Y5CalHF(const Y5ScaleRange& block, int32_t range);
Params_Y5CalHF LoadParams_Y5CalHF(const Y5ScaleRange& block);

// The DAC values of model amplitudes a (main, gain, fast, slow) at the fast
// and slow time constants; the two time-constant range bits are written
// into the block at once (fast: 58 us base from 58 us on, else 8.2 us;
// slow: 1 ms from 1 ms on, else 0.1 ms).
Params_Y5CalHF AssignParams_Y5CalHF(const std::array<float, 4>& a, double fastTau, double slowTau,
                                    Y5ScaleRange& block);
// The first n values held to 0..their limits and written into the block
// (n above 3 the amplitude DACs, above 4 the fast, above 5 the slow time
// constant), truncated to integers; the number of values that were held.
int32_t ClipIntoBlock_Y5CalHF(Params_Y5CalHF& params, int32_t n, Y5ScaleRange& block);

// A first-order low-pass with time constant tau over compressed points of
// sample interval dt; the answer before the first point is the inverted
// end of the half period.
void LowPass_Y5CalHF(double tau, double dt, const Compression_Y5CalHF& c, const float* x, float* y);
// The fast and slow amplitudes held to what their DACs can give at these
// time constants.
void LimitAmplitudes_Y5CalHF(double fastTau, double slowTau, float& fastAmp, float& slowAmp);
// The square root of the mean of (0.5 x (1 - fitted))^2.
double RmsResidual_Y5CalHF(const float* fitted, int32_t n);

// ---- The time-constant grid --------------------------------------------------------------

inline constexpr double kCoarseStep_Y5CalHF = 1.5625, kFineStep_Y5CalHF = 1.25;
inline constexpr int32_t kGrid_Y5CalHF = 26;
double FastTau_Y5CalHF(int32_t i, double step);  // 10 us x step^i
double SlowTau_Y5CalHF(int32_t j, double step);  // 120 us x step^j
int32_t HighestFast_Y5CalHF(double step);
int32_t HighestSlow_Y5CalHF(double step);

// The model's rms error per grid point (fast index, slow index); 0 not yet
// evaluated.
using ErrorMatrix_Y5CalHF = std::array<std::array<float, kGrid_Y5CalHF>, kGrid_Y5CalHF>;
// The point of smallest positive error (the first found, fast index
// outermost) and whether every neighbour within one index (clamped to the
// grid) whose fast time constant lies below its slow one was evaluated.
// FALSE, and (0, 0), when no point was evaluated.
bool BestIsInside_Y5CalHF(const ErrorMatrix_Y5CalHF& m, double step, int32_t& bestFast, int32_t& bestSlow);

// ---- The model (convolution mode) -------------------------------------------------------

// The reference responses of a range: row 0 with the HF compensation off,
// row 1 with it on, and the amplitudes of both that best give the ideal
// response.
struct References_Y5CalHF {
  Compression_Y5CalHF compression;
  double dt = 0;  // the sample interval (s)
  std::array<float, kMaxPoints_Y5CalHF> off{}, on{};
  std::array<float, 2> defaults{};
  // Measured instead of computed: the rows again with a fast and with a
  // slow amplitude of kDirectAmplitude_Y5CalHF, HF off and on.
  bool direct = false;
  std::array<float, kMaxPoints_Y5CalHF> fastOff{}, fastOn{}, slowOff{}, slowOn{};
};
inline constexpr float kDirectAmplitude_Y5CalHF = 0.15f;
// The least-squares amplitudes of the two rows for the ideal response;
// FALSE when the rows cannot be told apart.
bool SetDefaultAmplitudes_Y5CalHF(References_Y5CalHF& r);

// One model at the gain factor x: the main component (the rows weighted by
// the default amplitudes, the second x times), and it passed through the
// fast and the slow low-pass (or, measured, what the fast and the slow
// exponential add to it), fitted to the ideal response; the amplitudes
// held to what the DACs give. The rms error; `a` the model amplitudes.
double FitAtFactor_Y5CalHF(const References_Y5CalHF& r, double x, double fastTau, double slowTau,
                           std::array<float, 4>& a, float* fitted = nullptr);
// The model at a pair of time constants: the gain factor from 0.6 in steps
// of 4 % below 1.6, then refined by a one-parameter simplex of 16
// evaluations, whose last error is the result; `a` the amplitudes at the
// best factor of the steps.
// `fitted`, when given, receives the model response of the best factor.
double EvaluateModel_Y5CalHF(const References_Y5CalHF& r, double fastTau, double slowTau, std::array<float, 4>& a,
                             float* fitted = nullptr);
// Evaluates every point of the region (indices clamped to the grid) not
// evaluated yet whose fast time constant lies below the slow one.
void ScanRegion_Y5CalHF(const References_Y5CalHF& r, double step, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                        ErrorMatrix_Y5CalHF& m);

// ---- The calibration on the board (Y5CalHFRun.cpp) ---------------------------------------
// The active board's medium and high ranges: the current monitor's answer
// to the test integrator's square-wave current is measured, compressed and
// made flat by the six DACs of the range's block, which keeps the last
// values sent. Main thread only; the test window is asked for abort and
// stop between measurements.

struct Y5HFRange;

// Averaged cycles of one measurement: 8 after InitModule_Y5CalHF.
extern int32_t DefNumCycles_Y5CalHF;

// What the last range calibration did, for its callers and tests.
struct SearchInfo_Y5CalHF {
  std::array<double, 3> fastTau{}, slowTau{};  // per range: the best pair of the model search (s)
  std::array<int32_t, 3> iterations{};         // per range: of the simplex optimisation
  int32_t sweeps = 0;  // compressed responses measured since InitModule_Y5CalHF
};
extern SearchInfo_Y5CalHF Search_Y5CalHF;

void InitModule_Y5CalHF();
// Prepares the buffers; FALSE, with "Heap creation failed!", when they
// cannot be had.
bool Initialize_Y5CalHF();
void Shutdown_Y5CalHF();
// The quick fit of the main component and the gain of a range; FALSE when
// aborted, when the range cannot be selected, or when the last values had
// to be held at a DAC's end.
bool SetMainComponent_Y5CalHF(int32_t range);
// The model search and the simplex optimisation of the medium and/or the
// high range into results (indexed by range; each allowed peak deviation
// set by the caller); the high range is not tried after a failed medium one.
bool CompleteCalibration_Y5CalHF(Y5HFRange* results, bool medium, bool high);
// The simplex optimisation alone, from the range's present block.
bool OptimizeResponse_Y5CalHF(Y5HFRange* results, int32_t range);
// The result report of the medium and high range (nothing before the medium
// range was calibrated).
void WriteResults_Y5CalHF(const Y5HFRange* results);
