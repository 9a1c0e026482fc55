// The analysis editor in the program: the stored online control mode taken
// up once the analysis pool is loaded, the "Analysis" window made after it
// and reached from the Windows menu.
#pragma once

#include "app/WindowSwitch.h"

void Register_AnalysisEditLinks();
void Install_AnalysisEditLinks();
// Window-switch procedure of the "Analysis" entry.
void ToAnalysis_AnalysisEditLinks(Entry_WindowSwitch& entry);
