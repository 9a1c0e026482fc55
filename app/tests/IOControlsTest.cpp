// The I/O Control window on a headless desktop over the emulated interface:
// its items built from the configuration per run kind, its height, the
// refresh that draws only what changed, and the DA and digital outputs set
// from the window or by the program reaching the interface.
#include "app/IOControls.h"
#include "app/ControlDialog.h"
#include "app/ProtocolLinks.h"
#include "app/SolutionLinks.h"
#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "editor/ANSIBase.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "interface/SerialPort.h"
#include "platform/Desktop.h"
#include "platform/Surface.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunEvents.h"
#include "settings/Setup.h"
#include "solutions/SolChanger.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Binds the emulator framework, adds one emulated Jvt23 device, puts the emulated clock in stepped
// mode at 20000 and starts the interface. It then sets the configuration so that every group and
// parameter row is shown, and sets all DA channels and ADC readings to zero.
class IOControls : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    InitModule_WindowSwitch();
    InitModule_IOControls();
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
    // device_ holds the id of the emulated device. DacCode_JvtEmu uses it to read back the code
    // each DA channel was given.
    device_ = AddDevice_JvtEmu(JvtEmuFamily(int32_t(InterfaceType::Jvt23)), 0, 1);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    // The interface can only be started after the emulator framework is bound and the JVT modules
    // are initialised, which is the order of the lines above.
    ASSERT_TRUE(InitInterface_JVT(int32_t(InterfaceType::Jvt23)));
    EnableJVT_Amplifier = true;
    SettingsRecord& s = Settings_Setup;
    s.ADBoard = uint8_t(InterfaceType::Jvt23);
    s.IOParamShow = true;
    s.IOParamLeft = 20;
    s.IOParamTop = 40;
    s.ShowDigIn = s.ShowDigOut = s.ShowDacs = true;
    s.ShowAdcs = 0xFFFF;
    s.ShownValues = 4;
    s.SerialOn = 0;
    s.ShowSol = 1;
    s.SolBaseOn = false;
    s.OneDigBit = false;
    for (ParamChannelRecord* c : Channels()) c->shown = true;
    State_StimBase.maxDigOutBit = 15;
    // Every DA channel gets empty names, 1.0 in its third field and zero in the rest. Each test
    // therefore starts with a present value of 0, and DacCode readings begin at zero.
    for (DigitizerChannel& c : IO_Digitizer.da) c = DigitizerChannel{"", "", 1.0, 0, 0, 0, 0, 0};
    for (double& v : AdcVolts_Amplifier) v = 0.0;
    AmplOnly_StimBase = false;
  }
  // Also removes the solution base and the monitor that some tests install, then unbinds and
  // resets the emulator in the reverse order of SetUp.
  void TearDown() override {
    Shutdown_IOControls();
    InitModule_IOControls();
    InstallSolutionBase_IOControls(SolutionBase_IOControls{});
    InstallMonitor_IOControls(nullptr);
    Shutdown_JVT();
    SetFramework_JvtBinding(nullptr);
    Reset_JvtEmu();
    EnableJVT_Amplifier = false;
    AmplOnly_StimBase = false;
    AppFixture::TearDown();
  }

  // The thirteen named parameter rows plus every UserParam entry. Tests use it to show or hide all
  // the rows at once.
  static std::vector<ParamChannelRecord*> Channels() {
    SettingsRecord& s = Settings_Setup;
    std::vector<ParamChannelRecord*> all = {&s.IGain, &s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential,
                                            &s.Temperature, &s.RsValue, &s.PipettePressure, &s.RMSNoise,
                                            &s.PipetteResistance, &s.SealResistance, &s.Bandwidth,
                                            &s.LockInExtPhase};
    for (ParamChannelRecord& c : s.UserParam) all.push_back(&c);
    return all;
  }

  // An item counts as defined only when its slot is not null and its kind is not NotKnown. A group
  // that has been removed can leave slots of kind NotKnown, as after RecreateSerial_IOControls
  // with the port off.
  static bool Defined(int32_t item) {
    const DialogItem* it = Dialog_IOControls.Items[item];
    return it != nullptr && it->Kind != ItemKind::NotKnown;
  }
  static std::string Name(int32_t item) { return Dialog_IOControls.Items[item]->Name; }
  static DialogItem& Item(int32_t item) { return *Dialog_IOControls.Items[item]; }
  // Plays one macro line addressed to the window, in the form "  IOControl  <line>". The
  // 120-character buffer cuts off longer lines, because snprintf truncates them. The result is
  // whatever ExecuteString_MacrosTools returns.
  static bool Play(const std::string& line) {
    char text[120] = {};
    std::snprintf(text, sizeof text, "  IOControl  %s", line.c_str());
    return ExecuteString_MacrosTools(text);
  }
  // Searches one notebook line at a time, so a text that runs across two lines is not found.
  bool NotebookHas(const std::string& text) {
    for (const std::string& l : NotebookLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int32_t device_ = 0;
};

// --- items from the configuration ---

struct KindCase {
  // Label for SCOPED_TRACE. kind goes to ProgramKind_StimBase, the two flags go to analysisOnly
  // and AmplOnly_StimBase, and the three lists give item indices expected to be defined, expected
  // to be absent, and expected to carry a given name.
  const char* what;
  uint8_t kind;
  bool analysisOnly;
  bool amplOnly;
  std::vector<int32_t> defined;
  std::vector<int32_t> absent;
  std::vector<std::pair<int32_t, const char*>> names;
};

TEST_F(IOControls, ItemsExistPerRunKindAndConfiguration) {
  const KindCase cases[] = {
      {"patch clamp", 0, false, false,
       {6, 7, 8, 9, 10, 13, 16, 22, 29, 39, 42, 108, 110, 112, 166, 168, 172, 180, 186, 188, 190},
       {17, 43, 1, 3},
       {{13, "Dac0"}, {22, "AD0"}, {39, "Value1"}, {71, "ValueH1"}, {180, "CellPotential"}, {186, "SealResistance"},
        {112, "CurrentGain"}, {113, "CurrentGainH"}, {146, "User_1"}, {164, "User_10"}, {190, "WindowSwitch"}}},
      {"electrochemistry", 2, false, false,
       {13, 110, 166, 170, 180, 186},
       {108, 109, 168, 172, 174, 176, 178, 182, 184, 188},
       {{180, "OCP"}, {186, "ElectrodeArea"}, {111, "ExtSolH"}}},
      {"chart", 3, false, false,
       {112, 146, 170, 108},
       {166, 168, 172, 180, 186, 188}, {}},
      {"analysis only", 1, true, false,
       {39, 190},
       {6, 8, 13, 22, 108, 110, 112, 170, 1}, {}},
      {"amplifier only", 0, false, true,
       {8, 13, 22, 190},
       {39, 71, 108, 112, 170, 1}, {}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramKind_StimBase = c.kind;
    State_StimBase.analysisOnly = c.analysisOnly;
    AmplOnly_StimBase = c.amplOnly;
    Settings_Setup.ShownValues = 4;
    Settings_Setup.SerialOn = 1;
    // SerialOn is set to 1 only for the analysis-only and amplifier-only runs. The check below
    // then shows that Initialize sets it back to 0 in those runs.
    Settings_Setup.SerialOn = c.analysisOnly || c.amplOnly ? 1 : 0;
    // SerialOn is 0 for the other runs, so the serial items are never built in those cases.
    ASSERT_TRUE(Initialize_IOControls());
    for (int32_t i : c.defined) EXPECT_TRUE(Defined(i)) << "item " << i;
    for (int32_t i : c.absent) EXPECT_FALSE(Defined(i)) << "item " << i;
    for (const auto& [item, name] : c.names) EXPECT_EQ(Name(item), name);
    if (c.analysisOnly || c.amplOnly) {
      EXPECT_EQ(Settings_Setup.SerialOn, 0) << "no serial group in this run";
    }
    if (c.amplOnly) {
      EXPECT_EQ(Settings_Setup.ShownValues, 0);
    }
    // The window is shut and the module initialised again between cases, so each Initialize builds
    // the items from scratch.
    Shutdown_IOControls();
    InitModule_IOControls();
  }
}

TEST_F(IOControls, ParameterRowsAreEditableOnlyWhenEnteredByTheUser) {
  // With source 16 the Temperature row becomes a recordable Drag item. With source 17 the CSlow
  // row stays a FramedNumber that is not recordable.
  Settings_Setup.Temperature.source = 16;
  Settings_Setup.CSlow.source = 17;
  std::strcpy(Settings_Setup.Temperature.name, "Bath Temp");
  ASSERT_TRUE(Initialize_IOControls());
  EXPECT_EQ(Item(kTemperature_IOControls).Kind, ItemKind::Drag);
  EXPECT_TRUE(Item(kTemperature_IOControls).Recordable);
  EXPECT_EQ(Item(kCSlow_IOControls).Kind, ItemKind::FramedNumber);
  EXPECT_FALSE(Item(kCSlow_IOControls).Recordable);
  // The item after a parameter field holds the row's label, which is taken from the channel's
  // name.
  EXPECT_STREQ(Item(kTemperature_IOControls + 1).Text, "Bath Temp");
  ASSERT_TRUE(Play("Temperature  31.5"));
  EXPECT_DOUBLE_EQ(Settings_Setup.Temperature.value, 31.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.Temperature.defaultValue, 31.5) << "the entry is kept as the stored value";
}

// Only two DA channels are reported, so of the DA slots 13 to 20 only 13 and 14 are defined. The
// second half of the test rebuilds the window with only AD 0 asked for.
TEST_F(IOControls, DaFieldsExistOnlyForTheInterfacesChannels) {
  NumberDacChannels_JVTBase = 2;
  ASSERT_TRUE(Initialize_IOControls());
  EXPECT_TRUE(Defined(13));
  EXPECT_TRUE(Defined(14));
  for (int32_t i = 15; i <= 20; ++i) EXPECT_FALSE(Defined(i)) << i;
  // ShowAdcs is read only when the items are built, so the window is shut, initialised again and
  // rebuilt to apply the change.
  Settings_Setup.ShowAdcs = 0x0001;
  Shutdown_IOControls();
  InitModule_IOControls();
  ASSERT_TRUE(Initialize_IOControls());
  // Bit 0 set in ShowAdcs: AD 0 (item 22) is a number field, and AD 1 (item 23) becomes a text
  // field.
  EXPECT_EQ(Item(22).Kind, ItemKind::FramedNumber);
  EXPECT_EQ(Item(23).Kind, ItemKind::FramedText);
  EXPECT_STREQ(Item(23).Text, "--") << "an input not asked for shows a dash";
}

// The fields give what each group shows, then the number of DA channels, shown values, serial
// setting, solution rows and run kind. height is what ComputeHeight_IOControls must return for
// them.
struct HeightCase {
  const char* what;
  bool digIn, digOut, dacs;
  uint16_t adcs;
  int32_t dacCount;
  int16_t values;
  uint8_t serial;
  int8_t sol;
  uint8_t kind;
  int32_t height;
};

TEST_F(IOControls, HeightFollowsTheGroups) {
  // Every row is hidden except IGain and Temperature, so the number of parameter rows does not
  // change from case to case.
  for (ParamChannelRecord* c : Channels()) c->shown = false;
  for (ParamChannelRecord& c : Settings_Setup.AdcTheo) c.shown = false;
  Settings_Setup.IGain.shown = Settings_Setup.Temperature.shown = true;
  NumberAdcChannels_JVTBase = 16;
  // Worked sums: "everything" comes to 337, "output alone" to 6 + 49 + 32 = 87, "six DA channels"
  // to 105, and "forty values" to 6 + 208 + 7 + 32 = 253. In the first case, 5 values take 2 rows,
  // and in the last, 32 values take 8 rows: 4 per row.
  const HeightCase cases[] = {
      // 38 + 29 + (17 + 14 + 6) + (17 + 4 x 13 + 5) + (2 x 26 + 7) + 36 + 2 x 16 + 2 x 16
      {"everything", true, true, true, 0xFFFF, 2, 5, 1, 1, 0, 38 + 29 + 37 + 74 + 59 + 36 + 32 + 32},
      {"output alone", false, true, false, 0, 4, 0, 0, 0, 0, 6 + 49 + 32},
      {"six DA channels, one solution row", false, false, true, 0, 6, 0, 0, 1, 2, 6 + 17 + 28 + 6 + 16 + 32},
      // Forty values are outside the 32 the configuration holds: 8 rows.
      {"forty values", false, false, false, 0, 4, 40, 0, 0, 0, 6 + 8 * 26 + 7 + 32},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsRecord& s = Settings_Setup;
    s.ShowDigIn = c.digIn;
    s.ShowDigOut = c.digOut;
    s.ShowDacs = c.dacs;
    s.ShowAdcs = c.adcs;
    NumberDacChannels_JVTBase = c.dacCount;
    s.ShownValues = c.values;
    s.SerialOn = c.serial;
    s.ShowSol = c.sol;
    ProgramKind_StimBase = c.kind;
    // ComputeHeight_IOControls is called without Initialize in this test, so it works from the
    // configuration alone.
    EXPECT_EQ(ComputeHeight_IOControls(), c.height);
  }
}

// Values and amplifiers beyond what the configuration's arrays hold are
// limited to them: 32 values, 8 amplifiers.
TEST_F(IOControls, CountsBeyondTheConfigurationsArraysAreLimited) {
  Settings_Setup.ShownValues = 40;
  Settings_Setup.ShowSol = 2;
  // Twelve amplifier boards ask for more than the 8 amplifier entries the list holds. IntSols 100
  // to 107 give each of the eight amplifiers its own number to check against.
  Settings_Setup.AmplBoards = 12;
  for (int32_t a = 0; a < 8; ++a) Settings_Setup.IntSols[a] = 100 + a;
  ASSERT_TRUE(Initialize_IOControls());
  EXPECT_EQ(Settings_Setup.ShownValues, 32);
  EXPECT_TRUE(Defined(kValue1_IOControls + 31));
  EXPECT_EQ(Name(kValue1_IOControls + 31), "Value32");
  EXPECT_EQ(Name(kValueH1_IOControls + 31), "ValueH32");
  EXPECT_EQ(Name(kValueH1_IOControls), "ValueH1") << "the names follow the 32 values";
  ASSERT_TRUE(Defined(kSolAmpl_IOControls));
  char last[64] = {};
  // Entry 8 of the amplifier list is its last one, labelled "8. ampl.".
  GetListText_ModDialogUt(Dialog_IOControls, kSolAmpl_IOControls, 8, StrVar(last, 63));
  EXPECT_STREQ(last, "8. ampl.");
  EXPECT_FALSE(ValidListIndex_50(Dialog_IOControls, kSolAmpl_IOControls, 9)) << "no ninth amplifier";
  // Macro values count list entries from 0, so 7 chooses the eighth amplifier and points the
  // IntSol field at IntSols[7].
  ASSERT_TRUE(Play("SolAmpl  7"));
  EXPECT_EQ(Item(kIntSol_IOControls).ValueRef, &Settings_Setup.IntSols[7]);
  // 11 is past the eight entries, so the field keeps pointing at IntSols[7].
  Play("SolAmpl  11");
  EXPECT_EQ(Item(kIntSol_IOControls).ValueRef, &Settings_Setup.IntSols[7]) << "never past the eighth amplifier";
}

struct GainCase {
  const char* what;
  uint8_t kind;
  uint8_t amplifierKind;
  const char* unit;
  // Compared as ValueRef times Factor, which is the number the field shows.
  double shown;  // what the field reads for a gain of 1e-9 A/V
};

TEST_F(IOControls, TheCurrentGainFieldFollowsRunKindAndAmplifier) {
  // For a gain of 1e-9 A/V: patch clamp shows 1 mV/pA, amplifier kind 3 shows 1000 in its unit,
  // and electrochemistry and chart show the raw 1e-9 A/V.
  const GainCase cases[] = {
      {"patch clamp", 0, 0, " mV/pA", 1.0},
      {"a Kelo40", 0, 3, " V/\xB5" "A", 1000.0},
      {"electrochemistry", 2, 0, " A/V", 1e-9},
      {"chart", 3, 0, " A/V", 1e-9},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramKind_StimBase = c.kind;
    State_StimBase.amplifierKind = c.amplifierKind;
    Settings_Setup.IGain.value = 1e-9;
    ASSERT_TRUE(Initialize_IOControls());
    const DialogItem& it = Item(kCurrentGain_IOControls);
    EXPECT_STREQ(it.Unit, c.unit);
    // The tolerance is relative (shown times 1e-9), so it works for values as far apart as 1e-9
    // and 1000.
    EXPECT_NEAR(*static_cast<double*>(it.ValueRef) * it.Factor, c.shown, c.shown * 1e-9);
    Shutdown_IOControls();
    InitModule_IOControls();
  }
}

// A telegraph table of low gains (0.5 and 0.05 mV/pA): the field reads
// mV/nA, and a gain typed in for a telegraphed channel stays within the
// table's gains.
TEST_F(IOControls, ATelegraphTableOfLowGainsSetsTheFieldAndBoundsTheEntry) {
  // The global gain table is saved here and written back at the end, so other tests see it
  // unchanged.
  const LookupTable saved = Tables_LookupsAll.gain;
  LookupTable& table = Tables_LookupsAll.gain;
  table = LookupTable{};
  // The two table gains are 1/5e8 = 2e-9 A/V (0.5 mV/pA) and 1/5e7 = 2e-8 A/V (0.05 mV/pA).
  table.entries[0] = {1.0, 1.0 / 5e8};
  table.entries[1] = {0.0, 1.0 / 5e7};
  table.count = 0;
  table.valid = true;
  Settings_Setup.IGain.value = 1e-8;
  Settings_Setup.IGain.source = 16;
  ASSERT_TRUE(Initialize_IOControls());
  const DialogItem& it = Item(kCurrentGain_IOControls);
  EXPECT_STREQ(it.Unit, " mV/nA");
  // A gain of 1e-8 A/V is 1e8 V/A, which is 100 mV/nA.
  EXPECT_NEAR(*static_cast<double*>(it.ValueRef) * it.Factor, 100.0, 1e-9);
  // 1000 mV/nA is 1 mV/pA, or 1e-9 A/V, which is above the highest table gain of 0.5 mV/pA. The
  // entry is therefore set to 2e-9 A/V. Typing 200 mV/nA gives 1/2e8 = 5e-9 A/V, which lies inside
  // the table, so it is kept as typed.
  ASSERT_TRUE(Play("CurrentGain  1000"));
  EXPECT_NEAR(Settings_Setup.IGain.value, 1.0 / 5e8, 1e-20) << "1 mV/pA is above the table's highest gain";
  ASSERT_TRUE(Play("CurrentGain  200"));
  EXPECT_NEAR(Settings_Setup.IGain.value, 1.0 / 2e8, 1e-20) << "within the table: taken as typed";
  Settings_Setup.IGain.source = 0;
  ASSERT_TRUE(Play("CurrentGain  1000"));
  EXPECT_NEAR(Settings_Setup.IGain.value, 1e-9, 1e-20) << "a channel not telegraphed takes any gain";
  table = saved;
}

TEST_F(IOControls, ACurrentGainTypedInIsTakenOnlyAbove0) {
  Settings_Setup.IGain.value = 1e-9;
  Settings_Setup.IGain.source = 16;
  ASSERT_TRUE(Initialize_IOControls());
  // 2 mV/pA is 2e9 V/A, so the stored gain is 5e-10 A/V and the field's value holds 2e9.
  ASSERT_TRUE(Play("CurrentGain  2"));
  EXPECT_NEAR(Settings_Setup.IGain.value, 5e-10, 1e-22) << "2 mV/pA";
  EXPECT_NEAR(Settings_Setup.IGain.defaultValue, 5e-10, 1e-22);
  Play("CurrentGain  0");
  EXPECT_NEAR(Settings_Setup.IGain.value, 5e-10, 1e-22) << "a gain of 0 is not taken";
  EXPECT_NEAR(*static_cast<double*>(Item(kCurrentGain_IOControls).ValueRef), 2e9, 1.0) << "the field shows the gain again";
}

// The start fails on this: the toolkit's refusal is said in an alert.
TEST_F(IOControls, AWindowTheToolkitCannotPrepareIsReported) {
  // Creates a heap buffer under the name the toolkit uses for this window's items, so the window
  // cannot be prepared. Once that buffer is deleted the name is free again, and the next
  // Initialize works.
  char name[64] = {};
  ItemBufferName_ModDialogUt("IOControl", StrVar(name, 63));
  BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Heap);
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(Initialize_IOControls());
  EXPECT_NE(Asked().find("Cannot setup IODialog"), std::string::npos) << Asked();
  EXPECT_FALSE(Dialog_IOControls.Open);
  Delete_Buffer(taken);
  EXPECT_TRUE(Initialize_IOControls()) << "a later attempt succeeds";
}

// The port's device name, or "Serial Port" where the machine has none.
std::string PortCaption(int32_t port) {
  char name[80] = {};
  GetPortName_SerialPort(port, StrVar(name, 79));
  return name[0] != '\0' ? name : "Serial Port";
}

// SerialOn picks the port: 1 and 2 give the captions of ports 1 and 2, and 0 removes the group.
// With the group gone the window is 36 shorter, the same serial term that appears in the height
// sums. Send stays disabled because the port is never opened.
TEST_F(IOControls, ASerialPortSwitchedOffRemovesTheSerialGroup) {
  Settings_Setup.SerialOn = 1;
  ASSERT_TRUE(Initialize_IOControls());
  ASSERT_EQ(Item(kSerialSend_IOControls).Kind, ItemKind::Button);
  EXPECT_FALSE(Item(kSerialSend_IOControls).Enabled) << "the port is not open";
  EXPECT_STREQ(Item(kSerialH_IOControls).Text, PortCaption(1).c_str());
  const int32_t height = ComputeHeight_IOControls();
  Settings_Setup.SerialOn = 2;
  RecreateSerial_IOControls();
  EXPECT_EQ(Item(kSerialSend_IOControls).Kind, ItemKind::Button);
  EXPECT_STREQ(Item(kSerialH_IOControls).Text, PortCaption(2).c_str());
  Settings_Setup.SerialOn = 0;
  RecreateSerial_IOControls();
  ASSERT_TRUE(Dialog_IOControls.Open);
  EXPECT_EQ(Item(kSerialSend_IOControls).Kind, ItemKind::NotKnown);
  EXPECT_EQ(ComputeHeight_IOControls(), height - 36);
}

// --- change-only refresh ---

class IOControlsRefresh : public IOControls {
 protected:
  // A mark in the middle of an item that only its redraw removes.
  static constexpr Pixel kMark = MakePixel(255, 0, 255);
  // The content surface is returned as const; the cast lets the test write marks straight into the
  // window's pixels.
  Surface& Content() { return const_cast<Surface&>(*ContentSurface_Desktop(Dialog_IOControls.MacWindow)); }
  // The mark goes 2 pixels right of the item's left edge, at its vertical middle, where a redraw
  // of the item paints over it.
  void Mark(int32_t item) {
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    SetPixel_Surface(Content(), r.left + 2, (r.top + r.bottom) / 2, kMark);
  }
  bool Marked(int32_t item) {
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    return GetPixel_Surface(Content(), r.left + 2, (r.top + r.bottom) / 2) == kMark;
  }
};

TEST_F(IOControlsRefresh, OnlyChangedValuesAreRedrawn) {
  ASSERT_TRUE(Initialize_IOControls());
  // The first Refresh draws every item and records the values it showed. Later refreshes compare
  // against those values.
  Refresh_IOControls();
  const std::vector<int32_t> items = {kAd0_IOControls, kAd0_IOControls + 1, kDac0_IOControls,
                                      kDac0_IOControls + 2, kDigBitsOut_IOControls, kTemperature_IOControls};
  for (int32_t i : items) Mark(i);
  Refresh_IOControls();
  for (int32_t i : items) EXPECT_TRUE(Marked(i)) << "nothing changed, item " << i << " stays as drawn";

  // Changes AD 1, DA 2 and the temperature only. Their items (AD 0 + 1, DA 0 + 2, Temperature)
  // lose their marks, and the unchanged items keep theirs.
  AdcVolts_Amplifier[1] = 0.25;
  IO_Digitizer.da[2].present = 1.0;
  Settings_Setup.Temperature.value = 22.0;
  Refresh_IOControls();
  EXPECT_TRUE(Marked(kAd0_IOControls));
  EXPECT_FALSE(Marked(kAd0_IOControls + 1));
  EXPECT_TRUE(Marked(kDac0_IOControls));
  EXPECT_FALSE(Marked(kDac0_IOControls + 2));
  EXPECT_TRUE(Marked(kDigBitsOut_IOControls));
  EXPECT_FALSE(Marked(kTemperature_IOControls));

  for (int32_t i : items) Mark(i);
  // ClearOld_IOControls forgets the recorded values, so the next Refresh treats every item as
  // changed.
  ClearOld_IOControls();
  Refresh_IOControls();
  for (int32_t i : items) EXPECT_FALSE(Marked(i)) << "after forgetting, item " << i << " is drawn again";
}

TEST_F(IOControlsRefresh, AnInputNotShownIsNeverRedrawn) {
  // Only bit 0 is set, so AD 3 is not asked for. A change in its reading leaves its mark in place.
  Settings_Setup.ShowAdcs = 0x0001;
  ASSERT_TRUE(Initialize_IOControls());
  Refresh_IOControls();
  Mark(kAd0_IOControls + 3);
  AdcVolts_Amplifier[3] = 1.0;
  Refresh_IOControls();
  EXPECT_TRUE(Marked(kAd0_IOControls + 3));
  Mark(kAd0_IOControls);
  // NaN compares unequal to every value, including the last one shown, so the AD 0 item is
  // redrawn.
  AdcVolts_Amplifier[0] = std::nan("");
  Refresh_IOControls();
  EXPECT_FALSE(Marked(kAd0_IOControls)) << "a reading that is not a number counts as changed";
}

// In the electrochemistry run the row of item 186 is the electrode area:
// set elsewhere, it becomes the stored value and is drawn again, in fixed
// notation with the field's three digits, or in scientific notation when
// it is 0.00999 cm2 or less.
TEST_F(IOControlsRefresh, TheElectrodeAreaIsTakenAndDrawnInItsNotation) {
  // Run kind 2 is electrochemistry. In it the SealResistance row holds the electrode area.
  ProgramKind_StimBase = 2;
  ASSERT_TRUE(Initialize_IOControls());
  Refresh_IOControls();
  ASSERT_EQ(Name(kSealResistance_IOControls), "ElectrodeArea");
  const struct {
    double area;
    const char* text;
  } cases[] = {{1.5, "1.500 cm2"}, {250.0, "250.000 cm2"}, {0.01, "0.010 cm2"}, {0.005, "5.00E-03 cm2"}};
  ParamChannelRecord& c = Settings_Setup.SealResistance;
  for (const auto& k : cases) {
    c.value = k.area;
    Mark(kSealResistance_IOControls);
    UpdateElectrodeArea_IOControls();
    EXPECT_FALSE(Marked(kSealResistance_IOControls)) << k.area << " is drawn";
    // The area set elsewhere becomes the channel's defaultValue.
    EXPECT_EQ(c.defaultValue, k.area);
    EXPECT_STREQ(Item(kSealResistance_IOControls).Text, k.text);
    Mark(kSealResistance_IOControls);
    UpdateElectrodeArea_IOControls();
    EXPECT_TRUE(Marked(kSealResistance_IOControls)) << "unchanged, not drawn again";
  }
}

// --- DA outputs reach the interface ---

// 3200 DAC units per volt on this interface.
int16_t Code(double volts) { return int16_t(std::lround(volts * 3200.0)); }

TEST_F(IOControls, ADaValueTypedIntoTheWindowIsPutOut) {
  ASSERT_TRUE(Initialize_IOControls());
  // DA 1 has scale 2. Typing 1.5 V sends code 4800, and the present value in the channel's own
  // unit is 1.5 / 2 = 0.75.
  IO_Digitizer.da[1].scale = 2.0;
  ASSERT_TRUE(Play("Dac1  1.5"));
  EXPECT_EQ(DacCode_JvtEmu(device_, 1), Code(1.5));
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[1].present, 0.75) << "the channel's value in its own unit";
  EXPECT_TRUE(NotebookHas("DA-1 =   1.500 V. "));
}

