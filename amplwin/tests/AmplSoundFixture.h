// The amplifier window with the second sound device the one that answers, so
// that the items which need a sound device are laid out; the program's own
// neighbour procedures come back after each test.
#pragma once

#include "amplwin/tests/AmplWindowFixture.h"
#include "settings/SetupContext.h"

class AmplSoundTest : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    saved = Neighbours_Setup;
    Neighbours_Setup.soundAvailable = [](int32_t device) { return device == 2; };
  }
  void TearDown() override {
    AmplWindowTest::TearDown();
    Neighbours_Setup = saved;
  }
  NeighbourHooks_Setup saved;
};
