// Photometry in the program: its settings section, start step, periodic task
// and shutdown, the protocol's "Photometry" and "Pagemir" events, and the
// imaging commands of remote control.
#pragma once

void Register_PhotometryLinks();
void Install_PhotometryLinks();
