// Integer search by reverse communication: the caller measures a TRUE/FALSE
// answer at a setting and is handed the next setting, growing outwards by a
// step until the answer changes, then bisecting. The answer is assumed FALSE
// below the crossing and TRUE above it. The record belongs to the caller.
#pragma once

#include <cstdint>

struct BinSearchRecord {
  bool done = false;
  bool atLimit = false;
  bool started = false;
  int32_t lowSetting = 0;
  bool lowAnswer = false;
  int32_t highSetting = 0;
  bool highAnswer = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 0;
  int32_t minimumStep = 0;
};

void Init_BinSearch(int32_t minimum, int32_t maximum, int32_t step, int32_t minimumStep, BinSearchRecord& record);
// Takes in the answer measured at setting and replaces setting by the next one
// to measure; at the end, setting is the highest setting known to answer
// FALSE (or the limit reached, with atLimit set).
void Next_BinSearch(int32_t& setting, bool answer, BinSearchRecord& record);
