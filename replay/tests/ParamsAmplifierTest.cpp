// The amplifier pane of the Parameters window over the state stored with a
// series: the YMP layout's rows, and a state of another layout showing only
// its amplifier text and recording mode.
#include "kelo/KeStateFile.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowYmp.h"
#include "replay/tests/ParamsFixture.h"
#include "tree/PulsedFile.h"
#include "y5/Y5StateFile.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// Each test writes a state into a series with Store and then checks what the pane shows for it.
// State gives the values those checks compare against, and tests that change a field store the
// whole struct again.
class ParamsAmplifier : public ParamsFixture {
 protected:
  // The state as an older data file keeps it: in the series record.
  static void Store(TreeNode series, const Y5State& state) {
    // The series node is taken as a PulsedSeries so the state's bytes can go into its record. A
    // zero reference together with the set flag makes the pane read the state from those bytes.
    // The last test in this file shows that clearing embeddedStateFlag leaves no state to read.
    auto& s = *static_cast<PulsedSeries*>(series);
    s.amplStateRef = 0;
    s.embeddedStateFlag = 1;
    StateToFile_Y5StateFile(state, s.amplState.bytes);
  }
  // Each value shows differently in the pane. Mode 1 is expected as V-Clamp and Mode 2 as C-Clamp.
  // VHold and CCIHold are the holding values for those two modes, and GSeries is expected back as
  // its reciprocal.
  static Y5State State() {
    Y5State st;
    std::memcpy(st.StateVersion, "YMP_v9", 6);
    st.AmplKind = 3;
    st.Mode = 1;
    st.VHold = -0.07;
    st.CCIHold = 2e-10;
    st.Filter1 = 3;
    st.GSeries = 1e-7;
    std::memcpy(st.SerialNumber, "500123", 6);
    return st;
  }
};

// Item 762 serves both clamp modes. In voltage clamp it is titled V-pipette, has unit V and holds
// VHold. After Mode becomes 2, the same item is titled I-pipette, has unit A and holds CCIHold.
TEST_F(ParamsAmplifier, AYmpStateFillsThePaneByClampMode) {
  TreeNode series = MakeSeries(1, 1);
  Y5State st = State();
  Store(series, st);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(756).text, "YMP16");
  EXPECT_STREQ(V(759).text, "V-Clamp");
  EXPECT_STREQ(V(762).title, "V-pipette");
  EXPECT_STREQ(V(762).unit, " V");
  EXPECT_DOUBLE_EQ(V(762).real, -0.07);
  EXPECT_STREQ(V(774).text, "HQ-30kHz");
  // The expected 1e7 is the reciprocal of the GSeries of 1e-7 set in State: 1 / 1e-7 = 1e7.
  EXPECT_DOUBLE_EQ(V(798).real, 1e7);
  // No board version is set yet, so the serial stands alone.
  EXPECT_STREQ(V(858).text, "500123");
  EXPECT_STREQ(V(840).text, "n.a.");

  // The struct is stored again after each change. Store serialises st into the series bytes, so
  // editing st alone would not reach the pane.
  st.Mode = 2;
  // A board version letter is joined to the serial with a dash, so 500123 becomes 500123-Y.
  st.BoardVersion = 'Y';
  Store(series, st);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(762).title, "I-pipette");
  EXPECT_STREQ(V(762).unit, " A");
  EXPECT_DOUBLE_EQ(V(762).real, 2e-10);
  // Filter1 is still 3, yet the filter text changes from HQ-30kHz to Bessel-15Hz. The text depends
  // on the clamp mode as well as the stored filter number.
  EXPECT_STREQ(V(774).text, "Bessel-15Hz");
  EXPECT_STREQ(V(759).text, "C-Clamp");
  EXPECT_STREQ(V(858).text, "500123-Y");

  // Back in voltage clamp with InvertCurrent set, the stored -0.07 is expected as 0.07.
  st.Mode = 1;
  st.InvertCurrent = true;
  Store(series, st);
  AmplTarget_ShowAmplifier(series, nullptr, 2);
  EXPECT_DOUBLE_EQ(V(762).real, 0.07) << "the holding-sign flag negates the holding";
}

