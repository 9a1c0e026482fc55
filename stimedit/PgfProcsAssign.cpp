// DA and AD sources of a channel: what a list choice does to the channel,
// the outputs that may not be shared, the configuration's gates of computed
// traces, channels made on the empty row and deleted by two "off" choices,
// and the list values that show a channel's sources.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"
#include "stimedit/PgfDialog.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

namespace {

// Position k of this table belongs to AD list entry 49 + k: SetAdc stores the value at entry − 49
// as adcChannel, and AdcListValue searches for adcChannel and returns 49 + its position. The
// values are distinct, so the two directions round-trip.
constexpr uint8_t kLockInKinds[14] = {7, 11, 4, 5, 10, 12, 13, 14, 1, 2, 3, 6, 8, 9};

// Both bounds are inclusive.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// A DA entry as (kind, DA channel, bit); FALSE for a separator.
bool DacFromEntry(int32_t entry, uint8_t& kind, int16_t& dac, int16_t& bit) {
  // Kinds that use neither number store 0 in both. For example, entry 20 gives kind 3 with bit 7,
  // and entry 30 gives an analog output on DA 10.
  dac = 0;
  bit = 0;
  if (InRange(entry, 0, 7)) {
    kind = 1;
    dac = static_cast<int16_t>(entry);
  } else if (entry == DacOffEntry_PgfProcs) {
    kind = 0;
  } else if (entry == DacWordEntry_PgfProcs) {
    kind = 2;
  } else if (InRange(entry, 13, 28)) {
    kind = 3;
    bit = static_cast<int16_t>(entry - 13);
  } else if (entry == DacTestEntry_PgfProcs) {
    kind = 1;
    dac = 10;
  } else {
    // Entries such as 8, 10, 12, 29 and anything above 30 are separators and change nothing.
    return false;
  }
  return true;
}

bool AdcEntry(int32_t entry) {
  // The gaps 16, 18, 20, 22, 39, 48 and 63 are rejected, so SetAdc answers Unchanged for them.
  return InRange(entry, 0, 15) || entry == AdcOffEntry_PgfProcs || entry == AdcVirtualEntry_PgfProcs ||
         entry == AdcWordEntry_PgfProcs || InRange(entry, 23, 38) || InRange(entry, 40, 47) || InRange(entry, 49, 62) ||
         InRange(entry, 64, 68);
}

// The row's channel, made on the empty row; deleteRequested when both lists
// of an existing channel now say "off". FALSE: the choice is refused.
bool ChannelOn(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t& channel, bool adList, bool deleteAsked,
               bool& deleteRequested) {
  deleteRequested = false;
  // On the empty row the channel is created. A DA choice passes switchAdOff so the new channel
  // records nothing. The result is only accepted when the channel really exists afterwards.
  if (Child_Stim(sequence, channel) == nullptr) {
    bool created = false;
    return SetOrCreateChannel_PgfProcs(scope, view, sequence, channel, true, !adList, created) &&
           Child_Stim(sequence, channel) != nullptr;
  }
  // An existing channel is used as it is unless both lists would show "off".
  if (!deleteAsked) return true;
  if (channel == 1) {
    pgfprocs::Alert("You cannot delete the first channel");
    return false;
  }
  // The deletion is left to the caller, which first writes the choice and then deletes.
  deleteRequested = true;
  return true;
}

void Delete(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channel) {
  if (!DeletedChannel_PgfProcs(scope.tree, sequence, channel)) {
    pgfprocs::Alert("Deleting the channel failed");
    return;
  }
  // When the active channel was the deleted one or lay behind it, the channel before the deleted
  // one becomes active. For example, deleting 3 while 4 is active makes 2 active. The value before
  // is at least 1 because channel 1 is never deleted.
  if (view.chnActive >= channel) {
    int32_t before = channel - 1;
    bool created = false;
    SetOrCreateChannel_PgfProcs(scope, view, sequence, before, false, false, created);
  }
}

}  // namespace

