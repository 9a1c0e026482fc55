/*
 * Computes lock-in results from a parent trace. Each cyclic segment gets reference sine and cosine
 * tables for one cycle, groups of cycles are multiplied into them, and each group's complex value
 * becomes admittance, impedance, phase and the membrane values of the chosen mode. A context is
 * prepared first by Setup or SetupOnBuffers. After that, either ComputeSweep walks a whole sweep's
 * segments, or BeginSegment and Chunk take it block by block; both paths end in Average and Feed,
 * and ComputeResults then averages the sums. Result vectors come from a replaceable allocator
 * whose default keeps released blocks in a shared pool, and finished contexts hand their tables to
 * a second pool; each pool has its own mutex.
 */
#include "measure/LockInCompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The heap hands a sweep's result vectors back to the system when they are
// released, and the next sweep pays for fresh pages again, which costs more
// than its averaging: released blocks are kept for the next computation, up
// to a few megabytes. Each block carries its capacity in front of it.
constexpr int32_t kHeader = 4;  // floats, so that the values stay 16-byte aligned
// 4 << 20 is 4,194,304 floats, 16 MiB at four bytes each; only the capacities count toward it, not
// the headers.
constexpr int64_t kMostSpareFloats = 4 << 20;
std::mutex SpareBlocksLock_;
// At program exit the kept blocks are freed. Each stored pointer lies kHeader floats past its
// allocation, so that is where delete[] must start.
struct SpareBlocks : std::vector<float*> {
  ~SpareBlocks() {
    for (float* block : *this) delete[] (block - kHeader);
  }
};
SpareBlocks SpareBlocks_;
// The sum of the capacities of all blocks in SpareBlocks_, changed only under SpareBlocksLock_.
int64_t SpareFloats_ = 0;

// The capacity sits in the first four bytes of the header; memcpy reads it as an int32_t without
// treating the float storage as an int.
int32_t Capacity(const float* block) {
  int32_t capacity = 0;
  std::memcpy(&capacity, block - kHeader, sizeof capacity);
  return capacity;
}

// First fit: the first kept block with a capacity of at least count is reused even if much larger,
// and its whole capacity leaves the spare total, so a block may hold more than count floats.
float* PlainAllocate(int32_t count) {
  {
    const std::lock_guard<std::mutex> hold(SpareBlocksLock_);
    for (size_t i = 0; i < SpareBlocks_.size(); ++i) {
      float* block = SpareBlocks_[i];
      if (Capacity(block) < count) continue;
      SpareFloats_ -= Capacity(block);
      // Removal moves the last entry into the hole, so the kept blocks' order is not preserved.
      SpareBlocks_[i] = SpareBlocks_.back();
      SpareBlocks_.pop_back();
      return block;
    }
  }
  // A fresh block records count as its capacity; nothrow makes a failed allocation answer nullptr,
  // as LockInAllocator expects.
  float* raw = new (std::nothrow) float[static_cast<size_t>(count) + kHeader];
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &count, sizeof count);
  return raw + kHeader;
}

// A block is kept only while the spare total stays within kMostSpareFloats: with 4,000,000 floats
// kept, a 300,000-float block is freed. The delete runs outside the lock.
void PlainRelease(float* block) {
  if (block == nullptr) return;
  const int32_t capacity = Capacity(block);
  {
    const std::lock_guard<std::mutex> hold(SpareBlocksLock_);
    if (SpareFloats_ + capacity <= kMostSpareFloats) {
      SpareBlocks_.push_back(block);
      SpareFloats_ += capacity;
      return;
    }
  }
  delete[] (block - kHeader);
}

// Setup makes result vectors through it and Owned releases them through it;
// InstallAllocator_LockInCompute replaces either function.
LockInAllocator Allocator_{PlainAllocate, PlainRelease};

}  // namespace

// sine and cosine hold one cycle of references divided by the amplitude, n entries each; cycleSum
// adds every accumulated cycle's samples by their position in the cycle.
struct LockInTables {
  std::vector<double> sine, cosine;
  std::vector<float> cycleSum;
};

