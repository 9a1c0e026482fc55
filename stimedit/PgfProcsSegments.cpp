// Segments: class changes, insertion, duplication and deletion across the
// channels that share the segment timing, and the columns' paging.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "dialog/InputDialog.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Just over 86400, the number of seconds in a day, caps a continuous first segment.
constexpr double kOneDay = 86400.00000000001;
// With a sample interval of 1e-4 this gives 25000, below the day cap.
constexpr double kMaxContinuousIntervals = 2.5e8;

TreeNode ChannelOf(TreeNode sequence, int32_t channel) { return Child_Stim(sequence, channel); }

// Channel 1 sets the common timing, so it counts as common whatever its flag.
bool CommonTiming(TreeNode sequence, int32_t channel) {
  TreeNode c = ChannelOf(sequence, channel);
  return c != nullptr && (channel == 1 || !pgfprocs::Chan(c)->ownTiming);
}

// The channels an edit of channel reaches, last first.
std::vector<int32_t> ReachedChannels(TreeNode sequence, int32_t channel) {
  // A channel with its own timing reaches only itself. E.g. with three channels where channel 2
  // has its own timing, editing channel 1 reaches {3, 1} and editing channel 2 reaches {2}.
  if (!CommonTiming(sequence, channel)) return {channel};
  std::vector<int32_t> reached;
  for (int32_t c = Count_Stim(sequence); c >= 1; --c)
    if (CommonTiming(sequence, c)) reached.push_back(c);
  return reached;
}

void ResetScanRateTiming(StimSegmentRecord& s) {
  s.durationFactor = 1.0;
  s.durationIncrement = 0.0;
  s.scanRate = 0.0;
}

// A segment record this call made, by channel and number.
struct Inserted {
  int32_t channel;
  int32_t segment;
};

// Deleting in reverse insertion order restores every recorded number: two inserts at 3 put the
// second at 3 and push the first to 4, and once the second is gone the first is back at 3.
void Undo(Tree tree, TreeNode sequence, const std::vector<Inserted>& inserted) {
  for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) {
    TreeNode segment = Child_Stim(ChannelOf(sequence, it->channel), it->segment);
    if (segment != nullptr) Delete_Tree(tree, segment);
  }
}

// The number a segment inserted at n gets in a channel of count segments.
int32_t InsertedNumber(int32_t n, int32_t count) { return n >= 1 && n <= count ? n : count + 1; }

// Inserts a new node at target and copies the whole segment record of source into it.
bool InsertSegmentByIndex(Tree tree, TreeNode channel, int32_t target, int32_t source) {
  TreeNode from = Child_Stim(channel, source);
  if (from == nullptr) {
    pgfprocs::Alert("Error finding Segment");
    return false;
  }
  TreeNode to = Insert_Tree(tree, channel, target);
  if (to == nullptr) {
    pgfprocs::Alert("Error creating Segment");
    return false;
  }
  std::memcpy(pgfprocs::Seg(to), pgfprocs::Seg(from), sizeof(StimSegmentRecord));
  return true;
}

}  // namespace

// n must be the last segment (n ≥ count). A continuous first segment is allowed on a stimulating
// channel only when the sequence has a single channel, and its output is then switched off. Its
// duration is raised to the cap when shorter than the default page width; for n > 1 no duration is
// changed.
bool AllowContinuousSegment_PgfProcs(TreeNode sequence, int32_t channel, int32_t n) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr) return false;
  if (n < Count_Stim(c)) {
    pgfprocs::Alert("Continuous segment must be last one!");
    return false;
  }
  if (n != 1) return true;
  StimChannelRecord& ch = *pgfprocs::Chan(c);
  if (ch.stimOutputKind != 0) {
    if (Count_Stim(sequence) != 1) {
      pgfprocs::Alert("No stimulation possible in a template with only continuous segment!");
      return false;
    }
    ch.stimOutputKind = 0;
  }
  TreeNode first = Child_Stim(c, 1);
  if (first != nullptr && pgfprocs::Seg(first)->duration < DefPageWidth_StimDecode(sequence))
    pgfprocs::Seg(first)->duration =
        std::min(kOneDay, kMaxContinuousIntervals * pgfprocs::Seq(sequence)->sampleInterval);
  return true;
}

bool AllowDuplicate_PgfProcs(TreeNode sequence, int32_t channel, int32_t n) {
  TreeNode s = Child_Stim(ChannelOf(sequence, channel), n);
  if (s == nullptr) return false;
  if (pgfprocs::IsClass(s, SegmentClass::Continuous)) {
    pgfprocs::Beep();
    pgfprocs::Alert("There cannot be more than one continuous segment !");
    return false;
  }
  return true;
}

