// The amplifier's side of the configuration: the YMP5/16 driver's settings
// exchanged with the configuration record, the interface the driver is
// told, the third-electrode mode the amplifier allows and the mark of batch
// remote control in the amplifier menu. Included through Amplifier.h.
#pragma once

// The driver takes its settings from the configuration record (nothing for
// a record never stored), and gives them back before the record is stored
// and at a hardware start. Without the driver nothing moves.
void SetSettings_Amplifier();
void GetSettings_Amplifier();

// The YMP5/16 driver is told the configured interface. A configuration
// without an interface keeps saying so (the driver takes the JVT21's row);
// an unknown interface becomes the JVT21 for both.
void SetInterface_Amplifier();

// Whether the amplifier allows the third-electrode mode: a YMP5/16 with a
// bath-sense input, or the Kelo40. Otherwise "Elec3Mode" is switched off.
// The electrochemistry and chart runs leave it alone (FALSE).
bool SetElect3_Amplifier();

// The amplifier menu's mark follows "BatchCommKind".
void UpdateBatchComm_Amplifier();
