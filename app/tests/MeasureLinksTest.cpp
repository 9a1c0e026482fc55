// The Configuration window's lock-in and spectroscopy switches: a window that
// cannot be built makes its switch fail (the window stays off with the
// alert), one that can be built makes it succeed. The lower folders learn
// the computed traces' names and a lock-in sequence's flag for the older
// format.
#include "app/LowerHooks.h"
#include "app/MeasureLinks.h"
#include "app/tests/AppFixture.h"
#include "base/Buffer.h"
#include "datafile/ExpTarvoV8.h"
#include "dialog/ModDialogUt.h"
#include "measure/ChirpChannel.h"
#include "measure/ChirpDialog.h"
#include "measure/LockInDialog.h"
#include "measure/LockInKinds.h"
#include "replay/ShowPulsedProcs.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/Pulsed.h"

#include <string>

namespace {

class MeasureLinksTest : public AppFixture {};

TEST_F(MeasureLinksTest, ASwitchFailsWhenItsWindowCannotBeBuilt) {
  const struct {
    const char* window;
    bool (*turn)(bool);
    void (*shutdown)();
    const char* alert;
  } kSwitches[] = {
      {"LockIn", SwitchLockIn_MeasureLinks, Shutdown_LockInDialog, "LockIn Parameter dialog not initialized!"},
      {"Spectroscopy", SwitchChirp_MeasureLinks, Shutdown_ChirpDialog, "Spectroscopy dialog not initialized!"},
  };
  for (const auto& s : kSwitches) {
    SCOPED_TRACE(s.window);
    // Another part already holds the buffer of the window's items.
    char name[64] = {};
    ItemBufferName_ModDialogUt(StrRef::FromC(s.window), StrVar(name));
    BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Text);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(s.turn(true));
    EXPECT_NE(Asked().find(s.alert), std::string::npos) << Asked();
    Delete_Buffer(taken);
    EXPECT_TRUE(s.turn(true)) << "the buffer is free again";
    EXPECT_TRUE(s.turn(false));
    s.shutdown();
  }
}

TEST_F(MeasureLinksTest, ComputedTracesAreNamedByTheirKind) {
  const Hooks_ShowPulsedProcs saved = InstalledHooks_ShowPulsedProcs();
  Install_MeasureLinks();
  const struct {
    int16_t kind;
    std::string name;
  } kCases[] = {{1, std::string(Name_LockInKinds(1))},
                {14, std::string(Name_LockInKinds(14))},
                {21, GetName_Chirp(21)},
                {40, "Virtual"}};
  for (const auto& k : kCases) {
    PulsedTrace trace{};
    trace.dataKind = Virtual_DataKind;
    trace.adcMode = 4;
    trace.sourceNumber = k.kind;
    trace.adChannel = k.kind;
    char text[64] = {};
    DecodeDataKind_ShowPulsedProcs(trace, StrVar(text));
    EXPECT_EQ(std::string(text).substr(0, k.name.size()), k.name) << k.kind;
  }
  InstallHooks_ShowPulsedProcs(saved);
}

TEST_F(MeasureLinksTest, TheOlderFormatLearnsALockInSequence) {
  const Hooks_ExpTarvoV8 saved = Hooks_ExpTarvoV8Now();
  Install_LowerHooks();
  TestPool_Stim pool;
  pool.AddSequence("Lock", 1e-5);
  StimChannelRecord& plain = pool.AddChannel(pool.Sequence(1));
  StimChannelRecord& lockIn = pool.AddChannel(pool.Sequence(1));
  lockIn.stimFlags |= LockIn_StimFlags;
  plain.stimFlags &= static_cast<uint16_t>(~LockIn_StimFlags);
  EXPECT_TRUE(Hooks_ExpTarvoV8Now().isLockInStimulus(pool.Channel(1, 2)));
  EXPECT_FALSE(Hooks_ExpTarvoV8Now().isLockInStimulus(pool.Channel(1, 1)));
  InstallHooks_ExpTarvoV8(saved);
}

}  // namespace
