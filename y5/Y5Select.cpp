/*
 * Keeps heap copies of the amplifier records for each board (0..7) and probe-selector slot
 * (0..15), and swaps them with the active globals when the board or selector position changes.
 * Slot 0 of a board holds its board-wide copy. A position p from 1 up to MaxSelectors_Y5Base, and
 * below 16, uses slot p; any other position uses slot 1. StoreState_17 is the one path that writes
 * the active records back, and each switch calls it before loading another copy, so the outgoing
 * record is kept. Slot 0 of board 0 also holds the parameters common to all boards, which are
 * copied into the active record after each switch.
 */
#include "y5/Y5Select.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

std::unique_ptr<Y5StoredState> slots[8][16];

// These six fields are the only ones shared by all boards and positions; every other field stays
// per board.
void CopyCommon(const Y5State& from, Y5State& to) {
  to.CSlowStimVolts = from.CSlowStimVolts;
  to.CSlowCycles = from.CSlowCycles;
  to.TimeoutCSlow = from.TimeoutCSlow;
  to.SearchDelay = from.SearchDelay;
  to.RepetitiveCSlow = from.RepetitiveCSlow;
  to.RefGainTrimOn = from.RefGainTrimOn;
}

// Board 0's slot 0 keeps the common parameters. Without a stored copy there, the active record
// keeps its own values.
void CommonIntoActive() {
  if (const Y5StoredState* first = StoredState_Y5Select(0, 0)) CopyCommon(first->state, State_Y5Types);
}

}  // namespace

void InitModule_Y5Select() {
  for (auto& board : slots) {
    for (auto& slot : board) slot.reset();
  }
}

void Shutdown_Y5Select() { InitModule_Y5Select(); }

// With MaxSelectors_Y5Base 8, position 3 gives slot 3, while position 0 (no selector), 9 or 16
// gives slot 1. Slot 0 therefore always stays the board-wide copy.
int32_t SlotOf_Y5Select(int32_t p) { return p >= 1 && p <= MaxSelectors_Y5Base && p < 16 ? p : 1; }

int32_t GetSelectorIndex_Y5Select(int32_t p) {
  return p >= 1 && p <= MaxSelectors_Y5Base && p <= 16 ? p - 1 : 0;
}

// Calling this again keeps an existing copy untouched. A failed nothrow new leaves the entry empty
// and returns false.
bool AllocateState_16(int32_t board, int32_t slot) {
  if (board < 0 || board > 7 || slot < 0 || slot > 15) return false;
  if (slots[board][slot]) return true;
  slots[board][slot].reset(new (std::nothrow) Y5StoredState());
  return slots[board][slot] != nullptr;
}

Y5StoredState* StoredState_Y5Select(int32_t board, int32_t slot) {
  if (board < 0 || board > 7 || slot < 0 || slot > 15) return nullptr;
  return slots[board][slot].get();
}

Y5State* GetStateAdr_Y5Select(int32_t board) {
  if (board == State_Y5Types.ActiveBoard) return &State_Y5Types;
  Y5StoredState* s = StoredState_Y5Select(board, 0);
  return s ? &s->state : nullptr;
}

Y5State* GetSelectorStateAdr_Y5Select(int32_t board, int32_t slot) {
  if (board == State_Y5Types.ActiveBoard && slot == State_Y5Types.SelectorPosition) return &State_Y5Types;
  Y5StoredState* s = StoredState_Y5Select(board, slot);
  return s ? &s->state : nullptr;
}

// The scale and C-fast table go only to the position slot and obey its frozen flag, so a plain
// store (both false) leaves a frozen slot's calibration alone. FreezeScale copies the scale, marks
// the slot frozen and then skips the table. FreezeCFast also copies the scale if the slot was not
// yet frozen, then copies the table.
bool StoreState_17(bool scale, bool cfast) {
  const int32_t board = State_Y5Types.ActiveBoard;
  const int32_t slot = SlotOf_Y5Select(State_Y5Types.SelectorPosition);
  if (!AllocateState_16(board, 0) || !AllocateState_16(board, slot)) return false;
  // Slot 0 gets the same state, so GetStateAdr_Y5Select sees the board's latest record once the
  // board is inactive.
  for (int32_t i : {0, slot}) {
    Y5StoredState& s = *slots[board][i];
    s.state = State_Y5Types;
    s.switches = SwitchState_Y5Set;
    s.board = BoardState_Y5Base;
  }
  Y5StoredState& s = *slots[board][slot];
  const bool frozen = scale || cfast;
  if (scale || !s.frozen) {
    s.scale = Scale_Y5Scale;
    s.frozen = frozen;
  }
  if (cfast || !s.frozen) {
    std::memcpy(s.cfast, CFastTable_Y5Auto, sizeof s.cfast);
    s.frozen = frozen;
  }
  return true;
}

bool FreezeScale_Y5Select() { return StoreState_17(true, false); }
bool FreezeCFast_Y5Select() { return StoreState_17(false, true); }

