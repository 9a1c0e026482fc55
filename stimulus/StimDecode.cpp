/*
 * Decodes stimulus templates, held as a tree of sequence, channel and segment records, into
 * durations, sample counts, voltages and value ranges. A segment's voltage or duration is first
 * resolved from the pool parameters, which writes the resolved value back into the record. It is
 * then stepped per sweep by IncrementedValue_StimDecode. A channel with holdLastSeg carries its
 * last segment's level over as the next sweep's holding; ChannelHolding_StimDecode folds this
 * sweep by sweep, using one file-level memo shared by every call. Timing-based counts walk the
 * segments of the channel chosen by GetChannelTimeSource_StimDecode. Segments outside the sweep's
 * template are skipped, and only stored time after the data delay is counted.
 */
#include "stimulus/StimDecode.h"

#include "base/Strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

StimulationRecord* Seq(TreeNode n) { return AsStimulation_Stim(n); }
StimChannelRecord* Chan(TreeNode n) { return AsChannel_Stim(n); }
StimSegmentRecord* Seg(TreeNode n) { return AsSegment_Stim(n); }

// A null sequence counts as zero sweeps, so loops up to Sweeps(stim) then run no iteration.
int32_t Sweeps(TreeNode stim) { return stim == nullptr ? 0 : Seq(stim)->numberSweeps; }
double Interval(TreeNode stim) { return stim == nullptr ? 0.0 : Seq(stim)->sampleInterval; }

// A zero, negative or NaN interval, or an infinite ratio, gives 0 points. For example, 0.05 s at
// 1e-4 s gives 500.
int64_t Points(double seconds, double interval) {
  if (!(interval > 0.0)) return 0;
  const double p = seconds / interval;
  if (!std::isfinite(p)) return 0;
  return Round_StimDecode(p);
}

TreeNode ChannelOf(TreeNode segment) { return segment == nullptr ? nullptr : GetParent_Tree(segment); }
TreeNode SequenceOf(TreeNode channel) { return channel == nullptr ? nullptr : GetParent_Tree(channel); }

// The segment's amplitude with the sweep restriction, the holding source and
// the relative flag; carry is the holding's own carry-over scan, where the
// holding source stands for x itself.
double Amplitude(int32_t n, TreeNode stim, TreeNode channel, TreeNode segment, double x, bool carry,
                 bool holdLastSeg) {
  if (channel == nullptr || segment == nullptr) return 0.0;
  // A sweep excluded by the channel's STIMSWP list takes the first segment of the channel instead
  // of the one asked for.
  if (!SweepActive_StimDecode(channel, n)) {
    TreeNode first = Child_Stim(channel, 1);
    if (first != nullptr) segment = first;
  }
  StimSegmentRecord& s = *Seg(segment);
  // s refers to the record itself, so a pool-sourced voltage is written back into it here.
  double v = VoltageParameter_StimDecode(s.voltage, s.voltageSource, 0);
  double h = x;
  if (s.voltageSource == Holding_Source || (Chan(channel)->stimFlags & Relative_StimFlags) != 0) {
    // CarryOver passes carry set and holdLastSeg clear, so folding a holding never calls
    // ChannelHolding_StimDecode again from inside itself.
    if (!carry && holdLastSeg) h = ChannelHolding_StimDecode(n, stim, channel, x);
  }
  if (s.voltageSource == Holding_Source) v = h;
  else if ((Chan(channel)->stimFlags & Relative_StimFlags) != 0) v += h;
  // A holding-sourced segment returns the holding as it is; no sweep increment applies to it.
  if (s.voltageSource == Holding_Source) return v;
  // The stepping base includes the holding for relative channels. For example, voltage 0.01,
  // holding -0.07, increment 0.005, factor 1 and mode 0 give -0.06 + 2 × 0.005 = -0.05 in sweep 3.
  return IncrementedValue_StimDecode(n, stim, v, s.voltageIncrement, s.voltageFactor, s.voltageIncMode);
}

// Start of segment k and the stored and non-stored time before it in sweep n.
struct SegmentTimes {
  double start = 0.0;
  double notStoredBefore = 0.0;
};

// Sums the in-template durations of segments 1 to k-1. A missing child ends the sum early.
SegmentTimes TimesBefore(int32_t n, TreeNode stim, TreeNode timing, int32_t k) {
  SegmentTimes t;
  for (int32_t i = 1; i < k; ++i) {
    TreeNode s = Child_Stim(timing, i);
    if (s == nullptr) break;
    if (!SegmentInTemplate_StimDecode(n, stim, s)) continue;
    const double d = SegmentDuration_StimDecode(n, stim, timing, s);
    t.start += d;
    if (!SegmentStored_StimDecode(s)) t.notStoredBefore += d;
  }
  return t;
}

// Stored seconds of the timing channel in sweep n after the data delay, up to
// the first continuous segment.
double StoredTime(int32_t n, TreeNode stim, TreeNode timing) {
  // For example, with t0 = 0.01 and two stored segments of 0.02 and 0.03 s, the first contributes
  // 0.01 and the second 0.03, giving 0.04.
  double conditioning = 0.0;
  const double t0 = DataDelay_StimDecode(n, stim, conditioning);
  double start = 0.0, stored = 0.0;
  const int32_t count = Count_Stim(timing);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode s = Child_Stim(timing, i);
    // Scanning stops at the first continuous segment, so nothing from it onward counts as stored
    // time.
    if (Seg(s)->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) break;
    if (!SegmentInTemplate_StimDecode(n, stim, s)) continue;
    const double d = SegmentDuration_StimDecode(n, stim, timing, s);
    const double end = start + d;
    if (SegmentStored_StimDecode(s) && end > t0) stored += end - std::max(start, t0);
    start = end;
  }
  return stored;
}

// Unlike StoredTime, this also counts non-stored segments, and it skips continuous ones without
// stopping at them.
double TemplateLength(int32_t n, TreeNode stim, TreeNode channel, bool withContinuous) {
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  double sum = 0.0;
  const int32_t count = Count_Stim(timing);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode s = Child_Stim(timing, i);
    if (!SegmentInTemplate_StimDecode(n, stim, s)) continue;
    if (!withContinuous && Seg(s)->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) continue;
    sum += SegmentDuration_StimDecode(n, stim, timing, s);
  }
  return sum;
}

bool SequenceVaries(TreeNode stim) {
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c)
    if (ChannelVaries_StimDecode(stim, Child_Stim(stim, c))) return true;
  return false;
}

// The last sweep to look at: all of them when anything varies, else sweep 1.
int32_t LastSweep(TreeNode stim, bool varies) { return varies ? std::max(1, Sweeps(stim)) : 1; }

}  // namespace