TEST_F(IOControls, DaOutputsAreRefusedWhileASeriesIsAcquired) {
  ASSERT_TRUE(Initialize_IOControls());
  // While the acquiring flag is set, both the DA entry and SetDigs_IOControls are refused. The
  // flag is cleared at the end so later tests are not affected.
  State_StimBase.acquiring = true;
  Play("Dac0  2.0");
  EXPECT_EQ(DacCode_JvtEmu(device_, 0), 0);
  EXPECT_TRUE(NotebookHas("Function cannot run while acquiring a Series!"));
  const uint16_t before = GetDigitalOutState_JVT();
  SetDigs_IOControls(0x00FF);
  EXPECT_EQ(GetDigitalOutState_JVT(), before);
  State_StimBase.acquiring = false;
}

struct DacCase {
  int32_t channel;
  double x;
  bool scaled;
  double outVolts;
  double value;
};

// DA 0 has scale 10. Scaled, x = 0.05 puts out 0.05 × 10 = 0.5 V and present stays 0.05. Unscaled,
// 0.05 V is put out and present is 0.05 / 10 = 0.005. DA 1 has scale 1, so -2 V stays -2. In every
// case the DA field shows volts.
TEST_F(IOControls, SetDacWithScaleOption) {
  ASSERT_TRUE(Initialize_IOControls());
  IO_Digitizer.da[0].scale = 10.0;
  const DacCase cases[] = {{0, 0.05, true, 0.5, 0.05}, {0, 0.05, false, 0.05, 0.005}, {1, -2.0, false, -2.0, -2.0}};
  for (const DacCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + (c.scaled ? " scaled" : " volts"));
    SetDacWithScaleOption_IOControls(c.channel, c.x, c.scaled);
    EXPECT_EQ(DacCode_JvtEmu(device_, c.channel), Code(c.outVolts));
    EXPECT_NEAR(IO_Digitizer.da[c.channel].present, c.value, 1e-12);
    EXPECT_NEAR(*static_cast<double*>(Item(kDac0_IOControls + c.channel).ValueRef), c.outVolts, 1e-12);
  }
  SetDacWithScaleOption_IOControls(6, 1.0, false);
  EXPECT_TRUE(NotebookHas(" ## SetDac: illegal DA-channel: 6 ## ")) << "four DA channels on this interface";
  // With a scale of 0 on DA 2, present is left at 0 and no division takes place.
  IO_Digitizer.da[2].scale = 0.0;
  SetDacWithScaleOption_IOControls(2, 1.0, false);
  EXPECT_EQ(IO_Digitizer.da[2].present, 0.0) << "no division by a zero scale";
}

