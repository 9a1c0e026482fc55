#include "app/EchemLinks.h"

#include "app/ModuleRegistry.h"
#include "echem/EchemMethods.h"
#include "protocol/ProtRun.h"

namespace {

using P = Phase_ModuleRegistry;

}  // namespace

void Register_EchemLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 47, "InitModule_EchemMethods", InitModule_EchemMethods);
}

void Install_EchemLinks() {
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.methodStart = Start_EchemMethods;
  run.methodBreak = AfterBreak_EchemMethods;
  InstallHooks_ProtRun(run);
}