// Two channels may put out the same digital bit, so the bit asked for decides nothing.
bool DacNotUsed_PgfProcs(TreeNode sequence, int32_t channel, uint8_t kind, int16_t dac, int16_t, bool alert) {
  // An "off" output never conflicts.
  if (kind == 0) return true;
  const int32_t count = Count_Stim(sequence);
  for (int32_t i = 1; i <= count; ++i) {
    if (i == channel) continue;
    const StimChannelRecord& other = *pgfprocs::Chan(Child_Stim(sequence, i));
    std::string conflict;
    // A bit channel elsewhere blocks the whole word, a word channel elsewhere blocks both the word
    // and any bit, and the same analog DA blocks another analog use. Only the first conflicting
    // channel is reported.
    if (other.stimOutputKind == 3 && kind == 2)
      conflict = "Cannot use all digital ports: Dig-" + pgfprocs::Num(other.digitalBit) + " is already used!";
    else if (other.stimOutputKind == 2 && (kind == 2 || kind == 3))
      conflict = "Digital port is already used.";
    else if (other.stimOutputKind == 1 && kind == 1 && other.dacChannel == dac)
      conflict = "DA-" + pgfprocs::Num(dac) + " is already used!";
    if (conflict.empty()) continue;
    if (alert) pgfprocs::Alert(conflict);
    return false;
  }
  return true;
}

bool DeletedChannel_PgfProcs(Tree tree, TreeNode sequence, int32_t channel) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr || tree == nullptr) return false;
  // Channel 1 sets the timing of the channels without their own: with it
  // gone, their segments would follow another channel's.
  if (channel == 1 && Count_Stim(sequence) > 1) {
    pgfprocs::Alert("You cannot delete the first channel");
    return false;
  }
  if (Count_Stim(sequence) <= 1) {
    pgfprocs::Alert("Cannot delete the last channel of a sequence !");
    return false;
  }
  Delete_Tree(tree, node);
  return true;
}

uint8_t CorrectForLockInItems_PgfProcs(uint8_t entry) {
  // When ProgramKind_StimBase is above 1, the list is shorter by 6 entries, so entry 64 becomes
  // 58.
  return static_cast<uint8_t>(ProgramKind_StimBase > 1 ? entry - 6 : entry);
}

// This is the inverse of DacFromEntry. A bit outside 0..15 is clamped into entries 13..28. An
// analog DA outside 0..7 shows as the test entry, and an unknown kind shows as "off".
uint8_t DacListValue_PgfProcs(const StimChannelRecord& c) {
  switch (c.stimOutputKind) {
    case 2:
      return DacWordEntry_PgfProcs;
    case 3:
      return static_cast<uint8_t>(std::clamp<int32_t>(c.digitalBit, 0, 15) + 13);
    case 1:
      return c.dacChannel >= 0 && c.dacChannel <= 7 ? static_cast<uint8_t>(c.dacChannel) : DacTestEntry_PgfProcs;
    default:
      return DacOffEntry_PgfProcs;
  }
}

uint8_t AdcListValue_PgfProcs(const StimChannelRecord& c) {
  // A photometry kind takes precedence over the input kind. Both 1..5 and 11..15 map onto entries
  // 64..68; for example, kind 11 gives 53 + 11 = 64.
  if (InRange(c.photoKind, 1, 5)) return CorrectForLockInItems_PgfProcs(static_cast<uint8_t>(c.photoKind + 63));
  if (InRange(c.photoKind, 11, 15)) return CorrectForLockInItems_PgfProcs(static_cast<uint8_t>(c.photoKind + 53));
  switch (c.adcInputKind) {
    case 0:
      return AdcOffEntry_PgfProcs;
    case 1:
      return static_cast<uint8_t>(std::clamp<int32_t>(c.adcChannel, 0, 15));
    case 2:
      return AdcWordEntry_PgfProcs;
    case 3:
      return static_cast<uint8_t>(std::clamp<int32_t>(c.adcChannel, 0, 15) + 23);
    case 4: {
      // This undoes SetAdc's entry − 19: adcChannel 21..28 shows as entries 40..47.
      if (InRange(c.adcChannel, 21, 28)) return static_cast<uint8_t>(c.adcChannel + 19);
      const uint8_t* found = std::find(std::begin(kLockInKinds), std::end(kLockInKinds), c.adcChannel);
      if (found != std::end(kLockInKinds)) {
        int32_t position = static_cast<int32_t>(found - std::begin(kLockInKinds));
        // With ProgramKind_StimBase above 1, lock-in positions 8 and later show as the first
        // lock-in entry, 49.
        if (ProgramKind_StimBase > 1 && position >= 8) position = 0;
        return static_cast<uint8_t>(49 + position);
      }
      // A computed trace whose adcChannel matches no list shows as the plain virtual entry.
      return AdcVirtualEntry_PgfProcs;
    }
    default:
      return 0;
  }
}