// --- digital outputs ---

struct DigCase {
  const char* what;
  // highestBit goes to maxDigOutBit. recorded is the word held before the action, and written is
  // the word GetDigitalOutState_JVT must return after it.
  int32_t highestBit;
  uint16_t recorded;
  void (*act)();
  uint16_t written;
};

TEST_F(IOControls, DigitalOutputVectors) {
  ASSERT_TRUE(Initialize_IOControls());
  // Worked words: 0x0101 with bit 3 set is 0x0109. With bit 7 highest, the controlled mask is
  // 0x00FF, so SetDigs(0) turns 0x4003 into 0x4000 and Clear turns 0x81FF into 0x8100. In
  // single-bit mode, 13 (binary 1101) keeps only bit 3, which is 0x0008.
  const DigCase cases[] = {
      {"SetDig 3 keeps bits 0 and 8", 15, 0x0101, [] { SetDig_IOControls(3, true); }, 0x0109},
      {"a bit above the highest is ignored", 7, 0x0101, [] { SetDig_IOControls(12, true); }, 0x0101},
      {"SetDigs 0 keeps the bits above the mask", 7, 0x4003, [] { SetDigs_IOControls(0); }, 0x4000},
      {"ResetDigs writes the recorded word", 15, 0x0A5A, [] { ResetDigs_IOControls(); }, 0x0A5A},
      {"Clear clears the controlled bits", 7, 0x81FF, [] { Play("DigClear"); }, 0x8100},
      {"a word typed in single-bit mode keeps its highest bit", 15, 0, [] {
         Settings_Setup.OneDigBit = true;
         Play("DigWordOUT  13");
       }, 0x0008},
  };
  for (const DigCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings_Setup.OneDigBit = false;
    State_StimBase.maxDigOutBit = c.highestBit;
    // The limits must be updated after maxDigOutBit changes, or the previous case's highest bit
    // would still apply.
    UpdateLimits_IOControls();
    SetDigValue_JVT(0x1234);  // the word on the lines differs from the recorded word until written
    DigitalOutState_JVTBase = c.recorded;
    c.act();
    EXPECT_EQ(GetDigitalOutState_JVT(), c.written);
    // The lines are checked only when the word changed or in the Reset case. When a word is left
    // as it was, the lines may still carry the 0x1234 written before the action.
    if (c.written != c.recorded || std::string(c.what).find("Reset") != std::string::npos) {
      EXPECT_EQ(ReadDigitalIO_JVT(), c.written) << "the interface's lines carry the word";
    }
  }
  // The last case leaves 8 in the field, the single bit it kept.
  EXPECT_EQ(*static_cast<int32_t*>(Item(kDigWordOut_IOControls).ValueRef), 8) << "the field shows the written bit";
}