// The block starts with another layout's marker, so the call returns false. The amplifier text is
// still the marker itself, AMP_v2.
TEST_F(ParamsAmplifier, AStateOfAnotherLayoutShowsOnlyItsAmplifierAndMode) {
  TreeNode series = MakeSeries(1, 1);
  auto& s = *static_cast<PulsedSeries*>(series);
  s.embeddedStateFlag = 1;
  std::memcpy(s.amplState.bytes, "AMP_v2\0\0", 8);
  // This is the first trace of the first sweep. When it is passed, the clamp mode text comes from
  // its recordingMode. Mode 4 reads C-Clamp, which matches DecodeMode_ShowPulsed's table.
  TreeNode trace = Child(Child(series, 1), 1);
  static_cast<PulsedTrace*>(trace)->recordingMode = 4;
  EXPECT_FALSE(AmplTarget_ShowAmplifier(series, trace, 4));
  EXPECT_STREQ(V(756).text, "AMP_v2");
  EXPECT_STREQ(V(759).text, "C-Clamp");
}

// No series is passed, so the text comes from the trace alone. A zero-initialised trace reads
// NoClip. With Clipping_DataKind set, the text names the amplIndex, so 2 gives CLIP-2.
TEST_F(ParamsAmplifier, TheAmplifierIndexTextNamesClippingAndTheIndex) {
  PulsedTrace t{};
  char text[32];
  DecodeAmplIndex_ShowAmplifier(nullptr, &t, text);
  EXPECT_STREQ(text, "NoClip");
  t.dataKind = Clipping_DataKind;
  t.amplIndex = 2;
  DecodeAmplIndex_ShowAmplifier(nullptr, &t, text);
  EXPECT_STREQ(text, "CLIP-2");
}

// HasCSlow2 false outweighs the stored CSlow2 of 5e-12, and items 864 and 867 both read 0 even
// with ShowCSlow2 on. The fixture's SetUp turns ShowCSlow2 off again for the next test.
TEST_F(ParamsAmplifier, WithShowCSlow2AStateWithoutASecondCSlowShowsZero) {
  Settings_Setup.ShowCSlow2 = true;
  TreeNode series = MakeSeries(1, 1);
  Y5State st = State();
  st.CSlow2 = 5e-12;
  st.HasCSlow2 = false;
  Store(series, st);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_EQ(V(864).real, 0.0);
  EXPECT_EQ(V(867).real, 0.0);
}

}  // namespace

namespace {

TEST_F(ParamsAmplifier, AStateIsListedInItsOrderWithEachTitleAboveItsValue) {
  TreeNode series = MakeSeries(1, 1);
  Y5State st = State();
  // CSlow 2e-11 is expected in the listing as 2.00E-11, the same three-digit exponent format that
  // turns -0.07 into -7.00E-02.
  st.CSlow = 2e-11;
  Store(series, st);
  OpenParams();
  uint8_t* one = Group(1);
  // Positions 21 up to 954 are cleared, and positions 0 to 20 keep what the fixture set. Then 928
  // and five amplifier items are switched on.
  std::fill(one + 21, one + 955, uint8_t{0});
  for (int32_t p : {928, 756, 759, 762, 792, 780}) one[p] = 1;
  // The notebook's earlier lines are counted so that only the lines this listing adds are
  // compared.
  const size_t before = NotebookLines().size();
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series, nullptr, true, false));
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  // The listing must be exactly two lines: every title on the first and every value on the second.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  const std::string titles = lines[0], values = lines[1];
  // Filter 2 Type is expected before C-slow, which is not the order the flags were set in. The
  // listing's order therefore comes from the state's layout, not from the loop above.
  const std::vector<std::pair<std::string, std::string>> order = {
      {"\"Amplifier\"", "YMP16"}, {"\"Clamp Mode\"", "V-Clamp"}, {"\"V-pipette\"", "-7.00E-02"},
      {"\"Filter 2 Type\"", "Bessel"}, {"\"C-slow\"", "2.00E-11"}};
  // t and v move past each match, so every title and value must appear after the previous one.
  // Equal end positions mean each title is right-aligned over its value, for example "V-pipette"
  // ending where -7.00E-02 ends.
  std::size_t t = 0, v = 0;
  for (const auto& [title, value] : order) {
    const std::size_t tAt = titles.find(title, t), vAt = values.find(value, v);
    ASSERT_NE(tAt, std::string::npos) << title << " in " << titles;
    ASSERT_NE(vAt, std::string::npos) << value << " in " << values;
    EXPECT_EQ(tAt + title.size(), vAt + value.size()) << title << " stands above its value";
    t = tAt + title.size();
    v = vAt + value.size();
  }
}

}  // namespace

