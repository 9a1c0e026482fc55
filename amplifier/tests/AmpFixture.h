// The amplifier layer on the emulated interface: a fresh configuration and
// channel table, the device links on the emulated clock, the notebook's lines
// collected.
#pragma once

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/YmpInit.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp4.h"
#include "interface/Digitizer.h"
#include "interface/VexaBoards.h"
#include "interface/tests/LinksFixture.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstring>

namespace amptest {

inline void ResetAmplifierWorld(AmplifierKind kind) {
  std::memset(static_cast<void*>(&Settings_Setup), 0, sizeof(Settings_Setup));
  std::memset(static_cast<void*>(&IO_Digitizer), 0, sizeof(IO_Digitizer));
  for (DigitizerChannel& c : IO_Digitizer.da) c.scale = 1.0;
  for (DigitizerChannel& c : IO_Digitizer.ad) c.scale = 1.0;
  Settings_Setup.VCStimScale = 1.0;
  Settings_Setup.VmonInScale = 1.0;
  Settings_Setup.CCStimScale = 1e-9;
  State_StimBase.daRange = 10.24;
  State_StimBase.adRange = 10.24;
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::None);
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.HoldOut = 0;
  for (ParamChannelRecord& r : Settings_Setup.AdcTheo) r.factor = 1.0;
  State_StimBase.amplifierKind = static_cast<uint8_t>(kind);
  State_StimBase.acquiring = false;
  State_StimBase.protocolRunning = false;
  State_StimBase.analysisOnly = false;
  InstallDriverHooks_Amplifier({});
  InstallDriverHooks_AutoZero({});
  InstallDriverScaling_AmplGain(nullptr);
  InstallBoardHooks_Ymp5n({});
  InstallDriverHooks_YmpInit({});
  InitModule_ProbeSelector();
  InstallDrivers_Ymp4({}, {});
  LiquidJunction_AutoZero = 0.0;
  InitModules_Amplifier();
}

// Two YMP5/16 boards held by a test: board 0 on AD 0/1 and DA 0, board 1 on
// AD 2/3 and DA 1; the hooks read them and the active board.
struct TwoBoardRack {
  Y5BoardView boards[2];
  int32_t active = 0;
};
inline TwoBoardRack Rack_AmpTest;

inline BoardHooks_Ymp5n TwoBoardHooks() {
  TwoBoardRack& r = Rack_AmpTest;
  r = TwoBoardRack{};
  r.boards[0].imon = 0;
  r.boards[0].vmon = 1;
  r.boards[0].stimDac = 0;
  r.boards[1].imon = 2;
  r.boards[1].vmon = 3;
  r.boards[1].stimDac = 1;
  BoardHooks_Ymp5n h;
  h.boards = [] { return 2; };
  h.activeBoard = [] { return Rack_AmpTest.active; };
  h.board = [](int32_t i, Y5BoardView& v) {
    if (i < 0 || i > 1) return false;
    v = Rack_AmpTest.boards[i];
    return true;
  };
  return h;
}

class AmpTest : public linkstest::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    ResetAmplifierWorld(AmplifierKind::Other);
  }
  // A JVT21 with the amplifier command port listening on its digital output.
  void Start(InterfaceType type) {
    ASSERT_TRUE(Init(type));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, 9));
  }

  void TearDown() override {
    InstallDriverHooks_Amplifier({});
    InstallDriverHooks_AutoZero({});
    LinksTest::TearDown();
  }
};

}  // namespace amptest
