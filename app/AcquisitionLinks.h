// The acquisition engine's links to the Control window, the I/O controls and
// the protocol interpreter: the running-average count of each series, the
// digital output word at the end of a zuzev, the break after an interface
// error and the event log's "Execute Series:" line.
#pragma once

// Installs the acquisition engine's procedures.
void Install_AcquisitionLinks();