// Values from a damaged file may be anything: the count saturates far
// enough inside the 64-bit range that sums of a few counts stay exact, and
// NaN counts nothing.
int64_t Round_StimDecode(double x) {
  // Only NaN fails x == x. Infinities clamp to ±1e18, and std::round rounds halves away from zero
  // (2.5 gives 3, -2.5 gives -3).
  if (!(x == x)) return 0;
  const double r = std::round(std::clamp(x, -1.0e18, 1.0e18));
  return static_cast<int64_t>(r);
}

bool SegmentStored_StimDecode(TreeNode segment) {
  return segment != nullptr && Seg(segment)->storeKind == static_cast<uint8_t>(SegmentStoreKind::Stored);
}

// A LastSweep segment belongs only to the last sweep, and a FirstSweep segment only to sweep 1.
// Every other storeKind value, unknown ones included, belongs to every sweep.
bool SegmentInTemplate_StimDecode(int32_t n, TreeNode stim, TreeNode segment) {
  if (segment == nullptr) return false;
  switch (static_cast<SegmentStoreKind>(Seg(segment)->storeKind)) {
    case SegmentStoreKind::LastSweep: return n == Sweeps(stim);
    case SegmentStoreKind::FirstSweep: return n == 1;
    default: return true;
  }
}

// Sources 0 and 1, or no pool root, keep the record's value. A source s of 2 or more takes
// params[bank × ParamsPerBank_Stim + s − 2] and stores it into field, so later reads of the record
// see the resolved value.
double VoltageParameter_StimDecode(double& field, int32_t source, int32_t bank) {
  if (source >= 2 && PgfPoolRoot_PgfBase != nullptr) {
    const int32_t index = source - 2;
    // Only ten parameters per bank and eight banks exist: a source beyond
    // them (from a damaged file) keeps the record's own value.
    if (index < ParamsPerBank_Stim && bank >= 0 && bank < ParamBanks_Stim)
      field = AsRoot_Stim(PgfPoolRoot_PgfBase)->params[bank * ParamsPerBank_Stim + index];
  }
  return field;
}

// Resolves from bank 0. A negative duration is clamped to 0, and the clamp is also written back
// into the record.
double DurationParameter_StimDecode(double& field, int32_t source) {
  VoltageParameter_StimDecode(field, source, 0);
  if (field < 0.0) field = 0.0;
  return field;
}

// b is the base value, c the increment, x the factor and mode the stepping order. d is the number
// of steps for the sweep: d = 0 gives b, a factor of 1 gives b + c·d, and otherwise the value is b
// + c·d + b·(x^d − 1). For example, b = 1, c = 0, x = 2, mode 0 gives 4 in sweep 3. A null
// sequence gives 0.
double IncrementedValue_StimDecode(int32_t sweep, TreeNode stim, double b, double c, double x, uint8_t mode) {
  if (stim == nullptr) return 0.0;
  // Counts come from files; 64 bits keep every step defined.
  const int64_t total = Seq(stim)->numberSweeps;
  int64_t n = sweep;
  bool subtract = false;
  // A negative factor alternates the result. With no increment, odd sweeps give b and even sweeps
  // −b. Otherwise the sweep is folded to 1 (odd) or 2 (even), and the step is subtracted using
  // |x|.
  if (x < 0.0) {
    if (c == 0.0) return n % 2 != 0 ? b : -b;
    subtract = true;
    x = -x;
    n = n % 2 != 0 ? 1 : 2;
  }
  bool scaled = false;
  int32_t m = mode;
  // Modes 5 to 9 step like modes 0 to 4, and mode 11 like mode 10, but use the scaled formula f =
  // c·x^(d−1).
  if ((m >= 5 && m <= 9) || m == 11) {
    scaled = true;
    m = m == 11 ? 10 : m - 5;
  }
  int64_t d = 0;
  switch (m) {
    // Mode 0 counts steps up from sweep 1, and mode 1 counts down from the last sweep. For
    // example, with 10 sweeps, sweep 5 takes 4 steps in mode 0 and 5 in mode 1.
    case 0: d = n - 1; break;
    case 1: d = total - n; break;
    case 2:
    // Sweeps are swapped in pairs after the first. With 6 sweeps, k runs 1,3,2,5,4,6, so mode 2
    // steps 0,2,1,4,3,5 and mode 3 steps 5,3,4,1,2,0.
    case 3: {
      int64_t k;
      if (n <= 1) k = 1;
      else if (n % 2 != 0) k = n - 1;
      else k = n < total ? n + 1 : total;
      d = m == 2 ? k - 1 : total - k;
      break;
    }
    // Interleaves from both ends: with 6 sweeps the steps run 0,5,1,4,2,3.
    case 4: d = n % 2 != 0 ? n / 2 : total - n / 2; break;
    // Alternates around b: with factor 1, sweeps 1 to 5 give b, b+c, b−c, b+2c, b−2c.
    case 10:
      d = n / 2;
      if (n % 2 != 0) subtract = true;
      break;
    default: d = n - 1; break;
  }
  double f = 0.0;
  const auto dd = static_cast<double>(d);
  if (d == 0) f = 0.0;
  else if (x == 1.0) f = c * dd;
  else if (scaled) f = c * std::exp(std::log(x) * (dd - 1.0));
  else f = c * dd + b * (std::exp(std::log(x) * dd) - 1.0);
  return subtract ? b - f : b + f;
}

namespace {

// Where the sweep list of the channel's build instruction begins (after
// "STIMSWP(", in any case), or npos without one.
std::size_t SweepListStart(TreeNode channel, std::size_t& length) {
  const char* text = Chan(channel)->buildInstruction;
  length = strnlen(text, sizeof Chan(channel)->buildInstruction);
  static constexpr char kKey[] = "STIMSWP(";
  constexpr std::size_t kKeyLength = sizeof kKey - 1;
  for (std::size_t i = 0; i + kKeyLength <= length; ++i) {
    std::size_t j = 0;
    while (j < kKeyLength && std::toupper(static_cast<unsigned char>(text[i + j])) == kKey[j]) ++j;
    if (j == kKeyLength) return i + kKeyLength;
  }
  return std::string_view::npos;
}

}  // namespace

bool HasSweepList_StimDecode(TreeNode channel) {
  std::size_t length = 0;
  return channel != nullptr && SweepListStart(channel, length) != std::string_view::npos;
}

