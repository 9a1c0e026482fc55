#include "settings/GLP.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"

#include <cmath>
#include <string>

bool Check_GLP = false;
bool Enforce_GLP = false;
double CalibExpiry_GLP = 366.0;

static ClockProc_GLP Clock_1 = GetTime_RealTime;

void InitModule_GLP() {
  Check_GLP = false;
  Enforce_GLP = false;
  CalibExpiry_GLP = 366.0;
}

void InstallClock_GLP(ClockProc_GLP clock) { Clock_1 = clock != nullptr ? clock : GetTime_RealTime; }

bool CheckExpiration_GLP(StrVar dateText, double& ageDays) {
  const int32_t length = Length_Strings(dateText);
  if (length > 0 && (length < 7 || dateText[2] != '-' || dateText[6] != '-')) Clear_Strings(dateText);
  const double date = Length_Strings(dateText) > 0 ? FromDate_RealTime(dateText) : 0.0;
  // The real just above one day, so that exactly n days come out below n.
  const double day = std::nextafter(86400.0, 1.0e6);
  ageDays = (Clock_1() - date) / day;
  return !(CalibExpiry_GLP > 0.0 && ageDays >= CalibExpiry_GLP);
}

bool WriteCalibrationDate_GLP(const char* date) {
  if (date[0] == '\0') {
    WriteString_TermIO(StrRef(" unavailable - should be recalibrated."));
    return false;
  }
  WriteString_TermIO(StrRef(": "));
  WriteString_TermIO(StrRef::FromC(date));
  if (!Check_GLP || Enforce_GLP) return true;
  char text[32] = {};
  Assign_Strings(text, StrRef::FromC(date));
  double age = 0;
  if (CheckExpiration_GLP(text, age)) return true;
  WriteString_TermIO(StrRef(", too old - is "));
  // Whole days in as many digits as they need: a fixed width would print a
  // calibration ten or more days old as stars.
  WriteString_TermIO(StrRef(std::to_string(std::lround(age))));
  WriteString_TermIO(StrRef(" days old, max. is "));
  WriteString_TermIO(StrRef(std::to_string(std::lround(CalibExpiry_GLP))));
  WriteString_TermIO(StrRef(" days."));
  return false;
}
