#pragma once
// The built program started with a YMP4 in remote mode configured on a
// JVT21, the configuration made by a first start on the emulated hardware.
#include "app/tests/AmplifierStart.h"
#include "app/tests/ConfiguredStart.h"

#include <gtest/gtest.h>

namespace amplifierstart {

class Ymp4RemoteStart : public AmplifierStart {
 protected:
  void SetUp() override {
    AmplifierStart::SetUp();
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false,
                                                  "  Startup  YMP4remote  TRUE\n  Startup  JVT21  TRUE\n",
                                                  "--emulate-hardware"));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"JVT-21\""));
  }
};

}  // namespace amplifierstart
