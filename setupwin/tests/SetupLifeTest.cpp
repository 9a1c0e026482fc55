// The window's life: pending work done once when the user is done with it,
// the restart question, the menus disabled while it is in front, Escape,
// the backups of the configuration file made before a restart (and put back
// when nothing new could be written), the title and the DA factors applied
// on leaving.
#include "setupwin/SetupBackup.h"
#include "setupwin/SetupDialogFill.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "dialog/MacrosTools.h"
#include "interface/Digitizer.h"
#include "platform/FileSys.h"
#include "platform/Menus.h"
#include "shell/ModMenus.h"

#include <cstdio>

namespace setupwintest {
namespace {

constexpr int32_t kYes = 2, kNo = 1;  // a Yes/No question whose default is No
const char* const kRestart = "To activate the new setting(s), you have to re-start Quillbrooke now:";
const char* const kAllTaken = "New Configuration not saved. Could not rename old Configuration file.";

bool Asked(const std::string& text) {
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(text) != std::string::npos) return true;
  return false;
}

std::string Backup(int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "Quillbrooke.s%02d", n);
  return name;
}

class SetupLifeTest : public SetupWinTest {
 protected:
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
  bool Done() { return ExitDialog_SetupDialog(); }
};

TEST_F(SetupLifeTest, ShownTracesAsksToRestartUntilAnswered) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Put("Quillbrooke.set", "old");
  Play("S ShownTraces 12");
  EXPECT_EQ(Settings_Setup.ShownTraces, 12);
  PushAnswer_Responder(ModalAnswer{kNo, {}});
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Asked(kRestart));
  EXPECT_EQ(calls.terminate, 0);
  EXPECT_EQ(Contents("Quillbrooke.set"), "old");
  EXPECT_FALSE(W().Visible);
  // Answered No, the question comes again the next time.
  Reset_Responder();
  Open_SetupDialog();
  RunLoop();
  PushAnswer_Responder(ModalAnswer{kNo, {}});
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Asked(kRestart));
}

TEST_F(SetupLifeTest, HideCtrlPGFRebuildsTheControlWindowWithoutAQuestion) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneDisplay");
  Play("S HideCtrlPGF TRUE");
  EXPECT_TRUE(Settings_Setup.HideCtrlPGF);
  EXPECT_TRUE(Done());
  EXPECT_EQ(calls.recreateControl, 1);
  EXPECT_FALSE(Asked("re-start"));
  // Consumed: a second Done rebuilds nothing.
  Open_SetupDialog();
  RunLoop();
  EXPECT_TRUE(Done());
  EXPECT_EQ(calls.recreateControl, 1);
}

TEST_F(SetupLifeTest, MenusAreDisabledWhileTheWindowIsInFront) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(MenusDisabled_SetupDialog());
  // A second activation without a close keeps the saved state.
  W().Activated = false;
  Activate_SetupDialog();
  EXPECT_TRUE(MenusDisabled_SetupDialog());
  EXPECT_TRUE(Done());
  EXPECT_FALSE(MenusDisabled_SetupDialog());
}

// A macro opens the window and is done with it before the event loop runs:
// the activation that arrives for the hidden window leaves the menus alone,
// and the next opening still disables them.
TEST_F(SetupLifeTest, AWindowDoneBeforeItsActivationLeavesTheMenusEnabled) {
  ASSERT_TRUE(Initialize_SetupDialog());
  Open_SetupDialog();
  EXPECT_TRUE(Done());
  RunLoop();
  EXPECT_FALSE(MenusDisabled_SetupDialog());
  Open_SetupDialog();
  RunLoop();
  EXPECT_TRUE(MenusDisabled_SetupDialog());
  EXPECT_TRUE(Done());
  EXPECT_FALSE(MenusDisabled_SetupDialog());
}

// The switch list waits outside the window until icon configuration or
// macro recording brings it in.
TEST_F(SetupLifeTest, BroadcastsMoveTheSwitchListInAndOut) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const DialogItem& list = *W().Items[kWindowSwitch_SetupDialogBase];
  EXPECT_EQ(list.Rect.left, -478);
  DoBroadcast_ModDialog(5);
  EXPECT_EQ(list.Rect.left, 358);
  EXPECT_EQ(list.Rect.right, 478);
  DoBroadcast_ModDialog(6);
  EXPECT_EQ(list.Rect.left, -478);
}

