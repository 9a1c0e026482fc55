/*
 * Builds and drives the Scan window. Fill places the items, Lists fills the menus, and Bind ties
 * each item to a field of Inputs_SECMScan or to a module variable, with an action per item. The
 * construction order matters: record, then Fill/Lists, then Bind, procs, per-mode start values,
 * and finally SwitchMode. Choosing a mode saves the outgoing mode's values, restores the new
 * one's, and shows the items its layout asks for. Start, Stop and Go back call the scan module.
 * BeforeEvent steps a running scan on each poll, and Refresh hands the controls back once the
 * scan's flag has cleared.
 */
#include "echem/SECMScanWindow.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECM2DScan.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMPullup.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "echem/SECMWindowProcs.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

namespace M = ScanMode_SECMScan;

// Item numbers start at 1 and match D.Items indices. SwitchMode hides everything from
// kFirstChannelH up, so the mode menu and the Start, Stop and Go back switches stay visible.
enum : int32_t {
  kScanModeH = 1,
  kScanMode,
  kStartScan,
  kStop,
  kGoBack,
  kFirstChannelH,
  kMeasureMode,
  kADInputH,
  kCurrent,
  kWidthH,
  kWidth,
  kXSamplesH,
  kXSamples,
  kXResH,
  kXResolution,
  kSlopeH,
  kXSlope,
  kSecondChannelH,
  kSecondChannel,
  kLineWaitH,
  kLineWait,
  kHeightH,
  kHeight,
  kYSamplesH,
  kYSamples,
  kYResH,
  kYResolution,
  kThirdChannelH,
  kThirdChannel,
  kExpTimeH,
  kExpTime,
  kAxisSelectH,
  kAxisMode,
  kSpeedH,
  kSpeed,
  kAlternate,
  kYSlopeH,
  kYSlope,
  kProtocolH,
  kSequenceList,
  kSequence,
  kStepTimeH,
  kStepTime,
  kCyclesH,
  kCycles,
  kSpeedErrorH,
  kSpeedError,
  kStopLevelH,
  kBreakKind,
  kAccuracy,
  kApproachMode,
  kXOffsetH,
  kXOffset,
  kYOffsetH,
  kYOffset,
  kDistanceH,
  kDistance,
  kCollision,
  kTemplateTitle,
  kTemplateLoadBtn,
  kTSamplesH,
  kTotalSamples,
  // Sizes the item table: `items` holds indices 0 to kItems.
  kItems = kTotalSamples
};

// The protocol list: a title, the pool's first protocols, a separator and
// the choice by number.
constexpr int32_t kListedProtocols = 32;
// The list's values are 0 for the title, 1 to 32 for the protocols, 33 for the separator and 34
// for the choice by number. SequenceListAction reads 33 as kByIndex - 1.
constexpr int32_t kByIndex = kListedProtocols + 2;

constexpr int32_t kWidthPx = 480;
constexpr int32_t kHeightPx = 146;
// The first channel's list holds these six names, so its value is the channel code minus 1. The
// other two lists put "Off" first, so their value equals the code.
constexpr const char* kChannels[] = {"Imon-1", "Imon-2", "Vmon-1", "Vmon-2", "SF Amplitude", "SF Phase"};
// Named by menu position, except that Surface Tracked takes entry 13 whatever its position.
constexpr const char* kModes[] = {"Tip Down",
                                  "Pull Up",
                                  "2D Scan",
                                  "Depth Scan",
                                  "3D Scan",
                                  "Matrix Scan",
                                  "Template Scan",
                                  "Const. Dist. 3D Scan",
                                  "Const. Dist. Matrix Scan",
                                  "Fast 3D Scan",
                                  "Fast Matrix Scan",
                                  "Fast C.D. 3D Scan",
                                  "Fast C.D. Matrix Scan",
                                  "Surface Tracked 3D Scan"};
// In the order of ScanAxis_SECMScan, so the list's value can be stored as the axis mode.
constexpr const char* kAxes[] = {"Time", "XX axis", "YY axis", "ZZ axis", " Z axis (Piezo)"};

DialogRecord D;
DialogItemPtr items[kItems + 1];

// The lists' and switches' values as the toolkit keeps them.
uint8_t modeValue_ = 0;
// Value of each channel list: the first holds its code minus 1, the second and third their code,
// with 0 meaning Off.
uint8_t channelValue_[3] = {};
uint8_t axisValue_ = 1;
uint8_t sequenceValue_ = 0;
uint8_t breakKindValue_ = 0, approachValue_ = 0;
// Edits whichever stopLevel entry stopKind selects; AccuracyAction writes it back.
double accuracy_ = 0.0;  // the stop level of the chosen kind
float speedError_ = 0.0f;
// start_ stays true for as long as a scan runs, since EnableControls sets it to the opposite of
// `on`. That lets StartAction turn away a second press.
bool start_ = false, stop_ = false, goBack_ = false;
double speed_ = 0.0, current_ = 0.0, xResolution_ = 0.0, yResolution_ = 0.0, exposure_ = 0.0;
// Whether the controls are off because a scan runs.
bool running_ = false;
// Told each time Start scan began a scan.
void NothingMore() {}
// Starts out as a no-op, so StartAction can call it without testing for null.
void (*started_)() = NothingMore;

SecmScanInputs& In() { return Inputs_SECMScan; }
const SecmHardwareRecord& Hw() { return HW_SECMGlobal; }
// The menu holds positions, while the scan module wants codes.
uint8_t Mode() { return CodeOfPosition_SECMScan(modeValue_); }

// Each mode's last values come back when the mode is chosen again.
struct ModeValues {
  double width, height;
  int32_t xSamples, ySamples;
  double speed;
};
// Indexed by mode code 0 to 17; codes with no mode keep their start values unused.
constexpr int32_t kModeCount = M::ZTrack3D + 1;
ModeValues values_[kModeCount];
// Starting at 0 means the first SwitchMode stores nothing. KeepValues skips mode 0.
uint8_t shownMode_ = 0;  // whose values the window holds; 0 none yet

