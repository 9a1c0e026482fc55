// The self-test sections on an emulated Kelo40 with the self-test's
// electrodes, against a limits file read through the driver's reader: a
// healthy amplifier passes every section with values that are its circuit's,
// and a fault in one part fails exactly the section that tests it.
#include "kelo/KeProtocol.h"
#include "kelo/KeSet.h"
#include "kelo/KeTest.h"
#include "kelo/KeTestSections.h"
#include "kelo/KeTypes.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "kelo/tests/KeLimitsSupport.h"

#include "amptest/Protocol.h"
#include "hardware/Kyv44UnitEmu.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Section {
  const char* name;
  void (*run)();
};

// In the order of the results file; the multiplexer's transfer comes first.
const Section kSections[] = {
    {"MuxTransfer", TestStimMuxAdc_KeTest},   {"StimFilter", StimFilter_KeTest},
    {"Offsets", Offsets_KeTest},               {"ClampCtrlError", ClampCtrlErrorAmp_KeTest},
    {"ClampCtrl", ClampCtrl_KeTest},           {"IcelProbeGain", IcelProbeGain_KeTest},
    {"VcpipComp", VcpipComp_KeTest},           {"ProbeCurrentSense", ProbeCurrentSense_KeTest},
    {"Rpel", Rpel_KeTest},                     {"IcelFilter", IcelFilter_KeTest},
    {"CompCurrentScale", CompCurrentScale_KeTest}, {"CompCtrl", CompCtrl_KeTest},
    {"Clamp", Clamp_KeTest},                   {"CprobeCcomp", CprobeCcomp_KeTest},
};

class KeSelfTestTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    char pattern[] = "/tmp/kelo-selftest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    StartOnTheSelfTestCell();
    InitModule_Protocol();
    const std::string limits = (folder_ / "limits.txt").string();
    { std::ofstream(limits, std::ios::binary) << kelotest::HealthyLimits_KeTest(); }
    ASSERT_TRUE(Read_KeProtocol(StrRef(limits)));
  }
  void TearDown() override {
    InitModule_Protocol();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    KeEmulatedFixture::TearDown();
  }

  // The failures each section adds to the report writer's count.
  static std::vector<int32_t> RunSections() {
    std::vector<int32_t> failures;
    for (const Section& s : kSections) {
      const int32_t before = TestErrors_Protocol;
      s.run();
      failures.push_back(TestErrors_Protocol - before);
    }
    return failures;
  }

  std::filesystem::path folder_;
};

TEST_F(KeSelfTestTest, HealthyAmplifierPassesEverySection) {
  const std::vector<int32_t> failures = RunSections();
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], 0) << kSections[i].name;
  // The values are the emulated circuit's.
  const Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit_).truth;
  const KeTestResults& r = Results_KeProtocol;
  EXPECT_NEAR(r.MuxTransfer.gain.value, truth.testGain, 2e-3);
  EXPECT_NEAR(r.StimFilterTransfer[0].gain.value, truth.stimGain, 2e-4);
  for (int32_t i = 0; i < 8; ++i) {
    // The controller inverts on its test input.
    const double p = -truth.gainConstant[0] / (8 * i + 4 - truth.gainOffset[0]);
    EXPECT_NEAR(r.ClampController[i].gain.value, p, 0.01 * std::fabs(p)) << i;
  }
  EXPECT_NEAR(r.Offsets1[1][0].value, (truth.offsetDacGain[2] * -0.51175 + truth.offsetDacOffset[2]) / truth.testGain,
              1e-3);
  EXPECT_NEAR(r.Rpel.value, truth.rpel * truth.vpelGain * truth.rpelTestCapacitance / 1.2e-11, 0.01 * r.Rpel.value);
  // The amplifier is left as the last section set it up.
  EXPECT_EQ(SwitchState_KeSet[34], 2);
}

TEST_F(KeSelfTestTest, InjectedFaultFailsExactlyItsSection) {
  struct Case {
    const char* fault;
    Kelo40EmuFaults faults;
    const char* section;
  };
  Kelo40EmuFaults deadFilter;
  deadFilter.deadIcelLowRange = true;
  Kelo40EmuFaults pGain;
  pGain.clampGainOffsetError = 2;
  const Case cases[] = {{"dead I-cel filter", deadFilter, "IcelFilter"}, {"P-controller gain", pGain, "ClampCtrl"}};
  for (const Case& c : cases) {
    SetKelo40Faults_Kyv44UnitEmu(unit_, c.faults);
    const std::vector<int32_t> failures = RunSections();
    for (size_t i = 0; i < failures.size(); ++i) {
      const bool faulty = std::string(kSections[i].name) == c.section;
      if (faulty) {
        EXPECT_GT(failures[i], 0) << c.fault << ": " << kSections[i].name;
      } else {
        EXPECT_EQ(failures[i], 0) << c.fault << ": " << kSections[i].name;
      }
    }
  }
}

}  // namespace
