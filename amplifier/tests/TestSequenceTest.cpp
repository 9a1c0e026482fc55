#include "amplifier/tests/AmpFixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/StimSeal.h"
#include "amplifier/TestSequence.h"
#include "platform/Responder.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace testsequencetest {
namespace {

using amptest::AmpTest;

// What the hooks above the amplifier were asked.
struct Asked {
  std::vector<std::string> protocols;  // "name start|find"
  std::vector<TreeNode> started;
  bool treeInfoWhileStarting = true;
  bool tracking = false;
  bool startWorks = true;
};
Asked Asked_TestSequenceTest;

// A protocol pool that holds only "#Seal".
Hooks_TestSequence RecordingHooks() {
  Asked_TestSequenceTest = Asked{};
  Hooks_TestSequence h;
  h.protocol = [](StrRef name, bool start) {
    Asked_TestSequenceTest.protocols.push_back(std::string(name.view()) + (start ? " start" : " find"));
    return name.view() == "#Seal";
  };
  h.startSequence = [](TreeNode s) {
    Asked_TestSequenceTest.started.push_back(s);
    Asked_TestSequenceTest.treeInfoWhileStarting = Settings_Setup.ShowTreeInfo;
    return Asked_TestSequenceTest.startWorks;
  };
  h.tracking = [] { return Asked_TestSequenceTest.tracking; };
  return h;
}

std::vector<std::string> AlertTexts() {
  std::vector<std::string> texts;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) texts.push_back(t);
  }
  return texts;
}

bool AlertHas(const std::string& text) {
  for (const std::string& t : AlertTexts()) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

// The pool: "IV" (a step on one channel), "Empty" (no channel), "Cont"
// (ending in a continuous segment).
class TestSequenceTest : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    pool_ = std::make_unique<TestPool_Stim>();
    pool_->AddSequence("IV");
    StimChannelRecord& c = pool_->AddChannel(pool_->Sequence(1));
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    pool_->AddSegment(pool_->Channel(1, 1), 0.0, 0.01);
    pool_->AddSegment(pool_->Channel(1, 1), 0.01, 0.01);
    pool_->AddSequence("Empty");
    pool_->AddSequence("Cont");
    pool_->AddChannel(pool_->Sequence(3));
    pool_->AddSegment(pool_->Channel(3, 1), 0.0, 0.01);
    pool_->AddSegment(pool_->Channel(3, 1), 0.01, 0.01, SegmentClass::Continuous);
    InstallHooks_TestSequence(RecordingHooks());
  }
  void TearDown() override {
    InstallHooks_TestSequence({});
    InstallHooks_StimSeal({});
    pool_.reset();
    Reset_Responder();
    AmpTest::TearDown();
  }
  static void Name(const char* name) { Assign_Strings(Settings_Setup.TestSeries[0], StrRef::FromC(name)); }

  std::unique_ptr<TestPool_Stim> pool_;
};

struct CheckCase {
  const char* name;
  bool tracking;
  bool valid;
  const char* notebook;  // the highlighted line, or ""
  const char* alert;     // the alert's text, or ""
};

TEST_F(TestSequenceTest, NamesAreCheckedAndEachRefusalReported) {
  const CheckCase cases[] = {
      {"IV", false, true, "", ""},
      {"#Seal", false, true, "", ""},
      {"#Other", false, false, "  ## Test Zided Protocol not found ##  ", ""},
      {"Missing", false, false, "  ##  Test Zided Sequence not found! ##  ", ""},
      {"Missing", true, false, "", ""},  // the user is still typing the name
      {"Empty", false, false, "", "  ##  Test Zided Sequence has no Segments! ##  "},
      {"Cont", false, false, "", "  ##  Test Zided Sequence cannot have Continuous Segment! ##  "},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.tracking ? " tracking" : ""));
    jvttest::Notebook().clear();
    Reset_Responder();
    InstallHooks_TestSequence(RecordingHooks());
    Asked_TestSequenceTest.tracking = c.tracking;
    Name(c.name);
    EXPECT_EQ(ValidZuzevSeq_TestSequence(), c.valid);
    std::string lines;
    for (const std::string& l : jvttest::Notebook()) lines += l;
    EXPECT_EQ(lines, c.notebook);
    const std::vector<std::string> alerts = AlertTexts();
    if (c.alert[0] == '\0') {
      EXPECT_TRUE(alerts.empty());
    } else {
      EXPECT_TRUE(AlertHas(c.alert)) << (alerts.empty() ? "no alert" : alerts.front());
    }
    EXPECT_TRUE(Asked_TestSequenceTest.started.empty()) << "checking starts nothing";
  }
}

