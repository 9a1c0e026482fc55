// The one door through which the program reaches the SECM: module start,
// bring-up (demonstration mode, or the emulated instrument), the "Murovelde"
// menu, the share of the main loop, the protocol event that moves the probe,
// the sweep parameters and the break and stop requests.
#pragma once

#include "base/BaseTypes.h"
#include "echem/SECMScanRecord.h"
#include "tree/Tree.h"

#include <cstdint>

struct PulsedSeries;
struct ScanParams_ShowPulsed;

// The Settings window's "Pause Murovelde Board": the position refresh is skipped.
extern bool SECMskipUpdate_SECMGlobal;

void InitAllModules_SECMProcs();
void SetInitSettings_SECMProcs();
// Run on the emulated board, stage controller and piezo stage instead of the
// demonstration (the program's --emulate-hardware).
void UseEmulatedHardware_SECMProcs(bool on);
// TRUE when the SECM is off or was brought up.
bool InitDialog_SECMProcs();
void AppendMenu_SECMProcs();
void Activate_SECMProcs();
void Deactivate_SECMProcs();
void Shutdown_SECMProcs();

// On every main-loop poll: at most one relaxation or scan step, and the
// position refresh every 0.25 s. Never allocates.
void PeriodicTask_SECMProcs();

// Protocol event kind 40 with its 256-byte payload; FALSE when it failed.
// While it moves the probe the run state's external-event flag holds the
// protocol.
bool SECM_Event_SECMProcs(uint8_t* payload);
void ProtocolStart_SECMProcs();
void ProtocolStop_SECMProcs();

bool HasFocusAxis_SECMProcs();
// Probe position along X (0), Y (1) or Z (2) in metres; FALSE for other kinds.
bool GetParam_SECMProcs(int32_t kind, double& value);
// The scan-parameter record of the series being stored.
extern SecmScanRecord ScanParams_SECMProcs;
// For every sweep stored while the SECM is on: the scan control fills the
// record (without a scan running, the probe's position on a reset record)
// and the series keeps its stored form.
void GetSeriesParam_SECMProcs(PulsedSeries& series);
// The Parameters window's scan pane: the record a stored series carries;
// FALSE when no scan made the series.
bool ScanParameters_SECMProcs(TreeNode series, ScanParams_ShowPulsed& params);
void AbortExecution_SECMProcs();
void Stop_SECMProcs();

// The configuration's window places: with `toRecord`, while the SECM is
// active, each SECM window's place and visibility go into the settings (a
// window not made counts as hidden); the other way the windows scale their
// places themselves when they are made.
void ScaleAllDialogPos_SECMProcs(bool toRecord);

// Called when an event's go back was cleared because its scan does not go
// back: the protocol editor shows its events anew. Nothing by default.
void InstallEventsChanged_SECMProcs(void (*eventsChanged)());

// The scan list of the protocol editor's SECM pane: count entries, each with
// its text and whether it may be chosen.
struct ScanListEntry_SECMProcs {
  const char* text;
  bool enabled;
};
int32_t ScanList_SECMProcs(ScanListEntry_SECMProcs entries[16]);

// The scan control's step, start and record fill, installed by the scanning
// modules; without them no scan runs, a scan request fails and a series'
// record tells only where the probe stood.
struct ScanHooks_SECMProcs {
  void (*step)() = nullptr;
  bool (*start)(int32_t scanModeCode) = nullptr;
  void (*abort)() = nullptr;
  void (*stop)() = nullptr;
  void (*storeParams)(SecmScanRecord& record) = nullptr;
};
void InstallScanHooks_SECMProcs(ScanHooks_SECMProcs hooks);
