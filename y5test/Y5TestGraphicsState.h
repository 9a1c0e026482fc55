// What the test window's sources share among themselves.
#pragma once

// No window, no panes; the test window answers the question again.
void ResetWindow_Y5TestGraphics();
// Hands the abort dialog every event waiting for it.
void PollAbortDialog_Y5TestGraphics();
// The abort dialog is open and could be brought to the front.
bool AbortDialogInFront_Y5TestGraphics();
void RedrawRepeat_Y5TestGraphics();
