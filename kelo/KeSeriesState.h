// The Kelo40's state stored with every acquired series: the active record
// written as its block into the series' first entry of the amplifier tree.
// Installed as the facade's Kelo40 state hook by the program.
#pragma once

#include <cstdint>

// FALSE, writing nothing, when the series or its first entry is missing.
bool FillState_KeSeriesState(int32_t amplSeries);