TEST_F(SetupLifeTest, EscapeIsDone) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(W().Visible);
  ASSERT_NO_FATAL_FAILURE(Key("escape"));
  EXPECT_FALSE(W().Visible);
  EXPECT_FALSE(MenusDisabled_SetupDialog());
}

TEST_F(SetupLifeTest, RestartKeepsTheOldFileUnderTheFirstFreeBackupName) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Put("Quillbrooke.set", "old");
  for (int32_t n = 0; n <= 41; ++n) Put(Backup(n), "kept");
  Play("S ShownTraces 14");
  PushAnswer_Responder(ModalAnswer{kYes, {}});
  EXPECT_TRUE(Done());
  EXPECT_EQ(Contents(Backup(42)), "old");
  EXPECT_FALSE(Has(Backup(43)));
  EXPECT_EQ(Contents(Backup(41)), "kept");
  EXPECT_EQ(calls.terminate, 1);
  // The new file holds the change, read by a reader of its own.
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/settings/tests/check_set_file.py set '" + SettingsFile() + "' 'ShownTraces=14'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The next start reads it back.
  Settings_Setup.ShownTraces = 4;
  bool startDialog = false;
  ASSERT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_EQ(Settings_Setup.ShownTraces, 14);
}

TEST_F(SetupLifeTest, AllBackupNamesTakenWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Put("Quillbrooke.set", "old");
  for (int32_t n = 0; n <= 99; ++n) Put(Backup(n), "kept");
  Play("S ShownTraces 14");
  PushAnswer_Responder(ModalAnswer{kYes, {}});
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Asked(kAllTaken));
  EXPECT_EQ(Contents("Quillbrooke.set"), "old");
  for (int32_t n = 0; n <= 99; ++n) EXPECT_EQ(Contents(Backup(n)), "kept") << n;
  EXPECT_EQ(calls.terminate, 0);
}

// A store that fails after the old file was moved aside puts it back.
TEST_F(SetupLifeTest, DiskFullAtTheStoreLeavesTheOldFile) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Put("Quillbrooke.set", "old");
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  const bool stored = BackupAndStore_SetupBackup(false, false);
  ClearFaultPlan_FileSys();
  EXPECT_FALSE(stored);
  EXPECT_EQ(Contents("Quillbrooke.set"), "old");
  EXPECT_FALSE(Has(Backup(0)));
}

// With the configuration locked, the file is never moved aside: the next
// start still finds it.
TEST_F(SetupLifeTest, LockedConfigurationKeepsItsFile) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Put("Quillbrooke.set", "old");
  Context_SetupProcs.configLocked = true;
  for (auto restart : {+[] { return BackupAndStore_SetupBackup(false, false); },
                       +[] { return BackupAndStore_SetupBackup(true, false); },
                       +[] { return BackupAndStore_SetupBackup(false, true); }}) {
    EXPECT_FALSE(restart());
    EXPECT_EQ(Contents("Quillbrooke.set"), "old");
    EXPECT_FALSE(Has(Backup(0)));
  }
  EXPECT_TRUE(NotebookHas_DialogTest(list_, "Cannot save settings: Configuration is locked."));
}

TEST_F(SetupLifeTest, RefusedWhileLockedOrBusy) {
  ASSERT_TRUE(Initialize_SetupDialog());
  const struct {
    bool locked, acquiring, protocol;
    const char* line;
  } cases[] = {{true, false, false, "Cannot open Configuration Window: Configuration is locked."},
               {false, true, false, "Cannot open Configuration Window: still executing or acquiring... "},
               {false, false, true, "Cannot open Configuration Window: still executing or acquiring... "}};
  for (const auto& c : cases) {
    State_StimBase.configLocked = c.locked;
    State_StimBase.acquiring = c.acquiring;
    State_StimBase.protocolRunning = c.protocol;
    Open_SetupDialog();
    EXPECT_FALSE(W().Visible) << c.line;
    EXPECT_TRUE(NotebookHas_DialogTest(list_, c.line)) << c.line;
  }
  State_StimBase.configLocked = State_StimBase.acquiring = State_StimBase.protocolRunning = false;
  Open_SetupDialog();
  EXPECT_TRUE(W().Visible);
}

