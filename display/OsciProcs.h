// The oscilloscope's actions: redrawing or reloading the last target,
// repainting the selection, centring, fitting a range, automatic Y scaling
// over the sweep or the series, page setting and stepping (held arrows step
// a tenth of a page every 0.2 s), the X, Y and page resets, the overlay
// implications and the copy of the picture.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

// What the actions need of the windows above the display; null fields keep
// the defaults noted.
struct Hooks_OsciProcs {
  // Replays the Replay window's selection with display and analysis;
  // default: the last target is read again from the data file.
  void (*showSelection)();
  // The mouse button is still down; default FALSE (every press is one step).
  bool (*buttonDown)();
  // Refreshes the menu bar; default nothing.
  void (*updateMenus)();
  // A series is being acquired; default FALSE.
  bool (*acquiring)();
  // The Display menu's fixed-X-width toggle; default nothing.
  void (*toggleFixedXWidth)();
  // The clock a held page arrow steps by; default the program's time scale.
  double (*now)();
};
void InstallHooks_OsciProcs(const Hooks_OsciProcs& hooks);
// While a sweep is recorded chunk-wise the page being recorded is centred
// and Y-scaled by the recording (`all` traces or the selected one); FALSE
// from them, and from the defaults, centres and scales the last sweep drawn.
void InstallRecordingCommands_OsciProcs(bool (*autoCenter)(bool all), bool (*autoYScale)());

void DrawLast_OsciProcs();
void ReloadLast_OsciProcs();
void Repaint_OsciProcs();
void SetPage_OsciProcs();
void MoveLeft_OsciProcs();
void MoveRight_OsciProcs();
void ResetPage_53();
void ResetX_OsciProcs();
void ResetY_OsciProcs();
void AutoCenter_OsciProcs();
void SetTraceCenter_OsciProcs(TreeNode trace, double value, int32_t index);
void SetTraceMinMax_OsciProcs(TreeNode trace, double max, double min, int32_t index);
void AutoYScaleSweep_OsciProcs();
void AutoYScaleSeries_OsciProcs();
void UpdateOverlays_OsciProcs();
void SetCopyToClipboard_OsciProcs();
void DrawToClipboard_OsciProcs();
void SwitchToWindow_OsciProcs();
bool ShiftKey_OsciProcs();
void UpdateMenus_OsciProcs();
// The picture name of a copy: the data file's name and the target address.
void ClipboardName_OsciProcs(StrVar name);
