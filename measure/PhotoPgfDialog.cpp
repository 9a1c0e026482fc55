/*
 * Runs one small window with two layouts, chosen when the window is built: photometry, which edits
 * the cycle fields of one channel, and imaging, which edits the imaging parameters of the
 * camera-trigger and wavelength channels. Open picks the sequence and channel, saves the channel's
 * fields in `kept` and builds the window through Fill and Lists. Bind then ties each item to a
 * module global (`fields`, `imaging`, `adapt`, `binIndex`, `checking`). The button handlers write
 * through the pool tree and reload the globals afterwards. Current() stops every action once the
 * Pgf dialog shows another sequence, and Cancel writes `kept` back.
 */
#include "measure/PhotoPgfDialog.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "measure/MeasureWindows.h"
#include "measure/PhotoChannels.h"
#include "measure/PhotoFields.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <string>

// Set by Open and cleared by InitModuleDialog, Cancel and Shutdown but not by Done; DoCancel
// restores the kept fields only while it is set.
bool InPgfExtension_PhotometryPgf = false;

namespace photopgf {

using K = ItemKind;
using VT = ItemValueType;

// 1-based item numbers; each field's label follows all fields, and kItems is the last label (39),
// so `items` needs kItems + 1 slots.
enum Item : int32_t {
  kDone = 1, kCancel, kPrime, kCheck, kExpand, kTrunc, kCycles, kSegments, kStartWait, kWave1, kWave2, kWave3,
  kExpo1, kExpo2, kExpo3, kReadout, kCycleTime, kAdapt, kRoi, kDead, kBin, kRows, kResting,
  kCyclesH, kSegmentsH, kStartWaitH, kWave1H, kWave2H, kWave3H, kExpo1H, kExpo2H, kExpo3H, kReadoutH,
  kCycleTimeH, kRoiH, kDeadH, kBinH, kRowsH, kRestingH, kItems = kRestingH
};

constexpr int32_t kWidth = 200, kPhotometryHeight = 148, kImagingHeight = 352;
// Serves as the open upper bound of the drag fields and, negated, as the resting wavelength's
// lower bound.
constexpr double kNoLimit = 3.402823466385288e38;
// Vertical pitch of one row; Row adds it to `bottom` after placing label and field.
constexpr int32_t kRow = 18;

DialogRecord D;
DialogItemPtr items[kItems + 1];

// InitDialog does not rebuild an open window, so a later mode change keeps this layout until
// shutdown.
bool imagingWindow = false;  // the mode the window was made in
TreeNode sequence = nullptr;
// Channel() yields null while this is 0; Prime may move it to the camera-trigger channel.
int32_t channelIndex = 0;  // 1-based; the extension channel
bool readOnly = false;
double blinkTime = 0.0;
// The channel's fields as they were when the window opened; DoCancel restores four of them from
// here.
PhotoCycleFields_Photometry kept;
bool checking = false;

// What the items show: the extension channel's cycle settings (photometry)
// or the imaging parameters (imaging).
struct ImagingItems {
  ImagingParams_PhotometryPgf params;
  double deadTime = 0.0, resting = 0.0;
};

// Photometry layout: bound to the segment and cycle items and written to the channel by
// StoreFields, with `adapt` copied in first.
PhotoCycleFields_Photometry fields;
bool adapt = false;
ImagingItems imaging;
// Index into the five-entry binning list, kept within 0..4 by ReadImaging.
uint8_t binIndex = 0;

// The Zided Generator may have moved to another sequence, or deleted this
// one, while the window stayed open: its buttons then do nothing.
bool Current() { return sequence != nullptr && sequence == ShownSequence_PgfDialog(); }
// Null both when the sequence is no longer current and when no channel was chosen.
TreeNode Channel() { return Current() && channelIndex > 0 ? Child_Stim(sequence, channelIndex) : nullptr; }
bool Allowed() { return !readOnly && !State_StimBase.stimPoolReadOnly; }
// While the Pgf dialog is choosing a selection, DoSegments ignores edits.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }
bool DeviceSet() { return Settings_Setup.PhotoKind > 0; }
Tree PoolTree() { return PgfPoolTree_PgfBase; }

void Redraw(int32_t item) {
  if (D.Open && D.Visible) UpdateItem_ModDialog(&D, item);
}

// Visibility and enabling always move together, so a hidden button cannot be triggered.
void Show(int32_t item, bool visible) {
  D.Items[item]->Visible = visible;
  D.Items[item]->Enabled = visible;
}

void Define(int32_t item, K kind, const char* name, const char* text, bool recorded, int32_t x, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recorded, StrRef::FromC(text), x, bottom, width, height);
}

