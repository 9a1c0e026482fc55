/*
 * Fixes the shared run state's stimulus and acquisition defaults at start-up, and sets the version
 * text and the demonstration file name. InitModule_StimBase clamps the template buffer count and
 * applies the run-kind and switch-file settings. InitVersion_StimBase fills the version text and
 * the demo name and sets the analysis-only flag. Both write into State_StimBase. A ".dat" file on
 * the command line and "ForceJVT.Off" can each set startWithoutHardware, and neither one clears
 * it.
 */
#include "stimulus/StimBase.h"

#include "base/Strings.h"
#include "settings/TellTaleFile.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

#include <algorithm>

int32_t Version_StimBase = 949;
char DemoFile_StimBase[40] = {};

void InitModule_StimBase() {
  ProgramState& s = State_StimBase;
  s.maxStimTraces = CorrectMaxStimTraces_StimBase(s.maxStimTraces);
  s.amplifierKind = ProgramKind_StimBase == 3 ? 4 : s.amplifierKind;
  s.allowSlowAq = ProgramKind_StimBase == 2;
  // With glp set, none of the switch files below is read, so the run-kind defaults above stand.
  if (s.glp) return;
  if (Exists_TellTaleFile("ForceJVT.Off")) s.startWithoutHardware = true;
  s.allowTestDac = Exists_TellTaleFile("AllowTestDac.On");
  if (Exists_TellTaleFile("AllowSlowAq.On")) s.allowSlowAq = true;
}

void VersionText_StimBase(StrRef version, StrVar text) {
  const std::size_t v = version.view().find(" v");
  // For "Name v1.2" the search finds 4, and the text becomes "v1.2". A " v" at position 0 counts
  // as none.
  if (v == std::string_view::npos || v == 0) {
    Clear_Strings(text);
    return;
  }
  Assign_Strings(text, StrRef(version.view().substr(v + 1)));
}

void InitVersion_StimBase() {
  Version_StimBase = 949;
  VersionText_StimBase(StrRef(Version_MacEnv), TextVersion_StimBase);
  const char* demo = "DemoV9Bundle";
  bool analysisOnly = true;
  switch (ProgramKind_StimBase) {
    case 0: analysisOnly = false; break;
    case 1: demo = "DemoFitData"; break;
    case 2: demo = "DemoPotData"; analysisOnly = false; break;
    case 3: demo = "DemoChartData"; analysisOnly = false; break;
    // Run kinds other than 0 to 3 keep "DemoV9Bundle" and stay analysis-only.
    default: break;
  }
  Assign_Strings(DemoFile_StimBase, StrRef::FromC(demo));
  Concat_Strings(DemoFile_StimBase, ".dat");
  State_StimBase.analysisOnly = analysisOnly;
  // A data file named on the command line is there to be looked at: the
  // interface and the amplifier are not started for it.
  char dataFile[256] = {};
  if (GetFromCommandLine_MacEnv(dataFile, ".dat")) State_StimBase.startWithoutHardware = true;
}

int32_t CorrectMaxStimTraces_StimBase(int32_t count) { return std::clamp(count, 2, 9); }
