// Bringing a YMP5/YMP16 amplifier into service: open the interface, find
// every board of up to two racks, check that each answers, identify it
// (version string, board letter, capability word), load its calibration and
// put it into a defined state; the user dialogue with its worded choices
// around that; the driver's error texts; and the shutdown. Main thread only.
#pragma once

#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"

#include "base/BaseTypes.h"

#include <cstdint>

// Appends the text of Error_Y5Error.
void ErrorText_Y5Init(StrVar text);

// ---- Board identification ------------------------------------------------------------

bool KnownVersion_Y5Init(char letter);
// FALSE (error 14) for a letter without a capability word; the word is then
// unchanged. A multi-board rack adds bit 6.
bool BoardVersionToHardwareVersion_Y5Init(char letter, uint16_t& word);
// The interface's default letter when nothing can be read.
char ADBoardToVersion_36();
// A letter the interface does not carry is replaced (with an alert); TRUE.
bool ValidVersionForAdBoard_38(char& letter);
// The rules of a version string (serial number, letter, boards of the rack):
// FALSE with error 7, 8 or 14. Sets the rack counts.
bool ApplyVersionString_Y5Init(StrRef version, bool fromFile, StrVar serial, char& letter, bool& fromEEPROM);
bool ReadFileVersion_33(StrVar text);
bool HasChipSelectForEEPROM_34();
double GetMuxGain_35();
bool MuxGainOK_Y5Init();
bool MuxGainResponding_Y5Init();
bool ReadFromEEPROM_Y5Init(StrVar text, char& letter, bool& fromEEPROM);
bool GetVersion_Y5Init();
bool TestClipping_Y5Init();
void ForceState_Y5Init(uint16_t word, char letter);
void ReplaceAmplType_Y5Init(StrVar message);

// ---- Start-up ---------------------------------------------------------------------

void InitAllModules_Y5Init();
bool InitInterface_Y5Init(uint8_t amplKind, int32_t interfaceType);
// The check for life of every board; the last error code (0: all well).
int32_t InitializeAndCheckForLife_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, uint8_t amplKind,
                                         bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                         FileLoader_Y5Init scaleLoader, FileLoader_Y5Init cfastLoader);
void FinishInitialization_Y5Init(bool force, char letter, int32_t firstRack, int32_t secondRack);
void Shutdown_Y5Init();
void CopySafeState_Y5Init(Y5State& state);

// ---- The start with the user ------------------------------------------------------

void InitAllModules_Ymp5Init();
// Repeats the start as the user chooses: "Repeat", "Continue" without
// calibration files, the demonstration mode without hardware, or "Exit".
// Reports the calibration dates in the notebook.
void InitializeAndCheckForLife_Ymp5Init(uint8_t amplKind, bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                        bool exitAllowed, bool& noHardware, bool& quit);
void FinishInitialization_Ymp5Init(bool force, char letter, int32_t firstRack, int32_t secondRack);
void Shutdown_Ymp5Init();
