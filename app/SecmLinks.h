// The program's side of the SECM: its place in the module lists (module
// start, start step 10, the main-loop task, shutdown; the menu step calls
// AppendMenu_SECMProcs itself)
// and its answers to the lower folders (the protocol's Murovelde event and
// hold, the sweep positions, the stop with the amplifier's hardware).
#pragma once

void Register_SecmLinks();
void Install_SecmLinks();
