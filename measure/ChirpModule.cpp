/*
 * Brings the spectroscopy up through its window, and takes it down after freeing the template and
 * analysis arrays.
 */
#include "measure/ChirpModule.h"

#include "measure/ChirpDialog.h"
#include "measure/ChirpSweep.h"
#include "measure/ChirpTemplate.h"

bool Initialize_Chirp() { return Initialize_ChirpDialog(); }

void Shutdown_Chirp() {
  ReleaseTemplate_Chirp();
  ReleaseAnalysis_Chirp();
  Shutdown_ChirpDialog();
}
