/*
 * Holds the global calibration record and C-fast table, fills a record with defaults, turns
 * physical values into a DAC word plus switch code through the two kinds of linearisation table,
 * and maps a record to and from its stored image. Reading and writing the image both go through
 * one Codec whose Record walks a single list of offsets, so the two directions share one layout.
 * The linearise functions update Index, DacValue and SwitchValue in the table they are given, so
 * each call starts from the segment the previous call left.
 */
#include "y5/Y5Scale.h"

#include "y5/ByteFields.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

Y5Scale Scale_Y5Scale;
Y5CFastTable CFastTable_Y5Auto = {};
bool ScaleFileLoaded_Y5Init = false;
bool CFastFileLoaded_Y5Init = false;

namespace {

// The double just above 4095: the tables' largest DAC value.
const double kMax12 = std::nextafter(4095.0, 5000.0);

// Clears the table, then gives segment i the switch code i and the offset step * i; Min stays 0.
// For CSlowLin (step 2048), segment 3 subtracts 6144.
void DefaultAdd(AddLinType& t, uint16_t last, double max, double step) {
  t = AddLinType{};
  t.Last = last;
  t.Max = max;
  for (int32_t i = 0; i < 32; ++i) {
    t.Switches[i] = static_cast<uint16_t>(i);
    t.Add[i] = step * i;
  }
}

// Min is fixed at 3000 and Max at kMax12 for every multiplicative default; switch and factor
// entries past the given lists stay zero.
void DefaultMul(MulLinType& t, uint16_t last, std::initializer_list<uint16_t> switches,
                std::initializer_list<double> factors) {
  t = MulLinType{};
  t.Last = last;
  t.Max = kMax12;
  t.Min = 3000;
  int32_t i = 0;
  for (uint16_t s : switches) t.Switches[i++] = s;
  i = 0;
  for (double f : factors) t.Factor[i++] = f;
}

// A table read from a damaged file may hold any Max: the DAC word stays
// within what a 16-bit register can take.
double DacRange(double d) {
  // The negated test also sends NaN to 0, which a plain d < 0 would let through.
  if (!(d >= 0)) return 0;
  return d > 65535.0 ? 65535.0 : d;
}

// Offsets of the stored image.
constexpr int32_t kRangeAt = 0, kRangeSize = 24;
// The blocks follow each other without gaps: three 24-byte ranges end at 72, and so on up to
// RefGainTrimDac, whose two bytes end the 1436-byte image. The older 1322-byte image ends right
// after ReserveLin, and the 1370-byte image right after ExternalZeroOffsets.
constexpr int32_t kInjectionCapAt = 72, kCSlowRangeCapAt = 88, kCCRangeStimScaleAt = 104;
constexpr int32_t kF2VarAt = 112, kF2VarSize = 10, kCFastTausAt = 132;
constexpr int32_t kFactorsAt = 196;  // kCFastAmp .. StimDacGain, eleven real32
constexpr int32_t kF2OffsetImonAt = 240, kMuxAmpOffsetAt = 242, kMuxAmpGainAt = 246;
constexpr int32_t kCSlowLinAt = 250, kGSeriesLinAt = 458, kCFast1LinAt = 570, kCFast2LinAt = 778;
constexpr int32_t kRsCompLinAt = 986, kGLeakLinAt = 1098, kReserveLinAt = 1210;
constexpr int32_t kVCStimDacOffsetAt = 1322, kMuxAdcOffsetAt = 1328, kBoardVersionAt = 1330;
constexpr int32_t kCalibAdBoardAt = 1331, kSerialAt = 1332, kExtGainAt = 1338, kExtZeroAt = 1358;
constexpr int32_t kVmonGainAt = 1370, kF1BandwidthsAt = 1374, kF2CalibKindAt = 1390, kVrefX2CalibratedAt = 1391;
constexpr int32_t kVmonOffsetAt = 1394, kCalibDateAt = 1398, kF2OffsetVmonAt = 1414, kTagAt = 1418;
constexpr int32_t kRefGainTrimAt = 1434;
// The four entries of each array lie apart in the image, so each index has its own offset instead
// of a stride.
constexpr int32_t kCCStimDacOffsetAt[4] = {1324, 1326, 1356, 1416};
constexpr int32_t kCCOffsetDacAt[4] = {1350, 1352, 1354, 1392};

// One direction of the codec: reading fills the record, writing fills the
// image; the same table of offsets serves both.
struct Codec {
  ByteFields f;
  // True when the image is decoded into the record, false when the record is encoded into the
  // image.
  bool reading;

