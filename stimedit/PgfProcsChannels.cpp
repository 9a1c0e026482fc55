// Channels: choosing, creating and paging the channel rows, the rows that
// make the active channel follow an edit, leaks, data start, the "Stim to
// DA" flags, compression and the increment-mode lists.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

namespace {

// Number of channel rows shown at once; the code below keeps the active channel within chnOffset +
// 1 to chnOffset + 4.
constexpr int32_t kRows = 4;
// Row step handed to DoScroll_PgfProcs together with kRows when the channel rows are paged.
constexpr int32_t kRowStep = 3;
// Item numbers of the channel rows: each row takes 14 consecutive items, counted from 221, so item
// 239 lies in row 1 at column 4.
constexpr int32_t kFirstRowItem = 221;
constexpr int32_t kLastRowItem = 293;
constexpr int32_t kRowItems = 14;

// Clears every listed bit in place, e.g. flags 0x31 with bits {4, 5} becomes 0x01; listing a bit
// that is already clear changes nothing.
void ClearFlags(uint16_t& flags, std::initializer_list<int> bits) {
  for (int b : bits) flags = static_cast<uint16_t>(flags & ~(1u << b));
}

}  // namespace

// Counts below MaxChannels_PgfProcs pass silently; at or above it the user is alerted and true is
// returned, so callers only have to test the result.
bool TooManyChannels_PgfProcs(int32_t count) {
  if (count < MaxChannels_PgfProcs) return false;
  pgfprocs::Alert("Cannot create more than " + pgfprocs::Num(MaxChannels_PgfProcs) + " channels!");
  return true;
}