ModeValues StartValues(uint8_t mode) {
  switch (mode) {
    // The tip down covers half the Z piezo range, and its speed starts negative, that sign being
    // the first line's direction.
    case M::TipDown: return {Hw().zPiezoRange / 2.0, 100.0, 201, 11, -10.0};
    case M::PullUp: return {1.0, 100.0, 1001, 11, 1.0};
    case M::Line2D: return {100.0, 100.0, 1001, 11, 10.0};
    case M::Depth: return {100.0, 10.0, 1001, 11, 10.0};
    case M::Raster3D:
    case M::ZTrack3D: return {100.0, 100.0, 1001, 11, 10.0};
    case M::Matrix:
    case M::ConstDist3D:
    case M::ConstDistMatrix: return {100.0, 100.0, 11, 11, 10.0};
    case M::Fast3D: return {10.0, 10.0, 101, 11, 10.0};
    case M::FastMatrix:
    case M::FastConstDist3D:
    case M::FastConstDistMatrix: return {10.0, 10.0, 11, 11, 10.0};
    default: return {100.0, 100.0, 201, 11, 10.0};
  }
}

void KeepValues(uint8_t mode) {
  // Codes past the table, and the empty mode 0, are never stored.
  if (mode == 0 || mode >= kModeCount) return;
  values_[mode] = {In().width, In().height, In().xSamples, In().ySamples, SpeedAndDirection_SECMScan};
}

// Mode 0 loads entry 0, the default start values.
void LoadValues(uint8_t mode) {
  if (mode >= kModeCount) return;
  const ModeValues& v = values_[mode];
  In().width = v.width;
  In().height = v.height;
  In().xSamples = v.xSamples;
  In().ySamples = v.ySamples;
  SpeedAndDirection_SECMScan = v.speed;
}

void Put(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w,
         int32_t h = 14) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), kind != ItemKind::Text, StrRef::FromC(text), x,
                            bottom, w, h);
}

// Several items share one place, for example exposure time and axis select, or stop level, speed
// error and the step time's neighbours. SwitchMode shows only the set the mode needs.
void Fill() {
  using K = ItemKind;
  Put(kScanModeH, K::Text, "ScanModeH", "Scan Mode", 5, 20, 70);
  Put(kScanMode, K::List, "ScanMode", "", 80, 20, 145, 15);
  Put(kStartScan, K::Switch, "StartScan", "Start scan", 230, 22, 70, 19);
  Put(kStop, K::Switch, "Stop", "Stop", 305, 22, 70, 19);
  Put(kGoBack, K::Switch, "GoBack", "Go back", 380, 22, 70, 19);
  Put(kFirstChannelH, K::Text, "FirstChannelH", "Measure Mode", 5, 45, 75);
  Put(kADInputH, K::Text, "AD_InputH", "Current", 80, 45, 70);
  Put(kWidthH, K::Text, "WidthH", "X Width [\xB5m]", 155, 45, 70);
  Put(kXSamplesH, K::Text, "XSamplesH", "Samples", 230, 45, 70);
  Put(kXResH, K::Text, "XResH", "[\xB5m/Sample]", 305, 45, 70);
  Put(kSlopeH, K::Text, "SlopeH", "Slope (X)", 380, 45, 70);
  Put(kMeasureMode, K::List, "MeasureMode", "", 5, 61, 70, 15);
  Put(kCurrent, K::FramedNumber, "Current", "", 80, 61, 70);
  Put(kWidth, K::Drag, "Width", "", 155, 61, 70);
  Put(kXSamples, K::Drag, "XSamples", "", 230, 61, 70);
  Put(kXResolution, K::FramedNumber, "XResolution", "", 305, 61, 70);
  Put(kXSlope, K::Drag, "XSlope", "", 380, 61, 70);
  Put(kSecondChannelH, K::Text, "SecondChannelH", "2nd Trace", 5, 85, 70);
  Put(kLineWaitH, K::Text, "LineWaitH", "Line Wait [s]", 80, 85, 70);
  Put(kHeightH, K::Text, "HeightH", "Y Width [\xB5m]", 155, 85, 70);
  Put(kYSamplesH, K::Text, "YSamplesH", "Samples (Y)", 230, 85, 70);
  Put(kYResH, K::Text, "YResH", "[\xB5m/Sample]", 305, 85, 70);
  Put(kSecondChannel, K::List, "SecondChannel", "", 5, 101, 70, 15);
  Put(kLineWait, K::Drag, "LineWait", "", 80, 101, 70);
  Put(kHeight, K::Drag, "Height", "", 155, 101, 70);
  Put(kYSamples, K::Drag, "YSamples", "", 230, 101, 70);
  Put(kYResolution, K::FramedNumber, "YResolution", "", 305, 101, 70);
  Put(kThirdChannelH, K::Text, "ThirdChannelH", "3rd Trace", 5, 124, 70);
  Put(kExpTimeH, K::Text, "ExpTimeH", "Exp. Time", 80, 124, 70);
  Put(kAxisSelectH, K::Text, "AxisSelectH", "Axis Select", 80, 124, 70);
  Put(kSpeedH, K::Text, "SpeedH", "Speed [\xB5m/s]", 155, 124, 70);
  Put(kThirdChannel, K::List, "ThirdChannel", "", 5, 140, 70, 15);
  Put(kExpTime, K::FramedNumber, "ExpTime", "", 80, 140, 70);
  Put(kAxisMode, K::List, "AxisMode", "", 80, 140, 70, 15);
  Put(kSpeed, K::Drag, "Speed", "", 155, 140, 70);
  Put(kAlternate, K::Switch, "Alternate", "Alternate", 230, 140, 70);
  Put(kYSlopeH, K::Text, "YSlopeH", "Slope (Y)", 380, 85, 70);
  Put(kYSlope, K::Drag, "YSlope", "", 380, 101, 70);
  Put(kProtocolH, K::Text, "ProtocolH", "Protocol", 5, 85, 145);
  Put(kSequenceList, K::List, "SequenceList", "", 5, 101, 70, 15);
  Put(kSequence, K::EditText, "Sequence", "NIL", 80, 101, 70);
  Put(kStepTimeH, K::Text, "StepTimeH", "Step Time [ms]", 155, 124, 70);
  Put(kStepTime, K::Drag, "StepTimeItem", "", 155, 140, 70);
  Put(kCyclesH, K::Text, "CyclesH", "Cycles", 380, 124, 70);
  Put(kCycles, K::Drag, "Cycles", "", 380, 140, 70);
  Put(kSpeedErrorH, K::Text, "SpeedErrorH", "Speed Error", 230, 124, 70);
  Put(kSpeedError, K::FramedNumber, "SpeedError", "", 230, 140, 70);
  Put(kStopLevelH, K::Text, "StopLevelH", "Stop Level", 230, 124, 145);
  Put(kBreakKind, K::List, "BreakKind", "", 230, 140, 70, 15);
  Put(kAccuracy, K::Drag, "Accuracy", "", 305, 140, 70);
  Put(kApproachMode, K::List, "ApproachMode", "", 5, 140, 70, 15);
  Put(kXOffsetH, K::Text, "XOffsetH", "X Offset [\xB5m]", 230, 45, 70);
  Put(kXOffset, K::Drag, "XOffset", "", 230, 61, 70);
  Put(kYOffsetH, K::Text, "YOffsetH", "Y Offset [\xB5m]", 230, 85, 70);
  Put(kYOffset, K::Drag, "YOffset", "", 230, 101, 70);
  Put(kDistanceH, K::Text, "DistanceH", "Distance [\xB5m]", 380, 45, 70);
  Put(kDistance, K::Drag, "Distance", "", 380, 61, 70);
  Put(kCollision, K::CheckBox, "Collision", "Tip Collision Prevention", 305, 140, 140);
  Put(kTemplateTitle, K::Text, "TemplateTitle", "File Template", 5, 45, 220);
  Put(kTemplateLoadBtn, K::Button, "TemplateLoadBtn", "", 5, 61, 220);
  Put(kTSamplesH, K::Text, "TSamplesH", "Samples", 5, 124, 70);
  Put(kTotalSamples, K::FramedNumber, "TotalSamples", "", 5, 140, 70);
  SetColors_DialogUt(&D, nullptr);
}