  void U16(int32_t at, uint16_t& v) {
    if (reading) v = f.Get<uint16_t>(at); else f.Put<uint16_t>(at, v);
  }
  void I16(int32_t at, int16_t& v) {
    if (reading) v = f.Get<int16_t>(at); else f.Put<int16_t>(at, v);
  }
  void R32(int32_t at, double& v) {
    if (reading) v = f.Real32(at); else f.PutReal32(at, v);
  }
  void Byte(int32_t at, uint8_t& v) {
    if (reading) v = f.Get<uint8_t>(at); else f.Put<uint8_t>(at, v);
  }
  // Char and Bool go through Byte so one byte carries them both ways; Bool writes 1 or 0 and reads
  // any nonzero byte as true.
  void Char(int32_t at, char& v) {
    uint8_t b = static_cast<uint8_t>(v);
    Byte(at, b);
    v = static_cast<char>(b);
  }
  void Bool(int32_t at, bool& v) {
    uint8_t b = v ? 1 : 0;
    Byte(at, b);
    v = b != 0;
  }
  void Text(int32_t at, char* text, int32_t count) {
    if (reading) f.GetText(at, text, count); else f.PutText(at, text, count);
  }
  // 208 bytes: Last, Index, 32 switch codes, Max, Min, 32 offsets, DacValue, SwitchValue (4 + 64 +
  // 8 + 128 + 4), which is the distance from kCSlowLinAt 250 to kGSeriesLinAt 458.
  void Add(int32_t at, AddLinType& t) {
    U16(at, t.Last);
    U16(at + 2, t.Index);
    for (int32_t i = 0; i < 32; ++i) U16(at + 4 + 2 * i, t.Switches[i]);
    R32(at + 68, t.Max);
    R32(at + 72, t.Min);
    for (int32_t i = 0; i < 32; ++i) R32(at + 76 + 4 * i, t.Add[i]);
    U16(at + 204, t.DacValue);
    U16(at + 206, t.SwitchValue);
  }
  // 112 bytes with 16 switch codes and factors (4 + 32 + 8 + 64 + 4), the distance from
  // kGSeriesLinAt 458 to kCFast1LinAt 570.
  void Mul(int32_t at, MulLinType& t) {
    U16(at, t.Last);
    U16(at + 2, t.Index);
    for (int32_t i = 0; i < 16; ++i) U16(at + 4 + 2 * i, t.Switches[i]);
    R32(at + 36, t.Max);
    R32(at + 40, t.Min);
    for (int32_t i = 0; i < 16; ++i) R32(at + 44 + 4 * i, t.Factor[i]);
    U16(at + 108, t.DacValue);
    U16(at + 110, t.SwitchValue);
  }

