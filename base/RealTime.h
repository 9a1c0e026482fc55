// The program's one time scale, TimeSeconds: seconds since 1990-01-01 00:00
// of the local wall clock (system time plus the zone offset at start-up),
// then driven by the monotonic clock so that it never jumps while the program
// runs. Date and time texts, reading them back, waiting, and the calendar
// procedures that connect the time scale with the platform's clock.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

struct DateTimeRecord {
  int32_t year = 0;
  int32_t month = 0;   // 1..12
  int32_t day = 0;     // 1..31
  int32_t hour = 0;    // 0..23
  int32_t minute = 0;
  int32_t second = 0;
  double fraction = 0.0;
};

void InitModule_RealTime();

// Safe on any thread.
double GetTime_RealTime();
// The system clock (as TimeSeconds) minus GetTime_RealTime: the drift to correct.
double GetTimeDiff_RealTime();
void Resync_RealTime(double dt);

// Texts are written from position 0: 'hh:mm:ss[.mmm]', 'yyyy/mm/dd[ time]',
// 'dd-Mon-yyyy[ time]'. Date and time of day both read x as local wall-clock
// seconds, so they always name the same moment. "n.a." for NaN or infinity;
// asterisks when the array is too small.
void ToTime_RealTime(double x, StrVar text, bool withMs);
void ToDate_RealTime(double x, StrVar text, bool withTime, bool withMs);
void ToAltDate_RealTime(double x, StrVar text, bool withTime, bool withMs);

// The TimeSeconds of a date text in either form (0 when too short), and of a
// time of day on today's date.
double FromDate_RealTime(StrRef text);
double FromTime_RealTime(StrRef text);
// TimeSeconds of today's local midnight.
double Midnight_RealTime();
double SecSinceMidnight_RealTime(double x);
void Wait_RealTime(double seconds);

// Calendar procedures of the platform side; seconds since 1904-01-01 00:00.
// Local seconds of the current clock: Unix time + zone offset + 2082844800.
double DateTimeSecs();
// Zone offset in seconds east of UTC from minutes west and a daylight flag.
double UTC_to_LocalTime(int32_t minutesWest, int32_t dstFlag);
// Zone offset of the current clock (daylight saving included).
double LocalTimeCorrection();
// Local calendar fields of the Unix time trunc(s - 2082844800); fraction 0.
void SecondsToDateTime(double s, DateTimeRecord& record);
// Local fields to seconds since 1904 (daylight saving decided by the platform).
double DateTimeToSeconds(const DateTimeRecord& record);
// Seconds since 1904 (UTC based) of today's local 00:00:00.
double SecondsSinceMidnight();