// One row: the label at the left, the field at the right.
void Row(int32_t item, int32_t label, K kind, const char* name, const char* text, int32_t& bottom) {
  const std::string labelName = std::string(name) + "H";
  Define(label, K::Text, labelName.c_str(), text, false, 8, bottom, 120, 15);
  Define(item, kind, name, "", kind != K::FramedNumber, 129, bottom, 61, 14);
  bottom += kRow;
}

void Fill() {
  // With Pagemir and no imaging kind the imaging layout is reduced to cycles, cycle time, start
  // wait and exposure 1; Bind detects this from kReadout's kind.
  const bool pagemir = Settings_Setup.Pagemir && Settings_Setup.ImagingKind <= 0;
  const bool full = imagingWindow && !pagemir;
  // Rows start at 20 and step by 18. Example: photometry with a device puts segments at 20, adapt
  // at 38, cycles at 56; the buttons then sit at 120 and 140 in the 148-high window.
  int32_t bottom = 20;
  // Without a photometry device the segments item stays undefined, and Bind skips it by its kind.
  if (DeviceSet()) Row(kSegments, kSegmentsH, K::Drag, "PhotoSegmentNo", "Number of Segments", bottom);
  Define(kAdapt, K::CheckBox, "PhotoAdaptMax", "Adapt to Maximal Sweep Length", true, 8, bottom, 190, 16);
  bottom += kRow;
  Row(kCycles, kCyclesH, K::Drag, "PhotoMaxCycles", "Number of Cycles", bottom);
  if (imagingWindow) {
    Row(kCycleTime, kCycleTimeH, K::Drag, "PhotoCycleTime", "Cycle Time", bottom);
    if (full) Row(kReadout, kReadoutH, K::Drag, "PhotoReadoutTime", "Readout Time", bottom);
    Row(kStartWait, kStartWaitH, K::Drag, "PhotoStartWaitTime", "Start Wait Time", bottom);
    Row(kExpo1, kExpo1H, K::Drag, "PhotoExposureTime1", "Exposure Time 1", bottom);
    if (full) {
      Row(kWave1, kWave1H, K::Drag, "PhotoWavelength1", "Wavelength 1", bottom);
      Row(kExpo2, kExpo2H, K::Drag, "PhotoExposureTime2", "Exposure Time 2", bottom);
      Row(kWave2, kWave2H, K::Drag, "PhotoWavelength2", "Wavelength 2", bottom);
      Row(kExpo3, kExpo3H, K::Drag, "PhotoExposureTime3", "Exposure Time 3", bottom);
      Row(kWave3, kWave3H, K::Drag, "PhotoWavelength3", "Wavelength 3", bottom);
      Row(kResting, kRestingH, K::FramedNumber, "Resting", "Resting Wavelength", bottom);
      Row(kDead, kDeadH, K::FramedNumber, "Deadtime", "Dead Time", bottom);
      Row(kRoi, kRoiH, K::Drag, "PhotoRoiNo", "Regions of Interest", bottom);
      Row(kRows, kRowsH, K::Drag, "PhotoRowsToRead", "Rows to Read", bottom);
      Row(kBin, kBinH, K::List, "PhotoBinIndex", "Binning", bottom);
    }
  }
  const int32_t height = imagingWindow ? kImagingHeight : kPhotometryHeight;
  const int32_t upper = height - 28, lower = height - 8;
  Define(kTrunc, K::Button, "PhotoTruncate", "Trunc", true, 8, upper, 50, 16);
  if (imagingWindow) {
    Define(kPrime, K::Button, "PhotoPrime", "Prime", true, 129, upper, 61, 16);
  } else {
    Define(kExpand, K::Button, "PhotoExpand", "Expand", true, 64, upper, 60, 16);
    Define(kCancel, K::Button, "PhotoCancel", "Cancel", true, 129, upper, 61, 16);
  }
  Define(kCheck, K::Switch, "PhotoCheck", "Checking", true, 8, lower, 100, 16);
  Define(kDone, K::Button, "PhotoDone", "Done", true, 129, lower, 61, 16);
  // In the imaging layout Cancel shares Done's place; Open shows only one of them, Done when
  // read-only and Cancel otherwise.
  if (imagingWindow) Define(kCancel, K::Button, "PhotoCancel", "Cancel", true, 129, lower, 61, 16);
  // Return (13) acts as Done and Escape (27) as Cancel.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, true, true);
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  // Only the full imaging layout has the binning list; it always gets all five labels, and
  // BinningList then disables the unused ones.
  if (!imagingWindow || D.Items[kBin]->Kind != K::List) return;
  CreateMenuList_ModDialogUt(D, kBin, "");
  for (int32_t m = 0; m < 5; ++m) AddListItem_ModDialogUt(D, kBin, StrRef::FromC(Camera_PhotometryPgf.binningLabels[m]));
}

