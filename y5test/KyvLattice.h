// The KYV44's FPGA upload with its progress dialog, and the check that the
// unit's firmware is recent enough. An aborted or failed upload leaves the
// unit inoperative until it is uploaded again; the messages say so. Main
// thread only.
#pragma once

#include "base/BaseTypes.h"

// TRUE when a KYV44 is open and unit 0's firmware is version 8 or later;
// otherwise an alert tells why.
bool CheckFirmware_KyvLattice();
// Uploads the FPGA from `path` in the modal progress dialog; FALSE (after
// an alert, or "aborted" in the tools' error text) when it did not finish.
bool UploadFPGA_KyvLattice(StrRef path);
// Asks for the file, uploads it and tells the user to power the unit off.
void GetAndUploadFPGA_KyvLattice();

// The progress dialog's procedures, and the elapsed-time text they show.
bool Start_FPGA_Upload_KyvLattice(void* unused);
bool Abort_FPGA_Upload_KyvLattice(bool unused);
bool Done_FPGA_Upload_KyvLattice(void* unused);
void During_FPGA_Upload_KyvLattice();
