// Stored samples must not change when their conversion gets faster: every
// store and load of a trace gives the very bits the straightforward
// element-by-element conversion gives, edge values included (signed zeros,
// NaN, infinities, values at and beyond saturation, halves, denormals), in
// every lane and tail position of the vector loops.
#include "tree/DataFileTrace.h"

#include "tree/DataFile.h"
#include "tree/VectorUt.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFltMax = std::numeric_limits<float>::max();
constexpr float kDenorm = std::numeric_limits<float>::denorm_min();

// Memory values that meet the edges of every stored format at factor 1; the
// scalings below move them onto the edges at other factors too.
const float kEdges[] = {0.0f, -0.0f, kNaN, -kNaN, kInf, -kInf, kFltMax, -kFltMax, kDenorm, -kDenorm,
                        std::numeric_limits<float>::min(), 1.1754942e-38f /* largest denormal */,
                        0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                        32766.5f, 32767.0f, 32767.5f, 32768.0f, -32767.5f, -32768.0f, -32768.5f, -32769.0f,
                        40000.0f, -40000.0f, 65535.5f, 2147483520.0f /* largest float below 2^31 */,
                        2147483648.0f, -2147483648.0f, -2147483904.0f, 4294967296.0f, 1e20f, -1e20f,
                        16777217.0f, 8388608.5f, -8388607.5f, 1e-30f, 3.0f, -7.0f};

struct Scaling {
  double factor;  // memory value of one stored unit
  double offset;  // memory value of a stored 0
};

const Scaling kScalings[] = {{1.0, 0.0}, {1e-12, 0.0}, {1e-12, 5e-12}, {10.0 / 32768, 0.0},
                             {-2.0, 0.5}, {0.001, -0.0125}, {1e-30, 0.0}};

// Memory samples: the edge values shifted one place further in every round,
// so that each lands in every lane and in the tails, between values scaled
// onto the stored grid and halfway between grid points.
std::vector<float> Samples(int32_t n, const Scaling& s) {
  const int32_t edges = static_cast<int32_t>(std::size(kEdges));
  std::vector<float> v(n);
  uint32_t noise = 12345;
  for (int32_t i = 0; i < n; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const int32_t round = i / (2 * edges);
    const int32_t at = i % (2 * edges);
    if (at % 2 == 0 && at / 2 + round % 3 < edges) {
      const float e = kEdges[(at / 2 + round) % edges];
      v[i] = (round % 2 == 0) ? e : static_cast<float>(e * s.factor + s.offset);
    } else {
      const double units = static_cast<int32_t>(noise >> 8) - 8388608;
      v[i] = static_cast<float>(s.factor * (units / 128.0 + ((noise & 1) ? 0.5 : 0.0)) + s.offset);
    }
  }
  return v;
}

// The conversions as they were written before they were vectorised: one
// element at a time, the real ones through the intermediate real32 value.
int16_t StoreInt16(float x, double f, double o) {
  if (!std::isfinite(x)) return 0;
  double c = f * static_cast<double>(x) + o;
  c = c < 32767.0 ? c : 32767.0;
  c = c > -32768.0 ? c : -32768.0;
  return static_cast<int16_t>(std::round(c));
}

