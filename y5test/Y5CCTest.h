// The current-clamp tests: the transfer measurement the external connection
// test shares, and the CC tracking test of boards with the true current
// clamp.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"
#include "y5test/Y5TestRecords.h"

// Offset and noise at 0 V, then the gain at amplitude: with stepMode from
// the mean at amplitude after a settling wait, else from a sine; a path
// through the mux is corrected by the mux reference. The record goes to the
// report; the result is the pause point's (FALSE: the user aborted).
bool GetTransfer_Y5CCTest(int32_t dac, int32_t adc, TestTransfer& transfer, double amplitude, bool stepMode,
                          bool quickTestDac, bool quickMux);

// The tracking loop's slope per time constant (off, 1, 3, 10, 30, 100 s) up
// to the record's highest index, which a limits file may give out of range:
// never more than the six values the record holds. Asks for the model
// circuit at 0.5 GOhm first; TRUE at once on boards without the true current
// clamp, FALSE when the user aborted.
bool CCTrack_Y5CCTest(Y5MainResults& main);