// A protocol's SetAllDig and SetOneDig events reach the interface's lines
// through the window, as the program installs them.
TEST_F(IOControls, ProtocolDigitalEventsReachTheLines) {
  ASSERT_TRUE(Initialize_IOControls());
  // Installing the links routes protocol digital events through this window.
  // InstallHooks_ProtRunEvents({}) removes them at the end.
  Install_ProtocolLinks();
  ProtocolEventRecord all{};
  all.kind = uint8_t(ProtocolEventKind::SetAllDig);
  As_ProtPayload<DigitalPayload>(all).DigWord = 0x00A5;
  ProtocolEventRecord one{};
  one.kind = uint8_t(ProtocolEventKind::SetOneDig);
  As_ProtPayload<DigitalPayload>(one).DigChannel = 1;
  As_ProtPayload<DigitalPayload>(one).DigHigh = 1;
  std::string message;
  ASSERT_TRUE(Process_NonBlocking_Event_ProtRun(nullptr, all, "", false, message));
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_EQ(ReadDigitalIO_JVT(), 0x00A5);
  ASSERT_TRUE(Process_NonBlocking_Event_ProtRun(nullptr, one, "", false, message));
  EXPECT_TRUE(message.empty()) << message;
  // SetOneDig raises bit 1 on top of 0x00A5, which gives 0x00A7. This word is both recorded and
  // written to the lines.
  EXPECT_EQ(GetDigitalOutState_JVT(), 0x00A7);
  EXPECT_EQ(ReadDigitalIO_JVT(), 0x00A7);
  InstallHooks_ProtRunEvents({});
}

