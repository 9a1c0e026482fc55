// Which entries the amplifier menu holds for the amplifier of the run, and
// the monitor refresh interval's entry.
#include "amplifier/AmplInit.h"
#include "amplifier/AmplMenu.h"
#include "amplifier/tests/AmpFixture.h"
#include "platform/Responder.h"

#include <gtest/gtest.h>

namespace amplmenuchoicestest {
namespace {

// The run's amplifier kind, the analysis-only and amplifier-only switches, the interface in the
// configuration, and the menu choices expected for them.
struct ChoiceCase {
  const char* what;
  AmplifierKind kind;
  bool analysisOnly;
  bool amplifierOnly;
  InterfaceType interface;
  MenuChoices_AmplMenu expected;
};

// Kelo40 and the analysis-only run expect a value-initialised choices record. The amplifier-only
// variant with another amplifier differs from the YMP4 case in hardware kind and in several
// entries.
TEST(AmplMenuChoices, EntriesFollowTheAmplifierTheVariantAndTheInterface) {
  const ChoiceCase cases[] = {
      {"YMP4 on a JVT21", AmplifierKind::Ymp4, false, false, InterfaceType::Jvt21, {true, true, true, true, true, false, 1}},
      {"YMP400 without interface", AmplifierKind::Ymp400, false, false, InterfaceType::None,
       {true, true, true, true, false, false, 1}},
      {"other amplifier, amplifier-only variant", AmplifierKind::Other, false, true, InterfaceType::Kyv3200,
       {true, false, false, false, true, true, 0}},
      {"Kelo40", AmplifierKind::Kelo40, false, false, InterfaceType::Jvt23, {}},
      {"analysis only", AmplifierKind::Ymp4, true, false, InterfaceType::Jvt21, {}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // This is a plain test without a fixture, so each case resets the amplifier world itself
    // before setting its switches.
    amptest::ResetAmplifierWorld(c.kind);
    State_StimBase.analysisOnly = c.analysisOnly;
    AmplOnly_StimBase = c.amplifierOnly;
    Settings_Setup.ADBoard = static_cast<uint8_t>(c.interface);
    const MenuChoices_AmplMenu m = Choices_AmplMenu();
    EXPECT_EQ(m.install, c.expected.install);
    EXPECT_EQ(m.refresh, c.expected.refresh);
    EXPECT_EQ(m.searchDelay, c.expected.searchDelay);
    EXPECT_EQ(m.zuzevInterval, c.expected.zuzevInterval);
    EXPECT_EQ(m.initialise, c.expected.initialise);
    EXPECT_EQ(m.batchControl, c.expected.batchControl);
    EXPECT_EQ(m.hardwareKind, c.expected.hardwareKind);
  }
  // Both switches are global and no fixture tears them down, so they are put back here for the
  // tests that follow.
  State_StimBase.analysisOnly = false;
  AmplOnly_StimBase = false;
}

// The typed text is answered to the question with button 1. A negative interval is stored as 0.3,
// and 0.1 and 2 are stored as typed.
TEST(AmplMenuChoices, MonitorRefreshIntervalIsStoredForTheMonitor) {
  const struct {
    const char* typed;
    double stored;
  } cases[] = {{"-1", 0.3}, {"0.1", 0.1}, {"2", 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Reset_Responder();
    PushAnswer_Responder({1, {c.typed}});
    SetRmembDelay_AmplMenu();
    EXPECT_DOUBLE_EQ(GetAmplSettings_AmplInit().rmembDelay, c.stored);
  }
  // Empties the responder's pending answers and asked questions so they do not reach later tests.
  Reset_Responder();
}

}  // namespace
}  // namespace amplmenuchoicestest
