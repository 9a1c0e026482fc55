// The gain range's probe resistor switched inside one short stimulus while
// the interface serves an acquisition: the board's register words are
// played as a digital template, timed against a test-DAC pulse that keeps
// the probe's integrator at its level across the switch. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kSwitchPoints_Y5SwitchRange = 2020;

// The two templates of the switch to gain range `range` (10-microsecond
// samples): the digital words and the test DAC's units. Edits the register
// shadow as the words do.
void MakeTemplates_Y5SwitchRange(int32_t range, uint16_t* digital, int16_t* testDac);
// Switches the probe resistor of `range`; FALSE when the stimulus could not
// be played (the shadow then holds the switch, the board may not).
bool NewRange_Y5SwitchRange(int32_t range);
