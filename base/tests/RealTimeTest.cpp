/*
 * Checks the time module's conversions between second counts and date or time texts, along with
 * its calendar records and its clock. ZoneSetting pins TZ for each test, so results do not depend
 * on the machine's zone, and Write runs each formatter into a guarded array. Expected values come
 * from std::chrono through DaysSince1990, not from the module under test.
 */
#include "base/RealTime.h"

#include "base/LongMath.h"
#include "base/tests/GuardedText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ for the life of a test and restores the previous setting.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    // Keeping an absent TZ apart from an empty one lets the destructor unset it again.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it the previous zone stays in use.
    tzset();
  }
  ~ZoneSetting() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

 private:
  std::optional<std::string> saved_;
};

enum class Form { Time, Date, AltDate };

std::string Write(Form form, double x, int32_t high, bool withTime, bool withMs) {
  GuardedText text(high, Z("?"));
  switch (form) {
    case Form::Time: ToTime_RealTime(x, text.var(), withMs); break;
    case Form::Date: ToDate_RealTime(x, text.var(), withTime, withMs); break;
    case Form::AltDate: ToAltDate_RealTime(x, text.var(), withTime, withMs); break;
  }
  EXPECT_TRUE(text.guardsIntact());
  return text.text();
}

// Seconds from 1990-01-01 to a date, from the standard library's calendar.
double DaysSince1990(std::chrono::year_month_day date) {
  using namespace std::chrono;
  // Returns seconds: the chrono day count multiplied by 86400.
  return static_cast<double>((sys_days(date) - sys_days(1990y / January / 1)).count()) * 86400.0;
}

}  // namespace

TEST(RealTime, TextsAsTheTableSays) {
  ZoneSetting utc("UTC");
  using namespace std::chrono;
  const double march5 = DaysSince1990(2024y / March / 5);
  struct Case {
    Form form;
    double x;
    int32_t high;
    bool withTime;
    bool withMs;
    std::string want;
  };
  // Text that does not fit fills the whole array with '*', and the room a form needs is more than
  // its text: "12:34:56" fails at high 11. Times are rounded to milliseconds before they are
  // split, so 3599.9996 carries to 01:00:00.000 and march5 - 0.0004 carries to midnight of the
  // fifth, while march5 - 0.0006 stays on the fourth.
  const Case cases[] = {
      {Form::Date, 0, 30, true, true, Z("1990/01/01 00:00:00.000")},
      {Form::Date, 0, 15, true, false, Z(std::string(15, '*'))},
      {Form::Date, 0, 11, false, false, Z("1990/01/01")},
      {Form::Date, 0, 10, false, false, Z(std::string(10, '*'))},
      {Form::Date, 0, 23, true, true, Z(std::string(23, '*'))},
      {Form::Date, 0, 20, true, false, Z("1990/01/01 00:00:00")},
      {Form::Time, 3599.9996, 12, false, true, Z("01:00:00.000")},
      {Form::Time, 86399.9996, 12, false, true, Z("00:00:00.000")},
      {Form::Time, 172800.0, 12, false, true, Z("00:00:00.000")},
      {Form::Time, 45296.789, 12, false, false, Z("12:34:56")},
      {Form::Time, 45296.789, 11, false, false, Z(std::string(11, '*'))},
      {Form::Time, NaN_LongMath, 12, false, true, Z("n.a.")},
      {Form::Date, NaN_LongMath, 30, true, true, Z("n.a.")},
      {Form::AltDate, -Inf_LongMath, 30, true, true, Z("n.a.")},
      {Form::AltDate, march5, 11, false, false, Z("05-Mar-2024")},
      {Form::AltDate, march5 + 52215.25, 30, true, true, Z("05-Mar-2024 14:30:15.250")},
      {Form::Date, march5 + 52215.25, 30, true, true, Z("2024/03/05 14:30:15.250")},
      // The rounding carry of the time reaches the date as well.
      {Form::Date, march5 - 0.0004, 30, true, true, Z("2024/03/05 00:00:00.000")},
      {Form::Date, march5 - 0.0006, 30, true, true, Z("2024/03/04 23:59:59.999")},
      // Before 1990: negative values name earlier dates and proper times of day.
      {Form::Date, -1.5, 30, true, true, Z("1989/12/31 23:59:58.500")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " high " + std::to_string(c.high));
    EXPECT_EQ(Write(c.form, c.x, c.high, c.withTime, c.withMs), c.want);
  }
}

