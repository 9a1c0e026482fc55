// Photometry in the program: its settings section, start step, periodic task
// and shutdown, the protocol's "Photometry" and "Pagemir" events, and the
// imaging commands of remote control, and the Photometry window's entry in
// the Windows menu.
#pragma once

#include <cstdint>

void Register_PhotometryLinks();
void Install_PhotometryLinks();
// With a light source or the Pagemir link configured: the Photometry window
// at this slot of the window switch list, the counter moved on.
void AddWindow_Photometry(int32_t& slot);