int32_t StoreInt32(float x, double f, double o) {
  const double v = f * static_cast<double>(x) + o;
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? INT32_MAX : INT32_MIN;
  const double r = std::round(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

float Scaled(float x, double f, double o) { return static_cast<float>(f * static_cast<double>(x) + o); }

// Stored values of one format, and what loading gives for them.
struct Stored {
  uint8_t format;
  std::vector<uint8_t> bytes;
  int32_t count() const { return static_cast<int32_t>(bytes.size()) / BytesPerPoint_DataFile(format); }
};

template <typename T>
void Put(std::vector<uint8_t>& bytes, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);
  bytes.insert(bytes.end(), b, b + sizeof v);
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, int32_t i) {
  T v;
  std::memcpy(&v, bytes.data() + static_cast<size_t>(i) * sizeof(T), sizeof v);
  return v;
}

Stored StoreReference(uint8_t format, const std::vector<float>& samples, const Scaling& s) {
  const double f = 1.0 / s.factor;
  const double o = -s.offset / s.factor;
  Stored out{format, {}};
  for (float x : samples) {
    switch (format) {
      case kInt16_DataFormat:
        Put(out.bytes, StoreInt16(x, f, o));
        break;
      case kInt32_DataFormat:
        Put(out.bytes, StoreInt32(x, f, o));
        break;
      case kReal32_DataFormat:
        Put(out.bytes, Scaled(x, f, o));
        break;
      default:
        Put(out.bytes, f * static_cast<double>(x) + o);
        break;
    }
  }
  return out;
}

std::vector<float> LoadReference(const Stored& stored, const Scaling& s) {
  std::vector<float> out;
  for (int32_t i = 0; i < stored.count(); ++i) {
    float real = 0.0f;
    switch (stored.format) {
      case kInt16_DataFormat:
        real = static_cast<float>(At<int16_t>(stored.bytes, i));
        break;
      case kInt32_DataFormat:
        real = static_cast<float>(At<int32_t>(stored.bytes, i));
        break;
      case kReal32_DataFormat:
        real = At<float>(stored.bytes, i);
        break;
      default:
        real = static_cast<float>(At<double>(stored.bytes, i));
        break;
    }
    out.push_back(Scaled(real, s.factor, s.offset));
  }
  return out;
}

// Stored values at the edges of each format: every int16, the int32 values
// around the powers of two where real32 steps widen, and real64 values
// beyond real32's range and between its steps.
Stored StoredEdges(uint8_t format) {
  Stored out{format, {}};
  switch (format) {
    case kInt16_DataFormat:
      for (int32_t v = -32768; v <= 32767; ++v) Put(out.bytes, static_cast<int16_t>(v));
      break;
    case kInt32_DataFormat:
      for (int64_t base : {0LL, 1LL << 24, 1LL << 25, 1LL << 30, 2147483647LL, -2147483648LL, -(1LL << 24)}) {
        for (int64_t d = -9; d <= 9; ++d) {
          const int64_t v = base + d;
          if (v >= INT32_MIN && v <= INT32_MAX) Put(out.bytes, static_cast<int32_t>(v));
        }
      }
      break;
    case kReal32_DataFormat:
      for (float e : kEdges) Put(out.bytes, e);
      break;
    default:
      for (float e : kEdges) {
        Put(out.bytes, static_cast<double>(e));
        Put(out.bytes, std::nextafter(static_cast<double>(e), 0.0));
      }
      for (double e : {1e300, -1e300, 3.4028235677973366e38 /* rounds to infinity */, 3.4028235e38, 1e-320,
                       -1e-320, 0.1, 1.0 + 0x1p-24, 1.0 + 0x1p-25}) {
        Put(out.bytes, e);
      }
      break;
  }
  // Every lane and tail position: the table again, shifted by one to 17.
  const std::vector<uint8_t> once = out.bytes;
  const int32_t b = BytesPerPoint_DataFile(format);
  for (int32_t shift = 1; shift <= 17; ++shift) {
    out.bytes.insert(out.bytes.end(), once.begin() + shift * b, once.end());
  }
  return out;
}

template <typename T>
void ExpectSameBits(const T* got, const T* want, int32_t n, const char* what) {
  int32_t i = 0;
  while (i < n && std::memcmp(got + i, want + i, sizeof(T)) == 0) ++i;
  if (i < n) FAIL() << what << " differs at " << i << ": " << +got[i] << " instead of " << +want[i];
}

void ExpectSameStored(const Stored& got, const Stored& want, const char* what) {
  ASSERT_EQ(got.bytes.size(), want.bytes.size()) << what;
  const int32_t n = want.count();
  switch (want.format) {
    case kInt16_DataFormat:
      ExpectSameBits(reinterpret_cast<const int16_t*>(got.bytes.data()),
                     reinterpret_cast<const int16_t*>(want.bytes.data()), n, what);
      break;
    case kInt32_DataFormat:
      ExpectSameBits(reinterpret_cast<const int32_t*>(got.bytes.data()),
                     reinterpret_cast<const int32_t*>(want.bytes.data()), n, what);
      break;
    case kReal32_DataFormat:
      ExpectSameBits(reinterpret_cast<const float*>(got.bytes.data()),
                     reinterpret_cast<const float*>(want.bytes.data()), n, what);
      break;
    default:
      ExpectSameBits(reinterpret_cast<const double*>(got.bytes.data()),
                     reinterpret_cast<const double*>(want.bytes.data()), n, what);
      break;
  }
}

TEST(TraceConversion, StoringGivesTheElementwiseBitsForEveryFormat) {
  for (const Scaling& s : kScalings) {
    const std::vector<float> samples = Samples(3001, s);
    for (uint8_t format = 0; format < 4; ++format) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << ", factor " << s.factor << ", offset "
                                      << s.offset);
      const Stored want = StoreReference(format, samples, s);
      Stored got{format, std::vector<uint8_t>(want.bytes.size())};
      // The arguments StoreTrace_DataFile passes.
      ASSERT_TRUE(ConvertFormat_VectorUt(kReal32_DataFormat, format, samples.data(), got.bytes.data(),
                                         static_cast<int32_t>(samples.size()), 1.0 / s.factor,
                                         -s.offset / s.factor, false, true));
      ExpectSameStored(got, want, "stored value");
    }
  }
}