namespace {

// With the Kelo40 configured the pane shows state 1 of a series in the
// Kelo40 layout, read from the stored block.
class ParamsKelo : public ParamsAmplifier {
 protected:
  // amplifierKind 3 selects the Kelo40 layout. InvalidateLayout_ShowPulsedFill follows the change
  // so the pane is built anew for it. TearDown restores kind 0 and invalidates again before the
  // base fixture's teardown.
  void SetUp() override {
    ParamsAmplifier::SetUp();
    State_StimBase.amplifierKind = 3;
    InvalidateLayout_ShowPulsedFill();
  }
  void TearDown() override {
    State_StimBase.amplifierKind = 0;
    InvalidateLayout_ShowPulsedFill();
    ParamsAmplifier::TearDown();
  }
  // Copies the value's bytes, unaligned, into the block at offset in this machine's byte order.
  // The byte-order test reverses them afterwards.
  template <typename T>
  static void Put(uint8_t* block, int32_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
  }
  // A Kelo40 state block with its fields at their stored places.
  static uint8_t* Store(TreeNode series, bool voltageClamp) {
    auto& s = *static_cast<PulsedSeries*>(series);
    s.amplStateRef = 0;
    s.embeddedStateFlag = 1;
    uint8_t* b = s.amplState.bytes;
    std::memset(b, 0, sizeof s.amplState.bytes);
    std::memcpy(b, "Ke_v9", 5);
    // The serial at 24 and the board letter at 41 are expected together as K40123-A.
    std::memcpy(b + 24, "K40123", 6);
    std::memcpy(b + 32, "Kelo", 4);
    b[41] = 'A';
    b[45] = 1;  // high voltage
    // b[72] picks the clamp mode. Voltage clamp shows V-membrane from offset 304 (-0.06), and
    // current clamp shows I-membrane from offset 312 (1e-8).
    b[72] = voltageClamp ? 1 : 0;
    b[73] = 1;  // clamp controller PI
    b[74] = 1;  // V-pel offset ready
    Put(b, 96, 0.002);
    Put(b, 152, 40.0);
    Put(b, 224, 3000.0);
    Put(b, 240, 2e5);
    Put(b, 248, 1.5e6);
    b[272] = 0;  // compensation controller off
    Put(b, 304, -0.06);
    Put(b, 312, 1e-8);
    return b;
  }
};

TEST_F(ParamsKelo, AKeloStateFillsThePaneByClampMode) {
  TreeNode series = MakeSeries(1, 1);
  uint8_t* b = Store(series, true);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(756).text, "Kelo");
  EXPECT_STREQ(V(759).text, "V-Clamp");
  EXPECT_STREQ(V(762).title, "V-membrane");
  EXPECT_STREQ(V(762).unit, " V");
  EXPECT_DOUBLE_EQ(V(762).real, -0.06);
  // The expected 0.2 is the 2e5 put at offset 240 scaled by 1e-6. The driver-written test below
  // uses the same scale, expecting 5.1 for an IcelGain of 5.1e6.
  EXPECT_DOUBLE_EQ(V(765).real, 0.2);
  EXPECT_DOUBLE_EQ(V(777).real, 3000.0);
  EXPECT_DOUBLE_EQ(V(786).real, 0.002);
  // With the controller in PI (b[73] = 1), the offset from offset 96 and its ready text from b[74]
  // are expected at items 786 and 789.
  EXPECT_STREQ(V(789).text, "ready");
  EXPECT_STREQ(V(795).text, "--");
  EXPECT_DOUBLE_EQ(V(792).real, 1.5e6);
  EXPECT_STREQ(V(810).text, "PI");
  EXPECT_DOUBLE_EQ(V(813).real, 40.0);
  // The compensation controller is off at b[272], so item 837 reads OFF.
  EXPECT_STREQ(V(837).text, "OFF");
  EXPECT_STREQ(V(840).text, "n.a.");
  EXPECT_STREQ(V(858).text, "K40123-A");
  char text[16];
  // With a series and no trace, the index text comes from the block's byte 45, which is set, so it
  // reads HV.
  DecodeAmplIndex_ShowAmplifier(series, nullptr, text);
  EXPECT_STREQ(text, "HV");