// The labels and the count the imaging partner gave.
void BinningList() {
  if (!imagingWindow || D.Items[kBin]->Kind != K::List) return;
  // List entries are 1-based. Example: with binningModes 3, entries 4 and 5 stay listed but
  // disabled.
  for (int32_t m = 0; m < 5; ++m) {
    ChangeListText_ModDialogUt(D, kBin, m + 1, StrRef::FromC(Camera_PhotometryPgf.binningLabels[m]));
    EnableItemInList_ModDialogUt(D, kBin, m + 1, m < Camera_PhotometryPgf.binningModes);
  }
}

// Does nothing when the sequence is no longer current, there is no channel, or the window or pool
// is read-only.
void StoreFields() {
  TreeNode ch = Channel();
  if (ch == nullptr || !Allowed()) return;
  fields.adapt = adapt;
  Write_PhotoFields(fields, *AsChannel_Stim(ch));
}

void LoadFields() {
  TreeNode ch = Channel();
  // With no channel the globals fall back to default fields.
  fields = ch != nullptr ? Read_PhotoFields(*AsChannel_Stim(ch)) : PhotoCycleFields_Photometry{};
  adapt = fields.adapt;
}

void ReadImaging() {
  const ImagingReadBack_PhotometryPgf back = GetImaging_PhotometryPgf(sequence, readOnly);
  imaging.params = back.params;
  imaging.deadTime = back.deadTime;
  imaging.resting = back.resting;
  adapt = back.params.adapt;
  // Example: a stored binning of 7 shows as list index 4, and one of -1 as 0.
  binIndex = static_cast<uint8_t>(std::clamp(back.params.binning, 0, 4));
}