// A missing channel or a channel without a list makes every sweep active. The list holds numbers
// and ranges separated by spaces or commas. For example, "STIMSWP(1, 3-5)" activates sweeps 1, 3,
// 4 and 5 but not 2. An empty list, a closing ")" reached without a match, or an unexpected
// character gives false.
bool SweepActive_StimDecode(TreeNode channel, int32_t n) {
  if (channel == nullptr) return true;
  const char* text = Chan(channel)->buildInstruction;
  std::size_t length = 0;
  const std::size_t at = SweepListStart(channel, length);
  if (at == std::string_view::npos) return true;
  std::size_t p = at;
  auto number = [&](int64_t& value) {
    if (p >= length || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    value = 0;
    while (p < length && std::isdigit(static_cast<unsigned char>(text[p]))) {
      // Capping at 2^40 keeps value × 10 + 9 inside int64 for any number of digits.
      value = std::min<int64_t>(value * 10 + (text[p] - '0'), 1LL << 40);
      ++p;
    }
    return true;
  };
  while (p < length) {
    while (p < length && (text[p] == ' ' || text[p] == ',')) ++p;
    if (p >= length || text[p] == ')') return false;
    int64_t low = 0;
    if (!number(low)) return false;
    int64_t high = low;
    while (p < length && text[p] == ' ') ++p;
    if (p < length && text[p] == '-') {
      ++p;
      while (p < length && text[p] == ' ') ++p;
      if (!number(high)) return false;
    }
    if (n >= low && n <= high) return true;
    if (p < length && text[p] != ' ' && text[p] != ',' && text[p] != ')') return false;
  }
  return false;
}

// Relative and holding-sourced segments see the holding carried into sweep n whenever the channel
// has holdLastSeg set.
double SegmentVoltage_StimDecode(int32_t n, TreeNode stim, TreeNode channel, TreeNode segment, double x) {
  if (channel == nullptr) return 0.0;
  return Amplitude(n, stim, channel, segment, x, false, Chan(channel)->holdLastSeg);
}

// Here the carried holding is used only when carry is passed; otherwise x stands as given.
double SegmentTemplateVoltage_StimDecode(int32_t n, TreeNode stim, TreeNode channel, TreeNode segment, double x,
                                         bool carry) {
  if (channel == nullptr) return 0.0;
  return Amplitude(n, stim, channel, segment, x, false, carry && Chan(channel)->holdLastSeg);
}

// Steps 0 with increment 1 to get the sign of the sweep's step. For example, factor −1 in mode 0
// gives +1 in odd sweeps and −1 in even ones.
int32_t SegmentBaseSign_StimDecode(int32_t n, TreeNode stim, TreeNode segment) {
  if (segment == nullptr) return 1;
  const StimSegmentRecord& s = *Seg(segment);
  return IncrementedValue_StimDecode(n, stim, 0.0, 1.0, s.voltageFactor, s.voltageIncMode) >= 0.0 ? 1 : -1;
}

namespace {

// The last segment of the channel that is output in sweep n.
TreeNode CarriedSegment(int32_t n, TreeNode stim, TreeNode channel) {
  for (int32_t k = Count_Stim(channel); k >= 1; --k) {
    TreeNode s = Child_Stim(channel, k);
    if (SegmentInTemplate_StimDecode(n, stim, s)) return s;
  }
  return nullptr;
}

// The value left by sweep i becomes the holding of sweep i+1. For example, a relative last segment
// of +0.01 turns a −0.07 holding into −0.06 for sweep 2.
double CarryOver(int32_t i, TreeNode stim, TreeNode channel, TreeNode segment, double x) {
  if (segment == nullptr || Seg(segment)->voltageSource == Holding_Source) return x;
  return Amplitude(i, stim, channel, segment, x, true, false);
}

// The holdings of the sweeps between the first and the last carry the same
// segment over, so they are folded once and kept: a range over all sweeps
// then costs one pass instead of one pass per sweep. The kept values hold for
// exactly the records (and pool parameters) they were folded from.
struct HoldingMemo {
  std::vector<uint8_t> key;
  std::vector<double> holdings;  // holdings[i]: after the sweeps 1..i
};

// The key holds the node addresses, the starting holding, the sweep count, the flags, the build
// instruction, pool bank 0 and every segment record byte for byte. A change to any of these
// refolds the holdings.
std::vector<uint8_t> MemoKey(TreeNode stim, TreeNode channel, double x) {
  std::vector<uint8_t> key;
  auto add = [&](const void* p, std::size_t n) {
    const std::size_t at = key.size();
    key.resize(at + n);
    std::memcpy(key.data() + at, p, n);
  };
  add(&stim, sizeof stim);
  add(&channel, sizeof channel);
  add(&x, sizeof x);
  add(&Seq(stim)->numberSweeps, sizeof(int32_t));
  add(&Chan(channel)->stimFlags, sizeof(uint16_t));
  add(Chan(channel)->buildInstruction, sizeof Chan(channel)->buildInstruction);
  if (PgfPoolRoot_PgfBase != nullptr) add(AsRoot_Stim(PgfPoolRoot_PgfBase)->params, sizeof(double) * ParamsPerBank_Stim);
  const int32_t count = Count_Stim(channel);
  for (int32_t k = 1; k <= count; ++k) add(Child_Stim(channel, k), sizeof(StimSegmentRecord));
  return key;
}

// There is a single entry, so alternating calls for different channels or starting holdings refold
// every time.
HoldingMemo memo;

}  // namespace

double ChannelHolding_StimDecode(int32_t n, TreeNode stim, TreeNode channel, double x) {
  // A null channel means the sequence's first channel. Sweep 1, or a channel without holdLastSeg,
  // keeps x.
  if (channel == nullptr) channel = Child_Stim(stim, 1);
  if (channel == nullptr || !Chan(channel)->holdLastSeg || n <= 1) return x;
  // The last sweep and beyond are folded directly, without the memo.
  if (n >= Sweeps(stim)) {
    TreeNode carried = CarriedSegment(n, stim, channel);
    for (int32_t i = 1; i < n; ++i) x = CarryOver(i, stim, channel, carried, x);
    return x;
  }
  std::vector<uint8_t> key = MemoKey(stim, channel, x);
  if (key != memo.key) {
    memo.key = std::move(key);
    // holdings[0] is the starting holding itself.
    memo.holdings.assign(1, x);
  }
  TreeNode carried = CarriedSegment(n, stim, channel);
  // For n = 3 the vector grows to three entries: x, then the values after sweeps 1 and 2. Entry
  // n−1 is returned.
  while (static_cast<int32_t>(memo.holdings.size()) < n) {
    const auto i = static_cast<int32_t>(memo.holdings.size());
    memo.holdings.push_back(CarryOver(i, stim, channel, carried, memo.holdings.back()));
  }
  const double result = memo.holdings[static_cast<std::size_t>(n) - 1];
  // Resolving pool parameters may have written into the segments.
  memo.key = MemoKey(stim, channel, memo.holdings.front());
  return result;
}

// A non-ramp segment, or any segment with scan rates off, steps its stored duration. With scan
// rates on, its factor is forced to 1, so it steps linearly.
double SegmentDuration_StimDecode(int32_t n, TreeNode stim, TreeNode channel, TreeNode segment) {
  if (stim == nullptr || segment == nullptr) return 0.0;
  StimSegmentRecord& s = *Seg(segment);
  const bool ramp = s.segClass == static_cast<uint8_t>(SegmentClass::Ramp);
  if (!Seq(stim)->useScanRates || !ramp) {
    const double d = DurationParameter_StimDecode(s.duration, s.durationSource);
    const double factor = Seq(stim)->useScanRates ? 1.0 : s.durationFactor;
    return IncrementedValue_StimDecode(n, stim, d, s.durationIncrement, factor, s.durationIncMode);
  }
  // Under scan rates, a ramp's duration is |end − start| / |rate|. For example, −0.08 to 0.04 V at
  // 1.2 V/s gives 0.1 s.
  const double r = DurationParameter_StimDecode(s.scanRate, s.durationSource);
  const double rate = IncrementedValue_StimDecode(n, stim, r, s.durationIncrement, s.durationFactor, s.durationIncMode);
  if (rate == 0.0) return 0.0;
  if (channel == nullptr) channel = ChannelOf(segment);
  const int32_t k = GetEntry_Tree(segment);
  TreeNode previous = k > 1 ? Child_Stim(channel, k - 1) : nullptr;
  // A segment number above 1 whose previous sibling is missing gives zero duration.
  if (k > 1 && previous == nullptr) return 0.0;
  const double h = ChannelHolding_StimDecode(n, stim, channel, channel == nullptr ? 0.0 : Chan(channel)->holding);
  double start = h;
  // The start level is the holding for the first segment or after a holding-sourced segment;
  // otherwise it is the previous segment's stepped voltage.
  if (previous != nullptr && Seg(previous)->voltageSource != Holding_Source) {
    StimSegmentRecord& p = *Seg(previous);
    const double v = VoltageParameter_StimDecode(p.voltage, p.voltageSource, 0);
    start = IncrementedValue_StimDecode(n, stim, v, p.voltageIncrement, p.voltageFactor, p.voltageIncMode);
  }
  double end = h;
  if (s.voltageSource != Holding_Source) {
    const double v = VoltageParameter_StimDecode(s.voltage, s.voltageSource, 0);
    end = IncrementedValue_StimDecode(n, stim, v, s.voltageIncrement, s.voltageFactor, s.voltageIncMode);
  }
  return std::fabs(end - start) / std::fabs(rate);
}

TreeNode GetChannelTimeSource_StimDecode(TreeNode channel) {
  if (channel == nullptr) return nullptr;
  // The first channel and channels with ownTiming use their own segments. Others borrow the first
  // channel of their sequence, or fall back to themselves without one.
  if (GetEntry_Tree(channel) == 1 || Chan(channel)->ownTiming) return channel;
  TreeNode first = Child_Stim(SequenceOf(channel), 1);
  return first != nullptr ? first : channel;
}

// Only the timing channel's segments are checked. Under scan rates, a ramp whose voltage steps
// also varies, because its duration follows its voltage.
bool ChannelVaries_StimDecode(TreeNode stim, TreeNode channel) {
  if (stim == nullptr || channel == nullptr) return false;
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  const int32_t count = Count_Stim(timing);
  for (int32_t i = 1; i <= count; ++i) {
    const StimSegmentRecord& s = *Seg(Child_Stim(timing, i));
    if (s.durationFactor != 1.0 || s.durationIncrement != 0.0) return true;
    if (Seq(stim)->useScanRates && s.segClass == static_cast<uint8_t>(SegmentClass::Ramp) &&
        (s.voltageFactor != 1.0 || s.voltageIncrement != 0.0))
      return true;
  }
  return false;
}

double ChannelTemplateLength_StimDecode(int32_t n, TreeNode stim, TreeNode channel) {
  if (stim == nullptr || channel == nullptr) return 0.0;
  return TemplateLength(n, stim, channel, false);
}

// Every sweep is checked only when the channel varies; otherwise sweep 1 stands for all.
double MaxChannelTemplateLength_StimDecode(TreeNode stim, TreeNode channel) {
  if (stim == nullptr || channel == nullptr) return 0.0;
  double best = ChannelTemplateLength_StimDecode(1, stim, channel);
  const int32_t last = LastSweep(stim, ChannelVaries_StimDecode(stim, channel));
  for (int32_t n = 2; n <= last; ++n) best = std::max(best, ChannelTemplateLength_StimDecode(n, stim, channel));
  return best;
}

double MinChannelTemplateLength_StimDecode(TreeNode stim, TreeNode channel) {
  if (stim == nullptr || channel == nullptr) return 0.0;
  double best = ChannelTemplateLength_StimDecode(1, stim, channel);
  const int32_t last = LastSweep(stim, ChannelVaries_StimDecode(stim, channel));
  for (int32_t n = 2; n <= last; ++n) best = std::min(best, ChannelTemplateLength_StimDecode(n, stim, channel));
  return best;
}

int64_t MaxChannelTemplatePoints_StimDecode(TreeNode stim, TreeNode channel) {
  return Points(MaxChannelTemplateLength_StimDecode(stim, channel), Interval(stim));
}

int64_t MinChannelTemplatePoints_StimDecode(TreeNode stim, TreeNode channel) {
  return Points(MinChannelTemplateLength_StimDecode(stim, channel), Interval(stim));
}

// Each channel sums its own non-stored, in-template segments. The result is the largest sum over
// all channels, in points.
int64_t MaxCondPoints_StimDecode(int32_t n, TreeNode stim) {
  int64_t best = 0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) {
    TreeNode channel = Child_Stim(stim, c);
    double sum = 0.0;
    const int32_t segments = Count_Stim(channel);
    for (int32_t i = 1; i <= segments; ++i) {
      TreeNode s = Child_Stim(channel, i);
      if (SegmentStored_StimDecode(s) || !SegmentInTemplate_StimDecode(n, stim, s)) continue;
      sum += SegmentDuration_StimDecode(n, stim, channel, s);
    }
    best = std::max(best, Points(sum, Interval(stim)));
  }
  return best;
}