// Positions are walked until CodeOfPosition_SECMScan returns 0, so the menu has exactly as many
// entries as the code table gives.
void Lists() {
  CreateMenuList_ModDialogUt(D, kScanMode, "");
  for (int32_t p = 0;; ++p) {
    const uint8_t code = CodeOfPosition_SECMScan(p);
    if (code == 0) break;
    AddListItem_ModDialogUt(D, kScanMode, StrRef::FromC(kModes[code == M::ZTrack3D ? 13 : p]));
  }
  // Without XY motors the lateral scans have nothing to move.
  if (Hw().hasXYMotors == 0) {
    // List items are numbered from 1, one past the position value.
    for (uint8_t code : {M::Depth, M::Raster3D, M::Matrix, M::Template, M::ConstDist3D, M::ConstDistMatrix,
                         M::ZTrack3D})
      EnableItemInList_ModDialogUt(D, kScanMode, PositionOfCode_SECMScan(code) + 1, false);
  }
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t item = k == 0 ? kMeasureMode : k == 1 ? kSecondChannel : kThirdChannel;
    CreateMenuList_ModDialogUt(D, item, "");
    // Only the second and third lists get "Off", which shifts their values to match channel codes.
    if (k > 0) AddListItem_ModDialogUt(D, item, "Off");
    for (const char* text : kChannels) AddListItem_ModDialogUt(D, item, StrRef::FromC(text));
  }
  CreateMenuList_ModDialogUt(D, kSequenceList, "");
  AddListItem_ModDialogUt(D, kSequenceList, "Select Prot.:");
  for (int32_t n = 1; n <= kListedProtocols; ++n)
    AddListItem_ModDialogUt(D, kSequenceList, StrRef("prot-" + std::to_string(n)));
  AddListItem_ModDialogUt(D, kSequenceList, "-");
  AddListItem_ModDialogUt(D, kSequenceList, "Select by index");
  CreateMenuList_ModDialogUt(D, kBreakKind, "");
  AddListItem_ModDialogUt(D, kBreakKind, "in %");
  AddListItem_ModDialogUt(D, kBreakKind, "Delta");
  CreateMenuList_ModDialogUt(D, kApproachMode, "");
  AddListItem_ModDialogUt(D, kApproachMode, "ZZ + Z");
  AddListItem_ModDialogUt(D, kApproachMode, "ZZ only");
  CreateMenuList_ModDialogUt(D, kAxisMode, "");
  for (const char* text : kAxes) AddListItem_ModDialogUt(D, kAxisMode, StrRef::FromC(text));
  // Items 2 and 3 are the XX and YY axes.
  if (Hw().hasXYMotors == 0) {
    EnableItemInList_ModDialogUt(D, kAxisMode, 2, false);
    EnableItemInList_ModDialogUt(D, kAxisMode, 3, false);
  }
}

// Truncated to the item's text capacity.
void SetText(int32_t item, const char* text) {
  Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef::FromC(text));
}

void Show(std::initializer_list<int32_t> list, bool on) {
  for (int32_t item : list) D.Items[item]->Visible = on;
}

void Enable(int32_t item, bool on) { D.Items[item]->Enabled = on; }

void Number(int32_t item, ItemValueType type, uint8_t format, int32_t width, int32_t digits, double step,
            double min, double max, const char* unit = "", double factor = 1.0) {
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), format, type, width, digits, step, min, max, factor, true,
                            0);
}

// The pool's first protocols by name, offered only where one exists.
void ListProtocols() {
  // Runs on each activation, so the list follows the current protocol pool. A missing protocol
  // keeps a numbered placeholder and cannot be chosen.
  for (int32_t n = 1; n <= kListedProtocols; ++n) {
    const TreeNode protocol = ProtocolAt_ProtProcs(n);
    const std::string name =
        protocol != nullptr ? std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view()) : "protocol-" + std::to_string(n);
    ChangeListText_ModDialogUt(D, kSequenceList, n + 1, StrRef(name));
    EnableItemInList_ModDialogUt(D, kSequenceList, n + 1, protocol != nullptr);
  }
}

void WidthLimits(double low, double high, double step) {
  Number(kWidth, ItemValueType::Double, 1, 9, 2, step, low, high);
}

// Spacing is width / (samples - 1). For example, 100 µm over 1001 samples gives 0.1 µm per sample.
// Below 2 samples the spacing shows 0.
void Resolutions() {
  xResolution_ = In().xSamples > 1 ? In().width / (In().xSamples - 1) : 0.0;
  yResolution_ = In().ySamples > 1 ? In().height / (In().ySamples - 1) : 0.0;
}

