// The program's answers to the dialog utilities: configuration fields by key
// (numbers, colours, the key file's folder) from Settings_Setup, the run
// state, the Windows menu's switch entries, the Oscilloscope window, the
// interface's AD names and the amplifier's entries of AD and DA lists.
#pragma once

void Install_DialogUtLinks();
