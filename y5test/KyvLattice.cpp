/*
 * Drives an FPGA upload to the unit through a modal loop dialog and shows its progress as elapsed
 * time. UploadFPGA_KyvLattice prepares the upload, resets the two shared clocks, and hands four
 * callbacks to the dialog. The start callback launches the transfer once. The during callback
 * refreshes an h:mm:ss text at most once a second, the done callback polls for completion, and the
 * abort callback asks for confirmation. After the dialog returns, shutdown runs whether or not the
 * user aborted, and only then is the abort reported. CheckFirmware_KyvLattice stands apart as a
 * version gate.
 */
#include "y5test/KyvLattice.h"

#include <cstdio>
#include <string>

#include "base/Strings.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "dialog/LoopDialog.h"
#include "interface/Kyv44Interface.h"
#include "interface/Kyv44Tools.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"

namespace {

// Shared by the dialog callbacks: startTime is the origin of the shown elapsed time, blinkTime the
// earliest moment the next refresh may happen.
double startTime = 0, blinkTime = 0;

StrRef LatticeRef(const std::string& text) { return StrRef(std::string_view(text)); }

std::string TimeText(double seconds) {
  // Negative spans show as 0:00:00 and fractions are truncated, e.g. 3725.9 s gives 1:02:05.
  const int64_t s = seconds < 0 ? 0 : int64_t(seconds);
  char text[32] = {};
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

}  // namespace

bool CheckFirmware_KyvLattice() {
  if (!DeviceIsOpen_Kyv44Interface()) {
    OK_Alert(StrRef("KYV4+4 not open!"));
    return false;
  }
  int32_t driver = 0, firmware = 0, logic = 0;
  const int32_t status = GetVersions_Kyv44Interface(0, driver, firmware, logic);
  if (status != 0) {
    char text[256] = {};
    GetErrorText_Kyv44Interface(status, text);
    OK_Alert(StrRef::FromC(text));
    return false;
  }
  // Firmware 8 and up passes; 7 or lower gets the upgrade alert.
  if (firmware > 7) return true;
  OK_Alert(StrRef("KYV4+4 Firmware must be upgraded to version 8 (or later) beforehand!"));
  return false;
}

bool Start_FPGA_Upload_KyvLattice(void*) {
  // The running check keeps a repeated start call from restarting the transfer; startTime is reset
  // here so the clock counts from the real start, not from preparation.
  if (!FPGA_Upload_Running_Kyv44Tools()) {
    FPGA_Upload_Start_Kyv44Tools();
    HideStartItem_LoopDialog();
    startTime = GetTime_RealTime();
  }
  return true;
}

bool Abort_FPGA_Upload_KyvLattice(bool) {
  if (!YesNo_Alert(StrRef("Abort uploading the FPGA? KYV4+4 will remain inoperational."), false)) return false;
  FPGA_Upload_Abort_Kyv44Tools();
  return true;
}

bool Done_FPGA_Upload_KyvLattice(void*) { return FPGA_Upload_Done_Kyv44Tools(); }

void During_FPGA_Upload_KyvLattice() {
  if (!FPGA_Upload_Running_Kyv44Tools()) return;
  const double now = GetTime_RealTime();
  // Throttle: nothing happens until the clock passes blinkTime, which is then pushed one second
  // ahead.
  if (now <= blinkTime) return;
  const std::string elapsed = TimeText(now - startTime);
  NewMessages_LoopDialog(LatticeRef(elapsed), StrRef(""));
  blinkTime = now + 1.0;
}

bool UploadFPGA_KyvLattice(StrRef path) {
  if (!FPGA_Upload_Prepare_Kyv44Tools(path)) {
    OK_Alert(StrRef::FromC(ErrorMessage_Kyv44Tools));
    return false;
  }
  // Zeroing blinkTime makes the first during call update at once.
  blinkTime = 0;
  startTime = GetTime_RealTime();
  bool aborted = false;
  Show_LoopDialog(StrRef("Upload the FPGA to the KYV4+4"), Start_FPGA_Upload_KyvLattice, nullptr,
                  Abort_FPGA_Upload_KyvLattice, Done_FPGA_Upload_KyvLattice, During_FPGA_Upload_KyvLattice,
                  StrRef(""), StrRef("   "), StrRef(""), StrRef("Abort"),
                  StrRef("Takes about 5 min. Aborting leaves KYV4+4 inoperational."), StrRef(""), aborted, false);
  // Shutdown runs after a finished and after an aborted upload alike; its failure is reported
  // first and its message stands instead of "aborted".
  if (!FPGA_Upload_Shutdown_Kyv44Tools()) {
    OK_Alert(StrRef::FromC(ErrorMessage_Kyv44Tools));
    return false;
  }
  if (aborted) {
    // The abort goes into the tools' error text, so callers read both kinds of failure from one
    // place.
    Assign_Strings(ErrorMessage_Kyv44Tools, StrRef("aborted"));
    return false;
  }
  return true;
}

void GetAndUploadFPGA_KyvLattice() {
  char path[256] = {};
  // Cancelling the file selection returns without any message.
  if (!Select_FileSelect(path, StrRef("*.YMP"), kOpen_FileSelect, StrRef("Select FPGA File:"))) return;
  if (!UploadFPGA_KyvLattice(StrRef::FromC(path))) return;
  Beep_Alert();
  OK_Alert(StrRef("Power now the unit off and wait a few seconds."));
  // Logged only after a successful upload and the power-off prompt.
  const std::string line = std::string("FPGA uploaded: \"") + path + "\"";
  WriteLine_TermIO(LatticeRef(line));
}
