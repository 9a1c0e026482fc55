// What the program installs of the analysis editor for the acquisition and
// the engine: the series set-up's copy renames the series' own copy of the
// sequence, and a stored series of the assigned mode whose method the data
// file lacks is analysed by the method copied in for it.
#include "acquisition/StimRun.h"
#include "anedit/OnlineControl.h"
#include "anedit/tests/OnlineWindowFixture.h"
#include "app/AnalysisEditLinks.h"
#include "protocol/ProtOnline.h"
#include "stimulus/tests/StimTestSupport.h"

#include <cstring>
#include <string>

namespace {

using AnalysisEditLinks = AnalysisWindow;

TEST_F(AnalysisEditLinks, TheSetUpsCopyNamesTheMethodInTheSeriesSequence) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 0;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, 2));  // Ramp
  AnalysisRootRecord* assigned = Assigned({});
  TestPool_Stim stimulus;
  StimulationRecord& series = stimulus.AddSequence("IV-Step");
  std::strcpy(series.analysisName, "IV");
  const TreeNode kept = AqDescr_StimRun.FileSequence;
  AqDescr_StimRun.FileSequence = stimulus.Sequence(1);

  EXPECT_TRUE(CopyPlotAtSetup_AnalysisEditLinks(StrRef(series.analysisName)));

  EXPECT_STREQ(series.analysisName, "Ramp");
  ASSERT_EQ(Entries_Tree(assigned), 1);
  EXPECT_STREQ(GetMethod_OnlineBase(assigned, 1)->name, "Ramp");
  AqDescr_StimRun.FileSequence = kept;
}

TEST_F(AnalysisEditLinks, AStoredSeriesIsAnalysedByTheMethodCopiedInForIt) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 2;
  TestPool_Stim stimulus;
  std::strcpy(stimulus.AddSequence("IV-Step").analysisName, "IV");
  State_StimBase.handle.stimRoot = PgfPoolRoot_PgfBase;
  AnalysisRootRecord* assigned = Assigned({"IV"});
  InitializeOnlineControl_40();
  ASSERT_EQ(OnlineRoot_OnlineBase, assigned);

  EXPECT_TRUE(CopyMethod_AnalysisEditLinks(StrRef("tail")));

  ASSERT_EQ(Entries_Tree(assigned), 2) << "the method a sequence names stays";
  EXPECT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(assigned, 2));
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Tail");
  std::string message;
  EXPECT_TRUE(SwitchOnlineControl_ProtOnline(OnlineControlMode::AutoStimControlPool, message)) << message;
  State_StimBase.handle.stimRoot = nullptr;
}

}  // namespace
