// The YMP5/16 service pane of the amplifier window, right of the normal
// layout: test mode, register echo, the calibration DACs of the active gain
// range, single switches, any register by address, the multiplexer, the
// test-DAC path, the filter-2 source, and the trim of the current-clamp
// offset DAC. Everything goes straight to the board's registers; nothing is
// stored. The pane exists only with the switch file "Y5Debug.On" (or the
// dialog-writing switch) and never in the audited mode. Main thread only.
#pragma once

#include <cstdint>

extern bool DebugOn_Ymp5Debug;

void InitModule_Ymp5Debug();
// Decides, before the window's layout, whether the pane is there.
void Initialize_Ymp5Debug();
// The width the window adds for the pane (0 without it).
int32_t DebugWidth_Ymp5Debug();
// The pane's items, left edge x, from bottom y on; y ends below the pane.
void FillDialog_Ymp5Debug(int32_t x, int32_t& y);
void CreateMenuLists_Ymp5Debug();
void FillProcFields_Ymp5Debug();
// The value items follow the active gain range and current-clamp gain.
void UpdateItems_Ymp5Debug();
void ListState_Ymp5Debug();
// The multiplexer's ADC entry reads volts of the chosen signal (but the
// current monitor, which keeps its own scaling).
void SetMuxChannelScaling_Ymp5Debug();

// The current monitor's mean (V) the offset trim reads after each setting;
// tests put a cell of known response in. Without it the board is sampled.
void InstallTrimMeasure_Ymp5Debug(double (*mean)());
// The passes of the last offset trim.
extern int32_t TrimPasses_Ymp5Debug;
