// The "Gain" item of the amplifier window takes the kind its source asks
// for: a list to choose from, a number typed in, or a framed number that a
// telegraph input fills; a number reads in mV/pA or, with a telegraph table
// of low gains, in mV/nA, with fewer decimals as it grows. A YMP5/16's mode
// change sends the board's own external stimulus scale again.
#include "amplifier/Lookups.h"
#include "amplwin/ZavezEvizA5.h"
#include "amplwin/tests/AmplWindowFixture.h"
#include "interface/Digitizer.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"

#include <cmath>
#include <string>

namespace {

using namespace ampl;

class AmplGainField : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    savedTable = Tables_LookupsAll.gain;
    Tables_LookupsAll.gain = LookupTable{};
  }
  void TearDown() override {
    Tables_LookupsAll.gain = savedTable;
    AmplWindowTest::TearDown();
  }
  // A telegraphing amplifier whose gain comes from `source`.
  void OpenTelegraphing(AmplifierModel model, uint8_t source, double storedGain) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(model);
    Settings_Setup.IGain.source = source;
    Settings_Setup.IGain.defaultValue = storedGain;
    Settings_Setup.IGain.value = storedGain;
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  // What the item shows, as the toolkit draws it: value x factor.
  static double Shown() { return *static_cast<double*>(Item(kGain).ValueRef) * Item(kGain).Factor; }
  LookupTable savedTable;
};

struct KindCase {
  AmplifierKind kind;
  AmplifierModel model;
  uint8_t source;
  ItemKind item;
  bool worked;
};

TEST_F(AmplGainField, TheItemIsTheKindItsSourceAsksFor) {
  const KindCase cases[] = {
      {AmplifierKind::Other, AmplifierModel::Ymp3, 16, ItemKind::Drag, true},
      {AmplifierKind::Other, AmplifierModel::Telegraph, 3, ItemKind::FramedNumber, false},
      {AmplifierKind::Other, AmplifierModel::Telegraph, 17, ItemKind::List, true},
      {AmplifierKind::Ymp4, AmplifierModel::Ymp4Remote, 17, ItemKind::List, true},
      {AmplifierKind::Ymp4, AmplifierModel::Ymp4Local, 17, ItemKind::FramedList, true},
      {AmplifierKind::Ymp5n, AmplifierModel::Ymp16, 17, ItemKind::List, true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model) * 100 + c.source);
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(c.model);
    Settings_Setup.IGain.source = c.source;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Item(kGain).Kind, c.item);
    EXPECT_EQ(Item(kGain).Executable, c.worked);
    EXPECT_EQ(GainItem_AmplGain.isList, c.item == ItemKind::List || c.item == ItemKind::FramedList);
    Shutdown_RozudO5Zida();
  }
}

TEST_F(AmplGainField, ATypedGainIsStoredAndScalesTheCurrentInput) {
  ASSERT_NO_FATAL_FAILURE(OpenTelegraphing(AmplifierModel::Ymp3, 16, 1e-9));
  EXPECT_STREQ(Item(kGain).Unit, " mV/pA");
  EXPECT_DOUBLE_EQ(Shown(), 1.0);
  ASSERT_TRUE(Macro("Gain 20"));
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1.0 / 2e10);
  EXPECT_NEAR(Shown(), 20.0, 1e-9);
  // The current input is scaled by it at once.
  EXPECT_DOUBLE_EQ(Settings_Setup.AdcTheo[Settings_Setup.CurrentIn].factor, 1.0 / 2e10);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[Settings_Setup.CurrentIn].scale, 1.0 / 2e10);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.value, 1.0 / 2e10);
  // Not a gain: the stored one stays and is shown again.
  ASSERT_TRUE(Macro("Gain 0"));
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1.0 / 2e10);
  EXPECT_NEAR(Shown(), 20.0, 1e-9);
  // A mode change keeps what was typed.
  ASSERT_TRUE(Macro("Mode 4"));
  EXPECT_NEAR(Shown(), 20.0, 1e-9);
  EXPECT_DOUBLE_EQ(std::fabs(IO_Digitizer.ad[Settings_Setup.CurrentIn].scale), 1.0 / 2e10);
}