// The longest channel in sweep n, without continuous segments.
double SweepTemplateLength_StimDecode(int32_t n, TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) best = std::max(best, ChannelTemplateLength_StimDecode(n, stim, Child_Stim(stim, c)));
  return best;
}

int64_t SweepTemplatePoints_StimDecode(int32_t n, TreeNode stim) {
  return Points(SweepTemplateLength_StimDecode(n, stim), Interval(stim));
}

double MaxSweepTemplateLength_StimDecode(TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) best = std::max(best, MaxChannelTemplateLength_StimDecode(stim, Child_Stim(stim, c)));
  return best;
}

int64_t MaxSweepTemplatePoints_StimDecode(TreeNode stim) {
  return Points(MaxSweepTemplateLength_StimDecode(stim), Interval(stim));
}

double MinSweepTemplateLength_StimDecode(TreeNode stim) {
  if (stim == nullptr || Count_Stim(stim) == 0) return 0.0;
  double best = SweepTemplateLength_StimDecode(1, stim);
  const int32_t last = LastSweep(stim, SequenceVaries(stim));
  for (int32_t n = 2; n <= last; ++n) best = std::min(best, SweepTemplateLength_StimDecode(n, stim));
  return best;
}

int64_t MinSweepTemplatePoints_StimDecode(TreeNode stim) {
  return Points(MinSweepTemplateLength_StimDecode(stim), Interval(stim));
}

