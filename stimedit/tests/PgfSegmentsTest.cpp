/*
 * Exercises the segment edits of a stimulus sequence: inserting, appending, duplicating and
 * deleting through DoInsertDelete_PgfProcs and its helpers, the rules on continuous segments,
 * column paging and the store-list append. Each test builds a sequence with Sequence(name,
 * channels, segments), edits it through the fixture's scope and reads back segment fields, the
 * texts recorded by Asked and the Markers list of a channel. In that list a newly inserted or
 * appended segment reads 0 and a copy repeats its source's number, so "1 0 2 3" shows where an
 * insert landed. Looped tests call FreshPool before each case.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"

namespace {

using SegmentsTest = PgfEditTest;

// The class values as bytes, the type of a segment's segClass field; the same numbers are passed
// as the entry argument of DoInsertDelete_PgfProcs when a class is picked.
constexpr uint8_t kConstant = static_cast<uint8_t>(SegmentClass::Constant);
constexpr uint8_t kRamp = static_cast<uint8_t>(SegmentClass::Ramp);
constexpr uint8_t kContinuous = static_cast<uint8_t>(SegmentClass::Continuous);

// Four channels of three segments; channel 4 owns its timing, so the insert at channel 2, column 2
// puts a segment reading 0 between 1 and 2 in channels 1 to 3, while channel 4 keeps "1 2 3".
TEST_F(SegmentsTest, InsertReachesEveryChannelOfCommonTimingButNotOneWithItsOwn) {
  TreeNode s = Sequence("S", 4, 3);
  Channel(s, 4).ownTiming = true;
  EXPECT_EQ(DoInsertDelete_PgfProcs(scope, s, 2, 2, InsertEntry_PgfProcs, kConstant), PgfResult::Restore);
  for (int32_t c = 1; c <= 3; ++c) {
    EXPECT_EQ(Markers(s, c), "1 0 2 3") << c;
    EXPECT_EQ(Segment(s, c, 2).segClass, kConstant);
  }
  EXPECT_EQ(Markers(s, 4), "1 2 3");
}

// Picking a class in column 3, the empty column of a two-segment sequence, appends in every
// channel: the picking channel gets the picked class, and the others get Constant for a Ramp pick
// and Continuous for a Continuous pick.
TEST_F(SegmentsTest, AClassPickedInTheEmptyColumnAppendsItHereAndConstantOrContinuousElsewhere) {
  struct Case {
    uint8_t picked;
    uint8_t others;
  };
  for (const Case& c : {Case{kRamp, kConstant}, Case{kContinuous, kContinuous}}) {
    FreshPool();
    TreeNode s = Sequence("S", 3, 2);
    DoInsertDelete_PgfProcs(scope, s, 1, 3, c.picked, kConstant);
    EXPECT_EQ(Segment(s, 1, 3).segClass, c.picked);
    EXPECT_EQ(Segment(s, 2, 3).segClass, c.others);
    EXPECT_EQ(Segment(s, 3, 3).segClass, c.others);
  }
}

// Segment 2 of four is refused as Continuous: the call answers Restore, asks, and sets the stored
// pick back to Constant; segment 4, the last, takes the class and the call answers Done.
TEST_F(SegmentsTest, OnlyTheLastSegmentMayBecomeContinuous) {
  TreeNode s = Sequence("S", 1, 4);
  Segment(s, 1, 2).segClass = kContinuous;  // the list has stored the pick
  EXPECT_EQ(DoInsertDelete_PgfProcs(scope, s, 1, 2, kContinuous, kConstant), PgfResult::Restore);
  EXPECT_TRUE(Asked("Continuous segment must be last one!"));
  EXPECT_EQ(Segment(s, 1, 2).segClass, kConstant);
  EXPECT_EQ(DoInsertDelete_PgfProcs(scope, s, 1, 4, kContinuous, kConstant), PgfResult::Done);
  EXPECT_EQ(Segment(s, 1, 4).segClass, kContinuous);
}

// A one-channel sequence with one Continuous segment gets stimOutputKind 0. At an interval of 1e-4
// s the duration is 25000 s, that is 2.5e8 intervals; at 1e-3 s it is 86400 s within
// EXPECT_DOUBLE_EQ's few-ulp tolerance. With two channels the same pick is refused with Restore.
TEST_F(SegmentsTest, ALoneContinuousSegmentSwitchesTheOutputOffAndLastsADayOrTheIntervalLimit) {
  struct Case {
    double interval;
    double duration;
  };
  for (const Case& c : {Case{1e-4, 25000.0}, Case{1e-3, 86400.00000000001}}) {
    FreshPool();
    TreeNode s = Sequence("S", 1, 1);
    AsStimulation_Stim(s)->sampleInterval = c.interval;
    EXPECT_EQ(DoInsertDelete_PgfProcs(scope, s, 1, 1, kContinuous, kConstant), PgfResult::Done);
    EXPECT_EQ(Channel(s, 1).stimOutputKind, 0);
    EXPECT_DOUBLE_EQ(Segment(s, 1, 1).duration, c.duration);
  }
  TreeNode two = Sequence("Two", 2, 1);
  EXPECT_EQ(DoInsertDelete_PgfProcs(scope, two, 1, 1, kContinuous, kConstant), PgfResult::Restore);
  EXPECT_TRUE(Asked("No stimulation possible in a template with only continuous segment!"));
}

// With segment 2 Continuous, both appending at column 3 and duplicating segment 2 are refused with
// their own question, and the channel stays "1 2".
TEST_F(SegmentsTest, NothingIsAppendedAfterAContinuousSegmentAndItIsNotDuplicated) {
  TreeNode s = Sequence("S", 1, 2);
  Segment(s, 1, 2).segClass = kContinuous;
  EXPECT_FALSE(InsertSegmentInSequence_PgfProcs(scope, s, 1, 3, false, DefaultClass_PgfProcs));
  EXPECT_TRUE(Asked("Cannot append a segment after a continuous segment!"));
  EXPECT_FALSE(AllowDuplicate_PgfProcs(s, 1, 2));
  EXPECT_TRUE(Asked("There cannot be more than one continuous segment !"));
  EXPECT_EQ(Markers(s, 1), "1 2");
}

// DeleteMany takes the count "10" from the pushed answer. From segment 3 of five it removes 3, 4
// and 5 and stops at the end, leaving "1 2" in both channels; from segment 1 of three it keeps the
// last segment and asks, leaving "3".
TEST_F(SegmentsTest, DeleteManyStopsAtTheChannelsEndOrAtItsLastSegment) {
  struct Case {
    int32_t segments;
    int32_t at;
    const char* left;
    bool refused;
  };
  for (const Case& c : {Case{5, 3, "1 2", false}, Case{3, 1, "3", true}}) {
    FreshPool();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    TreeNode s = Sequence("S", 2, c.segments);
    PushAnswer_Responder(ModalAnswer{1, {"10"}});
    DoInsertDelete_PgfProcs(scope, s, 1, c.at, DeleteManyEntry_PgfProcs, kConstant);
    EXPECT_EQ(Markers(s, 1), c.left);
    EXPECT_EQ(Markers(s, 2), c.left);
    EXPECT_EQ(Asked("You cannot delete all segments of a Stimulus channel!"), c.refused);
  }
}

// The answers "2" and "3" give the block of segments 2 and 3 three copies: each channel grows from
// 4 to 10 segments, the copies reading "2 3" like their source.
TEST_F(SegmentsTest, DuplicateManyPutsTheCopiesOfTheBlockInFrontOfIt) {
  TreeNode s = Sequence("S", 2, 4);
  PushAnswer_Responder(ModalAnswer{1, {"2", "3"}});
  DoInsertDelete_PgfProcs(scope, s, 1, 2, DuplicateManyEntry_PgfProcs, kConstant);
  EXPECT_EQ(Markers(s, 1), "1 2 3 2 3 2 3 2 3 4");
  EXPECT_EQ(Markers(s, 2), "1 2 3 2 3 2 3 2 3 4");
}

// The two answers fill count and often; 11 × 10 = 110 new segments exceed 100 and ask, while 10 ×
// 10 = 100 does not.
TEST_F(SegmentsTest, MoreThanAHundredNewSegmentsAreConfirmedFirst) {
  struct Case {
    const char* count;
    const char* often;
    bool asked;
  };
  for (const Case& c : {Case{"11", "10", true}, Case{"10", "10", false}}) {
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    PushAnswer_Responder(ModalAnswer{1, {c.count, c.often}});
    int32_t count = 0, often = 0;
    const bool go = AskDuplicateBlock_PgfProcs(count, often);
    EXPECT_EQ(Asked("Are you sure you want to insert more than 100 segments?"), c.asked);
    EXPECT_EQ(go, !c.asked);  // nobody answers: No, the default
  }
}

// A block of three from segment 2 would need segments 2 to 4 of a three-segment channel, so the
// call returns false and the channel is unchanged.
TEST_F(SegmentsTest, DuplicatingPastTheChannelsEndIsRefused) {
  TreeNode s = Sequence("S", 1, 3);
  EXPECT_FALSE(InsertMultipleSegsInSequence_PgfProcs(scope, s, 1, 2, 3, 1));
  EXPECT_TRUE(Asked("You cannot duplicate non-existent Segments"));
  EXPECT_EQ(Markers(s, 1), "1 2 3");
}

// Common-timing channels keep one segment count: an insert refused in one of
// them takes back what it put into the others.
TEST_F(SegmentsTest, AnInsertRefusedInOneChannelLeavesNoChannelChanged) {
  TreeNode s = Sequence("S", 3, 2);
  Segment(s, 1, 2).segClass = kContinuous;  // channel 1 is reached last
  EXPECT_FALSE(InsertSegmentInSequence_PgfProcs(scope, s, 2, 3, false, DefaultClass_PgfProcs));
  for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(Markers(s, c), "1 2") << c;
}

// Channel 1 is cut to segments 1 and 2, so a two-segment block from segment 2 cannot be found
// there. The call fails with "Error finding Segment" and switches scope.checking off, and channels
// 2 and 3 are back at "1 2 3 4".
TEST_F(SegmentsTest, ABlockDuplicateThatFailsInOneChannelIsTakenBackAndChecksStop) {
  TreeNode s = Sequence("S", 3, 4);
  TreeNode last = Child_Stim(Child_Stim(s, 1), 4);
  Delete_Tree(PgfPoolTree_PgfBase, last);  // channel 1, reached last, lacks segment 4
  // The same handle is reused for segment 3 once segment 4 is gone.
  Delete_Tree(PgfPoolTree_PgfBase, last = Child_Stim(Child_Stim(s, 1), 3));
  scope.checking = true;
  EXPECT_FALSE(InsertMultipleSegsInSequence_PgfProcs(scope, s, 2, 2, 2, 2));
  EXPECT_TRUE(Asked("Error finding Segment"));
  EXPECT_FALSE(scope.checking);
  EXPECT_EQ(Markers(s, 1), "1 2");
  EXPECT_EQ(Markers(s, 2), "1 2 3 4");
  EXPECT_EQ(Markers(s, 3), "1 2 3 4");
}

// TryScrollSeg_PgfProcs moves the offset by kind for a segment count. With seven segments kinds 3
// and 1 both give 2; with five both give 0; with twenty, kind 0 takes 10 to 5 and 3 to 0, kind 2
// takes 12 to 0, and kind 1 takes 14 to 15.
TEST_F(SegmentsTest, TheColumnsPageByFiveAndEndWithOneEmptyColumn) {
  struct Case {
    int32_t segments;
    int32_t offset;
    uint8_t kind;
    int32_t expected;
  };
  for (const Case& c : {Case{7, 0, 3, 2}, Case{7, 0, 1, 2}, Case{5, 0, 1, 0}, Case{5, 0, 3, 0}, Case{20, 10, 0, 5},
                        Case{20, 3, 0, 0}, Case{20, 12, 2, 0}, Case{20, 14, 1, 15}}) {
    int32_t offset = c.offset;
    TryScrollSeg_PgfProcs(c.segments, offset, c.kind);
    EXPECT_EQ(offset, c.expected) << c.segments << " " << int(c.kind);
  }
}

// Making segment 2 (duration 0.02) Square sets squareCycle to that duration and squarePosAmplitude
// to 0.01; a Sine pick leaves a set sineCycle of 0.5, and a Chirp pick sets chirpAmplitude to
// 0.01.
TEST_F(SegmentsTest, SineSquareAndChirpSegmentsGiveTheChannelItsFirstSettings) {
  TreeNode s = Sequence("S", 1, 2);
  Segment(s, 1, 2).duration = 0.02;
  DoInsertDelete_PgfProcs(scope, s, 1, 2, static_cast<int32_t>(SegmentClass::Square), kConstant);
  EXPECT_DOUBLE_EQ(Channel(s, 1).squareCycle, 0.02);
  EXPECT_DOUBLE_EQ(Channel(s, 1).squarePosAmplitude, 0.01);
  Channel(s, 1).sineCycle = 0.5;
  DoInsertDelete_PgfProcs(scope, s, 1, 1, static_cast<int32_t>(SegmentClass::Sine), kConstant);
  EXPECT_DOUBLE_EQ(Channel(s, 1).sineCycle, 0.5);  // a set cycle stays
  DoInsertDelete_PgfProcs(scope, s, 1, 1, static_cast<int32_t>(SegmentClass::Chirp), kConstant);
  EXPECT_DOUBLE_EQ(Channel(s, 1).chirpAmplitude, 0.01);
}

// With useScanRates on, turning segment 2 into a Ramp zeroes both its duration and its scanRate of
// 3.0.
TEST_F(SegmentsTest, ARampMadeWithScanRatesStartsWithoutDuration) {
  TreeNode s = Sequence("S", 1, 2);
  AsStimulation_Stim(s)->useScanRates = true;
  Segment(s, 1, 2).scanRate = 3.0;
  DoInsertDelete_PgfProcs(scope, s, 1, 2, kRamp, kConstant);
  EXPECT_EQ(Segment(s, 1, 2).segClass, kRamp);
  EXPECT_EQ(Segment(s, 1, 2).duration, 0.0);
  EXPECT_EQ(Segment(s, 1, 2).scanRate, 0.0);
}

// Duplicating segment 2 of channel 1 copies its durationIncrement and reaches channel 2 as well;
// deleting column 1 from channel 2 then removes segment 1 from both channels.
TEST_F(SegmentsTest, DuplicateCopiesTheSegmentAndDeleteRemovesItEverywhere) {
  TreeNode s = Sequence("S", 2, 3);
  Segment(s, 1, 2).durationIncrement = 0.004;
  DoInsertDelete_PgfProcs(scope, s, 1, 2, DuplicateEntry_PgfProcs, kConstant);
  EXPECT_EQ(Markers(s, 1), "1 2 2 3");
  EXPECT_EQ(Segment(s, 1, 2).durationIncrement, 0.004);
  DoInsertDelete_PgfProcs(scope, s, 2, 1, DeleteEntry_PgfProcs, kConstant);
  EXPECT_EQ(Markers(s, 1), "2 2 3");
  EXPECT_EQ(Markers(s, 2), "2 2 3");
}

// A dacChannel of 7 makes the check fail. With checking off the insert reports success; with it on
// the insert reports failure but keeps its segment, so two new segments lead the channel, and
// checking stays on, unlike the failed block duplicate above.
TEST_F(SegmentsTest, TheCheckAfterAnEditRunsOnlyWhileCheckingIsOn) {
  TreeNode s = Sequence("S", 1, 2);
  Channel(s, 1).dacChannel = 7;  // the interface has 4: fails every check
  EXPECT_TRUE(InsertSegmentInSequence_PgfProcs(scope, s, 1, 1, false, DefaultClass_PgfProcs));
  scope.checking = true;
  EXPECT_FALSE(InsertSegmentInSequence_PgfProcs(scope, s, 1, 1, false, DefaultClass_PgfProcs));
  EXPECT_EQ(Markers(s, 1), "0 0 1 2");  // the edit stays
  EXPECT_TRUE(scope.checking);
}

// On existing column 2 DoCheckStore_PgfProcs returns false and adds nothing; on column 3, the
// empty column, it appends a default segment reading 0 whose storeKind is Stored.
TEST_F(SegmentsTest, TheStoreListOfTheEmptyColumnAppendsADefaultSegment) {
  TreeNode s = Sequence("S", 1, 2);
  EXPECT_FALSE(DoCheckStore_PgfProcs(scope, s, 1, 2));
  EXPECT_TRUE(DoCheckStore_PgfProcs(scope, s, 1, 3));
  EXPECT_EQ(Markers(s, 1), "1 2 0");
  EXPECT_EQ(Segment(s, 1, 3).storeKind, static_cast<uint8_t>(SegmentStoreKind::Stored));
}

}  // namespace

namespace {

// The block may end in the channel's continuous segment; a copy of it in
// front of the block would no longer be last.
TEST_F(SegmentsTest, ABlockWithTheContinuousSegmentIsNotDuplicated) {
  TreeNode s = Sequence("S", 1, 3);
  Segment(s, 1, 3).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  EXPECT_FALSE(InsertMultipleSegsInSequence_PgfProcs(scope, s, 1, 2, 2, 1));
  EXPECT_TRUE(Asked("There cannot be more than one continuous segment !"));
  EXPECT_EQ(Markers(s, 1), "1 2 3");
  // Here the continuous last segment sits in channel 2; duplicating the block from channel 1 is
  // still refused and neither channel changes.
  TreeNode two = Sequence("Two", 2, 3);
  Segment(two, 2, 3).segClass = static_cast<uint8_t>(SegmentClass::Continuous);  // in the other channel
  EXPECT_FALSE(InsertMultipleSegsInSequence_PgfProcs(scope, two, 1, 2, 2, 1));
  EXPECT_EQ(Markers(two, 1), "1 2 3");
  EXPECT_EQ(Markers(two, 2), "1 2 3");
}

}  // namespace

namespace {

// Duplicating segment 2 of channel 1 (the true flag) would also copy channel 2's segment 2, which
// is Continuous, so the call fails and all three channels keep "1 2".
TEST_F(SegmentsTest, DuplicatingASegmentThatIsContinuousInAnotherChannelChangesNoChannel) {
  TreeNode s = Sequence("S", 3, 2);
  Segment(s, 2, 2).segClass = kContinuous;
  EXPECT_FALSE(InsertSegmentInSequence_PgfProcs(scope, s, 1, 2, true, DefaultClass_PgfProcs));
  EXPECT_TRUE(Asked("There cannot be more than one continuous segment !"));
  for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(Markers(s, c), "1 2") << c;
}

}  // namespace