void Exposure() {
  const char* unit = "s";
  // When ExposureTime_SECMScan returns false, both the value and the unit are left as they were.
  if (ExposureTime_SECMScan(Mode(), exposure_, unit))
    Assign_Strings(StrVar(D.Items[kExpTime]->Unit, 7), StrRef::FromC(unit));
}

// Derived values are recomputed before the update, so the resolution and exposure items never show
// stale values. A closed dialog is not drawn.
void Redraw() {
  Resolutions();
  Exposure();
  if (D.Open) Update_ModDialog(&D);
}

// The tip down stops at a percentage of the measured input or at a change
// of it in its own unit; each kind keeps its level.
void StopKindRule() {
  // Any list value other than 1 counts as the percentage kind.
  const uint8_t kind = breakKindValue_ == 1 ? 1 : 0;
  In().stopKind = kind;
  DialogItem& a = *D.Items[kAccuracy];
  if (kind == 1) {
    // The delta kind borrows the measured input's unit, so its level reads in amperes, volts or
    // the phase unit as the first channel dictates.
    Assign_Strings(StrVar(a.Unit, 7), StrRef(D.Items[kCurrent]->Unit));
    Number(kAccuracy, ItemValueType::Double, 3, 12, 6, 0.1, 0.0, 180.0, a.Unit);
  } else {
    Number(kAccuracy, ItemValueType::Double, 3, 12, 6, 1.0, 0.0, 999.9, " %");
  }
  // Each kind keeps its own level, so switching kinds shows that kind's stored value rather than
  // converting the old one.
  accuracy_ = In().stopLevel[kind];
}

// Without a Z piezo only the ZZ motor approaches.
void ApproachRule() {
  // Item 1 is "ZZ + Z". Without a piezo it is disabled and the choice is forced to ZZ only.
  const bool piezo = Hw().hasZPiezo != 0;
  EnableItemInList_ModDialogUt(D, kApproachMode, 1, piezo);
  if (!piezo) approachValue_ = 1;
  In().approachMode = approachValue_;
}

void ShowChannel() {
  const char* label = "Current";
  const char* unit = "A";
  ChannelLabel_SECMScan(In().channel[0], label, unit);
  SetText(kADInputH, label);
  Assign_Strings(StrVar(D.Items[kCurrent]->Unit, 7), StrRef::FromC(unit));
  // The first list's value is the code minus 1, clamped at 0 so that a code of 0 cannot wrap
  // around.
  channelValue_[0] = static_cast<uint8_t>(std::max(0, In().channel[0] - 1));
  channelValue_[1] = In().channel[1];
  channelValue_[2] = In().channel[2];
  // A third trace needs a second one.
  Enable(kThirdChannel, !running_ && In().channel[1] != 0);
}

void ChannelAction(int32_t k) {
  // Ignored while the list is still open; the action runs once a choice is made.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  ChooseChannel_SECMScan(In().channel, k, channelValue_[k]);
  // The measure mode is the first channel's list position.
  if (k == 0) Do_set_measure_mode_SECMGlobal(In().channel[0] - 1);
  ShowChannel();
  Redraw();
}
void FirstChannel() { ChannelAction(0); }
void SecondChannel() { ChannelAction(1); }
void ThirdChannel() { ChannelAction(2); }

// The 2D line's axis decides the speed's sign and the width's meaning.
void AxisRules() {
  // The axis decides the speed's sign, the minimum speed, and the width's label, limit and step.
  const uint8_t axis = axisValue_;
  In().axisMode = axis;
  const bool timed = axis == static_cast<uint8_t>(ScanAxis_SECMScan::Time);
  const double vd = SECMSettings_SECMGlobal.defaultSpeed;
  Show({kSpeedH, kSpeed}, !timed);
  Show({kSlopeH, kXSlope}, axis == static_cast<uint8_t>(ScanAxis_SECMScan::XX));
  Show({kYSlopeH, kYSlope}, axis == static_cast<uint8_t>(ScanAxis_SECMScan::YY));
  switch (static_cast<ScanAxis_SECMScan>(axis)) {
    case ScanAxis_SECMScan::Time:
      SpeedAndDirection_SECMScan = 1.0;
      SetText(kWidthH, "Period [s]");
      WidthLimits(0.1, 10000.0, 0.01);
      // On the time axis the width is the line's duration in seconds, at least 1 s. The minimum
      // speed is left as it was.
      In().width = std::max(In().width, 1.0);
      break;
    case ScanAxis_SECMScan::XX:
    case ScanAxis_SECMScan::YY:
    case ScanAxis_SECMScan::ZZ: {
      const int32_t a = axis - 1;
      // The ZZ line starts with a negative speed, so its first direction is opposite to that of
      // the lateral axes.
      SpeedAndDirection_SECMScan = axis == 3 ? -10.0 : 10.0;
      MinSpeed_SECMScan = 0.05;
      SetText(kWidthH, axis == 1 ? "X Width [\xB5m]" : axis == 2 ? "Y Width [\xB5m]" : "Z Width [\xB5m]");
      // The width steps by the axis's mechanical increment. The limit is that axis's travel,
      // indexed by axis - 1.
      const double step = axis == 1 ? Hw().encoderResolution : axis == 2 ? Hw().yyIncrement : Hw().zzIncrement;
      WidthLimits(0.1, Hw().travel[a], step);
      // Any change of axis resets the width to 100 µm.
      In().width = 100.0;
      break;
    }
    case ScanAxis_SECMScan::ZPiezo:
      SpeedAndDirection_SECMScan = 10.0;
      MinSpeed_SECMScan = 0.01;
      SetText(kWidthH, "Z Width [\xB5m]");
      WidthLimits(0.1, Hw().zPiezoRange, 0.01);
      In().width = Hw().zPiezoRange / 2.0;
      break;
  }
  // The speed item is bounded by ± the default speed and steps by the axis's minimum.
  Number(kSpeed, ItemValueType::Double, 1, 9, 3, MinSpeed_SECMScan, -vd, vd);
  speed_ = SpeedAndDirection_SECMScan;
  // The sample count is refitted to the new axis's resolution, with the limit matching the samples
  // item's maximum.
  In().xSamples = FitXSamples_SECMScan(In().xSamples, 100000);
}

void AxisAction() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  AxisRules();
  // A scan that has ended on another axis cannot be driven back to from here.
  goBack_ = false;
  Enable(kGoBack, false);
  Redraw();
}

void BreakKindAction() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  StopKindRule();
  Redraw();
}

