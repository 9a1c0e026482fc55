// The "Trace Properties" dialog (identifier "T"): per trace count whether
// the oscilloscope shows it, draws it as a line, with which marker, centred,
// with the reference series or a trace buffer subtracted, and for each trace
// buffer whose Y scaling it borrows. Edits change the configuration at once;
// the oscilloscope shows them after a repaint.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kItems_TraceProperty = 254;

extern DialogRecord Dialog_TraceProperty;

void InitModule_TraceProperty();
bool Initialize_TraceProperty();
void Shutdown_TraceProperty();
void Show_TraceProperty();
int32_t TBufferCorrIndex_TraceProperty(int32_t count);
void SyncTBufScale_TraceProperty();