  // Takes a mutable record in both directions because every field helper takes a reference; when
  // writing it only reads from it.
  void Record(Y5Scale& s, bool withDate) {
    for (int32_t r = 0; r < 3; ++r) {
      Y5ScaleRange& g = s.Range[r];
      const int32_t at = kRangeAt + r * kRangeSize;
      U16(at, g.RangeSwitches);
      U16(at + 2, g.ProbeResistor);
      U16(at + 4, g.ProbeOffsetDac);
      U16(at + 6, g.TFastDac1);
      U16(at + 8, g.TFastDac2);
      U16(at + 10, g.TSlowDac1);
      U16(at + 12, g.TSlowDac2);
      U16(at + 14, g.HFCompSwitches);
      U16(at + 16, g.HFCompDac);
      U16(at + 18, g.GainTrimDac);
      R32(at + 20, g.RangeGain);
    }
    for (int32_t i = 0; i < 4; ++i) R32(kInjectionCapAt + 4 * i, s.InjectionCap[i]);
    for (int32_t i = 0; i < 4; ++i) R32(kCSlowRangeCapAt + 4 * i, s.CSlowRangeCap[i]);
    for (int32_t i = 0; i < 2; ++i) R32(kCCRangeStimScaleAt + 4 * i, s.CCRangeStimScale[i]);
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t at = kF2VarAt + i * kF2VarSize;
      Bool(at, s.F2Var[i].Flag);
      R32(at + 2, s.F2Var[i].kSection1);
      R32(at + 6, s.F2Var[i].kSection2);
    }
    for (int32_t i = 0; i < 16; ++i) R32(kCFastTausAt + 4 * i, s.CFastTaus[i]);
    // The order of this list is the order in the image: kCFastAmp at 196 through StimDacGain at
    // 236.
    double* factors[] = {&s.kCFastAmp, &s.kCSlow,      &s.kGSeries,   &s.kRs,       &s.kRsFraction, &s.kGLeak,
                         &s.kStimScale, &s.bStimScale, &s.kVpOffset, &s.bVpOffset, &s.StimDacGain};
    for (int32_t i = 0; i < 11; ++i) R32(kFactorsAt + 4 * i, *factors[i]);
    U16(kF2OffsetImonAt, s.F2OffsetDacImon);
    R32(kMuxAmpOffsetAt, s.MuxAmpOffset);
    R32(kMuxAmpGainAt, s.MuxAmpGain);
    Add(kCSlowLinAt, s.CSlowLin);
    Mul(kGSeriesLinAt, s.GSeriesLin);
    Add(kCFast1LinAt, s.CFast1Lin);
    Add(kCFast2LinAt, s.CFast2Lin);
    Mul(kRsCompLinAt, s.RsCompLin);
    Mul(kGLeakLinAt, s.GLeakLin);
    Mul(kReserveLinAt, s.ReserveLin);
    I16(kVCStimDacOffsetAt, s.VCStimDacOffset);
    for (int32_t i = 0; i < 4; ++i) I16(kCCStimDacOffsetAt[i], s.CCStimDacOffset[i]);
    I16(kMuxAdcOffsetAt, s.MuxAdcOffset);
    Char(kBoardVersionAt, s.BoardVersion);
    Byte(kCalibAdBoardAt, s.CalibAdBoard);
    Text(kSerialAt, s.SerialNumber, 6);
    // Six stored characters fill SerialNumber[0..5]; byte 6 ends the string.
    if (reading) s.SerialNumber[6] = 0;
    for (int32_t i = 0; i < 3; ++i) R32(kExtGainAt + 4 * i, s.ExternalGainFactors[i]);
    for (int32_t i = 0; i < 4; ++i) U16(kCCOffsetDacAt[i], s.CCOffsetDac[i]);
    for (int32_t i = 0; i < 3; ++i) R32(kExtZeroAt + 4 * i, s.ExternalZeroOffsets[i]);
    R32(kVmonGainAt, s.VmonGain);
    for (int32_t i = 0; i < 4; ++i) R32(kF1BandwidthsAt + 4 * i, s.F1Bandwidths[i]);
    Byte(kF2CalibKindAt, s.F2CalibKind);
    Bool(kVrefX2CalibratedAt, s.VrefX2Calibrated);
    R32(kVmonOffsetAt, s.VmonOffset);
    // Without withDate the record's CalibDate is left as it was when reading, and the image bytes
    // at 1398 are left untouched when writing.
    if (withDate) Text(kCalibDateAt, s.CalibDate, 16);
    U16(kF2OffsetVmonAt, s.F2OffsetDacVmon);
    Text(kTagAt, s.Tag, 16);
    I16(kRefGainTrimAt, s.RefGainTrimDac);
  }
};

}  // namespace