// Writes into whichever level the current kind selects.
void AccuracyAction() { In().stopLevel[In().stopKind == 1 ? 1 : 0] = accuracy_; }

// The pull-up's speed follows its height and samples: a sample every 10 ms.
void PullupSpeed() {
  // With fewer than 2 samples there is no spacing to divide by.
  if (Mode() != M::PullUp || In().xSamples < 2) return;
  // One sample every 10 ms means 100 samples per second, times the spacing width / (n - 1). For
  // example, 1 µm over 1001 samples gives 100 × 0.001 = 0.1 µm/s. SetSpeed_SECMScan raises
  // anything below the minimum.
  SetSpeed_SECMScan(100.0 / (In().xSamples - 1) * In().width);
  speed_ = SpeedAndDirection_SECMScan;
}

// The outgoing mode's values are saved before the incoming mode's are loaded. Reversing the order
// would save the loaded values under the old mode.
void SwitchMode() {
  const uint8_t mode = Mode();
  KeepValues(shownMode_);
  LoadValues(mode);
  shownMode_ = mode;
  const ModeLayout_SECMScan l = Layout_SECMScan(mode);
  // Everything below the top row is hidden first, so items that share a place appear only for the
  // modes that use them.
  for (int32_t item = kFirstChannelH; item <= kItems; ++item) D.Items[item]->Visible = false;
  Show({kFirstChannelH, kMeasureMode, kSecondChannelH, kSecondChannel, kThirdChannelH, kThirdChannel, kADInputH,
        kCurrent},
       l.channels);
  Show({kWidthH, kWidth, kXSamplesH, kXSamples, kXResH, kXResolution}, !l.templateFile);
  Show({kTemplateTitle, kTemplateLoadBtn, kTSamplesH, kTotalSamples, kXOffsetH, kXOffset, kYOffsetH, kYOffset},
       l.templateFile);
  Show({kSpeedH, kSpeed}, l.speed);
  Show({kSlopeH, kXSlope}, l.xSlope);
  Show({kAxisSelectH, kAxisMode}, l.axis);
  Show({kHeightH, kHeight, kYSamplesH, kYSamples, kYResH, kYResolution}, l.yLine);
  Show({kExpTimeH, kExpTime, kLineWaitH, kLineWait}, l.timing);
  Show({kAlternate}, l.alternate);
  Show({kYSlopeH, kYSlope}, l.ySlope);
  Show({kProtocolH, kSequenceList, kSequence}, l.protocol);
  Show({kStepTimeH, kStepTime}, l.stepTime);
  Show({kStopLevelH, kBreakKind, kAccuracy}, mode == M::TipDown);
  Show({kApproachMode}, mode == M::TipDown);
  const bool cd = mode == M::ConstDist3D || mode == M::ConstDistMatrix || mode == M::FastConstDist3D ||
                  mode == M::FastConstDistMatrix;
  Show({kDistanceH, kDistance}, cd);
  Show({kCollision}, mode == M::ConstDist3D || mode == M::ConstDistMatrix);
  // The line's speed error tells only the one debugging.
  Show({kSpeedErrorH, kSpeedError}, DebugMode_SECMGlobal && (mode == M::Line2D || mode == M::PullUp));
  SetText(kWidthH, l.widthLabel);
  SetText(kXSamplesH, l.xSamplesLabel);
  SetText(kHeightH, mode == M::Depth ? "Z Width [\xB5m]" : "Y Width [\xB5m]");
  SetText(kYSamplesH, mode == M::Depth ? "Samples (Z)" : "Samples (Y)");
  const double vd = SECMSettings_SECMGlobal.defaultSpeed;
  // The fast modes move the piezo stage: its reach limits the grid.
  const bool piezo = l.stepTime;
  // The fast modes are the ones with a step time. The tip down and pull-up span the Z piezo, the
  // fast modes the piezo stage's reach, and all others the XX travel.
  WidthLimits(0.1, mode == M::TipDown || mode == M::PullUp ? Hw().zPiezoRange
                   : piezo                                 ? piezo_XY_get_max_SECMGlobal(1)
                                                           : Hw().travel[0],
              0.1);
  Number(kHeight, ItemValueType::Double, 1, 9, 2, 1.0, 0.0,
         mode == M::Depth ? Hw().travel[2] : piezo ? piezo_XY_get_max_SECMGlobal(2) : Hw().travel[1]);
  Number(kSpeed, ItemValueType::Double, 1, 9, 3, MinSpeed_SECMScan, -vd, vd);
  // A 2D line starts on XX when XY motors exist and on ZZ otherwise. AxisRules then sets the width
  // and speed from that axis rather than from the restored values.
  if (mode == M::Line2D) {
    axisValue_ = Hw().hasXYMotors != 0 ? 1 : 3;
    AxisRules();
  }
  speed_ = SpeedAndDirection_SECMScan;
  goBack_ = false;
  Enable(kGoBack, false);
  Show({kGoBack}, true);
  // The tip down's width is not editable, and neither is the pull-up's speed, which PullupSpeed
  // derives.
  Enable(kWidth, !running_ && mode != M::TipDown);
  PullupSpeed();
  Enable(kSpeed, !running_ && mode != M::PullUp);
  ShowChannel();
  StopKindRule();
  Redraw();
}

void ModeAction() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  SwitchMode();
}

// SetSpeed_SECMScan raises a magnitude below the minimum and keeps the sign. With a minimum of
// 0.05, -0.01 becomes -0.05 and 0 becomes +0.05. Reading it back makes the item show the clamped
// value.
void SpeedAction() {
  SetSpeed_SECMScan(speed_);
  speed_ = SpeedAndDirection_SECMScan;
  Redraw();
}

// Bound to the width as well, because the spacing depends on both. A change to either refits the
// count and, for a pull-up, the speed.
void XSamplesAction() {
  In().xSamples = FitXSamples_SECMScan(In().xSamples, 100000);
  PullupSpeed();
  Redraw();
}

