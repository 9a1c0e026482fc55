// The acquisition engine's links to the Control window and the I/O controls:
// the running-average count of each series, the digital output word at the
// end of a zuzev.
#pragma once

// Installs the acquisition engine's procedures.
void Install_AcquisitionLinks();