void CheckActiveChannel_PgfProcs(TreeNode sequence, PgfView& view) {
  // Channel 1 is the floor. A missing channel, or one with neither output nor input, passes the
  // active mark to the channel before it.
  while (view.chnActive > 1) {
    TreeNode node = Child_Stim(sequence, view.chnActive);
    if (node != nullptr && (pgfprocs::Chan(node)->stimOutputKind != 0 || pgfprocs::Chan(node)->adcInputKind != 0))
      break;
    --view.chnActive;
  }
  // An active channel scrolled out above the rows becomes the first row; for example, active 3
  // with offset 4 gives offset 2.
  if (view.chnActive <= view.chnOffset) view.chnOffset = std::max(view.chnActive - 1, 0);
}

bool CheckSampleInterval_PgfProcs(TreeNode sequence) {
  // SetDac and SetAdc ignore this result and call it only for the correction it applies.
  return sequence != nullptr && !CorrectSampleInterval_CheckStim(sequence);
}

PgfResult SetDac_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channel, int32_t entry) {
  uint8_t kind = 0;
  int16_t dac = 0;
  int16_t bit = 0;
  // A null sequence or a separator leaves everything as it was.
  if (sequence == nullptr || !DacFromEntry(entry, kind, dac, bit)) return PgfResult::Unchanged;
  TreeNode node = Child_Stim(sequence, channel);
  // Deletion is only asked when the DA choice is "off" and the AD list already shows "off".
  const bool deleteAsked =
      node != nullptr && kind == 0 && AdcListValue_PgfProcs(*pgfprocs::Chan(node)) == AdcOffEntry_PgfProcs;
  bool deleteRequested = false;
  // The call may create the channel, and channel then names the row's channel.
  if (!ChannelOn(scope, view, sequence, channel, false, deleteAsked, deleteRequested)) return PgfResult::Restore;
  PgfResult result = PgfResult::Done;
  // The bit passed here takes no part in the conflict test.
  if (DacNotUsed_PgfProcs(sequence, channel, kind, dac, bit, true)) {
    StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, channel));
    c.stimOutputKind = kind;
    c.dacChannel = dac;
    c.digitalBit = bit;
  } else {
    result = PgfResult::Restore;
  }
  if (deleteRequested) Delete(scope, view, sequence, channel);
  // The correction and the active-channel walk run after any deletion, so they see the final
  // channel list.
  CheckSampleInterval_PgfProcs(sequence);
  CheckActiveChannel_PgfProcs(sequence, view);
  return result;
}

