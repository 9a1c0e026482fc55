// The emulated YMP400: what it answers to each kind of line, the front
// panel's changes told through "get_change", a unit in local mode or busy or
// switched off.
#include "hardware/Ymp400Emu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Starts tests from remote mode, because a unit left in local mode silently refuses settings.
Ymp400Emu RemoteUnit() {
  Ymp400Emu unit;
  unit.remote = true;
  return unit;
}

// Each case gets a fresh remote unit, so no setting leaks into the next case. An empty reply list
// means silence: unknown commands, an upper-case mode name, an unparsable value, and get_change
// with nothing queued.
TEST(Ymp400Emu, AnswersEachLine) {
  struct Case {
    const char* line;
    Lines replies;
  } cases[] = {
      {"get_gain", {"get_gain 1"}},
      {"get_mode", {"get_mode vc"}},
      {"get_extstim", {"get_extstim 20e-6"}},
      {"get_rseries", {"get_rseries 5000000"}},
      {"get_remote", {"get_remote on"}},
      {"get_serialno", {"get_serialno X40001C"}},
      {"get_revision", {"get_revision 12-Mar-2014"}},
      {"get_nothing", {}},
      {"set_gain 0.5", {"set_gain 0.5"}},
      {"set_mode lfvc3", {"set_mode lfvc3"}},
      {"set_mode LFVC3", {}},
      {"set_extstim off", {"set_extstim off"}},
      {"set_vhold -0.07", {"set_vhold -0.07"}},
      {"set_rscomp 75", {"set_rscomp 75"}},
      {"set_gain many", {}},
      {"auto_offset on", {"auto_offset -0.0123"}},
      {"auto_cfast on", {"auto_cfast off"}},
      {"soft_reset", {"soft_reset"}},
      {"get_change", {}},
      {"hello", {}},
  };
  for (const Case& c : cases) {
    Ymp400Emu unit = RemoteUnit();
    EXPECT_EQ(Command_Ymp400Emu(unit, c.line), c.replies) << c.line;
    // The line is logged in received whether or not the unit answers it.
    EXPECT_EQ(unit.received, Lines{c.line});
  }
}

TEST(Ymp400Emu, SettingsStickAndResetsRestore) {
  Ymp400Emu unit = RemoteUnit();
  Command_Ymp400Emu(unit, "set_gain 20.0");
  Command_Ymp400Emu(unit, "set_mode cc");
  Command_Ymp400Emu(unit, "set_filter 10000");
  // Replies print the stored number, not the sent text, so "set_gain 20.0" reads back as 20.
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_gain"), Lines{"get_gain 20"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_filter"), Lines{"get_filter 10000"});
  // auto_cslow copies the cell's value into cSlow and picks the 30e-12 range.
  Command_Ymp400Emu(unit, "auto_cslow on");
  EXPECT_EQ(unit.cSlow, unit.cellCSlow);
  EXPECT_EQ(unit.cSlowRange, 30e-12);
  // soft_reset restores gain 1, mode vc and cSlow 0 but keeps remote on; hard_reset also drops
  // remote.
  EXPECT_EQ(Command_Ymp400Emu(unit, "soft_reset"), Lines{"soft_reset"});
  EXPECT_EQ(unit.gain, 1.0);
  EXPECT_EQ(unit.mode, "vc");
  EXPECT_EQ(unit.cSlow, 0.0);
  EXPECT_TRUE(unit.remote);
  EXPECT_EQ(Command_Ymp400Emu(unit, "hard_reset"), Lines{"hard_reset"});
  EXPECT_FALSE(unit.remote);
}

TEST(Ymp400Emu, LocalUnitTakesOnlyTheRemoteSwitch) {
  Ymp400Emu unit;
  // Local mode drops the setting without a reply, while queries are still answered.
  EXPECT_EQ(Command_Ymp400Emu(unit, "set_gain 2.0"), Lines{});
  EXPECT_EQ(unit.gain, 1.0);
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_vhold"), Lines{"get_vhold 0"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "set_remote on"), Lines{"set_remote on"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "set_gain 2.0"), Lines{"set_gain 2"});
}

TEST(Ymp400Emu, BusyUnitRefusesSettingsNotQueries) {
  Ymp400Emu unit = RemoteUnit();
  // With busySettings at 1, one setting is refused with "unit_busy" plus the raw line and changes
  // nothing; the next identical line is accepted.
  unit.busySettings = 1;
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_gain"), Lines{"get_gain 1"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "set_gain 2.0"), Lines{"unit_busy set_gain 2.0"});
  EXPECT_EQ(unit.gain, 1.0);
  EXPECT_EQ(Command_Ymp400Emu(unit, "set_gain 2.0"), Lines{"set_gain 2"});
}

TEST(Ymp400Emu, PanelChangesComeThroughGetChangeInOrder) {
  Ymp400Emu unit = RemoteUnit();
  // Panel returns false for an unknown control or a bad value and queues nothing. Accepted changes
  // leave through get_change one per call, oldest first.
  EXPECT_TRUE(Panel_Ymp400Emu(unit, "vhold", "0.006"));
  EXPECT_TRUE(Panel_Ymp400Emu(unit, "remote", "off"));
  EXPECT_FALSE(Panel_Ymp400Emu(unit, "mode", "xx"));
  EXPECT_FALSE(Panel_Ymp400Emu(unit, "knob", "1"));
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_change"), Lines{"get_vhold 0.006"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_change"), Lines{"get_remote off"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_change"), Lines{});
}

TEST(Ymp400Emu, APlannedTurnComesOnItsLineAndIsTold) {
  Ymp400Emu unit = RemoteUnit();
  // The turn is planned for the unit's second line, so the first get_mode still sees vc. The turn
  // is also queued for get_change, and afterwards no planned turn remains.
  Turn_Ymp400Emu(unit, "mode", "cc", 2);
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_mode"), Lines{"get_mode vc"});
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_mode"), Lines{"get_mode cc"}) << "turned before the second line is answered";
  EXPECT_EQ(Command_Ymp400Emu(unit, "get_change"), Lines{"get_mode cc"});
  EXPECT_TRUE(unit.turns.empty());
}

TEST(Ymp400Emu, SwitchedOffUnitAnswersNothing) {
  Ymp400Emu unit = RemoteUnit();
  // Switched off, the unit answers nothing, not even set_remote on, yet still logs all three
  // lines.
  unit.powered = false;
  for (const char* line : {"get_gain", "set_remote on", "soft_reset"}) {
    EXPECT_EQ(Command_Ymp400Emu(unit, line), Lines{}) << line;
  }
  EXPECT_EQ(unit.received.size(), 3u);
}

}  // namespace