namespace {

// A long cycle's tables take megabytes, and fresh pages of that size cost
// more than averaging the whole sweep: a finished computation leaves its
// tables to the next one. Continuous acquisition runs several computations
// at once, so a few are kept.
constexpr size_t kSpareTables = 4;
std::mutex SpareLock_;
std::vector<std::unique_ptr<LockInTables>> Spare_;

// A reused table keeps its vectors' capacities, so Prepare's resize needs no new memory when the
// new cycle is not longer.
std::unique_ptr<LockInTables> TakeTables() {
  {
    const std::lock_guard<std::mutex> hold(SpareLock_);
    if (!Spare_.empty()) {
      std::unique_ptr<LockInTables> t = std::move(Spare_.back());
      Spare_.pop_back();
      return t;
    }
  }
  return std::make_unique<LockInTables>();
}

void GiveBackTables(std::unique_ptr<LockInTables> tables) {
  if (tables == nullptr) return;
  const std::lock_guard<std::mutex> hold(SpareLock_);
  // When kSpareTables are already kept, the tables are destroyed as the argument goes out of
  // scope.
  if (Spare_.size() < kSpareTables) Spare_.push_back(std::move(tables));
}

}  // namespace

// Each member falls back to the plain heap on its own, so installing only an allocate function
// keeps PlainRelease.
void InstallAllocator_LockInCompute(LockInAllocator allocator) {
  Allocator_.allocate = allocator.allocate ? allocator.allocate : PlainAllocate;
  Allocator_.release = allocator.release ? allocator.release : PlainRelease;
}

LockInTraceKind KindOfVector_LockInCompute(LockInVector vector) {
  using K = LockInTraceKind;
  // Indexed in LockInVector's order, so the two lists must stay in step: LockInVector::CM, the
  // eighth, maps to LockInTraceKind::CM.
  constexpr K kKinds[kVectors_LockInCompute] = {K::RealY, K::ImagY, K::AdmitY, K::Phase, K::RealZ, K::ImagZ, K::ImpZ,
                                                K::CM,    K::GM,    K::GS,     K::DC,    K::CV,    K::GP};
  return kKinds[static_cast<int32_t>(vector)];
}

// A linear search over the 13 vectors; a kind that none of them maps to answers -1.
int32_t VectorOfKind_LockInCompute(int32_t kind) {
  for (int32_t v = 0; v < kVectors_LockInCompute; ++v) {
    if (static_cast<int32_t>(KindOfVector_LockInCompute(static_cast<LockInVector>(v))) == kind) return v;
  }
  return -1;
}

// Takes phase as std::atan's degrees in [-90, 90] and unfolds it by the signs: re = -1, im = -1
// gives 45 + 180 = 225, and re = 1, im = -1 gives -45 + 360 = 315. With range180 the atan value
// stays, and NaN passes through unchanged.
double AlignPhase_LockInCompute(double phase, double re, double im, bool range180) {
  if (!range180) {
    if (re < 0.0) {
      phase += 180.0;
    } else if (im < 0.0) {
      phase += 360.0;
    }
  }
  while (phase >= 360.0) phase -= 360.0;
  return phase;
}

// The vectors a computation allocated itself; a failure part way releases
// those already made.
struct LockInContext::Owned {
  std::array<float*, kVectors_LockInCompute> blocks{};
  // Releases through the allocator installed at that moment; null entries are blocks never made.
  ~Owned() {
    for (float* b : blocks) {
      if (b != nullptr) Allocator_.release(b);
    }
  }
};

LockInContext::LockInContext() = default;
// The tables go back to the pool; owned_ is destroyed after the body, releasing the vectors Setup
// made.
LockInContext::~LockInContext() { GiveBackTables(std::move(tables_)); }

