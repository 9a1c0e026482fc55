// The layout of the "Oscilloscope" window: its items at their design places
// (400 x 289, y is an item's bottom edge), its pop-up lists, the four
// invisible key-stepping items, and the moves of a resize.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kWidth_OsciFill = 400;
inline constexpr int32_t kHeight_OsciFill = 289;

void FillDialog_OsciFill();
void CreateMenuLists_OsciFill();
void ResizeItems_OsciFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight);
void CustomColors_OsciFill();
// The trace count of an entry of the "DispTrace" list (0-based) and back.
int32_t TraceSelectionToTraceCount_OsciFill(int32_t entry);
// The name of trace count 1..ShownTraces in the trace list ("Trace 3").
void TraceListName_OsciFill(int32_t count, StrVar name);
int32_t TraceCountToTraceSelection_OsciFill(int32_t count);
