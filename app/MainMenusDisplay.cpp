// The Display menu of the menu bar: how the Oscilloscope shows traces (leak
// and zero-offset subtraction, overlays, Y scaling, the X window, grids and
// the 3-D modes). Every entry changes the configuration that the display
// reads, so a choice survives a restart with the rest of the configuration.
#include "app/MainMenus.h"

#include "app/MenuProcs.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "display/TraceProperty.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"

#include <cstdint>
#include <iterator>
#include <string_view>

MenuHandle DisplayMenu_MainMenus = 0;
MenuHandle LabelingMenu_MainMenus = 0;
MenuHandle GrafModeMenu_MainMenus = 0;

namespace {

SettingsRecord& Set() { return Settings_Setup; }

struct DisplayEntry {
  const char* text;
  MenuProc_ModMenus proc;
  bool SettingsRecord::*checkedBy;  // nullptr: the entry has no mark
  bool leakTraces;                  // only where series have leak traces
};

constexpr DisplayEntry kEntries[] = {
    {"Auto Show", ToggleAutoShow_39, &SettingsRecord::AutoShow, false},
    {"Trace Properties", Show_TraceProperty, nullptr, false},
    {"Show Leak Traces", ToggleShowLeak_30, &SettingsRecord::ShowLeak, true},
    {"Show Zero Line", ToggleZeroLine_27, &SettingsRecord::ZeroLine, false},
    {"-", nullptr, nullptr, false},
    {"Subtract Leak Traces", ToggleSubtractLeak_31, &SettingsRecord::SubtractLeak, true},
    {"Subtract Zero Offset", ToggleSubtractZero_32, &SettingsRecord::SubtractZero, false},
    {"Subtract Ref. Series", ToggleSubRefSeries_33, &SettingsRecord::SubRefSeries, false},
    {"Subtract Trace Buffers", ToggleSubTBuffers_34, &SettingsRecord::SubTBuffers, false},
    {"-", nullptr, nullptr, false},
    {"Dimmed Overlay", ToggleDimming_35, &SettingsRecord::GrayBackTrace, false},
    {"Overlay Pages", ToggleOverlayPages_28, &SettingsRecord::OverlayPages, false},
    {"Overlay Traces", ToggleOverlayTraces_29, &SettingsRecord::OverlayTraces, false},
    {"Overlay Sweeps", ToggleOverlaySweeps_MainMenus, &SettingsRecord::OverlaySweeps, false},
    {"Overlay Series", ToggleOverlayAll_MainMenus, &SettingsRecord::OverlayAll, false},
    {"-", nullptr, nullptr, false},
    {"Auto Y-scale", ToggleAutoYScale_37, &SettingsRecord::AutoYScaling, false},
    {"Fixed Y-scale", ToggleFixedYScale_MainMenus, &SettingsRecord::FixedYScale, false},
    {"Fixed X-width", ToggleFixedXWidth_MainMenus, &SettingsRecord::FixedXWidth, false},
    {"Freeze Zero Line", ToggleFreezeZero_38, &SettingsRecord::FreezeZeroLine, false},
    {"-", nullptr, nullptr, false},
    {"Labeling", nullptr, nullptr, false},
    {"3D Mode", nullptr, nullptr, false},
    {"-", nullptr, nullptr, false},
    {"Show Tree Info", ToggleShowTree_40, &SettingsRecord::ShowTreeInfo, false},
};
constexpr int32_t kLabelingEntry = 21;  // index into kEntries
constexpr int32_t kGrafModeEntry = 22;
static_assert(std::string_view(kEntries[kLabelingEntry].text) == "Labeling");
static_assert(std::string_view(kEntries[kGrafModeEntry].text) == "3D Mode");

// The menu entry of each table line; 0 where the run has none.
int32_t entryOf[std::size(kEntries)] = {};

// "Labeling": a heading and four modes for the Oscilloscope, a separator,
// a heading and the same four modes for the stimulus picture.
constexpr const char* kLabeling[] = {
    "Oscilloscope:", "   Labels Only", "   Grid + Labels", "   Grid + Values", "   No Labels",
    "-",
    "PGF-Editor Cartoon:", "   Labels Only [Pgf]", "   Grid + Labels [Pgf]", "   Grid + Values [Pgf]",
    "   No Labels [Pgf]"};
constexpr int32_t kFirstGridEntry = 2;
constexpr int32_t kFirstPgfGridEntry = 8;
constexpr int32_t kGridModes = 4;

constexpr const char* kGrafModes[] = {"3D Graph - On", "3D Graph - Color"};

// Leak traces belong to the patch-clamp recordings, also read in the
// analysis-only mode.
bool LeakTraces() { return ProgramKind_StimBase <= 1; }

void Append(MenuHandle menu, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(menu, StrRef::FromC(text));
  if (proc) SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), proc);
}

