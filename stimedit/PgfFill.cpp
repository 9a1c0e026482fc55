/*
 * Lays out every item of the stimulus editor window in Dialog_PgfDialog and switches that window
 * between its full, condensed and cartoon views. FillDialog_PgfFill places each item at fixed
 * coordinates, sets the three item groups and installs the colour procedure;
 * FillDragFields_PgfFill then gives the numeric items their units, steps and limits.
 * StoreItemPos_PgfFill records where six items sit so that ShowViewItems_PgfFill can put them back
 * after the condensed view has moved and resized them. Items are hidden by shifting them 10000 to
 * the right and shown by shifting them back. The chosen view is kept in
 * Settings_Setup.PgfViewKind, which also sets the window size.
 */
#include "stimedit/PgfFill.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Graphics.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfItems.h"
#include "tree/RunState.h"

#include <string>

int32_t StimIDItemsOffset_PgfFill = 2;

namespace {

using K = ItemKind;
// Every helper here works on the editor's own dialog record through this alias.
DialogRecord& DF = Dialog_PgfDialog;

// Offset added to an item's left edge to hide it. A hidden item keeps its place modulo this value,
// so showing it restores the same left edge: 6 becomes 10006 and Unhidden(10006) gives 6 again.
constexpr int32_t kHide = 10000;
constexpr uint8_t kBold = 1;
// The largest single-precision float, used as the limit of drag fields that have no real bound.
constexpr double kMaxRealF = 3.402823466e38;

// The rectangles and text offsets that the full view puts back.
struct SavedPlace {
  // The rectangle and text offsets of one item, so that a resized item such as EXECUTE can be
  // returned to its full-view size.
  Rect16 rect;
  int16_t textLeft = 0, textBase = 0;
};
// Parallel to kSavedItems: saved[0] belongs to kExecute. Being static, the entries are all zero
// until StoreItemPos_PgfFill fills them.
SavedPlace saved[6];
constexpr int32_t kSavedItems[6] = {kExecute, kAutoSample, kSampleInt, kSampleIntH, kSweepNo, kSweepNoH};

// FALSE for slots that were never filled, such as the leak items while leaks are not shown. Every
// helper that touches an optional item checks this first.
bool ExistsF(int32_t item) {
  return item >= 1 && item <= DF.ItemCount && DF.Items[item]->Kind != K::NotKnown;
}

uint8_t Kind() { return ProgramKind_StimBase; }
// Program kinds 0 and 1 get mV and ms labels and the display factor 1000. Kind 2 gets the
// AutoSample button and the volt and second forms of the labels.
bool PatchKinds() { return Kind() == 0 || Kind() == 1; }
bool Echem() { return Kind() == 2; }
bool Leaks() { return Settings_Setup.ShowPgfLeaks; }
bool FilterFactorShown() { return Settings_Setup.ActiveAmpl <= 5; }

// Places an item by its left edge and its bottom edge. Every kind except Text and FramedText is
// passed with the flag after the name set.
void F(int32_t item, K kind, const std::string& name, const char* text, int32_t x, int32_t bottom, int32_t width,
       int32_t height = 14, uint8_t style = 0, uint8_t justify = 0) {
  FillItemField_ModDialogUt(DF, item, kind, StrRef(name), kind != K::Text && kind != K::FramedText, StrRef::FromC(text),
                            x, bottom, width, height, 0, 0, Settings_Setup.DialogFontSize, style, justify, false,
                            0xFFFF, 0xFFFF, 0xFFFF);
}
// Takes the four edges and turns them into the left, bottom, width and height that the fill call
// expects. The heading text is bold at offset 4, 11.
void Frame(int32_t item, const char* name, const char* text, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FillItemField_ModDialogUt(DF, item, K::FramedText, StrRef::FromC(name), false, StrRef::FromC(text), left, bottom,
                            right - left, bottom - top, 4, 11, Settings_Setup.DialogFontSize, kBold, 0, false, 0xFFFF,
                            0xFFFF, 0xFFFF);
}

// The int16_t casts wrap values past 32767. Hidden items stay below that, because their left edges
// in the fill are at most about 600 plus 10000.
void MoveRect(Rect16& r, int32_t dx, int32_t dy) {
  r.left = int16_t(r.left + dx);
  r.right = int16_t(r.right + dx);
  r.top = int16_t(r.top + dy);
  r.bottom = int16_t(r.bottom + dy);
}

// A pane also moves its page rectangle, and only when that rectangle has height. Check boxes move
// their box rectangle too, so the box stays on its label. A zero move returns early, which lets
// repeated view switches cost nothing.
void MoveItem(int32_t item, int32_t dx, int32_t dy) {
  if (!ExistsF(item) || (dx == 0 && dy == 0)) return;
  DialogItem& it = *DF.Items[item];
  MoveRect(it.Rect, dx, dy);
  if (it.Kind == K::Pane && it.PageRect.bottom != it.PageRect.top) MoveRect(it.PageRect, dx, dy);
  if (it.Kind == K::CheckBox || it.Kind == K::MultiCheck) MoveRect(it.BoxRect, dx, dy);
}

// Note the argument order: dy comes before dx.
void MoveItems_21(int32_t first, int32_t last, int32_t dy, int32_t dx) {
  for (int32_t i = first; i <= last; ++i) MoveItem(i, dx, dy);
}

// Reduces a left edge into 0 to 9999 whether it is hidden or not. The double modulo keeps the
// result non-negative for negative edges.
int32_t Unhidden(int32_t left) { return ((left % kHide) + kHide) % kHide; }

// Hiding or showing an item that is already in that state moves it by zero, so both operations can
// be repeated safely.
void SetHidden(int32_t item, bool hide) {
  if (!ExistsF(item)) return;
  DialogItem& it = *DF.Items[item];
  const int32_t left = it.Rect.left;
  const int32_t target = hide ? Unhidden(left) + kHide : Unhidden(left);
  MoveItem(item, target - left, 0);
}

// Fills segment column c, from 1 to 6. Its left edge is 98 + 66 * (c - 1), so column 1 starts at
// 98 and column 6 at 428. The last column gets a 20-wide head and a 14-wide Store list at x + 22,
// keeping it inside the segments frame. The rows at 250 to 348 line up with the row labels placed
// at 236 + 14 * r.
void SegmentColumn(int32_t c) {
  const int32_t b = SegBase_PgfFill(c);
  const int32_t x = 98 + 66 * (c - 1);
  const std::string n = std::to_string(c);
  const bool last = c == 6;
  F(b + kSegHead, K::Text, "SegH" + n, n.c_str(), x, 236, last ? 20 : 40, 14, kBold, 1);
  F(b + kSegStore, K::List, "Store" + n, "---", x + (last ? 22 : 42), 236, last ? 14 : 22);
  F(b + kSegClass, K::List, "Class" + n, "---", x, 250, 64);
  F(b + kSegVtype, K::List, "Vtype" + n, "", x, 264, 20);
  F(b + kSegAmpl, K::Drag, "Ampl" + n, "---", x + 21, 264, 43, 14, 0, 1);
  F(b + kSegTtype, K::List, "Ttype" + n, "", x, 278, 20);
  F(b + kSegDur, K::Drag, "Dur" + n, "---", x + 21, 278, 43, 14, 0, 1);
  F(b + kSegVmode, K::List, "Vmode" + n, "---", x, 292, 64);
  F(b + kSegVfact, K::Drag, "Vfact" + n, "", x, 306, 32, 14, 0, 1);
  F(b + kSegVinc, K::Drag, "Vinc" + n, "---", x + 32, 306, 32, 14, 0, 1);
  F(b + kSegTmode, K::List, "Tmode" + n, "---", x, 320, 64);
  F(b + kSegTfact, K::Drag, "Tfact" + n, "", x, 334, 32, 14, 0, 1);
  F(b + kSegTinc, K::Drag, "Tinc" + n, "---", x + 32, 334, 32, 14, 0, 1);
  F(b + kSegScanRate, K::Drag, "ScanRate" + n, "", x, 348, 64, 14, 0, 1);
}

// Fills channel row r, from 1 to 4, at bottom 172 + 14 * (r - 1), so row 4 ends at 214, just above
// the channel backgrounds' bottom of 217. The LeakOn and LMode items exist only while leaks are
// shown.
void ChannelRow(int32_t r) {
  const int32_t b = ChanBase_PgfFill(r);
  const int32_t y = 172 + 14 * (r - 1);
  const std::string n = std::to_string(r);
  const std::string c = "Chan" + n;
  F(b + kChSwitch, K::Switch, c, c.c_str(), 34, y, 36, 13, kBold);
  F(b + kChDA, K::List, c + "DA", "", 72, y, 54, 13);
  F(b + kChDAUnit, K::EditText, c + "DAUnit", "", 128, y, 30, 13, 0, 1);
  F(b + kChStimID, K::List, c + "StimID", "", 160, y, 96, 13);
  if (Leaks()) F(b + kChLeakOn, K::CheckBox, c + "LeakOn", "", 258, y, 30, 13);
  F(b + kChAD, K::List, c + "AD", "", 292, y, 56, 13);
  F(b + kChY, K::EditText, c + "Y", "", 350, y, 30, 13, 0, 1);
  F(b + kChLink, K::Drag, c + "Dac", "", 382, y, 28, 13, 0, 1);
  F(b + kChComp, K::Drag, c + "Comp", "", 412, y, 30, 13, 0, 1);
  F(b + kChCompM, K::List, c + "CompM", "", 442, y, 10, 13);
  F(b + kChPts, K::FramedNumber, c + "Pts", "", 454, y, 48, 13, 0, 1);
  F(b + kChStore, K::CheckBox, c + "Store", "", 504, y, 30, 13, 0, 1);
  F(b + kChZero, K::Drag, c + "Zero", "", 536, y, 30, 13, 0, 1);
  if (Leaks()) F(b + kChLMode, K::List, c + "LMode", "", 568, y, 32, 13);
  // Check boxes are pushed right inside their cells, Store by 8 and LeakOn by 6. LeakOn may be
  // unfilled, hence the check.
  for (int32_t off : {kChStore, kChLeakOn}) {
    if (!ExistsF(b + off)) continue;
    DialogItem& box = *DF.Items[b + off];
    MoveRect(box.BoxRect, off == kChStore ? 8 : 6, 0);
  }
}

}  // namespace

// Cartoon view (1) is 345 by 130. Condensed view (2) is 604 by 286. Any other value gives the full
// view at 604 by 531.
int32_t DialogWidth_PgfFill() { return Settings_Setup.PgfViewKind == 1 ? 345 : 604; }
int32_t DialogHeight_PgfFill() {
  switch (Settings_Setup.PgfViewKind) {
    case 1: return 130;
    case 2: return 286;
    default: return 531;
  }
}

// Item numbers are fixed by the k constants, and the group ranges set at the end must match the
// ranges that ShowViewItems_PgfFill hides and shows.
void FillDialog_PgfFill() {
  // 1. View tabs.
  F(kFullView, K::Pane, "FullView", "Full View", 2, 17, 115);
  F(kCondensedView, K::Pane, "CondensedView", "Condensed View", 114, 17, 115);
  F(kCartoonView, K::Pane, "CartoonView", "Cartoon View", 226, 17, 115);
  // The view tabs share one text offset so their captions sit alike.
  for (int32_t i = kFullView; i <= kCartoonView; ++i) {
    DF.Items[i]->TextLeft = 20;
    DF.Items[i]->TextBase = 11;
  }
  // 2. Pool buttons.
  for (int32_t k = 0; k <= 5; ++k) {
    // Pool buttons k = 0 to 5 are 90 apart starting at 51. Each has a right-justified label item
    // just after it and 20 to its left.
    const int32_t x = 51 + 90 * k;
    F(SeqButton_PgfFill(k), K::Switch, "Seq" + std::to_string(k), "", x, 35, 71);
    F(SeqButton_PgfFill(k) + 1, K::Text, "Seq" + std::to_string(k) + "H", "", x - 20, 35, 19, 14, 0, 1);
  }
  F(kBeginSeq, K::Button, "BeginSeq", "", 4, 33, 12, 12);
  F(kLeftSeq, K::Button, "LeftSeq", "", 18, 33, 12, 12);
  F(kRightSeq, K::Button, "RightSeq", "", 575, 33, 12, 12);
  F(kEndSeq, K::Button, "EndSeq", "", 589, 33, 12, 12);
  // 3. Pool and sequence bar.
  Frame(kPoolFrame, "Pool", "Pool", 2, 38, 189, 57);
  F(kLoad, K::Button, "Load", "LOAD", 36, 55, 48, 14, kBold);
  F(kMerge, K::Button, "Merge", "MERGE", 86, 55, 50, 14, kBold);
  F(kSave, K::Button, "Save", "SAVE", 138, 55, 48, 14, kBold);
  Frame(kSequenceFrame, "Sequence", "Name", 193, 38, 601, 57);
  F(kEntry, K::EditText, "Entry", "", 236, 55, 87, 14, 0, 1);
  F(kNew, K::Button, "New", "NEW", 328, 55, 50, 14, kBold);
  F(kCopy, K::Button, "Copy", "COPY", 382, 55, 50, 14, kBold);
  F(kMove, K::Button, "Move", "MOVE", 436, 55, 50, 14, kBold);
  F(kDelete, K::Button, "Delete", "DELETE", 490, 55, 54, 14, kBold);
  F(kList, K::Button, "List", "LIST", 548, 55, 50, 14, kBold);
  // 4. Mode row.
  F(kInteractiveMode, K::RadioButton, "InteractiveMode", "Interactive Mode", 2, 76, 104, 15);
  F(kGapFree, K::RadioButton, "GapFree", "Gap Free Mode", 106, 76, 100, 15);
  // Both radios show the sequence's gap-free option: "Interactive Mode" is
  // the inverted one, on while the option is off, and a click on it clears it.
  DF.Items[kInteractiveMode]->RadioValue = 1;
  // In the electrochemistry kind, AutoSample takes x = 210, so the Not Stored box moves right to
  // 289.
  if (Echem()) F(kAutoSample, K::Button, "AutoSample", "Auto Sample", 210, 76, 75, 15);
  F(kNotStored, K::FramedBool, "NotStored", "Not Stored", Echem() ? 289 : 210, 76, 75, 15);
  // 5. Timing.
  Frame(kTiming, "Timing", "Timing", 2, 79, 282, 141);
  F(kStartWait, K::List, "StartWait", "", 6, 96, 120);
  F(kSweepNoH, K::Text, "SweepNoH", "No of Sweeps", 6, 112, 83);
  F(kSweepNo, K::Drag, "SweepNo", "", 90, 112, 50, 14, 0, 1);
  F(kSweepIntH, K::Text, "SweepIntH", "Sweep Interval", 6, 126, 83);
  F(kSweepInt, K::Drag, "SweepInt", "", 90, 126, 58, 14, 0, 1);
  F(kSampleIntH, K::Text, "SampleIntH", "Sample Interval", 6, 140, 83);
  F(kSampleInt, K::Drag, "SampleInt", "", 90, 140, 108, 14, 0, 1);
  F(kExtTrigger, K::List, "ExtTrigger", "", 150, 96, 128);
  F(kScanRate, K::List, "ScanRate", "", 150, 110, 128);
  F(kStartSegH, K::FramedText, "StartSegH", "StartSeg", 198, 124, 56);
  F(kStartSeg, K::Drag, "StartSeg", "", 254, 124, 26, 14, 0, 1);
  F(kStartTimeH, K::FramedText, "StartTimeH", "StartTime", 198, 138, 56);
  F(kStartTime, K::Drag, "StartTime", "", 254, 138, 26, 14, 0, 1);
  // 6. Commands.
  F(kPhotometry, K::Button, "Photometry", "Photometry", 294, 75, 70, 14, kBold);
  F(kImaging, K::Button, "Imaging", "Imaging", 294, 75, 70, 14, kBold);
  F(kChecking, K::Switch, "Checking", "Checking", 370, 75, 70, 14, kBold);
  F(kSineWave, K::Button, "SineWave", "Sine Wave", 446, 75, 75, 14, kBold);
  F(kChirpWave, K::Button, "ChirpWave", "Chirp Wave", 524, 75, 76, 14, kBold);
  F(kSquareWave, K::Button, "SquareWave", "Square Wave", 446, 93, 75, 14, kBold);
  F(kExecute, K::Button, "Execute", "EXECUTE", 515, 93, 85, 14, kBold);
  // 7. Sweep length.
  Frame(kSwpLength, "SwpLength", "Sweep Length", 300, 97, 602, 141);
  // The three sweep-length rows each hold a heading, a time and a second figure, 14 apart from
  // bottom 112. The second figure is a byte count for the Stored row.
  const struct { int32_t head, time, points; const char *name, *text, *timeName, *pointName; } rows[] = {
      {kTotalSwpH, kTotSwpTime, kTotSwpPoint, "TotalSwpH", "Total", "TotSwpTime", "TotSwpPoint"},
      {kStoredSwpH, kStoredSwpTime, kStoredSwpBytes, "StoredSwpH", "Stored", "StoredSwpTime", "StoredSwpBytes"},
      {kStimChnH, kStimChnTime, kStimChnPoint, "StimChnH", "Stimulus", "StimChnTime", "StimChnPoint"}};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t y = 112 + 14 * i;
    F(rows[i].head, K::Text, rows[i].name, rows[i].text, 304, y, 60);
    F(rows[i].time, K::FramedNumber, rows[i].timeName, "", 366, y, 110, 14, 0, 1);
    F(rows[i].points, K::FramedNumber, rows[i].pointName, "", 480, y, 118, 14, 0, 1);
  }
  // 8. Channel table.
  F(kDacChanBack, K::FramedText, "DacChanBack", "", 4, 217, 286, 73);
  F(kAdcChanBack, K::FramedText, "AdcChanBack", "", 288, 217, 314, 73);
  F(kSetChan, K::Drag, "SetChan", "", 6, 158, 26, 14, 0, 1);
  F(kPageUpChan, K::Button, "PageUpChan", "", 6, 172, 12, 12);
  F(kUpChan, K::Button, "UpChan", "", 20, 172, 12, 12);
  F(kDownChan, K::Button, "DownChan", "", 6, 186, 12, 12);
  F(kPageDownChan, K::Button, "PageDownChan", "", 20, 186, 12, 12);
  // Column headings share the offsets of the channel row items. They are placed at item 221 +
  // offset, all at bottom 158, with only the Leak heading left-justified.
  const struct { int32_t offset; const char *name, *text; int32_t x, w; uint8_t style; } heads[] = {
      {kChDA, "ChanDA", "DA", 72, 54, kBold},          {kChDAUnit, "ChanDAUnit", "Unit", 128, 30, 0},
      {kChStimID, "ChanStimID", "Stimulus -> DA", 160, 96, 0}, {kChLeakOn, "ChanLeakOn", "Leak", 258, 30, 0},
      {kChAD, "ChanAD", "AD", 292, 56, kBold},         {kChY, "ChanY", "Unit", 350, 30, 0},
      {kChLink, "Link", "Link", 382, 28, 0},           {kChComp, "ChanCompr", "Compr.", 412, 40, 0},
      {kChPts, "ChanPts", "Points", 454, 48, 0},       {kChStore, "ChanStore", "Store", 504, 30, 0},
      {kChZero, "ChanZero", "Zero", 536, 30, 0},       {kChLMode, "ChanLMode", "Leak", 568, 32, 0}};
  for (const auto& h : heads) {
    if (!Leaks() && (h.offset == kChLeakOn || h.offset == kChLMode)) continue;
    F(221 + h.offset, K::Text, h.name, h.text, h.x, 158, h.w, 13, h.style, h.offset == kChLeakOn ? 0 : 1);
  }
  for (int32_t r = 1; r <= 4; ++r) ChannelRow(r);
  // 9. Segments.
  Frame(kSegmentsH, "SegmentsH", "Segments", 2, 220, 498, 355);
  // The patch kinds label voltages and times in mV and ms, matching the factor 1000 given to the
  // same fields in FillDragFields_PgfFill.
  const bool patch = PatchKinds();
  const char* labels[8] = {"Segment Class", patch ? "Voltage [mV]" : "Voltage [V]",
                           patch ? "Duration [ms]" : "Duration [s]", "V-incr. Mode",
                           patch ? "V-fact./incr. [mV]" : "V-fact./incr. [V]", "t-incr. Mode",
                           patch ? "t-fact./incr. [ms]" : "t-fact./incr.", "Scan Rate [V/s]"};
  // Label r sits at bottom 236 + 14 * r, on the same row as the items of segment row r.
  for (int32_t r = 1; r <= 8; ++r)
    F(SegRow_PgfFill(r), K::Text, "SegRow" + std::to_string(r), labels[r - 1], 4, 236 + 14 * r, 94);
  for (int32_t c = 1; c <= 6; ++c) SegmentColumn(c);
  F(kBeginSeg, K::Button, "BeginSeg", "", 70, 234, 12, 12);
  F(kLeftSeg, K::Button, "LeftSeg", "", 84, 234, 12, 12);
  F(kRightSeg, K::Button, "RightSeg", "", 468, 234, 12, 12);
  F(kEndSeg, K::Button, "EndSeg", "", 482, 234, 12, 12);
  // 10. Miscellaneous.
  Frame(kMiskH, "MiskH", "", 501, 220, 602, 355);
  F(kOwnTime, K::List, "OwnTime", "", 504, 236, 95);
  F(kCondBreakH, K::List, "CondBreakH", "", 504, 250, 50);
  F(kCondBreak, K::Drag, "CondBreak", "", 556, 250, 43, 14, 0, 1);
  // Program kind 3 gets no amplifier-mode list.
  if (Kind() != 3) F(kAmplMode, K::List, "AmplMode", "", 504, 264, 95);
  // Without the filter-factor items, the analysis and Rel-seg rows below move up by 16.
  const int32_t up = FilterFactorShown() ? 0 : -16;
  if (FilterFactorShown()) {
    F(kFiltFactorH, K::Text, "FiltFactorH", "Filter Factor", 504, 278, 95, 14, 0, 1);
    F(kFiltFactor, K::Drag, "FiltFactor", "", 504, 292, 95, 14, 0, 1);
  }
  F(kAnalNameH, K::Text, "AnalNameH", "Analysis:          ", 504, 306 + up, 60, 14, 0, 1);
  F(kAnalEdit, K::Button, "AnalEdit", "Edit", 566, 306 + up, 33);
  F(kAnalName, K::EditText, "AnalName", "", 504, 320 + up, 95, 14, 0, 1);
  F(kRelXSegH, K::Text, "RelXSegH", "Rel X-seg", 504, 334 + up, 50);
  F(kRelXSeg, K::Drag, "RelXSeg", "", 556, 334 + up, 43, 14, 0, 1);
  F(kRelYSegH, K::Text, "RelYSegH", "Rel Y-seg", 504, 348 + up, 50);
  F(kRelYSeg, K::Drag, "RelYSeg", "", 556, 348 + up, 43, 14, 0, 1);
  // 11. Picture.
  F(kPictMode, K::List, "PictMode", "", 6, 371, 166, 12);
  F(kDacDelayH, K::Text, "DacDelayH", "Delay: DA", 175, 371, 55, 12);
  F(kDacDelay, K::FramedNumber, "DacDelay", "", 230, 371, 48, 12, 0, 1);
  F(kAdcDelayH, K::Text, "AdcDelayH", "AD", 279, 371, 19, 12);
  F(kAdcDelay, K::FramedNumber, "AdcDelay", "", 299, 371, 40, 12, 0, 1);
  F(kPicture, K::GWindow, "PgfWindow", "", 6, 479, 333, 105);
  // 12. Holding.
  Frame(kVholdH, "VholdH", Kind() >= 2 ? "E-initial [V]  (display)" : "V-membrane [mV]  (display)", 343, 358, 602,
        395);
  F(kVmemb, K::Drag, "Vmemb", "", 350, 390, 80, 14, 0, 1);
  F(kHoldLastSeg, K::CheckBox, "HoldLastSeg", "Set Last Seg. Amplitude", 440, 390, 158);
  // The AutoRange list appears only in the electrochemistry kind, and only when slow acquisition
  // is allowed.
  if (Echem() && State_StimBase.allowSlowAq) F(kAutoRange, K::List, "AutoRange", "", 346, 413, 120, 12);
  // 13. Leaks.
  if (Leaks()) {
    Frame(kLeakH, "LeakH", "Leak Pulses", 343, 398, 602, 479);
    F(kLeakMax, K::Text, "LeakMax", "", 346, 414, 168);
    F(kLeakNoH, K::Text, "LeakNoH", "No of Leaks", 346, 428, 82);
    F(kLeakNo, K::Drag, "LeakNo", "", 430, 428, 42, 14, 0, 1);
    F(kLeakDelayH, K::Text, "LeakDelayH", "Leak Delay", 346, 442, 82);
    F(kLeakDelay, K::Drag, "LeakDelay", "", 430, 442, 42, 14, 0, 1);
    F(kLeakSizeH, K::Text, "LeakSizeH", "Leak Size", 346, 456, 82);
    F(kLeakSize, K::Drag, "LeakSize", "", 430, 456, 42, 14, 0, 1);
    F(kLeakHoldH, K::Text, "LeakHoldH", PatchKinds() ? "Leak Hold [mV]" : "Leak Hold", 346, 470, 82);
    F(kLeakHold, K::Drag, "LeakHold", "", 430, 470, 42, 14, 0, 1);
    // The leak compensation list is filled only for amplifier kind 3.
    if (State_StimBase.amplifierKind == 3) F(kLeakComp, K::List, "LeakComp", "", 518, 414, 80);
    F(kLeakAlt, K::Switch, "LeakAlt", "Leak Alternate", 474, 428, 124);
    F(kAltLeakAlt, K::Switch, "AltLeakAlt", "Alt.Leak Average", 474, 442, 124);
    F(kRelLeakHold, K::List, "RelLeakHold", "", 474, 458, 124);
  }
  // 14. Parameters.
  for (int32_t e = 0; e <= 9; ++e) {
    // Parameters 0 to 9 are 59 apart starting at 6, so parameter 9 starts at 537. Each has an
    // editable name field at item Param + 1 above its value item.
    const int32_t x = 6 + 59 * e;
    F(Param_PgfFill(e) + 1, K::EditText, "p" + std::to_string(e) + "H", ("p" + std::to_string(e)).c_str(), x, 495, 57,
      12, 0, 1);
    F(Param_PgfFill(e), K::Drag, "p" + std::to_string(e), "", x, 509, 57, 14, 0, 1);
    // Parameter values can be typed but not dragged.
    DF.Items[Param_PgfFill(e)]->NoDrag = true;
  }
  // 15. Bottom row.
  F(kTracesH, K::Text, "TracesH", "Traces", 6, 527, 40);
  F(kTraces, K::FramedNumber, "Traces", "", 48, 527, 50, 14, 0, 1);
  F(kWindowSwitch, K::List, "WindowSwitch", "", -298, 527, 140);
  // Groups: everything, the condensed view, the picture.
  SetGroupRange_ModDialogUt(DF, 1, 5, 306);
  SetGroupRange_ModDialogUt(DF, 2, 5, 20);
  SetGroupRange_ModDialogUt(DF, 2, 33, 134);
  SetGroupRange_ModDialogUt(DF, 2, 147, 149);
  SetGroupRange_ModDialogUt(DF, 3, 4, 4);
  for (int32_t g = 1; g <= 3; ++g) SetGroupOwner_ModDialogUt(DF, g, g);
  SetColors_DialogUt(&DF, CustomColors_PgfFill);
  // Called last, once every item the scan rates touch has been filled.
  AddaptScanRate_PgfItems(false, false);
}

void CustomColors_PgfFill() {
  // The setup's background colour is given to the frames, the start headings and the picture.
  const RGBColor back{Settings_Setup.BackRGB.red, Settings_Setup.BackRGB.green, Settings_Setup.BackRGB.blue};
  for (int32_t item : {kVholdH, kLeakH, kMiskH, kPoolFrame, kSequenceFrame, kTiming, kSegmentsH, kSwpLength,
                       kStartSegH, kStartTimeH, kPicture})
    if (ExistsF(item)) DF.Items[item]->BackColor = back;
  // The active pool button and channel must stand out: where the switch
  // colours give an "on" colour no darker than "off", it is drawn inverted.
  for (int32_t item = 1; item <= DF.ItemCount; ++item) {
    DialogItem& it = *DF.Items[item];
    if (it.Kind != K::Switch) continue;
    // When the highlight and the background fall on the same side of the darkness threshold, the
    // highlight becomes white on a dark background and black on a light one. A dark grey "on" over
    // a black "off" would thus become white.
    if (ColorLessThanThreshold_Graphics(it.HiliteColor) == ColorLessThanThreshold_Graphics(it.BackColor))
      it.HiliteColor = ColorLessThanThreshold_Graphics(it.BackColor) ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
  }
}

// The arguments after the item are unit, format, value type, width, digits, step, minimum,
// maximum, factor, a relative flag and a final value that defaults to 0. Fields that are not
// filled, such as filter factor or the leak items, must be skipped.
void FillDragFields_PgfFill() {
  using VT = ItemValueType;
  const bool patch = PatchKinds();
  auto drag = [](int32_t item, const char* unit, uint8_t format, VT type, int32_t width, int32_t digits, double step,
                 double min, double max, double factor, bool relative, uint8_t zero = 0) {
    FillDragField_ModDialogUt(DF, item, StrRef::FromC(unit), format, type, width, digits, step, min, max, factor,
                              relative, zero);
  };
  drag(kSweepNo, "", 0, VT::Int32, 5, 0, 1, 1, 32767, 1, false);
  drag(kSweepInt, " s", 3, VT::Double, 9, 6, 0.01, 0, 3600, 1, true);
  drag(kSampleInt, " s", 3, VT::Double, 9, 6, 5e-6, 5e-6, 1, 1, true);
  drag(kStartSeg, "", 0, VT::Int32, 4, 0, 1, 0, 2147483647, 1, false, 1);
  // The patch kinds show the start time with factor 1000, matching the ms labelling of their
  // times.
  drag(kStartTime, "", patch ? 1 : 3, VT::Double, 9, patch ? 2 : 7, 5e-6, 0, State_StimBase.maxSamplePoints,
       patch ? 1000 : 1, true);
  for (int32_t item : {kTotSwpTime, kStoredSwpTime, kStimChnTime}) drag(item, " s", 3, VT::Double, 9, 7, 0, 0, 99999, 1, false);
  for (int32_t item : {kTotSwpPoint, kStimChnPoint}) drag(item, " pts", 0, VT::Int32, 5, 0, 1, 1, 99999, 1, false);
  drag(kStoredSwpBytes, " bytes", 0, VT::Int32, 5, 0, 1, 1, 99999, 1, false);
  // The channel selector is limited to 1 to 32.
  drag(kSetChan, "", 0, VT::Int32, 0, 0, 1, 1, 32, 1, false);
  drag(kTraces, "", 0, VT::Int32, 5, 0, 1, 1, 99999, 1, false);
  // The integer items are held to the int32 range: a larger limit would let
  // a typed value wrap round in the record.
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    drag(b + kChLink, "", 0, VT::Int32, 4, 0, 1, 1, 128, 1, false);
    drag(b + kChComp, "", 0, VT::Int32, 4, 0, 1, 1, 2147483647, 1, false);
    drag(b + kChPts, "", 0, VT::Int32, 5, 0, 1, 1, 2147483647, 1, false);
    drag(b + kChZero, "", 0, VT::Int32, 4, 0, 1, 0, 2147483647, 1, false, 1);
  }
  // The segment fields are set for all six columns. Amplitude and V-increment are limited to -10
  // to 10 with factor 1000.
  for (int32_t c = 1; c <= 6; ++c) {
    const int32_t b = SegBase_PgfFill(c);
    drag(b + kSegAmpl, "", 1, VT::Double, 9, 0, 0.001, -10, 10, 1000, true);
    drag(b + kSegVinc, "", 1, VT::Double, 9, 0, 0.001, -10, 10, 1000, true);
    drag(b + kSegVfact, "", 1, VT::Double, 9, 2, 0.001, -10, 10, 1, true);
    // The t-factor has a floor of 0.01.
    drag(b + kSegTfact, "", 1, VT::Double, 9, 2, 0.001, 0.01, 10, 1, true);
    drag(b + kSegScanRate, "", 3, VT::Double, 9, 7, 0, -kMaxRealF, kMaxRealF, 1, true);
    drag(b + kSegDur, "", patch ? 1 : 3, VT::Double, 9, patch ? 2 : 7, 5e-6, 0, 100000, patch ? 1000 : 1, true);
    drag(b + kSegTinc, "", patch ? 1 : 3, VT::Double, 9, patch ? 2 : 7, 0, -kMaxRealF, kMaxRealF, patch ? 1000 : 1, true);
  }
  if (ExistsF(kFiltFactor)) drag(kFiltFactor, "", 1, VT::Double, 8, 1, 0.5, 0, 1000, 1, true, 1);
  drag(kCondBreak, "", 3, VT::Double, 7, 6, 0, -kMaxRealF, kMaxRealF, 1, true, 1);
  drag(kRelXSeg, "", 0, VT::Int32, 4, 0, 1, 1, 2147483647, 1, false);
  drag(kRelYSeg, "", 0, VT::Int32, 4, 0, 1, 1, 2147483647, 1, false);
  drag(kDacDelay, " s", 3, VT::Double, 7, 6, 0, -kMaxRealF, kMaxRealF, 1, false);
  drag(kAdcDelay, " s", 3, VT::Double, 7, 6, 0, -kMaxRealF, kMaxRealF, 1, false);
  for (int32_t e = 0; e <= 9; ++e) drag(Param_PgfFill(e), "", 3, VT::Double, 9, 8, 0, -kMaxRealF, kMaxRealF, 1, true);
  // The holding value uses factor 1000 only for the patch kinds, as its frame label switches
  // between mV and V.
  drag(kVmemb, "", patch ? 1 : 3, VT::Double, 9, 0, 0.001, -10, 10, patch ? 1000 : 1, false);
  if (Leaks()) {
    drag(kLeakHold, "", 1, VT::Double, 9, 0, 0.001, -10, 10, patch ? 1000 : 1, false);
    drag(kLeakNo, "", 0, VT::Int32, 4, 0, 1, 0, 32767, 1, false);
    drag(kLeakDelay, " s", 3, VT::Double, 9, 6, 0.01, -100, 100, 1, true);
    drag(kLeakSize, "", 1, VT::Double, 8, 3, 0.05, -2, 2, 1, true);
  }
}

