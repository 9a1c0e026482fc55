// The YMP4/OVZ4 driver over the interface's digital lines: the amplifier's
// telegraph word (gain, filter, mode, remote) read from the digital input
// into the program's values, the gain, filter, mode and remote words strobed
// out when the program's side changes, the link check at the start, the
// board version found by the echo of an output line or by a gain probe, the
// stimulus path's check, and the supervision of remote and clamp mode with
// the questions they raise. An optional notebook trace ("Y4Debug.On") and an
// optional log file with a checksum line ("Y4Protocol.On", the log
// "Y4Protocol.txt"). Reached through the YMP4 family's dispatcher
// (amplifier/Ymp4) when the configuration names a YMP4 or OVZ4. A question
// nobody answers is repeated three times, and then the program goes on
// without amplifier control. The mode question is asked in the mode window
// (amplifier/Ymp4Dialog), which closes by itself when the front panel
// settles it. Waits run on the device links' clock (`Wait_VexaBoards`).
// Main thread only.
#pragma once

#include "amplifier/Ymp4.h"
#include "base/BaseTypes.h"

#include <cstdint>

// Mode codes of the telegraph word; the program follows SEARCH, VC, CC+Comm
// and CCFast.
enum class Ymp4Mode : uint8_t { Test = 0, Search = 1, VC = 2, CC = 3, CCComm = 4, CCFast = 5, Unknown = 6 };

// The amplifier window's gain list (positions 0..18) and filter list (0..11)
// as the window will bind them; read and set only while the window is built.
struct WindowLists_Ymp4Ampl {
  int32_t gainIndex = 0;
  int32_t filterIndex = 11;
};
extern WindowLists_Ymp4Ampl Lists_Ymp4Ampl;

// The amplifier is in CCFast or SEARCH (the window's switches show them).
extern bool FastCCMode_Ymp4Ampl;
extern bool SearchMode_Ymp4Ampl;

// The amplifier window's switches that show the two flags.
constexpr int32_t kFastCCItem_Ymp4Ampl = 137;
constexpr int32_t kSearchItem_Ymp4Ampl = 165;

// What the supervision asks of the program above. Defaults: no macro text
// executes, nothing to redraw, the recording mode taken needs no window.
struct Hooks_Ymp4Ampl {
  bool (*executingMacroText)() = nullptr;
  // The amplifier window redraws its item.
  void (*redrawItem)(int32_t item) = nullptr;
  // The program's recording mode changed to follow the amplifier: the
  // amplifier window puts it into effect.
  void (*activateMode)() = nullptr;
};
void InstallHooks_Ymp4Ampl(const Hooks_Ymp4Ampl& hooks);

// The dispatcher's operations of this driver.
Ymp4Driver Driver_Ymp4Ampl();

void InitModule_Ymp4Ampl();
void InitVariables_Ymp4Ampl();
// The whole start; `exitLabel` titles the first button of the link check's
// question. FALSE: the program must not go on with this amplifier.
bool Initialize_Ymp4Ampl(bool remote, StrRef exitLabel);
void PeriodicTask_Ymp4Ampl();
void GetGain_Ymp4Ampl();
void SetGain_Ymp4Ampl();
void GetFilter_Ymp4Ampl();
void SetFilter_Ymp4Ampl();
void BandwidthToEnum_Ymp4Ampl();
void SetMode_Ymp4Ampl();
void Resync_Ymp4Ampl();
// Hands the amplifier back to local operation.
void ShutdownHardware_Ymp4Ampl();
// Closes the log with its checksum line, and the mode window.
void Shutdown_Ymp4Ampl();

bool IsActive_Ymp4Ampl();
bool IgnoresMode_Ymp4Ampl();
// The filter index of a bandwidth in Hz.
uint8_t BandwidthToFilter_Ymp4Ampl(double hz);
// The board-version letter: from "Y4Board.On", else 'D' when input 9
// follows output 8, else 'A' or 'B' by whether the low gain range answers in
// current clamp. The amplifier's settings are put back afterwards.
char GetBoardVersion_Ymp4Ampl();
// The program's recording mode agrees with `mode`; sets the two mode flags.
bool CompareMode_Ymp4Ampl(Ymp4Mode mode);
