// The ".mat" export: one matrix per exported trace (Trace_g_s_w_t), the
// analysis matrices of each series and of the whole target, and the shown
// trace buffers last, named by their labels.
#pragma once

// The exporter of format 2.
void DoExport_ExpMatLab();
