// The amplifier window's own handlers on the headless desk: coming to the
// front renews the Oscilloscope and, when nothing acquires, readies the
// templates and the run status; leaving the front stops a test zuzev only
// when the hardware may not be reached; a tracking switch shows the watch.
#include "amplwin/tests/AmplWindowFixture.h"

#include "amplifier/StimSeal.h"
#include "amplwin/AmplEvents.h"
#include "dialog/ModDialogLoop.h"
#include "shell/Mouse.h"

#include <gtest/gtest.h>

namespace amplevents {
namespace {

using namespace ampl;

struct EventCalls {
  int32_t renewed = 0, statusToRun = 0, redrawn = 0;
  bool gapFree = false, hardware = true;
};
EventCalls calls;

class AmplEvents : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    calls = EventCalls{};
    Hooks_AmplEvents h;
    h.gapFreeRunning = [] { return calls.gapFree; };
    h.renewOscilloscope = [] { ++calls.renewed; };
    h.statusToRun = [] { ++calls.statusToRun; };
    h.hardwareAccessAllowed = [] { return calls.hardware; };
    h.redrawStatus = [] { ++calls.redrawn; };
    InstallHooks_AmplEvents(h);
    ASSERT_NO_FATAL_FAILURE(Open());
    Install_AmplEvents();
  }
  void TearDown() override {
    InstallHooks_AmplEvents({});
    TestZuzevState_StimSeal = TestZuzevState::Idle;
    State_StimBase.protocolRunning = false;
    State_StimBase.analysisOnly = false;
    SetArrowCursor_Mouse();
    AmplWindowTest::TearDown();
  }
  static void Deactivate() { DeactivateWindow_19(Dialog_Ymp5Base.Terminal, &Dialog_Ymp5Base); }
  static void Activate() { ASSERT_TRUE(ForceActive_ModDialogLoop(&Dialog_Ymp5Base)); }
};

TEST_F(AmplEvents, ComingToTheFrontReadiesTheRunUnlessSomethingAcquires) {
  struct Case {
    bool gapFree, protocol, analysisOnly;
    int32_t renewed, statusToRun;
  };
  const Case cases[] = {
      {false, false, false, 1, 1},
      {false, true, false, 1, 0},  // a protocol runs: its templates stay
      {true, false, false, 0, 0},  // gap-free acquisition: nothing
      {false, false, true, 0, 0},  // analysis only: nothing
  };
  for (const Case& c : cases) {
    Deactivate();
    calls = EventCalls{};
    calls.gapFree = c.gapFree;
    State_StimBase.protocolRunning = c.protocol;
    State_StimBase.analysisOnly = c.analysisOnly;
    Activate();
    EXPECT_EQ(calls.renewed, c.renewed) << c.gapFree << c.protocol << c.analysisOnly;
    EXPECT_EQ(calls.statusToRun, c.statusToRun) << c.gapFree << c.protocol << c.analysisOnly;
  }
}

TEST_F(AmplEvents, LeavingTheFrontStopsTheTestZuzevOnlyWithoutHardwareAccess) {
  // Hardware may be reached: the test zuzev's own check stops it later.
  Activate();
  TestZuzevState_StimSeal = TestZuzevState::Zuzev;
  Deactivate();
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Zuzev);
  EXPECT_EQ(calls.redrawn, 1);

  Activate();
  calls.hardware = false;
  Deactivate();
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
  EXPECT_EQ(calls.redrawn, 2);

  // No test zuzev: nothing to do, nothing redrawn.
  Activate();
  Deactivate();
  EXPECT_EQ(calls.redrawn, 2);
}

TEST_F(AmplEvents, ATrackingSwitchShowsTheWatch) {
  DialogHandlers& h = Dialog_Ymp5Base.Handlers;
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  SetCursorShape_Mouse(CursorShape::Edit);
  h.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Arrow);

  ASSERT_NE(Item(kSearchMode).ValueRef, nullptr);
  ASSERT_EQ(Item(kSearchMode).ValueType, ItemValueType::Boolean);
  *static_cast<bool*>(Item(kSearchMode).ValueRef) = true;
  h.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Watch);
  *static_cast<bool*>(Item(kSearchMode).ValueRef) = false;
  h.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Arrow);
}

}  // namespace
}  // namespace amplevents