// A continuous segment can only be appended, and nothing may follow an existing continuous
// segment. The source is segment n, or the last segment when n appends. A duplicate copies the
// source; otherwise defaults are filled and segClass is set when below DefaultClass_PgfProcs.
bool InsertSegmentInChannel_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, bool duplicate,
                                     uint8_t segClass) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr || scope.tree == nullptr) return false;
  const int32_t count = Count_Stim(c);
  if (segClass == static_cast<uint8_t>(SegmentClass::Continuous)) {
    // A continuous segment put in front of another would not be the last.
    if (n >= 1 && n <= count) {
      pgfprocs::Alert("Continuous segment must be last one!");
      return false;
    }
    if (!AllowContinuousSegment_PgfProcs(sequence, channel, count + 1)) return false;
  }
  if (pgfprocs::IsClass(Child_Stim(c, n - 1), SegmentClass::Continuous) ||
      (n > count && pgfprocs::IsClass(Child_Stim(c, count), SegmentClass::Continuous))) {
    pgfprocs::Beep();
    pgfprocs::Alert("Cannot append a segment after a continuous segment!");
    return false;
  }
  TreeNode source = n >= 1 && n <= count ? Child_Stim(c, n) : Child_Stim(c, count);
  // Another channel of common timing may have its continuous segment where
  // the duplicated one stands.
  if (duplicate && pgfprocs::IsClass(source, SegmentClass::Continuous)) {
    pgfprocs::Beep();
    pgfprocs::Alert("There cannot be more than one continuous segment !");
    return false;
  }
  TreeNode segment = n >= 1 && n <= count ? Insert_Tree(scope.tree, c, n) : Create_Tree(scope.tree, c);
  if (segment == nullptr) return false;
  if (duplicate && source != nullptr) {
    std::memcpy(pgfprocs::Seg(segment), pgfprocs::Seg(source), sizeof(StimSegmentRecord));
  } else {
    FillDefaultStimSegment_PgfPool(pgfprocs::Seq(sequence), pgfprocs::Seg(segment));
    if (segClass < DefaultClass_PgfProcs) pgfprocs::Seg(segment)->segClass = segClass;
  }
  return true;
}

// Every reached channel gets a segment at n: the edited one gets segClass, and the others get
// Continuous when a continuous segment is inserted and Constant otherwise. number records where
// each insertion lands so a later failure can undo it. Returns the check result.
bool InsertSegmentInSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, bool duplicate,
                                      uint8_t segClass) {
  if (sequence == nullptr || ChannelOf(sequence, channel) == nullptr) return false;
  const bool continuous = segClass == static_cast<uint8_t>(SegmentClass::Continuous);
  std::vector<Inserted> inserted;
  for (int32_t c : ReachedChannels(sequence, channel)) {
    const uint8_t kind =
        c == channel ? segClass : static_cast<uint8_t>(continuous ? SegmentClass::Continuous : SegmentClass::Constant);
    const int32_t number = InsertedNumber(n, Count_Stim(ChannelOf(sequence, c)));
    if (!InsertSegmentInChannel_PgfProcs(scope, sequence, c, n, duplicate, kind)) {
      // Channels of common timing keep one segment count: what this call
      // inserted goes again.
      Undo(scope.tree, sequence, inserted);
      return false;
    }
    inserted.push_back({c, number});
  }
  return pgfprocs::CheckAfterEdit(scope, sequence, scope.firstCheck);
}

void DeleteSegmentFromChannel_PgfProcs(Tree tree, TreeNode channelNode, int32_t n) {
  TreeNode segment = Child_Stim(channelNode, n);
  if (segment != nullptr) Delete_Tree(tree, segment);
}

// Refused when the channel's time source or the channel itself has one segment left. Reached
// channels with only one segment are skipped.
bool DeleteSegmentFromSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr || Child_Stim(c, n) == nullptr) return false;
  if (Count_Stim(GetChannelTimeSource_StimDecode(c)) <= 1 || Count_Stim(c) <= 1) {
    pgfprocs::Alert("You cannot delete all segments of a Stimulus channel!");
    return false;
  }
  for (int32_t reached : ReachedChannels(sequence, channel)) {
    TreeNode r = ChannelOf(sequence, reached);
    if (Count_Stim(r) > 1) DeleteSegmentFromChannel_PgfProcs(scope.tree, r, n);
  }
  return pgfprocs::CheckAfterEdit(scope, sequence, false);
}

// Each deletion moves the next segment down to n, so n is deleted repeatedly. E.g. n 2 and count 3
// with three segments deletes two, then stops when segment 2 is missing. Returns the number
// deleted.
int32_t DeleteSegments_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, int32_t count) {
  int32_t deleted = 0;
  while (count > 0 && Child_Stim(ChannelOf(sequence, channel), n) != nullptr &&
         DeleteSegmentFromSequence_PgfProcs(scope, sequence, channel, n)) {
    ++deleted;
    --count;
  }
  return deleted;
}

