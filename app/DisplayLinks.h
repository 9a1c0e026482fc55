// The program's answers to the display: the data-file loader's display
// slots, leak partners and scale indices; the Oscilloscope's "Switch to"
// list and menu refresh; the Display menu's fixed X window and fixed Y
// scale for the Oscilloscope's own controls; the replay of the target that
// "Repaint" asks for and the display of each acquired sweep go to the Replay
// procedures.
#pragma once

#include "tree/Tree.h"

// Installs the display's installed procedures.
void Install_DisplayLinks();