// While a scan runs nothing that shapes it can change.
void EnableControls(bool on) {
  for (int32_t item : {kMeasureMode, kSecondChannel, kScanMode, kAxisMode, kSpeed, kWidth, kHeight, kXSlope,
                       kXSamples, kYSamples, kAlternate, kLineWait, kYSlope, kStepTime, kCycles, kSequence,
                       kSequenceList, kAccuracy, kCollision, kBreakKind})
    Enable(item, on);
  // The per-mode exceptions are applied again after the blanket enable, and line wait stays off
  // while lines alternate.
  if (on) {
    Enable(kWidth, Mode() != M::TipDown);
    Enable(kSpeed, Mode() != M::PullUp);
    Enable(kLineWait, !In().alternate);
  }
  // The third trace also follows the second channel, whatever `on` is.
  Enable(kThirdChannel, on && In().channel[1] != 0);
  Enable(kStartScan, on);
  Enable(kStop, !on);
  // The switch shows as pressed, and running_ is set, exactly while the controls are off.
  start_ = !on;
  running_ = !on;
}

void StartAction() {
  // Ignores the toolkit clearing the switch, and any press while a scan runs.
  if (!start_ || running_) return;
  // The controls are locked before the scan starts, so nothing that shapes it changes under its
  // first steps. On refusal they are unlocked again, which also clears start_.
  EnableControls(false);
  goBack_ = false;
  Enable(kGoBack, false);
  const bool started = StartScan_SECMScan(Mode());
  // The started callback is called only after a scan has actually started.
  if (!started) EnableControls(true);
  Redraw();
  if (started) started_();
}

void StopAction() {
  // Cleared so the switch pops back out.
  stop_ = false;
  // Aborts only a scan started from this window. Refresh then returns the controls once the scan's
  // flag has cleared.
  if (running_) AbortScan_SECMScan();
  Refresh_SECMScan();
}

void GoBackAction() {
  goBack_ = false;
  // Go back is offered only after a scan has ended.
  if (!GoBackEnabled_SECMScan()) return;
  GoBack_SECMScan();
  Enable(kGoBack, false);
  Redraw();
}

