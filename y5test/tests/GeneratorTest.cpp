/*
 * Checks the generator's signal templates, the switch words around a chosen sample, and that a
 * zero amplitude skips acquisition. Each test starts from freshly initialised JVTBase, JVT and
 * generator modules.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "y5test/Y5Generator.h"

namespace {

class Generator : public testing::Test {
 protected:
  void SetUp() override {
    InitModule_JVTBase();
    InitModule_JVT();
    InitModule_Y5Generator();
  }
};

TEST_F(Generator, TestSignalTemplatesOf256Points) {
  // One entry past the 256 points, so the sample after the template can be checked as 0.
  std::vector<int16_t> buffer(257);
  // The templates are made before the acquisition, which fails here without
  // an interface and so leaves them to be looked at.
  StimAndSample_Y5Generator(2, 3, 0, 1.0, 5e-6, 256, buffer.data());
  EXPECT_EQ(GeneratorDac_Y5Generator, 2);
  EXPECT_EQ(TriggerDac_Y5Generator, 3);
  double one = 1.0;
  const int16_t a = static_cast<int16_t>(VoltsToDacUnits_JVT(2, one));
  ASSERT_GT(a, 0);
  for (int32_t i = 0; i < 256; ++i) {
    // Two periods of a square wave: samples 0–63 and 128–191 are +a, the rest −a.
    const bool high = i < 64 || (i >= 128 && i < 192);
    EXPECT_EQ(Stimulus_Y5Generator[i], high ? a : -a) << i;
    // The trigger template is 0 everywhere except sample 121. That sample holds 5 V in DAC 3's
    // units.
    if (i != 121) {
      EXPECT_EQ(Trigger_Y5Generator[i], 0) << i;
    }
  }
  EXPECT_EQ(Stimulus_Y5Generator[256], 0);
  double five = 5.0;
  EXPECT_EQ(Trigger_Y5Generator[121], VoltsToDacUnits_JVT(3, five));
}

TEST_F(Generator, SwitchWordsAroundTheSwitchSample) {
  std::vector<int16_t> buffer(200);
  SwitchTimeCourse_Y5Generator(24, 100, 3, 0, 1e-5, 200, buffer.data());
  for (int32_t i = 0; i < 200; ++i) {
    // Every word is 0xD803 except the one at switch sample 100, which is 0x9803; the two differ
    // only in bit 0x4000.
    EXPECT_EQ(static_cast<uint16_t>(buffer[static_cast<size_t>(i)]), i == 100 ? 0x9803 : 0xD803) << i;
  }
}

TEST_F(Generator, ZeroAmplitudeTriangleGainDoesNotAcquire) {
  // A marker value that would change if an acquisition wrote data. With zero amplitude the call
  // returns 1e-10 instead.
  DataArray_ADMeasure[5] = 1234;
  EXPECT_EQ(TriangleGain_Y5Generator(0, 0, 0.0), 1e-10);
  EXPECT_EQ(DataArray_ADMeasure[5], 1234);
}

}  // namespace
