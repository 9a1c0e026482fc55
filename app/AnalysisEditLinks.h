// The analysis editor in the program: the stored online control mode taken
// up once the analysis pool is loaded, the "Analysis" window made after it
// and reached from the Windows menu; what the acquisition, the engine, the
// Zided Generator and the Protocol Editor ask of it.
#pragma once

#include "app/WindowSwitch.h"

void Register_AnalysisEditLinks();
void Install_AnalysisEditLinks();
// Window-switch procedure of the "Analysis" entry.
void ToAnalysis_AnalysisEditLinks(Entry_WindowSwitch& entry);

// The series set-up's copy of the sequence's method into the data file;
// the series' copy of the sequence takes the name of the method copied.
bool CopyPlotAtSetup_AnalysisEditLinks(StrRef name);
// The engine's copy of a stored series' method in the assigned mode, which
// then analyses the series.
bool CopyMethod_AnalysisEditLinks(StrRef name);
// The Zided Generator's "Edit" beside the analysis name: the method of that
// name made the active one and the window brought to the front; FALSE when
// there is none.
bool ShowAnalysis_AnalysisEditLinks(StrRef name);
// The Protocol Editor's Analysis event has made its method the active one.
void ShowAnalysisWindow_AnalysisEditLinks();