void Refresh() {
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// The cycle of the extension channel, for the adapt rule.
bool CycleLength(double& cycle, bool alerts) {
  TreeNode ch = Channel();
  if (ch == nullptr) return false;
  const PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const PhotoChannel_Photometry& c = model.channels[static_cast<size_t>(channelIndex - 1)];
  const int32_t start = ImagingMode_PhotometryPgf() ? 1 : 0;
  if (c.cycle.segmentsPerCycle <= 0 || static_cast<size_t>(start + c.cycle.segmentsPerCycle) > c.segments.size()) {
    if (alerts) OK_Alert("Photometry stimulus: too few segments.");
    return false;
  }
  cycle = 0.0;
  for (int32_t n = start; n < start + c.cycle.segmentsPerCycle; ++n) cycle += c.segments[static_cast<size_t>(n)].duration;
  return cycle > 0.0;
}

// "Adapt to Maximal Length" needs another output that lasts at least a cycle.
bool AllowAdapt(bool alerts) {
  if (!Current()) return false;
  int32_t outputs = 0, wavelength = 0;
  double shortest = -1.0;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    TreeNode node = Child_Stim(sequence, i);
    const StimChannelRecord& c = *AsChannel_Stim(node);
    if (c.stimOutputKind == 0) continue;
    ++outputs;
    if (c.stimFlags & Wavelength_StimFlags) ++wavelength;
    if ((c.stimFlags & (Wavelength_StimFlags | CameraTrigger_StimFlags)) == 0) {
      const double length = MaxChannelTemplateLength_StimDecode(sequence, node);
      shortest = shortest < 0.0 ? length : std::min(shortest, length);
    }
  }
  const char* reason = nullptr;
  double cycle = 0.0;
  if (outputs <= 1) {
    reason = "\"Adapt to Maximal Length\" requires more than one DA-channel.";
  } else if (outputs <= wavelength && channelIndex == 1) {
    reason = "\"Adapt to Maximal Length\" is not allowed when all DA channels are for Photometry.";
  } else if (!CycleLength(cycle, alerts)) {
    // CycleLength has already alerted when it could, so no second reason is shown.
    return false;
  } else if (shortest < 0.0 || std::trunc(shortest / cycle) < 1.0) {
    reason = "\"Adapt to Maximal Length\" not allowed because sweep is shorter than one cycle.";
  }
  if (reason == nullptr) return true;
  if (alerts) OK_Alert(StrRef::FromC(reason));
  return false;
}

void CheckAdapt(bool alerts) {
  if (adapt && !AllowAdapt(alerts)) {
    adapt = false;
    // Only the photometry layout writes at once; imaging carries `adapt` into the sequence at
    // Prime.
    if (!imagingWindow) StoreFields();
    Redraw(kAdapt);
  }
  // The cycle count can be edited unless adapt is on in an editable window.
  D.Items[kCycles]->Enabled = readOnly || !adapt;
  Redraw(kCycles);
}

// With the adapt flag the cycle count the expansion would make is shown.
void AdaptUpdate() {
  CheckAdapt(true);
  if (!adapt || !Current()) return;
  // Expands a copy read from the pool, which is never written back, just to learn the cycle count
  // the expansion would choose for the extension channel; a count of 0 or less is not shown.
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  std::string message;
  if (ExpandSequence_Photometry(model, CurrentExpandSetup_PhotometryPgf(AsStimulation_Stim(sequence)->sampleInterval, false),
                                message)) {
    const int32_t cycles = model.channels[static_cast<size_t>(channelIndex - 1)].cycle.cycles;
    if (cycles > 0) {
      if (imagingWindow) {
        imaging.params.cycles = cycles;
      } else {
        fields.cycles = cycles;
      }
      Redraw(kCycles);
    }
  }
}

void AfterExpansion() {
  if (D.Open) {
    // After a sequence change the window offers Done in place of Cancel.
    Show(kDone, true);
    Show(kCancel, false);
  }
  UpdateEverything_PgfBase(true);
  LoadFields();
  Refresh();
}

void DoSegments() {
  if (Tracking()) return;
  TreeNode ch = Channel();
  // A count above the channel's number of segments is refused, and the field shows the stored
  // count again.
  if (ch != nullptr && Count_Stim(ch) < fields.segmentsPerCycle) {
    OK_Alert("You have not defined enough segments yet!");
    fields.segmentsPerCycle = Read_PhotoFields(*AsChannel_Stim(ch)).segmentsPerCycle;
    Redraw(kSegments);
    return;
  }
  StoreFields();
}

void DoCycles() {
  // In imaging the count stays in `imaging.params` until Prime writes it.
  if (!imagingWindow) StoreFields();
}