bool LockInContext::Prepare(const LockInSetup& setup, std::string& error) {
  setup_ = setup;
  // A gSeries below 1e-15 is raised to it so that r = omegaC / gSeries never divides by zero.
  if (setup_.gSeries < 1e-15) setup_.gSeries = 1e-15;
  if (setup_.cyclesPerAverage < 1) setup_.cyclesPerAverage = 1;
  // The negated comparisons also refuse NaN values.
  if (!(setup.sampleInterval > 0.0) || !(setup.cycle > 0.0)) {
    error = "LockIn: zero points per cycle!";
    return false;
  }
  // Points per cycle round to the nearest sample: a 1 ms cycle at 10 µs gives 100, and a cycle
  // shorter than half a sample interval gives 0 and is refused.
  const double points = std::round(setup.cycle / setup.sampleInterval);
  if (points < 1.0) {
    error = "LockIn: zero points per cycle!";
    return false;
  }
  if (points > kMaxPointsPerCycle_LockInCompute) {
    error = "LockIn: more than 100000 points per cycle!";
    return false;
  }
  n_ = static_cast<int32_t>(points);
  // The product is checked in 64 bits so that pointsPerAverage_ fits an int32_t; for example,
  // 100000 points by 30000 cycles is refused.
  if (static_cast<int64_t>(n_) * setup_.cyclesPerAverage > std::numeric_limits<int32_t>::max()) {
    error = "LockIn: too many points per average!";
    return false;
  }
  pointsPerAverage_ = n_ * setup_.cyclesPerAverage;
  omega_ = 2.0 * kPi / setup.cycle;
  const double omegaC = omega_ * setup_.cSlow;
  netRe_ = netIm_ = 0.0;
  // In Sine + DC, netRe_ + j netIm_ equals j omegaC / (1 + j r f); with r = 1 and f = 1 both parts
  // are omegaC / 2. It is added to each group's value and to the means, not to the sums.
  if (setup_.mode == LockInMode::SineDC && (!setup_.ymp5 || setup_.cSlowOn)) {
    const double r = omegaC / setup_.gSeries;
    const double f = setup_.rsCompOn ? 1.0 - setup_.alpha : 1.0;
    const double g = omegaC / (r * r * f * f + 1.0);
    netRe_ = g * r * f;
    netIm_ = g;
  }
  if (tables_ == nullptr) tables_ = TakeTables();
  // Every segment builds its tables before it reads them.
  tables_->sine.resize(static_cast<size_t>(n_));
  tables_->cosine.resize(static_cast<size_t>(n_));
  // cycleSum restarts at zero, so AverageCycle covers only the cycles of this computation.
  tables_->cycleSum.assign(static_cast<size_t>(n_), 0.0f);
  output_ = cyclesAccumulated_ = averagesToSkip_ = leftover_ = skippedPoints_ = 0;
  sums_ = LockInSums{};
  cyclic_ = false;
  k_ = 0.0;
  return true;
}

bool LockInContext::Setup(const LockInSetup& setup, int32_t vectorLength, std::string& error) {
  // The previous vectors are released first, so a failing Setup leaves no vectors and a
  // vectorLength_ of 0, and Store writes nothing.
  owned_.reset();
  vectors_.fill(nullptr);
  vectorLength_ = 0;
  if (!Prepare(setup, error)) return false;
  if (vectorLength < 0) vectorLength = 0;
  auto owned = std::make_unique<Owned>();
  for (int32_t v = 0; v < kVectors_LockInCompute; ++v) {
    // Every vector gets at least one float, so none stays nullptr even for a length of 0.
    float* block = Allocator_.allocate(vectorLength > 0 ? vectorLength : 1);
    // Returning here destroys owned, which releases the vectors already made.
    if (block == nullptr) {
      error = "LockIn: not enough memory for the result vectors!";
      return false;
    }
    owned->blocks[static_cast<size_t>(v)] = block;
    for (int32_t i = 0; i < vectorLength; ++i) block[i] = kNaN;
  }
  vectors_ = owned->blocks;
  owned_ = std::move(owned);
  vectorLength_ = vectorLength;
  return true;
}

bool LockInContext::SetupOnBuffers(const LockInSetup& setup, const std::array<float*, kVectors_LockInCompute>& buffers,
                                   int32_t vectorLength, std::string& error) {
  owned_.reset();
  vectors_.fill(nullptr);
  vectorLength_ = 0;
  if (!Prepare(setup, error)) return false;
  // The buffers are neither owned nor filled; a nullptr entry only makes Store skip that kind.
  vectors_ = buffers;
  vectorLength_ = vectorLength > 0 ? vectorLength : 0;
  return true;
}

