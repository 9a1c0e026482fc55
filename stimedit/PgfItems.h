// What the item fill keeps for the window: the values of lists that show
// their own value, the mark sets of lists with mark groups, and the label
// state of the amplitude rows.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

void ResetLabels_PgfItems();
int32_t* OwnValue_PgfItems(int32_t item);
uint16_t* MarkSet_PgfItems(int32_t item);
// The texts the name fields edit before the name is checked and stored.
StrVar EntryText_PgfItems();
StrVar AnalysisText_PgfItems();
// The amplitude field of a segment that takes the holding: the holding's
// label with a drop shadow instead of a number.
void TextIsVmemb_PgfItems(int32_t item);
// The factor row's heading and the scan-rate row follow "Use Scan Rates":
// the row is shown only while rates are edited. With redraw, a row that
// comes or goes has the whole window drawn again after the event.
void AddaptScanRate_PgfItems(bool useScanRates, bool redraw);
