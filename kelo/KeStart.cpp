/*
 * Starts the Kelo40. Unless the start is unwanted or declined, a life check loops over checking
 * the configured KYV44 unit and starting the device, and after each failure asks whether to exit,
 * continue, use the unit found or repeat. A successful start reports the calibration date;
 * otherwise the driver starts without hardware. Either way the resulting identity goes into the
 * configuration, the monitor's ticks and tracking are reset, and the recording mode is
 * synchronised. The exit choice is kept until the next start.
 */
#include "kelo/KeStart.h"

#include "amplifier/AmplInit.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Kyv44Interface.h"
#include "kelo/KeClamp.h"
#include "kelo/KeFacade.h"
#include "kelo/KeInit.h"
#include "kelo/KeMonitor.h"
#include "kelo/KePanel.h"
#include "kelo/KeTypes.h"
#include "platform/Responder.h"
#include "settings/GLP.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Logo.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Where nobody answers, the default "Repeat" would try again for ever.
constexpr int32_t kMostRepeats = 3;

// Set only by the "Exit" button and cleared at every start.
bool exitRequested = false;

void StoreDeviceNumber(const char* number) {
  AmplSettings a = GetAmplSettings_AmplInit();
  Assign_Strings(a.deviceNumber, StrRef::FromC(number));
  SetAmplSettings_AmplInit(a);
}

void WithoutHardware() {
  char message[256] = {};
  InitDevice_KeInit(false, false, message);
}

// TRUE when the device started; otherwise the user's way out decided.
bool LifeCheck(StrRef configured, bool exitAllowed) {
  // Buttons are 1 "Exit", 2 the second choice and 3 "Repeat". Under GLP the second button is blank
  // and no default is given; otherwise "Repeat" is the default.
  char deviceNumber[16] = {};
  Assign_Strings(deviceNumber, configured);
  int32_t repeats = 0;
  for (;;) {
    char message[256] = {};
    bool lastFound = false;
    if (CheckDeviceNumber_KeStart(deviceNumber, message, lastFound) &&
        InitDevice_KeInit(true, true, message) == KeInitResult::Ok) {
      // The unit in use, also after "Use Last Found" emptied the number.
      GetUnitSerialNumber_Kyv44Interface(0, deviceNumber);
      if (deviceNumber[0] != '\0') StoreDeviceNumber(deviceNumber);
      return true;
    }
    const char* second = Enforce_GLP ? "" : lastFound ? "Use Last Found" : "Continue";
    const int32_t answer = Choice_Alert(StrRef::FromC(message), StrRef::FromC(exitAllowed ? "Exit" : ""),
                                        StrRef::FromC(second), StrRef("Repeat"), Enforce_GLP ? 0 : 3);
    // A "Repeat" that came from the default is counted: the first failure and two repeats make
    // three tries, and the third gives up without the amplifier. A "Repeat" the user chooses
    // always retries.
    if (answer == 3 && (!AnsweredByDefault_Responder() || ++repeats < kMostRepeats)) {
      UpdateLogo_MacEnv();
      continue;
    }
    if (answer == 3) {
      WriteAlertLine_TermIO(StrRef(std::string(message) + " - running without the amplifier."));
      Shutdown_KePanel();
      return false;
    }
    // The next try runs with an empty device number.
    if (answer == 2 && lastFound) {
      deviceNumber[0] = '\0';
      UpdateLogo_MacEnv();
      continue;
    }
    if (answer == 2) {
      Shutdown_KePanel();
      return false;
    }
    // Any other answer ends the check, and only button 1 requests an exit.
    exitRequested = answer == 1;
    return false;
  }
}

void ReportCalibration() {
  WriteString_TermIO(StrRef("Calibration date of "));
  WriteString_TermIO(StrRef::FromC(State_KeTypes.AmplifierName));
  const bool dated = WriteCalibrationDate_KeStart(State_KeTypes.CalibrationDate);
  WriteLn_TermIO();
  if (!dated) {
    Beep_Alert();
    OK_Alert(StrRef("The calibration is outdated. The amplifier should be recalibrated."));
  }
}

}  // namespace

bool ExitRequested_KeStart() { return exitRequested; }

// The serial's bytes up to its terminator go into a zeroed field, so the rest of the field stays
// zero.
void IdentityToSettings_KeStart() {
  const KeState& s = State_KeTypes;
  Settings_Setup.ADBoard = s.InterfaceKind;
  Settings_Setup.AmplVersion = s.BoardVersion;
  AmplSettings a = GetAmplSettings_AmplInit();
  std::memset(a.serialNumber2, 0, sizeof a.serialNumber2);
  std::memcpy(a.serialNumber2, s.SerialNumber, std::strlen(s.SerialNumber));
  SetAmplSettings_AmplInit(a);
}

bool CheckDeviceNumber_KeStart(StrVar deviceNumber, StrVar message, bool& lastFound) {
  lastFound = false;
  // With the interface already open or a different board configured, there is nothing to check.
  if (Status_JVT() == InterfaceState::Open || Settings_Setup.ADBoard != static_cast<uint8_t>(InterfaceType::Kyv44)) {
    return true;
  }
  if (deviceNumber.chars[0] == '\0' && Enforce_GLP) {
    Assign_Strings(message, StrRef("KYV 4+4 error: Undefined Device Serial Number."));
    return false;
  }
  char reason[256] = {};
  const int32_t status = CheckDeviceNumber_Kyv44Interface(deviceNumber, reason);
  if (status != 0) {
    lastFound = status == kNotFound_Kyv44Interface;
    Assign_Strings(message, StrRef("KYV 4+4 error: " + std::string(reason)));
    return false;
  }
  return true;
}

bool WriteCalibrationDate_KeStart(const char* date) { return WriteCalibrationDate_GLP(date); }

// Returns TRUE only when the life check ran and failed. An unwanted start or a declined question
// returns FALSE, yet the driver still starts without hardware.
bool InitializeHardware_KeStart(StrRef deviceNumber, bool initialise, bool noQuestion, bool exitAllowed,
                                StrRef question) {
  exitRequested = false;
  bool started = false;
  bool failed = false;
  if (!initialise) {
    Shutdown_KePanel();
  } else if (noQuestion || YesNo_Alert(question, true)) {
    started = LifeCheck(deviceNumber, exitAllowed);
    failed = !started;
  }
  if (started) {
    ReportCalibration();
  } else {
    WithoutHardware();
  }
  IdentityToSettings_KeStart();
  // Reset after every start, with or without hardware.
  State_KeMonitor.nextHighVoltageTick = 0;
  State_KeMonitor.nextEnableVcelTick = 0;
  State_KeMonitor.trackRpel = State_KeMonitor.trackRcel = State_KeMonitor.trackRcomp = false;
  SyncRecordingMode_KeFacade();
  return failed;
}
