// The Zided Generator's lock-in entries of its channel rows' AD lists follow
// the mode chosen in the "LockIn Configuration" window: CM, GM, GS and DC
// need a mode that measures them, CV and GP the on-cell mode. Both windows
// on one headless desk, the mode chosen as a macro line chooses it.
#include "dialog/DialogUt.h"
#include "measure/LockInDialog.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "stimedit/tests/PgfEditorFixture.h"

#include <string_view>

namespace {

Services_DialogUt shared{};

// The lock-in's fields the lists read, as the program gives them; the rest
// as before.
int32_t SetupValue(StrRef key, int32_t index) {
  if (key.view() == "LockInOn") return Settings_Setup.LockInOn ? 1 : 0;
  return shared.setupValue(key, index);
}
int32_t StateValue(StrRef key) {
  const std::string_view k = key.view();
  if (k == "ProgramKind") return 0;
  if (k == "LockInExtended") return ExtendedFields_LockInCalc ? 1 : 0;
  if (k == "LockInMode") return Settings_LockInCalc.mode;
  return shared.stateValue(key);
}
void NoWindowAlert(StrRef) {}

class LockInZidedEntries : public PgfEditor {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PgfEditor::SetUp());
    shared = Services_DialogUtInstalled();
    Services_DialogUt s = shared;
    s.setupValue = SetupValue;
    s.stateValue = StateValue;
    InstallServices_DialogUt(s);
    InstallAlerts_LockInWave({NoWindowAlert, nullptr, nullptr});
    lockInOn = Settings_Setup.LockInOn;
    Settings_Setup.LockInOn = true;
    Settings_Setup.LockInShow = false;
    LockInEnvironment e;
    e.ymp5 = true;
    SetEnvironment_LockInCalc(e);
    FullReset_LockInCalc();
    ExtendedFields_LockInCalc = true;
    InitModule_LockInDialog();
  }
  void TearDown() override {
    Shutdown_LockInDialog();
    InstallAlerts_LockInWave({});
    SetEnvironment_LockInCalc({});
    FullReset_LockInCalc();
    Settings_Setup.LockInOn = lockInOn;
    InstallServices_DialogUt(shared);
    PgfEditor::TearDown();
  }
  bool lockInOn = false;
};

TEST_F(LockInZidedEntries, AModeChosenInTheLockInWindowReachesEveryChannelRow) {
  AddSequence("Sine", 4);
  Open();
  Configure_LockInDialog();
  ASSERT_TRUE(Dialog_LockInDialog.Open);
  const struct {
    int mode;
    bool amplitudes, cvgp;
  } kCases[] = {{1, true, false}, {3, true, true}, {4, false, false}, {2, true, false}, {0, false, false}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(Play("LockIn LockInMode " + std::to_string(c.mode))) << c.mode;
    ASSERT_EQ(Settings_LockInCalc.mode, c.mode);
    for (int32_t row = 1; row <= 4; ++row) {
      const int32_t item = ChanBase_PgfFill(row) + kChAD;
      ASSERT_EQ(Entry(item, 58), "LockIn_CM") << row;
      for (int32_t entry = 58; entry <= 61; ++entry)
        EXPECT_EQ(ItemEnabled_ModDialogUt(Dialog_PgfDialog, item, entry), c.amplitudes)
            << "mode " << c.mode << ", row " << row << ", entry " << entry;
      for (int32_t entry = 62; entry <= 63; ++entry)
        EXPECT_EQ(ItemEnabled_ModDialogUt(Dialog_PgfDialog, item, entry), c.cvgp)
            << "mode " << c.mode << ", row " << row << ", entry " << entry;
      EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, item, 50)) << "LockIn_Avg with the option on";
    }
  }
}

}  // namespace
