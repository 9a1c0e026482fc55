/*
 * Keeps the program's time as a double of local wall-clock seconds since 1990-01-01 00:00, and
 * converts such values to text and back. GetTime_RealTime adds ElapsedSeconds to a base taken once
 * from the system clock; Resync_RealTime shifts that base, and GetTimeDiff_RealTime measures the
 * gap. Formatting splits a value into calendar fields with the civil-day conversions and writes
 * them at fixed positions, while parsing reads digit fields and rebuilds the seconds. The last
 * group of functions counts seconds from 1904 through localtime and mktime.
 */
#include "base/RealTime.h"

#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "base/SysClock.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// Subtracted from a Unix reading to count from 1990 instead of 1970.
constexpr double kUnixTo1990 = 631152000.0;
constexpr double k1904ToUnix = 2082844800.0;
constexpr int64_t kMsPerDay = 86400000;
// The day length the time-of-day procedure has always used; it keeps exact
// multiples of a day just below the day boundary.
constexpr double kDayForSecSinceMidnight = 86400.00000000001;
// Beyond about 300000 years a value names no date worth writing, and its
// milliseconds would not fit 64 bits.
constexpr double kLargestDated = 1e13;

// Atomic, so that Resync_RealTime can add to it while other threads read it.
std::atomic<double> timeBase{0.0};
std::once_flag baseOnce;

// Rounds toward negative infinity: FloorDiv(-1, 86400000) is -1 where plain division gives 0, so
// an instant before 1990 falls on the day before.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day ends the year. Check: 1970, 1, 1 gives y 1969,
  // era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil on the same March-based year; January and February take back the
