/*
 * Names and enables the entries of dialog lists that choose AD and DA channels, so that amplifier
 * monitors and stimulus outputs show their role. The YMP5/16 paths write labels straight from
 * board views, while the Kelo40 path hands the whole list to its driver hook. Every path ends by
 * disabling the entries beyond the interface's channel count. List entry e stands for channel e -
 * 1, so channel 0 is entry 1.
 */
#include "amplifier/Amplifier.h"

#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"

#include <string>

namespace {

// Fixed list lengths: channel numbers at or past these have no entry, and Name and Enable ignore
// them.
constexpr int32_t kAdcEntries = 16;
constexpr int32_t kDacEntries = 8;

// An AD or DA channel's entry is its number + 1; a channel the board does
// not have (-1) or beyond the list names no entry.
void Name(DialogPtr d, int32_t item, int32_t channel, int32_t entries, const std::string& text) {
  if (channel < 0 || channel >= entries) return;
  ChangeListText_ModDialogUt(*d, item, channel + 1, StrRef(std::string_view(text)));
}

void Enable(DialogPtr d, int32_t item, int32_t channel, int32_t entries, bool on) {
  if (channel < 0 || channel >= entries) return;
  EnableItemInList_ModDialogUt(*d, item, channel + 1, on);
}

// Item numbers start at 1; an item outside the dialog's count is refused before any list is
// touched.
bool Usable(DialogPtr d, int32_t item) { return d != nullptr && item >= 1 && item <= d->ItemCount; }

// Entries of channels the interface does not have cannot be chosen.
void DisableBeyond(DialogPtr d, int32_t item, int32_t count, int32_t entries) {
  // Example: count 4 with 16 entries disables entries 5 to 16, that is channels 4 to 15; a
  // negative count disables all 16.
  for (int32_t e = (count < 0 ? 0 : count) + 1; e <= entries; ++e) EnableItemInList_ModDialogUt(*d, item, e, false);
}

// The boards of a YMP5/16 rack that have a state record.
template <typename Visit>
void ForEachBoard(Visit visit) {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  const int32_t boards = h.boards != nullptr ? h.boards() : 0;
  for (int32_t i = 0; i < boards; ++i) {
    Y5BoardView b;
    // A board index whose view the hook does not fill is skipped, and its entries keep whatever
    // state they had.
    if (h.board != nullptr && h.board(i, b)) visit(i, b);
  }
}

}  // namespace

void UpdateAdcMenu_Amplifier(DialogPtr d, int32_t item, bool disable) {
  if (!Usable(d, item)) return;
  const bool on = !disable;
  if (Kind_Amplifier() == AmplifierKind::Ymp5n) {
    if (IsYmp5N_Ymp5n()) {
      ForEachBoard([&](int32_t i, const Y5BoardView& b) {
        // Boards are numbered from 1 in the labels, so board index 0 gives "Vmon-1" and "Imon-1".
        const std::string n = std::to_string(i + 1);
        // With the quadro setting on, the first current monitor is neither named nor enabled; only
        // the per-board Vmon and Imon entries are.
        if (!Settings_Setup.Ymp16Quadro) {
          Name(d, item, b.imon, kAdcEntries, "Imon1 (active)");
          Enable(d, item, b.imon, kAdcEntries, on);
        }
        Name(d, item, b.vmon, kAdcEntries, "Vmon-" + n);
        Name(d, item, b.imon2, kAdcEntries, "Imon-" + n);
        Enable(d, item, b.vmon, kAdcEntries, on);
        Enable(d, item, b.imon2, kAdcEntries, on);
      });
    } else {
      Y5BoardView b;
      if (ActiveBoardView_Ymp5n(b)) {
        Name(d, item, b.imon, kAdcEntries, "Imon1");
        // A single board without a second current monitor (imon2 negative) leaves Vmon unnamed.
        // Enabling still runs on all three channels, and Enable skips the negative one.
        if (b.imon2 >= 0) {
          Name(d, item, b.imon2, kAdcEntries, "Imon2");
          Name(d, item, b.vmon, kAdcEntries, "Vmon");
        }
        Enable(d, item, b.imon, kAdcEntries, on);
        Enable(d, item, b.vmon, kAdcEntries, on);
        Enable(d, item, b.imon2, kAdcEntries, on);
      }
    }
  } else if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
    if (h.keloAdcList != nullptr) h.keloAdcList(d, item, disable);
  }
  // This runs last, so no earlier step can leave an entry enabled for a channel the interface
  // lacks.
  DisableBeyond(d, item, NumberAdcChannels_JVTBase, kAdcEntries);
}

void UpdateDacMenu_Amplifier(DialogPtr d, int32_t item, bool disable) {
  if (!Usable(d, item)) return;
  const bool on = !disable;
  if (Kind_Amplifier() == AmplifierKind::Ymp5n) {
    if (IsYmp5N_Ymp5n()) {
      ForEachBoard([&](int32_t i, const Y5BoardView& b) {
        Name(d, item, b.stimDac, kDacEntries, "Stim-" + std::to_string(i + 1));
        Enable(d, item, b.stimDac, kDacEntries, on);
      });
      const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
      const bool extPath = h.extStimPath != nullptr && h.extStimPath();
      // The test DA is named only when the driver reports an external stimulus path and, in
      // addition, either the quadro setting is off or the AD board type is below Kyv44.
      const bool onItsOwnDac = !Settings_Setup.Ymp16Quadro ||
                               Settings_Setup.ADBoard < static_cast<uint8_t>(InterfaceType::Kyv44);
      Y5BoardView active;
      if (extPath && onItsOwnDac && ActiveBoardView_Ymp5n(active)) {
        Name(d, item, active.extStimDac, kDacEntries, "Test-DA");
        Enable(d, item, active.extStimDac, kDacEntries, on);
      }
    } else {
      Y5BoardView b;
      if (ActiveBoardView_Ymp5n(b)) {
        Name(d, item, b.stimDac, kDacEntries, "Stim-DA");
        Enable(d, item, b.stimDac, kDacEntries, on);
      }
    }
  } else if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
    if (h.keloDacList != nullptr) h.keloDacList(d, item, disable);
  }
  DisableBeyond(d, item, NumberDacChannels_JVTBase, kDacEntries);
}

void DisableStimDACsInList_Amplifier(DialogPtr d, int32_t item) {
  if (!Usable(d, item)) return;
  // The loop stops at the shorter of the DA count and the list length, so entry dac + 1 always
  // exists. It only disables entries and never enables them.
  const int32_t count = NumberDacChannels_JVTBase < kDacEntries ? NumberDacChannels_JVTBase : kDacEntries;
  for (int32_t dac = 0; dac < count; ++dac)
    if (IsStimDac_Ymp5n(dac)) EnableItemInList_ModDialogUt(*d, item, dac + 1, false);
}
