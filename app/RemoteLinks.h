// The program's links to remote control through the batch files: its
// modules in the start, periodic and shutdown lists, and what the Control,
// I/O Control and other windows answer for it.
#pragma once

void Register_RemoteLinks();
// Installs the installed procedures of the batch link and of remote control.
void Install_RemoteLinks();