TEST(RealTime, ReadingDatesAndTimes) {
  ZoneSetting utc("UTC");
  using namespace std::chrono;
  const double march5 = DaysSince1990(2024y / March / 5);
  EXPECT_DOUBLE_EQ(FromDate_RealTime("2024/03/05 14:30:15.250"), march5 + 52215.25);
  EXPECT_DOUBLE_EQ(FromDate_RealTime("05-mar-2024 14:30:15.250"), march5 + 52215.25);
  EXPECT_EQ(FromDate_RealTime("2024/03/05"), march5);
  EXPECT_EQ(FromDate_RealTime("abc"), 0.0);
  // A two-digit year is refused and gives 0, like unreadable text; month names match regardless of
  // case.
  EXPECT_EQ(FromDate_RealTime("05-Mar-24"), 0.0);
  const char* months[] = {"Jan", "FEB", "mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (unsigned m = 1; m <= 12; ++m) {
    const std::string text = std::string("01-") + months[m - 1] + "-2000";
    EXPECT_EQ(FromDate_RealTime(StrRef(text)), DaysSince1990(2000y / month(m) / 1)) << text;
  }

  // Write then read back to the millisecond, across a spread of values.
  for (double x = -3e8; x < 3e9; x += 123456789.123) {
    GuardedText text(30, Z(""));
    ToDate_RealTime(x, text.var(), true, true);
    // About 27 values are tried from -3e8 to 3e9; the tolerance is half a millisecond of rounding
    // plus 1e-6.
    EXPECT_NEAR(FromDate_RealTime(text.var()), x, 0.0005 + 1e-6) << text.text();
  }

  const double midnight = Midnight_RealTime();
  EXPECT_EQ(std::fmod(midnight, 86400.0), 0.0);
  // The time of day is added to today's midnight: 36000 + 1200 + 30.5 = 37230.5.
  EXPECT_DOUBLE_EQ(FromTime_RealTime("10:20:30.5"), midnight + 37230.5);
  EXPECT_LE(midnight, GetTime_RealTime() + 1.0);
  EXPECT_GT(midnight + 86400.0, GetTime_RealTime() - 1.0);
}

TEST(RealTime, SecondsSinceMidnightKeepsItsDayConstant) {
  // Both results are pinned to the bit: 259205, three days and five seconds, gives slightly under
  // 5, and 172800 gives just under 86400 rather than 0.
  EXPECT_EQ(SecSinceMidnight_RealTime(259205.0), 4.999999999941792);
  EXPECT_EQ(SecSinceMidnight_RealTime(172800.0), 86399.99999999999);
}

// Date and time of day follow one rule: a value just before local midnight
// in a zone east of UTC names its own local date, not the next one.
TEST(RealTime, DateAndTimeAgreeEastOfUtc) {
  ZoneSetting tokyo("Asia/Tokyo");
  using namespace std::chrono;
  // 2024-03-05 14:59:30 UTC is 23:59:30 in Tokyo; TimeSeconds adds the offset.
  const double unixTime = static_cast<double>((sys_days(2024y / March / 5) - sys_days(1970y / January / 1)).count()) *
                              86400.0 + 14 * 3600 + 59 * 60 + 30;
  // Adds Tokyo's nine hours to the Unix seconds and moves the result onto the module's scale;
  // reading the text back must give x exactly.
  const double x = unixTime + 9 * 3600 - 631152000.0;
  EXPECT_EQ(Write(Form::Date, x, 30, true, false), Z("2024/03/05 23:59:30"));
  EXPECT_EQ(Write(Form::AltDate, x, 30, true, false), Z("05-Mar-2024 23:59:30"));
  EXPECT_EQ(FromDate_RealTime("2024/03/05 23:59:30"), x);

  // The program's clock names today's local date.
  InitModule_RealTime();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char want[16];
  std::strftime(want, sizeof want, "%Y/%m/%d", &local);
  // Near midnight the date could change between reading the clock here and reading it inside the
  // module.
  if (local.tm_hour == 23 && local.tm_min == 59 && local.tm_sec >= 58) GTEST_SKIP() << "too close to midnight";
  EXPECT_EQ(Write(Form::Date, GetTime_RealTime(), 11, false, false), Z(want));
  EXPECT_NEAR(LocalTimeCorrection(), 9 * 3600.0, 0.0);
}