void LoadScaleAndCFast_Y5Select() {
  const Y5StoredState* s =
      StoredState_Y5Select(State_Y5Types.ActiveBoard, SlotOf_Y5Select(State_Y5Types.SelectorPosition));
  if (s == nullptr) return;
  Scale_Y5Scale = s->scale;
  std::memcpy(CFastTable_Y5Auto, s->cfast, sizeof CFastTable_Y5Auto);
}

void UnfreezeAll_Y5Select() {
  for (auto& board : slots) {
    for (auto& slot : board) {
      if (slot) slot->frozen = false;
    }
  }
}

// Board n's slot 0 supplies its state, switches and board record, and its position slot supplies
// the calibration. For a board with no stored copy, `init` runs with ActiveBoard already set to n.
// With no init given, the outgoing records stay active under the new number.
bool ActivateBoard_Y5Select(int32_t n, BoardInit_Y5Select init) {
  if (n < 0 || n > 7) return false;
  if (n != State_Y5Types.ActiveBoard) {
    // Switching without a stored copy would leave the active records
    // describing a board the latch no longer addresses.
    if (!StoreState_17(false, false)) return false;
    if (Y5StoredState* s = StoredState_Y5Select(n, 0)) {
      State_Y5Types = s->state;
      SwitchState_Y5Set = s->switches;
      BoardState_Y5Base = s->board;
      if (const Y5StoredState* p = StoredState_Y5Select(n, SlotOf_Y5Select(State_Y5Types.SelectorPosition))) {
        Scale_Y5Scale = p->scale;
        std::memcpy(CFastTable_Y5Auto, p->cfast, sizeof CFastTable_Y5Auto);
      } else {
        // Without a calibration copy for that position, the previous board's scale record and
        // table stay active, and only the calibration date is cleared.
        std::memset(Scale_Y5Scale.CalibDate, 0, sizeof Scale_Y5Scale.CalibDate);
      }
    } else if (init != nullptr) {
      State_Y5Types.ActiveBoard = static_cast<uint8_t>(n);
      init();
    }
  }
  State_Y5Types.ActiveBoard = static_cast<uint8_t>(n);
  CommonIntoActive();
  if (!BoardState_Y5Base.BoardSetUp) {
    BoardState_Y5Base.BoardSetUp = true;
    BoardState_Y5Base.ShownAdc = BoardState_Y5Base.VCShownAdc = State_Y5Types.ImonAdc;
  }
  return true;
}

bool ActivateSelector_Y5Select(int32_t p) {
  Y5State& s = State_Y5Types;
  const int32_t slot = SlotOf_Y5Select(p);
  if (slot != SlotOf_Y5Select(s.SelectorPosition)) {
    if (!StoreState_17(false, false)) return false;
    if (const Y5StoredState* stored = StoredState_Y5Select(s.ActiveBoard, slot)) {
      Scale_Y5Scale = stored->scale;
      std::memcpy(CFastTable_Y5Auto, stored->cfast, sizeof CFastTable_Y5Auto);
      SwitchState_Y5Set = stored->switches;
      s = stored->state;
    } else {
      // A position with no stored copy starts from the defaults: the table is zeroed, the state is
      // rebuilt keeping the board, EEPROM kind, VrefX2, CFastHigh and trim setting, and the scale
      // defaults are loaded. The board record stays as it was.
      std::memset(CFastTable_Y5Auto, 0, sizeof CFastTable_Y5Auto);
      InitializeState_Y5Panel(s, s.ActiveBoard, s.EEPROMKind, static_cast<uint8_t>(p), s.VrefX2, s.CFastHigh,
                              s.RefGainTrimOn);
      LoadDefaults_Y5Scale();
    }
  }
  // The position is set after loading because slot 1 serves several positions and may hold another
  // position number.
  s.SelectorPosition = static_cast<uint8_t>(p);
  CommonIntoActive();
  return true;
}

// Copies the active record's common parameters into board 0's slot 0 and into every stored record.
// Boards without a selector get this in slot 0; otherwise slots 0 up to MaxSelectors_Y5Base - 1
// get it. The active record is skipped, since the lookups return it for the active board.
void SyncCommonParameters_Y5Select() {
  if (Y5StoredState* first = StoredState_Y5Select(0, 0)) CopyCommon(State_Y5Types, first->state);
  for (int32_t b = 0; b < 8; ++b) {
    if (MaxSelectors_Y5Base < 2) {
      if (Y5State* r = GetStateAdr_Y5Select(b); r != nullptr && r != &State_Y5Types) CopyCommon(State_Y5Types, *r);
    } else {
      for (int32_t slot = 0; slot < MaxSelectors_Y5Base && slot < 16; ++slot) {
        if (Y5State* r = GetSelectorStateAdr_Y5Select(b, slot); r != nullptr && r != &State_Y5Types) {
          CopyCommon(State_Y5Types, *r);
        }
      }
    }
  }
}
