// The General pane's batch communication (mode, the "Synchronize Files" and
// "Polling" options, connections, target, logging) and the Hardware pane's
// partner switches (lock-in, spectroscopy, photometry, SECM, serial port,
// sound), each bringing its part of the program up or down.
#pragma once

#include <cstdint>

// Mode 0 off, 1 receiver, 2 sender: FALSE after an alert when the link must
// first be turned off to change between receiver and sender.
bool SetCommMode_95(int32_t mode, bool sync, bool polling);
// Item 18; the photometry part disables it while an imaging partner starts.
void EnableBatchCommMode_SetupDialog(bool enabled);
// Switch the imaging partner and the outside imaging application off again.
void DeactivateImaging_SetupDialog();
void DeactivatePagemir_SetupDialog();
// Lowers the number of connections until the target is one of them (the
// target is this program's own connection as a receiver).
void CorrectTarget_SetupBatch(uint8_t& addresses, uint8_t& target);

// Parts of the program the switches bring up and down. Defaults change
// nothing: a part without its procedure comes up at the next start.
struct Hooks_SetupPartners {
  // TRUE when the part could allocate what it needs; switching off always
  // succeeds.
  bool (*lockIn)(bool on) = nullptr;
  bool (*spectroscopy)(bool on) = nullptr;
  // The configuration windows, opened once the Configuration window is done.
  void (*configureLockIn)() = nullptr;
  void (*configureSpectroscopy)() = nullptr;
  void (*configurePhotometry)() = nullptr;
  // Photometry off (and the imaging partner with it).
  void (*photometryOff)() = nullptr;
  // The stimulus editor's lock-in and spectroscopy channels and the menus.
  void (*partnersChanged)() = nullptr;
};
void InstallHooks_SetupPartners(const Hooks_SetupPartners& hooks);

void BindBatch_SetupBatch();
void UpdateMirrors_SetupBatch();
