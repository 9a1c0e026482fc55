// A self-test section on the emulated board with the bench that follows the
// alerts' instructions: the model circuit is plugged, switched and taken
// off as the user would on Continue, and a test pushes the answers.
#pragma once

#include <gtest/gtest.h>

#include "interface/EmulatedBench.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5/Y5Types.h"
#include "y5test/tests/SectionFixture.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace y5test {

enum : int32_t { kAbortItem = 2, kMiddleItem = 3, kContinueItem = 4 };  // the choice alert's items

class ProbeBench : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    SectionTest::SetUp();
    AmplKind_Y5Base = 3;
    InstallAnsweredProc_Alert(Answered_EmulatedBench);
    version_ = HardwareVersion_Y5Base;
  }
  void TearDown() override {
    HardwareVersion_Y5Base = version_;
    InstallAnsweredProc_Alert(nullptr);
    SectionTest::TearDown();
    Close_Desktop();
    Reset_Responder();
  }
  uint16_t version_ = 0;
};

}  // namespace y5test