PgfResult SetAdc_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence, int32_t channel, int32_t entry,
                          StrRef entryText) {
  if (sequence == nullptr || !AdcEntry(entry)) return PgfResult::Unchanged;
  // All configuration gates run before ChannelOn, so a refused choice creates no channel on the
  // empty row.
  if (InRange(entry, 49, 62) && !Settings_Setup.LockInOn) {
    pgfprocs::Alert("\"LockIn\" is not active in the Configuration!");
    return PgfResult::Restore;
  }
  if (InRange(entry, 40, 47) && !Settings_Setup.SpectroscopyOn) {
    pgfprocs::Alert("\"Spectroscopy\" is not active in the Configuration!");
    return PgfResult::Restore;
  }
  if (InRange(entry, 64, 68) && Settings_Setup.PhotoKind <= 0 && Settings_Setup.ImagingKind <= 0) {
    pgfprocs::Alert("No Photometry/Imaging device has been specified in the Configuration!");
    return PgfResult::Restore;
  }
  TreeNode node = Child_Stim(sequence, channel);
  const bool deleteAsked = node != nullptr && entry == AdcOffEntry_PgfProcs &&
                           DacListValue_PgfProcs(*pgfprocs::Chan(node)) == DacOffEntry_PgfProcs;
  bool deleteRequested = false;
  if (!ChannelOn(scope, view, sequence, channel, true, deleteAsked, deleteRequested)) return PgfResult::Restore;
  StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, channel));
  // The old kind and AD channel are kept so that zeroSegment can be reset only on a real change of
  // source.
  const uint8_t oldKind = c.adcInputKind;
  const int16_t oldChannel = c.adcChannel;
  bool resetPhoto = true;
  if (InRange(entry, 0, 15)) {
    c.adcInputKind = 1;
    c.adcChannel = static_cast<int16_t>(entry);
  } else if (entry == AdcOffEntry_PgfProcs) {
    c.adcInputKind = 0;
    c.adcChannel = 0;
    // Non-analog inputs drop compression and leak settings. Analog entries 0..15 keep them.
    c.compressionFlags = 0;
    c.leakStoreMode = 0;
    c.leakOn = false;
  } else if (entry == AdcVirtualEntry_PgfProcs) {
    c.adcInputKind = 4;
    c.adcChannel = 0;
    c.compressionFlags = Real4_CompressionFlags;
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    c.leakStoreMode = 0;
  } else if (entry == AdcWordEntry_PgfProcs) {
    c.adcInputKind = 2;
    c.adcChannel = 0;
    c.compressionFlags = 0;
    c.leakStoreMode = 0;
  } else if (InRange(entry, 23, 38)) {
    c.adcInputKind = 3;
    c.adcChannel = static_cast<int16_t>(entry - 23);
    c.compressionFlags = 0;
    c.leakStoreMode = 0;
  } else if (InRange(entry, 40, 62)) {
    // Chirp and lock-in traces: computed from the LINK channel's input.
    c.adcInputKind = 4;
    // For example, entry 42 stores 23, and entry 51 stores the table value at position 2.
    c.adcChannel = static_cast<int16_t>(InRange(entry, 40, 47) ? entry - 19 : kLockInKinds[entry - 49]);
    c.compressionFlags = Real4_CompressionFlags;
    c.leakStoreMode = 0;
    std::memset(c.buildInstruction, 0, sizeof c.buildInstruction);
  } else if (InRange(entry, 64, 68) &&
             SetPhotoChannel_PgfDialog(sequence, channel, entry - 63, scope.checking)) {
    // Photometry made the channel one of its own, input and link included.
    resetPhoto = false;
  } else {
    // A refused photometry channel records a plain computed trace.
    c.adcInputKind = 4;
    c.adcChannel = 0;
  }
  // Any earlier photometry setup is undone unless SetPhotoChannel_PgfDialog just made the channel
  // its own. Compression then returns to factor 1, with Real4 only for computed traces.
  if (resetPhoto && c.photoKind > 0) {
    c.photoKind = 0;
    c.compression = 1;
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    std::memset(c.buildInstruction, 0, sizeof c.buildInstruction);
    c.compressionFlags = c.adcInputKind == 4 ? Real4_CompressionFlags : 0;
  }
  // The link is kept within 1..channel count, which the new channel on the empty row can have
  // changed.
  c.linkedChannel = std::clamp(c.linkedChannel, 1, std::max(Count_Stim(sequence), 1));
  // Word and bit inputs carry no unit. For analog inputs only the first letter of the entry text
  // counts, and any other text keeps the unit.
  if (c.adcInputKind == 2 || c.adcInputKind == 3) {
    Clear_Strings(c.adcUnit);
  } else if (c.adcInputKind == 1 && entryText.length() > 0) {
    if (entryText[0] == 'I') Assign_Strings(c.adcUnit, "A");
    if (entryText[0] == 'V') Assign_Strings(c.adcUnit, "V");
  }
  // Moving an analog input to another AD number keeps zeroSegment. A change of kind, or of a
  // computed or bit source, resets it to 0.
  if (c.adcInputKind != oldKind || (c.adcInputKind != 1 && c.adcChannel != oldChannel)) c.zeroSegment = 0;
  if (deleteRequested) Delete(scope, view, sequence, channel);
  CheckSampleInterval_PgfProcs(sequence);
  CheckActiveChannel_PgfProcs(sequence, view);
  return PgfResult::Done;
}