void DoAdapt() {
  if (imagingWindow) {
    D.Items[kCycles]->Enabled = readOnly || !adapt;
    Redraw(kCycles);
    return;
  }
  StoreFields();
  if (adapt) {
    AdaptUpdate();
  } else {
    D.Items[kCycles]->Enabled = true;
    Redraw(kCycles);
  }
}

void DoBinning() { imaging.params.binning = binIndex; }

void UpdateChecks() {
  if (!D.Items[kCheck]->Visible) return;
  const bool editable = Allowed();
  // The pass flag comes from the Pgf dialog's current sequence, and it counts only when the window
  // may edit.
  const bool passed = editable && AsStimulation_Stim(GetCurrentSequence_PgfDialog())->checkPassed;
  const CheckSwitch_PhotometryPgf now = UpdateCheckSwitch_PhotometryPgf(editable, passed, CheckingEnabled_PgfBase);
  Assign_Strings(D.Items[kCheck]->Text, StrRef::FromC(now.text));
  CheckingEnabled_PgfBase = now.checkingEnabled;
  checking = now.value;
}

void DoChecking() {
  if (!Allowed()) return;
  // Switching on runs a full check whose result becomes the switch; switching off just clears the
  // shared flag.
  if (checking && Current()) {
    bool report = true;
    checking = Check_CheckStim(PoolTree(), sequence, report, true, false);
  }
  CheckingEnabled_PgfBase = checking;
  UpdateChecks();
  Redraw(kCheck);
}

bool ScanItems(int32_t item) {
  // Done and Cancel always pass. Other items are held when EditRefused_MeasureWindows refuses
  // them, and any that change the sequence's values mark the pool modified.
  if (item == kDone || item == kCancel) return false;
  if (EditRefused_MeasureWindows(readOnly)) return true;
  if (item != kCheck && item != kExpand && item != kTrunc) State_StimBase.pgfModified = true;
  return false;
}

void AfterFilterEvent(EventCode&, uint8_t&, ModifierSet&) {
  // Lets the check switch blink while checking is off; `blinkTime` keeps the blink's timing
  // between events.
  BlinkUnchecked_MeasureWindows(D, kCheck, checking, blinkTime);
}

bool HideDialog(int32_t) {
  // Closing the window acts as Done.
  HandleDone_PhotometryPgf();
  return true;
}

bool Broadcast(int32_t message) { return Broadcast_MeasureWindows(D, message); }

void Time(int32_t item, double* value) {
  // Seconds field with unit " s", steps of 0.01, no negative values and no upper bound.
  FillDragField_ModDialogUt(D, item, " s", 3, VT::Double, 8, 7, 0.01, 0.0, kNoLimit, 1, true, 0);
  FillProcField_ModDialogUt(D, item, value, nullptr, nullptr);
}

