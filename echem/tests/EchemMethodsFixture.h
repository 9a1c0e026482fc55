// The electrochemical methods on a fresh stimulus pool and analysis pool,
// in the electrochemistry run kind unless a test says otherwise, with an
// interface of 8 inputs and 4 outputs timed in microseconds.
#pragma once

#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "echem/EchemMethods.h"
#include "echem/MethodProcs.h"
#include "echem/tests/SecmFixture.h"
#include "interface/JVTBase.h"
#include "protocol/ProtPayload.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cstring>
#include <string>

// Fixture shared by the electrochemistry tests. SetUp saves the interface's channel counts and
// timing before overwriting them, and TearDown puts those saved values back after it frees the
// method store and clears the installed hooks and steps.
class EchemMethods : public SecmTest {
 protected:
  using K = ProtocolEventKind;

  void SetUp() override {
    SecmTest::SetUp();
    InitModule_Stim();
    // ASSERT inside SetUp ends the test before its body when the default stimulus pool cannot be
    // generated.
    ASSERT_TRUE(GenDefPool_PgfPool());
    InitAnalyses_94();
    InitModule_EchemMethods();
    MethodStore* store = nullptr;
    // Method starts keep their event text in this store and find it through State_StimBase. A
    // creation error is written into storeError_.
    ASSERT_TRUE(Create_MethodProcs(store, StrRef::FromC("Methods.VX"), StrVar(storeError_, sizeof storeError_ - 1)));
    State_StimBase.handle.methodStore = store;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    // Kind 2 is the electrochemistry run kind the tests assume; tests that check the other kind
    // set 0 themselves.
    ProgramKind_StimBase = 2;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    savedAdc_ = NumberAdcChannels_JVTBase;
    savedDac_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 4;
    savedTiming_[0] = SecPerTick_JVTBase;
    savedTiming_[1] = MinSamplingTime_JVTBase;
    savedTiming_[2] = MaxSamplingTime_JVTBase;
    // Timing in seconds: a 1 us tick, 5 us shortest sample and 1 s longest. The impedance plan's
    // intervals, such as 5 us at 25 kHz on a KYV, follow from these.
    SecPerTick_JVTBase = 1e-6;
    MinSamplingTime_JVTBase = 5e-6;
    MaxSamplingTime_JVTBase = 1.0;
    // handed is static and shared by all tests, so each SetUp zeroes it before a hook counts into
    // it.
    handed = 0;
  }
  void TearDown() override {
    auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
    Shutdown_MethodProcs(store);
    State_StimBase.handle.methodStore = nullptr;
    InstallHooks_EchemMethods({});
    // Clears the step hooks of the four kinds a test may install, so fakes do not carry over to
    // the next test.
    for (const K k : {K::CV, K::EIS, K::OCP, K::SqrVoltamm}) InstallSteps_EchemMethods(k, {});
    NumberAdcChannels_JVTBase = savedAdc_;
    NumberDacChannels_JVTBase = savedDac_;
    SecPerTick_JVTBase = savedTiming_[0];
    MinSamplingTime_JVTBase = savedTiming_[1];
    MaxSamplingTime_JVTBase = savedTiming_[2];
    // These two are reset to zero, not to their values before SetUp.
    ProgramKind_StimBase = 0;
    State_StimBase.amplifierKind = 0;
    Shutdown_OnlineProcs();
    Shutdown_PgfPool();
    SecmTest::TearDown();
  }

  // Builds a CV event starting at 0 V with a 0.1 V/s scan rate. The peak windows are given
  // ascending; the CV check may swap a window's ends to suit the vertex order.
  static ProtocolEventRecord Cv(double rev1, double rev2, int32_t cycles) {
    ProtocolEventRecord e{};
    e.kind = static_cast<uint8_t>(K::CV);
    CvPayload& cv = As_ProtPayload<CvPayload>(e);
    cv.CvStart = 0.0;
    cv.CvRate = 0.1;
    cv.CvRev1 = rev1;
    cv.CvRev2 = rev2;
    cv.CvCycles = cycles;
    cv.CvAnodicFrom = 0.1;
    cv.CvAnodicTo = 0.4;
    cv.CvCathodicFrom = 0.0;
    cv.CvCathodicTo = 0.3;
    return e;
  }
  static ProtocolEventRecord Ocp(double duration, bool set) {
    ProtocolEventRecord e{};
    e.kind = static_cast<uint8_t>(K::OCP);
    As_ProtPayload<OcpPayload>(e).OcpDuration = duration;
    As_ProtPayload<OcpPayload>(e).OcpSet = set ? 1 : 0;
    return e;
  }
  // Both indices are 1-based tree entries: channel within the sequence, then segment within the
  // channel.
  static const StimSegmentRecord& Seg(TreeNode sequence, int32_t channel, int32_t k) {
    return *AsSegment_Stim(Get_Tree(Get_Tree(sequence, channel), k));
  }
  static AnalysisMethodRecord* Analysis(const char* name) {
    // Scans methods from index 1 until the pool returns null and returns the first one named name,
    // or null.
    for (int32_t i = 1; GetMethod_OnlineBase(OnlineRoot_OnlineBase, i) != nullptr; ++i) {
      AnalysisMethodRecord* m = GetMethod_OnlineBase(OnlineRoot_OnlineBase, i);
      if (std::strcmp(m->name, name) == 0) return m;
    }
    return nullptr;
  }
  static int32_t Functions(const AnalysisMethodRecord* m) {
    int32_t n = 0;
    while (GetFunction_OnlineBase(m, n + 1) != nullptr) ++n;
    return n;
  }

  // Error text is ignored. The zeroed buffer makes a failed read return an empty string.
  static std::string Method(int32_t index) {
    char text[kMaxBlock_MethodProcs] = {};
    int32_t length = 0;
    char error[256] = {};
    GetMethod_MethodProcs(static_cast<MethodStore*>(State_StimBase.handle.methodStore), index, text, sizeof text,
                          length, StrVar(error, sizeof error - 1));
    return text;
  }

  char storeError_[256] = {};
  int32_t savedAdc_ = 0, savedDac_ = 0;
  double savedTiming_[3] = {};
  // Static so captureless lambdas installed as hooks can record into them.
  static inline int32_t handed = 0;
  static inline double handedValue = 0.0;
};
