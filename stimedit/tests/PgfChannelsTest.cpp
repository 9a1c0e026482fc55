/*
 * Checks channel selection, channel creation and per-channel settings of the editor procedures on
 * fixture sequences. Selection keeps view.chnActive among the four visible rows after
 * view.chnOffset. Creation is checked for its limit, its refusals and what a new channel takes
 * from channel 1. Leaks, stimulus flags, compression, increment modes, data start, edited rows and
 * the build instruction follow, with refusals traced through notebook lines and responder prompts.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"
#include "tree/RunState.h"

#include <cstdio>

namespace {

using ChannelsTest = PgfEditTest;

// 32 channels is the limit for new channels; every one of them stays
// selectable and scrollable.
TEST_F(ChannelsTest, EveryChannelOfAFullSequenceCanBeSelected) {
  TreeNode s = Sequence("Full", MaxChannels_PgfProcs, 1);
  bool created = false;
  // Each chosen channel becomes active and stays among rows offset+1 to offset+4; for 17 the
  // offset lies between 13 and 16.
  for (int32_t wanted : {1, 17, 32}) {
    int32_t number = wanted;
    EXPECT_TRUE(SetOrCreateChannel_PgfProcs(scope, view, s, number, false, false, created)) << wanted;
    EXPECT_EQ(view.chnActive, wanted);
    EXPECT_LE(view.chnOffset + 1, wanted);
    EXPECT_GE(view.chnOffset + 4, wanted);
  }
  DoSetChn_PgfProcs(scope, view, s, 2);
  EXPECT_EQ(view.chnActive, 2);
  TryScrollChn_PgfProcs(scope, view, s, 3);
  EXPECT_EQ(view.chnActive + view.chnOffset > 4, true);
  // Channel 33 exceeds MaxChannels_PgfProcs, so it is refused with a note even with creation
  // asked, and the count stays 32.
  int32_t past = 33;
  EXPECT_FALSE(SetOrCreateChannel_PgfProcs(scope, view, s, past, true, false, created));
  EXPECT_TRUE(Noted("Number of channels is limited to 32"));
  EXPECT_EQ(Count_Stim(s), MaxChannels_PgfProcs);
  EXPECT_FALSE(created);
}

TEST_F(ChannelsTest, TheEmptyRowSelectsTheLastChannelWithoutCreatingOne) {
  TreeNode s = Sequence("S", 3, 1);
  // Row 4 of a three-channel sequence without creation rewrites number to 3 and selects that
  // channel.
  int32_t number = 4;
  bool created = true;
  EXPECT_TRUE(SetOrCreateChannel_PgfProcs(scope, view, s, number, false, false, created));
  EXPECT_EQ(number, 3);
  EXPECT_EQ(view.chnActive, 3);
  EXPECT_FALSE(created);
  EXPECT_EQ(Count_Stim(s), 3);
}

TEST_F(ChannelsTest, TypingAChannelAboveTheViewScrollsBackToIt) {
  TreeNode s = Sequence("S", 8, 1);
  // Offset 3 shows channels 4 to 7, so typing 2 must scroll back to offset 0.
  view.chnOffset = 3;
  view.chnActive = 5;
  DoSetChn_PgfProcs(scope, view, s, 2);
  EXPECT_EQ(view.chnActive, 2);
  EXPECT_EQ(view.chnOffset, 0);
}

TEST_F(ChannelsTest, ASecondChannelRecordsTheVoltageInputLinkedToChannelOne) {
  TreeNode s = Sequence("S", 1, 3);
  // The new channel takes channel 1's compression 3 but not its stim flags.
  Channel(s, 1).stimFlags = StimScale_StimFlags;
  Channel(s, 1).compression = 3;
  TreeNode made = CreateChannel_PgfProcs(PgfPoolTree_PgfBase, s);
  ASSERT_NE(made, nullptr);
  const StimChannelRecord& c = Channel(s, 2);
  EXPECT_EQ(c.adcInputKind, 1);
  EXPECT_EQ(c.adcChannel, 1);  // "VoltageIn"
  EXPECT_EQ(c.linkedChannel, 1);
  EXPECT_EQ(c.stimOutputKind, 0);
  EXPECT_EQ(c.stimFlags, 0);
  EXPECT_STREQ(c.adcUnit, "V");
  EXPECT_EQ(c.compression, 3);
  EXPECT_EQ(Markers(s, 2), "1 2 3");
}

TEST_F(ChannelsTest, ReadOnlyPoolsAndTemplatesGetNoNewChannel) {
  TreeNode s = Sequence("S", 2, 1);
  bool created = false;
  int32_t number = 3;
  scope.readOnly = true;
  // Read-only refuses with a note; template mode returns true but adds nothing; otherwise channel
  // 3 is created, here with no AD input.
  EXPECT_FALSE(SetOrCreateChannel_PgfProcs(scope, view, s, number, true, false, created));
  EXPECT_TRUE(Noted("Cannot modify a read-only pgf-template."));
  scope.readOnly = false;
  scope.templateMode = true;
  number = 3;
  EXPECT_TRUE(SetOrCreateChannel_PgfProcs(scope, view, s, number, true, false, created));
  EXPECT_EQ(Count_Stim(s), 2);
  scope.templateMode = false;
  number = 3;
  EXPECT_TRUE(SetOrCreateChannel_PgfProcs(scope, view, s, number, true, true, created));
  EXPECT_TRUE(created);
  EXPECT_EQ(Channel(s, 3).adcInputKind, 0);
}

TEST_F(ChannelsTest, LeakPulsesAndTheNumberOfLeaks) {
  TreeNode s = Sequence("S", 2, 1);
  StimulationRecord& seq = *AsStimulation_Stim(s);
  struct Case {
    uint8_t output;
    double size;
  };
  // numberLeaks goes from 0 to 4 and the store mode becomes 1; the leak size follows the output
  // kind, 0.25 for kind 1 and 1.0 for kind 3.
  for (const Case& c : {Case{1, 0.25}, Case{3, 1.0}}) {
    seq.numberLeaks = 0;
    Channel(s, 2).stimOutputKind = c.output;
    Channel(s, 2).leakOn = true;
    SetLeakOn_PgfProcs(s, 2);
    EXPECT_EQ(seq.numberLeaks, 4);
    EXPECT_DOUBLE_EQ(Channel(s, 2).leakSize, c.size);
    EXPECT_EQ(Channel(s, 2).leakStoreMode, 1);
  }
  Channel(s, 1).leakOn = true;
  seq.numberLeaks = 0;
  // With 0 the leak stays on; with 4 both channels lose leakOn and channel 2 loses its store mode.
  SetNoLeaks_PgfProcs(s, 0);
  EXPECT_TRUE(Channel(s, 1).leakOn);
  SetNoLeaks_PgfProcs(s, 4);
  EXPECT_FALSE(Channel(s, 1).leakOn);
  EXPECT_FALSE(Channel(s, 2).leakOn);
  EXPECT_EQ(Channel(s, 2).leakStoreMode, 0);
}

TEST_F(ChannelsTest, StimToDaFlagsExcludeEachOther) {
  struct Case {
    uint16_t old, chosen, result;
  };
  const uint16_t wave = Wavelength_StimFlags, scale = StimScale_StimFlags, da = DacScaling_StimFlags,
                 lock = LockIn_StimFlags, spec = Spectroscopy_StimFlags, cam = CameraTrigger_StimFlags,
                 edited = Edited_StimFlags;
  // Old flags, flags after the click, expected result. The flag newly added to the exclusive group
  // wins, so adding da to scale leaves da; Relative and Edited lie outside the group and are kept.
  const Case cases[] = {
      {uint16_t(scale | da | lock | spec | edited), uint16_t(scale | da | lock | spec | edited | wave), wave},
      {uint16_t(da | edited), uint16_t(da | scale | edited), scale},
      {scale, uint16_t(scale | da), da},
      {spec, uint16_t(spec | lock), lock},
      {lock, uint16_t(lock | spec), spec},
      {wave, uint16_t(wave | cam), cam},
      {0, uint16_t(Relative_StimFlags | edited), uint16_t(Relative_StimFlags | edited)},
  };
  for (const Case& c : cases) {
    TreeNode s = Sequence("S", 2, 1);
    Channel(s, 2).stimFlags = c.chosen;
    Channel(s, 2).leakOn = true;
    SetStimID_PgfProcs(s, 2, c.chosen, c.old);
    EXPECT_EQ(Channel(s, 2).stimFlags, c.result) << c.old << " -> " << c.chosen;
  }
  // Choosing wavelength also turns the leak off, sets the DA unit "nm" and gives the channel its
  // own timing.
  TreeNode s = Sequence("W", 2, 1);
  Channel(s, 2).leakOn = true;
  SetStimID_PgfProcs(s, 2, wave, 0);
  EXPECT_FALSE(Channel(s, 2).leakOn);
  EXPECT_STREQ(Channel(s, 2).dacUnit, "nm");
  EXPECT_TRUE(Channel(s, 2).ownTiming);
}

TEST_F(ChannelsTest, SkipAndOffsetStayWithinTheCompression) {
  struct Case {
    int32_t factor, skip, offset;
    int32_t newSkip, newOffset;
    const char* line;
  };
  // With factor 4, skip 9 is clamped to 3, one below the factor, and offset -5 to -3, minus the
  // skip, each with a note. A negative skip becomes 0 silently, and factor 1 changes nothing.
  for (const Case& c :
       {Case{4, 9, 0, 3, 0, " ## Skip must be < Compression! ## "},
        Case{4, 3, -5, 3, -3, " ## Offset must be >= -Skip! ## "}, Case{4, -2, 0, 0, 0, ""}, Case{1, 0, 0, 0, 0, ""}}) {
    Notebook_PgfEditTest().clear();
    StimChannelRecord channel{};
    channel.compression = c.factor;
    channel.compressionSkip = c.skip;
    channel.compressionOffset = c.offset;
    ClampCompression_PgfProcs(channel, false);
    EXPECT_EQ(channel.compressionSkip, c.newSkip);
    EXPECT_EQ(channel.compressionOffset, c.newOffset);
    if (*c.line != '\0') {
      EXPECT_TRUE(Noted(c.line));
    }
  }
}

TEST_F(ChannelsTest, CompressionMarksSetTheModeAndAskForSkipAndOffset) {
  TreeNode s = Sequence("S", 1, 1);
  StimChannelRecord& c = Channel(s, 1);
  c.compression = 4;
  // The queued 9 is the skip asked for by mark 6; with compression 4 it is clamped to 3.
  PushAnswer_Responder(ModalAnswer{1, {"9"}});
  SetCompMode_PgfProcs(s, 1, 1u << 6);
  EXPECT_EQ(c.compressionSkip, 3);
  SetCompMode_PgfProcs(s, 1, (1u << 0) | (1u << 1) | (1u << 9));
  EXPECT_EQ(c.compressionFlags, Mean_CompressionFlags | Filter_CompressionFlags);
  SetCompMode_PgfProcs(s, 1, (1u << 3) | (1u << 4));
  EXPECT_EQ(c.compressionFlags, Real4_CompressionFlags | Mean_CompressionFlags);
  // Input kind 4 keeps only Real4 and has its skip reset to 0.
  c.adcInputKind = 4;
  SetCompMode_PgfProcs(s, 1, 1u << 11);
  EXPECT_EQ(c.compressionFlags, Real4_CompressionFlags);
  EXPECT_EQ(c.compressionSkip, 0);
  // A digital input (kind 3) refuses the mean with a note and keeps its flags at 0.
  c.adcInputKind = 3;
  c.compressionFlags = 0;
  SetCompMode_PgfProcs(s, 1, (1u << 0) | (1u << 1));
  EXPECT_TRUE(Noted(" ## Cannot compute mean for digital inputs! ## "));
  EXPECT_EQ(c.compressionFlags, 0);
  EXPECT_TRUE(SetCompMode_PgfProcs(s, 1, 1u << 13));
}

TEST_F(ChannelsTest, IncrementModesAndTheirLists) {
  // Every mode from 0 to 11 must survive the round trip through choice and marks.
  for (uint8_t mode = 0; mode < 12; ++mode) {
    uint8_t choice = 0;
    uint16_t marks = 0;
    IncModeToChar_PgfProcs(mode, choice, marks);
    EXPECT_EQ(CharToIncMode_PgfProcs(mode, choice, marks), mode);
  }
  struct Case {
    uint8_t mode, choice;
    uint16_t marks;
    uint8_t result;
  };
  // Mode, choice, marks, then the expected mode: mode 10 with choice 5 and marks 3 gives 11, and
  // mode 11 with marks 1 gives 10.
  for (const Case& c : {Case{0, 1, 3, 6}, Case{6, 1, 0, 1}, Case{1, 1, 3, 6}, Case{10, 5, 3, 11}, Case{11, 5, 1, 10},
                        Case{3, 5, 1, 10}, Case{2, 0, 1, 0}}) {
    EXPECT_EQ(CharToIncMode_PgfProcs(c.mode, c.choice, c.marks), c.result) << int(c.mode);
  }
  TreeNode s = Sequence("S", 1, 2);
  SetIncMode_PgfProcs(s, 1, 2, true, 4, 2);
  EXPECT_EQ(Segment(s, 1, 2).durationIncMode, 9);
}

TEST_F(ChannelsTest, DataStartAndTraceIndex) {
  TreeNode s = Sequence("S", 3, 1);
  StimulationRecord& seq = *AsStimulation_Stim(s);
  // A negative start segment is clamped to 0 and its start time reset; a start time of 0.002 then
  // moves the start segment to 1.
  seq.dataStartSegment = -2;
  seq.dataStartTime = 0.5;
  SetStartSeg_PgfProcs(s);
  EXPECT_EQ(seq.dataStartSegment, 0);
  EXPECT_EQ(seq.dataStartTime, 0.0);
  seq.dataStartTime = 0.002;
  SetStartTime_PgfProcs(s);
  EXPECT_EQ(seq.dataStartSegment, 1);
  // With channel 2 recording nothing, channel 3 is the second trace, and channel 4, which does not
  // exist, has index 0.
  Channel(s, 2).adcInputKind = 0;
  EXPECT_EQ(GetTraceIndex_PgfProcs(s, 3), 2);
  EXPECT_EQ(GetTraceIndex_PgfProcs(s, 4), 0);
}

TEST_F(ChannelsTest, AnEditedRowMakesItsChannelActive) {
  TreeNode s = Sequence("S", 8, 1);
  SetRelevantDac_PgfProcs(scope, view, s, 221 + 14 * 3 + 1);  // row 3, DA list: channel 3
  EXPECT_EQ(view.chnActive, 3);
  SetRelevantDac_PgfProcs(scope, view, s, 221 + 14 * 2 + 3);  // the AD unit column moves nothing
  EXPECT_EQ(view.chnActive, 3);
  // The edited row's link is brought into 1 to the channel count: 0 becomes 1 and 99 becomes 8.
  Channel(s, 1).linkedChannel = 0;
  SetRelevantDac_PgfProcs(scope, view, s, 221 + 14 * 1 + 2);  // row 1, AD list: its LINK
  EXPECT_EQ(Channel(s, 1).linkedChannel, 1);
  EXPECT_EQ(view.chnActive, 1);
  Channel(s, 2).linkedChannel = 99;
  SetRelevantDac_PgfProcs(scope, view, s, 221 + 14 * 2 + 9);  // LINK 8 is four rows or more away
  EXPECT_EQ(Channel(s, 2).linkedChannel, 8);
  EXPECT_EQ(view.chnActive, 1);
}

}  // namespace

namespace {

TEST_F(ChannelsTest, ABuildInstructionIsStoredOnlyWhenTheTraceMathAcceptsIt) {
  TreeNode s = Sequence("S", 2, 1);
  Channel(s, 2).adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
  // The answers are taken in order: the rejected text, the answer to its alert, then the accepted
  // text, which is stored trimmed as "T1*2" after three prompts.
  PushAnswer_Responder(ModalAnswer{1, {" T1*(2 "}});
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Repeat"
  PushAnswer_Responder(ModalAnswer{1, {" T1*2 "}});
  EXPECT_TRUE(EditTraceMath_PgfProcs(scope, s, 2));
  EXPECT_STREQ(Channel(s, 2).buildInstruction, "T1*2");
  ASSERT_EQ(Asked_Responder().size(), 3u);

  // Nobody answers: the rejected text is not asked for again and again.
  Reset_Responder();
  // With auto-answer the editor returns the stored text and the check rejects it. The default
  // answer then ends the loop, leaving two prompts and the text unchanged.
  SetAutoAnswer_Responder(AutoAnswer::Always);
  std::snprintf(Channel(s, 2).buildInstruction, 128, "T1*(2");
  EXPECT_FALSE(EditTraceMath_PgfProcs(scope, s, 2));
  EXPECT_STREQ(Channel(s, 2).buildInstruction, "T1*(2");
  EXPECT_EQ(Asked_Responder().size(), 2u);

  scope.templateMode = true;
  EXPECT_FALSE(EditTraceMath_PgfProcs(scope, s, 2));
  // With neither channel recording, channel 2 gets no trace index and the edit ends before any
  // prompt.
  Channel(s, 2).adcInputKind = 0;
  Channel(s, 1).adcInputKind = 0;
  scope.templateMode = false;
  EXPECT_FALSE(EditTraceMath_PgfProcs(scope, s, 2));  // no trace
}

}  // namespace

namespace {

// The check's timing sync can leave a sequence without channels; the first
// channel made again comes with a segment.
TEST_F(ChannelsTest, TheFirstChannelOfAnEmptySequenceComesWithASegment) {
  pool->AddSequence("Empty", 1e-4, 1);
  TreeNode s = pool->Sequence(1);
  // Entry 0, "I-mon", on row 1 creates channel 1 with one Constant segment.
  EXPECT_EQ(SetAdc_PgfProcs(scope, view, s, 1, 0, "I-mon"), PgfResult::Done);
  ASSERT_EQ(Count_Stim(s), 1);
  EXPECT_EQ(Count_Stim(Child_Stim(s, 1)), 1);
  EXPECT_EQ(Segment(s, 1, 1).segClass, static_cast<uint8_t>(SegmentClass::Constant));
}

}  // namespace
