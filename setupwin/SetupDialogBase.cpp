/*
 * Holds the Configuration window's shared state: its dialog record, the item pointers, the DA
 * factors it edits and the selected theo entries. It also holds the replaceable hooks through
 * which the window reaches the rest of the program. InstallHooks_SetupDialog fills each missing
 * hook with a default, so Installed_SetupDialog always returns hooks that can be called.
 */
#include "setupwin/SetupDialogBase.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "platform/FileSys.h"
#include "tree/RunState.h"

DialogRecord Dialog_SetupDialog;
// Indexed by item number from 1; entry 0 is unused.
DialogItemPtr ItemVector_SetupDialogBase[kItems_SetupDialogBase + 1];
double DacFactors_SetupDialogBase[8];
bool DacTheoChanged_SetupDialogBase = false;
int32_t SelectedAdcTheo_SetupDialogBase = 0;
int32_t SelectedDacTheo_SetupDialogBase = 0;

namespace {

constexpr int32_t kMaxPorts = 8;

void Nothing() {}
void EmptyList(DialogRecord& dialog, int32_t item) { CreateMenuList_ModDialogUt(dialog, item, ""); }
void NoSwitch(int32_t) {}
void QuitRun() { State_StimBase.runStatus = RunStatus::Quit; }

// Serial devices are the /dev/tty names followed by a capital letter
// (ttyS, ttyUSB, ttyACM ...); the numbered consoles are no ports.
std::vector<std::string> DevicePorts() {
  // The list is rescanned on every call, so a port count and a port name may come from different
  // scans. A failed listing yields no ports, and the sorted names are cut to the first eight. For
  // example, "ttyS0" and "ttyUSB0" pass, "tty1" fails the capital-letter test, and "tty" is too
  // short.
  std::vector<Entry_FileSys> entries;
  std::vector<std::string> ports;
  if (ListFolder_FileSys("/dev", entries) != 0) return ports;
  for (const Entry_FileSys& e : entries)
    if (!e.isFolder && e.name.size() > 3 && e.name.compare(0, 3, "tty") == 0 && e.name[3] >= 'A' &&
        e.name[3] <= 'Z')
      ports.push_back("/dev/" + e.name);
  std::sort(ports.begin(), ports.end());
  if (ports.size() > std::size_t(kMaxPorts)) ports.resize(kMaxPorts);
  return ports;
}

int32_t DevicePortCount() { return int32_t(DevicePorts().size()); }

void DevicePortName(int32_t port, StrVar name) {
  const std::vector<std::string> ports = DevicePorts();
  Clear_Strings(name);
  // Ports are numbered from 1; any other number leaves the name empty.
  if (port >= 1 && port <= int32_t(ports.size())) Assign_Strings(name, StrRef(std::string_view(ports[port - 1])));
}

bool NotReserved(int32_t) { return false; }

// In the defaults, rebuilds and checks do nothing, terminate only sets the quit status, the window
// switch list is empty, and ports come from /dev with none reserved.
const Hooks_SetupDialog kDefaults{Nothing, Nothing, Nothing, QuitRun, EmptyList, NoSwitch,
                                  DevicePortCount, DevicePortName, NotReserved, Nothing, Nothing};
Hooks_SetupDialog hooks = kDefaults;

template <typename T>
void Pick(T& field, T given, T fallback) {
  // A null hook falls back to its default, so a partly filled record replaces only the fields it
  // sets.
  field = given != nullptr ? given : fallback;
}

}  // namespace

bool Made_SetupDialogBase(int32_t item) {
  const DialogRecord& d = Dialog_SetupDialog;
  // An item counts as made when its number is in range, the pointer table and the item both exist,
  // and its kind is known. Callers test this before touching an item.
  return item >= 1 && item <= d.ItemCount && d.Items != nullptr && d.Items[item] != nullptr &&
         d.Items[item]->Kind != ItemKind::NotKnown;
}

void InstallHooks_SetupDialog(const Hooks_SetupDialog& h) {
  Pick(hooks.recreateIOControls, h.recreateIOControls, kDefaults.recreateIOControls);
  Pick(hooks.clearOldIOControls, h.clearOldIOControls, kDefaults.clearOldIOControls);
  Pick(hooks.recreateControlDialog, h.recreateControlDialog, kDefaults.recreateControlDialog);
  Pick(hooks.terminate, h.terminate, kDefaults.terminate);
  Pick(hooks.createWindowSwitchList, h.createWindowSwitchList, kDefaults.createWindowSwitchList);
  Pick(hooks.listSwitch, h.listSwitch, kDefaults.listSwitch);
  Pick(hooks.portCount, h.portCount, kDefaults.portCount);
  Pick(hooks.portName, h.portName, kDefaults.portName);
  Pick(hooks.portReserved, h.portReserved, kDefaults.portReserved);
  Pick(hooks.loadStimulusPool, h.loadStimulusPool, kDefaults.loadStimulusPool);
  Pick(hooks.verifyShutdown, h.verifyShutdown, kDefaults.verifyShutdown);
}

const Hooks_SetupDialog& Installed_SetupDialog() { return hooks; }
