// The check a gain entered in the amplifier window's gain number passes
// before it becomes the amplifier's gain, and how that number reads.
#include "amplifier/AmplGain.h"
#include "amplifier/Lookups.h"
#include "amplifier/tests/AmpFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using amptest::AmpTest;

class GainCheck : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    GainItem_AmplGain = AmplGainItem{};
    InstallGainHooks_AmplGain({});
    saved = Tables_LookupsAll.gain;
  }
  void TearDown() override {
    GainItem_AmplGain = AmplGainItem{};
    Tables_LookupsAll.gain = saved;
    AmpTest::TearDown();
  }
  LookupTable saved;
};

struct CheckCase {
  const char* what;
  AmplifierKind kind;
  AmplifierModel model;
  uint8_t source;
  bool table;       // the telegraph gain table (0.5 to 1000 mV/pA) is in use
  bool converted;   // the entry was a number
  double entered;   // V/A
  double drag;      // the item's drag amount since it was last shown
  double dragStep;
  double gainAfter;  // V/A stored, and shown again
};

// The stored gain is 1 mV/pA (1e9 V/A) before each entry.
TEST_F(GainCheck, AnEnteredGainIsTakenOnlyWhereTheRulesLetIt) {
  using K = AmplifierKind;
  using M = AmplifierModel;
  const CheckCase cases[] = {
      {"typed", K::Other, M::Telegraph, 16, false, true, 5e9, 0, 0, 5e9},
      {"chosen", K::Other, M::Telegraph, 17, false, true, 2e10, 0, 0, 2e10},
      {"not a number", K::Other, M::Telegraph, 16, false, false, 5e9, 0, 0, 1e9},
      {"zero", K::Other, M::Telegraph, 16, false, true, 0.0, 0, 0, 1e9},
      {"negative", K::Other, M::Telegraph, 16, false, true, -5e9, 0, 0, 1e9},
      {"telegraph input", K::Other, M::Telegraph, 3, false, true, 5e9, 0, 0, 1e9},
      {"local front panel", K::Ymp4, M::Ymp4Local, 16, false, true, 5e9, 0, 0, 1e9},
      {"table, typed", K::Other, M::Ymp3, 16, true, true, 5e9, 0, 0, 1e9},
      {"table, dragged up", K::Other, M::Ymp3, 16, true, true, 1.1e9, 1e8, 0, 2e9},
      {"table, dragged down", K::Other, M::Ymp3, 16, true, true, 0.9e9, -1e8, 0, 5e8},
      {"table, drag within its step", K::Other, M::Ymp3, 16, true, true, 1.05e9, 5e7, 1e8, 1e9},
      {"table, chosen", K::Other, M::Ymp3, 17, true, true, 5e9, 0, 0, 5e9},
      {"dragged without a table", K::Other, M::Telegraph, 16, false, true, 1.1e9, 1e8, 0, 1.1e9},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(c.model);
    Settings_Setup.IGain.source = c.source;
    Settings_Setup.IGain.defaultValue = 1e-9;
    Tables_LookupsAll.gain = LookupTable{};
    FillE7GainTable_Lookups(Tables_LookupsAll.gain);
    Tables_LookupsAll.gain.valid = c.table;
    AmplGainItem& g = GainItem_AmplGain;
    g = AmplGainItem{};
    g.built = true;
    g.isList = false;
    Update_AmplGain();
    g.drag = c.drag;
    g.dragStep = c.dragStep;
    SetProc_AmplGain(c.converted, c.entered);
    Update_AmplGain();
    EXPECT_NEAR(1.0 / Settings_Setup.IGain.defaultValue, c.gainAfter, 1e-6 * c.gainAfter);
    EXPECT_NEAR(g.number, c.gainAfter, 1e-6 * c.gainAfter);
    // A drag that moved the gain is used up; one within its step is kept.
    EXPECT_EQ(g.drag, c.gainAfter != 1e9 ? 0.0 : c.drag);
  }
}

TEST_F(GainCheck, ANumbersDecimalsShrinkAsItGrows) {
  const struct {
    double shown;
    int32_t digits;
  } cases[] = {{2000, 0}, {100, 0}, {99.9, 1}, {10, 1}, {9.9, 2}, {1, 2}, {0.99, 3}, {0.005, 3}};
  for (const auto& c : cases) EXPECT_EQ(NumberDigits_AmplGain(c.shown), c.digits) << c.shown;
}

TEST_F(GainCheck, ATableOfLowGainsReadsInMillivoltsPerNanoampere) {
  EXPECT_STREQ(NumberFormat_AmplGain().unit, " mV/pA");
  EXPECT_EQ(NumberFormat_AmplGain().factor, 1e-9);
  // First gain 0.5 mV/pA.
  FillE7GainTable_Lookups(Tables_LookupsAll.gain);
  Tables_LookupsAll.gain.valid = true;
  EXPECT_STREQ(NumberFormat_AmplGain().unit, " mV/nA");
  EXPECT_EQ(NumberFormat_AmplGain().factor, 1e-6);
  // A table that is not in use does not count.
  Tables_LookupsAll.gain.valid = false;
  EXPECT_STREQ(NumberFormat_AmplGain().unit, " mV/pA");
  // First gain 500 mV/pA.
  FillAxon200GainTable_Lookups(Tables_LookupsAll.gain);
  Tables_LookupsAll.gain.valid = true;
  EXPECT_STREQ(NumberFormat_AmplGain().unit, " mV/pA");
}

}  // namespace