TEST(TraceConversion, LoadingGivesTheElementwiseBitsForEveryFormat) {
  for (const Scaling& s : kScalings) {
    for (uint8_t format = 0; format < 4; ++format) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << ", factor " << s.factor << ", offset "
                                      << s.offset);
      for (const Stored& stored : {StoredEdges(format), StoreReference(format, Samples(3001, s), s)}) {
        const std::vector<float> want = LoadReference(stored, s);
        std::vector<float> got(want.size());
        ASSERT_TRUE(ConvertFormat_VectorUt(format, kReal32_DataFormat, stored.bytes.data(), got.data(),
                                           stored.count(), s.factor, s.offset, true));
        ExpectSameBits(got.data(), want.data(), stored.count(), "loaded sample");
      }
    }
  }
}

// FNV-1a over bytes.
uint64_t Hash(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// The outputs of both tables above, hashed, as the element-by-element
// conversions gave them before the conversions were vectorised: the
// reference functions of this file cannot drift along with the code.
TEST(TraceConversion, OutputsAreThoseOfTheElementwiseConversions) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const Scaling& s : kScalings) {
    const std::vector<float> samples = Samples(3001, s);
    for (uint8_t format = 0; format < 4; ++format) {
      std::vector<uint8_t> stored(samples.size() * BytesPerPoint_DataFile(format));
      ASSERT_TRUE(ConvertFormat_VectorUt(kReal32_DataFormat, format, samples.data(), stored.data(),
                                         static_cast<int32_t>(samples.size()), 1.0 / s.factor,
                                         -s.offset / s.factor, false, true));
      h = Hash(h, stored.data(), stored.size());
      const Stored edges = StoredEdges(format);
      std::vector<float> loaded(edges.count());
      ASSERT_TRUE(ConvertFormat_VectorUt(format, kReal32_DataFormat, edges.bytes.data(), loaded.data(),
                                         edges.count(), s.factor, s.offset, true));
      h = Hash(h, loaded.data(), loaded.size() * sizeof(float));
    }
  }
  EXPECT_EQ(h, 0xAC5B72EFEE788555ull) << std::hex << h;
}

// real32 to real32 may convert in place.
TEST(TraceConversion, Real32ConvertsInPlace) {
  const Scaling s{1e-12, 5e-12};
  std::vector<float> samples = Samples(1001, s);
  const Stored want = StoreReference(kReal32_DataFormat, samples, s);
  ASSERT_TRUE(ConvertFormat_VectorUt(kReal32_DataFormat, kReal32_DataFormat, samples.data(), samples.data(), 1001,
                                     1.0 / s.factor, -s.offset / s.factor, false, true));
  ExpectSameBits(samples.data(), reinterpret_cast<const float*>(want.bytes.data()), 1001, "converted in place");
}

// Extremes of the valid samples, the first occurrence winning, as the Y
// range takes them.
struct Range {
  bool valid = false;
  float min = 0.0f;
  float max = 0.0f;
};

Range RangeReference(const std::vector<float>& v) {
  int32_t lo = -1, hi = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(v.size()); ++i) {
    if (!std::isfinite(v[i])) continue;
    if (lo < 0 || v[i] < v[lo]) lo = i;
    if (hi < 0 || v[i] > v[hi]) hi = i;
  }
  Range r;
  if (lo >= 0 && lo != hi) r = Range{true, v[lo], v[hi]};
  return r;
}

