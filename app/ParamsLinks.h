// The program's links to the "Parameters" window: its module in the start,
// settings and shutdown lists, its window-switch list and switching.
#pragma once

void Register_ParamsLinks();
// Installs the window's installed procedures.
void Install_ParamsLinks();