// The solution changer's protocol events reach the interface's DA channel
// and digital lines through the program's links: entries 1 and 2 share DA-3
// (1 V and 2 V), entry 3 drives bit 5; an entry beyond those in use fails
// the event and leaves the outputs as they are.
TEST_F(IOControls, SolutionChangerEventsDriveTheInterfacesOutputs) {
  ASSERT_TRUE(Initialize_IOControls());
  // The installed protocol hooks are saved here and put back at the end, after the
  // solution-changer hooks are removed.
  const Hooks_ProtRun before = Hooks_ProtRun_Installed();
  Install_SolutionLinks();
  InitModule_SolChanger();
  Solutions_SolChanger[1] = {1.0, 11, 0, 3, false};
  Solutions_SolChanger[2] = {2.0, 12, 0, 3, true};
  Solutions_SolChanger[3] = {0.0, 13, 0, 18, false};
  // Four stored solutions means entries 0 to 3 are in use, so entry 4 fails.
  StoredSolutions_SolChanger = 4;
  // Bit 5 is set before the changer starts, so the check below shows that starting the changer
  // cleared it.
  DigitalOutState_JVTBase = 0x0020;
  ASSERT_TRUE(Initialize_SolChanger());
  EXPECT_EQ(ReadDigitalIO_JVT() & 0x0020, 0) << "entry 0 at start resets bit 5";
  struct Case {
    uint8_t entry;
    bool done;
    int16_t da3;
    bool bit5;
  };
  // The order 1, 3, 2, 4 checks that each entry changes DA 3 and bit 5 on its own. The failing
  // entry 4 leaves DA 3 at the 2 V code from entry 2.
  for (const Case& c : {Case{1, true, Code(1.0), false}, Case{3, true, Code(0.0), true},
                        Case{2, true, Code(2.0), false}, Case{4, false, Code(2.0), false}}) {
    SCOPED_TRACE(int(c.entry));
    ProtocolEventRecord event{};
    event.kind = uint8_t(ProtocolEventKind::SolChanger);
    As_ProtPayload<SolChangerPayload>(event).ChangerSolution = c.entry;
    std::string message;
    EXPECT_EQ(Process_NonBlocking_Event_ProtRun(nullptr, event, "", false, message), c.done) << message;
    EXPECT_EQ(DacCode_JvtEmu(device_, 3), c.da3);
    EXPECT_EQ((ReadDigitalIO_JVT() & 0x0020) != 0, c.bit5);
  }
  // ExtSols[0] keeps 13 from entry 3, and IntSols[0] keeps 12 from entry 2, the last entry that
  // succeeded.
  EXPECT_EQ(Settings_Setup.ExtSols[0], 13);
  EXPECT_EQ(Settings_Setup.IntSols[0], 12);
  InstallHooks_SolChanger(Hooks_SolChanger{});
  InitModule_SolChanger();
  InstallHooks_ProtRun(before);
}

