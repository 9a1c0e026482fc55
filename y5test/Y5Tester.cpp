#include "y5test/Y5Tester.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "base/Strings.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5TestUt.h"

char RangeVersion_Y5Tester[40] = "";

void MakeRangesName_Y5Tester(StrRef prefix, StrVar name) {
  Assign_Strings(name, prefix);
  Concat_Strings(name, kSoftwareVersion_Y5Tester);
  Replace_Strings(name, name, '.', 'x');
  Concat_Strings(name, ".YMP");
}

int32_t LastF1Filter_Y5Tester() { return HasRefGainTrim_Y5Panel() ? 2 : 3; }

bool MuxGainOk_Y5Tester(const TestTransfer (&records)[4]) {
  const double gain = records[2].gain.value;
  if (gain >= 0.7 && gain <= 1.4) return true;
  WriteLn_TestIO();
  WriteString_TestIO("StimDac to Mux: Gain should be 1.0; is ");
  WriteRealFixed_TestIO(gain, 10, 2);
  return false;
}

void InitAllModules_Y5Tester() {
  Assign_Strings(RangeVersion_Y5Tester, "Version ");
  Concat_Strings(RangeVersion_Y5Tester, kSoftwareVersion_Y5Tester);
  InitModule_Y5Generator();
  InitModule_TestBase();
  InitModule_Y5TestUt();
  InitModule_Protocol();
}
