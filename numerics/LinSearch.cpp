/*
 * Init_LinSearch fills a caller-owned record, which must happen before the first Next_LinSearch.
 * After that, each call narrows a bracket whose low end holds a positive error and whose high end
 * a negative one. While both ends share a sign, the search steps outward with a doubling step,
 * capped by maximumStep and held within minimum..maximum. Once the signs differ, it proposes the
 * false-position point and shrinks the step.
 */
#include "numerics/LinSearch.h"

void Init_LinSearch(double minimum, double maximum, double step, double tolerance, double maximumStep,
                    LinSearchRecord& r) {
  r.minimum = minimum;
  r.maximum = maximum;
  r.step = step;
  r.tolerance = tolerance;
  r.maximumStep = maximumStep;
  // grow set makes the first outward step double the given step.
  r.grow = true;
  r.done = false;
  r.atLimit = false;
  r.started = false;
}

void Next_LinSearch(double& setting, double error, LinSearchRecord& r) {
  const double x = setting;
  if (error == 0.0) {
    r.done = true;
    return;
  }
  const bool positive = error > 0.0;
  if (!r.started) {
    // The first measurement seeds both ends with the same point.
    r.lowSetting = r.highSetting = x;
    r.lowError = r.highError = error;
    r.lowPositive = r.highPositive = positive;
    r.started = true;
  }
  if (r.lowPositive == r.highPositive) {
    // While unbracketed, a positive error lower down or a negative one higher up becomes the new
    // outer end, and the old end moves to the other side; this is how the bracket forms.
    if (r.lowPositive && x < r.lowSetting) {
      r.highSetting = r.lowSetting;
      r.highError = r.lowError;
      r.highPositive = r.lowPositive;
      r.lowSetting = x;
      r.lowError = error;
      r.lowPositive = positive;
    } else if (!r.highPositive && x > r.highSetting) {
      r.lowSetting = r.highSetting;
      r.lowError = r.highError;
      r.lowPositive = r.highPositive;
      r.highSetting = x;
      r.highError = error;
      r.highPositive = positive;
    }
  } else if (positive == r.lowPositive && x < r.highSetting) {
    r.lowSetting = x;
    r.lowError = error;
  } else if (positive == r.highPositive && x > r.lowSetting) {
    r.highSetting = x;
    r.highError = error;
  }

  if (r.lowPositive == r.highPositive) {
    if (r.grow) {
      r.step *= 2.0;
      if (r.step > r.maximumStep) r.step = r.maximumStep;
    }
    r.grow = true;
    double from;
    double next;
    if (r.lowPositive) {
      from = r.lowSetting;
      next = from - r.step;
      if (next < r.minimum) next = r.minimum;
    } else {
      from = r.highSetting;
      next = from + r.step;
      if (next > r.maximum) next = r.maximum;
    }
    setting = next;
    // No movement means the limit was already reached: the search stops there with atLimit set.
    if (next == from) {
      r.done = true;
      r.atLimit = true;
    }
    return;
  }
  r.grow = false;
  const double width = r.highSetting - r.lowSetting;
  double next = r.lowSetting;
  // Zero of the line through both ends. Example: low 1 with error −2 and high 3 with error 2 give
  // width 2 and next = 1 − (−2)·2/4 = 2.
  if (r.highError != r.lowError) next = r.lowSetting - r.lowError * width / (r.highError - r.lowError);
  setting = next;
  // Even when stopping, setting receives the interpolated point.
  if (r.tolerance >= width) {
    r.done = true;
    r.atLimit = false;
    return;
  }
  r.step = r.step / 2.0 > width ? r.step / 2.0 : width;
  if (r.step < r.tolerance) r.step = r.tolerance;
}