TEST_F(IOControls, SingleBitModeLetsOneControlledBitStand) {
  ASSERT_TRUE(Initialize_IOControls());
  Settings_Setup.OneDigBit = true;
  DigitalOutState_JVTBase = 0x0012;
  Refresh_IOControls();
  // "1010010, 6" clicks bit 6 with the bits shown. From the recorded 0x0012, only bit 6 remains,
  // which is 0x0040.
  ASSERT_TRUE(Play("DigBitsOUT  1010010, 6"));
  EXPECT_EQ(GetDigitalOutState_JVT(), 0x0040) << "only the bit just set survives";
  ASSERT_TRUE(Play("DigBitsOUT  0, 6"));
  EXPECT_EQ(GetDigitalOutState_JVT(), 0x0000) << "clicking the set bit clears all";
}

TEST_F(IOControls, TheTestTriggerBitIsBroughtToItsIdleLevelInTheRecordedWordOnly) {
  ASSERT_TRUE(Initialize_IOControls());
  // With test-trigger bit 2 and amplitude 5.0, CheckTriggerBit_IOControls clears bit 2 in the
  // recorded word, while the lines keep the 0x0004 written by SetDigs.
  Settings_Setup.TestTrigBit = 2;
  Settings_Setup.TestTrigAmplitude = 5.0;
  SetDigs_IOControls(0x0004);
  const uint16_t lines = ReadDigitalIO_JVT();
  CheckTriggerBit_IOControls();
  EXPECT_EQ(GetDigitalOutState_JVT(), 0x0000);
  EXPECT_EQ(ReadDigitalIO_JVT(), lines) << "nothing is written to the interface";
}