// With `headings`, the entries not indented are headings that choose
// nothing.
bool Submenu(MenuHandle& submenu, const char* name, const char* const* texts, int32_t count, MenuProc_ModMenus proc,
             bool headings, int32_t entry) {
  CreateNamedMenu_ModMenus(submenu, StrRef::FromC(name), StrRef::FromC(name));
  if (submenu == 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    const bool choice = texts[i][0] != '-' && (!headings || texts[i][0] == ' ');
    Append(submenu, texts[i], choice ? proc : nullptr);
  }
  AttachMenu_ModMenus(submenu, DisplayMenu_MainMenus, entry);
  return true;
}

void Toggle(bool& value) {
  value = !value;
  Update_MainMenus();
}

void ClearEntries() {
  DisplayMenu_MainMenus = LabelingMenu_MainMenus = GrafModeMenu_MainMenus = 0;
  for (int32_t& entry : entryOf) entry = 0;
}

}  // namespace

bool InstallDisplayMenu_MainMenus() {
  ClearEntries();
  CreateMenu_ModMenus(DisplayMenu_MainMenus, "Display");
  if (DisplayMenu_MainMenus == 0) return false;
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    const DisplayEntry& e = kEntries[i];
    if (e.leakTraces && !LeakTraces()) continue;
    Append(DisplayMenu_MainMenus, e.text, e.proc);
    entryOf[i] = CountItems_ModMenus(DisplayMenu_MainMenus);
  }
  if (!Submenu(LabelingMenu_MainMenus, "Labeling", kLabeling, int32_t(std::size(kLabeling)), SetGridMode_41, true,
               entryOf[kLabelingEntry]) ||
      !Submenu(GrafModeMenu_MainMenus, "GrafMode", kGrafModes, int32_t(std::size(kGrafModes)), SetGrafMode_17, false,
               entryOf[kGrafModeEntry]))
    return false;
  AppendMenu_ModMenus(DisplayMenu_MainMenus);
  return true;
}

void UpdateDisplayMenu_MainMenus() {
  if (DisplayMenu_MainMenus == 0) return;
  for (std::size_t i = 0; i < std::size(kEntries); ++i)
    if (entryOf[i] > 0 && kEntries[i].checkedBy != nullptr)
      CheckItem_ModMenus(DisplayMenu_MainMenus, entryOf[i], Set().*kEntries[i].checkedBy);
  for (int32_t mode = 0; mode < kGridModes; ++mode) {
    CheckItem_ModMenus(LabelingMenu_MainMenus, kFirstGridEntry + mode, Set().GridMode == mode);
    CheckItem_ModMenus(LabelingMenu_MainMenus, kFirstPgfGridEntry + mode, Set().PgfGridMode == mode);
  }
  for (int32_t entry = 1; entry <= int32_t(std::size(kGrafModes)); ++entry)
    CheckItem_ModMenus(GrafModeMenu_MainMenus, entry, (Set().Graph3D & (1u << (entry - 1))) != 0);
}

void ToggleAutoShow_39() { Toggle(Set().AutoShow); }
void ToggleShowLeak_30() { Toggle(Set().ShowLeak); }
void ToggleShowTree_40() { Toggle(Set().ShowTreeInfo); }
void ToggleDimming_35() { Toggle(Set().GrayBackTrace); }