void Bind() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_PhotometryPgf, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, DoCancel_PhotometryPgf, nullptr);
  FillProcField_ModDialogUt(D, kTrunc, nullptr, DoTruncate_PhotometryPgf, nullptr);
  FillProcField_ModDialogUt(D, kCheck, &checking, DoChecking, UpdateChecks);
  D.Items[kCheck]->ValueType = VT::Boolean;
  FillProcField_ModDialogUt(D, kAdapt, &adapt, DoAdapt, nullptr);
  D.Items[kAdapt]->ValueType = VT::Boolean;
  // With an imaging kind a cycle needs at least 2 segments, else 1.
  const int32_t minSegments = Settings_Setup.ImagingKind > 0 ? 2 : 1;
  if (D.Items[kSegments]->Kind != K::NotKnown) {
    FillDragField_ModDialogUt(D, kSegments, "", 0, VT::Int32, 8, 0, 1, minSegments, 1000000, 1, false, 0);
    FillProcField_ModDialogUt(D, kSegments, &fields.segmentsPerCycle, DoSegments, nullptr);
  }
  FillDragField_ModDialogUt(D, kCycles, "", 0, VT::Int32, 8, 0, 1, 1, 1000000, 1, false, 0);
  // Photometry binds cycles to `fields` with a handler that stores at once; imaging binds them to
  // `imaging.params` with no handler.
  if (!imagingWindow) {
    FillProcField_ModDialogUt(D, kExpand, nullptr, DoExpand_PhotometryPgf, nullptr);
    FillProcField_ModDialogUt(D, kCycles, &fields.cycles, DoCycles, nullptr);
    return;
  }
  ImagingParams_PhotometryPgf& p = imaging.params;
  FillProcField_ModDialogUt(D, kPrime, nullptr, DoPrime_PhotometryPgf, nullptr);
  FillProcField_ModDialogUt(D, kCycles, &p.cycles, nullptr, nullptr);
  Time(kCycleTime, &p.cycleTime);
  Time(kStartWait, &p.startWait);
  Time(kExpo1, &p.exposure[0]);
  // The reduced imaging layout has no readout item, so binding stops after exposure 1.
  if (D.Items[kReadout]->Kind == K::NotKnown) return;
  Time(kReadout, &p.readout);
  Time(kExpo2, &p.exposure[1]);
  Time(kExpo3, &p.exposure[2]);
  Time(kDead, &imaging.deadTime);
  const int32_t waves[3] = {kWave1, kWave2, kWave3};
  for (int32_t f = 0; f < 3; ++f) {
    FillDragField_ModDialogUt(D, waves[f], "", 1, VT::Double, 8, 1, 1.0, 0.0, kNoLimit, 1, false, 0);
    FillProcField_ModDialogUt(D, waves[f], &p.wavelength[f], nullptr, nullptr);
  }
  FillDragField_ModDialogUt(D, kResting, "", 1, VT::Double, 8, 1, 1.0, -kNoLimit, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(D, kResting, &imaging.resting, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kRoi, "", 0, VT::Int32, 8, 0, 1, 0, 6, 1, false, 0);
  FillProcField_ModDialogUt(D, kRoi, &p.roiCount, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kRows, "", 0, VT::Int32, 8, 0, 1, 0, 10000, 1, false, 0);
  FillProcField_ModDialogUt(D, kRows, &p.rowsToRead, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kBin, &binIndex, DoBinning, nullptr);
  D.Items[kBin]->ValueType = VT::Byte;
  // ROI count and rows to read are shown but cannot be edited.
  D.Items[kRoi]->Enabled = false;
  D.Items[kRows]->Enabled = false;
}

// The window's top left corner beside the Zided Generator's "Photometry".
void Place() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_PgfDialog, top, left, height, width);
  const Rect16& r = Dialog_PgfDialog.Items[kPhotometry]->Rect;
  int32_t ownTop = 0, ownLeft = 0, ownHeight = 0, ownWidth = 0;
  GetWindowPos_ModDialog(&D, ownTop, ownLeft, ownHeight, ownWidth);
  // Aligns the window with the Pgf dialog's Photometry item. Example: dialog left 100 and item
  // right 400 put this window's left at 320, with its top 27 above the item's top.
  SetWindowPos_ModDialog(&D, top + r.top - 27, left + r.right - 180, ownHeight, ownWidth);
}

