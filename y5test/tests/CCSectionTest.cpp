// The current-clamp section picks the test of the board's generation by its
// capability bits, writes that test's groups and leaves the board at its
// power-on values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class CCSection : public y5test::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    version_ = HardwareVersion_Y5Base;
    // The full test has measured the mux path before, whose reference the
    // transfers through the mux are corrected by.
    ASSERT_TRUE(CheckMux_Y5Tester());
  }
  void TearDown() override {
    HardwareVersion_Y5Base = version_;
    SectionTest::TearDown();
  }
  uint16_t version_ = 0;
};

TEST_F(CCSection, TheBoardsGenerationChoosesTheTest) {
  struct Case {
    const char* name;
    uint16_t bits;
    std::vector<std::string> written, absent;
  };
  const std::vector<Case> cases = {
      {"true", 0x0100 | 0x0010 | 0x0020 | 0x0080, {"CC FeedThru", "CCStepResponse ", "CCGains"}, {"CCVmon", "CCStim"}},
      // The true current clamp wins over the fast one.
      {"true and fast", 0x0100 | 0x0008 | 0x0010, {"CC FeedThru", "CCStepResponse ", "CCGains"}, {"CCVmon", "CCStim"}},
      {"fast", 0x0008, {"CC FeedThru", "CCStepResponse ", "CCVmon", "CCStimGain"}, {"CCGains"}},
      {"old", 0x0000, {"CC FeedThru", "CCStepResponse ", "CCVmon", "CCStim"}, {"CCGains", "CCStimGain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HardwareVersion_Y5Base = static_cast<uint16_t>((version_ & ~0x01B8) | c.bits);
    Output().clear();
    Y5MainResults m{};
    EXPECT_TRUE(CCTest_Y5Tester(m)) << Output();
    size_t from = 0;
    for (const std::string& title : c.written) {
      const size_t at = Output().find(title, from);
      EXPECT_NE(at, std::string::npos) << title << "\n" << Output();
      if (at != std::string::npos) from = at + title.size();
    }
    for (const std::string& title : c.absent) EXPECT_EQ(Output().find(title), std::string::npos) << title;
    EXPECT_EQ(Output().find("FAILED"), std::string::npos) << Output();
    EXPECT_EQ(TestDacCode(), 0);
    const std::array<uint16_t, 48> after = Mirror();
    EXPECT_EQ(after, PowerOnMirror());
  }
}

}  // namespace