void ToggleZeroLine_27() {
  Toggle(Set().ZeroLine);
  Repaint_MenuProcs(false);
}

// The samples in the display slots were loaded with the subtractions of
// before: they are read again.
void ToggleSubtractLeak_31() {
  Toggle(Set().SubtractLeak);
  Repaint_MenuProcs(true);
}

void ToggleSubtractZero_32() {
  Toggle(Set().SubtractZero);
  Repaint_MenuProcs(true);
}

void ToggleSubTBuffers_34() {
  Toggle(Set().SubTBuffers);
  Repaint_MenuProcs(true);
}

void ToggleSubRefSeries_33() {
  if (Set().SubRefSeries) {
    Set().SubRefSeries = false;
  } else if (State_StimBase.handle.referenceSeries != nullptr) {
    Set().SubRefSeries = true;
  } else {
    OK_Alert("No Reference Series selected to be subtracted!");
  }
  Repaint_MenuProcs(true);
}

void ToggleOverlayPages_28() {
  Toggle(Set().OverlayPages);
  UpdateOverlays_OsciDialog();
}

void ToggleOverlayTraces_29() {
  Toggle(Set().OverlayTraces);
  if (!Set().OverlayTraces) Set().OverlaySweeps = Set().OverlayAll = false;
  UpdateOverlays_OsciDialog();
}

void ToggleOverlaySweeps_MainMenus() {
  Toggle(Set().OverlaySweeps);
  if (!Set().OverlaySweeps) Set().OverlayAll = false;
  UpdateOverlays_OsciDialog();
}

void ToggleOverlayAll_MainMenus() {
  Toggle(Set().OverlayAll);
  UpdateOverlays_OsciDialog();
}

void DoToggleAutoYScale_36() {
  Set().FixedYScale = false;
  Set().AutoYScaling = !Set().AutoYScaling;
  ConfigureTrace_OsciDialog();
}

void ToggleAutoYScale_37() {
  DoToggleAutoYScale_36();
  Repaint_MenuProcs(false);
}

void ToggleFixedYScale_MainMenus() {
  if (Set().AutoYScaling) DoToggleAutoYScale_36();
  Set().FixedYScale = !Set().FixedYScale;
  ConfigureFixedYScale_OsciDialog();
  Repaint_MenuProcs(false);
}

void ToggleFixedXWidth_MainMenus() {
  Set().FixedXWidth = !Set().FixedXWidth;
  const DisplayBufferSlot& first = State_Display.DisplayBuffers[1];
  // Nothing drawn yet leaves no range to take: the fixed window stays as it
  // was. The fixed window is shown moved by (page - 1) of its widths, so
  // the stretch on the screen stays where it is.
  if (Set().FixedXWidth && first.XEnd > first.XStart) {
    const double width = first.XEnd - first.XStart;
    const double start = first.XStart + State_Display.XCoordCorrection - (State_Display.PageNumber - 1.0) * width;
    Set().FixedXmin = start;
    Set().FixedXmax = start + width;
  }
  ConfigureXWidth_OsciDialog();
  Repaint_MenuProcs(false);
}

void ToggleFreezeZero_38() {
  Toggle(Set().FreezeZeroLine);
  ConfigureFreezeZero_OsciDialog();
}

void SetGridMode_41() {
  const int32_t entry = SelectedItem_ModMenus;
  if (entry >= kFirstGridEntry && entry < kFirstGridEntry + kGridModes) {
    Set().GridMode = int8_t(entry - kFirstGridEntry);
    Repaint_MenuProcs(false);
  } else if (entry >= kFirstPgfGridEntry && entry < kFirstPgfGridEntry + kGridModes) {
    Set().PgfGridMode = int8_t(entry - kFirstPgfGridEntry);
    UpdateCartoon_PgfBase();
  }
  Update_MainMenus();
}

void SetGrafMode_17() {
  const int32_t entry = SelectedItem_ModMenus;
  if (entry < 1 || entry > int32_t(std::size(kGrafModes))) return;
  Set().Graph3D ^= uint16_t(1u << (entry - 1));
  Repaint_MenuProcs(false);
}
