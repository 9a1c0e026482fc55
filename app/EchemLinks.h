// The program's side of the electrochemical methods: their module start and
// their answers to the lower folders (the protocol's method events and the
// restore after a stop; the data file's method store; the "Acquisition
// Method" window, its start and its place in the window switch; the steps after each
// sweep and series are installed with the display's hooks, DisplayLinks).
#pragma once

#include "app/WindowSwitch.h"
#include "base/BaseTypes.h"

// The data file trees' method store ("Methods.VX"), made and ended with them.
bool CreateMethodStore_EchemLinks(void*& store, StrVar message);
void ShutdownMethodStore_EchemLinks(void*& store);

// The window switch's "Protocol Methods": the "Acquisition Method" window.
void ToMethods_EchemLinks(Entry_WindowSwitch& entry);

void Register_EchemLinks();
void Install_EchemLinks();