void LockInContext::BuildTables(const LockInSegment& segment) {
  double b = 0.0;
  double a = 1.0;
  // During calibration the references take phase 0 and scale 1; otherwise totalPhase_ and
  // totalAttenuation_ record the setup's values before the square-wave terms.
  if (!setup_.calibrating) {
    b = setup_.phaseShift;
    a = setup_.attenuation;
  }
  totalPhase_ = b;
  totalAttenuation_ = a;
  // For a square wave the reference moves by half a sample and scales by 4 / (n sin(pi / n)),
  // which tends to 4 / pi, the fundamental of a square wave; n = 100 gives 1.2734.
  if (segment.square) {
    b += 180.0 / n_;
    a = 4.0 * a / n_ / std::sin(kPi / n_);
  }
  a *= setup_.theoAmplitude;
  // A zero amplitude would make scale infinite; 1 leaves the references unscaled instead.
  if (a == 0.0) a = 1.0;
  const double step = 2.0 * kPi / n_;
  const double theta0 = b * kPi / 180.0;
  const double scale = 1.0 / a;
  // A long cycle's table would cost more sines than the averaging has
  // samples: each point turns the one before by the step, and every
  // kExactEvery points start again from the exact angle, so the rounding
  // of the turns never adds up.
  constexpr int32_t kExactEvery = 256;
  // Each step turns (c, s) by the angle-addition formulas; with n = 100000, only 391 points call
  // cos and sin.
  const double turnCos = std::cos(step), turnSin = std::sin(step);
  double c = 1.0, s = 0.0;
  double* sine = tables_->sine.data();
  double* cosine = tables_->cosine.data();
  for (int32_t i = 0; i < n_; ++i) {
    if (i % kExactEvery == 0) {
      const double theta = theta0 + step * i;
      c = std::cos(theta);
      s = std::sin(theta);
    }
    sine[i] = s * scale;
    cosine[i] = c * scale;
    const double next = c * turnCos - s * turnSin;
    s = s * turnCos + c * turnSin;
    c = next;
  }
}

void LockInContext::Store(LockInVector v, double value) {
  float* vector = vectors_[static_cast<size_t>(v)];
  // Kinds without a vector and positions at or beyond vectorLength_ are left unwritten.
  if (vector != nullptr && output_ >= 0 && output_ < vectorLength_) vector[output_] = static_cast<float>(value);
}

// Each count is one average position: every vector gets NaN there, and output_ moves on by one.
void LockInContext::WriteNaN(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t v = 0; v < kVectors_LockInCompute; ++v) Store(static_cast<LockInVector>(v), kNaN);
    ++output_;
  }
}

namespace {

// The multiply-adds over data[from..to), the cycle position of from being
// from mod n: the whole of an average with the computed references.
void Accumulate(const float* data, int32_t from, int32_t to, double add, int32_t n, const double* sine,
                const double* cosine, float* cycleSum, double& re, double& im, double& dc) {
  // from is counted from a group's first sample, so from mod n is the cycle position; the sums run
  // in locals and are added once at the end.
  int32_t j = from % n;
  double r = 0.0, i = 0.0, d = 0.0;
  for (int32_t p = from; p < to; ++p) {
    const double v = data[p] + add;
    r += v * sine[j];
    i += v * cosine[j];
    d += v;
    cycleSum[j] += static_cast<float>(v);
    if (++j == n) j = 0;
  }
  re += r;
  im += i;
  dc += d;
}

}  // namespace