// channel: 1-based, 0 for the Zided Generator's selected channel.
void Open(int32_t channel) {
  sequence = ShownSequence_PgfDialog();
  TreeNode current = sequence != nullptr ? GetCurrentChannel_PgfDialog() : nullptr;
  // The channel is chosen in order: the selected channel, then `channel` when it is in range, then
  // (imaging, channel 0) the camera-trigger channel.
  channelIndex = current != nullptr ? GetEntry_Tree(current) : 0;
  if (channel > 0 && sequence != nullptr && channel <= Count_Stim(sequence)) channelIndex = channel;
  if (channel <= 0 && ImagingMode_PhotometryPgf()) {
    const int32_t camera = FindRole_PhotometryPgf(sequence, CameraTrigger_StimFlags);
    if (camera > 0) channelIndex = camera;
  }
  if (sequence == nullptr || channelIndex <= 0) {
    OK_Alert("No valid channel is selected.");
    return;
  }
  LastSelectedItem_ModDialog = 0;
  blinkTime = 0.0;
  InPgfExtension_PhotometryPgf = true;
  readOnly = ShowReplaySeq_PgfBase;
  D.Done = false;
  D.Cancelled = false;
  // Read before the window is built, so Cancel can restore the fields exactly as they were at
  // opening.
  kept = Read_PhotoFields(*AsChannel_Stim(Channel()));
  if (!InitDialog_PhotometryPgf()) return;
  checking = CheckingEnabled_PgfBase && Allowed();
  Show(kCheck, !readOnly);
  LoadFields();
  Bind();
  BinningList();
  if (imagingWindow) {
    Show(kDone, readOnly);
    Show(kCancel, !readOnly);
    Show(kTrunc, !readOnly);
    Show(kPrime, !readOnly);
    ReadImaging();
    D.Items[kCycles]->Enabled = readOnly || !adapt;
  } else {
    Show(kCancel, !readOnly);
    Show(kExpand, !readOnly);
    Show(kTrunc, !readOnly);
    Show(kDone, true);
    // Without alerts, an adapt flag that is no longer allowed is cleared quietly at opening.
    CheckAdapt(false);
  }
  UpdateChecks();
  CheckAllValues_ModDialogUt(D);
  Place();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
}

}  // namespace photopgf

void InitModuleDialog_PhotometryPgf() {
  using namespace photopgf;
  InPgfExtension_PhotometryPgf = false;
  ClearRecord_ModDialogUt(D);
  sequence = nullptr;
  channelIndex = 0;
}

bool InitDialog_PhotometryPgf() {
  using namespace photopgf;
  // An open window is reused as it is, including its layout.
  if (D.Open) return true;
  imagingWindow = ImagingMode_PhotometryPgf();
  const char* name = imagingWindow ? "ImagingWave" : "PhotometryWave";
  const char* title = imagingWindow ? "Imaging Parameters" : "Photometry Parameters";
  const int32_t height = imagingWindow ? kImagingHeight : kPhotometryHeight;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, StrRef::FromC(title), StrRef::FromC(name),
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 300, 300,
                                    kWidth, height, 0) ||
      !Initialize_ModDialog(D, 0, Fill, Lists, true, true, true, false, false, StrRef::FromC(name))) {
    // A window that opened partway is shut down again, so the next call starts over.
    if (D.Open) Shutdown_ModDialog(D);
    OK_Alert("Photometry Parameter dialog not initialized!");
    return false;
  }
  // The window is built hidden, and Open shows it once the items are filled.
  Hide_ModDialog(&D);
  SetProcs_ModDialog(D, ScanItems, nullptr, nullptr, nullptr, nullptr, nullptr, AfterFilterEvent, nullptr,
                     HideDialog, Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, StrRef::FromC(name));
  return true;
}

void Show_PhotometryPgf() { photopgf::Open(0); }

void ShowOn_PhotometryPgf(int32_t channel) { photopgf::Open(channel); }

void DoPrime_PhotometryPgf() {
  using namespace photopgf;
  if (!Current() || !Allowed()) return;
  // The items' adapt and binning go into the parameters, because only the values in `params` are
  // written.
  imaging.params.adapt = adapt;
  imaging.params.binning = binIndex;
  std::string message;
  if (!SetImaging_PhotometryPgf(PoolTree(), sequence, imaging.params, true, message)) OK_Alert(StrRef(message));
  // The items are reloaded even after a refusal, so they show what the sequence holds.
  ReadImaging();
  const int32_t camera = FindRole_PhotometryPgf(sequence, CameraTrigger_StimFlags);
  // With a camera channel the expansion is prepared on it: adapt's cycle count first, then the
  // full expansion. Without one the window returns to the selected channel.
  if (camera > 0) {
    channelIndex = camera;
    AdaptUpdate();
    DoExpand_PhotometryPgf();
    return;
  }
  TreeNode current = GetCurrentChannel_PgfDialog();
  channelIndex = current != nullptr ? GetEntry_Tree(current) : 0;
  AfterExpansion();
}