// Uses sweep 1 and skips segments whose storeKind is 0 and continuous segments. It does not check
// template membership.
double PGF_CartoonLength_StimDecode(TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) {
    TreeNode timing = GetChannelTimeSource_StimDecode(Child_Stim(stim, c));
    double sum = 0.0;
    const int32_t segments = Count_Stim(timing);
    for (int32_t i = 1; i <= segments; ++i) {
      TreeNode s = Child_Stim(timing, i);
      if (Seg(s)->storeKind == 0 || Seg(s)->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) continue;
      sum += SegmentDuration_StimDecode(1, stim, timing, s);
    }
    best = std::max(best, sum);
  }
  return best;
}

// Unlike the template lengths, this includes continuous segments.
int64_t TotalSweepSamples_StimDecode(int32_t n, TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) best = std::max(best, TemplateLength(n, stim, Child_Stim(stim, c), true));
  return Points(best, Interval(stim));
}

int64_t TotalSeriesSamples_StimDecode(TreeNode stim) {
  int64_t best = 0;
  for (int32_t n = 1; n <= Sweeps(stim); ++n) best = std::max(best, TotalSweepSamples_StimDecode(n, stim));
  return best;
}

// Adds one sweepInterval per gap between sweeps. For example, 3 sweeps of 0.2 s with an interval
// of 1.0 s give 0.6 + 2.0 = 2.6 s.
double TotalSeriesDuration_StimDecode(TreeNode stim) {
  if (stim == nullptr) return 0.0;
  double sum = 0.0;
  for (int32_t n = 1; n <= Sweeps(stim); ++n) sum += SweepTemplateLength_StimDecode(n, stim);
  return sum + Seq(stim)->sweepInterval * std::max(0, Sweeps(stim) - 1);
}

// Looks at every sweep but the last, or sweep 1 when there is only one. For example, 500 samples
// at 1e-4 s give 0.05 s.
double MinSweepInterval_StimDecode(TreeNode stim) {
  if (stim == nullptr) return 0.0;
  int64_t best = 0;
  const int32_t last = std::max(1, Sweeps(stim) - 1);
  for (int32_t n = 1; n <= last; ++n) best = std::max(best, TotalSweepSamples_StimDecode(n, stim));
  return static_cast<double>(best) * Interval(stim);
}

// Time before dataStartSegment on the first channel plus dataStartTime. For example, segments of
// 0.01 and 0.02 s before segment 3, plus 0.005 s, give 0.035. conditioning is set to the
// non-stored part even when the delay returns 0.
double DataDelay_StimDecode(int32_t n, TreeNode stim, double& conditioning) {
  conditioning = 0.0;
  if (stim == nullptr || Seq(stim)->dataStartSegment <= 0 || Count_Stim(stim) == 0) return 0.0;
  const SegmentTimes t = TimesBefore(n, stim, Child_Stim(stim, 1), Seq(stim)->dataStartSegment);
  const double delay = t.start + Seq(stim)->dataStartTime;
  conditioning = t.notStoredBefore;
  // A delay shorter than one sample interval counts as none.
  return delay < Interval(stim) ? 0.0 : delay;
}

int64_t DelaySamples_StimDecode(int32_t n, TreeNode stim) {
  double conditioning = 0.0;
  return Points(DataDelay_StimDecode(n, stim, conditioning), Interval(stim));
}

int64_t MaxDelaySamples_StimDecode(TreeNode stim) {
  int64_t best = 0;
  for (int32_t n = 1; n <= Sweeps(stim); ++n) best = std::max(best, DelaySamples_StimDecode(n, stim));
  return best;
}

// A compression below 1 counts as 1. For example, 0.1 s of stored time at 1e-4 s with compression
// 2 gives 500 points.
int64_t ChannelPoints_StimDecode(int32_t n, TreeNode stim, TreeNode timing, TreeNode channel) {
  if (stim == nullptr || timing == nullptr || channel == nullptr) return 0;
  const int32_t compression = std::max(1, Chan(channel)->compression);
  return Points(StoredTime(n, stim, timing), Interval(stim) * compression);
}

int64_t MaxChannelPoints_StimDecode(TreeNode stim, TreeNode timing, TreeNode channel) {
  int64_t best = ChannelPoints_StimDecode(1, stim, timing, channel);
  // Whether the counts vary is judged on the timing channel, not on the channel being counted.
  const int32_t last = LastSweep(stim, ChannelVaries_StimDecode(stim, timing));
  for (int32_t n = 2; n <= last; ++n) best = std::max(best, ChannelPoints_StimDecode(n, stim, timing, channel));
  return best;
}

double SweepLength_StimDecode(int32_t n, TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) best = std::max(best, ChannelWidth_StimDecode(n, stim, Child_Stim(stim, c)));
  return best;
}

double MaxSweepLength_StimDecode(TreeNode stim) {
  double best = 0.0;
  const int32_t last = LastSweep(stim, SequenceVaries(stim));
  for (int32_t n = 1; n <= last; ++n) best = std::max(best, SweepLength_StimDecode(n, stim));
  return best;
}