// --- reachable ---

TEST_F(IOControls, ARebuildFollowsTheConfigurationAndKeepsCommandKeys) {
  ASSERT_TRUE(Initialize_IOControls());
  EXPECT_TRUE(Dialog_IOControls.Visible);
  // Initialize called on a window that is already open still returns true.
  ASSERT_TRUE(Initialize_IOControls()) << "already open";
  // The command key is set before Recreate_IOControls so the test can show it survives the
  // rebuild. ShownValues 2 leaves only Value1 and Value2 after the rebuild.
  SetCommandKey_ModDialogUt(Dialog_IOControls, kDigClear_IOControls, kEvCharacter, 'K', 0, false, true);
  Settings_Setup.ShownValues = 2;
  Recreate_IOControls();
  ASSERT_TRUE(Dialog_IOControls.Open);
  EXPECT_TRUE(Defined(kValue1_IOControls + 1));
  EXPECT_FALSE(Defined(kValue1_IOControls + 2)) << "the rebuilt window follows the configuration";
  EXPECT_EQ(Item(kDigClear_IOControls).KeyChar, 'K');
  EXPECT_EQ(Item(kDigClear_IOControls).KeyCode, kEvCharacter);
}

// --- solutions ---

// A solution base of `count` entries; the solution at position p has the
// number 100 + p, so that numbers and positions never agree.
int32_t baseCount = 0;
// The lambdas capture nothing and read the global baseCount, so only one test base is active at a
// time. positionOf maps a number back to its position, or returns 0 when the number is outside 1
// to count.
SolutionBase_IOControls TestBase(int32_t count) {
  baseCount = count;
  SolutionBase_IOControls b;
  b.count = [] { return baseCount; };
  b.entry = [](int32_t position, int32_t& number, StrVar name) {
    if (position < 1 || position > baseCount) return false;
    number = 100 + position;
    Assign_Strings(name, StrRef("Ringer " + std::to_string(position)));
    return true;
  };
  b.positionOf = [](int32_t number) { return number - 100 >= 1 && number - 100 <= baseCount ? number - 100 : 0; };
  return b;
}

// A list's value in a macro line counts its entries from 0.
class IOControlsSolutions : public IOControls {
 protected:
  // Turns the solution base on, and uses run kind 0 so the solution rows and popups are built.
  void SetUp() override {
    IOControls::SetUp();
    Settings_Setup.SolBaseOn = true;
    ProgramKind_StimBase = 0;
  }
  static std::string Entry(int32_t item, int32_t entry) {
    char text[64] = {};
    GetListText_ModDialogUt(Dialog_IOControls, item, entry, StrVar(text, 63));
    return text;
  }
  // Adds 1 to the popup's stored value, so the result counts entries from 1, the same as Entry.
  static int32_t Chosen(int32_t item) { return *static_cast<uint8_t*>(Item(item).ValueRef) + 1; }
};

struct PopupCase {
  const char* what;
  int32_t count;
  int32_t number;  // the external solution in use
  int32_t chosen;
  std::string entry31;
  std::string entry30;
};

TEST_F(IOControlsSolutions, ThePopupOffersTheFirstThirtyAndTheOneInUse) {
  // With 40 entries and 135 in use (position 35, beyond the first thirty), entry 31 shows it and
  // is chosen. With 112 in use (position 12), entry 12 is chosen and entry 31 shows 131. An empty
  // base shows "..." and "undefined", and entry 31 is chosen.
  const PopupCase cases[] = {
      {"in use at position 35", 40, 135, 31, "135: Ringer 35", "130: Ringer 30"},
      {"in use at position 12", 40, 112, 12, "131: Ringer 31", "130: Ringer 30"},
      {"empty base", 0, 7, 31, "undefined", "..."},
  };
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallSolutionBase_IOControls(TestBase(c.count));
    Settings_Setup.ExtSols[0] = c.number;
    Settings_Setup.IntSols[0] = c.number;
    ASSERT_TRUE(Initialize_IOControls());
    ASSERT_TRUE(Defined(kIntSolList_IOControls));
    ASSERT_TRUE(Defined(kExtSolList_IOControls));
    EXPECT_EQ(Name(kExtSolList_IOControls), "ExtSolList");
    EXPECT_EQ(Entry(kExtSolList_IOControls, 1), c.count > 0 ? "101: Ringer 1" : "...");
    EXPECT_EQ(Entry(kExtSolList_IOControls, 30), c.entry30);
    EXPECT_EQ(Entry(kExtSolList_IOControls, 31), c.entry31);
    EXPECT_EQ(Chosen(kExtSolList_IOControls), c.chosen);
    EXPECT_EQ(Entry(kIntSolList_IOControls, 31), c.entry31);
    Shutdown_IOControls();
    InitModule_IOControls();
  }
}

