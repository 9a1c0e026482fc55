// The program's side of the electrochemical methods: their module start and
// their answers to the lower folders (the protocol's method events and the
// restore after a stop; the steps after each sweep and series are installed
// with the display's hooks, DisplayLinks).
#pragma once

void Register_EchemLinks();
void Install_EchemLinks();
