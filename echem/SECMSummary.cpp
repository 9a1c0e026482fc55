// The hardware summary the SECM writes when it is brought up.
#include "base/TermIO.h"
#include "echem/SECMHardware.h"
#include "echem/SECMSettings.h"

#include <cstring>

namespace {

// Every real in the summary is written fixed-point, 20 characters wide with 8 decimals.
void Real(double value) { WriteRealFixed_TermIO(value, 20, 8); }

void Axis(const char* label, double travel) {
  WriteString_TermIO(StrRef::FromC(label));
  Real(travel);
  WriteString_TermIO(" um");
  WriteLn_TermIO();
}

}  // namespace

// When loading the hardware record fails, nothing is written and FALSE is returned.
bool LoadHardwareSettings_SECMSettings() {
  if (!LoadSECMHardware_SECMGlobal()) return false;
  WriteHardwareSummary_SECMSettings();
  return true;
}

void WriteHardwareSummary_SECMSettings() {
  const SecmHardwareRecord& h = HW_SECMGlobal;
  WriteLn_TermIO();
  WriteString_TermIO("Murovelde hardware configuration:");
  WriteLn_TermIO();
  WriteString_TermIO("  Configuration File Version:");
  WriteInt_TermIO(h.version, 3);
  WriteLn_TermIO();
  // The zeroed buffer leaves a terminator after the copied name as long as the record's name field
  // is at most 32 bytes.
  char name[33] = "";
  std::memcpy(name, h.name, sizeof h.name);
  WriteString_TermIO("  ");
  WriteString_TermIO(name);
  WriteLn_TermIO();
  WriteString_TermIO("  Murovelde Controller Version:");
  WriteInt_TermIO(h.controllerVersion, 2);
  WriteLn_TermIO();
  WriteString_TermIO("  Baudrate: ");
  WriteInt_TermIO(h.baudRate, 8);
  WriteLn_TermIO();
  if (h.hasZPiezo != 0) {
    WriteString_TermIO(" Piezo: ");
    WriteLn_TermIO();
    WriteString_TermIO("  Range: ");
    Real(h.zPiezoRange);
    WriteString_TermIO(" um");
  } else {
    WriteString_TermIO(" No Piezo available");
  }
  WriteLn_TermIO();
  // Without an XY piezo stage, only the blank line that follows is written.
  if (h.hasXYPiezo != 0) {
    WriteString_TermIO(" XY Piezo Stage: ");
    WriteLn_TermIO();
    WriteString_TermIO("  Range: ");
    Real(h.xyPiezoRange);
    WriteString_TermIO(" um");
  }
  WriteLn_TermIO();
  WriteString_TermIO(" Ranges of motor axes:");
  WriteLn_TermIO();
  // XX and YY travels appear only with XY motors and FF only with a focus axis; ZZ is written in
  // every case.
  if (h.hasXYMotors != 0) {
    Axis("  XX axis:", h.travel[0]);
    Axis("  YY axis:", h.travel[1]);
  }
  Axis("  ZZ axis:", h.travel[2]);
  if (h.hasFocusAxis != 0) Axis("  FF axis:", h.travel[3]);
  WriteLn_TermIO();
}