  // Store zeroes the block again, so the current-clamp state differs only in b[72]. A fresh
  // voltage-clamp block then gets byte 40 set, and the clamp mode text becomes Tune-Mode instead
  // of V-Clamp.
  Store(series, false);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(759).text, "C-Clamp");
  EXPECT_STREQ(V(762).title, "I-membrane");
  EXPECT_STREQ(V(762).unit, " A");
  EXPECT_DOUBLE_EQ(V(762).real, 1e-8);
  b = Store(series, true);
  b[40] = 1;
  AmplTarget_ShowAmplifier(series, nullptr, 2);
  EXPECT_STREQ(V(759).text, "Tune-Mode");
  // Once a trace is passed, its recordingMode 3 wins over the block's Tune-Mode. In
  // DecodeMode_ShowPulsed's table, 3 is Whole-Cell.
  TreeNode trace = Child(Child(series, 1), 1);
  static_cast<PulsedTrace*>(trace)->recordingMode = 3;
  AmplTarget_ShowAmplifier(series, trace, 4);
  EXPECT_STREQ(V(759).text, "Whole-Cell") << "with a trace its recording mode";

  // A YMP marker goes into the block while the Kelo40 layout is configured. The call then returns
  // false and the amplifier shows --. The index text reads No_HV even though byte 45 is still 1.
  std::memcpy(b, "YMP_v9\0\0", 8);
  EXPECT_FALSE(AmplTarget_ShowAmplifier(series, trace, 4));
  EXPECT_STREQ(V(756).text, "--");
  DecodeAmplIndex_ShowAmplifier(series, trace, text);
  EXPECT_STREQ(text, "No_HV");
}

// A file of the other byte order: the tree keeps the block's bytes as stored
// and marks it; the pane still shows the numbers the amplifier had.
TEST_F(ParamsKelo, ABlockOfAFileOfTheOtherByteOrderShowsItsNumbers) {
  TreeNode series = MakeSeries(1, 1);
  uint8_t* b = Store(series, true);
  // Each of the seven doubles Store put is reversed in place. The flag byte marks the block as
  // being in the other byte order, so the same values as in the native test are expected.
  for (const int32_t offset : {96, 152, 224, 240, 248, 304, 312}) std::reverse(b + offset, b + offset + 8);
  b[kOtherOrderFlag_PulsedFile] = 1;
  ASSERT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(756).text, "Kelo");
  EXPECT_DOUBLE_EQ(V(762).real, -0.06);
  EXPECT_DOUBLE_EQ(V(777).real, 3000.0);
  EXPECT_DOUBLE_EQ(V(786).real, 0.002);
  EXPECT_DOUBLE_EQ(V(792).real, 1.5e6);
  EXPECT_DOUBLE_EQ(V(813).real, 40.0);
}

TEST_F(ParamsKelo, ABlockTheDriverWroteShowsItsFields) {
  // The block comes from StateToFile_KeStateFile rather than from byte writes, so these checks tie
  // KeState's fields to pane items.
  KeState k;
  std::strcpy(k.Marker, "Ke_v9");
  std::strcpy(k.AmplifierName, "Kelo");
  std::strcpy(k.SerialNumber, "440123");
  std::strcpy(k.CalibrationDate, "12-Mar-2026");
  k.BoardVersion = 'B';
  k.VoltageClamp = 1;
  k.ClampCtrlMode = 0;
  k.VcelOffsetReady = true;
  k.VcelOffset = -0.003;
  k.ClampCtrlGain = 12.5;
  k.ClampCtrlTau = 0.002;
  k.IcelBandwidth = 700;
  k.IcelGain = 5.1e6;
  k.Rcel = 2.5e5;
  k.Rcomp = 9e4;
  k.CompCtrlMode = 2;
  k.CompScale = 20;
  k.VHold = -0.04;
  TreeNode series = MakeSeries(1, 1);
  auto& s = *static_cast<PulsedSeries*>(series);
  s.amplStateRef = 0;
  s.embeddedStateFlag = 1;
  StateToFile_KeStateFile(k, s.amplState.bytes);
  ASSERT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(756).text, "Kelo");
  EXPECT_STREQ(V(759).text, "V-Clamp");
  EXPECT_DOUBLE_EQ(V(762).real, -0.04);
  // 5.1 is IcelGain 5.1e6 scaled by 1e-6, the same scale as the 0.2 expected in the test above.
  EXPECT_DOUBLE_EQ(V(765).real, 5.1);
  EXPECT_DOUBLE_EQ(V(777).real, 700);
  // With ClampCtrlMode 0, shown as P, the offset and its ready text are expected at 798 and 801.
  // The PI block in the test above has them at 786 and 789.
  EXPECT_DOUBLE_EQ(V(798).real, -0.003);
  EXPECT_STREQ(V(801).text, "ready");
  EXPECT_DOUBLE_EQ(V(804).real, 2.5e5);
  EXPECT_STREQ(V(810).text, "P");
  EXPECT_DOUBLE_EQ(V(813).real, 12.5);
  EXPECT_DOUBLE_EQ(V(816).real, 0.002);
  EXPECT_DOUBLE_EQ(V(831).real, 9e4);
  EXPECT_DOUBLE_EQ(V(852).real, 20);
  // A calibration date in the state replaces the n.a. the other states show at item 840.
  EXPECT_STREQ(V(840).text, "12-Mar-2026");
  EXPECT_STREQ(V(858).text, "440123-B");
}

