// The "Buffer" menu of the trace buffers: selecting the target buffer, its
// operations with the Replay selection, scaling, replacing a stored trace.
#include "acquisition/TraceBuffer.h"

#include "base/Strings.h"
#include "datafile/FileIOStore.h"
#include "dialog/DialogUt.h"
#include "dialog/InputDialog.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <charconv>
#include <string_view>

namespace {

constexpr int32_t kReal64 = 3;

MenuHandle menu = 0;
MenuHandle useMenu = 0;
bool named = false;
// Entries of the menu, set while it is built.
int32_t firstBuffer = 0, fullTrace = 0, show = 0, accumulate = 0, deaccumulate = 0, markedDeaccumulate = 0,
        replace = 0;

// Appends the item and returns its 1-based entry number, read back from the item count right after
// the append; separators and submenu holders pass no procedure.
int32_t Add(MenuHandle m, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(m, StrRef::FromC(text));
  const int32_t entry = CountItems_ModMenus(m);
  if (proc != nullptr) SetItemProc_ModMenus(m, entry, proc);
  return entry;
}

// A target exists only while SelectedBuffer_TraceBuffer lies in [0, Buffers_TraceBuffer); -1 marks
// no target.
bool HasTarget() { return SelectedBuffer_TraceBuffer >= 0 && SelectedBuffer_TraceBuffer < Buffers_TraceBuffer; }

// A buffer whose item is checked is only made the target again.
void Choose(int32_t buffer) {
  // Buffer items follow one another from firstBuffer, so buffer 0 is item firstBuffer and buffer 3
  // is item firstBuffer + 3.
  if (GetItemChecked_ModMenus(menu, firstBuffer + buffer)) {
    SelectedBuffer_TraceBuffer = buffer;
    UpdateMenu_TraceBuffer();
  } else {
    Select_TraceBuffer(buffer);
  }
}

// The target's drawing over the sweep last drawn: painted out before a
// change, drawn again by "Show".
void DrawTarget(bool erase) {
  if (!HasTarget()) return;
  if (erase) {
    EraseDrawing_TraceBuffer(SelectedBuffer_TraceBuffer);
  } else {
    ShowDrawing_TraceBuffer(SelectedBuffer_TraceBuffer);
  }
}

void Show() { DrawTarget(false); }

// The source of an operation: the Replay target trace, or the trace at the
// "  Use" position of the target sweep.
void WithSelection(TraceBufferOp op) {
  if (!HasTarget()) return;
  TreeHandle& h = State_StimBase.handle;
  TreeNode source = nullptr;
  // Level 4 is a trace selected in Replay; level 3 is a sweep, from which the trace numbered by
  // the target's SourceCount (set through the "  Use" submenu) is taken.
  if (h.targetLevel == 4) {
    source = h.trace;
  } else if (h.targetLevel == 3) {
    source = h.sweep != nullptr ? Get_Tree(h.sweep, Records_TraceBuffer[SelectedBuffer_TraceBuffer].SourceCount)
                                : nullptr;
  } else {
    OK_Alert("The selection in the Replay window is neither a Trace nor a Sweep!");
    return;
  }
  // A sweep without that trace gives no source, and nothing is erased or changed.
  if (source == nullptr) return;
  // The old drawing is painted out before the operation changes the buffer; otherwise the stale
  // curve would stay on screen under the new one.
  DrawTarget(true);
  Operate_TraceBuffer(op, h.group, h.series, h.sweep, source);
  Show();
}

void Scale() {
  if (!HasTarget()) return;
  const int32_t b = SelectedBuffer_TraceBuffer;
  char prompt[64] = "Apply to Trace Buffer ";
  // One digit names the buffer: b = 2 gives "3", so the prompt reads "Apply to Trace Buffer 3:".
  // This holds only while b stays below 9.
  const char number[2] = {static_cast<char>('1' + b), 0};
  Concat_Strings(prompt, number);
  Concat_Strings(prompt, ":");
  double factor = Settings_Setup.TBufFactor[b];
  double offset = Settings_Setup.TBufOffset[b];
  // On cancel the stored factor and offset stay as they were.
  if (!Two_InputDialog(prompt, "Scale Factor:", &factor, kReal64, "Offset:", &offset, kReal64)) return;
  Settings_Setup.TBufFactor[b] = factor;
  Settings_Setup.TBufOffset[b] = offset;
  // The new factor and offset are kept even when the buffer holds no samples; only the scaling
  // itself is then skipped.
  if (*SampleArea_TraceBuffer(b) == nullptr) return;
  // Shown again even when empty: until then no buffer is drawn.
  DrawTarget(true);
  ScaleTarget_TraceBuffer(factor, offset);
  Show();
}

void Marked(TraceBufferOp op) {
  // The display is redrawn only when the marked operation reports that it did something.
  if (OperateMarked_TraceBuffer(op)) Show();
}

void ReplaceTarget() {
  TreeHandle& h = State_StimBase.handle;
  // Replacing works only on a trace-level Replay selection.
  if (h.targetLevel != 4 || h.trace == nullptr) return;
  ReplaceTrace_TraceBuffer(h.trace);
  // With FileFlush set to 2 the replaced trace is also written to the data file at once.
  if (Settings_Setup.FileFlush == 2) ReplaceTrace_FileIO(h.trace);
  Erase_Display(false, true);
  LastTrace_Display();
}

void UseTrace() {
  if (!HasTarget()) return;
  // SelectedItem_ModMenus is the 1-based entry chosen in the "  Use" submenu, which is the trace
  // position WithSelection takes from a sweep.
  Records_TraceBuffer[SelectedBuffer_TraceBuffer].SourceCount = SelectedItem_ModMenus;
  UpdateMenu_TraceBuffer();
}

}  // namespace

