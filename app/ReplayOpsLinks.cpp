/*
 * Builds the Replay menu's trace import and export submenus and its marked-target entries, and
 * enables them according to the open data file. The module keeps both submenu handles and the
 * numbers of "Import Trace" and of the first marked entry; InitModule resets them to zero, and the
 * append procedures must run before UpdateEntries so that it has entries to enable.
 */
#include "app/ReplayOpsLinks.h"

#include "replay/TreeProcsOps.h"
#include "tree/RunState.h"

namespace {

MenuHandle importMenu = 0;
MenuHandle exportMenu = 0;
int32_t importEntry = 0;  // "Import Trace"; 0 before the menu is built
int32_t firstMarked = 0;  // "  Recompute Zero Offset"
constexpr int32_t kMarkedEntries = 6;

void Append(MenuHandle menu, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(menu, StrRef::FromC(text));
  // The procedure goes to the item just appended, the menu's last; a null procedure leaves a plain
  // entry, used for the items that carry a submenu.
  if (proc) SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), proc);
}

bool FileOpen() { return State_StimBase.handle.dataFile.open; }

}  // namespace

void InitModule_ReplayOpsLinks() {
  importMenu = exportMenu = 0;
  importEntry = firstMarked = 0;
}

bool AppendTraceFileEntries_ReplayOpsLinks(MenuHandle replay) {
  CreateNamedMenu_ModMenus(importMenu, "Import", "Import");
  CreateNamedMenu_ModMenus(exportMenu, "Export", "Export");
  // Both submenus are required: if either is missing, nothing is appended to the Replay menu.
  if (importMenu == 0 || exportMenu == 0) return false;
  // The entry's number is the file format.
  Append(importMenu, "from ASCII file", [] { ImportTrace_TreeProcs(1); });
  Append(importMenu, "from Binary file", [] { ImportTrace_TreeProcs(2); });
  Append(importMenu, "from Igor Wave", [] { ImportTrace_TreeProcs(3); });
  Append(exportMenu, "as ASCII file", [] { ExportTrace_TreeProcs(1); });
  Append(exportMenu, "as Binary file", [] { ExportTrace_TreeProcs(2); });
  Append(exportMenu, "as Igor Wave", [] { ExportTrace_TreeProcs(3); });
  Append(exportMenu, "as Stimulus Template file", [] { ExportTrace_TreeProcs(4); });
  Append(replay, "Import Trace", nullptr);
  importEntry = CountItems_ModMenus(replay);
  AttachMenu_ModMenus(importMenu, replay, importEntry);
  Append(replay, "Export Trace", nullptr);
  // "Export Trace" was appended right after "Import Trace", so its number is one higher.
  AttachMenu_ModMenus(exportMenu, replay, importEntry + 1);
  return true;
}

void AppendMarkedEntries_ReplayOpsLinks(MenuHandle replay) {
  // The number the next item will receive; with 10 items already present the six entries become 11
  // to 16.
  firstMarked = CountItems_ModMenus(replay) + 1;
  Append(replay, "  Recompute Zero Offset", ZeroOffset_TreeProcs);
  Append(replay, "  Average Sweep", AverageSweep_TreeProcs);
  Append(replay, "  Average Series", AverageSeries_TreeProcs);
  Append(replay, "  Duplicate Target", Duplicate_TreeProcs);
  Append(replay, "  Compress Target", Compress_TreeProcs);
  Append(replay, "  Collapse Target", Collapse_TreeProcs);
}

void UpdateEntries_ReplayOpsLinks(MenuHandle replay) {
  if (replay == 0) return;
  const bool open = FileOpen();
  // Samples are replaced only in a file open for writing, and never under
  // the audit trail.
  const bool importable = open && State_StimBase.handle.writable && !State_StimBase.glp;
  if (importMenu != 0)
    for (int32_t e = 1; e <= CountItems_ModMenus(importMenu); ++e) EnableItem_ModMenus(importMenu, e, importable);
  if (exportMenu != 0)
    for (int32_t e = 1; e <= CountItems_ModMenus(exportMenu); ++e) EnableItem_ModMenus(exportMenu, e, open);
  // Zero means the marked entries were never appended, and then they are left alone.
  if (firstMarked != 0)
    for (int32_t e = 0; e < kMarkedEntries; ++e) EnableItem_ModMenus(replay, firstMarked + e, open);
}