struct FormatCase {
  const char* table;  // "" none, "low" first gain 0.5 mV/pA, "high" first gain 500 mV/pA
  double storedGain;  // A/V
  const char* unit;
  double shown;
  int32_t digits;
};

TEST_F(AmplGainField, ANumberReadsInTheUnitOfItsTableWithDecimalsByItsSize) {
  const FormatCase cases[] = {
      {"", 1.0 / 5e11, " mV/pA", 500.0, 0},  {"", 1.0 / 2e10, " mV/pA", 20.0, 1},
      {"", 1.0 / 5e9, " mV/pA", 5.0, 2},     {"", 1.0 / 5e8, " mV/pA", 0.5, 3},
      {"", 1.0 / 1e9, " mV/pA", 1.0, 2},     {"low", 1.0 / 5e8, " mV/nA", 500.0, 0},
      {"low", 1.0 / 1e7, " mV/nA", 10.0, 1}, {"high", 1.0 / 5e8, " mV/pA", 0.5, 3},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.shown));
    Tables_LookupsAll.gain = LookupTable{};
    if (std::string(c.table) == "low") FillE7GainTable_Lookups(Tables_LookupsAll.gain);
    if (std::string(c.table) == "high") FillAxon200GainTable_Lookups(Tables_LookupsAll.gain);
    Tables_LookupsAll.gain.valid = c.table[0] != '\0';
    ASSERT_NO_FATAL_FAILURE(OpenTelegraphing(AmplifierModel::Telegraph, 3, c.storedGain));
    EXPECT_EQ(Item(kGain).Kind, ItemKind::FramedNumber);
    EXPECT_STREQ(Item(kGain).Unit, c.unit);
    EXPECT_NEAR(Shown(), c.shown, 1e-9 * c.shown);
    EXPECT_EQ(Item(kGain).Digits, c.digits);
    Shutdown_RozudO5Zida();
  }
}

// With a gain table only the table's gains can be had: a typed gain is
// taken back, the step keys move along the table.
TEST_F(AmplGainField, WithAGainTableTheStepKeysMoveAlongIt) {
  FillE7GainTable_Lookups(Tables_LookupsAll.gain);
  Tables_LookupsAll.gain.valid = true;
  ASSERT_NO_FATAL_FAILURE(OpenTelegraphing(AmplifierModel::Ymp3, 16, 1.0 / 1e9));
  EXPECT_STREQ(Item(kGain).Unit, " mV/nA");
  ASSERT_TRUE(Macro("Gain 3000"));
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1.0 / 1e9);
  EXPECT_NEAR(Shown(), 1000.0, 1e-6);
  StepGain_AmplProcs(true);
  EXPECT_NEAR(1.0 / Settings_Setup.IGain.defaultValue, 2e9, 1.0);
  EXPECT_NEAR(Shown(), 2000.0, 1e-6);
  StepGain_AmplProcs(false);
  StepGain_AmplProcs(false);
  EXPECT_NEAR(1.0 / Settings_Setup.IGain.defaultValue, 5e8, 1.0);
}

// The board keeps an external stimulus on in voltage clamp; the window,
// built or switched between modes, sends that scale again, never a zero
// it does not store.
TEST_F(AmplGainField, AModeChangeSendsTheBoardsOwnExternalScale) {
  for (const double scale : {0.5, 0.0}) {
    SCOPED_TRACE(scale);
    State_Y5Types.StimScale = scale;
    // The latch still holds the stimulus source of a board just switched on.
    SwitchState_Y5Set[32] = 0x4;
    ASSERT_NO_FATAL_FAILURE(Open());
    const bool on = scale != 0.0;
    EXPECT_EQ((SwitchState_Y5Set[32] & 0x2) != 0, on);
    EXPECT_EQ(GetExtStimPath_Y5Panel(), on ? 2 : 0);
    ASSERT_TRUE(Macro("Mode 4"));
    ASSERT_TRUE(Macro("Mode 3"));
    EXPECT_DOUBLE_EQ(State_Y5Types.StimScale, scale);
    EXPECT_EQ((SwitchState_Y5Set[32] & 0x2) != 0, on);
    Shutdown_RozudO5Zida();
  }
}

}  // namespace