void InstallMenu_TraceBuffer() {
  // A menu bar made anew has lost the menu: it is made again then.
  if (menu != 0) {
    char title[64] = {};
    GetMenuText_ModMenus(menu, title);
    if (std::string_view(title) == "Buffer") return;
  }
  CreateMenu_ModMenus(menu, "Buffer");
  // If creation fails, menu stays 0, no items are added, and UpdateMenu_TraceBuffer does nothing.
  if (menu == 0) return;
  firstBuffer = Add(menu, "Buffer 1", [] { Choose(0); });
  Add(menu, "Buffer 2", [] { Choose(1); });
  Add(menu, "Buffer 3", [] { Choose(2); });
  Add(menu, "Buffer 4", [] { Choose(3); });
  Add(menu, "-", nullptr);
  fullTrace = Add(menu, "Use Full Trace", [] {
    Settings_Setup.TBufFullTrace = !Settings_Setup.TBufFullTrace;
    UpdateMenu_TraceBuffer();
  });
  Add(menu, "-", nullptr);
  Add(menu, "Clear All", ClearAll_TraceBuffer);
  Add(menu, "Clear", Clear_TraceBuffer);
  show = Add(menu, "Show", Show);
  Add(menu, "Scale", Scale);
  Add(menu, "Equation", EquationCommand_TraceBuffer);
  Add(menu, "-", nullptr);
  const int32_t imports = Add(menu, "Import", nullptr);
  const int32_t exports = Add(menu, "Export", nullptr);
  // Import and Export get no procedure of their own; their entries receive the file submenus here.
  AttachFileMenus_TraceBuffer(menu, imports, exports);
  Add(menu, "-", nullptr);
  Add(menu, "Add Trace", [] { WithSelection(TraceBufferOp::Add); });
  Add(menu, "Subtract Trace", [] { WithSelection(TraceBufferOp::Subtract); });
  accumulate = Add(menu, "Accumulate Trace", [] { WithSelection(TraceBufferOp::Accumulate); });
  deaccumulate = Add(menu, "Deaccumulate Trace", [] { WithSelection(TraceBufferOp::Deaccumulate); });
  Add(menu, "-", nullptr);
  Add(menu, "With Marked Target and Children", nullptr);
  const int32_t use = Add(menu, "  Use", nullptr);
  CreateNamedMenu_ModMenus(useMenu, "TraceSource", "TraceSource");
  // The loop also stops at once if the "TraceSource" submenu could not be made.
  for (int32_t p = 0; p < Settings_Setup.ShownTraces && useMenu != 0; ++p) {
    char name[64] = {};
    TraceMenuIndex_to_Name_DialogUt(p, "", name);
    Add(useMenu, name, UseTrace);
  }
  if (useMenu != 0) AttachMenu_ModMenus(useMenu, menu, use);
  Add(menu, "  Add", [] { Marked(TraceBufferOp::Add); });
  Add(menu, "  Subtract", [] { Marked(TraceBufferOp::Subtract); });
  Add(menu, "  Accumulate", [] { Marked(TraceBufferOp::Accumulate); });
  markedDeaccumulate = Add(menu, "  Deaccumulate", [] { Marked(TraceBufferOp::Deaccumulate); });
  Add(menu, "-", nullptr);
  replace = Add(menu, "Replace Target Trace", ReplaceTarget);
  AppendMenu_ModMenus(menu);
  // The buffer names are reset and buffer 0 is selected only on the first install, not when the
  // menu is rebuilt for a new menu bar.
  if (!named) {
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) ResetNamed_TraceBuffer(b);
    named = true;
    Select_TraceBuffer(0);
  }
  UpdateMenu_TraceBuffer();
}

void UpdateMenu_TraceBuffer() {
  if (menu == 0) return;
  // A target out of range is reset to -1, so the checks below treat it as absent.
  if (!HasTarget()) SelectedBuffer_TraceBuffer = -1;
  const bool target = HasTarget();
  for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) {
    CheckItem_ModMenus(menu, firstBuffer + b, target && b == SelectedBuffer_TraceBuffer);
  }
  const int32_t count = target ? Records_TraceBuffer[SelectedBuffer_TraceBuffer].AccumCount : 0;
  // This relies on the build order: every entry from "Show" through "Replace Target Trace",
  // separators included, follows the target, while the buffer items and "Use Full Trace" stay
  // enabled.
  for (int32_t e = show; e <= replace; ++e) EnableItem_ModMenus(menu, e, target);
  if (useMenu != 0) {
    for (int32_t e = 1; e <= CountItems_ModMenus(useMenu); ++e) {
      CheckItem_ModMenus(useMenu, e, target && e == Records_TraceBuffer[SelectedBuffer_TraceBuffer].SourceCount);
    }
  }
  char text[64] = "Accumulate Trace";
  if (target) {
    Concat_Strings(text, " (");
    char digits[16] = {};
    *std::to_chars(digits, digits + sizeof digits - 1, count).ptr = '\0';
    Concat_Strings(text, digits);
    Concat_Strings(text, ")");
    // Both Deaccumulate entries need at least one accumulation; without a target they stay
    // disabled from the range loop above.
    EnableItem_ModMenus(menu, deaccumulate, count > 0);
    EnableItem_ModMenus(menu, markedDeaccumulate, count > 0);
  }
  SetItemText_ModMenus(menu, accumulate, text);
  CheckItem_ModMenus(menu, fullTrace, Settings_Setup.TBufFullTrace);
}