// year subtracted there.
void CivilFromDays(int64_t z, int64_t& y, int32_t& m, int32_t& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

const int64_t kDays1990 = DaysFromCivil(1990, 1, 1);

// Zone offset in seconds east of UTC at the given Unix time.
long ZoneOffsetAt(time_t t) {
  // Calling tzset each time picks up a changed zone. tm_gmtoff includes daylight saving, and a
  // failed conversion gives offset 0.
  tzset();
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// The system clock as TimeSeconds: Unix time plus the zone offset, from 1990.
// Kept in 64-bit arithmetic throughout, so nothing wraps after 2038 or 2058.
double ClockReading() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 +
         static_cast<double>(ZoneOffsetAt(now.tv_sec)) - kUnixTo1990;
}

void EnsureBase() {
  // Only the first caller sets the base; later calls return at once.
  std::call_once(baseOnce, [] { timeBase.store(ClockReading() - ElapsedSeconds()); });
}

// The calendar fields of x, read as local wall-clock seconds since
// 1990-01-01 00:00 and rounded to the millisecond once, so that the date and
// the time of day always agree.
struct Fields {
  int64_t year;
  int32_t month, day, hour, minute, second, ms;
};

// Example: x = −0.6 gives ms −600, day −1 and msOfDay 86399400, which is 1989-12-31 23:59:59.400.
// x = −0.0004 rounds to 0 and stays on 1990-01-01.
bool FieldsOf(double x, Fields& f) {
  if (!std::isfinite(x) || std::fabs(x) > kLargestDated) return false;
  const auto ms = static_cast<int64_t>(std::floor(x * 1000.0 + 0.5));
  const int64_t days = FloorDiv(ms, kMsPerDay);
  const int64_t msOfDay = ms - days * kMsPerDay;
  CivilFromDays(days + kDays1990, f.year, f.month, f.day);
  f.hour = static_cast<int32_t>(msOfDay / 3600000);
  f.minute = static_cast<int32_t>(msOfDay / 60000 % 60);
  f.second = static_cast<int32_t>(msOfDay / 1000 % 60);
  f.ms = static_cast<int32_t>(msOfDay % 1000);
  return true;
}

void Put2(StrVar text, int32_t at, int32_t v) {
  text.chars[at] = static_cast<char>('0' + v / 10 % 10);
  text.chars[at + 1] = static_cast<char>('0' + v % 10);
}

// 'hh:mm:ss' or 'hh:mm:ss.mmm' and a NUL from position at; the callers have
// checked the room.
void PutTimeOfDay(const Fields& f, StrVar text, int32_t at, bool withMs) {
  Put2(text, at, f.hour);
  text.chars[at + 2] = ':';
  Put2(text, at + 3, f.minute);
  text.chars[at + 5] = ':';
  Put2(text, at + 6, f.second);
  at += 8;
  if (withMs) {
    text.chars[at] = '.';
    text.chars[at + 1] = static_cast<char>('0' + f.ms / 100);
    Put2(text, at + 2, f.ms % 100);
    at += 4;
  }
  text.chars[at] = '\0';
}

void Asterisks(StrVar text) {
  if (text.high < 0) return;
  // high is the index of the last character, so high asterisks plus the NUL fill the array; a
  // negative high means there is no room at all.
  for (int32_t i = 0; i < text.high; ++i) text.chars[i] = '*';
  text.chars[text.high] = '\0';
}

// Shared start of the two date forms: "n.a." for invalid values, asterisks
// when the array cannot take the longer form; FALSE when nothing more is to
// be written.
bool PrepareDate(double x, StrVar text, bool withTime, bool withMs, Fields& f) {
  if (!FieldsOf(x, f)) {
    Assign_Strings(text, "n.a.");
    return false;
  }
  // Sized for the "dd-Mon-yyyy" forms. "dd-Mon-yyyy hh:mm:ss.mmm" is 24 characters with its NUL at
  // index 24, so high must reach 24; the slash form is one character shorter.
  const int32_t need = withTime ? (withMs ? 24 : 20) : 11;
  if (text.high < need) {
    Asterisks(text);
    return false;
  }
  return true;
}

void AppendYear(int64_t year, StrVar text) {
  // Years within the unsigned 32-bit range go through Cardinal_Decode; negative ones go through
  // Integer_Decode, held at INT32_MIN.
  if (year >= 0 && year <= 4294967295LL) {
    Cardinal_Decode(static_cast<uint32_t>(year), text, 4);
  } else {
    Integer_Decode(year < INT32_MIN ? INT32_MIN : static_cast<int32_t>(year), text, 4);
  }
}

// A run of digits at pos (0 when there is none), then one separator stepped over.
int64_t ReadField(StrRef text, int32_t length, int32_t& pos) {
  int64_t value = 0;
  while (pos < length && text.chars[pos] >= '0' && text.chars[pos] <= '9') {
    // Digits beyond about ten are still stepped over but no longer added, so a long run cannot
    // overflow.
    if (value < 1000000000) value = value * 10 + (text.chars[pos] - '0');
    ++pos;
  }
  // The one character after the digits is skipped whatever it is, so '/', '-', ' ' and ':' all
  // separate fields.
  if (pos < length) ++pos;
  return value;
}

double ReadFraction(StrRef text, int32_t pos) {
  // A fraction counts only when the character before pos is a '.' that ReadField stepped over;
  // reading restarts at that point.
  if (pos <= 0 || pos > text.length() || text.chars[pos - 1] != '.') return 0.0;
  --pos;
  double fraction = 0.0;
  return Real_EncodeNext(text, pos, fraction) && std::isfinite(fraction) ? fraction : 0.0;
}

int32_t MonthOfName(char a, char b, char c) {
  auto up = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
  a = up(a);
  b = up(b);
  c = up(c);
  switch (a) {
    // Example: "Jun" has b 'U' and c 'N', giving 6, while "Jul" gives 7. "Mar" and "Apr" end in
    // 'R'; "May" and "Aug" do not.
    case 'J': return b == 'A' ? 1 : c == 'N' ? 6 : 7;
    case 'F': return 2;
    case 'M': return c == 'R' ? 3 : 5;
    case 'A': return c == 'R' ? 4 : 8;
    case 'S': return 9;
    case 'O': return 10;
    case 'N': return 11;
    case 'D': return 12;
    // An unknown name gives 0, which WallClockOf carries back to December of the year before.
    default: return 0;
  }
}

// Wall-clock seconds since 1990 of calendar fields; out-of-range months and
// days carry over as the platform's calendar conversion does.
double WallClockOf(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                   double fraction) {
  const int64_t m0 = month - 1;
  // Example: month 13 gives m0 12, so one more year and month 1; month 0 gives the year before and
  // month 12. Day 0 is the day before the first.
  year += FloorDiv(m0, 12);
  const int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, m, 1) + (day - 1) - kDays1990;
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

}  // namespace

