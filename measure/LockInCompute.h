// The lock-in computation of one parent trace: reference tables of one cycle
// per cyclic segment, averaging groups of cycles by multiply-adds over the
// tables, conversion of each group into admittance, impedance, phase and the
// membrane values of the mode, and the means of a sweep. The context owns its
// tables and vectors; nothing is allocated inside the loops. The sweep walk
// and the block-by-block continuous feed share the same steps.
#pragma once

#include "measure/LockInKinds.h"
#include "measure/LockInSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The reference tables hold one cycle; longer cycles are refused.
inline constexpr int32_t kMaxPointsPerCycle_LockInCompute = 100000;

// The result vectors, in their fixed order.
enum class LockInVector : int32_t {
  RealY, ImagY, AdmitY, Phase, RealZ, ImagZ, ImpZ, CM, GM, GS, DC, CV, GP
};
inline constexpr int32_t kVectors_LockInCompute = 13;
LockInTraceKind KindOfVector_LockInCompute(LockInVector vector);
// -1 for Avg and any non-lock-in kind.
int32_t VectorOfKind_LockInCompute(int32_t kind);

// Where the result vectors come from; a failing allocation answers nullptr.
struct LockInAllocator {
  float* (*allocate)(int32_t count) = nullptr;
  void (*release)(float* block) = nullptr;
};
// nullptr members restore the plain heap.
void InstallAllocator_LockInCompute(LockInAllocator allocator);

// What one computation needs beyond the samples.
struct LockInSetup {
  LockInMode mode = LockInMode::SineDC;
  bool currentClamp = false;
  bool phaseRange180 = false;
  bool calibrating = false;  // an external calibration: phase 0, scale 1
  double cycle = 1e-3;            // s
  double sampleInterval = 1e-5;   // s
  int32_t cyclesPerAverage = 1;
  int32_t cyclesToSkip = 0;
  // Reference phase offset (degrees) and scale before the square-wave terms
  // and the stimulus amplitude.
  double phaseShift = 0.0;
  double attenuation = 1.0;
  double theoAmplitude = 0.01;  // of the stimulus wave, V (A in current clamp)
  // Only with a recorded stimulus trace.
  double manualAttenuation = 1.0;
  double manualPhaseShift = 0.0;
  // Amplifier values.
  double cSlow = 0.0;    // F
  double gSeries = 1e-15;  // S; smaller values become 1e-15
  double g0 = 0.0;       // S
  double alpha = 1.0;    // Rs-compensation fraction
  bool ymp5 = false, cSlowOn = false, rsCompOn = false;
  double plD = 0.0, plS = 0.0;
};

// One segment of the lock-in wave in the parent trace's time base.
struct LockInSegment {
  int32_t start = 0;
  int32_t points = 0;
  bool cyclic = false;
  bool square = false;
  bool stored = true;
  double dV = 0.0;  // segment level minus V-reversal (V)
};

// The samples of a sweep computation.
struct LockInSamples {
  const float* parent = nullptr;
  int32_t count = 0;
  double addToParent = 0.0;      // the zero offset put back, or 0
  const float* leak = nullptr;   // same length as the parent, or nullptr
  const float* stimulus = nullptr;  // a recorded stimulus, or nullptr
};

struct LockInSums {
  double re = 0, im = 0, dc = 0;
  double x = 0, y = 0, b = 0, cm = 0, gm = 0, gs = 0;
};

struct LockInResults {
  int32_t averages = 0;
  double re = 0, im = 0, dc = 0;  // means in Sine + DC, else sums (dc a mean)
  double x = 0, y = 0, b = 0, cm = 0, gm = 0, gs = 0;  // means
  double phase = 0;               // degrees, aligned
  bool zeroStep = false;          // the last segment's membrane step was 0 V
};

// The reference tables and the mean-cycle accumulator of a computation.
struct LockInTables;

class LockInContext {
 public:
  LockInContext();
  ~LockInContext();
  LockInContext(const LockInContext&) = delete;
  LockInContext& operator=(const LockInContext&) = delete;

