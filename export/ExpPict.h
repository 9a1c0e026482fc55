// Picture export: a new folder holding one picture of the Oscilloscope per
// exported sweep (<body>_g_s_w.Pict) or for a trace target
// (<body>_g_s_w_t.Pict), drawn with the overlays off, and with the analysis
// exported, the analysis windows of each series (Analysis1_g_s.Pict).
#pragma once

// The exporter of format 3.
void DoExport_ExpPict();