void InitModule_RealTime() {
  EnsureBase();
  // After the once-only base is set, the clock is read again, so every call of InitModule_RealTime
  // resets the base.
  timeBase.store(ClockReading() - ElapsedSeconds());
}

double GetTime_RealTime() {
  EnsureBase();
  return timeBase.load(std::memory_order_relaxed) + ElapsedSeconds();
}

// Passing this to Resync_RealTime would bring GetTime_RealTime to the clock reading taken here.
double GetTimeDiff_RealTime() { return ClockReading() - GetTime_RealTime(); }

void Resync_RealTime(double dt) {
  EnsureBase();
  double base = timeBase.load();
  // On failure, compare_exchange_weak reloads base, so an update from a concurrent Resync_RealTime
  // is kept and dt is added on top of it.
  while (!timeBase.compare_exchange_weak(base, base + dt)) {
  }
}

void ToTime_RealTime(double x, StrVar text, bool withMs) {
  Fields f{};
  if (!FieldsOf(x, f)) {
    Assign_Strings(text, "n.a.");
    return;
  }
  // "hh:mm:ss.mmm" puts its NUL at index 12; that room is required even when no milliseconds are
  // asked for.
  if (text.high < 12) {
    Asterisks(text);
    return;
  }
  PutTimeOfDay(f, text, 0, withMs);
}

void ToDate_RealTime(double x, StrVar text, bool withTime, bool withMs) {
  Fields f{};
  if (!PrepareDate(x, text, withTime, withMs, f)) return;
  Clear_Strings(text);
  AppendYear(f.year, text);
  // Adding 100 makes the month three digits with its leading zero, and the '1' is overwritten
  // below. For 2024, 3, 5 the text is "2024103105", which becomes "2024/03/05".
  Cardinal_Decode(static_cast<uint32_t>(f.month + 100), text, 3);
  Cardinal_Decode(static_cast<uint32_t>(f.day + 100), text, 3);
  text.chars[4] = '/';
  text.chars[7] = '/';
  if (!withTime) {
    text.chars[10] = '\0';
    return;
  }
  text.chars[10] = ' ';
  PutTimeOfDay(f, text, 11, withMs);
}

void ToAltDate_RealTime(double x, StrVar text, bool withTime, bool withMs) {
  static constexpr const char* kMonths[12] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                              "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};
  Fields f{};
  if (!PrepareDate(x, text, withTime, withMs, f)) return;
  Clear_Strings(text);
  Cardinal_Decode(static_cast<uint32_t>(f.day), text, 2);
  // A one-digit day comes padded with a blank, which is turned into '0': 5 gives "05", leading to
  // "05-Mar-2024".
  if (text.chars[0] == ' ') text.chars[0] = '0';
  Concat_Strings(text, StrRef::FromC(f.month >= 1 && f.month <= 12 ? kMonths[f.month - 1] : "-xxx-"));
  AppendYear(f.year, text);
  if (!withTime) {
    text.chars[11] = '\0';
    return;
  }
  text.chars[11] = ' ';
  PutTimeOfDay(f, text, 12, withMs);
}

