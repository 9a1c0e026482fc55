// The "Trace Properties" dialog on the headless desktop, driven by macro
// lines: drawing-property bits per trace count, "Extend", the repaint rules
// and the trace buffers' borrowed scaling.
#include "display/tests/DisplayFixture.h"

#include "display/TraceProperty.h"

namespace {

// Each test starts from the dialog initialized with eight shown traces and already shown, so
// macros can address it at once; TearDown shuts the dialog down before the desktop fixture's own
// teardown.
class TraceProperties : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    InitModule_TraceProperty();
    // Set before Initialize_TraceProperty, so the dialog is laid out for eight trace rows, which
    // LayoutAndNames checks through the height of item 0.
    Settings_Setup.ShownTraces = 8;
    ASSERT_TRUE(Initialize_TraceProperty());
    Show_TraceProperty();
    RunLoop();
  }
  void TearDown() override {
    Shutdown_TraceProperty();
    DisplayFixture::TearDown();
  }
};

TEST_F(TraceProperties, LayoutAndNames) {
  DialogPtr d = DialogById("T");
  ASSERT_EQ(d, &Dialog_TraceProperty);
  EXPECT_EQ(d->ItemCount, 254);
  const Rect16 r = d->Items[0]->Rect;
  EXPECT_EQ(r.bottom - r.top, 245) << "8 rows of traces";
  for (const auto& [name, item] : {std::pair{"Show1", 9}, {"Vector36", 80}, {"Marker2", 82}, {"RefCorr3", 119},
                                   {"Center4", 152}, {"TBuffer5", 185}, {"TBufScale2", 214}, {"Buffer1", 249},
                                   {"CopyToAll", 253}, {"WindowSwitch", 254}})
    EXPECT_EQ(ItemByName(d, name), item) << name;
}

// Trace 2 starts as 0x0005. Setting Marker2 to 3 and then 5 leaves only one bit in 0x03F0: value 5
// gives bit 8 and replaces the bit of 3.
TEST_F(TraceProperties, ItemsWriteTheirBits) {
  Settings_Setup.DrawKind[2] = 0x0005;
  Show_TraceProperty();
  ASSERT_TRUE(Macro("T Marker2 3"));
  ASSERT_TRUE(Macro("T Marker2 5"));
  EXPECT_EQ(Settings_Setup.DrawKind[2] & 0x03F0, 1 << 8) << "one marker bit";
  // TBuffer2 3 writes the value 3 into bits 11..13. Bits 0..10 keep 0x0105, which is the starting
  // 0x0005 plus the marker bit 0x0100.
  ASSERT_TRUE(Macro("T TBuffer2 3"));
  EXPECT_EQ((Settings_Setup.DrawKind[2] >> 11) & 7, 3);
  EXPECT_EQ(Settings_Setup.DrawKind[2] & 0x07FF, 0x0105) << "bits 0..10 kept";
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(2), 3);
  ASSERT_TRUE(Macro("T Marker2 0"));
  EXPECT_EQ(Settings_Setup.DrawKind[2] & 0x03F0, 0);
}

// Repaint gives a shown trace with no drawing bits (0x0001) the line bit 0x0004, and leaves a
// trace that draws dots (0x0011) unchanged. FirstShownTrace becomes 0 once ExtendShow has copied
// Show1 = FALSE onto traces 1..36.
TEST_F(TraceProperties, RepaintGivesShownTracesALineAndFindsTheFirstShown) {
  Settings_Setup.DrawKind[1] = 0x0001;  // shown only
  Settings_Setup.DrawKind[2] = 0x0011;  // shown with dots
  ASSERT_TRUE(Macro("T Repaint"));
  EXPECT_EQ(Settings_Setup.DrawKind[1], 0x0005);
  EXPECT_EQ(Settings_Setup.DrawKind[2], 0x0011);
  EXPECT_EQ(State_Display.FirstShownTrace, 1);
  ASSERT_TRUE(Macro("T Show1 FALSE"));
  ASSERT_TRUE(Macro("T ExtendShow"));
  for (int32_t c = 1; c <= 36; ++c) EXPECT_EQ(Settings_Setup.DrawKind[c] & 1, 0) << c;
  ASSERT_TRUE(Macro("T Repaint"));
  EXPECT_EQ(State_Display.FirstShownTrace, 0);
}

// TBufScale2 3 selects trace 3 for buffer 2 and stores it at TBufScale[1]. Syncing then copies
// trace 3's six scaling values into slot 34, while DigBandwidth[34] keeps its own 50.
TEST_F(TraceProperties, BuffersBorrowSixScalingValuesButNotTheFilter) {
  Settings_Setup.FixedYmin[3] = -7;
  Settings_Setup.FixedYmax[3] = 9;
  Settings_Setup.DispGain[3] = 4;
  Settings_Setup.DispOffset[3] = 0.125;
  Settings_Setup.AutoGain[3] = 3;
  Settings_Setup.AutoOffset[3] = -0.25;
  Settings_Setup.DigBandwidth[3] = 1000;
  Settings_Setup.DigBandwidth[34] = 50;
  ASSERT_TRUE(Macro("T TBufScale2 3"));
  EXPECT_EQ(Settings_Setup.TBufScale[1], 3);
  SyncTBufScale_TraceProperty();
  EXPECT_EQ(Settings_Setup.FixedYmin[34], -7);
  EXPECT_EQ(Settings_Setup.FixedYmax[34], 9);
  EXPECT_EQ(Settings_Setup.DispGain[34], 4);
  EXPECT_EQ(Settings_Setup.DispOffset[34], 0.125);
  EXPECT_EQ(Settings_Setup.AutoGain[34], 3);
  EXPECT_EQ(Settings_Setup.AutoOffset[34], -0.25);
  EXPECT_EQ(Settings_Setup.DigBandwidth[34], 50);
}

}  // namespace
