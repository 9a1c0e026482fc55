// The configuration through the run: loaded at start before any window
// exists (with a choice of finding another file or starting with defaults
// when it is missing), corrected, its paths checked; stored on request or at
// quit unless the configuration is locked. Storing never leaves the user
// without a readable file: the new file replaces the old one only whole.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

extern bool SettingsValid_SetupProcs;

// --- life cycle ---
void InitModule_SetupProcs();
// FALSE means the program must not start (Quit was chosen).
bool LoadSettings_SetupProcs(bool& startDialogWanted);
bool LoadSetupFile_43(bool offerQuit, bool& quitChosen, bool& defaultsLoaded);
// Second stage, before the windows: protocol names, AD scales, point limits.
bool Initialize_SetupProcs();
// The default stimulus pool, relative to the start folder when the file
// read had a negative FileVersion.
bool LoadDefPool_SetupProcs();
void ActivateSettings_SetupProcs();
void Welcome_SetupProcs();
// Deletes the scratch heap.
void Shutdown_SetupProcs();

// --- operations ---
void CheckMaxStimAndSampePoints_SetupProcs(bool showAlert);
void CopyToSettings_SetupProcs();
void UpdateSettings_SetupProcs(bool storeDefaults);
bool StoreSettings_SetupProcs(bool storeDefaults, bool defaultWindowPlaces);
void VerifyPaths_33(bool report, bool firstStart);
bool LoadEquations_SetupProcs();
bool SaveEquations_SetupProcs();
void CloseEquations_SetupProcs();
// Installs the sound device "SoundMode" chooses.
void OpenSound_SetupProcs();

// --- queries ---
int16_t TopBorder_SetupProcs();
int16_t SetFrameWindowPos_SetupProcs(int16_t left, int16_t right, int16_t bottom, int16_t top);
bool ShowSound_SetupProcs();
bool IsRelativePath_31(StrRef path);
void DefPgfName_SetupProcs(StrVar name);
void DefProtName_SetupProcs(StrVar name);
void DefAnalName_SetupProcs(StrVar name);
// Bytes of the scratch heap the limits in force ask for.
int64_t ScratchHeapSize_SetupProcs();
