// Full redraw of a dialog of 100 items (ten rows of buttons, check boxes,
// number fields, lists and texts) on the headless desktop, with and without
// clearing the window first, and the redraw of one number field.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Buffer.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace {

// Laid out as ten rows of ten items.
constexpr int32_t kItems = 100;

DialogRecord gDialog;
DialogItemPtr gItems[kItems + 1];
// These three arrays are indexed by item number, hence kItems + 1 entries; each item uses only the
// array that matches its kind.
double gValues[kItems + 1];
uint8_t gFlags[kItems + 1];
uint8_t gEntries[kItems + 1];

void Fill() {
  // Kinds repeat every five items: item 1 is a Button, item 3 a Drag, item 4 a List, item 5
  // FramedText, item 6 a Button again.
  const ItemKind kinds[] = {ItemKind::Button, ItemKind::CheckBox, ItemKind::Drag, ItemKind::List,
                            ItemKind::FramedText};
  for (int32_t i = 1; i <= kItems; ++i) {
    // Position from the item number: item 23 gives row 2 and column 2, so x = 10 + 156 = 166 and y
    // = 40 + 60 = 100.
    const int32_t row = (i - 1) / 10, column = (i - 1) % 10;
    const std::string name = "Item" + std::to_string(i);
    FillTextField_ModDialogUt(gDialog, i, kinds[(i - 1) % 5], StrRef(name), false, StrRef(name), 10 + column * 78,
                              40 + row * 30, 72, 20);
  }
}

void Lists() {
  for (int32_t i = 1; i <= kItems; ++i) {
    // Only List items (4, 9, 14, ...) get a menu list, each with the same three choices.
    if (gDialog.Items[i]->Kind != ItemKind::List) continue;
    CreateMenuList_ModDialogUt(gDialog, i, " mV");
    for (const char* e : {"10", "20", "50"}) AddListItem_ModDialogUt(gDialog, i, StrRef::FromC(e));
  }
}

struct Desktop {
  Desktop() {
    DesktopOptions options;
    Open_Desktop(options);
    InitModule_Buffer();
    Initialize_Graphics();
    Initialize_ANSITerm();
    InitAllModules_ModDialogLoop();
    ClearRecord_ModDialogUt(gDialog);
    InitializeRecord_ModDialogUt(gDialog, gItems, false, false, "Redraw", "Redraw", 3, 12, kItems, 20, 400, 800, 330,
                                 0);
    Initialize_ModDialog(gDialog, 0, Fill, Lists, false, true, true, true, false, "R");
    for (int32_t i = 1; i <= kItems; ++i) {
      DialogItem& it = *gItems[i];
      // A Drag is bound to a double, a List to a byte entry and every other kind to a flag byte;
      // FramedText is then given no value at all.
      void* value = it.Kind == ItemKind::Drag ? static_cast<void*>(&gValues[i])
                    : it.Kind == ItemKind::List ? static_cast<void*>(&gEntries[i])
                                                : static_cast<void*>(&gFlags[i]);
      if (it.Kind == ItemKind::FramedText) value = nullptr;
      FillProcField_ModDialogUt(gDialog, i, value, nullptr, nullptr);
      if (it.Kind == ItemKind::Drag)
        FillDragField_ModDialogUt(gDialog, i, " mV", 1, ItemValueType::Double, 10, 2, 0.001, -1, 1, 1000, false, 0);
      // Every item's slot is set to 0.001 times its number, whether or not that item is a Drag.
      gValues[i] = 0.001 * i;
    }
  }
  ~Desktop() {
    ShutAllModules_ModDialogLoop();
    Shutdown_Buffer();
    ForgetAll_ModWindow();
    Close_Desktop();
  }
};

void BM_FullRedraw100Items(benchmark::State& state) {
  Desktop desktop;
  // Argument 1 clears the window before every redraw, and argument 0 redraws over the previous
  // contents.
  const bool clear = state.range(0) != 0;
  for (auto _ : state) {
    DoUpdate_66(&gDialog, clear);
    // Makes all memory writes count as observable, so the redraw's drawing cannot be optimised
    // away.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FullRedraw100Items)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RedrawOneNumberField(benchmark::State& state) {
  Desktop desktop;
  for (auto _ : state) {
    // Item 3 is a Drag, so changing its value each time gives the single-item redraw a new number
    // to draw.
    gValues[3] += 0.001;
    UpdateItem_ModDialog(&gDialog, 3);
  }
}
BENCHMARK(BM_RedrawOneNumberField)->Unit(benchmark::kMicrosecond);

}  // namespace
