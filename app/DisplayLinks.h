// The program's answers to the display: the data-file loader's display
// slots, leak partners and scale indices; the Oscilloscope's "Switch to"
// list and menu refresh; and, until the Replay window exists, the replay of
// the selected target that "Repaint" asks for.
#pragma once

#include "tree/Tree.h"

// Draws the selected target of the open data file (a group, series, sweep
// or trace; the first group when none is selected) sweep by sweep, as the
// Replay window does, and names it in the Oscilloscope's statistics line and
// title.
void ShowSelection_DisplayLinks();
// Draws one sweep and names it.
void ShowSweep_DisplayLinks(TreeNode group, TreeNode series, TreeNode sweep);
// Draws a sweep just acquired from its traces in memory and names it: the
// acquisition's display of each finished sweep. The online analysis is not
// built yet.
void ShowAcquiredSweep_DisplayLinks(TreeNode group, TreeNode series, TreeNode sweep);
// Installs the display's installed procedures.
void Install_DisplayLinks();