// For program kinds 0 and 2, every placed item must have a unique name and lie inside the dialog.
// The dialog height is rows × 14 + 50, so 22 rows give 358 and 21 rows give 344.
TEST_F(ParamsKelo, ThePaneHasThreeColumnsAndTheWindowTwentyRowsOfIt) {
  const struct {
    int32_t item;
    const char* name;
    int32_t x, bottom;
  } cases[] = {{756, "AmplAmplifier", 118, 72},   {822, "AmplIcelOffset", 118, 324},
               {825, "AmplVcompOffset", 368, 128}, {855, "AmplIcompOffset", 368, 254},
               {840, "AmplCalibrationDate", 618, 128}, {858, "AmplSerialNumber", 618, 142},
               {819, "AmplPIClampCtrlOffset", 118, 310}};
  for (uint8_t kind : {uint8_t(0), uint8_t(2)}) {
    ProgramKind_StimBase = kind;
    const auto& layout = BuildLayout_ShowPulsedFill();
    EXPECT_EQ(DialogHeight_ShowPulsedFill, (kind == 0 ? 22 : 21) * 14 + 50);
    std::set<std::string> names;
    for (const auto& p : layout) {
      EXPECT_TRUE(names.insert(p.name).second) << p.name;
      // Item 955, and item 1 under kind 2, are left out of the width check.
      if (p.item != 955 && !(p.item == 1 && kind == 2)) {
        EXPECT_LE(p.x + p.width, DialogWidth_ShowPulsedFill) << p.name;
      }
      EXPECT_LE(p.y, DialogHeight_ShowPulsedFill) << p.name;
    }
    for (const auto& c : cases) {
      const PlacedItem_ShowPulsedFill* found = nullptr;
      for (const auto& p : layout)
        if (p.item == c.item) found = &p;
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_STREQ(found->name, c.name);
      EXPECT_EQ(found->x, c.x) << c.name;
      EXPECT_EQ(found->y, c.bottom) << c.name;
    }
    // These items are expected to have no place in the Kelo40 layout, including 774, which shows
    // the YMP filter text, and 864, the second C-slow value.
    for (int32_t absent : {768, 774, 771, 861, 864})
      for (const auto& p : layout) EXPECT_NE(p.item, absent);
  }
  // The loop leaves kind 2 behind, so it is set back to 0 here.
  ProgramKind_StimBase = 0;
}

TEST_F(ParamsKelo, AKeloStateIsListedInItsOrderWithEachTitleAboveItsValue) {
  TreeNode series = MakeSeries(1, 1);
  Store(series, true);
  OpenParams();
  uint8_t* one = Group(1);
  std::fill(one + 21, one + 955, uint8_t{0});
  // Here the expected order follows the item order: 765 is Gain (2.00E-01 for the pane's 0.2), 777
  // is Current Filter (3000) and 792 is R-pel (1.5e6).
  for (int32_t p : {928, 756, 759, 762, 765, 777, 792}) one[p] = 1;
  const size_t before = NotebookLines().size();
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series, nullptr, true, true));
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  const std::vector<std::pair<std::string, std::string>> order = {
      {"\"Amplifier\"", "Kelo"},  {"\"Clamp Mode\"", "V-Clamp"},         {"\"V-membrane\"", "-6.00E-02"},
      {"\"Gain\"", "2.00E-01"}, {"\"Current Filter\"", "3.00E+03"}, {"\"R-pel\"", "1.50E+06"}};
  std::size_t t = 0, v = 0;
  for (const auto& [title, value] : order) {
    const std::size_t tAt = lines[0].find(title, t), vAt = lines[1].find(value, v);
    ASSERT_NE(tAt, std::string::npos) << title << " in " << lines[0];
    ASSERT_NE(vAt, std::string::npos) << value << " in " << lines[1];
    EXPECT_EQ(tAt + title.size(), vAt + value.size()) << title << " stands above its value";
    t = tAt + title.size();
    v = vAt + value.size();
  }
  auto& s = *static_cast<PulsedSeries*>(series);
  // With the flag cleared the series has no state 1, so nothing is listed and the call returns
  // false.
  s.embeddedStateFlag = 0;
  EXPECT_FALSE(OutputAmplState_ShowAmplifier(series, nullptr, true, true)) << "no state 1, no line";
}

}  // namespace
