#include "settings/GLP.h"

#include "base/RealTime.h"
#include "base/Strings.h"

#include <cmath>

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