// One group of cycles from data[0]; data[-beforeBlock..] need not exist.
// Samples at positions below beforeBlock get addBefore, the others addAfter.
void LockInContext::Average(const float* data, const float* leak, const float* stimulus, int32_t stimulusBefore,
                            int32_t beforeBlock, double addBefore, double addAfter) {
  const int32_t cycles = setup_.cyclesPerAverage;
  const double* sine = tables_->sine.data();
  const double* cosine = tables_->cosine.data();
  float* cycleSum = tables_->cycleSum.data();
  double re = 0.0, im = 0.0, dc = 0.0, stimSum = 0.0;
  if (leak == nullptr && stimulus == nullptr) {
    // Samples [0, split) get addBefore and the rest get addAfter: with beforeBlock 30 and 100
    // points per average, that is 30 and 70. A negative beforeBlock gives every sample addAfter.
    const int32_t split = std::clamp(beforeBlock, 0, pointsPerAverage_);
    Accumulate(data, 0, split, addBefore, n_, sine, cosine, cycleSum, re, im, dc);
    Accumulate(data, split, pointsPerAverage_, addAfter, n_, sine, cosine, cycleSum, re, im, dc);
  } else {
    // quarter, n / 4 rounded down (25 for n = 100), shifts the recorded wave by a quarter cycle so
    // that it serves as the cosine reference.
    const int32_t quarter = n_ / 4;
    // The recorded wave is taken about its level over the group: a level
    // left in it (a sine about another level than the zero segment's, a
    // recording without a zero offset) would weigh the parent's DC into
    // both sums and the wave's size.
    double level = 0.0;
    if (stimulus != nullptr) {
      for (int32_t q = 0; q < pointsPerAverage_; ++q) level += stimulus[q];
      level /= pointsPerAverage_;
    }
    int32_t p = 0;
    for (int32_t c = 0; c < cycles; ++c) {
      for (int32_t j = 0; j < n_; ++j, ++p) {
        double v = data[p] + (p < beforeBlock ? addBefore : addAfter);
        if (leak != nullptr) v += leak[p];
        dc += v;
        cycleSum[j] += static_cast<float>(v);
        if (stimulus == nullptr) {
          re += v * sine[j];
          im += v * cosine[j];
        } else {
          // The quarter cycle before the group's first points lies in the
          // recording too; only at the trace's start is there none.
          const double u = stimulus[p] - level;
          // Before the trace's first sample, w falls back to the unshifted u.
          const double w = p - quarter >= -stimulusBefore ? stimulus[p - quarter] - level : u;
          re += v * u;
          im += v * w;
          stimSum += std::fabs(u);
        }
      }
    }
  }
  // Doubling the mean product gives amplitudes: a sample wave A sin at the reference phase sums to
  // A n / (2a) per cycle against sine, so re becomes A / a.
  const double scale = 2.0 / pointsPerAverage_;
  if (stimulus == nullptr) {
    re *= scale;
    im *= scale;
    // k_ holds 1 / (points per average × dV), so dc becomes the group's mean divided by the
    // segment's dV, or NaN when dV is 0.
    dc *= k_;
  } else {
    // The mean of |u| times pi / 2 estimates the recorded amplitude: u = U sin gives a mean of 2U
    // / pi, so m = U, and re and im become the response over U.
    const double m = stimSum * scale * kPi / 4.0;
    re = re * scale / (m * m);
    im = im * scale / (m * m);
    const double magnitude = std::sqrt(re * re + im * im) / setup_.manualAttenuation;
    const double phase = AlignPhase_LockInCompute(std::atan(im / re) * kDegrees, re, im, setup_.phaseRange180);
    // Magnitude and phase, after the manual corrections and a 90-degree turn, go back to sine and
    // cosine parts; dc here is a plain mean.
    const double q = (phase + 90.0 + setup_.manualPhaseShift) * kPi / 180.0;
    re = magnitude * std::sin(q);
    im = magnitude * std::cos(q);
    dc /= pointsPerAverage_;
  }
  // The sums take the values before the Sine + DC net admittance, which ComputeResults adds once
  // to their means.
  sums_.re += re;
  sums_.im += im;
  sums_.dc += dc;
  if (setup_.mode == LockInMode::SineDC) {
    re += netRe_;
    im += netIm_;
  }
  cyclesAccumulated_ += cycles;
  Feed(re, im, dc);
}