// An empty sequence gets a first channel built from defaults; otherwise the last channel is copied
// to number count + 1 and its input, output, leak and build-instruction fields are reset, so the
// new channel keeps the copied settings but not the last channel's assignments.
TreeNode CreateChannel_PgfProcs(Tree tree, TreeNode sequence) {
  if (tree == nullptr || sequence == nullptr) return nullptr;
  const int32_t count = Count_Stim(sequence);
  if (count == 0) {
    // A channel always has a segment: the first one gets a default segment
    // with it, or is not made.
    TreeNode first = Create_Tree(tree, sequence);
    // The segment is created under the new channel node, and only if that node exists.
    TreeNode segment = first == nullptr ? nullptr : Create_Tree(tree, first);
    if (segment == nullptr) {
      // Removing the half-made channel leaves the sequence empty again rather than with a channel
      // that has no segment.
      if (first != nullptr) Delete_Tree(tree, first);
      pgfprocs::Alert("Creating the first channel failed");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(pgfprocs::Chan(first));
    FillDefaultStimSegment_PgfPool(pgfprocs::Seq(sequence), pgfprocs::Seg(segment));
    return first;
  }
  // The limit is tested only when appending, after the empty case, because a first channel can
  // never exceed it.
  if (TooManyChannels_PgfProcs(count)) return nullptr;
  TreeNode last = Child_Stim(sequence, count);
  if (last == nullptr) {
    pgfprocs::Alert("Last channel is NIL");
    return nullptr;
  }
  if (!Copy_Tree(tree, last, sequence, count + 1)) {
    pgfprocs::Alert("Copying channel failed");
    return nullptr;
  }
  TreeNode added = Child_Stim(sequence, count + 1);
  if (added == nullptr) {
    pgfprocs::Alert("New channel is NIL");
    return nullptr;
  }
  StimChannelRecord& c = *pgfprocs::Chan(added);
  Assign_Strings(c.adcUnit, "V");
  c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  c.adcChannel = 0;
  Assign_Strings(c.dacUnit, "V");
  c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  c.dacChannel = 0;
  c.digitalBit = 0;
  c.zeroSegment = 0;
  c.stimFlags = 0;
  c.leakStoreMode = 0;
  c.leakOn = false;
  std::memset(c.buildInstruction, 0, sizeof c.buildInstruction);
  // Only a second channel, made from a sequence of one, reads its AD channel from the VoltageIn
  // setting and links to channel 1.
  if (count + 1 == 2) {
    c.adcChannel = Settings_Setup.VoltageIn;
    c.linkedChannel = 1;
  }
  return added;
}

// Clamps channelNumber to at least 1; a number past the last channel either creates one channel
// (when allowed) or falls back to the last. The result is written to chnActive, and the offset is
// moved so the active channel is in view. Returns false only when creation was wanted but refused
// or failed.
bool SetOrCreateChannel_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t& channelNumber,
                                 bool allowCreate, bool switchAdOff, bool& created) {
  created = false;
  if (sequence == nullptr) return false;
  // Templates never gain channels, whatever the caller asked.
  if (scope.templateMode) allowCreate = false;
  const int32_t count = Count_Stim(sequence);
  channelNumber = std::max(channelNumber, 1);
  if (channelNumber > count) {
    if (allowCreate) {
      // The limit concerns new channels only: every existing one stays
      // selectable, the 32nd included.
      if (count >= MaxChannels_PgfProcs) {
        pgfprocs::AlertLine("Number of channels is limited to " + pgfprocs::Num(MaxChannels_PgfProcs));
        return false;
      }
      // Checked before any tree change, so a refused request leaves the sequence untouched.
      if (scope.readOnly) {
        pgfprocs::AlertLine("Cannot modify a read-only pgf-template.");
        return false;
      }
      if (TooManyChannels_PgfProcs(count)) return false;
      TreeNode channel = CreateChannel_PgfProcs(scope.tree, sequence);
      if (channel == nullptr) {
        pgfprocs::Alert("Create channel failed");
        return false;
      }
      created = true;
      // switchAdOff lets a caller create a channel that records nothing.
      if (switchAdOff) pgfprocs::Chan(channel)->adcInputKind = static_cast<uint8_t>(AdcInputKind::None);
      // The number becomes the new channel's number, whatever was asked: with 3 channels a request
      // for 9 selects channel 4.
      channelNumber = Count_Stim(sequence);
    } else {
      // Without creation, numbers past the end select the last channel; an empty sequence still
      // yields 1.
      channelNumber = std::max(count, 1);
    }
  }
  // Offset rules: active at or above the offset moves the offset to active − 2 (at least 0),
  // active beyond offset + 4 moves it to active − 4. E.g. offset 6, active 5 gives 3; offset 0,
  // active 7 gives 3.
  view.chnActive = channelNumber;
  if (view.chnActive <= view.chnOffset) view.chnOffset = std::max(view.chnActive - 2, 0);
  if (view.chnActive > view.chnOffset + kRows) view.chnOffset = view.chnActive - kRows;
  return true;
}

// DoScroll_PgfProcs moves the active row and the offset, and their sum is then selected with
// creation off, so landing on the empty row after the last channel selects the last channel.
void TryScrollChn_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, uint8_t direction) {
  if (sequence == nullptr) return;
  int32_t active = view.chnActive;
  const int32_t count = Count_Stim(sequence);
  // The empty row after the last channel is where a channel is made: a
  // template makes none, nor does a sequence at the channel limit.
  const bool emptyRow = !scope.templateMode && count < MaxChannels_PgfProcs;
  DoScroll_PgfProcs(active, view.chnOffset, count, kRows, kRowStep, emptyRow, direction);
  int32_t number = active + view.chnOffset;
  bool created = false;
  SetOrCreateChannel_PgfProcs(scope, view, sequence, number, false, false, created);
}

// Numbers past the last channel are turned into a scroll with direction 3 instead of a selection.
void DoSetChn_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channelNumber) {
  if (sequence == nullptr) return;
  if (channelNumber > Count_Stim(sequence)) {
    TryScrollChn_PgfProcs(scope, view, sequence, 3);
    return;
  }
  bool created = false;
  SetOrCreateChannel_PgfProcs(scope, view, sequence, channelNumber, false, false, created);
}

