// The Hardware pane's amplifier channels: the test-trigger output, the
// stimulus and monitor channels and the stimulus scales, and the theoretical
// scaling they give the amplifier's AD and DA records.
#pragma once

#include <cstdint>

// The trigger list holds DA 0-7, a separator, "off", a separator and the
// digital bits. FALSE (nothing changed) for a separator entry.
bool SetTrigger_SetupHardware(int32_t entry);
// The voltage-clamp stimulus scale: FALSE after an alert for 0, which has no
// inverse for the stimulus DA's factor.
bool SetStimScale_SetupHardware(double scale);
// The amplifier's AD and DA records as the stimulus and monitor channels and
// scales say.
void SetTheoParameters_164();

// Binds the trigger list, the monitor and stimulus channels and the scales.
void BindHardware_SetupHardware();
void UpdateMirrors_SetupHardware();