// In voltage clamp, re and im fill the admittance vectors and their quotients by h = re² + im²
// fill the impedance vectors; current clamp swaps the roles. Phase comes from the uncorrected
// values.
void LockInContext::Feed(double re, double im, double dc) {
  using V = LockInVector;
  const double h = re * re + im * im;
  const double phase = AlignPhase_LockInCompute(std::atan(im / re) * kDegrees, re, im, setup_.phaseRange180);
  if (!setup_.currentClamp) {
    Store(V::RealY, re);
    Store(V::ImagY, im);
    Store(V::RealZ, re / h);
    Store(V::ImagZ, im / h);
    Store(V::AdmitY, std::sqrt(h));
    Store(V::ImpZ, 1.0 / std::sqrt(h));
  } else {
    Store(V::RealZ, re);
    Store(V::ImagZ, im);
    Store(V::RealY, re / h);
    Store(V::ImagY, im / h);
    Store(V::ImpZ, std::sqrt(h));
    Store(V::AdmitY, 1.0 / std::sqrt(h));
  }
  Store(V::Phase, phase);
  double x = re, y = im, b = dc;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double cm = nan, gm = nan, gs = nan;
  switch (setup_.mode) {
    case LockInMode::SineDC: {
      // With ymp5 compensation, the DC value and the complex value are each divided by 1 + r times
      // themselves, with r = alpha / gSeries.
      if (setup_.ymp5 && setup_.cSlowOn && setup_.rsCompOn) {
        const double r = setup_.alpha / setup_.gSeries;
        b = b / (1.0 + r * b);
        // (x + jy) / (1 + r (x + jy))
        const double dr = 1.0 + r * x, di = r * y;
        const double d = dr * dr + di * di;
        const double nx = (x * dr + y * di) / d;
        const double ny = (y * dr - x * di) / d;
        x = nx;
        y = ny;
      }
      // For example, x = 2, y = 1 and b = 1 give gs = 3, gm = 1.5 and cm = 4.5 / omega.
      gs = x + y * y / (x - b);
      gm = b * gs / (gs - b);
      cm = (1.0 / omega_) * gs * gs / (gs - b) * (x - b) / y;
      break;
    }
    // On Cell leaves gs NaN, so its sum and mean are NaN too.
    case LockInMode::OnCell:
      cm = y / omega_;
      gm = x;
      break;
    case LockInMode::PiecewiseLinear:
      cm = (y / omega_) * setup_.plS;
      gm = x * setup_.plS;
      gs = -(x * setup_.plS) / setup_.plD;
      break;
    // Other modes leave cm, gm and gs NaN.
    default:
      break;
  }
  // CV and GP belong to the admittance the membrane values were taken from,
  // so they use the corrected values where a correction applied.
  const double hc = x * x + y * y;
  // A zero divisor gives NaN instead of an infinity.
  Store(V::CV, y == 0.0 ? nan : hc / (omega_ * y));
  Store(V::GP, x == 0.0 ? nan : hc / x);
  Store(V::CM, cm);
  Store(V::GM, gm);
  Store(V::GS, gs);
  Store(V::DC, b);
  sums_.x += x;
  sums_.y += y;
  sums_.b += b;
  sums_.cm += cm;
  sums_.gm += gm;
  sums_.gs += gs;
  ++output_;
}

bool LockInContext::ComputeSweep(const LockInSamples& samples, const std::vector<LockInSegment>& segments,
                                 std::string& error) {
  for (const LockInSegment& segment : segments) {
    if (segment.points <= 0) continue;
    // A segment starting outside the samples ends the walk, skipping every later segment.
    if (segment.start < 0 || segment.start >= samples.count) break;
    int32_t points = std::min(segment.points, samples.count - segment.start);
    // Cut to the samples and to whole averages: 350 points with 320 available and 100 per average
    // give 300, three averages. Fewer than one average also ends the walk.
    points -= points % pointsPerAverage_;
    if (points < pointsPerAverage_) break;
    const int32_t averages = points / pointsPerAverage_;
    if (segment.dV == 0.0) {
      k_ = std::numeric_limits<double>::quiet_NaN();
      if (setup_.calibrating) {
        error = "External Calibration not successful! V-membrane cannot be zero.";
        return false;
      }
    } else {
      k_ = (1.0 / pointsPerAverage_) / segment.dV;
    }
    const int32_t first = output_;
    if (segment.cyclic) {
      BuildTables(segment);
      int32_t skip = 0;
      if (setup_.cyclesToSkip > 0) {
        // Cycles to skip round up to whole averages: 3 cycles at 2 per average skip 2 averages,
        // written as NaN.
        skip = (setup_.cyclesToSkip + setup_.cyclesPerAverage - 1) / setup_.cyclesPerAverage;
        skip = std::min(skip, averages);
        WriteNaN(skip);
      }
      // Stops once the vectors are full; every sample of the group gets addToParent.
      for (int32_t i = skip; i < averages && output_ < vectorLength_; ++i) {
        const int32_t at = segment.start + i * pointsPerAverage_;
        Average(samples.parent + at, samples.leak ? samples.leak + at : nullptr,
                samples.stimulus ? samples.stimulus + at : nullptr, at, 0, 0.0, samples.addToParent);
      }
    } else if (!setup_.calibrating) {
      WriteNaN(averages);
    }
    // Each segment takes exactly its averages' positions, even when the loop stopped early or a
    // calibration wrote none, so later segments land where their points lie.
    output_ = first + averages;
    // A calibration uses only the first cyclic segment.
    if (setup_.calibrating && segment.cyclic) break;
  }
  return true;
}

