/*
 * Implements the reverse-communication search. Init sets the limits and clears the flags. Each
 * Next call folds the answer into a low/high bracket and steps outward from its edge while both
 * ends agree. Once they differ, it halves the step and probes above the low end.
 */
#include "numerics/BinSearch.h"

void Init_BinSearch(int32_t minimum, int32_t maximum, int32_t step, int32_t minimumStep, BinSearchRecord& r) {
  r.minimum = minimum;
  r.maximum = maximum;
  r.step = step;
  r.minimumStep = minimumStep;
  r.done = false;
  r.atLimit = false;
  r.started = false;
}

void Next_BinSearch(int32_t& setting, bool answer, BinSearchRecord& r) {
  const int32_t x = setting;
  // The first call seeds both ends of the bracket with the first setting.
  if (!r.started) {
    r.lowSetting = r.highSetting = x;
    r.lowAnswer = r.highAnswer = answer;
    r.started = true;
  }
  if (r.lowAnswer == r.highAnswer) {
    // While both ends agree, a setting beyond the bracket's edge extends it, and the old edge
    // becomes the other end.
    if (r.lowAnswer && x < r.lowSetting) {
      r.highSetting = r.lowSetting;
      r.highAnswer = r.lowAnswer;
      r.lowSetting = x;
      r.lowAnswer = answer;
    } else if (!r.highAnswer && x > r.highSetting) {
      r.lowSetting = r.highSetting;
      r.lowAnswer = r.highAnswer;
      r.highSetting = x;
      r.highAnswer = answer;
    }
  } else if (answer == r.lowAnswer && x > r.lowSetting) {
    r.lowSetting = x;
  } else if (answer == r.highAnswer && x < r.highSetting) {
    r.highSetting = x;
  }

  if (r.lowAnswer == r.highAnswer) {
    // 64-bit sums keep a step near the int32 range from wrapping.
    int32_t from;
    int64_t next;
    if (r.lowAnswer) {
      from = r.lowSetting;
      next = static_cast<int64_t>(from) - r.step;
      if (next < r.minimum) next = r.minimum;
    } else {
      from = r.highSetting;
      next = static_cast<int64_t>(from) + r.step;
      if (next > r.maximum) next = r.maximum;
    }
    setting = static_cast<int32_t>(next);
    // Clamping left the setting unmoved, e.g. low 0, minimum 0, step 4 gives -4 clamped to 0.
    if (setting == from) {
      r.done = true;
      r.atLimit = true;
    }
    return;
  }
  // For example, low 10, high 12 and minimumStep 2 finish with setting 10.
  if (static_cast<int64_t>(r.highSetting) - r.lowSetting <= r.minimumStep) {
    setting = r.lowSetting;
    r.atLimit = false;
    r.done = true;
    return;
  }
  r.step /= 2;
  if (r.step < r.minimumStep) r.step = r.minimumStep;
  // For example, low 0, high 16 and step 16 give step 8 and probe 8.
  setting = static_cast<int32_t>(static_cast<int64_t>(r.lowSetting) + r.step);
}