  // Derives the cycle's points and the averaging; allocates the tables and
  // n entries of every result vector (NaN). FALSE with the reason in error.
  bool Setup(const LockInSetup& setup, int32_t vectorLength, std::string& error);
  // As Setup, but the result vectors are the given buffers of n entries each
  // (nullptr for a kind without trace); nothing is filled.
  bool SetupOnBuffers(const LockInSetup& setup, const std::array<float*, kVectors_LockInCompute>& buffers,
                      int32_t vectorLength, std::string& error);

  // The walk over a sweep's segments; FALSE only when a calibration meets a
  // zero membrane step (error tells).
  bool ComputeSweep(const LockInSamples& samples, const std::vector<LockInSegment>& segments, std::string& error);

  // --- block by block (continuous acquisition) ---
  // A new segment: tables, skipping, DC scale; leftover cleared.
  void BeginSegment(const LockInSegment& segment);
  // A block of the parent trace that lies in the current segment. buffer is
  // the whole trace buffer of bufferLength samples; the block starts at
  // blockStart. Samples before the block get addBeforeBlock added. A block
  // of a non-stored segment only counts its points. FALSE when the
  // carried-over part would start before the buffer.
  // stimulus, a recorded reference, lies beside buffer.
  bool Chunk(const float* buffer, int32_t bufferLength, int32_t blockStart, int32_t blockPoints, bool stored,
             double addBeforeBlock, const float* stimulus);
  // Points that non-stored blocks passed over (for the non-stored counts).
  int32_t SkippedPoints() const { return skippedPoints_; }
  // Points of an incomplete average that the next block completes: the
  // last ones of the blocks so far.
  int32_t Leftover() const { return leftover_; }

  LockInResults ComputeResults();

  int32_t PointsPerCycle() const { return n_; }
  int32_t PointsPerAverage() const { return pointsPerAverage_; }
  int32_t OutputIndex() const { return output_; }
  int32_t VectorLength() const { return vectorLength_; }
  int32_t CyclesAccumulated() const { return cyclesAccumulated_; }
  double Omega() const { return omega_; }
  double TotalPhaseShift() const { return totalPhase_; }
  double TotalAttenuation() const { return totalAttenuation_; }
  const float* Vector(LockInVector v) const { return vectors_[static_cast<size_t>(v)]; }
  float* Vector(LockInVector v) { return vectors_[static_cast<size_t>(v)]; }
  // The mean cycle over the cycles accumulated (N entries).
  std::vector<float> AverageCycle() const;

 private:
  struct Owned;
  bool Prepare(const LockInSetup& setup, std::string& error);
  void BuildTables(const LockInSegment& segment);
  void WriteNaN(int32_t count);
  // stimulusBefore: the recorded stimulus samples in front of data[0].
  void Average(const float* data, const float* leak, const float* stimulus, int32_t stimulusBefore,
               int32_t beforeBlock, double addBefore, double addAfter);
  void Feed(double re, double im, double dc);
  void Store(LockInVector v, double value);

  LockInSetup setup_;
  std::unique_ptr<Owned> owned_;
  std::unique_ptr<LockInTables> tables_;
  std::array<float*, kVectors_LockInCompute> vectors_{};
  int32_t vectorLength_ = 0;
  int32_t n_ = 0, pointsPerAverage_ = 0;
  double omega_ = 0, netRe_ = 0, netIm_ = 0;
  double k_ = 0;
  double totalPhase_ = 0, totalAttenuation_ = 1;
  int32_t output_ = 0, cyclesAccumulated_ = 0;
  int32_t averagesToSkip_ = 0, leftover_ = 0, skippedPoints_ = 0;
  bool cyclic_ = false;
  LockInSums sums_;
};

// Phase (degrees) of re + j im in [0, 360), or (-90, 90) with range180.
double AlignPhase_LockInCompute(double phase, double re, double im, bool range180);
