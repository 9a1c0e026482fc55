// The focus-lock unit: its status and "X=" answers, the calibration's three
// steps on the emulated stage controller up to a usable Autofocus switch in
// the Motors window, the demonstration's poll, a calibration that the unit
// ends, and a hidden window that asks nothing.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMAutoFocusWindow.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/tests/SecmFixture.h"
#include "hardware/SecmPositionerEmu.h"

#include <cstring>
#include <string>

namespace {

TEST(SecmFocusAnswers, StatusFieldsAndTheNumberAfterX) {
  struct Case {
    const char* answer;
    const char* state;
    bool sumRead;
    int32_t sum;
    bool errorRead;
    int32_t error;
  };
  const Case cases[] = {
      {"LR   55   3", "LR", true, 55, true, 3},
      {"  GL 420 7 ", "GL", true, 420, true, 7},
      {"LR 55", "LR", true, 55, true, 55},  // the last field stays for the next
      {"LR", "", false, 0, false, 0},       // no blank after the state: empty, "LR" stays
      {"", "", false, 0, false, 0},
      {"ABCDEFGHIJK 1 2", "ABCDEFGH", true, 1, true, 2},
      {"RL x 2", "RL", false, 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const SecmFocusStatus st = ParseStatus_SECMAutoFocus(StrRef::FromC(c.answer));
    EXPECT_STREQ(st.state, c.state);
    EXPECT_EQ(st.sumRead, c.sumRead);
    if (c.sumRead) {
      EXPECT_EQ(st.sum, c.sum);
    }
    EXPECT_EQ(st.errorRead, c.errorRead);
    if (c.errorRead) {
      EXPECT_EQ(st.error, c.error);
    }
  }
  struct XCase {
    const char* answer;
    bool read;
    double value;
  };
  for (const XCase c : {XCase{"X=23.0", true, 23.0}, XCase{"  X=12.5", true, 12.5}, XCase{":A X=-1", true, -1.0},
                        XCase{"512.5", true, 12.5}, XCase{"", false, 0.0}, XCase{"X=", false, 0.0}}) {
    SCOPED_TRACE(c.answer);
    double v = -99.0;
    EXPECT_EQ(AfterX_SECMAutoFocus(StrRef::FromC(c.answer), v), c.read);
    if (c.read) {
      EXPECT_EQ(v, c.value);
    }
  }
}

class SecmAutoFocusWindow : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_SECMAutoFocus();
    InitModuleWindow_SECMAutoFocus();
    InitModule_SECMMotors();
    SECMSettings_SECMGlobal.autoFocusShow = true;
  }
  void TearDown() override {
    Shutdown_SECMAutoFocus();
    Shutdown_SECMMotors();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }
  BufferHandle list_ = nullptr;
};

DialogItem* MotorsItem(const char* name) {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (std::strcmp(d->Name, "SECMMotors") != 0) continue;
    for (int32_t i = 1; i <= d->ItemCount; ++i)
      if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  }
  return nullptr;
}

DialogPtr AutoFocusWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMAutoFocus") == 0) return d;
  return nullptr;
}

// Log amplifier, dither, gain: each step's answers arrive through the poll,
// and the unit ready to lock makes the Motors window's switch usable; the
// lock then reaches the unit.
TEST_F(SecmAutoFocusWindow, CalibrationCompletesOnTheStageController) {
  Emulated(true);
  HW_SECMGlobal.hasAutofocus = 1;
  SecmPositionerEmu& unit = Board_SECMBoardEmu.positioner;
  ASSERT_TRUE(InitDialog_SECMMotors());
  ASSERT_TRUE(InitDialog_SECMAutoFocus());
  const int32_t idle = unit.commandCount;
  UpdateStatus_SECMAutoFocus();
  EXPECT_EQ(unit.commandCount, idle) << "nothing asked before a calibration";
  LogAmpCal_SECMAutoFocus();
  UpdateStatus_SECMAutoFocus();
  AutoFocusShown_SECMAutoFocus s = Shown_SECMAutoFocus();
  EXPECT_STREQ(s.state, "GL");
  EXPECT_EQ(s.sum, 420);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(s.snr, 6.8);
  EXPECT_EQ(s.agc, 23.0);
  EXPECT_FALSE(s.snrPending);
  Dither_SECMAutoFocus();
  SetGain_SECMAutoFocus();
  UpdateStatus_SECMAutoFocus();
  s = Shown_SECMAutoFocus();
  EXPECT_STREQ(s.state, "RL");
  EXPECT_EQ(s.gain, 12.0);
  EXPECT_FALSE(s.gainPending);
  EXPECT_TRUE(s.polling);
  ASSERT_NE(MotorsItem("AutoFocus"), nullptr);
  EXPECT_TRUE(MotorsItem("AutoFocus")->Enabled);
  *static_cast<bool*>(MotorsItem("AutoFocus")->ValueRef) = true;
  MotorsItem("AutoFocus")->ActionProc();
  EXPECT_EQ(unit.focusState, "LK");
  EXPECT_FALSE(MotorsItem("FMove")->Enabled);
  // The unit falling idle ends the poll, releases the lock and takes the
  // switch away.
  unit.focusState = "I";
  UpdateStatus_SECMAutoFocus();
  s = Shown_SECMAutoFocus();
  EXPECT_FALSE(s.polling);
  EXPECT_FALSE(MotorsItem("AutoFocus")->Enabled);
  EXPECT_FALSE(*static_cast<bool*>(MotorsItem("AutoFocus")->ValueRef));
}

