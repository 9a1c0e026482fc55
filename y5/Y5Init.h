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

// The driver's debug lines in the notebook ("YmpProtocol.On", read at every
// interface start).
extern bool DebugProtocol_Y5Init;

// Appends the text of Error_Y5Error.
void ErrorText_Y5Init(StrVar text);
// The active record's channel numbers after a letter or board change; the
// adapter's command channel follows.
void RefreshChannels_Y5Init();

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
// The letter of the connected board and its capability word: from its
// EEPROM where it has one, else measured (old JVT21 boards: 'A', 'B', 'P', or
// 102, no known version, when the measurement fits none); `word` is left as
// it was without a known letter.
char DoMeasuredBoardVersion_40(uint16_t& word, StrVar text, bool& fromEEPROM);
// As above; the board letter in use and the power-on state are kept.
char MeasuredBoardVersion_Y5Init(uint16_t& word);
// A board with an EEPROM chip select answers (sending forced on for the test).
bool IsYmp16_54();
bool GetVersion_Y5Init();
bool TestClipping_Y5Init();
void ForceState_Y5Init(uint16_t word, char letter);
void ReplaceAmplType_Y5Init(StrVar message);
// The version of the interface's extension board (rack 1, or the second
// rack): "90" and four digits and the letter A. FALSE with the reason in the
// notebook when `report`.
bool ReadExtEEPROM_Y5Init(StrVar text, bool second, bool report);
// The extension board's version, or the rack's JVT3200 serial number; its
// letter when the version has one.
bool IsKYVBoard_50(StrVar text, char& letter, bool second, bool report);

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
// Opens the interface and finds the amplifier boards or the extension boards
// behind it, without calibrating anything.
bool InitializeInterface_Y5Init(uint8_t amplKind, int32_t interfaceType, bool allowSecondRack);
// The calibration of every board and probe-selector position reloaded from
// its files; the last error code.
int32_t LoadScaleFiles_Y5Init(StrVar message, int32_t& firstError, int32_t& lastError, FileLoader_Y5Init scaleLoader,
                              FileLoader_Y5Init cfastLoader);

// ---- The start with the user ------------------------------------------------------

void InitAllModules_Ymp5Init();
// Repeats the start as the user chooses: "Repeat", "Continue" without
// calibration files, the demonstration mode without hardware, or "Exit".
// Reports the calibration dates in the notebook.
void InitializeAndCheckForLife_Ymp5Init(uint8_t amplKind, bool keepBoard, bool allowSecondRack, bool loadCalibration,
                                        bool exitAllowed, bool& noHardware, bool& quit);
void FinishInitialization_Ymp5Init(bool force, char letter, int32_t firstRack, int32_t secondRack);
// Opens the interface for the amplifier, repeating as the user chooses
// (`firstButton`, "Repeat", "Use Last Found", the demonstration mode); the
// start-up logo is drawn again before every attempt.
void InitializeInterface_Ymp5Init(uint8_t amplKind, int32_t interfaceType, bool allowSecondRack, bool askOnFailure,
                                  StrRef firstButton, bool& noHardware, bool& quit);
void SetYmpType_Ymp5Init(uint8_t amplKind, int32_t interfaceType);
// The folder "YmpScreen" beside the current folder becomes the current
// folder; nothing changes when there is none.
void SetYmpScreenPath_Ymp5Init();
void Shutdown_Ymp5Init();
