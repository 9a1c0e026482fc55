// The "Murovelde: Scan" window: the scan mode, the traces to record, the
// line's geometry, speed and timing, and the Start, Stop and Go back
// switches. One window serves every mode: choosing a mode shows the items
// it uses, relabels them and loads what the scan control holds for the next
// start (`Inputs_SECMScan`). Closing it only hides it.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

void InitModuleWindow_SECMScan();
// Makes the window once; TRUE at once when it exists, FALSE (after an
// alert) when it cannot be made.
bool InitDialog_SECMScan();
// The menu's way in: makes the window when needed and brings it to the front.
void Show_SECMScan();
// Called with the position refresh: the measured input is shown, and once
// a scan has ended the window's controls come back and Go back is offered.
void Refresh_SECMScan();
// A protocol's start of another mode: the window shows that mode with the
// values last entered for it, which the scan then takes.
void SelectMode_SECMScan(uint8_t code);
void Shutdown_SECMScan();
// Called each time Start scan has started a scan (the program lets a scan
// that a macro line started end before the next line plays). Default:
// nothing, the start returns at once.
void InstallStarted_SECMScan(void (*started)());
// The window's record, for the configuration's window places.
DialogPtr Dialog_SECMScan();
// While another run (a shear-force spectrum) owns the board: nothing that
// shapes a scan can change and Start is off; then all of it back.
void DisableControls_SECMScan();
void EnableControls_SECMScan();
// The template button: a template file chosen and parsed; its points, 0
// when none was loaded, -1 after a failure.
int32_t LoadTemplate_SECMScan();

// What the window shows for the chosen mode, for the Scan Mode list's
// position: whether an item group is shown and the width's label.
struct ModeLayout_SECMScan {
  bool channels;    // the three trace lists and the measured input
  bool speed;
  bool xSlope;
  bool axis;        // the 2D line's axis choice
  bool yLine;       // height, Y samples and resolution
  bool timing;      // exposure time and line wait
  bool alternate;
  bool ySlope;
  bool protocol;  // the protocol each point runs
  bool stepTime;  // the piezo stage's step time instead of a speed
  const char* widthLabel;
  const char* xSamplesLabel;
  // The template file's button and its point count instead of the width.
  bool templateFile = false;
};
ModeLayout_SECMScan Layout_SECMScan(uint8_t mode);

// The measured input's label and unit for a first-channel code (1 to 6).
void ChannelLabel_SECMScan(uint8_t code, const char*& label, const char*& unit);
// The trace codes after a change of the first (k = 0), second (1) or third
// (2) list to `position`; returns the number of traces recorded.
uint8_t ChooseChannel_SECMScan(uint8_t channel[3], int32_t k, int32_t position);
