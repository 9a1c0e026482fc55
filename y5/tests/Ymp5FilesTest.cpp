// The calibration commands with their questions: a scale file and a C-fast
// table saved where the user chooses and loaded back, "No" changing nothing,
// and a refused C-fast file leaving the table in use.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Auto.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Ymp5Files.h"

#include "base/Strings.h"
#include "platform/Responder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using y5test::Y5Test;

// Joins the question's texts with a '|' after each, so one find can match any of them; at() throws
// if fewer questions were asked.
std::string Shown(std::size_t question) {
  std::string shown;
  for (const std::string& t : Asked_Responder().at(question).texts) shown += t + "|";
  return shown;
}

TEST_F(Y5Test, TheScaleFileIsSavedWhereChosenAndLoadedBack) {
  const std::string path = (folder_ / "Chosen.YMP").string();
  // Queued answers are taken in order: Yes to the question, the chosen path for the chooser, then
  // the acknowledgement.
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {}});      // "Save the modified SCALE file to disk?" Yes
  PushAnswer_Responder(ModalAnswer{1, {path}});  // the chooser
  PushAnswer_Responder(ModalAnswer{1, {}});      // "SCALE record saved."
  // A distinctive gain is saved, so the load below can be told apart from the 1e8 set in between.
  Scale_Y5Scale.Range[1].RangeGain = 6.5e8;
  ASSERT_TRUE(AskAndSaveScaleFile_Ymp5Files());
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kScaleFileSize_Y5ScaleFiles));
  EXPECT_NE(Shown(0).find("Save the modified SCALE file to disk?"), std::string::npos) << Shown(0);
  EXPECT_NE(Shown(2).find("SCALE record saved."), std::string::npos) << Shown(2);

  Scale_Y5Scale.Range[1].RangeGain = 1e8;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {}});
  PushAnswer_Responder(ModalAnswer{1, {path}});
  ASSERT_TRUE(AskAndLoadScaleFile_Ymp5Files());
  // The reloaded gain is compared only at float precision.
  EXPECT_FLOAT_EQ(static_cast<float>(Scale_Y5Scale.Range[1].RangeGain), 6.5e8f);
  EXPECT_NE(Shown(0).find("Load the SCALE file from disk?"), std::string::npos) << Shown(0);
  // The chooser proposes SCALE.YMP, not the name of the file just saved.
  EXPECT_NE(Shown(1).find("SCALE.YMP"), std::string::npos) << "the default name proposed: " << Shown(1);
}

TEST_F(Y5Test, NoChangesNothing) {
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  // One No per call; the four questions counted below show that each call asked once and opened no
  // chooser.
  for (int32_t i = 0; i < 4; ++i) PushAnswer_Responder(ModalAnswer{2, {}});  // "No"
  Scale_Y5Scale.Range[1].RangeGain = 4e8;
  EXPECT_FALSE(AskAndLoadScaleFile_Ymp5Files());
  EXPECT_FALSE(AskAndSaveScaleFile_Ymp5Files());
  EXPECT_FALSE(AskAndLoadCFastFile_Ymp5Files());
  EXPECT_FALSE(AskAndSaveCFastFile_Ymp5Files());
  EXPECT_EQ(Asked_Responder().size(), 4u) << "no chooser after No";
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 4e8);
}

TEST_F(Y5Test, TheCFastTableOfTheSerialNumberLoadsAndARefusedOneLeavesTheTable) {
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  // Entry i holds i, so entry 100 reading 100 after the reload shows the file's table rather than
  // the zeroes written over it.
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) CFastTable_Y5Auto[i] = static_cast<float>(i);
  const std::string path = (folder_ / "CFAST-X12Y34.YMP").string();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {}});
  PushAnswer_Responder(ModalAnswer{1, {path}});
  PushAnswer_Responder(ModalAnswer{1, {}});
  ASSERT_TRUE(AskAndSaveCFastFile_Ymp5Files());
  EXPECT_NE(Shown(2).find("Modified C-Fast table saved."), std::string::npos) << Shown(2);
  ASSERT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kCFastFileSize_Y5ScaleFiles));

  for (float& v : CFastTable_Y5Auto) v = 0;
  // Cleared first, so that the flag reading true afterwards proves this load set it.
  CFastFileLoaded_Y5Init = false;
  // No chooser answer is queued here; the file lies in the test folder under the serial number's
  // name.
  ASSERT_TRUE(LoadCFastFile_Ymp5Files());
  EXPECT_FLOAT_EQ(CFastTable_Y5Auto[100], 100.0f);
  EXPECT_TRUE(CFastFileLoaded_Y5Init);

  // A file with another header: refused, told, and the table stays.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(400, 'x');
  Reset_Responder();
  // Always answers the refusal alert; exactly one question may be asked, and it must name CFAST.
  SetAutoAnswer_Responder(AutoAnswer::Always);
  EXPECT_FALSE(LoadCFastFile_Ymp5Files());
  EXPECT_FLOAT_EQ(CFastTable_Y5Auto[100], 100.0f);
  ASSERT_EQ(Asked_Responder().size(), 1u);
  EXPECT_NE(Shown(0).find("CFAST"), std::string::npos) << Shown(0);
}

}  // namespace
