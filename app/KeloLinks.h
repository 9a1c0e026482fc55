// The program's side of the Kelo40: its modules reset at program start and
// its procedures installed into the amplifier layer (after the YMP5/16's and
// the amplifier window's, which share some of the same records; the channel
// scaling, the periodic task's loop and the amplifier menu go to whichever
// driver's kind is active), its clamp states told to the amplifier window,
// its configuration keys read and written with the amplifier section.
#pragma once

#include "base/Strings.h"

void Register_KeloLinks();
void Install_KeloLinks();

// Under --emulate-hardware the emulated Kelo40 (when there is one) holds in
// its EEPROM what a calibrated amplifier does: a descriptor naming the
// analog inputs its monitors are cabled to, the default calibration record.
// Called before the hardware start reads it.
void StockEmulatedAmplifier_KeloLinks();

// The switch files that place the emulated Kelo40's model cell electrodes:
// "KeloCellIn.On" puts them into the model cell (Rm and Cm, a run that
// records from a cell), "KeloCellOut.On" lifts them out of the bath (a run
// that shows the open-input protection); each one's first line empty for at
// once, or the seconds of emulated time after this call. Called after the
// hardware start; nothing without an emulated Kelo40 or without the files,
// and a line of anything else is refused with a notebook line.
void PlaceEmulatedCell_KeloLinks();
// The switch file's line: TRUE with the seconds (0 for an empty line), FALSE
// unless it is empty or holds one number from 0 to a day.
bool ParseLiftedCell_KeloLinks(StrRef line, double& seconds);

// A series of the Kelo40 on the emulated KYV44 runs on the program's clock,
// from its set-up to its end: the emulated unit and amplifier move on by the
// program's own calls, waits and acquisitions, so the template of a hardware
// leak compensation meets the response it was recorded from whatever the
// host's speed or load. Outside a headless run's virtual clock, for another
// amplifier or on real hardware nothing changes; an end without a begin is
// ignored.
void SeriesBegins_KeloLinks();
void SeriesEnds_KeloLinks();