// The whole text with its "#" names the protocol; a protocol named like the
// text without it is not the one.
TEST_F(TestSequenceTest, StartingRunsTheNamedSequenceOrProtocol) {
  Settings_Setup.ShowTreeInfo = true;
  Name("IV");
  ASSERT_TRUE(ExecuteTestSeq_TestSequence());
  ASSERT_EQ(Asked_TestSequenceTest.started.size(), 1u);
  EXPECT_EQ(Asked_TestSequenceTest.started[0], pool_->Sequence(1));
  EXPECT_FALSE(Asked_TestSequenceTest.treeInfoWhileStarting);
  EXPECT_TRUE(Settings_Setup.ShowTreeInfo);

  Name("#Seal");
  ASSERT_TRUE(ExecuteTestSeq_TestSequence());
  EXPECT_EQ(Asked_TestSequenceTest.protocols, std::vector<std::string>{"#Seal start"});

  Name("Seal");
  EXPECT_FALSE(ExecuteTestSeq_TestSequence());
  EXPECT_TRUE(AlertHas("Test Zided Sequence not found!"));
  Name("#IV");
  EXPECT_FALSE(ExecuteTestSeq_TestSequence());
  EXPECT_TRUE(AlertHas("Test Zided Protocol not found!"));
  EXPECT_EQ(Asked_TestSequenceTest.started.size(), 1u);
}

// Kind 4 of the test-zuzev cycle starts the active amplifier's sequence and
// stays in state 3 while it runs; a start that fails switches it off.
TEST_F(TestSequenceTest, TheCycleOfKindFourStartsTheSequence) {
  Hooks_StimSeal seal;
  seal.windowInFront = [] { return true; };
  InstallHooks_StimSeal(seal);
  Reset_StimSeal();
  TestZuzevState_StimSeal = TestZuzevState::Idle;
  AmplSettings a = GetAmplSettings_AmplInit();
  a.testZuzevInt = 0.0;
  SetAmplSettings_AmplInit(a);
  Settings_Setup.TestZuzevKind = 4;
  Name("IV");
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Sequence);
  EXPECT_EQ(State_StimSeal.mode, 4);
  ASSERT_EQ(Asked_TestSequenceTest.started.size(), 1u);
  EXPECT_EQ(Settings_Setup.TestZuzevKind, 4);

  Asked_TestSequenceTest.startWorks = false;
  TestZuzevState_StimSeal = TestZuzevState::Idle;
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
  EXPECT_EQ(Settings_Setup.TestZuzevKind, 0);
}

struct MeanCase {
  std::vector<float> samples;
  bool ok;
  double mean;
};

TEST_F(TestSequenceTest, TheSegmentMeanIsItsSecondHalf) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const MeanCase cases[] = {
      {{1, 2, 3, 5}, true, 4.0},        // the last 2 of 4
      {{1, 2, 30}, true, 2.0},          // 3 samples: only the middle one
      {{1, 2, 3, 5, 100}, true, 4.0},   // an odd last sample is left out
      {{1, 2, nan, 6}, true, 6.0},      // invalid samples are skipped
      {{7}, false, 0.0},
  };
  for (const MeanCase& c : cases) {
    SCOPED_TRACE(c.samples.size());
    double mean = -1.0;
    EXPECT_EQ(SegmentMean_TestSequence(c.samples.data(), 0, static_cast<int64_t>(c.samples.size()), mean), c.ok);
    EXPECT_DOUBLE_EQ(mean, c.mean);
  }
}

// The relevant Y segment counts from 1 as the stimulus checks count it: 0
// and 1 both measure the step from segment 1 into segment 2.
TEST_F(TestSequenceTest, TheRelevantYSegmentChoosesTheStep) {
  const int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(MeasuredSegment_TestSequence(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace testsequencetest