class TraceRoundTripTest : public DataSetTest {
 protected:
  // Stores the samples as a trace of the format, checks the stored bytes,
  // then loads it and checks the samples and the Y range.
  // loadFactor, when not 0, replaces the data factor between storing and
  // loading.
  void RoundTrip(const std::vector<float>& samples, uint8_t format, const Scaling& s, double loadFactor = 0.0) {
    SCOPED_TRACE(testing::Message() << "format " << int(format) << ", factor " << s.factor << ", offset "
                                    << s.offset << ", " << samples.size() << " points");
    const bool integer = format == kInt16_DataFormat || format == kInt32_DataFormat;
    TreeNode trace = NewTrace(NewSweep(NewSeries()), samples, format, s.factor, integer ? s.offset : 0.0);
    auto& t = *static_cast<PulsedTrace*>(trace);
    const Scaling used{s.factor, integer ? s.offset : 0.0};
    ASSERT_TRUE(StoreTrace_DataFile(trace, false, true, true));
    const Stored want = StoreReference(format, samples, used);
    Stored got{format, std::vector<uint8_t>(want.bytes.size())};
    ASSERT_TRUE(SetPosition_IOBytes(h().dataFile, 0, t.dataOffset));
    int32_t bytes = static_cast<int32_t>(got.bytes.size());
    ASSERT_TRUE(Read_IOBytes(h().dataFile, bytes, got.bytes.data()));
    ExpectSameStored(got, want, "stored value");

    DeallocateTrace_DataFile(trace);
    t.yRangeValid = false;
    if (loadFactor != 0.0) t.dataFactor = loadFactor;
    ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true));
    const std::vector<float> loaded = LoadReference(want, Scaling{t.dataFactor, used.offset});
    ExpectSameBits(t.samples, loaded.data(), t.loadedPoints, "loaded sample");
    const Range r = RangeReference(loaded);
    EXPECT_EQ(t.yRangeValid, r.valid);
    if (r.valid) {
      EXPECT_EQ(std::bit_cast<uint64_t>(t.yMin), std::bit_cast<uint64_t>(static_cast<double>(r.min))) << t.yMin;
      EXPECT_EQ(std::bit_cast<uint64_t>(t.yMax), std::bit_cast<uint64_t>(static_cast<double>(r.max))) << t.yMax;
    }
  }
};

TEST_F(TraceRoundTripTest, EveryFormatStoresAndLoadsTheElementwiseBits) {
  for (const Scaling& s : {Scaling{1e-12, 5e-12}, Scaling{10.0 / 32768, 0.0}, Scaling{-2.0, 0.5}}) {
    for (uint8_t format = 0; format < 4; ++format) RoundTrip(Samples(40013, s), format, s);
  }
}

// The Y range over a long trace: the extremes sit in different stretches,
// an equal extreme later on does not count, and a zero keeps the sign of
// its first occurrence.
TEST_F(TraceRoundTripTest, YRangeTakesTheFirstExtremeAcrossTheWholeTrace) {
  const Scaling unit{1.0, 0.0};
  std::vector<float> v(50000, 1.0f);
  v[3] = kNaN;
  v[20000] = 0.0f;
  v[45000] = -0.0f;
  RoundTrip(v, kReal32_DataFormat, unit);
  std::vector<float> w(50000, 3.0f);
  w[0] = kInf;
  w[100] = -0.0f;
  w[20000] = 0.0f;
  w[30000] = 7.0f;
  w[49999] = 7.0f;
  RoundTrip(w, kReal32_DataFormat, unit);
  RoundTrip(w, kReal64_DataFormat, unit);
  RoundTrip(w, kInt16_DataFormat, unit);
  std::vector<float> invalid(20000, kNaN);
  invalid[19999] = 2.0f;
  RoundTrip(invalid, kReal32_DataFormat, unit);
  invalid[0] = -2.0f;
  RoundTrip(invalid, kReal32_DataFormat, unit);
}

// int16 samples whose largest stored values scale beyond real32 load as
// infinities, which the Y range leaves out; so do NaN from a NaN factor.
TEST_F(TraceRoundTripTest, YRangeLeavesOutInt16SamplesScaledBeyondReal32) {
  const Scaling unit{1.0, 0.0};
  std::vector<float> v(10000, 2.0f);
  v[10] = 32767.0f;
  v[20] = -32768.0f;
  v[30] = 3.0f;
  v[9000] = -1.0f;
  RoundTrip(v, kInt16_DataFormat, unit, 1e37);
  RoundTrip(v, kInt16_DataFormat, unit, -1e37);
  RoundTrip(v, kInt16_DataFormat, unit, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace
