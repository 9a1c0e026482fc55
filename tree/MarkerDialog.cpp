/*
 * Runs the Markers window: a "New Marker" part adds a marker at a typed time or the current time,
 * and an "Edit Marker" part steps through the markers by index, edits their text and trace number,
 * deletes them, and jumps between markers and sweeps. The markers live in MarkerProcs; this file
 * keeps only the selected index, copies of the two texts and the list values bound to dialog
 * items. Neighbour hooks supply trace names, the window-switch list, copy and paste, colours and
 * the sweep display, with do-nothing defaults apart from the trace names and the relatives.
 * InitModule resets the state; Initialize_MarkerDialog builds the window before any item is drawn.
 */
#include "tree/MarkerDialog.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "shell/ScrapUtil.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstring>

DialogRecord Dialog_MarkerDialog;

namespace {

// Item numbers run from 1; kItemCount equals the last item, so the items array has kItemCount + 1
// slots and slot 0 stays unused.
enum : int32_t {
  kNewMarker = 1,
  kNewTrace,
  kNewTraceH,
  kNewGetTime,
  kNewTime,
  kNewTimeH,
  kNewText,
  kNewTextH,
  kNextMarker,
  kPrevMarker,
  kOldTrace,
  kOldTraceH,
  kOldTime,
  kOldTimeH,
  kOldText,
  kOldMarkerIndex,
  kOldTextH,
  kDeleteMarker,
  kSweepToMarker,
  kMarkerToSweep,
  kListMarkers,
  kWindowSwitch,
  kNewMarkerH,
  kOldMarkerH,
  kItemCount = kOldMarkerH,
};

constexpr int32_t kWidth = 374;
constexpr int32_t kHeight = 168;
constexpr int32_t kLayoutVersion = 1;
constexpr int32_t kColourReset = 2;  // broadcast message of a colour reset

constexpr char kNoMarker[] = "- no marker -";
constexpr char kReadOnly[] = "Data file cannot be modified: It is \"read-only\".";

DialogRecord& D = Dialog_MarkerDialog;
DialogItemPtr items[kItemCount + 1];

// newText is the New Text field's own buffer and selectedText the Old Text field's; both keep one
// byte for the terminator.
char newText[80];
char selectedText[80];
// -1 means nothing is selected; a value equal to the number of entries is the place after the last
// marker, shown as "- no marker -".
int32_t selectedIndex = -1;
// The selected marker's own number, and the trace-list value shown for it:
// a list value the user did not change writes the own number back, so a
// number the list cannot show (solution markers, large numbers) survives an
// edit of the text.
int32_t selectedNumber = 0;
uint8_t shownTraceValue = 0;

// AddNewMarker passes the list value straight on as the new marker's number.
uint8_t newTraceValue = 0;
uint8_t oldTraceValue = 0;
uint8_t switchValue = 0;

// ShownTraces is clamped to 0..32, and Integer_Decode appends the number to "Trace ", so a value
// of 3 lists "Trace 1" to "Trace 3".
void DefaultTraceNames(DialogRecord& dialog, int32_t item) {
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  for (int32_t n = 1; n <= shown; ++n) {
    char name[16] = "Trace ";
    Integer_Decode(n, name, 0);
    AddListItem_ModDialogUt(dialog, item, name);
  }
}
void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoCopyPaste(bool, void (*)(), bool, void (*)()) {}
bool NoOptionCopy() { return false; }
void NoColours(DialogRecord&) {}
void Nothing() {}
void NoPage(double) {}
void NoSweep(TreeNode, TreeNode, TreeNode) {}
// This default refreshes the handle's relatives for the chosen node and ignores the flag.
void HandleRelatives(TreeNode node, bool) { GetRelatives_TreeTools(State_StimBase.handle, node); }

// The initializers follow the hook struct's field order, so a field added there must be added here
// at the same place.
const NeighbourHooks_MarkerDialog kDefaults{DefaultTraceNames, NoList,  NoSwitch, NoCopyPaste,
                                            NoOptionCopy,      NoColours, Nothing, Nothing,
                                            NoPage,            NoSweep,  HandleRelatives};
NeighbourHooks_MarkerDialog hooks = kDefaults;

// A null hook falls back to its default, so no call through hooks ever meets a null pointer.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

TreeHandle& Handle() { return State_StimBase.handle; }

// Leading and trailing blanks only: the blanks inside a text are its own.
void TrimBlanks(StrVar text) {
  TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
}

// The item's own text, with room for kNameLength_ModDialog - 1 characters; writing through it
// changes what the item shows at its next draw.
StrVar ItemText(int32_t item) { return StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1); }

void Redraw(int32_t item) {
  if (D.Open) UpdateItem_ModDialog(&D, item);
}

// Only changed states are drawn again.
void SetEnabled(int32_t item, bool on) {
  if (!D.Open) return;
  DialogItem& it = *D.Items[item];
  if (it.Enabled == on) return;
  it.Enabled = on;
  Redraw(item);
}

void EnableArrows() {
  SetEnabled(kPrevMarker, selectedIndex > 0);
  SetEnabled(kNextMarker, GetEntries_MarkerProcs() >= selectedIndex);
}

void SetEnabling() {
  const bool writable = Handle().writable;
  // Items kNewMarker up to kNewText make up the new-marker part in enum order, so only adding is
  // switched off for a read-only file; edit and delete items keep their state.
  for (int32_t item = kNewMarker; item <= kNewText; ++item) SetEnabled(item, writable);
  EnableArrows();
}

void RedrawSelection() {
  for (int32_t item : {kOldText, kOldTrace, kOldTime, kOldMarkerIndex}) Redraw(item);
  EnableArrows();
}

// selectedIndex is left as it is, so a later step or an edit still refers to the same place.
void ShowNoMarker() {
  Assign_Strings(selectedText, kNoMarker);
  if (D.Open) Clear_Strings(ItemText(kOldTime));
  oldTraceValue = shownTraceValue = 0;
  selectedNumber = 0;
  RedrawSelection();
}

// A closed window skips the time text but still updates the selection variables.
void ShowMarker(int32_t index, double time, int32_t number) {
  if (D.Open) ToAltDate_RealTime(time, ItemText(kOldTime), true, false);
  selectedIndex = index;
  selectedNumber = number;
  // A number outside the list shows an empty entry rather than another trace.
  oldTraceValue = number >= 0 && number < 255 ? uint8_t(number) : uint8_t(255);
  shownTraceValue = oldTraceValue;
  RedrawSelection();
}

// The index is clamped to 0..n-1: with 5 markers, 7 becomes 4 and -1 becomes 0. When the lookup
// fails, selectedIndex keeps its old value.
void Select(int32_t index) {
  const int32_t n = GetEntries_MarkerProcs();
  index = std::max(std::min(index, n - 1), 0);
  double time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  if (GetMarkerInfo_MarkerProcs(index, time, number, kind, selectedText)) {
    ShowMarker(index, time, number);
  } else {
    ShowNoMarker();
  }
}

// Shows the marker at the selected index again without moving the selection.
void ShowSelected() {
  if (selectedIndex >= 0 && selectedIndex < GetEntries_MarkerProcs())
    Select(selectedIndex);
  else
    ShowNoMarker();
}

// Used when a step or a search runs past the last marker.
void SelectPastLast() {
  selectedIndex = GetEntries_MarkerProcs();
  ShowNoMarker();
}

// --- sweeps ----------------------------------------------------------------

double SweepLength(TreeNode sweep) {
  double length = 0;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, i));
    if (std::strncmp(t.xUnit, "s", sizeof t.xUnit) != 0) continue;
    length = std::max(length, t.timeOffset + t.xStart + t.dataPoints * t.xInterval);
  }
  return length;
}

double SweepTime(TreeNode sweep) { return static_cast<const PulsedSweep*>(sweep)->time; }

// The page that shows time t of a sweep; a series without a page width has
// only its first page.
double PageOf(double t, TreeNode sweep) {
  const double width = static_cast<const PulsedSeries*>(GetParent_Tree(sweep))->pageWidth;
  const double start = SweepTime(sweep);
  if (t < start || !(width > 0)) return 1.0;
  return std::max(1.0, (t - start) / width + 0.9);
}

// Only the first series of each group is looked at.
bool SomeSeriesStartedBefore(double t) {
  const TreeNode root = Handle().pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    const TreeNode series = Get_Tree(Get_Tree(root, g), 1);
    if (series != nullptr && static_cast<const PulsedSeries*>(series)->time < t) return true;
  }
  return false;
}

// --- item actions ----------------------------------------------------------

void TrimNewText() {
  TrimBlanks(newText);
  Redraw(kNewText);
}

void TrimNewTime() {
  TrimBlanks(ItemText(kNewTime));
  Redraw(kNewTime);
}

// An empty time field means now. Text with '-' or '/' is read as a date, anything else as a time
// of day. The new marker has kind 0, the general kind. Any message, whether from the date check or
// from AddMarker_MarkerProcs, ends in an alert, even after a successful add.
void AddNewMarker() {
  const StrVar timeText = ItemText(kNewTime);
  const StrRef typed = timeText;
  double time = GetTime_RealTime();
  bool readable = true;
  if (typed.length() > 0) {
    if (Search_Strings(typed, "-", 0) >= 0 || Search_Strings(typed, "/", 0) >= 0) {
      time = FromDate_RealTime(typed);
      readable = time != 0.0;  // an unreadable date would put the marker at the start of the time scale
    } else {
      time = FromTime_RealTime(typed);
    }
  }
  int32_t index = -1;
  char message[160] = {};
  if (!readable) {
    Assign_Strings(message, "Time not readable: ");
    Concat_Strings(message, typed);
  } else if (AddMarker_MarkerProcs(0, newTraceValue, time, newText, index, message)) {
    Select(index);
  }
  if (message[0] != '\0') {
    Beep_Alert();
    OK_Alert(message);
  }
  // A typed time is cleared whether or not the marker went in, so the next add defaults to now
  // again.
  if (typed.length() > 0) {
    Clear_Strings(timeText);
    Redraw(kNewTime);
  }
}

// Without a selected sweep the field gets the current time.
void TimeFromSweep() {
  const TreeNode sweep = Handle().sweep;
  const double time = sweep != nullptr ? SweepTime(sweep) : GetTime_RealTime();
  ToAltDate_RealTime(time, ItemText(kNewTime), true, false);
  Redraw(kNewTime);
}

void PreviousMarker() { Select(selectedIndex - 1); }

// A step past the last marker goes to the place after the last rather than wrapping round.
void NextMarker() {
  if (selectedIndex + 1 < GetEntries_MarkerProcs())
    Select(selectedIndex + 1);
  else
    SelectPastLast();
}

// Both the Old Trace list and the Old Text field run this. A read-only file gets an alert and the
// fields go back to the stored marker. Only a final selection stores anything. The marker keeps
// its stored time and kind, and the stored text is read only to check that the marker still
// exists.
void EditSelected() {
  if (selectedIndex < 0) return;
  if (!Handle().writable) {
    OK_Alert(kReadOnly);
    ShowSelected();  // the fields show the marker as it stays
    return;
  }
  if (GetSelectionMode_ModDialog() != kSelectionFinal) return;
  TrimBlanks(selectedText);
  Redraw(kOldText);
  double time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  char stored[80] = {};
  if (!GetMarkerInfo_MarkerProcs(selectedIndex, time, number, kind, stored)) return;
  // Example: a marker number of 300 shows as list value 255. If the list is left at 255, 300 is
  // written back; if the user picks 2, the marker gets 2.
  const int32_t newNumber = oldTraceValue == shownTraceValue ? selectedNumber : oldTraceValue;
  if (SetMarkerInfo_MarkerProcs(selectedIndex, time, newNumber, kind, selectedText)) {
    selectedNumber = newNumber;
    shownTraceValue = oldTraceValue;
  } else {
    OK_Alert("New marker text could not be stored.");
  }
  // The last drawing is renewed after either outcome.
  hooks.drawLast();
}

// Also in a read-only data file: the marker goes from the tree in memory,
// and since such a file is never stored, nothing on the disk changes.
void DeleteSelected() {
  // After the delete, the same index shows the marker that moved up into it; after deleting the
  // last one, the clamp in Select moves back to the new last.
  DeleteMarker_MarkerProcs(selectedIndex);
  Select(selectedIndex);
}

// A sweep and a stimulation must both be selected. The search covers the sweep's start up to its
// start plus its length in seconds; without a match the selection moves past the last marker.
void SweepToMarker() {
  const TreeHandle& h = Handle();
  if (h.sweep == nullptr || h.stimulation == nullptr) return;
  const double from = SweepTime(h.sweep);
  int32_t index = -1;
  if (GetMarkerByTime_MarkerProcs(from, from + SweepLength(h.sweep), false, true, index))
    Select(index);
  else
    SelectPastLast();
}

void MarkerToSweep() {
  if (State_StimBase.acquiring) {
    WriteAlertLine_TreeHooks("Cannot change Sweep while acquiring.");
    return;
  }
  // Past the last marker nothing is selected. An index of -1 selects the first marker before the
  // lookup.
  if (selectedIndex >= GetEntries_MarkerProcs()) {
    OK_Alert("No marker selected.");
    return;
  }
  if (selectedIndex < 0) Select(0);
  double t = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  char text[80] = {};
  if (!GetMarkerInfo_MarkerProcs(selectedIndex, t, number, kind, text)) {
    OK_Alert("Marker not found.");
    return;
  }
  TreeHandle& h = Handle();
  // Walks forward from the first sweep (tree level 3) by sisters until a sweep's end reaches the
  // marker time t.
  TreeNode found = SearchFirst_Tree(h.pulsedRoot, 3);
  while (found != nullptr && SweepTime(found) + SweepLength(found) < t) found = NextSister_Tree(found);
  if (found == nullptr) {
    // When no sweep reaches t, the selection still moves: to the last sweep if any group's first
    // series started before t, otherwise to the first sweep.
    const TreeNode target = SomeSeriesStartedBefore(t) ? SearchLast_Tree(h.pulsedRoot, 3)
                                                       : SearchFirst_Tree(h.pulsedRoot, 3);
    if (target != nullptr) hooks.newSelection(target, true);
    OK_Alert("No matching sweep found.");
    return;
  }
  // The order is: wipe the display, select the sweep, set the page that holds t, then draw the
  // handle's group, series and sweep.
  hooks.wipeDisplay();
  h.displayFlag2 = false;  // the picture is gone
  hooks.newSelection(found, true);
  hooks.setPage(PageOf(t, found));
  hooks.sweepDisplay(h.group, h.series, h.sweep);
}

// A null buffer sends the list to the notebook; Copy_MarkerDialog sends the same list to a paste
// buffer.
void WriteToNotebook() { ListToNotebook_MarkerProcs(nullptr, false); }

// The chosen list value goes to the hook, which switches windows.
void SwitchWindow() { hooks.listSwitch(switchValue); }

// --- drawing ---------------------------------------------------------------

Port* PortOfDialog() { return D.Window != nullptr ? PortOf_Graphics(D.Window) : nullptr; }

// Where the top line of a part's frame runs: through the middle of its heading.
int32_t FrameLine(int32_t heading) {
  FontInfo info;
  SetFontAndGetInfo_ModDialogTools(heading, info);
  return D.Items[heading]->Rect.top + (info.ascent + info.descent) / 2;
}

// The position is worked out whenever it is drawn, so markers added from
// elsewhere show at once. It sits on the edit part's frame line, which is
// drawn again beside the text after the item cleared its rectangle.
void DrawPosition(int32_t item) {
  const StrVar text = ItemText(item);
  Clear_Strings(text);
  Integer_Decode(selectedIndex + 1, text, 0);
  Concat_Strings(text, " of ");
  Integer_Decode(GetEntries_MarkerProcs(), text, 0);
  KindDraw_ModDialogTools.TextOnly(item);
  Port* port = PortOfDialog();
  if (port == nullptr) return;
  const int32_t line = FrameLine(kOldMarkerH);
  const DialogItem& it = *D.Items[item];
  const Rect r = ToRect_ModDialogTools(it.Rect);
  if (line < r.top || line >= r.bottom) return;
  FontInfo info;
  SetFontAndGetInfo_ModDialogTools(item, info);
  const int32_t textLeft = r.left + it.TextLeft - 3;
  const int32_t textRight = r.left + it.TextLeft + TextWidth_Painter(*port, StrRef(text).view()) + 3;
  RGBForeColor_Painter(*port, RGBColor{0, 0, 0});
  if (textLeft > r.left) {
    MoveTo_Painter(*port, r.left, line);
    LineTo_Painter(*port, textLeft, line);
  }
  MoveTo_Painter(*port, std::min(textRight, r.right - 1), line);
  LineTo_Painter(*port, r.right - 1, line);
}

// The two step buttons: a framed square with a triangle pointing the way.
void DrawArrow(int32_t item, bool up) {
  Port* port = PortOfDialog();
  if (port == nullptr) return;
  const Rect r = ToRect_ModDialogTools(D.Items[item]->Rect);
  EraseRect_Painter(*port, r);
  const RGBColor ink = D.Items[item]->Enabled ? RGBColor{0, 0, 0} : RGBColor{0x8000, 0x8000, 0x8000};
  RGBForeColor_Painter(*port, ink);
  FrameRect_Painter(*port, r);
  const int32_t mid = (r.left + r.right) / 2;
  const int32_t top = r.top + 4;
  const int32_t bottom = r.bottom - 4;
  const Point upward[3] = {{mid, top - 1}, {r.left + 3, bottom}, {r.right - 3, bottom}};
  const Point downward[3] = {{r.left + 3, top}, {r.right - 3, top}, {mid, bottom + 1}};
  PaintPoly_Painter(*port, up ? upward : downward, 3);
  RGBForeColor_Painter(*port, RGBColor{0, 0, 0});
}
void DrawUpArrow(int32_t item) { DrawArrow(item, true); }
void DrawDownArrow(int32_t item) { DrawArrow(item, false); }

// The two parts of the window are framed, each with its heading set into
// the top line of its frame.
void DrawFrameHeading(int32_t item) {
  Port* port = PortOfDialog();
  if (port == nullptr) return;
  const DialogItem& it = *D.Items[item];
  const int32_t line = FrameLine(item);
  FontInfo info;
  SetFontAndGetInfo_ModDialogTools(item, info);
  const Rect r = ToRect_ModDialogTools(it.Rect);
  const std::string_view heading = StrRef(it.Text).view();
  const int32_t textLeft = r.left + 8;
  EraseRect_Painter(*port, r);
  RGBForeColor_Painter(*port, RGBColor{0, 0, 0});
  FrameRect_Painter(*port, Rect{r.left, line, r.right, r.bottom});
  EraseRect_Painter(*port, Rect{textLeft - 3, r.top, textLeft + TextWidth_Painter(*port, heading) + 3, line + 1});
  MoveTo_Painter(*port, textLeft, r.top + info.ascent);
  DrawText_Painter(*port, heading);
}

// A label wider than its button gets a smaller size of the dialog font, so
// that the rounded frame does not run through it.
void FitButtonLabels() {
  DialogState state;
  if (GetState_ModDialogTools(state, &D)) {
    Port* port = PortOfDialog();
    for (int32_t item = 1; port != nullptr && item <= kItemCount; ++item) {
      DialogItem& it = *D.Items[item];
      if (it.Kind != ItemKind::Button || it.Text[0] == '\0') continue;
      const int32_t room = it.Rect.right - it.Rect.left - 8;
      FontInfo info;
      SetFontAndGetInfo_ModDialogTools(item, info);
      if (TextWidth_Painter(*port, StrRef(it.Text).view()) <= room) continue;
      while (it.Size > 7) {
        --it.Size;
        SetFontAndGetInfo_ModDialogTools(item, info);
        if (TextWidth_Painter(*port, StrRef(it.Text).view()) <= room) break;
      }
      it.TextBase = 0;
      UpdateItemFont_ModDialogTools(item);
    }
  }
  ResetState_ModDialogTools(state);
}

// --- window ----------------------------------------------------------------

void Fill() {
  using K = ItemKind;
  struct Row {
    int32_t item;
    K kind;
    const char* name;
    bool recordable;
    const char* text;
    int32_t x, y, width, height;
  };
  static constexpr Row kRows[] = {
      {kNewMarkerH, K::Text, "NewMarkerH", false, "New Marker", 2, 71, 369, 67},
      {kNewMarker, K::Button, "NewMarker", true, "Add Marker", 4, 34, 80, 14},
      {kNewTextH, K::Text, "NewTextH", false, "Text", 100, 34, 40, 14},
      {kNewText, K::EditText, "NewText", true, "", 142, 34, 160, 14},
      {kNewTraceH, K::Text, "NewTraceH", false, "Trace", 100, 50, 40, 14},
      {kNewTrace, K::List, "NewTrace", true, "", 142, 50, 160, 14},
      {kNewTimeH, K::Text, "NewTimeH", false, "Time", 100, 66, 40, 14},
      {kNewTime, K::EditText, "NewTime", true, "", 142, 66, 160, 14},
      {kNewGetTime, K::Button, "NewGetTime", true, "From Sweep", 303, 66, 64, 14},
      {kOldMarkerH, K::Text, "OldMarkerH", false, "Edit Marker", 2, 143, 369, 67},
      {kMarkerToSweep, K::Button, "MarkerToSweep", true, "Show Sweep", 4, 106, 80, 14},
      {kSweepToMarker, K::Button, "SweepToMarker", true, "Show Marker", 4, 122, 80, 14},
      {kDeleteMarker, K::Button, "DeleteMarker", true, "Delete", 4, 138, 80, 14},
      {kOldMarkerIndex, K::Text, "OldMarkerIndex", false, "0 of 0", 142, 90, 80, 14},
      {kOldTextH, K::Text, "OldTextH", false, "Text", 100, 106, 40, 14},
      {kOldText, K::EditText, "OldText", true, "", 142, 106, 160, 14},
      {kOldTraceH, K::Text, "OldTraceH", false, "Trace", 100, 122, 40, 14},
      {kOldTrace, K::List, "OldTrace", true, "", 142, 122, 160, 14},
      {kOldTimeH, K::Text, "OldTimeH", false, "Time", 100, 138, 40, 14},
      {kOldTime, K::FramedText, "OldTime", false, "", 142, 138, 160, 14},
      {kPrevMarker, K::Button, "PrevMarker", true, "", 306, 106, 14, 14},
      {kNextMarker, K::Button, "NextMarker", true, "", 306, 138, 14, 14},
      // A negative x keeps the list off the window: there for macros and keys.
      {kWindowSwitch, K::List, "WindowSwitch", true, "", -166, 162, 160, 14},
      {kListMarkers, K::Button, "ListMarkers", true, "Write to Notebook", 200, 162, 120, 14},
  };
  // Each row carries its own item number, so the order of the table does not decide which item a
  // row fills.
  for (const Row& r : kRows)
    FillTextField_ModDialogUt(D, r.item, r.kind, StrRef::FromC(r.name), r.recordable, StrRef::FromC(r.text), r.x,
                              r.y, r.width, r.height);
}

// "Sweep" is always the first entry; the trace names from the hook follow it.
void TraceList(int32_t item) {
  CreateMenuList_ModDialogUt(D, item, "");
  AddListItem_ModDialogUt(D, item, "Sweep");
  hooks.appendTraceMenuList(D, item);
}

void Lists() {
  TraceList(kNewTrace);
  TraceList(kOldTrace);
  CreateMenuList_ModDialogUt(D, kWindowSwitch, "");
  hooks.createWindowSwitchList(D, kWindowSwitch);
}

// Runs after Initialize_ModDialog has filled the items. New Time gets no buffer of its own, so its
// text stays in the item and is read through ItemText. Both the Old Trace list and the Old Text
// field store through EditSelected.
void BindItems() {
  FillProcField_ModDialogUt(D, kNewMarker, nullptr, AddNewMarker, nullptr);
  FillProcField_ModDialogUt(D, kNewTrace, &newTraceValue, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kNewGetTime, nullptr, TimeFromSweep, nullptr);
  FillEdittextField_ModDialogUt(D, kNewTime, nullptr, 0);
  FillProcField_ModDialogUt(D, kNewTime, nullptr, TrimNewTime, nullptr);
  FillEdittextField_ModDialogUt(D, kNewText, newText, int32_t(sizeof newText) - 1);
  FillProcField_ModDialogUt(D, kNewText, newText, TrimNewText, nullptr);
  FillProcField_ModDialogUt(D, kNextMarker, nullptr, NextMarker, nullptr);
  FillProcField_ModDialogUt(D, kPrevMarker, nullptr, PreviousMarker, nullptr);
  D.Items[kPrevMarker]->DrawProc = DrawUpArrow;
  D.Items[kNextMarker]->DrawProc = DrawDownArrow;
  FillProcField_ModDialogUt(D, kOldTrace, &oldTraceValue, EditSelected, nullptr);
  FillEdittextField_ModDialogUt(D, kOldText, selectedText, int32_t(sizeof selectedText) - 1);
  FillProcField_ModDialogUt(D, kOldText, selectedText, EditSelected, nullptr);
  D.Items[kOldMarkerIndex]->DrawProc = DrawPosition;
  D.Items[kNewMarkerH]->DrawProc = DrawFrameHeading;
  D.Items[kOldMarkerH]->DrawProc = DrawFrameHeading;
  FillProcField_ModDialogUt(D, kDeleteMarker, nullptr, DeleteSelected, nullptr);
  FillProcField_ModDialogUt(D, kSweepToMarker, nullptr, SweepToMarker, nullptr);
  FillProcField_ModDialogUt(D, kMarkerToSweep, nullptr, MarkerToSweep, nullptr);
  FillProcField_ModDialogUt(D, kListMarkers, nullptr, WriteToNotebook, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchValue, SwitchWindow, nullptr);
}

// While the window is active, copy runs Copy_MarkerDialog and paste has no handler.
void Activate() { hooks.setCopyPasteProcs(true, Copy_MarkerDialog, false, nullptr); }

// Closing only hides the window; its record and state stay for the next time it is shown.
bool HideWindow(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

// Only a colour reset of an open window is acted on; every message is answered TRUE.
bool Broadcast(int32_t message) {
  if (message == kColourReset && D.Open) {
    hooks.setColors(D);
    Update_ModDialog(&D);
  }
  return true;
}

// A saved position of 0,0 counts as none and puts the window at the left edge, at the top origin.
void Place(int32_t& left, int32_t& top) {
  left = Settings_Setup.MarkerLeft;
  top = Settings_Setup.MarkerTop;
  if (left != 0 || top != 0) return;
  left = 4;
  top = TopOrigin_ModDialogTools();
}

}  // namespace

// A null field takes its default, so a caller may fill only some hooks; each call sets all the
// hooks again.
void InstallNeighbourHooks_MarkerDialog(const NeighbourHooks_MarkerDialog& h) {
  Pick(hooks.appendTraceMenuList, h.appendTraceMenuList, kDefaults.appendTraceMenuList);
  Pick(hooks.createWindowSwitchList, h.createWindowSwitchList, kDefaults.createWindowSwitchList);
  Pick(hooks.listSwitch, h.listSwitch, kDefaults.listSwitch);
  Pick(hooks.setCopyPasteProcs, h.setCopyPasteProcs, kDefaults.setCopyPasteProcs);
  Pick(hooks.optionCopyDialog, h.optionCopyDialog, kDefaults.optionCopyDialog);
  Pick(hooks.setColors, h.setColors, kDefaults.setColors);
  Pick(hooks.drawLast, h.drawLast, kDefaults.drawLast);
  Pick(hooks.wipeDisplay, h.wipeDisplay, kDefaults.wipeDisplay);
  Pick(hooks.setPage, h.setPage, kDefaults.setPage);
  Pick(hooks.sweepDisplay, h.sweepDisplay, kDefaults.sweepDisplay);
  Pick(hooks.newSelection, h.newSelection, kDefaults.newSelection);
}

// Leaves the hooks alone; only the selection, texts, list values and dialog record go back to
// their start values.
void InitModule_MarkerDialog() {
  selectedIndex = -1;
  newText[0] = '\0';
  selectedText[0] = '\0';
  selectedNumber = 0;
  newTraceValue = oldTraceValue = shownTraceValue = switchValue = 0;
  ClearRecord_ModDialogUt(D);
}

// Returns at once when the window is already open. Setup keeps the window's position and its shown
// flag. The items are bound only after Initialize_ModDialog has run Fill and Lists, and the labels
// are fitted before the enabling is set.
bool Initialize_MarkerDialog() {
  if (D.Open) return true;
  int32_t left = 0;
  int32_t top = 0;
  Place(left, top);
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Markers", "Markers", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItemCount, left, top + kHeight, kWidth, kHeight,
                                    kLayoutVersion)) {
    OK_Alert("Cannot setup Markers Dialog");
    return false;
  }
  const bool show = Settings_Setup.MarkerShow;
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, show, show, false, "Markers")) {
    OK_Alert("Cannot initialize Markers Dialog");
    return false;
  }
  BindItems();
  FitButtonLabels();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "Markers");
  SetEnabling();
  return true;
}

// With the window closed only the variables are reset; with it open, the fields are cleared and
// the first marker is selected.
void Reset_MarkerDialog() {
  selectedIndex = -1;
  newText[0] = '\0';
  selectedText[0] = '\0';
  if (!D.Open) return;
  for (int32_t item : {kNewTrace, kNewTime, kOldTrace, kOldTime}) Clear_Strings(ItemText(item));
  Select(0);
  SetEnabling();
  Update_ModDialog(&D);
}

// The entry for other modules to add a marker, so that the window's selection stays on the same
// marker.
bool AddMarker_MarkerDialog(uint8_t kind, int32_t number, double time, StrRef text, int32_t& index,
                            StrVar message) {
  if (!AddMarker_MarkerProcs(kind, number, time, text, index, message)) return false;
  // The marker shown (or the place after the last) moves down when the new
  // one goes in before it; without this an edit in the window would
  // overwrite its neighbour.
  if (selectedIndex >= 0 && index <= selectedIndex) ++selectedIndex;
  // The position text and the arrows show the new count at once.
  if (D.Open) {
    EnableArrows();
    Redraw(kOldMarkerIndex);
  }
  return true;
}

void Shutdown_MarkerDialog() { Shutdown_ModDialog(D); }

// The option-copy hook may take the copy over. Otherwise the marker list goes into the
// "Edit.Paste" text buffer, ends with an empty line and is handed to the scrap.
void Copy_MarkerDialog() {
  if (hooks.optionCopyDialog()) return;
  const TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TreeHooks("Could not create paste buffer.");
    return;
  }
  ListToNotebook_MarkerProcs(paste, false);
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}