int64_t MaxSweepPoints_StimDecode(TreeNode stim) {
  int64_t best = 0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) {
    TreeNode channel = Child_Stim(stim, c);
    // A linkedChannel that names an existing child supplies the timing; otherwise the channel's
    // own timing is used.
    TreeNode link = Child_Stim(stim, Chan(channel)->linkedChannel);
    TreeNode timing = GetChannelTimeSource_StimDecode(link != nullptr ? link : channel);
    best = std::max(best, MaxChannelPoints_StimDecode(stim, timing, channel));
  }
  return best;
}

double ChannelWidth_StimDecode(int32_t n, TreeNode stim, TreeNode channel) {
  if (stim == nullptr || channel == nullptr) return 0.0;
  return StoredTime(n, stim, GetChannelTimeSource_StimDecode(channel));
}

double PageWidth_StimDecode(TreeNode stim) {
  double best = 0.0;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) {
    TreeNode channel = Child_Stim(stim, c);
    const int32_t last = LastSweep(stim, ChannelVaries_StimDecode(stim, channel));
    for (int32_t n = 1; n <= last; ++n) best = std::max(best, ChannelWidth_StimDecode(n, stim, channel));
  }
  return best;
}

// Picks the smallest width in decades from 1 to 10000 that reaches 1000 × interval × the largest
// compression. For example, 5e-3 s with compression 4 wants 20 and gets 100. A null sequence gives
// 1, and anything over 10000 is capped at 10000.
double DefPageWidth_StimDecode(TreeNode stim) {
  if (stim == nullptr) return 1.0;
  int32_t compression = 1;
  const int32_t count = Count_Stim(stim);
  for (int32_t c = 1; c <= count; ++c) compression = std::max(compression, Chan(Child_Stim(stim, c))->compression);
  const double wanted = 1000.0 * Interval(stim) * compression;
  for (double width : {1.0, 10.0, 100.0, 1000.0, 10000.0})
    if (width >= wanted) return width;
  return 10000.0;
}

// Starts from the holding of sweep 1 and widens over each segment's voltages. Every sweep is
// visited when holdLastSeg is set or the voltage steps. Square segments add their amplitudes, sine
// and chirp segments add their amplitude once, and the holding of the last sweep is included at
// the end.
void GetVoltRange_StimDecode(TreeNode stim, TreeNode channel, double x, double& min, double& max) {
  min = max = 0.0;
  if (stim == nullptr || channel == nullptr) return;
  const StimChannelRecord& ch = *Chan(channel);
  min = max = ChannelHolding_StimDecode(1, stim, channel, x);
  bool sine = false, chirp = false;
  double c = 0.0, b = 0.0;
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode segment = Child_Stim(channel, i);
    const StimSegmentRecord& s = *Seg(segment);
    const bool varies = s.voltageSource != Holding_Source && (s.voltageFactor != 1.0 || s.voltageIncrement != 0.0);
    const int32_t last = ch.holdLastSeg || varies ? std::max(1, Sweeps(stim)) : 1;
    for (int32_t n = 1; n <= last; ++n) {
      const double v = SegmentVoltage_StimDecode(n, stim, channel, segment, x);
      min = std::min(min, v);
      max = std::max(max, v);
      if (s.segClass == static_cast<uint8_t>(SegmentClass::Square)) {
        // squareMode 0 or 2 uses squareCycle; other modes treat the whole segment as one cycle.
        const double cycle = ch.squareMode == 0 || ch.squareMode == 2 ? ch.squareCycle : s.duration;
        if (cycle > 0.0) {
          // h is the number of cycles in the segment. For example, 0.1 s at 0.01 s gives 10, and
          // an increment of 0.002 then raises the positive peak by 0.02.
          const double h = static_cast<double>(Round_StimDecode(s.duration / cycle));
          double cc = ch.squarePosAmplitude, bb = ch.squareNegAmplitude;
          // With a negative factor and several sweeps, sweep 2 is also checked, since the base
          // sign alternates.
          const int32_t jLast = s.voltageFactor < 0.0 && Sweeps(stim) > 1 ? 2 : 1;
          for (int32_t j = 1; j <= jLast; ++j) {
            const double l = h * ch.squareIncrement * SegmentBaseSign_StimDecode(j, stim, segment);
            if (l >= 0.0) cc = std::max(cc, ch.squarePosAmplitude + l);
            else bb = ch.squareNegAmplitude + l;
          }
          bb = std::min(bb, ch.squareNegAmplitude);
          min = std::min(min, v - std::fabs(bb));
          max = std::max(max, v + std::fabs(cc));
        }
      }
    }
    if (s.segClass == static_cast<uint8_t>(SegmentClass::Chirp)) chirp = true;
    if (s.segClass == static_cast<uint8_t>(SegmentClass::Sine)) sine = true;
  }
  if (sine) {
    c = ch.sineAmplitude;
    b = -c;
  }
  if (chirp) {
    c = std::max(c, std::fabs(ch.chirpAmplitude));
    b = std::min(b, -std::fabs(ch.chirpAmplitude));
  }
  // Taking the max keeps a negative amplitude from shrinking the range.
  max = std::max(max, max + c);
  min = std::min(min, min + b);
  const double last = ChannelHolding_StimDecode(std::max(1, Sweeps(stim)), stim, channel, x);
  min = std::min(min, last);
  max = std::max(max, last);
}

