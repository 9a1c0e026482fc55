/*
 * Routes each YMP4-family operation to one of two installed driver tables, and picks the table on
 * every call from the amplifier kind. Shared operations go through Active(), so a change of kind
 * takes effect on the next call without reinstalling anything. YMP400-only operations run only
 * while the kind is YMP400. The lifecycle calls (initModule, shutdownHardware, shutdown) reach
 * both tables whatever the kind, so a driver started under an earlier kind is still closed. A null
 * entry is skipped.
 */
#include "amplifier/Ymp4.h"

#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "settings/TellTaleFile.h"

namespace {

// Both tables start with every entry null until InstallDrivers_Ymp4 copies the caller's tables
// over them.
Ymp4Driver ymp4Driver;
Ymp4Driver ymp400Driver;

bool Ymp400() { return Kind_Amplifier() == AmplifierKind::Ymp400; }

const Ymp4Driver& Active() { return Ymp400() ? ymp400Driver : ymp4Driver; }

void Call(void (*proc)()) {
  if (proc) proc();
}

void Ymp400Only(void (*proc)()) {
  if (Ymp400()) Call(proc);
}

}  // namespace

void InstallDrivers_Ymp4(const Ymp4Driver& ymp4, const Ymp4Driver& ymp400) {
  ymp4Driver = ymp4;
  ymp400Driver = ymp400;
}

void BandwidthToEnum_Ymp4() { Call(Active().bandwidthToEnum); }
void GetFilter_Ymp4() { Call(Active().getFilter); }
void SetFilter_Ymp4() { Call(Active().setFilter); }
void GetGain_Ymp4() { Call(Active().getGain); }
void SetGain_Ymp4() { Call(Active().setGain); }
void SetMode_Ymp4() { Call(Active().setMode); }
void Resync_Ymp4() { Call(Active().resync); }
void InitVariables_Ymp4() { Call(Active().initVariables); }

void SetCFast_Ymp4() { Ymp400Only(ymp400Driver.setCFast); }
void SetCFastTau_Ymp4() { Ymp400Only(ymp400Driver.setCFastTau); }
void GetCSlow_Ymp4() { Ymp400Only(ymp400Driver.getCSlow); }
void SetCSlow_Ymp4() { Ymp400Only(ymp400Driver.setCSlow); }
void SetCSlowRange_Ymp4() { Ymp400Only(ymp400Driver.setCSlowRange); }
void GetRSeries_Ymp4() { Ymp400Only(ymp400Driver.getRSeries); }
void SetRSeries_Ymp4() { Ymp400Only(ymp400Driver.setRSeries); }
void GetRsValue_Ymp4() { Ymp400Only(ymp400Driver.getRsValue); }
void SetRsValue_Ymp4() { Ymp400Only(ymp400Driver.setRsValue); }
void SetRsMode_Ymp4() { Ymp400Only(ymp400Driver.setRsMode); }
void SetStimFilter_Ymp4() { Ymp400Only(ymp400Driver.setStimFilter); }
void SetLFVCMode_Ymp4() { Ymp400Only(ymp400Driver.setLFVCMode); }
void SetLFVCHold_Ymp4() { Ymp400Only(ymp400Driver.setLFVCHold); }
void Reset_Ymp4() { Ymp400Only(ymp400Driver.reset); }
void AutoCFast_Ymp4() { Ymp400Only(ymp400Driver.autoCFast); }
void AutoCSlow_Ymp4() { Ymp400Only(ymp400Driver.autoCSlow); }

// Short-circuits in order: another kind, or a missing clipping entry, answers false without
// calling anything.
bool GetClipping_Ymp4() { return Ymp400() && ymp400Driver.clipping != nullptr && ymp400Driver.clipping(); }

// Unlike Active(), which falls back to the YMP4 table, a kind that is neither YMP400 nor YMP4 runs
// no task at all.
void PeriodicTask_Ymp4() {
  if (Ymp400()) {
    Call(ymp400Driver.periodicTask);
  } else if (Kind_Amplifier() == AmplifierKind::Ymp4) {
    Call(ymp4Driver.periodicTask);
  }
}

bool Initialize_Ymp4(bool remote, StrRef exitLabel) {
  const Ymp4Driver& d = Active();
  // The driver opens the interface as it starts the amplifier; without it
  // the interface still serves the program.
  if (d.initialize == nullptr) return CheckADBoard_Amplifier();
  return d.initialize(remote, exitLabel);
}

void ShutdownHardware_Ymp4() {
  Call(ymp4Driver.shutdownHardware);
  Call(ymp400Driver.shutdownHardware);
}

void Shutdown_Ymp4() {
  // The hardware of both drivers is shut down first, and only then does each driver's own shutdown
  // run.
  ShutdownHardware_Ymp4();
  Call(ymp4Driver.shutdown);
  Call(ymp400Driver.shutdown);
}

void InitModule_Ymp4() {
  Call(ymp4Driver.initModule);
  Call(ymp400Driver.initModule);
}

bool GetBoardVersionFromFile_Ymp4(char& version) {
  // The buffer is zeroed so the first line read is always terminated; a missing file or an empty
  // line answers false and leaves version untouched.
  char line[33] = {};
  if (!FirstLine_TellTaleFile(StrRef("Y4Board.On"), line) || line[0] == '\0') return false;
  const std::string_view text = StrRef(line).view();
  // The empty-line check above keeps back() off an empty view; a first line reading "rev B", for
  // example, yields 'B'.
  version = text.back();
  return true;
}
