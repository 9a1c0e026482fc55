// The USB link of the YMP400 amplifier: text commands of at most 63
// characters go out one per periodic step, paced by a send delay, from an
// output queue of 50 that merges a command with the one queued before it
// when both start with the same word and lets settings overtake queued
// "get_" queries; replies wait in an input queue of 50 and are handed out one
// per step. Unplugging and replies lost to a full input queue are reported by
// the next step. Main thread only: replies and the unplug notice arrive
// through the USB layer on the event loop, never inside a step.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

inline constexpr int32_t kFifoSize_Ymp400_USB = 50;
inline constexpr int32_t kTextSize_Ymp400_USB = 64;  // 63 characters and NUL

// Opens the link to the device of this index (0 = the first) and tests it
// with "get_revision"; TRUE when open (at once when it was open already).
// A delay of 0 or below takes 0.05 s.
bool Initialize_Ymp400_USB(double delay, int32_t index, bool debug);
// One step: reports (and clears) the unplug and input-overflow events, sends
// at most one queued command once the send delay has passed (queueing
// `command` first when the queue is empty and it is not: accepted), and hands
// out at most one reply (empty when none waits).
void PeriodicTask_Ymp400_USB(bool& detached, bool& overflow, StrRef command, bool& accepted, StrVar reply);
// FALSE when the queue was full and the command was lost; the owner tells
// the user, since an amplifier setting that never arrives changes the
// recording without a trace.
bool AppendToOutputFifo_Ymp400_USB(StrRef command);
bool PrependToOutputFifo_Ymp400_USB(StrRef command);
// Commands lost to a full output queue since the link was opened.
int32_t LostCommands_Ymp400_USB();
bool IsOpen_Ymp400_USB();
bool IsConnected_Ymp400_USB();
void Flush_Ymp400_USB();
void Shutdown_Ymp400_USB();
void SetDebug_Ymp400_USB(bool on);
void SetSendDelay_Ymp400_USB(double delay);
// Why the last opening failed; empty otherwise.
void GetErrorText_Ymp400_USB(StrVar text);
void InitModule_Ymp400_USB();

// The clock of the pacing (TimeSeconds); the default is GetTime_RealTime.
void InstallClock_Ymp400_USB(double (*now)());
