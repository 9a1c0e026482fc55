#include "stimedit/PgfRef.h"
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "tree/RunState.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

using SaveTest = PgfEditTest;

std::string Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(u));
  return text;
}

// A pool edited through the editing operations and stored is read back by
// the independent reader of the ".pgf" layout with the edited values.
TEST_F(SaveTest, AnEditedPoolIsReadByTheIndependentReaderWithItsEdits) {
  TempFolder_Stim dir;
  TreeNode s = Sequence("S", 2, 2);
  scope.checking = true;
  // Segments: a new one at 2 in both channels, its voltage set through its
  // item's reference; a ramp at 3 whose duration follows its scan rate.
  ASSERT_TRUE(InsertSegmentInSequence_PgfProcs(scope, s, 1, 2, false, DefaultClass_PgfProcs));
  const double level = -0.08;
  ASSERT_TRUE(Write_PgfRef(s, SegmentField_PgfRef(1, 2, voltage), &level, sizeof level));
  AsStimulation_Stim(s)->useScanRates = true;
  Segment(s, 1, 3).segClass = static_cast<uint8_t>(SegmentClass::Ramp);
  Segment(s, 1, 3).voltage = 0.02;
  Segment(s, 1, 3).scanRate = 2.0;
  ScanRateToDuration_PgfProcs(s, 1);
  // Channel 2 puts out DA 1 and records digital bit 4.
  ASSERT_EQ(SetDac_PgfProcs(scope, view, s, 2, 1), PgfResult::Done);
  ASSERT_EQ(SetAdc_PgfProcs(scope, view, s, 2, 23 + 4, "Dig-4"), PgfResult::Done);
  SetStimID_PgfProcs(s, 2, CameraTrigger_StimFlags, 0);
  char name[81] = " Edited ";
  ASSERT_EQ(DoEntryName_PgfProcs(scope, s, name), PgfResult::Done);
  bool redraw = false;
  ActivateChecks_PgfProcs(scope, s, false, true, redraw);
  ASSERT_TRUE(scope.checking) << ErrorMessage_CheckStim;
  ASSERT_TRUE(DoCopySequence_PgfProcs(scope, view));  // "Edited-2", proposed and taken

  const std::string path = dir.Path("edited.pgf");
  PushAnswer_Responder(ModalAnswer{1, {path}});  // the file chooser
  ASSERT_TRUE(DoSave_PgfProcs(scope, view, redraw));
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string dump = RunPython_StimTest("pgf_file.py", "dump " + path);
  for (const std::string& line :
       {std::string("seq 1 EntryName Edited"), std::string("seq 2 EntryName Edited-2"),
        "seg 1.1.2 Voltage " + Bits(-0.08), "seg 1.1.3 Voltage " + Bits(0.02), "seg 1.2.3 Voltage " + Bits(2.0),
        "seg 1.2.2 Voltage " + Bits(0.0), std::string("seg 1.1.3 Class 1"),
        "seg 1.1.3 Duration " + Bits((0.02 - -0.08) / 2.0), std::string("seq 1 UseScanRates 1"),
        std::string("chan 1.2 StimOutputKind 1"), std::string("chan 1.2 DacChannel 1"),
        std::string("chan 1.2 AdcInputKind 3"), std::string("chan 1.2 AdcChannel 4"), std::string("chan 1.2 AdcUnit "),
        std::string("chan 1.2 OwnTiming 1"), std::string("seg 2.1.2 Voltage ") + Bits(-0.08),
        std::string("seg 2.2.3 Voltage ") + Bits(2.0)})
    EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line;
  EXPECT_EQ(dump.find("seg 1.1.4 "), std::string::npos);
  // The check may add the scaling flag of the channel's DA; the trigger stays.
  const std::size_t flags = dump.find("chan 1.2 StimFlags ");
  ASSERT_NE(flags, std::string::npos);
  EXPECT_NE(std::stoul(dump.substr(flags + 19, 4), nullptr, 16) & CameraTrigger_StimFlags, 0u);
  EXPECT_FALSE(State_StimBase.pgfModified);
}

}  // namespace
