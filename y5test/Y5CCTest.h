// The current-clamp tests: the transfer measurement the external connection
// test shares, the CC test of each hardware generation with the section that
// picks the board's, and the CC tracking test of boards with the true
// current clamp.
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

// CC mode, the low-gain current clamp and the probe speed off.
void ResetCCMode_Y5CCTest();

// The CC gains the board has (0 and 1 by their capability bits, 2 and 3
// with gain switching); FALSE when the user aborted or, without gain
// switching, a gain above 1 was asked for.
bool GetCCTransfer_Y5CCTest(Y5MainResults& main);
// The CC test of boards with the true current clamp, with the fast current
// clamp, and with the first CC amplifier; FALSE when the user aborted.
bool TrueCCOption_Y5CCTest(Y5MainResults& main);
bool FastCCOption_Y5CCTest(Y5MainResults& main);
bool OldCCAmplifier_Y5CCTest(Y5MainResults& main);
// The section: the true current clamp's test when the board has it, else
// the fast one's, else the old amplifier's on the stimulus path it needs;
// the board ends at its power-on values.
bool CCTest_Y5Tester(Y5MainResults& main);

// The CC offset DAC of each CC gain that brings the current monitor to
// target volts with the stimulus at 0 V, into the calibration record; the
// board ends in voltage clamp.
void NewCCStimOffsets_Y5CCTest(double target);
// The calibration's CC stimulus offsets: on boards with the true current
// clamp the offset DACs, aimed at the multiplexer's own zero; on the others
// the stimulus DAC offsets of the x1 and x10 CC scales (record entries 0
// and 1) at which the first CC amplifier leaves the V-monitor at rest.
// TRUE: nothing here asks the user.
bool CCStimOffsets_Y5CCTest();
// What the first CC amplifier's time course says about the drift: sample
// 30, or sample 12 when sample 30 lies at the converter's end.
int32_t OldCCOffsetReading_Y5CCTest(const int16_t* course);