TEST(RealTime, SummerDatesReadBackInWinter) {
  ZoneSetting berlin("Europe/Berlin");
  // A summer time, a winter time, and a wall time skipped by Berlin's spring clock change: each
  // must write back its own text.
  for (const char* text : {"2024/07/01 00:30:00.000", "2024/01/15 23:30:00.000", "2024/03/31 02:30:00.000"}) {
    GuardedText out(30, Z(""));
    ToDate_RealTime(FromDate_RealTime(StrRef::FromC(text)), out.var(), true, true);
    EXPECT_EQ(out.text(), Z(text));
  }
}

// Values from 2^31 seconds on (2058 and later) are dated without any wrap.
TEST(RealTime, DatesAfter2058) {
  ZoneSetting utc("UTC");
  using namespace std::chrono;
  const double x = DaysSince1990(2070y / June / 15) + 43200.0;
  // Confirms that the chosen value really lies past 2^31.
  ASSERT_GT(x, 2147483648.0);
  EXPECT_EQ(FromDate_RealTime("2070/06/15 12:00:00"), x);
  EXPECT_EQ(Write(Form::Date, x, 30, true, true), Z("2070/06/15 12:00:00.000"));
  const double far = DaysSince1990(2300y / December / 31);
  EXPECT_EQ(Write(Form::AltDate, far, 30, false, false), Z("31-Dec-2300"));
}

TEST(RealTime, CalendarProcedures) {
  {
    ZoneSetting utc("UTC");
    DateTimeRecord r;
    // In UTC, 2713996800 is 1990-01-01 00:00, and DateTimeToSeconds turns the record back into the
    // same number.
    SecondsToDateTime(2713996800.0, r);
    EXPECT_EQ(r.year, 1990);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 0);
    EXPECT_EQ(DateTimeToSeconds(r), 2713996800.0);
    const double secs = DateTimeSecs();
    EXPECT_NEAR(secs - 2082844800.0, static_cast<double>(std::time(nullptr)), 2.0);
  }
  {
    ZoneSetting tokyo("Asia/Tokyo");
    DateTimeRecord r;
    r.year = 1990;
    r.month = 1;
    r.day = 1;
    r.hour = 9;
    r.fraction = 0.25;
    // The record is read as local time: 09:00 in Tokyo is the same instant as the UTC midnight
    // above, plus the 0.25 fraction.
    EXPECT_EQ(DateTimeToSeconds(r), 2713996800.25);
    // After subtracting 2082844800 and adding nine hours, the value is a whole number of days, so
    // it marks a local midnight.
    EXPECT_EQ(std::fmod(SecondsSinceMidnight() - 2082844800.0 + 9 * 3600, 86400.0), 0.0);
  }
  // Both expected numbers fit negating the minutes, multiplying by 60 and adding 3600 when the
  // second argument is 1: -60 gives 3600 + 3600 = 7200.
  EXPECT_EQ(UTC_to_LocalTime(-60, 1), 7200.0);
  EXPECT_EQ(UTC_to_LocalTime(300, 0), -18000.0);
}

TEST(RealTime, ResyncShiftsTheTimeScale) {
  InitModule_RealTime();  // another test may have started the scale in another zone
  const double before = GetTime_RealTime();
  Resync_RealTime(2.5);
  const double after = GetTime_RealTime();
  // Undoes the shift, so tests that run later see the unshifted clock.
  Resync_RealTime(-2.5);
  EXPECT_GE(after - before, 2.5);
  // The half-second margin covers the time that passes between the two reads.
  EXPECT_LT(after - before, 3.0);
  EXPECT_LT(std::fabs(GetTimeDiff_RealTime()), 1.0);
}