// The top buttons: "SAVE" stores in place; the two default buttons ask,
// keep the old file and quit when answered Yes, and do nothing on No.
TEST_F(SetupLifeTest, TopButtons) {
  const struct {
    const char* item;
    int32_t answer;
    const char* question;
    bool backup, quits;
  } cases[] = {
      {"Save", 0, nullptr, false, false},
      {"SetDefWind", kYes, "To reset the positions of all windows, you have to re-start Quillbrooke now:", true, true},
      {"SetDef", kYes, "To set all settings back to their default value, you have to re-start Quillbrooke now:", true,
       true},
      {"SetDef", kNo, "To set all settings back to their default value, you have to re-start Quillbrooke now:", false,
       false},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const auto& c : cases) {
    Put("Quillbrooke.set", "old");
    std::filesystem::remove(InFolder(Backup(0)));
    Reset_Responder();
    calls.terminate = 0;
    if (c.answer != 0) PushAnswer_Responder(ModalAnswer{c.answer, {}});
    Play(std::string("S ") + c.item);
    if (c.question != nullptr) {
      EXPECT_TRUE(Asked(c.question)) << c.item;
    }
    EXPECT_EQ(Has(Backup(0)), c.backup) << c.item;
    EXPECT_EQ(calls.terminate, c.quits ? 1 : 0) << c.item;
    const bool written = c.answer != kNo;
    EXPECT_EQ(Contents("Quillbrooke.set") != "old", written) << c.item;
  }
}

TEST(SetupTitle, PathsAreShortenedToAboutFortyEightCharacters) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/home/lab/Quillbrooke.set", "Configuration:  /home/lab/Quillbrooke.set"},
      {"/home/lab/experiments/2026/december/Quillbrooke.set",
       "Configuration:  /home/lab/experiments/2026/december/Quillbrooke"},
      {"/home/lab/experiments/2026/december/week-one/cell-line/Quillbrooke.set",
       "Configuration:  /home/lab/experiments/2026/december/w.../Quillbrooke"},
      {"/data/a-configuration-name-that-is-far-too-long-to-share.set",
       "Configuration:  a-configuration-name-that-is-far-too-long-to-share"},
  };
  for (const auto& c : cases) {
    char title[128];
    Title_SetupBackup(StrRef::FromC(c.path), title);
    EXPECT_STREQ(title, c.title) << c.path;
  }
}

// A channel scaled by a table or an equation cannot take a typed factor;
// a channel scaled by its factor gets what was typed when the window is left.
TEST_F(SetupLifeTest, DacFactorFieldFollowsTheChannelsScaling) {
  Assign_Strings(Settings_Setup.DacTheo[2].text, "table.txt");
  Settings_Setup.DacTheo[2].scale = 1.0;
  Settings_Setup.DacTheo[5].text[0] = '\0';
  Settings_Setup.DacTheo[5].scale = 1.0;
  ASSERT_NO_FATAL_FAILURE(Open());
  DialogItem& factor = *W().Items[kDacFactor_SetupDialogBase];
  SelectedDacTheo_SetupDialogBase = 2;
  UpdateDacScaling_61();
  EXPECT_FALSE(factor.Enabled);
  SelectedDacTheo_SetupDialogBase = 5;
  UpdateDacScaling_61();
  EXPECT_TRUE(factor.Enabled);
  EXPECT_EQ(factor.ValueRef, &DacFactors_SetupDialogBase[5]);
  DacFactors_SetupDialogBase[5] = 2.5;
  SetDacChanged_60();
  EXPECT_TRUE(Done());
  EXPECT_DOUBLE_EQ(Settings_Setup.DacTheo[5].scale, 2.5);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[5].scale, 2.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.DacTheo[2].scale, 1.0);
}

}  // namespace
}  // namespace setupwintest
