// Real search by reverse communication: the caller measures a signed error at
// a setting and is handed the next setting, doubling the step outwards until
// the sign changes, then proposing the zero of the line through the nearest
// points on either side (false position). The error is assumed negative below
// the crossing and positive above it. The record belongs to the caller.
#pragma once

struct LinSearchRecord {
  bool done = false;
  bool atLimit = false;
  bool started = false;
  bool grow = false;
  double lowSetting = 0.0;
  double lowError = 0.0;
  bool lowPositive = false;
  double highSetting = 0.0;
  double highError = 0.0;
  bool highPositive = false;
  double minimum = 0.0;
  double maximum = 0.0;
  double step = 0.0;
  double tolerance = 0.0;
  double maximumStep = 0.0;
};

void Init_LinSearch(double minimum, double maximum, double step, double tolerance, double maximumStep,
                    LinSearchRecord& record);
// Takes in the error measured at setting and replaces setting by the next one.
// An error of exactly 0 ends the search at that setting.
void Next_LinSearch(double& setting, double error, LinSearchRecord& record);