void LockInContext::BeginSegment(const LockInSegment& segment) {
  // Clearing leftover_ drops an incomplete average of the previous segment. A non-cyclic segment
  // keeps the old tables, since Chunk only writes NaN for it.
  leftover_ = 0;
  averagesToSkip_ = 0;
  cyclic_ = segment.cyclic;
  k_ = segment.dV == 0.0 ? std::numeric_limits<double>::quiet_NaN() : (1.0 / pointsPerAverage_) / segment.dV;
  if (!segment.cyclic) return;
  BuildTables(segment);
  if (setup_.cyclesToSkip > 0) {
    // Unlike the sweep walk, the skip is not limited by the segment's length, which is unknown
    // here.
    averagesToSkip_ = (setup_.cyclesToSkip + setup_.cyclesPerAverage - 1) / setup_.cyclesPerAverage;
    WriteNaN(averagesToSkip_);
  }
}

bool LockInContext::Chunk(const float* buffer, int32_t bufferLength, int32_t blockStart, int32_t blockPoints,
                          bool stored, double addBeforeBlock, const float* stimulus) {
  const int32_t ppa = pointsPerAverage_;
  // Points of an earlier incomplete average join the block: with 100 per average, leftover 30 and
  // a block of 250 at blockStart 30, the 280 points give two averages read from 0 and 100 and a
  // leftover of 80.
  int32_t points = blockPoints + leftover_;
  int32_t position = blockStart;
  if (averagesToSkip_ > 0) {
    // While the points end inside the skipped averages they only advance the skip: 150 points
    // against 2 skipped averages leave 1 to skip and 50 leftover.
    if (points <= averagesToSkip_ * ppa) {
      leftover_ = points % ppa;
      averagesToSkip_ -= points / ppa;
      return true;
    }
    points -= averagesToSkip_ * ppa;
    position += averagesToSkip_ * ppa;
    averagesToSkip_ = 0;
  }
  const int32_t previous = leftover_;
  leftover_ = points % ppa;
  points -= leftover_;
  if (points == 0) return true;
  // read is where the first complete average begins in buffer, with the carried points lying just
  // before blockStart.
  const int32_t read = position - previous;
  if (stored && read < 0) return false;
  int32_t averages = points / ppa;
  // A non-stored block advances no output and writes nothing; its whole averages are only counted.
  if (!stored) {
    skippedPoints_ += averages * ppa;
    return true;
  }
  if (!cyclic_) {
    WriteNaN(averages);
    return true;
  }
  if (read + averages * ppa > bufferLength) averages = std::max(0, (bufferLength - read) / ppa);
  for (int32_t i = 0; i < averages && output_ < vectorLength_; ++i) {
    const int32_t at = read + i * ppa;
    // beforeBlock = blockStart - at gives the carried points addBeforeBlock: 30 for the first
    // group in the example above, and a negative value, so none, for later groups.
    Average(buffer + at, nullptr, stimulus ? stimulus + at : nullptr, at, blockStart - at, addBeforeBlock, 0.0);
  }
  return true;
}

LockInResults LockInContext::ComputeResults() {
  LockInResults r;
  // Whole averages accumulated; with none, the sums (zero after Prepare) are returned and the
  // phase of 0 / 0 is NaN.
  r.averages = cyclesAccumulated_ / setup_.cyclesPerAverage;
  r.re = sums_.re;
  r.im = sums_.im;
  r.dc = sums_.dc;
  if (r.averages > 0) {
    const double a = r.averages;
    // Only Sine + DC turns re and im into means with the net admittance; other modes keep the
    // sums.
    if (setup_.mode == LockInMode::SineDC) {
      r.re = sums_.re / a + netRe_;
      r.im = sums_.im / a + netIm_;
    }
    r.dc = sums_.dc / a;
    r.x = sums_.x / a;
    r.y = sums_.y / a;
    r.b = sums_.b / a;
    r.cm = sums_.cm / a;
    r.gm = sums_.gm / a;
    r.gs = sums_.gs / a;
  }
  r.phase = AlignPhase_LockInCompute(std::atan(r.im / r.re) * kDegrees, r.re, r.im, setup_.phaseRange180);
  // Reflects only the last segment begun.
  r.zeroStep = std::isnan(k_);
  return r;
}

// Each cycle added one sample per position, so with 3 cycles each entry is the mean of 3 samples.
// Without tables the result is empty, and with no cycles it holds the raw sums.
std::vector<float> LockInContext::AverageCycle() const {
  std::vector<float> mean;
  if (tables_ != nullptr) mean = tables_->cycleSum;
  if (cyclesAccumulated_ > 0) {
    for (float& v : mean) v /= static_cast<float>(cyclesAccumulated_);
  }
  return mean;
}