// Resets the whole record except ReserveLin, which is saved first and put back after the reset.
void DefaultScale_Y5Scale(Y5Scale& s) {
  const MulLinType reserve = s.ReserveLin;
  s = Y5Scale{};
  s.ReserveLin = reserve;
  const uint16_t switches[3] = {0, 0, 2}, resistors[3] = {0, 2, 3}, hfSwitches[3] = {0, 1, 2};
  const uint16_t hfDacs[3] = {4095, 475, 1024}, trims[3] = {3055, 619, 1480};
  const double gains[3] = {5e6, 5e8, 5e10};
  for (int32_t r = 0; r < 3; ++r) {
    Y5ScaleRange& g = s.Range[r];
    g.RangeSwitches = switches[r];
    g.ProbeResistor = resistors[r];
    g.ProbeOffsetDac = 2048;
    g.TFastDac1 = 255;
    g.TFastDac2 = 128;
    g.TSlowDac1 = 255;
    g.TSlowDac2 = 128;
    g.HFCompSwitches = hfSwitches[r];
    g.HFCompDac = hfDacs[r];
    g.GainTrimDac = trims[r];
    g.RangeGain = gains[r];
  }
  const double caps[4] = {0, 3e-13, 1e-12, 1e-11}, rangeCaps[4] = {0, 3e-12, 1e-11, 1e-10};
  for (int32_t i = 0; i < 4; ++i) {
    s.InjectionCap[i] = caps[i];
    s.CSlowRangeCap[i] = rangeCaps[i];
  }
  s.CCRangeStimScale[0] = 1.000000000000001e-09;
  s.CCRangeStimScale[1] = 1e-08;
  s.F2Var[0] = {false, 0.01417, 0.01589};
  s.F2Var[1] = {true, 0.01, 0.01};
  // Taus rise in equal steps: index 0 gets about 0.5e-6, index 15 about 8e-6.
  for (int32_t i = 0; i < 16; ++i) s.CFastTaus[i] = (i + 1) * 5.000000000000001e-07;
  s.kCFastAmp = 170.667;
  s.kCSlow = 10000;
  s.kGSeries = 0.41;
  s.kRs = 20500;
  s.kRsFraction = 171.85;
  s.kGLeak = 409.6;
  s.kStimScale = -10;
  s.bStimScale = 128;
  s.kVpOffset = 10240;
  s.bVpOffset = 2048;
  s.StimDacGain = 0.1;
  s.F2OffsetDacImon = 26;
  s.F2OffsetDacVmon = 26;
  s.MuxAmpOffset = 0;
  s.MuxAmpGain = 1.0;
  // CSlowLin uses all 32 segments; CFast1Lin and CFast2Lin stop at segments 7 and 15, with DAC
  // words up to 255.
  DefaultAdd(s.CSlowLin, 31, kMax12, 2048);
  DefaultAdd(s.CFast1Lin, 7, 255, 200);
  DefaultAdd(s.CFast2Lin, 15, 255, 200);
  // Segment i of GSeriesLin sets switch code {7, 3, 1, 0}[i] and scales by {0.3, 1, 10, 100}[i];
  // RsCompLin and GLeakLin have two segments.
  DefaultMul(s.GSeriesLin, 3, {7, 3, 1, 0}, {0.3, 1, 10, 100});
  DefaultMul(s.RsCompLin, 1, {0, 1}, {1, 10});
  DefaultMul(s.GLeakLin, 1, {0, 1}, {1, 10});
  for (double& g : s.ExternalGainFactors) g = 1.0;
  for (uint16_t& d : s.CCOffsetDac) d = 2048;
  s.VmonGain = 0.01;
  s.RefGainTrimDac = 2550;
}

// Clears the loaded flag before the global record goes back to defaults.
void LoadDefaults_Y5Scale() {
  ScaleFileLoaded_Y5Init = false;
  DefaultScale_Y5Scale(Scale_Y5Scale);
}

void SetSerialNumber_Y5Scale(Y5Scale& record, const char* serial) {
  // Zeroing all eight bytes first removes any longer earlier serial; copying at most seven keeps
  // byte 7 zero.
  std::memset(record.SerialNumber, 0, sizeof record.SerialNumber);
  std::memcpy(record.SerialNumber, serial, strnlen(serial, sizeof record.SerialNumber - 1));
}

