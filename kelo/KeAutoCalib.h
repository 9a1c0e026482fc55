// The Kelo40's automatic calibration: with both probes on the model cell it
// measures every term of the calibration record in one fixed order of steps,
// broken by three instructions to the user, and leaves the result in
// `Scale_KeScale` (the menu's "Calibrate Kelo40" writes it to the EEPROM).
// Main thread only; blocks for the whole run.
#pragma once

// TRUE when every step succeeded and the record was completed; FALSE when the
// user cancelled, the device did not start or a step failed (the alert names
// the step). A failed run leaves the record as far as it got.
bool All_KeAutoCalib();
