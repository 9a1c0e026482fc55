// The voltage side of the active board: the stimulus buffer and its scaling
// DACs, the stimulus DAC and filter, the leak compensation and its
// feed-through, the reference and its x2 range, the pipette offset DAC, the
// stimulus into the 10 pF test capacitor and the series-resistance
// compensation with its time constants.
#pragma once

#include "y5test/Y5TestRecords.h"

// FALSE when the mux check fails or the user aborts at a pause point; TRUE
// after the last group (on boards with the reference-gain trim, which have
// no Rs-compensation DAC, after "Stim to 10pF"). It ends with the hardware
// at its power-on values.
bool StimulusPath_Y5Tester(Y5MainResults& main);
