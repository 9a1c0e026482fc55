// The Configuration window's frame: the toolkit window with the four top
// buttons, the seven tabs and the panes' items, and the pending DA factors
// of the I/O Control pane applied when the user leaves the window.
#pragma once

// Opens the window's record through the toolkit with every item and list;
// the General pane is active afterwards. FALSE when the toolkit refuses.
bool InitDialog_SetupDialogFill();
// Defines every item, pane by pane, then the riders and the colours.
void FillDialog_15();
// Applies the pending DA factors once they were changed.
void ActivateDacFactors_SetupDialogFill();
// The DA channel chosen in the I/O Control pane: its pending factor shown,
// the factor field usable only while the channel scales by its factor.
void UpdateDacScaling_61();
// The factor field's action: the pending factors changed.
void SetDacChanged_60();
