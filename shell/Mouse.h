// The cursor shape and the mouse. Long operations remember the shape, show
// the wait or watch cursor (calling again animates it, one frame a second at
// most) and put the remembered shape back. Positions are read in the real
// coordinates of a drawing area. Time comes from the desktop's clock, so the
// animation runs on the virtual clock of a headless desktop.
#pragma once

#include <cstdint>

#include "shell/Graphics.h"

enum class CursorShape : uint8_t { Arrow = 0, Wait = 1, Watch = 2, Edit = 3, CrossHair = 4 };

// Button and modifier set of the reading procedures: 1 button down without
// modifier, 2 shift, 4 caps lock, 8 option, 16 control, 32 command.
using MouseButtons = uint16_t;

CursorShape GetCursorShape_Mouse();
void SetCursorShape_Mouse(CursorShape shape);
void SetArrowCursor_Mouse();
void SetWaitCursor_Mouse();
void SetWatchCursor_Mouse();
void SetWaitOrWatchCursor_Mouse();
void SetEditCursor_Mouse();
void SetCrossCursor_Mouse();
void SelectCrossCursor_Mouse(int32_t n, bool animate);
void SetHelpCursor_Mouse(bool on);
void Show_Mouse();
void Hide_Mouse();
bool ButtonDown_Mouse();
bool WaitButtonUp_Mouse();
bool Read_Mouse(GraphicsWindow window, GraphicsWindow scaling, double& x, double& y, MouseButtons& buttons);
bool ReadEvent_Mouse(GraphicsWindow window, GraphicsWindow scaling, double& x, double& y, MouseButtons& buttons);
void Initialize_Mouse();

// The cursor number shown last (3000..3007 wait frames, 4000..4007 watch
// frames, 5003.. cross-hairs, 0 arrow ...), for tests and traces.
int32_t CursorNumber_Mouse();