double FromDate_RealTime(StrRef text) {
  const int32_t length = text.length();
  // Texts under four characters give 0, which is 1990-01-01 00:00.
  if (length < 4) return 0.0;
  int32_t pos = 0;
  int64_t year = 0, month = 0, day = 0;
  // A '-' at index 2 marks the "dd-Mon-yyyy" form, which needs 11 characters. The day field steps
  // over the '-', and pos += 4 skips the three letters and the next '-'.
  if (text.chars[2] == '-') {
    if (length < 11) return 0.0;
    day = ReadField(text, length, pos);
    month = MonthOfName(text.chars[pos], text.chars[pos + 1], text.chars[pos + 2]);
    pos += 4;
    year = ReadField(text, length, pos);
  } else {
    // Example: "2024/03/05 10:20:30.5" gives 2024, 3 and 5, then 10, 20 and 30, with a fraction of
    // 0.5.
    year = ReadField(text, length, pos);
    month = ReadField(text, length, pos);
    day = ReadField(text, length, pos);
  }
  const int64_t hour = ReadField(text, length, pos);
  const int64_t minute = ReadField(text, length, pos);
  const int64_t second = ReadField(text, length, pos);
  return WallClockOf(year, month, day, hour, minute, second, ReadFraction(text, pos));
}

double FromTime_RealTime(StrRef text) {
  const int32_t length = text.length();
  int32_t pos = 0;
  const int64_t hour = ReadField(text, length, pos);
  const int64_t minute = ReadField(text, length, pos);
  const int64_t second = ReadField(text, length, pos);
  const double fraction = ReadFraction(text, pos);
  return static_cast<double>(hour * 3600 + minute * 60 + second) + fraction + Midnight_RealTime();
}

double Midnight_RealTime() {
  const time_t now = std::time(nullptr);
  const int64_t wall = int64_t{now} + ZoneOffsetAt(now);
  // Local wall-clock whole seconds, floored to the day and then counted from 1990.
  return static_cast<double>(FloorDiv(wall, 86400) * 86400) - kUnixTo1990;
}

double SecSinceMidnight_RealTime(double x) {
  // trunc rounds toward zero, so a negative x stays negative: −3600 gives −3600. Exactly 86400
  // gives 86400, not 0.
  return x - std::trunc(x / kDayForSecSinceMidnight) * kDayForSecSinceMidnight;
}

void Wait_RealTime(double seconds) { WaitSeconds(seconds); }

double DateTimeSecs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Local seconds counted from 1904; nanoseconds are cut to whole microseconds.
  return static_cast<double>(ZoneOffsetAt(now.tv_sec)) + k1904ToUnix + static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec / 1000) * 1e-6;
}

double UTC_to_LocalTime(int32_t minutesWest, int32_t dstFlag) {
  // Example: 300 minutes west with daylight saving gives −18000 + 3600 = −14400 seconds.
  return -60.0 * minutesWest + (dstFlag != 0 ? 3600.0 : 0.0);
}

double LocalTimeCorrection() { return static_cast<double>(ZoneOffsetAt(std::time(nullptr))); }

void SecondsToDateTime(double s, DateTimeRecord& record) {
  // Cleared first, so a value out of range or a failed conversion answers all zeros; the fraction
  // is never set here.
  record = DateTimeRecord{};
  const double unix = std::trunc(s - k1904ToUnix);
  if (!(std::fabs(unix) < kLargestDated)) return;
  const auto t = static_cast<time_t>(unix);
  tzset();
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return;
  record.year = local.tm_year + 1900;
  record.month = local.tm_mon + 1;
  record.day = local.tm_mday;
  record.hour = local.tm_hour;
  record.minute = local.tm_min;
  record.second = local.tm_sec;
}

double DateTimeToSeconds(const DateTimeRecord& record) {
  tzset();
  tm local{};
  local.tm_year = record.year - 1900;
  local.tm_mon = record.month - 1;
  local.tm_mday = record.day;
  local.tm_hour = record.hour;
  local.tm_min = record.minute;
  local.tm_sec = record.second;
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  return static_cast<double>(t) + record.fraction + k1904ToUnix;
}

double SecondsSinceMidnight() {
  DateTimeRecord today;
  // The current second is read into fields as a 1904-based count. With the time set to zero, the
  // result is the 1904-based seconds of today's local midnight, not a count since it.
  SecondsToDateTime(static_cast<double>(std::time(nullptr)) + k1904ToUnix, today);
  today.hour = 0;
  today.minute = 0;
  today.second = 0;
  today.fraction = 0.0;
  return DateTimeToSeconds(today);
}