// The button shows the loaded file's name without its folder.
void ShowTemplateName() {
  const std::string path(StrRef(In().templateFile).view());
  // Cut after the last '/'. For example "dir/part.txt" shows "part.txt", and a name with no '/'
  // shows whole.
  const size_t slash = path.find_last_of('/');
  SetText(kTemplateLoadBtn, path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

void TemplateAction() { LoadTemplate_SECMScan(); }

// Both offsets are sent whenever either one changes.
void OffsetAction() { SetOffset_SECMHPGL(In().xOffset, In().yOffset); }

// While lines alternate there is no line wait to edit.
void AlternateAction() {
  Enable(kLineWait, !running_ && !In().alternate);
  Redraw();
}

// A protocol from the list, or by its number in the pool, names the one a
// matrix runs at each point.
void SequenceListAction() {
  // The title (value 0) does nothing.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing || sequenceValue_ == 0) return;
  int32_t n = sequenceValue_;
  // Beyond the listed protocols, the separator gives 0. The last entry asks for a number, and a
  // reply of 0 or less chooses nothing.
  if (n > kListedProtocols) n = n == kByIndex - 1 ? 0 : Number_Alert("Index of Protocol-template to select:", 0);
  // Reset to the title, so the same entry can be chosen again.
  sequenceValue_ = 0;
  if (n > 0) {
    const TreeNode protocol = ProtocolAt_ProtProcs(n);
    if (protocol != nullptr) {
      // At most 32 characters are copied into the 41-byte sequence name.
      Assign_Strings(StrVar(In().sequence, 32), StrRef(AsProtocol_ProtTree(protocol)->name));
    } else {
      WriteAlertLine_TermIO(StrRef("protocol-" + std::to_string(n) + " not found."));
    }
  }
  Redraw();
}

// Before each event the window handles, unless a list is open: the
// measured input, then, while no relaxation holds it, one step of the
// running scan. The periodic task takes its own step in the same poll, so
// a scan runs on while this window has the events.
void BeforeEvent(EventCode&, uint8_t&, ModifierSet&) {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  // Input 1 is read on every poll, but the item is redrawn only while the window is visible.
  current_ = analog_read_volt_SECMGlobal(1);
  if (D.Visible) UpdateItem_ModDialog(&D, kCurrent);
  if (!RelaxPiezoIsRunning_SECMGlobal && ScanFlag_SECMScan != 0) DoScan_SECMScan();
}

// On each activation the protocol names and the piezo-dependent approach choice are rebuilt.
void Activate() {
  ListProtocols();
  ApproachRule();
  Activate_SECMWindowProcs();
}

// Most items write straight into Inputs_SECMScan, so edits land in what the next start reads, with
// no copy step.
void Bind() {
  using T = ItemValueType;
  FillProcField_ModDialogUt(D, kScanMode, &modeValue_, ModeAction, nullptr);
  FillProcField_ModDialogUt(D, kMeasureMode, &channelValue_[0], FirstChannel, nullptr);
  FillProcField_ModDialogUt(D, kSecondChannel, &channelValue_[1], SecondChannel, nullptr);
  FillProcField_ModDialogUt(D, kThirdChannel, &channelValue_[2], ThirdChannel, nullptr);
  FillProcField_ModDialogUt(D, kAxisMode, &axisValue_, AxisAction, nullptr);
  FillProcField_ModDialogUt(D, kStartScan, &start_, StartAction, nullptr);
  FillProcField_ModDialogUt(D, kStop, &stop_, StopAction, nullptr);
  FillProcField_ModDialogUt(D, kGoBack, &goBack_, GoBackAction, nullptr);
  // The alternate switch's state is the input's own flag.
  FillProcField_ModDialogUt(D, kAlternate, &In().alternate, AlternateAction, nullptr);
  FillProcField_ModDialogUt(D, kCurrent, &current_, nullptr, nullptr);
  // Width shares the sample action, since the spacing fit depends on it.
  FillProcField_ModDialogUt(D, kWidth, &In().width, XSamplesAction, nullptr);
  FillProcField_ModDialogUt(D, kXSamples, &In().xSamples, XSamplesAction, nullptr);
  FillProcField_ModDialogUt(D, kXResolution, &xResolution_, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kXSlope, &In().xSlope, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kHeight, &In().height, Redraw, nullptr);
  FillProcField_ModDialogUt(D, kYSamples, &In().ySamples, Redraw, nullptr);
  FillProcField_ModDialogUt(D, kYResolution, &yResolution_, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kLineWait, &In().lineWait, Redraw, nullptr);
  FillProcField_ModDialogUt(D, kExpTime, &exposure_, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kSpeed, &speed_, SpeedAction, nullptr);
  FillProcField_ModDialogUt(D, kYSlope, &In().ySlope, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kStepTime, &In().stepTime, Redraw, nullptr);
  FillProcField_ModDialogUt(D, kCycles, &In().cycles, Redraw, nullptr);
  FillProcField_ModDialogUt(D, kSequenceList, &sequenceValue_, SequenceListAction, nullptr);
  FillProcField_ModDialogUt(D, kSpeedError, &speedError_, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kBreakKind, &breakKindValue_, BreakKindAction, nullptr);
  FillProcField_ModDialogUt(D, kAccuracy, &accuracy_, AccuracyAction, nullptr);
  FillProcField_ModDialogUt(D, kApproachMode, &approachValue_, ApproachRule, nullptr);
  FillProcField_ModDialogUt(D, kXOffset, &In().xOffset, OffsetAction, nullptr);
  FillProcField_ModDialogUt(D, kYOffset, &In().yOffset, OffsetAction, nullptr);
  FillProcField_ModDialogUt(D, kTemplateLoadBtn, nullptr, TemplateAction, nullptr);
  FillProcField_ModDialogUt(D, kTotalSamples, &In().totalSamples, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kDistance, &In().distance, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kCollision, &In().collision, nullptr, nullptr);
  // The protocol's name is edited in place: 32 characters, as the pool's.
  D.Items[kSequence]->ValueType = ItemValueType::String;
  D.Items[kSequence]->Width = 33;
  FillProcField_ModDialogUt(D, kSequence, In().sequence, Redraw, nullptr);
  // Items that only display values get a zero step and practically unbounded limits.
  Number(kCurrent, T::Double, 3, 9, 6, 0.0, -1e300, 1e300, " A");
  // A line needs at least 2 samples, while the Y count may be 1, a single line.
  Number(kXSamples, T::Int32, 0, 9, 0, 1.0, 2.0, 100000.0);
  Number(kXResolution, T::Double, 1, 9, 3, 0.0, -1e300, 1e300);
  Number(kXSlope, T::Double, 3, 9, 6, 0.001, -1.0, 1.0);
  Number(kYSamples, T::Int32, 0, 9, 0, 1.0, 1.0, 100000.0);
  Number(kYResolution, T::Double, 1, 9, 2, 0.0, -1e300, 1e300);
  Number(kLineWait, T::Double, 1, 6, 2, 1.0, 0.0, 999.9);
  Number(kExpTime, T::Double, 3, 9, 6, 0.0, -1e300, 1e300, " min");
  Number(kYSlope, T::Double, 3, 9, 6, 0.001, -1.0, 1.0);
  // The step time is kept in seconds and shown in milliseconds through the factor 1000, within 1
  // ms to 1 s.
  Number(kStepTime, T::Double, 1, 9, 0, 0.001, 0.001, 1.0, "", 1000.0);
  Number(kCycles, T::Int32, 0, 9, 0, 1.0, 1.0, 501.0);
  Number(kSpeedError, T::Single, 1, 6, 1, 0.0, -1e30, 1e30, " %");
  Number(kXOffset, T::Double, 1, 9, 2, 1.0, -10000.0, 10000.0);
  Number(kYOffset, T::Double, 1, 9, 2, 1.0, -10000.0, 10000.0);
  // Distance may be entered from -10 to 100 µm.
  Number(kDistance, T::Double, 1, 9, 2, 0.01, -10.0, 100.0);
  Number(kTotalSamples, T::Int32, 0, 9, 8, 1.0, 0.0, 2147483647.0);
}

// Returning true tells the toolkit the hide was handled.
bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

}  // namespace

// A mode's layout: the items it shows, plus the width and sample labels. The flags are positional,
// in the order of ModeLayout_SECMScan's fields. Modes sharing a case share a layout.
ModeLayout_SECMScan Layout_SECMScan(uint8_t mode) {
  switch (mode) {
    case M::TipDown:
    case M::PullUp:
      return {true, true, false, false, false, false, false, false, false, false, "Height [\xB5m]", "Samples"};
    case M::Line2D:
      return {true, true, true, true, false, false, false, false, false, false, "X Width [\xB5m]", "Samples"};
    case M::Depth:
      return {true, true, false, false, true, true, true, false, false, false, "X Width [\xB5m]", "Samples (X)"};
    case M::Raster3D:
      return {true, true, true, false, true, true, true, true, false, false, "X Width [\xB5m]", "Samples (X)"};
    case M::Matrix:
      return {false, true, true, false, true, false, true, true, true, false, "X Width [\xB5m]", "Samples (X)"};
    case M::Fast3D:
      return {true, false, true, false, true, true, true, true, false, true, "X Width [\xB5m]", "Samples (X)"};
    case M::FastMatrix:
      return {false, false, true, false, true, false, true, true, true, true, "X Width [\xB5m]", "Samples (X)"};
    case M::Template:
      return {false, false, true, false, false, false, false, true, true, false, "X Width [\xB5m]", "Samples",
              true};
    case M::ConstDist3D:
      return {true, true, false, false, true, false, true, false, false, false, "X Width [\xB5m]", "Samples (X)"};
    case M::ConstDistMatrix:
      return {false, true, false, false, true, false, true, false, true, false, "X Width [\xB5m]", "Samples (X)"};
    case M::FastConstDist3D:
      return {true, false, false, false, true, false, true, false, false, true, "X Width [\xB5m]", "Samples (X)"};
    case M::FastConstDistMatrix:
      return {false, false, false, false, true, false, true, false, true, true, "X Width [\xB5m]", "Samples (X)"};
    case M::ZTrack3D:
      return {true, true, false, false, true, true, false, false, false, false, "X Width [\xB5m]", "Samples (X)"};
    // Codes with no case, 0 among them, get this row.
    default:
      return {true, false, false, false, true, false, false, false, false, false, "X Width [\xB5m]", "Samples (X)"};
  }
}

// Codes 3 and 4 are voltages, 5 the shear-force amplitude and 6 the phase. Codes 1 and 2, and any
// other, read as current.
void ChannelLabel_SECMScan(uint8_t code, const char*& label, const char*& unit) {
  switch (code) {
    case 3:
    case 4: label = "Voltage", unit = "V"; break;
    case 5: label = "Amplitude", unit = "V"; break;
    case 6: label = "Phase", unit = "\xA1"; break;
    default: label = "Current", unit = "A"; break;
  }
}

uint8_t ChooseChannel_SECMScan(uint8_t channel[3], int32_t k, int32_t position) {
  uint8_t& first = channel[0];
  uint8_t& second = channel[1];
  uint8_t& third = channel[2];
  if (k == 0) {
    // A first-list position outside 0 to 5 gives code 0.
    first = position >= 0 && position < 6 ? static_cast<uint8_t>(position + 1) : 0;
    if (third == first) third = 0;
    // A second channel equal to the new first is dropped, and the third goes with it. For example,
    // {1,2,3} with first set to code 2 becomes {2,0,0}, and the call returns 1.
    if (second == first) second = third = 0;
  } else {
    // Position 0 ("Off") gives code 0.
    uint8_t code = position >= 1 && position <= 7 ? static_cast<uint8_t>(position) : 0;
    // A later channel may not repeat an earlier one; a repeat becomes Off.
    if (code == first || (k == 2 && code == second)) code = 0;
    (k == 1 ? second : third) = code;
    if (k == 1 && third == second) third = 0;
  }
  // No second trace means no third.
  if (second == 0) third = 0;
  // The number of traces in use, 1 to 3.
  return static_cast<uint8_t>(1 + (second != 0) + (third != 0));
}

// Clears the dialog record and the switch states. The per-mode values are left for
// InitDialog_SECMScan to refill.
void InitModuleWindow_SECMScan() {
  ClearRecord_ModDialogUt(D);
  modeValue_ = 0;
  axisValue_ = 1;
  start_ = stop_ = goBack_ = running_ = false;
  sequenceValue_ = 0;
}

// Returns at once if the dialog is already open, so a second call does not rebuild it.
bool InitDialog_SECMScan() {
  if (D.Open) return true;
  const SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  // A stored left of 0 means no saved place: the window goes to 6, 434 and the stored top is
  // ignored.
  const int32_t left = s.scanLeft != 0 ? s.scanLeft : 6;
  const int32_t top = s.scanLeft != 0 ? s.scanTop : 434;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Murovelde: Scan", "SECMScan", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItems, left, top + kHeightPx, kWidthPx, kHeightPx,
                                    0)) {
    OK_Alert("Cannot setup SECM: Scan Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, false, true, true, true, false, "SECMScan")) {
    OK_Alert("Cannot initialize SECM Scan dialog");
    return false;
  }
  // Set before SwitchMode, which uses it as the speed item's step.
  MinSpeed_SECMScan = 0.001;
  // Binding needs the items that Initialize_ModDialog just created through Fill and Lists.
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, BeforeEvent, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  // Every mode starts from its start values. With shownMode_ at 0, the first SwitchMode saves
  // nothing and loads the tip down's values.
  for (uint8_t mode = 0; mode < kModeCount; ++mode) values_[mode] = StartValues(mode);
  shownMode_ = 0;
  // The window opens on the tip down.
  modeValue_ = static_cast<uint8_t>(PositionOfCode_SECMScan(M::TipDown));
  EnableControls(true);
  SwitchMode();
  StoreAndAlert_ModDialog(D, "SECMScan");
  CheckAllValues_ModDialogUt(D);
  ShowAsStored_SECMWindowProcs(D, s.scanShow);
  return true;
}

