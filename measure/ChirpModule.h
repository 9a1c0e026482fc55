// The spectroscopy's life while the program runs: brought up at the start
// and whenever its option is switched on, taken down at the end and
// whenever it is switched off. Main thread only.
#pragma once

#include <cstdint>

// TRUE when the "Spectroscopy Configuration" window exists or could be
// made now; FALSE (the window has alerted) when it could not.
bool Initialize_Chirp();
// Frees the template and the analysis arrays and shuts the window.
void Shutdown_Chirp();

// The points the kept template and analysis arrays are for; 0 when freed.
int32_t TemplatePoints_Chirp();
int32_t AnalysisPoints_Chirp();
