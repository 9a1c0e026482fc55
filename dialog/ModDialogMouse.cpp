/*
 * Converts the pointer between screen coordinates and the current dialog's window coordinates,
 * moves it through the desktop layer, and picks the drag cursor, using the cross cursor when the
 * chosen one does not exist.
 */
#include "dialog/ModDialogMouse.h"

#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "platform/Cursors.h"
#include "platform/Desktop.h"
#include "shell/Mouse.h"

void OpenMouseDevice_ModDialogMouse() {}

void GetMouseLocation_ModDialogMouse(int32_t& h, int32_t& v) {
  const EventPoint where = Pointer_Desktop();
  Point p{where.h, where.v};
  DialogPtr d = DialogPtr_ModDialog;
  // With no current dialog, or a closed one, the screen coordinates pass through unchanged.
  if (d && d->Open)
    if (Port* port = PortOf_Graphics(d->Window)) GlobalToLocal_Painter(*port, p);
  h = p.h;
  v = p.v;
}

bool SetMouseLocation_ModDialogMouse(int32_t h, int32_t v) {
  Point p{h, v};
  DialogPtr d = DialogPtr_ModDialog;
  if (d && d->Open)
    if (Port* port = PortOf_Graphics(d->Window)) LocalToGlobal_Painter(*port, p);
  return WarpTo(p.h, p.v);
}

void SetDragCursor_ModDialogMouse(bool twoAxes, bool dark) {
  const int32_t id = (dark ? 4998 : 5000) + (twoAxes ? 1 : 0);
  if (CursorExists_Cursors(id))
    SetCursor_Cursors(id);
  else
    SetCrossCursor_Mouse();
}

bool WarpTo(int32_t x, int32_t y) { return WarpPointer_Desktop({x, y}) == kDesktopOk; }