void Show_SECMScan() {
  if (!InitDialog_SECMScan()) return;
  Reveal_SECMWindowProcs(D);
}

// Does nothing while closed or when the mode is already shown.
void SelectMode_SECMScan(uint8_t code) {
  if (!D.Open || Mode() == code) return;
  const int32_t position = PositionOfCode_SECMScan(code);
  // A code that does not survive the round trip is not in the menu; without the piezo stage, for
  // example, the lookup gives 0 both ways.
  if (CodeOfPosition_SECMScan(position) != code) return;
  modeValue_ = static_cast<uint8_t>(position);
  SwitchMode();
}

DialogPtr Dialog_SECMScan() { return &D; }

void DisableControls_SECMScan() {
  if (!D.Open) return;
  EnableControls(false);
  // Stop is switched off too, so this window offers no stop for a scan it did not start.
  Enable(kStop, false);
  // Not a scan of this window's: the refresh must not give the controls back.
  start_ = running_ = false;
  Redraw();
}

void EnableControls_SECMScan() {
  if (!D.Open) return;
  EnableControls(true);
  Redraw();
}

void Refresh_SECMScan() {
  if (!D.Open) return;
  if (D.Visible) {
    current_ = analog_read_volt_SECMGlobal(1);
    UpdateItem_ModDialog(&D, kCurrent);
  }
  // Nothing more happens unless a scan from this window was running and its flag has since dropped
  // to 0, meaning it has ended.
  if (!running_ || ScanFlag_SECMScan != 0) return;
  // The speed error comes from the pull-up's record or the 2D line's, whichever ran.
  const bool pullup = ScanParam_SECMScan.mode == ScanMode_SECMScan::PullUp;
  speedError_ = static_cast<float>(pullup ? ScanParam_SECMPullup.speedError : ScanParam_SECM2DScan.speedError);
  EnableControls(true);
  Enable(kGoBack, GoBackEnabled_SECMScan());
  Redraw();
}

int32_t LoadTemplate_SECMScan() {
  char name[256] = {};
  // Works on a copy, so a failed load does not replace the stored name until the result is known.
  std::memcpy(name, In().templateFile, sizeof name);
  const int32_t points = ScanFile_SECMHPGL(StrVar(name, sizeof name - 1));
  // A negative result counts as 0 points.
  In().totalSamples = std::max(points, 0);
  if (points > 0) {
    In().xSamples = points;
    std::memcpy(In().templateFile, name, sizeof name);
  } else {
    In().templateFile[0] = '\0';
  }
  if (D.Open) {
    ShowTemplateName();
    Redraw();
  }
  // The Positions map shows where the template's points will take the probe.
  DrawStructure_SECMPosition();
  // The point count, with 0 or less meaning that the file's name was cleared. For example, a file
  // of 250 points sets both the sample count and the total to 250.
  return points;
}

// Null restores the no-op.
void InstallStarted_SECMScan(void (*started)()) { started_ = started != nullptr ? started : NothingMore; }

// Only an open dialog is shut down.
void Shutdown_SECMScan() {
  if (D.Open) Shutdown_ModDialog(D);
}
