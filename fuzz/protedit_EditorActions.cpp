// Random actions in the "Protocol Editor" on a pool read from protocol text:
// the input up to its first 0x00 byte is a ".pro" file that becomes the pool
// (text that does not read leaves an empty pool); every two bytes after it
// choose an item of the window and a value, played as the macro line
// "Protocol <item> <value>", any item by name. Events are inserted, deleted,
// moved and pasted under panes that showed others. After each action the
// window stays open, a pool with protocols has a current one, the current
// index lies inside it and names the current event, and every bound item's
// field lies inside the event.
#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "fuzz/FuzzFolder.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditBind.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "protocol editor actions: %s\n", what);
  std::abort();
}

FuzzFolder folder("qb_fuzz_protedit");

void Start() {
  DesktopOptions options;
  options.width = 1024;
  options.height = 768;
  Open_Desktop(options);
  InitModule_Buffer();
  Create_Buffer("/Shell", BufferOrganization::Directory);
  Create_Buffer("/Shell/List", BufferOrganization::Text);
  Initialize_Graphics();
  Initialize_ANSITerm();
  Reset_ANSIEvents();
  InitModule_LineEditor();
  InstallHooks_ModDialog(Hooks_ModDialog{});
  InitAllModules_ModDialogLoop();
  InitSettings_SetupProcs(false);
  SetAutoAnswer_Responder(AutoAnswer::Always);
  Hooks_ProtItems items{};
  items.rebuild = [] { UpdateEvents_ProtDialog(true); };
  items.readEventList = ReadEventList_ProtDialog;
  InstallHooks_ProtItems(items);
}

// The items an action may reach: every named item but the file commands,
// the runs and the key fields, which wait for the user.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int32_t item = 1; item <= Dialog_ProtDialog.ItemCount; ++item) {
    const DialogItem& it = *Dialog_ProtDialog.Items[item];
    if (it.Kind == ItemKind::NotKnown || it.Name[0] == '\0') continue;
    if (item == kLoad_ProtEdit || item == kMerge_ProtEdit || item == kSave_ProtEdit || item == kToEnd_ProtEdit ||
        item == kStep_ProtEdit || item == kWindowSwitch_ProtEdit || item == kSwitchW_ProtEdit ||
        item == kWaitKey_ProtEdit || item == kIfKey_ProtEdit || item == kRecordMacro_ProtEdit ||
        item == kListEvents_ProtEdit || item == kChainEdit_ProtEdit)
      continue;
    names.emplace_back(it.Name);
  }
  return names;
}

// A fresh pool from the protocol text; an empty one when it does not read.
void LoadPool(const uint8_t* data, size_t size) {
  Shutdown_ProtProcs();
  InitEvents_ProtProcs();
  ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
  TreeNode root = nullptr;
  const std::string path = folder.path + "pool.pro";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (!Read_ProtASCII(StrRef(path), ProtocolTree_ProtBase, root) || root == nullptr) {
    root = Create_Tree(ProtocolTree_ProtBase, nullptr);
    AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  }
  ProtocolRoot_ProtBase = root;
  if (ProtocolCount_ProtProcs() == 0) AllocateProtocol_ProtProcs();
  SwitchProtocol_ProtProcs(ProtocolAt_ProtProcs(1));
  DoScroll_ProtProcs(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = end != nullptr ? size_t(end - data) : size;
  Shutdown_ProtDialog();
  InitModules_ProtDialog();
  LoadPool(data, textSize);
  Require(Initialize_ProtDialog(), "no window");
  ToFront_ProtDialog();
  static std::vector<std::string> names;
  if (names.empty()) names = Names();
  for (size_t i = textSize + 1; i + 1 < size && i < textSize + 1 + 64; i += 2) {
    char line[160] = "";
    Assign_Strings(line, "Protocol ");
    Concat_Strings(line, StrRef(names[data[i] % names.size()]));
    Concat_Strings(line, " ");
    Integer_Decode(int32_t(int8_t(data[i + 1])), line, 0);
    DoExecuteString_MacrosTools(line, false, false, true);
    Require(Dialog_ProtDialog.Open, "window gone");
    // Deleting the last protocol leaves none current.
    Require(Protocol_ProtBase != nullptr || ProtocolCount_ProtProcs() == 0, "no current protocol in a pool");
    const int32_t events = Protocol_ProtBase != nullptr ? Entries_Tree(Protocol_ProtBase) : 0;
    Require(CurrentEvent_ProtBase >= 0 && CurrentEvent_ProtBase <= std::max(events - 1, 0), "current index outside");
    Require((events == 0) == (EventAt_ProtProcs(CurrentEvent_ProtBase) == nullptr), "current event missing");
    for (int32_t item = 1; item <= Items_ProtEdit; ++item) {
      const FieldRef_ProtEdit* f = Binding_ProtEdit(item);
      if (f != nullptr) Require(size_t(f->offset) + f->size <= sizeof(ProtocolEventRecord), "field outside event");
    }
  }
  return 0;
}