// Takes each non-holding segment's voltage relative to the holding, scales it by leakSize and
// shifts it by the leak holding. With no such segment, min and max both equal the leak holding.
void GetLeakRange_StimDecode(TreeNode stim, TreeNode channel, double& min, double& max) {
  min = max = 0.0;
  if (stim == nullptr || channel == nullptr) return;
  const StimChannelRecord& ch = *Chan(channel);
  bool any = false;
  double lo = ch.holding, hi = ch.holding;
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode segment = Child_Stim(channel, i);
    const StimSegmentRecord& s = *Seg(segment);
    if (s.voltageSource == Holding_Source) continue;
    const bool varies = s.voltageFactor != 1.0 || s.voltageIncrement != 0.0;
    const int32_t last = varies ? std::max(1, Sweeps(stim)) : 1;
    for (int32_t n = 1; n <= last; ++n) {
      const double v = SegmentVoltage_StimDecode(n, stim, channel, segment, ch.holding);
      if (!any) lo = hi = v;
      any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // With leakHoldMode 1 the leak holding is an offset from the holding; otherwise it is absolute.
  const double j = ch.leakHoldMode == 1 ? ch.holding + ch.leakHolding : ch.leakHolding;
  double a = (hi - ch.holding) * ch.leakSize;
  double b = (lo - ch.holding) * ch.leakSize;
  // Alternating leaks make the range symmetric. For example, holding −0.07, segment −0.01 and
  // leakSize −0.25 give −0.015; alternating widens this to ±0.015 around the leak holding.
  if (ch.leakAlternate && Seq(stim)->numberLeaks > 1) {
    a = std::max(a, -b);
    b = std::min(b, -a);
  }
  min = std::min(a, b) + j;
  max = std::max(a, b) + j;
}

// count carries a sample limit in (0 or less means none) and the segment's sample count out. first
// counts the stored samples after the data delay in segments 1 to k−1. For example, at 1e-4 s with
// stored segments of 0.01 and 0.02 s and k = 2, first is 100 and count is 200; a limit of 250
// clips count to 150.
int64_t SegmentPoints_StimDecode(int32_t n, TreeNode stim, TreeNode channel, double interval, int32_t k,
                                 int64_t& first, int64_t& count) {
  const int64_t limit = count;
  first = 0;
  count = 0;
  if (stim == nullptr || channel == nullptr || !(interval > 0.0)) return 0;
  // Segments before the data start segment hold no samples.
  if (k < Seq(stim)->dataStartSegment) return 0;
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  double conditioning = 0.0;
  const double t0 = DataDelay_StimDecode(n, stim, conditioning);
  double start = 0.0, storedBefore = 0.0, counted = 0.0;
  for (int32_t i = 1; i <= k; ++i) {
    TreeNode s = Child_Stim(timing, i);
    if (s == nullptr) return 0;
    const double d = SegmentInTemplate_StimDecode(n, stim, s) ? SegmentDuration_StimDecode(n, stim, timing, s) : 0.0;
    const double end = start + d;
    const double part = SegmentStored_StimDecode(s) && end > t0 ? end - std::max(start, t0) : 0.0;
    start = end;
    if (i < k) {
      storedBefore += part;
      // Once the earlier segments fill the limit, segment k has no room left.
      if (limit > 0 && Round_StimDecode(storedBefore / interval) >= limit) return 0;
    } else {
      counted = part;
    }
  }
  first = Round_StimDecode(storedBefore / interval);
  count = Round_StimDecode(counted / interval);
  if (limit > 0 && first + count > limit) count = std::max<int64_t>(0, limit - first);
  return count;
}

// Unlike SegmentPoints_StimDecode, this counts all in-template time before k, stored or not, from
// the data delay, at the sequence interval. For example, start 0.01 s, delay 0.015 s, duration
// 0.02 s at 1e-3 s give first −5 and count 20, which clips to 0 and 15.
void SegmentSamples_StimDecode(int32_t n, TreeNode stim, TreeNode channel, int32_t k, int64_t& first, int64_t& count) {
  first = count = 0;
  if (stim == nullptr || channel == nullptr || !(Interval(stim) > 0.0)) return;
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  double conditioning = 0.0;
  const double t0 = DataDelay_StimDecode(n, stim, conditioning);
  double start = 0.0;
  for (int32_t i = 1; i < k; ++i) {
    TreeNode s = Child_Stim(timing, i);
    if (s == nullptr) return;
    if (SegmentInTemplate_StimDecode(n, stim, s)) start += SegmentDuration_StimDecode(n, stim, timing, s);
  }
  TreeNode s = Child_Stim(timing, k);
  if (s == nullptr || !SegmentInTemplate_StimDecode(n, stim, s)) return;
  first = Round_StimDecode((start - t0) / Interval(stim));
  count = Round_StimDecode(SegmentDuration_StimDecode(n, stim, timing, s) / Interval(stim));
  if (first < 0) {
    count = std::max<int64_t>(0, count + first);
    first = 0;
  }
}

void SegmentLength_StimDecode(int32_t n, TreeNode stim, TreeNode channel, double interval, int32_t k,
                              int64_t& points, double& seconds) {
  int64_t first = 0, count = 0;
  // count is 0 going in, so no limit applies.
  SegmentPoints_StimDecode(n, stim, channel, interval, k, first, count);
  points = std::max<int64_t>(0, count);
  seconds = static_cast<double>(points) * (interval > 0.0 ? interval : 0.0);
}

// The slope of each ramp in each sweep is (its voltage − the previous level) / its duration, with
// the sweep's holding as the previous level for segment 1. For example, −0.08 to 0.04 V in 0.1 s
// gives 1.2 V/s. Without ramps, both are 0.
void GetScanrateRange_StimDecode(TreeNode stim, TreeNode channel, double x, double& min, double& max) {
  min = max = 0.0;
  if (stim == nullptr || channel == nullptr) return;
  bool any = false;
  const int32_t count = Count_Stim(channel);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode segment = Child_Stim(channel, i);
    const StimSegmentRecord& s = *Seg(segment);
    if (s.segClass != static_cast<uint8_t>(SegmentClass::Ramp)) continue;
    const bool varies = s.voltageFactor != 1.0 || s.voltageIncrement != 0.0 || s.durationFactor != 1.0 ||
                        s.durationIncrement != 0.0;
    const int32_t last = varies || Chan(channel)->holdLastSeg ? std::max(1, Sweeps(stim)) : 1;
    for (int32_t n = 1; n <= last; ++n) {
      const double d = SegmentDuration_StimDecode(n, stim, channel, segment);
      // Zero and NaN durations are skipped so that no division by them enters the range.
      if (!(d > 0.0)) continue;
      const double previous = i == 1 ? ChannelHolding_StimDecode(n, stim, channel, x)
                                     : SegmentVoltage_StimDecode(n, stim, channel, Child_Stim(channel, i - 1), x);
      const double slope = (SegmentVoltage_StimDecode(n, stim, channel, segment, x) - previous) / d;
      if (!any) min = max = slope;
      any = true;
      min = std::min(min, slope);
      max = std::max(max, slope);
    }
  }
}

TreeNode GetTraceADSource_StimDecode(const PulsedTrace& trace, TreeNode stim) {
  return stim == nullptr ? nullptr : Child_Stim(stim, trace.adChannel);
}

TreeNode GetChannelDASource_StimDecode(TreeNode channel, TreeNode stim) {
  if (channel == nullptr || stim == nullptr) return nullptr;
  // Follows linkedChannel once, and a second time when the first link is a computed input.
  TreeNode link = Child_Stim(stim, Chan(channel)->linkedChannel);
  // A lock-in or chirp trace is computed from a channel that has its own link.
  if (link != nullptr && Chan(link)->adcInputKind == static_cast<uint8_t>(AdcInputKind::Computed))
    link = Child_Stim(stim, Chan(link)->linkedChannel);
  return link;
}

