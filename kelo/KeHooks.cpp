#include "kelo/KeHooks.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "kelo/KeInit.h"
#include "kelo/KePanel.h"
#include "kelo/KeSeriesState.h"
#include "kelo/KeTypes.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <cstring>

namespace {

// The multiplexer reaches an AD channel only on the KYV44's own inputs.
constexpr int32_t kLastInterfaceAdc = 15;

void IdentityToSettings() {
  const KeState& s = State_KeTypes;
  Settings_Setup.ADBoard = s.InterfaceKind;
  Settings_Setup.AmplVersion = s.BoardVersion;
  AmplSettings a = GetAmplSettings_AmplInit();
  std::memset(a.serialNumber2, 0, sizeof a.serialNumber2);
  std::memcpy(a.serialNumber2, s.SerialNumber, std::strlen(s.SerialNumber));
  SetAmplSettings_AmplInit(a);
}

}  // namespace

bool Inputs_KeHooks(int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel) {
  const KeState& s = State_KeTypes;
  imon = s.IcelAdc;
  vmon = s.VpelAdc;
  icomp = s.MuxAdc <= kLastInterfaceAdc ? s.MuxAdc : -1;
  vcel = s.VcelAdc;
  return true;
}

bool Initialize_KeHooks(StrRef, bool initialise, bool noQuestion, bool, StrRef question) {
  char message[256] = {};
  bool failed = false;
  if (initialise && (noQuestion || YesNo_Alert(question, true))) {
    failed = InitDevice_KeInit(true, true, message) != KeInitResult::Ok;
    if (failed) {
      WriteAlertLine_TermIO(StrRef::FromC(message));
      Shutdown_KePanel();
      InitDevice_KeInit(false, false, message);
    }
  } else {
    InitDevice_KeInit(false, false, message);
  }
  IdentityToSettings();
  return failed;
}

void Install_KeHooks() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.flushKelo = Flush_KePanel;
  driver.keloInputs = Inputs_KeHooks;
  InstallDriverHooks_Amplifier(driver);

  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.initializeKelo = Initialize_KeHooks;
  InstallStartHooks_AmplInit(start);

  BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  boards.keloMultiplier = [] { return 1.0; };
  InstallBoardHooks_Ymp5n(boards);

  StateHooks_Ymp5n states = InstalledStateHooks_Ymp5n();
  states.keloState = FillState_KeSeriesState;
  InstallStateHooks_Ymp5n(states);
}
