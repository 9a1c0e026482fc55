/*
 * Converts sample vectors between the int16, int32, real32 and real64 data formats while applying
 * a factor and an offset, and edits single bits of 16-bit words. It also compresses a trace into
 * one value per group of samples, by averaging the group, taking its first sample or masking bits.
 * ComputeZeroData_VectorUt sets a trace's zero offset from a stretch of a stimulus segment.
 * Compress_VectorUt shares the program state's scratch vector between its filter path and its
 * int16 path. The stimulus lookups go through hooks that InstallStimHooks_VectorUt fills, and null
 * entries are replaced by defaults that do nothing.
 */
#include "tree/VectorUt.h"

#include "base/LongMath.h"
#include "numerics/Filter.h"
#include "numerics/VectorCommon.h"
#include "numerics/VectorConvert.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Real to integer: an invalid real gives 0; out-of-range values either
// saturate or keep their low bits, never reach undefined conversions.
template <typename I>
I ToInteger(double v, bool round, bool saturate) {
  // NaN always gives 0. Infinities give 0 when wrapping, or the type's limit of the same sign when
  // saturating.
  if (!std::isfinite(v)) {
    if (std::isnan(v) || !saturate) return 0;
    return v > 0 ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
  }
  // Halves: 2.5 gives 3 and -2.5 gives -3 when rounding; truncation gives 2 and -2.
  v = round ? std::round(v) : std::trunc(v);  // std::round takes halves away from zero
  if (saturate) {
    // The comparisons are made in double, so a value at or beyond the limit maps to the limit; for
    // int32, 1e10 gives 2147483647.
    if (v >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (v <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(v);
  }
  // Wrap modulo 2^64 first so that the conversion is always defined; fmod
  // and the one correction are exact in doubles.
  const double twoTo63 = 9223372036854775808.0;
  // fmod keeps the sign of v, so m lies in (-2^64, 2^64); the two corrections move it into [-2^63,
  // 2^63), where the int64 cast is defined.
  double m = std::fmod(v, 2 * twoTo63);
  if (m >= twoTo63) m -= 2 * twoTo63;
  if (m < -twoTo63) m += 2 * twoTo63;
  const auto bits = static_cast<uint64_t>(static_cast<int64_t>(m));
  using U = std::make_unsigned_t<I>;
  // Only the low bits of the 64-bit pattern survive. For int16, 70000 gives 70000 - 65536 = 4464,
  // and -1 passes through all-ones bits to give -1 again.
  return static_cast<I>(static_cast<U>(bits));
}

template <typename S, typename I>
void ToIntegers(const S* s, I* t, int32_t count, double factor, double offset, bool round, bool saturate) {
  // Each sample is scaled in double before conversion, so factor and offset are not rounded to the
  // target type first.
  for (int32_t i = 0; i < count; ++i) t[i] = ToInteger<I>(factor * static_cast<double>(s[i]) + offset, round, saturate);
}

bool ToInt16(uint8_t sf, const void* source, int16_t* t, int32_t count, double factor, double offset, bool saturate) {
  switch (sf) {
    case kInt16_DataFormat:
      // Int16 sources round only on the saturating path; the wrapping path goes through the vector
      // routine instead.
      if (saturate) {
        ToIntegers(static_cast<const int16_t*>(source), t, count, factor, offset, true, true);
      } else {
        Scale_VectorInt(static_cast<const int16_t*>(source), t, count, factor, offset, false);
      }
      return true;
    case kInt32_DataFormat:
      // Integer sources truncate after scaling, while real sources round.
      ToIntegers(static_cast<const int32_t*>(source), t, count, factor, offset, false, saturate);
      return true;
    case kReal32_DataFormat:
      // The vector converter is used only when saturating with finite factor and offset; otherwise
      // the scalar routine handles the invalid values.
      if (saturate && IsValidNumber_LongMath(factor) && IsValidNumber_LongMath(offset)) {
        RealToInt16_VectorConvert(static_cast<const float*>(source), t, count, factor, offset);
      } else {
        ScaleAndRound_VectorInt(static_cast<const float*>(source), t, count, factor, offset, saturate);
      }
      return true;
    case kReal64_DataFormat:
      ToIntegers(static_cast<const double*>(source), t, count, factor, offset, true, saturate);
      return true;
    default:
      return false;
  }
}

bool ToInt32(uint8_t sf, const void* source, int32_t* t, int32_t count, double factor, double offset, bool saturate) {
  switch (sf) {
    case kInt16_DataFormat:
      ToIntegers(static_cast<const int16_t*>(source), t, count, factor, offset, false, saturate);
      return true;
    case kInt32_DataFormat:
      ToIntegers(static_cast<const int32_t*>(source), t, count, factor, offset, false, saturate);
      return true;
    case kReal32_DataFormat:
      // Saturating real32 goes through the vector converter; wrapping goes element by element
      // through ToInteger with rounding.
      if (saturate) {
        RealToInt32_VectorConvert(static_cast<const float*>(source), t, count, factor, offset);
      } else {
        ToIntegers(static_cast<const float*>(source), t, count, factor, offset, true, false);
      }
      return true;
    case kReal64_DataFormat:
      ToIntegers(static_cast<const double*>(source), t, count, factor, offset, true, saturate);
      return true;
    default:
      return false;
  }
}

// Conversion and scaling in one pass; source and target overlap only for
// real32 to real32, which scales element by element in place.
bool ToReal32(uint8_t sf, const void* source, float* t, int32_t count, double factor, double offset) {
  switch (sf) {
    case kInt16_DataFormat:
      Int16ToReal_VectorConvert(static_cast<const int16_t*>(source), t, count, factor, offset);
      return true;
    case kInt32_DataFormat:
      Int32ToReal_VectorConvert(static_cast<const int32_t*>(source), t, count, factor, offset);
      return true;
    case kReal32_DataFormat:
      Scale_VectorReal(static_cast<const float*>(source), t, count, factor, offset);
      return true;
    case kReal64_DataFormat:
      LongRealToReal_VectorConvert(static_cast<const double*>(source), t, count, factor, offset);
      return true;
    default:
      return false;
  }
}

bool ToReal64(uint8_t sf, const void* source, double* t, int32_t count, double factor, double offset) {
  switch (sf) {
    // The integer and real64 sources are first widened into t, and the shared pass at the end
    // applies factor and offset.
    case kInt16_DataFormat:
      LFloat_VectorInt(static_cast<const int16_t*>(source), t, count);
      break;
    case kInt32_DataFormat:
      FromInt32_VectorLongReal(static_cast<const int32_t*>(source), t, count);
      break;
    case kReal32_DataFormat:
      // This routine takes factor and offset itself, so it returns before the second scaling pass.
      RealToLongReal_VectorConvert(static_cast<const float*>(source), t, count, factor, offset);
      return true;
    case kReal64_DataFormat:
      Copy_VectorLongReal(static_cast<const double*>(source), t, count);
      break;
    default:
      return false;
  }
  Scale_VectorLongReal(t, t, count, factor, offset);
  return true;
}

// Starts with null entries; ComputeZeroData_VectorUt installs the defaults on its first call if
// nothing was installed before.
StimHooks_VectorUt stimHooks{};

TreeNode NoSource(TreeNode, TreeNode) { return nullptr; }
// Reports an empty segment, so ComputeZeroData_VectorUt finds no points and returns.
int32_t NoSegment(int32_t, TreeNode, TreeNode, double, int32_t, int32_t& start, int32_t& length) {
  start = 0;
  length = 0;
  return 0;
}

// The scratch vector as reals, or nullptr when it cannot hold `reals` of them.
float* ScratchReals(int64_t reals) {
  const ProgramState& s = State_StimBase;
  // The size check is done in int64 bytes so that a large request cannot overflow int32 before the
  // comparison.
  if (s.scratchVector == nullptr || reals * 4 > static_cast<int64_t>(s.scratchBytes)) return nullptr;
  return static_cast<float*>(s.scratchVector);
}

// The groups of int16 samples Compress_VectorUt averages without a filter,
// each its first sample or all of its samples: whole numbers whose sums stay
// far below 2^53, so that the double sum of their floats is the exact
// integer sum in any order, and a quotient by one is the sum itself. Sums of
// a chunk of groups, then one pass that scales them with the arithmetic of
// the general loop.
[[gnu::always_inline]] inline void ScaleGroups(const int32_t* sums, float* to, int32_t m, double n, double scale,
                                               double offset, bool add) {
  // Taking the first sample gives n = 1, and the division is left out.
  if (n == 1.0) {
    if (add) {
      // The float target is promoted to double before the scaled value is added, matching the
      // general loop in Compress_VectorUt.
      for (int32_t g = 0; g < m; ++g) to[g] = static_cast<float>(to[g] + (scale * sums[g] + offset));
    } else {
      for (int32_t g = 0; g < m; ++g) to[g] = static_cast<float>(scale * sums[g] + offset);
    }
  } else if (add) {
    for (int32_t g = 0; g < m; ++g) to[g] = static_cast<float>(to[g] + (scale * (sums[g] / n) + offset));
  } else {
    for (int32_t g = 0; g < m; ++g) to[g] = static_cast<float>(scale * (sums[g] / n) + offset);
  }
}

// Built for AVX2 too (which has no fused multiply-add, so the bits stay).
QB_VECTOR_CLONES void CompressInt16(const int16_t* source, float* target, int32_t groups, int32_t factor,
                                    int32_t taken, double scale, double offset, bool add) {
  constexpr int32_t kChunk = 512;
  // Sums are gathered 512 groups at a time into a stack buffer of 2 KB, then scaled in one pass.
  int32_t sums[kChunk];
  for (int32_t first = 0; first < groups; first += kChunk) {
    const int32_t m = std::min(kChunk, groups - first);
    // The offset is computed in int64 so that first × factor cannot overflow int32.
    const int16_t* from = source + static_cast<int64_t>(first) * factor;
    if (taken == 1) {
      // Only the first sample of each group is taken, as when skipMode is set.
      for (int32_t g = 0; g < m; ++g) sums[g] = from[static_cast<int64_t>(g) * factor];
    } else {
      GroupSums_VectorInt(from, m * factor, factor, sums);
    }
    ScaleGroups(sums, target + first, m, taken, scale, offset, add);
  }
}

// Low-pass filters the source for a compression by factor: c zeros, the
// samples and c zeros, filtered whole so that the samples see zeros beyond
// their ends; the filtered samples follow the padded copy in the scratch
// vector. nullptr when the scratch vector is too small or the filter refuses.
const float* FilterData_14(const void* source, int32_t count, int32_t factor, uint8_t format) {
  // The cutoff falls with the compression factor: factor 4 gives fc = 0.25. The returned c is used
  // as the padding on each side.
  double fc = 1.0 / factor;
  const int32_t c = SetGaussFilter_Filter(fc, 0.0, false);
  if (c <= 0) return nullptr;
  // Example: count 1000 and c 20 give padded = 1040. The scratch vector must then hold 2080
  // floats: the padded copy, then the filtered copy.
  const int64_t padded = static_cast<int64_t>(count) + 2 * static_cast<int64_t>(c);
  float* scratch = ScratchReals(2 * padded);
  if (scratch == nullptr) {
    WriteAlertLine_TreeHooks("Compress: scratch vector too small for the filter.");
    return nullptr;
  }
  std::memset(scratch, 0, sizeof(float) * c);
  if (format == kInt16_DataFormat) {
    Float_VectorInt(static_cast<const int16_t*>(source), scratch + c, count);
  } else {
    Copy_VectorReal(static_cast<const float*>(source), scratch + c, count);
  }
  std::memset(scratch + c + count, 0, sizeof(float) * c);
  // The filtered copy follows the padded input, so the filter reads and writes separate regions of
  // the scratch vector.
  float* filtered = scratch + padded;
  if (!Real_Filter(scratch, filtered, static_cast<int32_t>(padded))) return nullptr;
  // Skipping c filtered values lines the result up with source index 0.
  return filtered + c;
}

}  // namespace

bool ConvertFormat_VectorUt(uint8_t sourceFormat, uint8_t targetFormat, const void* source, void* target,
                            int32_t count, double factor, double offset, bool toRam, bool saturate) {
  // The checks run before the count test, so a bad format is reported even when count is 0.
  if (source == nullptr || target == nullptr) return false;
  if (targetFormat > kReal64_DataFormat) {
    WriteAlertLine_TreeHooks("Error: unknown data-format of target");
    return false;
  }
  // RAM copies only take real targets; both integer targets are refused when toRam is set.
  if (toRam && targetFormat == kInt16_DataFormat) {
    WriteAlertLine_TreeHooks("Error: \"int16\" RAM-format not supported.");
    return false;
  }
  if (toRam && targetFormat == kInt32_DataFormat) {
    WriteAlertLine_TreeHooks("Error: \"int32\" RAM-format not supported.");
    return false;
  }
  if (sourceFormat > kReal64_DataFormat) {
    WriteAlertLine_TreeHooks("Error: unknown data-format of source.");
    return false;
  }
  // Once every check has passed, an empty or negative count succeeds without touching target.
  if (count <= 0) return true;
  switch (targetFormat) {
    case kInt16_DataFormat:
      return ToInt16(sourceFormat, source, static_cast<int16_t*>(target), count, factor, offset, saturate);
    case kInt32_DataFormat:
      return ToInt32(sourceFormat, source, static_cast<int32_t*>(target), count, factor, offset, saturate);
    case kReal32_DataFormat:
      return ToReal32(sourceFormat, source, static_cast<float*>(target), count, factor, offset);
    default:
      // Target formats not matched above reach ToReal64, which returns false for an unknown source
      // format.
      return ToReal64(sourceFormat, source, static_cast<double*>(target), count, factor, offset);
  }
}

void SetBits_VectorUt(uint16_t* words, int32_t count, uint16_t keepMask, uint16_t setBits) {
  if (words == nullptr) return;
  // Bits outside keepMask are cleared before setBits is ORed in. keepMask 0xFFFE with setBits 0
  // turns 0x0003 into 0x0002.
  for (int32_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>((words[i] & keepMask) | setBits);
}

void SetBit_VectorUt(uint16_t* words, int32_t count, uint16_t keepMask, uint16_t setBits) {
  // Without bits to set, the full and the empty mask both mean "leave as is";
  // its callers only ever clear one bit with a mask that lacks it.
  if (setBits == 0 && (keepMask == 0 || keepMask == 0xFFFF)) return;
  SetBits_VectorUt(words, count, keepMask, setBits);
}

void ExtractBit_VectorUt(uint16_t* words, int32_t count, int32_t bitNumber) {
  if (words == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    // Each word becomes 0 or 1: bit 2 of 0x0006 gives 1. A bit number outside 0..15 zeroes every
    // word.
    words[i] = (bitNumber >= 0 && bitNumber < 16) ? static_cast<uint16_t>((words[i] >> bitNumber) & 1u) : 0;
  }
}

void ReverseInt16ToReal_VectorUt(const int16_t* source, float* target, int32_t count) {
  if (source == nullptr || target == nullptr) return;
  // Going from the end lets target start at source's address: each float written lies beyond every
  // int16 still to be read.
  for (int32_t i = count - 1; i >= 0; --i) target[i] = static_cast<float>(source[i]);
}

bool Compress_VectorUt(const void* source, float* target, int32_t count, int32_t factor, int32_t skip,
                       double scale, double offset, uint16_t bitMask, uint8_t sourceFormat, bool add,
                       bool skipMode, bool filter) {
  // A negative skip would make the groups reach past the source's end.
  if (source == nullptr || target == nullptr || count <= 0 || factor <= 0 || skip >= factor || skip < 0) {
    return false;
  }
  if (sourceFormat != kInt16_DataFormat && sourceFormat != kReal32_DataFormat) {
    OkAlert_TreeHooks("Compress: illegal data format");
    return false;
  }
  // A remainder that does not fill a group is dropped: count 10 and factor 4 give 2 groups.
  const int32_t groups = count / factor;
  if (bitMask != 0) {
    // Bit mode reads only the first sample of each group, and never averages.
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t at = g * factor;
      const float real = sourceFormat == kReal32_DataFormat ? static_cast<const float*>(source)[at] : 0.0f;
      const uint16_t word = sourceFormat == kInt16_DataFormat
                                ? static_cast<uint16_t>(static_cast<const int16_t*>(source)[at])
                                : static_cast<uint16_t>(ToInteger<int32_t>(real, false, false));
      if (add) {
        const int32_t present = ToInteger<int32_t>(target[g], false, false);
        // With add, the masked bits are ORed into the integer already in the target; bitMask
        // 0x0004 on word 0x0006 adds bit 2.
        target[g] = static_cast<float>(static_cast<uint16_t>(present | (bitMask & word)));
      } else if (bitMask == 0xFFFF) {
        // A full mask copies the sample unchanged, so a real32 source keeps its fraction.
        target[g] = sourceFormat == kReal32_DataFormat ? real : static_cast<float>(word);
      } else {
        target[g] = static_cast<float>(static_cast<uint16_t>(bitMask & word));
      }
    }
    return true;
  }
  // Otherwise the group's first factor - skip samples are averaged: factor 4 and skip 1 average
  // samples 0..2 of each group.
  const int32_t taken = skipMode ? 1 : factor - skip;
  // Whole samples: one pass that converts, scales and adds.
  if (sourceFormat == kInt16_DataFormat && factor == 1) {
    const auto* samples = static_cast<const int16_t*>(source);
    if (add) {
      Int16AddToReal_VectorConvert(samples, target, groups, scale, offset);
    } else {
      Int16ToReal_VectorConvert(samples, target, groups, scale, offset);
    }
    return true;
  }
  // Factor ≤ 65536 keeps an int32 group sum in range: 65536 × 32767 < 2^31, and 65536 × -32768 is
  // exactly -2^31.
  if (sourceFormat == kInt16_DataFormat && !(filter && factor > 1) && (taken == 1 || taken == factor) &&
      factor <= 65536) {
    CompressInt16(static_cast<const int16_t*>(source), target, groups, factor, taken, scale, offset, add);
    return true;
  }
  const float* samples = nullptr;
  if (filter && factor > 1) {
    // Filtering replaces the int16 conversion below, because FilterData_14 already converts into
    // the scratch vector.
    samples = FilterData_14(source, count, factor, sourceFormat);
    if (samples == nullptr) return false;
  } else if (sourceFormat == kInt16_DataFormat) {
    float* scratch = ScratchReals(count);
    if (scratch == nullptr) {
      WriteAlertLine_TreeHooks("Compress: scratch vector too small.");
      return false;
    }
    Float_VectorInt(static_cast<const int16_t*>(source), scratch, count);
    samples = scratch;
  } else {
    samples = static_cast<const float*>(source);
  }
  for (int32_t g = 0; g < groups; ++g) {
    const float* group = samples + static_cast<int64_t>(g) * factor;
    double sum = 0.0;
    for (int32_t k = 0; k < taken; ++k) sum += group[k];
    // The mean is scaled and offset in double, then rounded once to float.
    const double value = scale * (sum / taken) + offset;
    target[g] = add ? static_cast<float>(target[g] + value) : static_cast<float>(value);
  }
  return true;
}

void InstallStimHooks_VectorUt(const StimHooks_VectorUt& hooks) {
  // Null fields get the defaults, so later calls never go through a null pointer.
  stimHooks.traceDASource = hooks.traceDASource != nullptr ? hooks.traceDASource : NoSource;
  stimHooks.segmentPoints = hooks.segmentPoints != nullptr ? hooks.segmentPoints : NoSegment;
}

void ComputeZeroData_VectorUt(TreeNode sweep, TreeNode trace, TreeNode stimulation, int32_t segment,
                              double fromFraction, double toFraction) {
  if (stimHooks.traceDASource == nullptr) InstallStimHooks_VectorUt(StimHooks_VectorUt{});
  if (segment < 1 || sweep == nullptr || trace == nullptr) return;
  const TreeNode channel = stimHooks.traceDASource(trace, stimulation);
  // The default source lookup returns null, which leaves zeroOffset unchanged.
  if (channel == nullptr) return;
  auto& t = *static_cast<PulsedTrace*>(trace);
  const auto& w = *static_cast<const PulsedSweep*>(sweep);
  int32_t start = 0;
  int32_t length = 0;
  stimHooks.segmentPoints(w.sweepCount, stimulation, channel, t.xInterval, segment, start, length);
  // Example: start 100, length 200, fromFraction 0.25 and toFraction 0.75 give first 150 and
  // points 100. Both are truncated.
  const int32_t first = start + static_cast<int32_t>(length * fromFraction);
  int32_t points = static_cast<int32_t>(length * (toFraction - fromFraction));
  // The range is cut at the samples actually loaded; a start past them makes points negative, and
  // nothing changes.
  if (first + points > t.loadedPoints) points = t.loadedPoints - first;
  if (points <= 0 || first < 0 || t.samples == nullptr) return;
  double sum = 0.0;
  int32_t valid = 0;
  for (int32_t i = first; i < first + points; ++i) {
    // NaN samples are skipped. If every sample in the range is NaN, zeroOffset becomes NaN rather
    // than 0.
    if (!std::isnan(t.samples[i])) {
      sum += t.samples[i];
      ++valid;
    }
  }
  t.zeroOffset = valid > 0 ? sum / valid : std::numeric_limits<double>::quiet_NaN();
}