void DoExpand_PhotometryPgf() {
  using namespace photopgf;
  if (!Current() || !Allowed()) return;
  if (DeviceSet()) {
    PhotoSequence_Photometry model = Read_PhotoPool(sequence);
    PhotoConfig_Photometry config;
    config.photometry = true;
    config.imaging = Settings_Setup.ImagingKind > 0;
    config.sampleInterval = AsStimulation_Stim(sequence)->sampleInterval;
    // Every photometry channel is checked before anything changes; the first failure alerts and
    // stops the expansion.
    for (size_t i = 0; i < model.channels.size(); ++i) {
      if (!IsPhotoKind_Photometry(model.channels[i].record.photoKind)) continue;
      std::string message;
      if (!CheckPhotoChannel_Photometry(model, i, true, false, config, message)) {
        OK_Alert(StrRef(message));
        return;
      }
    }
  }
  std::string message;
  if (!ExpandImaging_PhotometryPgf(PoolTree(), sequence, true, message)) {
    OK_Alert(StrRef(message));
    return;
  }
  if (imagingWindow) ReadImaging();
  AfterExpansion();
}

void DoTruncate_PhotometryPgf() {
  using namespace photopgf;
  if (!Current() || !Allowed()) return;
  Truncate_PhotometryPgf(PoolTree(), sequence, channelIndex);
  if (imagingWindow) ReadImaging();
  AfterExpansion();
}

void HandleDone_PhotometryPgf() {
  using namespace photopgf;
  if (Current() && Allowed() && DeviceSet() && CheckingEnabled_PgfBase) {
    TreeNode ch = Channel();
    // A check runs only when the extension channel is a wavelength channel, and its result becomes
    // the shared checking flag.
    if (ch != nullptr && (AsChannel_Stim(ch)->stimFlags & Wavelength_StimFlags) != 0) {
      bool report = true;
      CheckingEnabled_PgfBase = Check_CheckStim(PoolTree(), sequence, report, true, false);
    }
  }
  D.Done = true;
  D.Cancelled = false;
  if (D.Open) Hide_ModDialog(&D);
}

void DoCancel_PhotometryPgf() {
  using namespace photopgf;
  if (InPgfExtension_PhotometryPgf && Current()) {
    TreeNode ch = Channel();
    if (ch != nullptr && Allowed()) {
      // Only cycles, segments per cycle, ROI count and adapt are put back; every other field keeps
      // its current value.
      PhotoCycleFields_Photometry now = Read_PhotoFields(*AsChannel_Stim(ch));
      now.cycles = kept.cycles;
      now.segmentsPerCycle = kept.segmentsPerCycle;
      now.roiCount = kept.roiCount;
      now.adapt = kept.adapt;
      Write_PhotoFields(now, *AsChannel_Stim(ch));
      UpdateCartoon_PgfBase();
    }
  }
  D.Done = true;
  D.Cancelled = true;
  InPgfExtension_PhotometryPgf = false;
  if (D.Open) Hide_ModDialog(&D);
}

void RefreshBinning_PhotometryPgf() {
  using namespace photopgf;
  if (!D.Open) return;
  BinningList();
  Redraw(kBin);
}

void Shutdown_PhotometryPgf() {
  using namespace photopgf;
  if (D.Open) Shutdown_ModDialog(D);
  InPgfExtension_PhotometryPgf = false;
}

CheckSwitch_PhotometryPgf UpdateCheckSwitch_PhotometryPgf(bool editable, bool sequencePassed, bool checkingEnabled) {
  // Read-only gives the text "Read only", switch on and flag off. Example: editable, not passed,
  // enabled gives "NOT Checking" with both the switch and the flag off.
  if (!editable) return {"Read only", true, false};
  const bool on = checkingEnabled && sequencePassed;
  return {on ? "Checking" : "NOT Checking", on, on};
}
