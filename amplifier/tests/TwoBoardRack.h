#pragma once
// Two YMP5/16 boards as the probe selector and the acquisition engine see
// them through the driver's board hooks: board b records its current on AD b
// and its voltage on AD 4 + b, stimulates on DA b, and stands at the probe
// position it was last set to (both start at position 1, board 0 active).
#include <cstdint>

#include "amplifier/Ymp5n.h"

namespace twoboardrack {

inline uint8_t positions[2] = {1, 1};
inline int32_t active = 0;

inline void Install_TwoBoardRack() {
  positions[0] = positions[1] = 1;
  active = 0;
  BoardHooks_Ymp5n rack{};
  rack.boards = [] { return int32_t{2}; };
  rack.activeBoard = [] { return active; };
  rack.board = [](int32_t index, Y5BoardView& view) {
    if (index < 0 || index > 1) return false;
    view = Y5BoardView{};
    view.imon = index;
    view.vmon = 4 + index;
    view.stimDac = index;
    view.position = positions[index];
    return true;
  };
  rack.windowReady = [] { return true; };
  rack.setBoard = [](int32_t board, int32_t position) {
    active = board;
    if (position > 0) positions[board] = static_cast<uint8_t>(position);
  };
  InstallBoardHooks_Ymp5n(rack);
}

}  // namespace twoboardrack
