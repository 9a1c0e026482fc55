// The YMP4 family's dispatcher: every YMP4-family operation goes to the
// YMP400 driver (USB text commands, kind 2) or to the YMP4/OVZ4 driver
// (digital lines, every other kind). The drivers come through installed
// procedures (the program installs both in app/Amplifier2Links); without
// them an operation does nothing (a question answers FALSE) and the start
// opens the interface alone.
// Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// One driver's operations.
struct Ymp4Driver {
  void (*bandwidthToEnum)() = nullptr;
  void (*getFilter)() = nullptr;
  void (*setFilter)() = nullptr;
  void (*getGain)() = nullptr;
  void (*setGain)() = nullptr;
  void (*setMode)() = nullptr;
  void (*resync)() = nullptr;
  void (*initVariables)() = nullptr;
  void (*periodicTask)() = nullptr;
  bool (*initialize)(bool remote, StrRef exitLabel) = nullptr;
  void (*shutdownHardware)() = nullptr;
  void (*shutdown)() = nullptr;
  void (*initModule)() = nullptr;
  // YMP400 only.
  void (*setCFast)() = nullptr;
  void (*setCFastTau)() = nullptr;
  void (*getCSlow)() = nullptr;
  void (*setCSlow)() = nullptr;
  void (*setCSlowRange)() = nullptr;
  void (*getRSeries)() = nullptr;
  void (*setRSeries)() = nullptr;
  void (*getRsValue)() = nullptr;
  void (*setRsValue)() = nullptr;
  void (*setRsMode)() = nullptr;
  void (*setStimFilter)() = nullptr;
  void (*setLFVCMode)() = nullptr;
  void (*setLFVCHold)() = nullptr;
  void (*reset)() = nullptr;
  void (*autoCFast)() = nullptr;
  void (*autoCSlow)() = nullptr;
  bool (*clipping)() = nullptr;
};
void InstallDrivers_Ymp4(const Ymp4Driver& ymp4, const Ymp4Driver& ymp400);

void BandwidthToEnum_Ymp4();
void GetFilter_Ymp4();
void SetFilter_Ymp4();
void GetGain_Ymp4();
void SetGain_Ymp4();
void SetMode_Ymp4();
void Resync_Ymp4();
void InitVariables_Ymp4();
// The YMP400 only: nothing for a YMP4 or OVZ4.
void SetCFast_Ymp4();
void SetCFastTau_Ymp4();
void GetCSlow_Ymp4();
void SetCSlow_Ymp4();
void SetCSlowRange_Ymp4();
void GetRSeries_Ymp4();
void SetRSeries_Ymp4();
void GetRsValue_Ymp4();
void SetRsValue_Ymp4();
void SetRsMode_Ymp4();
void SetStimFilter_Ymp4();
void SetLFVCMode_Ymp4();
void SetLFVCHold_Ymp4();
void Reset_Ymp4();
void AutoCFast_Ymp4();
void AutoCSlow_Ymp4();
bool GetClipping_Ymp4();
// Kind 2: the YMP400's task; kind 1: the YMP4/OVZ4's; other kinds nothing.
void PeriodicTask_Ymp4();
bool Initialize_Ymp4(bool remote, StrRef exitLabel);
void ShutdownHardware_Ymp4();
void Shutdown_Ymp4();
void InitModule_Ymp4();
// The last character of the first line of the switch file "Y4Board.On".
bool GetBoardVersionFromFile_Ymp4(char& version);
