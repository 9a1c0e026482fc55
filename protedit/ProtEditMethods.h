// The panes of the electrochemical method events, which the "Acquisition
// Method" window of the methods shows too, read only: the same items with
// the editable kinds replaced by framed displays, numbered from a base of
// the caller's and placed from its origin. Of the five methods the cyclic
// voltammetry pane is laid out.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

// Item n of the Protocol Editor (337 to 445) is item n - 337 + base.
void FillMethodTextFields_ProtFill(DialogRecord& dialog, bool displayOnly, int32_t base, int32_t x, int32_t y);
void CreateMethodLists_ProtFill(DialogRecord& dialog, int32_t base);
void FillMethodDragFields_ProtFill(DialogRecord& dialog, bool displayOnly, int32_t base);
