#include "app/KeloLinks.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "amplwin/VavudUdi5.h"
#include "app/ModuleRegistry.h"
#include "kelo/KeFacade.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"

namespace {

// The amplifier layer holds one channel scaling for the YMP5/16 and the
// Kelo40: each driver's for its own kind.
void ScaleChannels() {
  if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    UpdateAdcAndDacValues_KeFacade();
  } else {
    Ymp5Scaling_VavudUdi5();
  }
}

}  // namespace

void Register_KeloLinks() {
  AddProc_ModuleRegistry(Phase_ModuleRegistry::InitSecond, 56, "InitAllModules_KeInit", InitAllModules_KeInit);
}

void Install_KeloLinks() {
  Install_KeHooks();
  InstallDriverScaling_AmplGain(ScaleChannels);
}
