// The template parser's test operations: a typed command string parsed with
// every call, word and pen move in the notebook until the string is
// cancelled, and a chosen file parsed with its log and its points marked on
// the Positions map; afterwards the normal scaling is back.
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMHPGL.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMSettings.h"
#include "echem/tests/SecmFixture.h"
#include "platform/Responder.h"

#include <fstream>
#include <string>

namespace {

class SecmHpglOperations : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_SECMPosition();
    SECMSettings_SECMGlobal.hpglScale = 1.0;
    InitModule_SECMHPGL();
  }
  void TearDown() override {
    Shutdown_SECMPosition();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }

  BufferHandle list_ = nullptr;

  int32_t Lines(const std::string& start) const {
    int32_t n = 0;
    for (const std::string& line : notebook_->lines) n += line.rfind(start, 0) == 0;
    return n;
  }

  // After a test the normal scaling is back: 100 plotter units along X are
  // -100 × 0.0254 µm (X mirrored).
  static void ExpectNormalScaling() {
    SetIncrement_SECMHPGL(0.0);
    std::string failure;
    ASSERT_EQ(ParseText_SECMHPGL("PU0,0;PD50,0,150,0;", failure), 2) << failure;
    EXPECT_NEAR(HPGLPosition_SECMGlobal[1].x, -100 * 0.0254e-6, 1e-15);
  }
};

TEST_F(SecmHpglOperations, TheTestParserLogsATypedStringUntilCancelled) {
  PushAnswer_Responder({1, {"PU0,0;PD10,0;"}});
  PushAnswer_Responder({1, {"10", "0"}});
  PushAnswer_Responder({2, {}});
  Test_SECMHPGL();
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
  EXPECT_EQ(Lines("pen_up"), 1);
  EXPECT_EQ(Lines("pen_down"), 1);
  // The pen's way: up at the start, then down at the segment's end.
  EXPECT_GE(Lines("   X ="), 2);
  bool down = false;
  for (const std::string& line : notebook_->lines) down = down || line.find(", down   => Xpen =") != std::string::npos;
  EXPECT_TRUE(down);
  ExpectNormalScaling();
}

TEST_F(SecmHpglOperations, TheFileTestLogsItsCallsAndMarksItsPoints) {
  ASSERT_TRUE(InitDialog_SECMPosition());
  const std::string file = (folder_ / "square.plt").string();
  std::ofstream(file, std::ios::binary) << "IN;PU0,0;PD40,0,40,40,0,40,0,0;\n";
  PushAnswer_Responder({1, {"100", "10"}});
  PushAnswer_Responder({1, {file}});
  TestScan_SECMHPGL();
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
  EXPECT_EQ(Lines("Parsing file \"" + file + "\""), 1);
  EXPECT_GT(Lines("    0:   0/"), 0);
  EXPECT_EQ(Lines("End of parsing."), 1);
  // 4 sides of 40 units in steps of 10: 16 points, each marked on the map.
  EXPECT_EQ(NoOfPoints_SECMHPGL(), 16);
  EXPECT_EQ(TrailCount_SECMPosition(), 16);
  ExpectNormalScaling();
  // A cancelled question ends the test at once.
  PushAnswer_Responder({2, {}});
  TestScan_SECMHPGL();
  EXPECT_EQ(Lines("End of parsing."), 1);
}

}  // namespace
