// The Kelo40's front panel: the default state of the active record.
#pragma once

// Writes the default state into the active record without sending anything;
// the multiplexer's AD channel follows the record's KYV44 flag.
void GetDefaultState_KePanel();
// The panel settings of the default state.
void ResetState_57();
void ResetReadyFlags_KePanel();
