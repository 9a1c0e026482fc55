// The records of the inactive boards and probe-selector positions. Only one
// board and position is active: State_Y5Types, SwitchState_Y5Set,
// BoardState_Y5Base, Scale_Y5Scale and CFastTable_Y5Auto describe it. A
// board switch stores the active copies in their slots (board 0..7, slot
// 0..15) and makes the new board's copies active. Main thread only.
#pragma once

#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include <cstdint>

struct Y5StoredState {
  Y5State state;
  Y5BoardState board;
  Y5SwitchState switches{};
  Y5Scale scale;
  Y5CFastTable cfast = {};
  bool frozen = false;
};

void InitModule_Y5Select();
void Shutdown_Y5Select();
int32_t SlotOf_Y5Select(int32_t position);
// The zero-based probe-selector index of a position 1..MaxSelectors_Y5Base
// (position - 1); 0 for any other position and without a selector.
int32_t GetSelectorIndex_Y5Select(int32_t position);
bool AllocateState_16(int32_t board, int32_t slot);
// The stored copy of a board and slot; null when there is none.
Y5StoredState* StoredState_Y5Select(int32_t board, int32_t slot);
// The record of a board: the active one for the active board, else slot 0.
Y5State* GetStateAdr_Y5Select(int32_t board);
Y5State* GetSelectorStateAdr_Y5Select(int32_t board, int32_t slot);
bool StoreState_17(bool scale, bool cfast);
bool FreezeScale_Y5Select();
bool FreezeCFast_Y5Select();
void LoadScaleAndCFast_Y5Select();
void UnfreezeAll_Y5Select();
// FALSE when the active board's copies could not be stored: nothing changes.
using BoardInit_Y5Select = void (*)();
bool ActivateBoard_Y5Select(int32_t board, BoardInit_Y5Select init);
// The stored state of probe-selector position `position` made active on
// the active board (a position seen for the first time starts from the
// defaults); FALSE, changing nothing, when the present one cannot be stored.
bool ActivateSelector_Y5Select(int32_t position);
void SyncCommonParameters_Y5Select();
