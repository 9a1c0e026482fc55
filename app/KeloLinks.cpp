#include "app/KeloLinks.h"

#include "app/ModuleRegistry.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"

void Register_KeloLinks() {
  AddProc_ModuleRegistry(Phase_ModuleRegistry::InitSecond, 56, "InitAllModules_KeInit", InitAllModules_KeInit);
}

void Install_KeloLinks() { Install_KeHooks(); }