// Maps a clicked row item to its channel and column: columns 2, 4, 7, 8 and 9 follow the channel's
// link, while 1, 10, 12 and 13 follow the row's own channel. E.g. offset 0, item 239 gives number
// 1 and column 4, so channel 1's linked channel becomes the target.
void SetRelevantDac_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t item) {
  if (sequence == nullptr || item < kFirstRowItem || item > kLastRowItem) return;
  const int32_t number = (item - kFirstRowItem) / kRowItems + view.chnOffset;
  TreeNode channel = Child_Stim(sequence, number);
  if (channel == nullptr) return;
  const int32_t count = Count_Stim(sequence);
  const int32_t column = item - kFirstRowItem - kRowItems * (number - view.chnOffset);
  int32_t target = 0;
  switch (column) {
    case 2:
    case 4:
    case 7:
    case 8:
    case 9: {
      StimChannelRecord& c = *pgfprocs::Chan(channel);
      // The stored link is clamped into 1..count and written back, so a link to a deleted channel
      // is repaired here.
      c.linkedChannel = std::clamp(c.linkedChannel, 1, count);
      target = c.linkedChannel;
      break;
    }
    case 1:
    case 10:
    case 12:
    case 13:
      target = number;
      break;
    default:
      return;
  }
  const int32_t shown = view.chnActive + view.chnOffset;
  // Nothing changes when the target is already shown, is out of range, or is four or more channels
  // away from the shown one.
  if (target == shown || target < 1 || target > count || std::abs(target - shown) >= kRows) return;
  bool created = false;
  SetOrCreateChannel_PgfProcs(scope, view, sequence, target, false, false, created);
}

// Turning the leak on sets average storing, and a sequence that had no leaks gets 4 leaks with a
// leak size of 1.0 for digital outputs and 0.25 otherwise. Turning it off sets no-leak storing.
// Either way the digital leaks are then updated with the same flag.
void SetLeakOn_PgfProcs(TreeNode sequence, int32_t channel) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr) return;
  StimChannelRecord& c = *pgfprocs::Chan(node);
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  if (c.leakOn) {
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreAverage);
    if (s.numberLeaks <= 0) {
      s.numberLeaks = 4;
      const bool digital = c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord) ||
                           c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalBit);
      c.leakSize = digital ? 1.0 : 0.25;
    }
  } else {
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
  }
  SetDigitalLeaks_CheckStim(sequence, c.leakOn, true);
}

// Acts only when the leak count has just dropped from a positive oldLeaks to zero; then leaks are
// switched off on every channel.
void SetNoLeaks_PgfProcs(TreeNode sequence, int32_t oldLeaks) {
  if (sequence == nullptr) return;
  if (pgfprocs::Seq(sequence)->numberLeaks != 0 || oldLeaks <= 0) return;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, i));
    c.leakOn = false;
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
  }
}

// A start segment of zero or less means no data start, so the start time is cleared with it.
void SetStartSeg_PgfProcs(TreeNode sequence) {
  if (sequence == nullptr) return;
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  if (s.dataStartSegment <= 0) {
    s.dataStartSegment = 0;
    s.dataStartTime = 0.0;
  }
}

// A start time above 1e-6 needs a segment to count from, so segment 0 becomes 1.
void SetStartTime_PgfProcs(TreeNode sequence) {
  if (sequence == nullptr) return;
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  if (s.dataStartTime > 1e-6 && s.dataStartSegment == 0) s.dataStartSegment = 1;
}