// Both values must be positive, and more than 100 segments in total needs confirmation; the 64-bit
// product avoids overflow.
bool AskDuplicateBlock_PgfProcs(int32_t& count, int32_t& often) {
  count = 0;
  often = 0;
  if (!Two_InputDialog("Consecutive Segments to duplicate:", "     How many", &count, 1, "     How often", &often, 1))
    return false;
  if (count <= 0 || often <= 0) return false;
  if (static_cast<int64_t>(count) * often > 100 &&
      !YesNo_Alert("Are you sure you want to insert more than 100 segments?", false))
    return false;
  return true;
}

// The block n..last must exist in the edited channel. A failure removes what this call inserted
// and turns checking off.
bool InsertMultipleSegsInSequence_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n,
                                           int32_t count, int32_t often) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr || count <= 0 || often <= 0) return false;
  const int32_t last = n + count - 1;
  if (Child_Stim(c, n) == nullptr || Child_Stim(c, last) == nullptr) {
    pgfprocs::Alert("You cannot duplicate non-existent Segments");
    return false;
  }
  const std::vector<int32_t> reached = ReachedChannels(sequence, channel);
  // A copy of a continuous segment, in any channel the block reaches, would
  // stand in front of the block.
  for (int32_t ch : reached) {
    for (int32_t k = n; k <= last; ++k) {
      if (pgfprocs::IsClass(Child_Stim(ChannelOf(sequence, ch), k), SegmentClass::Continuous)) {
        pgfprocs::Beep();
        pgfprocs::Alert("There cannot be more than one continuous segment !");
        return false;
      }
    }
  }
  std::vector<Inserted> inserted;
  // Copying segment last to n, count times, copies the block in order in front of itself: A B C D
  // with n 2, count 2 becomes A C' B C D, then A B' C' B C D.
  for (int32_t r = 0; r < often; ++r) {
    for (int32_t k = 0; k < count; ++k) {
      for (int32_t ch : reached) {
        if (!InsertSegmentByIndex(scope.tree, ChannelOf(sequence, ch), n, last)) {
          Undo(scope.tree, sequence, inserted);
          scope.checking = false;
          return false;
        }
        inserted.push_back({ch, n});
      }
    }
  }
  return true;
}

// The first sine, square or chirp segment fills the channel's parameters for that class when its
// cycle or amplitude is still zero or less, and the cycles start at the segment's duration.
void ChannelSettingsForClass_PgfProcs(TreeNode sequence, int32_t channel, int32_t n) {
  TreeNode c = ChannelOf(sequence, channel);
  TreeNode s = Child_Stim(c, n);
  if (s == nullptr) return;
  StimChannelRecord& ch = *pgfprocs::Chan(c);
  const StimSegmentRecord& seg = *pgfprocs::Seg(s);
  switch (static_cast<SegmentClass>(seg.segClass)) {
    case SegmentClass::Sine:
      if (ch.sineCycle <= 0.0) {
        ch.sineCycle = seg.duration;
        ch.sineMode = 0;
        ch.sineAmplitude = 0.01;
        ch.sineAmplitudeSource = 0;
      }
      break;
    case SegmentClass::Square:
      if (ch.squareCycle <= 0.0) {
        ch.squareCycle = seg.duration;
        ch.squareMode = 0;
        ch.squarePosAmplitude = 0.01;
        ch.squareNegAmplitude = 0.0;
        ch.squareIncrement = 0.0;
        ch.squareDurationFactor = 0.0;
        ch.squarePosSource = 0;
        ch.squareNegSource = 0;
      }
      break;
    case SegmentClass::Chirp:
      if (ch.chirpAmplitude <= 0.0) {
        ch.chirpAmplitude = 0.01;
        ch.chirpCount1 = 0;
        ch.chirpMode = 0;
        ch.chirpAmplitudeSource = 0;
      }
      break;
    default:
      break;
  }
}

