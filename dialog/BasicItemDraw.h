// Plain drawings of every item kind: frames, boxes, circles and the item's
// text, enough for every window to be usable and testable. The full item-kind
// drawing (exact frames, shadows, arrows, command-key boxes) replaces them
// through InstallKindDrawProcs_ModDialogTools.
#pragma once

#include "dialog/ModDialogTools.h"

KindDrawProcs_ModDialogTools BasicProcs_BasicItemDraw();
