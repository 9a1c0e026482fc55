// The driver's settings kept in the configuration's "Ampl_" keys: handed to
// the driver after the configuration is loaded or the amplifier window is
// synchronised, and taken back before the configuration is stored and at a
// hardware start. Main thread only.
#pragma once

// Into the driver (nothing for a configuration never stored): the automatic
// compensations' time-outs and values, the calibration source, and for each
// YMP5/16 board its stimulus range, C-fast range and current-clamp gain.
void SetSettings_Y5Settings();
// Back into the configuration, with the connected amplifier's kind,
// selector version and serial numbers and every board's ranges.
void GetSettings_Y5Settings();
