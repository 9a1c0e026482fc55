// The mouse pointer during value dragging: where it is in the current
// drawing port, moving it back to an anchor, and the drag cursor. Holding
// the pointer at the anchor lets a drag go on past the screen edge.
#pragma once

#include <cstdint>

void OpenMouseDevice_ModDialogMouse();
// Window coordinates of the current dialog's window.
void GetMouseLocation_ModDialogMouse(int32_t& h, int32_t& v);
// FALSE when the pointer could not be moved.
bool SetMouseLocation_ModDialogMouse(int32_t h, int32_t v);
void SetDragCursor_ModDialogMouse(bool twoAxes, bool dark);
// Global screen coordinates; FALSE when the platform cannot move the pointer.
bool WarpTo(int32_t x, int32_t y);