TEST_F(SecmAutoFocusWindow, TheDemonstrationPollsAndAHiddenWindowAsksNothing) {
  SECM_Demo_SECMGlobal = true;
  HW_SECMGlobal.hasAutofocus = 1;
  ASSERT_TRUE(InitDialog_SECMAutoFocus());
  LogAmpCal_SECMAutoFocus();
  UpdateStatus_SECMAutoFocus();
  AutoFocusShown_SECMAutoFocus s = Shown_SECMAutoFocus();
  EXPECT_STREQ(s.state, "LR");
  EXPECT_EQ(s.sum, 55);
  EXPECT_EQ(s.error, 3);
  EXPECT_TRUE(s.polling);
  EXPECT_TRUE(s.snrPending) << "\"LR\" is not \"GL\"";

  Emulated(true);
  SecmPositionerEmu& unit = Board_SECMBoardEmu.positioner;
  unit.focusState = "GL";
  DialogPtr d = AutoFocusWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Handlers.HideProc(0));
  const int32_t before = unit.commandCount;
  UpdateStatus_SECMAutoFocus();
  EXPECT_EQ(unit.commandCount, before);
  Show_SECMAutoFocus();
  UpdateStatus_SECMAutoFocus();
  EXPECT_GT(unit.commandCount, before);
  EXPECT_STREQ(Shown_SECMAutoFocus().state, "GL");
}

// A setting changed in the window goes to the unit at once: "Objective NA"
// 0.65 with one decimal.
TEST_F(SecmAutoFocusWindow, ASettingIsSentAsItChanges) {
  Emulated(true);
  HW_SECMGlobal.hasAutofocus = 1;
  ASSERT_TRUE(InitDialog_SECMAutoFocus());
  DialogPtr d = AutoFocusWindow();
  ASSERT_NE(d, nullptr);
  for (int32_t i = 1; i <= d->ItemCount; ++i) {
    if (std::strcmp(d->Items[i]->Name, "ApertureItem") != 0) continue;
    *static_cast<double*>(d->Items[i]->ValueRef) = 0.65;
    d->Items[i]->ActionProc();
  }
  EXPECT_EQ(Board_SECMBoardEmu.positioner.lastCommand.rfind("LR Y=", 0), 0u);
  EXPECT_TRUE(HasLine(Board_SECMBoardEmu.positioner.lastCommand)) << Board_SECMBoardEmu.positioner.lastCommand;
}

// The five settings read whole at their start values; the lock range in
// engineering notation (a field too narrow shows asterisks).
TEST_F(SecmAutoFocusWindow, TheSettingsShowTheirStartValues) {
  ASSERT_TRUE(InitDialog_SECMAutoFocus());
  DialogPtr d = AutoFocusWindow();
  ASSERT_NE(d, nullptr);
  const struct {
    const char* item;
    const char* text;
  } cases[] = {{"LedIntensityItem", "90 %"},
               {"ApertureItem", "1.00"},
               {"LoopGainItem", "10"},
               {"AveragingItem", "5"},
               {"LockRangeItem", "2.00 mm"}};
  for (const auto& c : cases) {
    for (int32_t i = 1; i <= d->ItemCount; ++i) {
      if (std::strcmp(d->Items[i]->Name, c.item) != 0) continue;
      DialogPtr_ModDialog = d;
      ConvertToString_ModDialogTools(i);
      std::string text = d->Items[i]->Text;
      text.erase(0, text.find_first_not_of(' '));
      EXPECT_EQ(text, c.text) << c.item;
    }
  }
}

}  // namespace
