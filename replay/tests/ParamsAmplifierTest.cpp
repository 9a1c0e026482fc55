// The amplifier pane of the Parameters window over the state stored with a
// series: the YMP layout's rows, and a state of another layout showing only
// its amplifier text and recording mode.
#include "replay/ShowAmplifier.h"
#include "replay/ShowYmp.h"
#include "replay/tests/ParamsFixture.h"
#include "y5/Y5StateFile.h"

namespace {

class ParamsAmplifier : public ParamsFixture {
 protected:
  // The state as an older data file keeps it: in the series record.
  static void Store(TreeNode series, const Y5State& state) {
    auto& s = *static_cast<PulsedSeries*>(series);
    s.amplStateRef = 0;
    s.embeddedStateFlag = 1;
    StateToFile_Y5StateFile(state, s.amplState.bytes);
  }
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
  EXPECT_DOUBLE_EQ(V(798).real, 1e7);
  EXPECT_STREQ(V(858).text, "500123");
  EXPECT_STREQ(V(840).text, "n.a.");

  st.Mode = 2;
  st.BoardVersion = 'Y';
  Store(series, st);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(series, nullptr, 2));
  EXPECT_STREQ(V(762).title, "I-pipette");
  EXPECT_STREQ(V(762).unit, " A");
  EXPECT_DOUBLE_EQ(V(762).real, 2e-10);
  EXPECT_STREQ(V(774).text, "Bessel-15Hz");
  EXPECT_STREQ(V(759).text, "C-Clamp");
  EXPECT_STREQ(V(858).text, "500123-Y");

  st.Mode = 1;
  st.InvertCurrent = true;
  Store(series, st);
  AmplTarget_ShowAmplifier(series, nullptr, 2);
  EXPECT_DOUBLE_EQ(V(762).real, 0.07) << "the holding-sign flag negates the holding";
}

TEST_F(ParamsAmplifier, AStateOfAnotherLayoutShowsOnlyItsAmplifierAndMode) {
  TreeNode series = MakeSeries(1, 1);
  auto& s = *static_cast<PulsedSeries*>(series);
  s.embeddedStateFlag = 1;
  std::memcpy(s.amplState.bytes, "AMP_v2\0\0", 8);
  TreeNode trace = Child(Child(series, 1), 1);
  static_cast<PulsedTrace*>(trace)->recordingMode = 4;
  EXPECT_FALSE(AmplTarget_ShowAmplifier(series, trace, 4));
  EXPECT_STREQ(V(756).text, "AMP_v2");
  EXPECT_STREQ(V(759).text, "C-Clamp");
}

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
  st.CSlow = 2e-11;
  Store(series, st);
  OpenParams();
  uint8_t* one = Group(1);
  std::fill(one + 21, one + 955, uint8_t{0});
  for (int32_t p : {928, 756, 759, 762, 792, 780}) one[p] = 1;
  const size_t before = NotebookLines().size();
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series, nullptr, true, false));
  std::vector<std::string> lines = NotebookLines();
  lines.erase(lines.begin(), lines.begin() + long(before));
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  const std::string titles = lines[0], values = lines[1];
  const std::vector<std::pair<std::string, std::string>> order = {
      {"\"Amplifier\"", "YMP16"}, {"\"Clamp Mode\"", "V-Clamp"}, {"\"V-pipette\"", "-7.00E-02"},
      {"\"Filter 2 Type\"", "Bessel"}, {"\"C-slow\"", "2.00E-11"}};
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