// Must run while the six items are in their full-view places and not hidden. ShowViewItems_PgfFill
// puts exactly these rectangles back, hidden offset included.
void StoreItemPos_PgfFill() {
  for (int32_t i = 0; i < 6; ++i) {
    if (!ExistsF(kSavedItems[i])) continue;
    const DialogItem& it = *DF.Items[kSavedItems[i]];
    saved[i] = {it.Rect, it.TextLeft, it.TextBase};
  }
}

// Both ranges are inclusive. Items that do not exist are skipped inside SetHidden.
void HideItems_PgfFill(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) SetHidden(i, true);
}
void ShowItems_PgfFill(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) SetHidden(i, false);
}
// Any left edge of 5000 or more counts as hidden.
bool ItemHidden_PgfFill(int32_t item) { return ExistsF(item) && DF.Items[item]->Rect.left >= kHide / 2; }

// Works only once the items exist. The full argument is recomputed: cartoon wins over condensed,
// and full is on only when neither is set, so (TRUE, TRUE, TRUE) gives the cartoon view.
void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool resize) {
  if (!DF.Open && DF.Items == nullptr) return;
  if (cartoon) condensed = false;
  full = !cartoon && !condensed;
  // Stored before resizing, because DialogWidth_PgfFill and DialogHeight_PgfFill read it.
  Settings_Setup.PgfViewKind = int8_t(cartoon ? 1 : condensed ? 2 : 0);
  for (int32_t i = kFullView; i <= kCartoonView; ++i) {
    const bool on = (i == kFullView && full) || (i == kCondensedView && condensed) || (i == kCartoonView && cartoon);
    // The chosen tab is bold, and its own value byte is set to 1 while the other tabs get 0.
    DF.Items[i]->Style = on ? kBold : 0;
    *static_cast<uint8_t*>(static_cast<void*>(DF.Items[i]->OwnValue)) = on ? 1 : 0;
  }
  DialogItem& picture = *DF.Items[kPicture];
  // Kept so that the picture's child window is rebuilt only when the picture has really moved.
  const Rect16 before = picture.Rect;
  auto restore = [](int32_t i) {
    if (!ExistsF(kSavedItems[i])) return;
    DialogItem& it = *DF.Items[kSavedItems[i]];
    it.Rect = saved[i].rect;
    it.TextLeft = saved[i].textLeft;
    it.TextBase = saved[i].textBase;
  };
  // The picture-mode list's left edge without the hide offset, used as the picture's left edge in
  // both the full and condensed views.
  const int32_t pictLeft = Unhidden(DF.Items[kPictMode]->Rect.left);
  if (full) {
    // All of 5 to 306 are shown first, then the six items take back their saved full-view
    // rectangles.
    ShowItems_PgfFill(5, 306);
    for (int32_t i = 0; i < 6; ++i) restore(i);
    // Brings the segments frame to 3 below the channel backgrounds. At the fill's coordinates the
    // backgrounds end at 217 and the frame begins at 220, so dy is 0. After the condensed view it
    // undoes that view's upward shift.
    const int32_t dy = DF.Items[kDacChanBack]->Rect.bottom + 3 - DF.Items[kSegmentsH]->Rect.top;
    MoveItems_21(33, 134, dy, 0);
    MoveItems_21(147, 149, dy, 0);
    // The picture goes back under the picture-mode list, 3 below its bottom.
    MoveItem(kPicture, pictLeft - picture.Rect.left, DF.Items[kPictMode]->Rect.bottom + 3 - picture.Rect.top);
  } else if (condensed) {
    // Everything is hidden, then the pool and sequence bar (5 to 20) and the segment block (33 to
    // 134, 147 to 149) are shown again.
    HideItems_PgfFill(5, 306);
    ShowItems_PgfFill(5, 20);
    ShowItems_PgfFill(33, 134);
    ShowItems_PgfFill(147, 149);
    // Lifts the segments frame to the pool frame's top. From the fill's coordinates that is 38 -
    // 220, a dy of -182.
    const int32_t dy = DF.Items[kPoolFrame]->Rect.top - DF.Items[kSegmentsH]->Rect.top;
    MoveItems_21(33, 134, dy, 0);
    MoveItems_21(147, 149, dy, 0);
    const int32_t frameBottom = DF.Items[kSegmentsH]->Rect.bottom;
    // The picture sits 4 below the lifted segments frame.
    MoveItem(kPicture, pictLeft - picture.Rect.left, frameBottom + 4 - picture.Rect.top);
    const int32_t x = picture.Rect.right + 8;
    auto place = [](int32_t item, int32_t left, int32_t top) {
      if (!ExistsF(item)) return;
      const DialogItem& it = *DF.Items[item];
      MoveItem(item, left - it.Rect.left, top - it.Rect.top);
    };
    // Restoring first matters for two reasons. It unhides the six items, which lie outside the
    // shown ranges. It also starts placement from their full-view sizes, so the doubling of
    // EXECUTE below does not build up over repeated switches.
    for (int32_t i = 0; i < 6; ++i) restore(i);
    const int32_t rowTop = frameBottom + 12;
    // Sweep number and sample interval sit to the right of the picture, 8 apart. Their value
    // fields start just past the SweepNoH label's width.
    const int32_t labelWidth = DF.Items[kSweepNoH]->Rect.right - DF.Items[kSweepNoH]->Rect.left;
    place(kSweepNoH, x, rowTop);
    place(kSweepNo, x + labelWidth + 2, rowTop);
    const int32_t sampleTop = DF.Items[kSweepNo]->Rect.bottom + 8;
    place(kSampleIntH, x, sampleTop);
    place(kSampleInt, x + labelWidth + 2, sampleTop);
    const int32_t sampleLeft = DF.Items[kSampleInt]->Rect.left;
    const int32_t autoTop = DF.Items[kSampleInt]->Rect.bottom + 1;
    int32_t autoBottom = autoTop;
    if (ExistsF(kAutoSample)) {
      place(kAutoSample, sampleLeft, autoTop);
      autoBottom = DF.Items[kAutoSample]->Rect.bottom;
    }
    // EXECUTE is sized from its saved full-view rectangle. It is centred on the sample field's
    // left edge, then drawn at twice its width and height, with its text moved by half. An 85 by
    // 14 button thus becomes 170 by 28, with its text 42 further right.
    const int32_t executeWidth = saved[0].rect.right - saved[0].rect.left;
    const int32_t executeHeight = saved[0].rect.bottom - saved[0].rect.top;
    place(kExecute, sampleLeft - executeWidth / 2, autoBottom + 8);
    DialogItem& execute = *DF.Items[kExecute];
    execute.Rect.right = int16_t(execute.Rect.left + 2 * executeWidth);
    execute.Rect.bottom = int16_t(execute.Rect.top + 2 * executeHeight);
    execute.TextLeft = int16_t(saved[0].textLeft + executeWidth / 2);
    execute.TextBase = int16_t(saved[0].textBase + executeHeight / 2);
  } else {
    // The cartoon view hides every item of group 1 and puts the picture at left 4, 4 below the
    // tabs.
    HideItems_PgfFill(5, 306);
    const DialogItem& tab = *DF.Items[kFullView];
    MoveItem(kPicture, 4 - picture.Rect.left, tab.Rect.bottom + 4 - picture.Rect.top);
  }
  // The picture has its own item window, which has to be recreated at the new place.
  if ((picture.Rect.left != before.left || picture.Rect.top != before.top) && DF.Open)
    CreateItemWindow_ModDialogUt(DF, kPicture);
  if (resize && DF.Open) {
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&DF, top, left, height, width);
    // Keeps the window's top and left and takes the size of the chosen view.
    SetWindowPos_ModDialog(&DF, top, left, DialogHeight_PgfFill(), DialogWidth_PgfFill());
    // The items moved: what the other view drew must go.
    DoUpdate_66(&DF, true);
  }
}
