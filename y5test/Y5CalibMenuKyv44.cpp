// The entries of the "Calibrate" menu built on its own: the KYV44's units
// joined or split, its firmware uploaded after the unit's calibration is
// kept as text, the active unit identified, and the digital I/O tests (the
// loop-back and latching, then, with the user's test plug, the analog
// read-back of the outputs).
#include "y5test/Y5CalibMenu.h"

#include <string>

#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/Kyv44Interface.h"
#include "interface/Kyv44Tools.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "y5/Y5Init.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestUt.h"

namespace {

StrRef KyvRef(const std::string& text) { return StrRef(std::string_view(text)); }

void ToolsAlert() { OK_Alert(StrRef::FromC(ErrorMessage_Kyv44Tools)); }

// The read-back needs a plug the user may not have: skipped unless the user
// says it is on. FALSE when skipped, else the read-back's verdict.
bool ReadBackPassed(Y5MainResults& main, bool& ran) {
  const std::string input = "AD[" + std::to_string(ReadBackInput_Y5TestExternal(main)) + "]";
  const std::string ask = "Analog read-back of the digital outputs: connect the digital read-back plug to " + input +
                          " and press Continue, or Skip.";
  ran = Choice_Alert(KyvRef(ask), StrRef("Skip"), StrRef("Continue"), StrRef(), 1) == 2;
  if (!ran) return false;
  DigitalIOAnalog_Y5TestExternal(main);
  OK_Alert(KyvRef("Please remove the digital read-back plug from " + input + "."));
  return main.digitalIO.passed != 0;
}

}  // namespace

bool EnableKyv44Functions_Y5CalibMenu() { return GetBoardType_JVT() == InterfaceType::Kyv44; }

void JoinUnits_Y5CalibMenu() {
  JoinUnits_JVT();
  Shutdown_Ymp5Init();
}

void SplitUnits_Y5CalibMenu() {
  SplitUnits_JVT();
  Shutdown_Ymp5Init();
}

void WriteFPGA_Y5CalibMenu() { OK_Alert(StrRef("Function requires \"Windows\".")); }

void IdentifyBoard_Y5CalibMenu() { IdentifyActiveRack_Y5TestUt(); }

bool CheckDeviceAndUnitCount_Y5CalibMenu() {
  if (!OpenIfNotOpen_Kyv44Tools()) {
    ToolsAlert();
    return false;
  }
  int32_t devices = 0;
  if (!GetDeviceCount_Kyv44Tools(devices)) {
    ToolsAlert();
    return false;
  }
  if (devices < 1) {
    OK_Alert(StrRef("Error: no KYV4+4 devices found!"));
    return false;
  }
  if (devices > 1) {
    OK_Alert(StrRef("Error: multiple KYV4+4 device connected - only one allowed!"));
    return false;
  }
  const int32_t units = GetUnitCount_Kyv44Tools();
  if (units < 1) {
    OK_Alert(StrRef("Error: no unit found in this device!"));
    return false;
  }
  if (units > 1) {
    OK_Alert(StrRef("Error: this device has more than one unit. Split it first!"));
    return false;
  }
  return true;
}

void SaveKyv44Calibration_Y5CalibMenu() {
  if (!ReadDeviceInformation_Kyv44Tools(0)) {
    WriteLine_TermIO(StrRef("KYV44 device information could not be read."));
    return;
  }
  char serial[81] = {};
  GetUnitSerialNumber_Kyv44Interface(1, serial);
  serial[6] = '\0';
  std::string name = std::string("KYV44Calib_") + serial + ".txt";
  std::string full;
  if (FullName_IOBase(KyvRef(name), full)) name = full;
  const bool saved = SaveCalibInfoAsASCII_Kyv44Tools(KyvRef(name), true);
  const std::string line =
      std::string(saved ? "KYV44-Calibration saved to: " : "Error saving KYV44-Calibration: ") + "\"" + name + "\"";
  WriteLine_TermIO(KyvRef(line));
}

void Kyv44_WriteFirmware_Y5CalibMenu() {
  char path[256] = {};
  if (!Select_FileSelect(path, StrRef("*.YMP"), kOpen_FileSelect, StrRef("Select Firmware File:"))) return;
  if (!CheckDeviceAndUnitCount_Y5CalibMenu()) return;
  SaveKyv44Calibration_Y5CalibMenu();
  if (!WriteFirmware_Kyv44Tools(StrRef::FromC(path), -1)) {
    ToolsAlert();
    return;
  }
  Shutdown_Ymp5Init();
  OK_Alert(StrRef("Power now the unit off and on again."));
}

void DigitalTest_Y5CalibMenu() {
  TesterMode_Y5CalibMenu mode;
  // The user asked for this test alone: its commentary is the result.
  const uint8_t level = TestWriteMode_ADMeasure;
  TestWriteMode_ADMeasure = 1;
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  if (!SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, mux, main, hf)) return;
  bool passed = DigitalIO_Y5TestExternal(*main);
  if (Status_JVT() != InterfaceState::Closed) {
    bool ran = false;
    const bool readBack = ReadBackPassed(*main, ran);
    if (ran) passed = passed && readBack;
    main->digitalIO.passed = passed ? 1 : 0;
    InitHardware_Y5Set();
  }
  TestWriteMode_ADMeasure = level;
  WriteLn_TermIO();
  WriteLine_TermIO(StrRef(passed ? "Digital I/O test passed." : "Digital I/O test FAILED."));
}