// ShowSol is 1 from the fixture. With the base on, each of the two solution rows adds its popup: 6
// + 4 × 16 = 70. With the base off it is 6 + 2 × 16 = 38.
TEST_F(IOControlsSolutions, ThePopupsAddARowEachToTheHeight) {
  for (ParamChannelRecord* c : Channels()) c->shown = false;
  for (ParamChannelRecord& c : Settings_Setup.AdcTheo) c.shown = false;
  SettingsRecord& s = Settings_Setup;
  s.ShowDigIn = s.ShowDigOut = s.ShowDacs = false;
  s.ShowAdcs = 0;
  s.ShownValues = 0;
  EXPECT_EQ(ComputeHeight_IOControls(), 6 + 4 * 16) << "two solution rows, each with its popup";
  s.SolBaseOn = false;
  EXPECT_EQ(ComputeHeight_IOControls(), 6 + 2 * 16);
}

TEST_F(IOControlsSolutions, AChoiceInThePopupBecomesTheSolutionNumber) {
  InstallSolutionBase_IOControls(TestBase(40));
  Settings_Setup.ExtSols[0] = 135;
  ASSERT_TRUE(Initialize_IOControls());
  // Macro value 4 is entry 5, which holds 105. Value 30 is entry 31, which still holds 135.
  ASSERT_TRUE(Play("ExtSolList  4"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 105);
  EXPECT_EQ(Entry(kExtSolList_IOControls, 31), "135: Ringer 35") << "entry 31 still shows the one that was in use";
  // Entry 31 gives back the solution it shows, not the one at the position
  // its number would name.
  ASSERT_TRUE(Play("ExtSolList  30"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 135);
}

TEST_F(IOControlsSolutions, ANumberNotInTheBaseIsUndoneWhenTypedAndUndefinedWhenSetElsewhere) {
  InstallSolutionBase_IOControls(TestBase(40));
  Settings_Setup.ExtSols[0] = 112;
  ASSERT_TRUE(Initialize_IOControls());
  // 999 is outside positions 1 to 40, so the number typed is undone. 120 is position 20, so the
  // popup follows it.
  ASSERT_TRUE(Play("ExtSol  999"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 112) << "the typed number is undone";
  EXPECT_TRUE(NotebookHas("Solution not found in Solution Base."));
  ASSERT_TRUE(Play("ExtSol  120"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 120);
  EXPECT_EQ(Chosen(kExtSolList_IOControls), 20);
  // A protocol or remote control set a number the base does not have.
  Settings_Setup.ExtSols[0] = 999;
  // A number set from outside is kept as it is. The popup shows it as "undefined" in entry 31, and
  // choosing that entry changes nothing.
  UpdateSolutions_IOControls(false, false);
  EXPECT_EQ(Chosen(kExtSolList_IOControls), 31);
  EXPECT_EQ(Entry(kExtSolList_IOControls, 31), "undefined");
  EXPECT_EQ(Settings_Setup.ExtSols[0], 999);
  ASSERT_TRUE(Play("ExtSolList  30"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 999) << "\"undefined\" names no solution";
}

TEST_F(IOControlsSolutions, TheAmplifierChoiceShowsThatAmplifiersSolutions) {
  InstallSolutionBase_IOControls(TestBase(40));
  Settings_Setup.ShowSol = 2;
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.IntSols[0] = 101;
  Settings_Setup.IntSols[1] = 103;
  ASSERT_TRUE(Initialize_IOControls());
  // IntSols[0] is 101, position 1. After SolAmpl 1 chooses the second amplifier, the popup shows
  // 103, position 3. IntSolList 6 is entry 7, so 107 goes to IntSols[1] only.
  EXPECT_EQ(Chosen(kIntSolList_IOControls), 1);
  ASSERT_TRUE(Play("SolAmpl  1"));
  EXPECT_EQ(Chosen(kIntSolList_IOControls), 3);
  ASSERT_TRUE(Play("IntSolList  6"));
  EXPECT_EQ(Settings_Setup.IntSols[1], 107);
  EXPECT_EQ(Settings_Setup.IntSols[0], 101);
}

TEST_F(IOControlsSolutions, WithoutABaseInstalledNoNumberIsTaken) {
  // No base is installed here, since TearDown installs an empty one, so the popup offers no
  // solution and ExtSols[0] keeps 5.
  Settings_Setup.ExtSols[0] = 5;
  ASSERT_TRUE(Initialize_IOControls());
  EXPECT_EQ(Entry(kExtSolList_IOControls, 1), "...");
  EXPECT_EQ(Entry(kExtSolList_IOControls, 31), "undefined");
  ASSERT_TRUE(Play("ExtSolList  0"));
  EXPECT_EQ(Settings_Setup.ExtSols[0], 5);
}

// --- readings ---

int32_t monitorPasses = 0;

TEST_F(IOControls, UpdateAllRunsAMonitorPassOnlyWhileTheHardwareMayBeTouched) {
  // Each monitor pass adds one to monitorPasses, so the test counts passes.
  InstallMonitor_IOControls([](double, bool, bool, bool) { ++monitorPasses; });
  monitorPasses = 0;
  MonitorLastUpdate_IOControls = 12.5;
  // Both UpdateAll_IOControls and UpdateReadings_IOControls run one pass, but only
  // UpdateReadings_IOControls sets MonitorLastUpdate_IOControls to 0. Withdrawing hardware access,
  // or running analysis only, stops the pass.
  UpdateAll_IOControls(0.0, true, false, false, false);
  EXPECT_EQ(monitorPasses, 1);
  EXPECT_DOUBLE_EQ(MonitorLastUpdate_IOControls, 12.5);
  UpdateReadings_IOControls();
  EXPECT_EQ(monitorPasses, 2);
  EXPECT_DOUBLE_EQ(MonitorLastUpdate_IOControls, 0.0) << "the next pass runs at once";
  SetHardwareAccess_ControlDialog(false);
  UpdateReadings_IOControls();
  EXPECT_EQ(monitorPasses, 2) << "remote control withdrew the access";
  SetHardwareAccess_ControlDialog(true);
  State_StimBase.analysisOnly = true;
  UpdateReadings_IOControls();
  EXPECT_EQ(monitorPasses, 2);
  State_StimBase.analysisOnly = false;
}

TEST_F(IOControls, WithoutAMonitorUpdateAllRedrawsWhatChanged) {
  ASSERT_TRUE(Initialize_IOControls());
  Refresh_IOControls();
  AdcVolts_Amplifier[3] = 1.25;
  // With no monitor installed, UpdateReadings_IOControls redraws what changed and records the AD 3
  // reading it showed.
  UpdateReadings_IOControls();
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[3].lastShown, 1.25);
}

}  // namespace
