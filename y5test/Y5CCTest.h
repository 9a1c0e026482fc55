// The current-clamp tests' transfer measurement, which the external
// connection test shares.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"

// Offset and noise at 0 V, then the gain at amplitude: with stepMode from
// the mean at amplitude after a settling wait, else from a sine; a path
// through the mux is corrected by the mux reference. The record goes to the
// report; the result is the pause point's (FALSE: the user aborted).
bool GetTransfer_Y5CCTest(int32_t dac, int32_t adc, TestTransfer& transfer, double amplitude, bool stepMode,
                          bool quickTestDac, bool quickMux);
