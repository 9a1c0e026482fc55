// The "Chirpwave" window opened from the Zided Generator on a lock-in
// channel, driven as a user drives it: a switch to spectroscopy, then Cancel
// by its button or by Escape, must leave the channel as the window found it.
#include "measure/ChirpPgf.h"
#include "dialog/ModDialogLoop.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "shell/MacEnv.h"
#include "stimedit/tests/PgfEditorFixture.h"

#include <string>

namespace {

class ChirpPgfWindow : public PgfEditor {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PgfEditor::SetUp());
    spectroscopyOn = Settings_Setup.SpectroscopyOn;
    Settings_Setup.SpectroscopyOn = true;
    InitModule_ChirpPgf();
  }
  void TearDown() override {
    Shutdown_ChirpPgf();
    InitModule_ChirpPgf();
    Settings_Setup.SpectroscopyOn = spectroscopyOn;
    PgfEditor::TearDown();
  }

  // A lock-in channel whose second segment is a chirp, with a value of its
  // own in each of the eight fields Cancel puts back.
  StimChannelRecord& LockInChirpChannel() {
    TreeNode s = AddSequence("Chirp", 1, 1);
    TreeNode channel = Child_Stim(s, 1);
    pool->AddSegment(channel, -0.07, 0.0512, SegmentClass::Chirp);
    pool->AddSegment(channel, -0.07, 0.01);
    StimChannelRecord& c = *AsChannel_Stim(channel);
    c.stimFlags = LockIn_StimFlags;
    c.chirpMode = 0;
    c.chirpAmplitude = 0.02;
    c.chirpAmplitudeSource = 0;
    c.chirpParam2 = 10.0;
    c.chirpParam3 = 1000.0;
    c.chirpParam4 = 50.0;
    c.chirpCount1 = 1;
    c.extByte1 = 1;
    return c;
  }

  static void Escape() {
    std::string error;
    ASSERT_TRUE(RunScript_Headless("key escape\n", error)) << error;
    for (int32_t limit = 400; limit > 0; --limit)
      if (!DoPoll_ModDialogLoop(true) && InputExhausted_MacEnv() && !Button_Desktop()) break;
  }

  bool spectroscopyOn = false;
};

TEST_F(ChirpPgfWindow, CancelLeavesTheLockInChannelAsItWas) {
  StimChannelRecord& c = LockInChirpChannel();
  const StimChannelRecord before = c;
  Open();
  const struct {
    const char* how;
    void (*cancel)();
  } ways[] = {{"the Cancel button", [] { ASSERT_TRUE(Play("Chirpwave ChirpCancel")); }}, {"Escape", Escape}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    PgfExtension_ChirpPgf();
    ASSERT_TRUE(InPgfExtension_ChirpPgf);
    ASSERT_TRUE(Play("Chirpwave ChirpMode 2"));
    ASSERT_EQ(c.stimFlags & Spectroscopy_StimFlags, Spectroscopy_StimFlags) << "the switch took";
    ASSERT_EQ(c.stimFlags & LockIn_StimFlags, 0);
    way.cancel();
    EXPECT_FALSE(InPgfExtension_ChirpPgf);
    EXPECT_EQ(c.stimFlags, before.stimFlags);
    EXPECT_EQ(c.chirpMode, before.chirpMode);
    EXPECT_EQ(c.chirpAmplitude, before.chirpAmplitude);
    EXPECT_EQ(c.chirpAmplitudeSource, before.chirpAmplitudeSource);
    EXPECT_EQ(c.chirpParam2, before.chirpParam2);
    EXPECT_EQ(c.chirpParam3, before.chirpParam3);
    EXPECT_EQ(c.chirpParam4, before.chirpParam4);
    EXPECT_EQ(c.chirpCount1, before.chirpCount1);
    EXPECT_EQ(c.extByte1, before.extByte1);
  }
}

}  // namespace
