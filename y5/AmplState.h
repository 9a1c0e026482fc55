// The amplifier state kept with every series by amplifiers without a
// YMP5/16 driver of their own (YMP4, YMP400, others, none): a copy of the
// active YMP5/16 state record, marked "AMPL_v9" and carrying the
// configured interface and board version, in the first state entry of the
// series. Main thread only.
#pragma once

#include <cstdint>

// Writes the default state into the first state entry of amplifier-tree
// series `amplSeries`; FALSE when the series or its entry is missing.
bool FillDefaultState_AmplState(int32_t amplSeries);
// A stored block marked as a default state ("AMP").
bool IsDefState_AmplState(const uint8_t* block);
