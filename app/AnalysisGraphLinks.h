// The analysis graph windows in the program: their modules' start and end,
// the windows made at start after the analysis pool is loaded.
#pragma once

void Register_AnalysisGraphLinks();
