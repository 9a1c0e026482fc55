// The texts of four kinds of value items of the editor window that show
// more than their number: long times in days or hours, the sample interval
// with its sampling rate, the filter factor with its bandwidth, and the
// names of a channel's "Stim to DA" flags; and their draw procedures.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// FALSE when the time is shown as the item's usual number.
bool TimeText_PgfIcons(double seconds, StrVar text);
// "  (xxxHz)" for a frequency, appended.
void FrequencySuffix_PgfIcons(double hertz, StrVar text);
void StimToDacText_PgfIcons(uint16_t flags, StrVar text);

void DrawTime_PgfIcons(int32_t item);
void DrawSampleInterval_PgfIcons(int32_t item);
void DrawFilterFactor_PgfIcons(int32_t item);
void DrawStimToDacID_PgfIcons(int32_t item);