// Last and Index are clamped first because a table read from an image may hold any value, and both
// index the 32-entry arrays. Trace with the CSlowLin defaults (Add = 2048 * i, Max ~4095, Min 0)
// from Index 0: a = 5000 exceeds Max, so Index rises to 1 and the DAC word is 2952. A later a =
// 3000 leaves 952 on segment 1, neither above Max nor below Min, so the segment is kept although
// segment 0 would fit.
void AddLinearize_Y5Scale(double& value, double factor, AddLinType& t) {
  if (t.Last > 31) t.Last = 31;
  if (t.Index > t.Last) t.Index = t.Last;
  const double a = value * factor;
  if (a - t.Add[t.Index] > t.Max) {
    while (a - t.Add[t.Index] > t.Max && t.Index < t.Last) ++t.Index;
  } else {
    while (t.Min > a - t.Add[t.Index] && t.Index > 0) --t.Index;
    while (a - t.Add[t.Index] > t.Max && t.Index < t.Last) ++t.Index;
  }
  double d = a - t.Add[t.Index];
  // The top segment can still leave more than Max, and segment 0 can leave a negative rest; both
  // are clamped to the DAC range.
  if (d > t.Max) d = t.Max; else if (d < 0) d = 0;
  d = DacRange(d);
  t.DacValue = static_cast<uint16_t>(std::round(d));
  t.SwitchValue = t.Switches[t.Index];
  // The value is rewritten to what the chosen offset and DAC word really give; a factor of 0
  // yields 0.
  value = factor != 0 ? (t.Add[t.Index] + t.DacValue) / factor : 0;
}

// Segment i divides the value by Factor[i]. Moving down looks at the segment below: it steps down
// while even that segment gives less than Min. With the GSeriesLin defaults from Index 3 and a =
// 2000: segment 2 gives 200 and segment 1 gives 2000, both under 3000, so Index falls to 1;
// segment 0 would give 6667, so it stops there with DAC word 2000 and switch code 3.
void MulLinearize_Y5Scale(double& value, double factor, MulLinType& t) {
  if (t.Last > 15) t.Last = 15;
  if (t.Index > t.Last) t.Index = t.Last;
  const double a = value * factor;
  // A table factor of 0 (a cleared table) gives no segment to divide by.
  auto scaled = [&](int32_t i) { return t.Factor[i] != 0 ? a / t.Factor[i] : 0.0; };
  if (scaled(t.Index) > t.Max) {
    while (scaled(t.Index) > t.Max && t.Index < t.Last) ++t.Index;
  } else {
    while (t.Index > 0 && t.Min > scaled(t.Index - 1)) --t.Index;
    while (scaled(t.Index) > t.Max && t.Index < t.Last) ++t.Index;
  }
  double d = scaled(t.Index);
  // Anything under 0.5 would round to 0 anyway; floor(d + 0.5) rounds halves up.
  if (d > t.Max) d = t.Max; else if (d < 0.5) d = 0;
  d = DacRange(d);
  t.DacValue = static_cast<uint16_t>(std::floor(d + 0.5));
  t.SwitchValue = t.Switches[t.Index];
  // The value becomes what the DAC word and segment factor give, divided back by the caller's
  // factor.
  value = factor != 0 ? t.DacValue * t.Factor[t.Index] / factor : 0;
}

// The Codec is built in reading mode, in which Record only calls the getters on the image.
void ReadScaleImage_Y5ScaleFiles(const uint8_t* image, int32_t size, bool swapped, bool fixUp, bool withDate,
                                 Y5Scale& record) {
  Codec c{{const_cast<uint8_t*>(image), size, swapped}, true};
  c.Record(record, withDate);
  if (!fixUp) return;
  // With fixUp, fields that older images leave zero get working values. A 1370-byte image holds
  // CCOffsetDac[1] and [2] (1352, 1354) but not [3] at 1392, which reads zero and becomes 2048; a
  // VmonGain of 0 or 1 becomes the default 0.01.
  if (record.VmonGain == 0.0 || record.VmonGain == 1.0) record.VmonGain = 0.01;
  if (record.CCOffsetDac[1] == 0 && record.CCOffsetDac[2] == 0) record.CCOffsetDac[1] = record.CCOffsetDac[2] = 2048;
  if (record.CCOffsetDac[3] == 0) record.CCOffsetDac[3] = 2048;
}

void WriteScaleImage_Y5ScaleFiles(const Y5Scale& record, bool withDate, uint8_t* image) {
  // Record needs a mutable record, hence the local copy of a const input.
  Y5Scale copy = record;
  // The image is written in the native byte order and must have room for kImageSize_Y5Scale bytes.
  Codec c{{image, kImageSize_Y5Scale, false}, false};
  c.Record(copy, withDate);
}
