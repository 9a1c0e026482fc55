/*
 * Storage for the amplifier window's record, its 1-based item table and view sizes, all starting
 * empty or zero.
 */
#include "amplwin/RuvadE5Vavu.h"

DialogRecord Dialog_Ymp5Base;
DialogItemPtr ItemVector_RuvadE5Vavu[kItems_RuvadE5Vavu + 1] = {};

int32_t YposMonitor_RuvadE5Vavu = 0, YposTuning_RuvadE5Vavu = 0, WidthTuning_RuvadE5Vavu = 0;
int32_t ZoomWidth_RuvadE5Vavu = 0, ZoomHeight_RuvadE5Vavu = 0;
bool Ymp5Enabled_RuvadE5Vavu = false;