// newly holds the bits set by this edit. The first newly set bit, taken in the order 0, 5, 3, 4,
// 6, clears the bits it excludes, and the loop stops after it. E.g. old 0 and new bits {0, 4}
// handle bit 0 first, which clears 4 and leaves only bit 0.
void SetStimID_PgfProcs(TreeNode sequence, int32_t channel, uint16_t newFlags, uint16_t oldFlags) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr) return;
  StimChannelRecord& c = *pgfprocs::Chan(node);
  const uint16_t newly = static_cast<uint16_t>(newFlags & ~oldFlags);
  uint16_t flags = newFlags;
  // A camera trigger and bit 4 cannot both be set; the camera trigger wins.
  if ((flags & CameraTrigger_StimFlags) != 0) ClearFlags(flags, {4});
  for (int bit : {0, 5, 3, 4, 6}) {
    if ((newly & (1u << bit)) == 0) continue;
    switch (bit) {
      case 0:
        ClearFlags(flags, {5, 4});
        if (ProgramKind_StimBase == 3) ClearFlags(flags, {0});
        break;
      case 5:
        ClearFlags(flags, {0, 4});
        break;
      case 3:
        ClearFlags(flags, {4, 6});
        break;
      case 4:
        ClearFlags(flags, {0, 5, 3, 6});
        break;
      case 6:
        ClearFlags(flags, {3, 4});
        break;
    }
    break;
  }
  // Any bit removed by the rules above also clears bit 15.
  if (flags != newFlags) ClearFlags(flags, {15});
  c.stimFlags = flags;
  // Channel 1 sets the common timing, so only later channels are switched to their own timing
  // here.
  if ((flags & CameraTrigger_StimFlags) != 0 && channel > 1) c.ownTiming = true;
  if ((flags & Wavelength_StimFlags) != 0) {
    c.leakOn = false;
    Assign_Strings(c.dacUnit, "nm");
    if (channel > 1) c.ownTiming = true;
  }
}

// The factor is taken as at least 1, skip is kept within 0..factor − 1, and offset is kept at
// −skip or above, with an alert on each correction. E.g. compression 4, skip 7, offset −5 becomes
// skip 3, offset −3.
void ClampCompression_PgfProcs(StimChannelRecord& c, bool filterMark) {
  const int32_t factor = std::max(c.compression, 1);
  if (c.compressionSkip < 0) c.compressionSkip = 0;
  if (c.compressionSkip >= factor) {
    c.compressionSkip = factor - 1;
    pgfprocs::AlertLine(" ## Skip must be < Compression! ## ");
  }
  if (c.compressionOffset < -c.compressionSkip) {
    c.compressionOffset = -c.compressionSkip;
    pgfprocs::AlertLine(" ## Offset must be >= -Skip! ## ");
  }
  if (filterMark)
    c.compressionFlags |= Filter_CompressionFlags;
  else
    c.compressionFlags = static_cast<uint16_t>(c.compressionFlags & ~Filter_CompressionFlags);
}

// marks is a bitmask of menu entries, and only the first matching branch runs. Returns true when
// entry 13 or 14 asks the caller to edit the build instruction. The skip and offset limits and the
// filter flag from mark 9 are applied on every path.
bool SetCompMode_PgfProcs(TreeNode sequence, int32_t channel, uint16_t marks) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr) return false;
  StimChannelRecord& c = *pgfprocs::Chan(node);
  auto mark = [marks](int k) { return (marks & (1u << k)) != 0; };
  bool editInstruction = false;
  if (mark(6)) {
    c.compressionSkip = Number_Alert("Points to skip:", c.compressionSkip);
  } else if (mark(7)) {
    c.compressionOffset = Number_Alert("Compression Offset:", c.compressionOffset);
  } else if (mark(11)) {
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    // Reset keeps the Real4 flag only for computed inputs.
    c.compressionFlags = c.adcInputKind == static_cast<uint8_t>(AdcInputKind::Computed) ? Real4_CompressionFlags : 0;
  } else if (mark(13) || mark(14)) {
    editInstruction = true;
  } else if (mark(0) && mark(1)) {
    const bool digital = c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalWord) ||
                         c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalBit);
    // Mean is toggled; digital inputs may have it switched off but not on.
    if ((c.compressionFlags & Mean_CompressionFlags) != 0)
      c.compressionFlags = static_cast<uint16_t>(c.compressionFlags & ~Mean_CompressionFlags);
    else if (digital)
      pgfprocs::AlertLine(" ## Cannot compute mean for digital inputs! ## ");
    else
      c.compressionFlags |= Mean_CompressionFlags;
  } else if (mark(3) && mark(4)) {
    c.compressionFlags ^= Real4_CompressionFlags;
  }
  ClampCompression_PgfProcs(c, mark(9));
  return editInstruction;
}