TreeNode GetTraceDASource_StimDecode(const PulsedTrace& trace, TreeNode stim) {
  if (stim == nullptr) return nullptr;
  TreeNode channel = Child_Stim(stim, trace.daChannel);
  if (channel != nullptr && Chan(channel)->adcInputKind == static_cast<uint8_t>(AdcInputKind::Computed))
    channel = Child_Stim(stim, Chan(channel)->linkedChannel);
  return channel;
}

namespace {

// The units of the channel's traces: a stimulus-scaled current-clamp
// channel's values are 1e9 times those.
double InTraceUnits(const StimChannelRecord& c, double v) {
  const bool currentClamp = c.amplMode == 2 && c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog) &&
                            (c.stimFlags & StimScale_StimFlags) != 0;
  return currentClamp ? v * 1e-9 : v;
}

}  // namespace

// Finds segment k whose sample range [first, first+points) holds index, at the trace's x interval.
// t is the time within that segment. For example, first 100, points 200, index 150, dx 1e-4 and
// duration 0.02 give t = 0.005. It returns false with a NaN amplitude when no segment holds the
// index.
bool IndexToAmplitude_StimDecode(const PulsedTrace& trace, TreeNode stim, int32_t n, int64_t index, double& amplitude,
                                 StrVar unit) {
  amplitude = std::nan("");
  Clear_Strings(unit);
  TreeNode channel = GetTraceDASource_StimDecode(trace, stim);
  if (channel == nullptr || Chan(channel)->stimOutputKind == 0) return false;
  const StimChannelRecord& c = *Chan(channel);
  // The unit is set before the interval and index checks, so it is filled even when false is
  // returned.
  Assign_Strings(unit, c.dacUnit);
  const double dx = trace.xInterval;
  if (!(dx > 0.0)) return false;
  const int32_t count = Count_Stim(channel);
  for (int32_t k = 1; k <= count; ++k) {
    int64_t first = 0, points = 0;
    SegmentPoints_StimDecode(n, stim, channel, dx, k, first, points);
    if (points <= 0 || index < first || index >= first + points) continue;
    TreeNode segment = Child_Stim(channel, k);
    const StimSegmentRecord& s = *Seg(segment);
    double v = SegmentVoltage_StimDecode(n, stim, channel, segment, c.holding);
    const double duration = SegmentDuration_StimDecode(n, stim, GetChannelTimeSource_StimDecode(channel),
                                                       Child_Stim(GetChannelTimeSource_StimDecode(channel), k));
    const double t = duration - dx * static_cast<double>(first + points - index);
    const int32_t sign = SegmentBaseSign_StimDecode(n, stim, segment);
    if (s.segClass == static_cast<uint8_t>(SegmentClass::Square)) {
      const int64_t p = Round_StimDecode(c.squareCycle / dx);
      if (p > 0) {
        // q counts whole cycles elapsed and r the sample within the cycle. For example, p = 100
        // and t/dx = 250 give q = 2 and r = 50; with squareDurationFactor 0.5 the sample is low.
        const int64_t q = Round_StimDecode(std::trunc(t / dx)) / p;
        const int64_t r = Round_StimDecode(t / dx) % p;
        v += static_cast<double>(q) * sign * c.squareIncrement;
        const bool high = c.squareDurationFactor >= 1.0 || r < Round_StimDecode(static_cast<double>(p) * c.squareDurationFactor);
        v += sign * (high ? c.squarePosAmplitude : c.squareNegAmplitude);
      }
    } else if (s.segClass == static_cast<uint8_t>(SegmentClass::Sine)) {
      const int64_t p = Round_StimDecode(c.sineCycle / dx);
      if (p > 0)
        v += c.sineAmplitude * std::sin(2.0 * M_PI * static_cast<double>(Round_StimDecode(t / dx) % p) / static_cast<double>(p));
    } else if (s.segClass == static_cast<uint8_t>(SegmentClass::Ramp) && duration > 0.0) {
      const double previous = k > 1 ? SegmentVoltage_StimDecode(n, stim, channel, Child_Stim(channel, k - 1), c.holding) : 0.0;
      // Interpolates linearly from the previous segment's voltage, or from 0 for segment 1, up to
      // this segment's voltage.
      v = previous + t / duration * (v - previous);
    }
    amplitude = InTraceUnits(c, v);
    return true;
  }
  return false;
}

double SegmentAmplitude_StimDecode(TreeNode sweep, const PulsedTrace& trace, TreeNode stim, int32_t segment) {
  TreeNode channel = GetTraceDASource_StimDecode(trace, stim);
  if (channel == nullptr) return 0.0;
  const StimChannelRecord& c = *Chan(channel);
  double holding = c.holding;
  const bool analog = c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog);
  // For analog output on DAC 0 to 15, the sweep's stored holding replaces the channel's own.
  if (sweep != nullptr && analog && c.dacChannel >= 0 && c.dacChannel <= 15)
    holding = static_cast<const PulsedSweep*>(sweep)->daHoldings[c.dacChannel];
  return SegmentAmplitude_StimDecode(sweep, trace, stim, segment, holding);
}

double SegmentAmplitude_StimDecode(TreeNode sweep, const PulsedTrace& trace, TreeNode stim, int32_t segment,
                                   double holding) {
  TreeNode channel = GetTraceDASource_StimDecode(trace, stim);
  TreeNode node = channel != nullptr && segment >= 1 ? Child_Stim(channel, segment) : nullptr;
  if (node == nullptr) return 0.0;
  // segment is 1-based. Without a sweep node, sweep 1 is used.
  const int32_t n = sweep != nullptr ? static_cast<const PulsedSweep*>(sweep)->sweepCount : 1;
  return InTraceUnits(*Chan(channel), SegmentVoltage_StimDecode(n, stim, channel, node, holding));
}

double OldTraceHolding_StimDecode(const PulsedTrace& trace, int32_t n, TreeNode stim) {
  TreeNode channel = GetTraceDASource_StimDecode(trace, stim);
  if (channel == nullptr) return 0.0;
  const StimChannelRecord& c = *Chan(channel);
  return InTraceUnits(c, ChannelHolding_StimDecode(n, stim, channel, c.holding));
}

// 1 / (interval × factor), or 0 when the product is 0. For example, 1e-4 × 5 gives 2000.
double SampleIntervalToBandwidth_StimDecode(double interval, double factor) {
  const double p = interval * factor;
  return p == 0.0 ? 0.0 : 1.0 / p;
}

// The same reciprocal taken the other way: 2000 × 5 gives 1e-4.
double BandwidthToSampleInterval_StimDecode(double bandwidth, double factor) {
  const double p = bandwidth * factor;
  return p == 0.0 ? 0.0 : 1.0 / p;
}
