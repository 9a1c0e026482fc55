#include "app/EchemLinks.h"

#include "anedit/OnlineDialog.h"
#include "app/ModuleRegistry.h"
#include "app/WindowSwitch.h"
#include "datafile/FileIOHooks.h"
#include "echem/EchemMethods.h"
#include "echem/MethodDialog.h"
#include "echem/MethodProcs.h"
#include "protocol/ProtRun.h"

namespace {

using P = Phase_ModuleRegistry;

MethodStore* Store(void* store) { return static_cast<MethodStore*>(store); }

bool AppendMethods(void* store, StrRef dataFileName, StrVar message) {
  return AppendToFile_MethodProcs(Store(store), dataFileName, message);
}
bool StoreMethodsToBundle(void* store, ByteFile& file, int32_t position, int32_t& length, StrVar message) {
  return StoreToBundle_MethodProcs(Store(store), file, position, length, message);
}
bool StoreMethodsToFile(void* store, StrRef path, StrVar message) {
  return StoreToFile_MethodProcs(Store(store), path, true, message);
}
bool LoadMethods(void* store, StrRef dataFileName, ByteFile& file, const BundleHeader& header, bool inBundle,
                 StrVar message) {
  return LoadFromFile_MethodProcs(Store(store), dataFileName, file, header, inBundle, message);
}
int32_t MethodEntries(void* store) { return GetEntries_MethodProcs(Store(store)); }
void DeleteMethod(void* store, int32_t index) { Delete_MethodProcs(Store(store), index); }
void CloseMethodFile(void* store) { CloseFile_MethodProcs(Store(store)); }

bool MethodWindow() {
  Initialize_MethodDialog();
  return true;
}

}  // namespace

bool CreateMethodStore_EchemLinks(void*& store, StrVar message) {
  MethodStore* made = nullptr;
  const bool ok = Create_MethodProcs(made, StrRef::FromC("Methods.VX"), message);
  store = made;
  return ok;
}

void ShutdownMethodStore_EchemLinks(void*& store) {
  MethodStore* owned = Store(store);
  Shutdown_MethodProcs(owned);
  store = nullptr;
}

void ToMethods_EchemLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToFront_MethodDialog();
}

void Register_EchemLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 47, "InitModule_EchemMethods", InitModule_EchemMethods);
  AddProc_ModuleRegistry(P::InitSecond, 48, "InitModule_MethodDialog", InitModule_MethodDialog);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 26 * 10 + 6;
  step.name = "Initialize_MethodDialog";
  step.step = MethodWindow;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Shutdown, 171, "Shutdown_MethodDialog", Shutdown_MethodDialog);
}

void Install_EchemLinks() {
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.methodStart = Start_EchemMethods;
  run.methodBreak = AfterBreak_EchemMethods;
  InstallHooks_ProtRun(run);

  NeighbourHooks_FileIO files = Neighbours_FileIO();
  files.appendMethods = AppendMethods;
  files.storeMethodsToBundle = StoreMethodsToBundle;
  files.storeMethodsToFile = StoreMethodsToFile;
  files.loadMethods = LoadMethods;
  files.methodEntries = MethodEntries;
  files.deleteMethod = DeleteMethod;
  files.closeMethodFile = CloseMethodFile;
  InstallNeighbourHooks_FileIO(files);

  Hooks_MethodDialog window{};
  window.createSwitchList = CreateMenuList_WindowSwitch;
  window.switchTo = ListSwitch_WindowSwitch;
  window.selectAnalysis = [](StrRef name) { SelectAnalysis_OnlineDialog(name); };
  InstallHooks_MethodDialog(window);
}