// Modes 0–4 give choices 0–4 with marks 1, modes 5–9 the same choices with marks 2, and 10 and 11
// give choice 5 with marks 1 and 2. Modes of 12 or more read as choice 0, marks 1.
void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& choice, uint16_t& marks) {
  static constexpr uint8_t kChoice[12] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 5};
  static constexpr uint16_t kMarks[12] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 2};
  if (mode < 12) {
    choice = kChoice[mode];
    marks = kMarks[mode];
  } else {
    choice = 0;
    marks = 1;
  }
}

// Reverses IncModeToChar_PgfProcs from the current mode. A new choice keeps the marks-2 family, so
// mode 7 picked as choice 4 with marks 2 gives 9. A change in marks alone moves between the
// families: mode 3 with marks 2 gives 8, and mode 11 with marks 1 gives 10. Choices above 5 keep
// the mode.
uint8_t CharToIncMode_PgfProcs(uint8_t mode, uint8_t choice, uint16_t marks) {
  uint8_t shownChoice = 0;
  uint16_t shownMarks = 0;
  IncModeToChar_PgfProcs(mode, shownChoice, shownMarks);
  if (choice != shownChoice) {
    const bool scaled = (marks & 2u) != 0;
    if (choice <= 4) return static_cast<uint8_t>(choice + (scaled ? 5 : 0));
    if (choice == 5) return scaled ? 11 : 10;
    return mode;
  }
  if (marks == shownMarks) return mode;
  if ((marks & 2u) != 0 && (shownMarks & 2u) == 0) {
    if (mode <= 4) return static_cast<uint8_t>(mode + 5);
    return mode == 10 ? 11 : mode;
  }
  if (mode >= 5 && mode <= 9) return static_cast<uint8_t>(mode - 5);
  return mode == 11 ? 10 : mode;
}

void SetIncMode_PgfProcs(TreeNode sequence, int32_t channel, int32_t n, bool forDuration, uint8_t choice,
                         uint16_t marks) {
  TreeNode segment = Child_Stim(Child_Stim(sequence, channel), n);
  if (segment == nullptr) return;
  StimSegmentRecord& s = *pgfprocs::Seg(segment);
  // A reference, so the converted mode is written straight into the chosen field.
  uint8_t& mode = forDuration ? s.durationIncMode : s.voltageIncMode;
  mode = CharToIncMode_PgfProcs(mode, choice, marks);
}

// Counts channels 1..channel whose AD input kind is 1–4, so kinds [1, 0, 2] give 2 for channel 3.
// A missing channel gives 0.
int32_t GetTraceIndex_PgfProcs(TreeNode sequence, int32_t channel) {
  if (Child_Stim(sequence, channel) == nullptr) return 0;
  int32_t index = 0;
  for (int32_t i = 1; i <= channel; ++i) {
    const uint8_t kind = pgfprocs::Chan(Child_Stim(sequence, i))->adcInputKind;
    if (kind >= 1 && kind <= 4) ++index;
  }
  return index;
}

// Only stimulus-scaled channels of output kind 1 driving the holdOut DAC are checked. Only the
// unit's first letter is tested, so units starting with other letters stay as they are.
void CheckDacUnits_PgfProcs(TreeNode sequence, int32_t holdOut) {
  if (sequence == nullptr) return;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, i));
    if ((c.stimFlags & StimScale_StimFlags) == 0 || c.stimOutputKind != 1 || c.dacChannel != holdOut) continue;
    // Current clamp drives the holding output in amperes, the other modes
    // in volts.
    const bool currentClamp = c.amplMode == 2;
    if (currentClamp && c.dacUnit[0] == 'V') Assign_Strings(c.dacUnit, "A");
    if (!currentClamp && c.dacUnit[0] == 'A') Assign_Strings(c.dacUnit, "V");
  }
}
