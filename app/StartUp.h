// How the program's layers are joined when the process starts: the terminal
// layer and the editor are lent to the shell, so that the console over "List"
// is a terminal window that the editor edits and console output draws into,
// and the program's start procedure runs inside the editor shell. The start
// procedure first takes the options of the command line (default directory,
// log, time limit, where the notebook is stored at the end) and joins the
// standard windows to the dialog toolkit.
#pragma once

#include <cstdint>
#include <string>

struct Settings_StartUp {
  std::string directory;  // default directory; empty: the program's folder
  std::string notebook;   // "List" is stored there at the end; empty: not at all
  int64_t quitAt = -1;    // desktop clock, milliseconds; -1: no time limit
  std::string screenshot; // the screen as PNG when the main loop ends (UTF-8); empty: none
  bool emulateHardware = false; // the emulated interfaces stand in for the vendor framework
  uint8_t runKind = 0;          // 0 patch clamp, 1 analysis only, 2 electrochemistry, 3 chart
};

// What a run did, for the terminal of a user who cannot see the windows.
struct Report_StartUp {
  bool startWindow = false;  // "Startup Selection" was shown (fresh start)
  bool mainLoop = false;     // the main loop ran
  bool inputRanOut = false;  // a headless run ended because nobody could answer
  std::string settingsFile;  // the configuration file in force (UTF-8)
  std::string logFile;
};
extern Report_StartUp RunReport_StartUp;

// Installs the editor into the shell and the printer, and the start
// procedure into the program definition; Run_Startup then runs the process.
void Install_StartUp(const Settings_StartUp& settings);
// Called first by the start procedure.
void Prepare_StartUp();
// Joins the standard windows and the toolkit's second half to the dialog
// toolkit, so they start and end with its modules (part of Prepare_StartUp).
void InstallToolkit_StartUp();
// The main loop has ended: the screen is written while the windows are
// still there. TRUE when there is no screenshot to write or it was written.
bool WriteScreenshot_StartUp();
// Whether the screen was written already.
bool ScreenshotWritten_StartUp();
// Whether --emulate-hardware was given.
bool EmulateHardware_StartUp();
