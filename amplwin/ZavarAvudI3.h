// The items every amplifier window shares whatever its layout: the
// fourteen step items of the gain, the holding and the test zuzev's display
// scaling, which command keys and macros reach, placed by the items they
// step; and the frame of the amplifier-protocol buttons with its "Assign"
// button and one button per protocol ("AmplProtocols", at most 24).
#pragma once

#include <cstdint>

inline constexpr int32_t kMaxProtocols_ZavarAvudI3 = 24;

void FillCommandKeyItems_ZavarAvudI3();
// The protocol items with left edge `x` and the frame's top edge at `y`,
// in window coordinates; nothing when "AmplProtocols" is 0 or less.
void FillProtocolItems_ZavarAvudI3(int32_t x, int32_t y);