namespace {

// A refused continuous class restores oldClass. With scan rates on, a segment newly made a ramp at
// n ≥ 2 gets duration 0 and reset timing. A continuous class on a common-timing channel is set at
// n in every reached channel.
PgfResult ChangeClass(TreeNode sequence, int32_t channel, int32_t n, uint8_t segClass, uint8_t oldClass) {
  TreeNode c = ChannelOf(sequence, channel);
  StimSegmentRecord& s = *pgfprocs::Seg(Child_Stim(c, n));
  const bool continuous = segClass == static_cast<uint8_t>(SegmentClass::Continuous);
  if (continuous && !AllowContinuousSegment_PgfProcs(sequence, channel, n)) {
    s.segClass = oldClass;
    return PgfResult::Restore;
  }
  const bool scanRates = pgfprocs::Seq(sequence)->useScanRates;
  if (!continuous || pgfprocs::Chan(c)->ownTiming) {
    s.segClass = segClass;
    if (scanRates && continuous) ResetScanRateTiming(s);
    if (scanRates && segClass == static_cast<uint8_t>(SegmentClass::Ramp) && n >= 2 &&
        oldClass != static_cast<uint8_t>(SegmentClass::Ramp)) {
      s.duration = 0.0;
      ResetScanRateTiming(s);
    }
  } else {
    for (int32_t reached : ReachedChannels(sequence, channel)) {
      TreeNode r = Child_Stim(ChannelOf(sequence, reached), n);
      if (r == nullptr) continue;
      pgfprocs::Seg(r)->segClass = segClass;
      if (scanRates) ResetScanRateTiming(*pgfprocs::Seg(r));
    }
  }
  ChannelSettingsForClass_PgfProcs(sequence, channel, n);
  return PgfResult::Done;
}

}  // namespace

// Choices 0..Chirp are classes, and other values are commands. On an existing segment a class
// choice changes its class; on a missing one it inserts a segment of that class. Channel settings
// are then filled for the last segment, and the list is always restored.
PgfResult DoInsertDelete_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n, int32_t choice,
                                  uint8_t oldClass) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr) return PgfResult::Unchanged;
  const bool exists = Child_Stim(c, n) != nullptr;
  if (exists && choice >= 0 && choice <= static_cast<int32_t>(SegmentClass::Chirp))
    return ChangeClass(sequence, channel, n, static_cast<uint8_t>(choice), oldClass);
  // A command never becomes the list's value: the window shows the class again.
  if (exists && pgfprocs::Seg(Child_Stim(c, n))->segClass != oldClass)
    pgfprocs::Seg(Child_Stim(c, n))->segClass = oldClass;
  switch (choice) {
    case InsertEntry_PgfProcs:
      InsertSegmentInSequence_PgfProcs(scope, sequence, channel, n, false, DefaultClass_PgfProcs);
      break;
    case DuplicateEntry_PgfProcs:
      if (AllowDuplicate_PgfProcs(sequence, channel, n))
        InsertSegmentInSequence_PgfProcs(scope, sequence, channel, n, true, DefaultClass_PgfProcs);
      break;
    case DeleteEntry_PgfProcs:
      if (exists) DeleteSegmentFromSequence_PgfProcs(scope, sequence, channel, n);
      break;
    case DuplicateManyEntry_PgfProcs: {
      int32_t count = 0;
      int32_t often = 0;
      if (AllowDuplicate_PgfProcs(sequence, channel, n) && AskDuplicateBlock_PgfProcs(count, often))
        InsertMultipleSegsInSequence_PgfProcs(scope, sequence, channel, n, count, often);
      break;
    }
    case DeleteManyEntry_PgfProcs: {
      int32_t count = 0;
      if (exists && One_InputDialog("Segments to delete:", "    How many", &count, 1))
        DeleteSegments_PgfProcs(scope, sequence, channel, n, count);
      break;
    }
    default:
      if (!exists && choice >= 0 && choice <= static_cast<int32_t>(SegmentClass::Chirp))
        InsertSegmentInSequence_PgfProcs(scope, sequence, channel, n, false, static_cast<uint8_t>(choice));
      break;
  }
  ChannelSettingsForClass_PgfProcs(sequence, channel, Count_Stim(ChannelOf(sequence, channel)));
  return PgfResult::Restore;
}

// Only a missing segment n leads to inserting a default segment.
bool DoCheckStore_PgfProcs(PgfScope& scope, TreeNode sequence, int32_t channel, int32_t n) {
  TreeNode c = ChannelOf(sequence, channel);
  if (c == nullptr || Child_Stim(c, n) != nullptr) return false;
  return InsertSegmentInSequence_PgfProcs(scope, sequence, channel, n, false, DefaultClass_PgfProcs);
}

// Pages columns in steps of 5: kind 0 goes back, 1 goes forward, 2 goes to the first page and 3 to
// the last, and forward and last need 6 or more segments. E.g. 12 segments at offset 5 moving
// forward give min(10, 7) = 7.
void TryScrollSeg_PgfProcs(int32_t segments, int32_t& offset, uint8_t kind) {
  switch (kind) {
    case 0:
      offset = std::max(offset - 5, 0);
      break;
    case 1:
      if (segments >= 6) offset = std::min(offset + 5, segments - 5);
      break;
    case 2:
      offset = 0;
      break;
    case 3:
      if (segments >= 6) offset = segments - 5;
      break;
    default:
      break;
  }
}
