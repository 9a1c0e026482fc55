// The amplifier's part of every acquired sweep: the read-outs of the
// amplifier window and the I/O Control window follow the last samples of each
// trace, and a trace whose samples pass its channel's break level stops the
// acquisition. The windows are above this folder and come through installed
// procedures; without them only the program's AD readings follow. Main
// thread only (the acquisition's sweep and chunk processing).
#pragma once

#include <cstdint>

struct StimChannelRecord;
struct PulsedTrace;

// Items of the amplifier window that show monitor levels: a board's I-mon and
// V-mon read-outs (board counted from 1), or those of "CurrentIn" and
// "VoltageIn".
inline constexpr int32_t kBoardImonItem_AmplProcs = 28;
inline constexpr int32_t kBoardVmonItem_AmplProcs = 36;
inline constexpr int32_t kCurrentInItem_AmplProcs = 29;
inline constexpr int32_t kVoltageInItem_AmplProcs = 37;

struct ReadoutHooks_AmplProcs {
  // The amplifier window's read-out item takes `value`; redrawn when `redraw`.
  void (*setReadout)(int32_t item, double value, bool redraw) = nullptr;
  // The I/O Control window redraws an AD reading, or the digital input.
  void (*redrawAdc)(int32_t adc) = nullptr;
  void (*redrawDigital)(int32_t value) = nullptr;
};
void InstallReadoutHooks_AmplProcs(const ReadoutHooks_AmplProcs& hooks);

// The read-outs of one trace's samples and its break test. A set refresh
// request is taken (cleared) and the windows are refreshed when at least
// "Ampl_RmembDelay" seconds passed since the last refresh (`refreshDone`);
// `rememberTime` makes this refresh the last one. FALSE when the samples pass
// the channel's break level: the acquisition stops.
bool ProcessData_AmplProcs(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                           int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone);
// The acquisition's name for it.
bool ProcessData_Ymp5n(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                       int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone);
// The time of the last refresh, for a new acquisition.
void ResetRefresh_AmplProcs();
