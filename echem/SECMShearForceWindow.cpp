/*
 * Builds and drives the "Constant Distance Modes" window over the SECMShearForce model. Fill
 * places the items from two tables, Lists fills the menus, and Bind ties each item to a file-level
 * variable and an action. These variables are copies of the model. Load refreshes them from the
 * current records, and each action pushes an edit back through a model setter, then reloads,
 * because a setter may change other fields. ShowMode gives the window the current mode's labels,
 * limits and groups. The exported functions let the runs show switch states, lock controls during
 * a run and post lock-in readings.
 */
#include "echem/SECMShearForceWindow.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMWindowProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

// Item numbers, also used as ranges: panes take 16–30 and 32–59, and ShowMode shows or hides
// 33–37, 42–47, 50–59 and 61–68 by number. Renumbering an item moves it between these groups.
// 27–30 have no names and are placed off the window as "Unused" items.
enum : int32_t {
  kSFAmplitudeTitle = 1,
  kSFAmplitude = 2,
  kFrequencyH = 3,
  kFrequency = 4,
  kOperationMode = 5,
  kSFStimBack = 6,
  kLPhaseTitle = 7,
  kLAmpTitle = 8,
  kLADTitle = 9,
  kLPiezoTitle = 10,
  kSFPhase = 11,
  kSFLockInAmplitude = 12,
  kADInput = 13,
  kLPiezoItem = 14,
  kSFLockInBack = 15,
  kSelBandLabel = 16,
  kFStartLabel = 17,
  kFEndLabel = 18,
  kDurationLabel = 19,
  kFStart = 20,
  kFEnd = 21,
  kSamplesLabel = 22,
  kSamples = 23,
  kScanDuration = 24,
  kRecordButton = 25,
  kSetOffsetButton = 26,
  kSFSpectra = 31,
  kRegulationLabel = 32,
  kPullupH = 33,
  kPullup = 34,
  kStepH = 35,
  kStep = 36,
  kSpeed = 37,
  kRegAmp = 38,
  kRegPhase = 39,
  kRegAD = 40,
  kRegADList = 41,
  kBreakL = 42,
  kBreak = 43,
  kBreakChangeL = 44,
  kSlopeDistH = 45,
  kSlopeDist = 46,
  kSlopeSamples = 47,
  kSicmSource = 48,
  kSicmSourceH = 49,
  kSetPointH = 50,
  kSetPoint = 51,
  kKpH = 52,
  kKp = 53,
  kSlope = 54,
  kLimit1H = 55,
  kLimit1 = 56,
  kLimit2H = 57,
  kLimit2 = 58,
  kDoTrack = 59,
  kConstDistParam = 60,
  kMeasureIntH = 61,
  kMeasureInt = 62,
  kBaselineDelay = 63,
  kBaselineDelayH = 64,
  kMeasureDelay = 65,
  kMeasureDelayH = 66,
  kSignalType = 67,
  kSignalSet = 68,
  kAdvanced = 69,
  kItems = kAdvanced
};

constexpr int32_t kWidth = 320;
// An x this far left puts an item outside the window. That is how Fill removes items for good, as
// opposed to the Visible flag ShowMode toggles.
constexpr int32_t kAway = -600;
constexpr uint8_t kBold = 1;
constexpr uint8_t kLeft = 0, kCentre = 1, kRight = 2;

DialogRecord D;
// One slot more than kItems, so item numbers index it directly from 1.
DialogItemPtr items[kItems + 1];

// What the items show and take.
SecmConstDistParams shown_{};
SecmZTrackParams track_{};
// mode_ is the OperationMode list's value, handed to the model as the mode when a choice ends.
uint8_t mode_ = 0;
uint8_t adIndex_ = 0;
bool regAmp_ = false, regPhase_ = false, regAD_ = false;
bool record_ = false, track_on_ = false, setOffset_ = false, signalOn_ = false;
uint8_t spectraPane_ = 0, paramPane_ = 0;
uint8_t signal_ = 0;
uint8_t source_ = 1;
double speed_ = 0.0;
double duration_ = 0.0;  // of a spectrum, s
int32_t slopePoints_ = 0;
// The order here is the order Bind, ShowLockIn_ and ShownLockIn_ use.
double lockIn_[4] = {};  // phase, amplitude, AD input, Z piezo

const SecmHardwareRecord& Hw() { return HW_SECMGlobal; }
bool Unit() { return ShearforceActive_SECMGlobal(); }

struct Place {
  int32_t item;
  ItemKind kind;
  const char* name;
  const char* text;
  int32_t x, bottom, w, h;
  uint8_t justify;
};

void Fill() {
  using K = ItemKind;
  const bool unit = Unit();
  // Without the unit the oscillator and lock-in block is gone and every
  // other item moves up by its height.
  const int32_t up = unit ? 0 : 120;
  static const Place kPlaces[] = {
      {kSFAmplitudeTitle, K::Text, "SFAmplitudeTitle", "Amplitude [mV]", 15, 60, 80, 12, kLeft},
      {kSFAmplitude, K::Drag, "SFAmplitude", "", 100, 60, 45, 12, kLeft},
      {kFrequencyH, K::Text, "FrequencyH", "Frequency [kHz]", 15, 80, 80, 12, kLeft},
      {kFrequency, K::Drag, "Frequency", "", 100, 80, 45, 12, kLeft},
      {kOperationMode, K::List, "OperationMode", "", 15, 40, 130, 14, kCentre},
      {kSFStimBack, K::Text, "SFStimBack", "Mode", 5, 110, 150, 125, kLeft},
      {kLPhaseTitle, K::Text, "LPhaseTitle", "Phase [\xA1]", 165, 40, 70, 14, kLeft},
      {kLAmpTitle, K::Text, "LAmpTitle", "Amplitude [V]", 165, 60, 70, 14, kLeft},
      {kLADTitle, K::Text, "LADTitle", "AD Input", 165, 80, 70, 14, kLeft},
      {kLPiezoTitle, K::Text, "LPiezoTitle", "Piezo [\xB5m]", 165, 100, 70, 14, kLeft},
      {kSFPhase, K::FramedNumber, "SF_Phase", "", 240, 40, 55, 14, kLeft},
      {kSFLockInAmplitude, K::FramedNumber, "SF_Amplitude", "", 240, 60, 55, 14, kLeft},
      {kADInput, K::FramedNumber, "AD_Input", "", 240, 80, 55, 14, kLeft},
      {kLPiezoItem, K::FramedNumber, "LPiezoItem", "", 240, 100, 55, 14, kLeft},
      {kSFLockInBack, K::Text, "SFLockInBack", "LockIn Monitor", 160, 110, 150, 125, kLeft},
  };
  static const Place kPanes[] = {
      {kSelBandLabel, K::Text, "SelBandLabel", "Select Frequency Band", 15, 170, 150, 14, kLeft},
      {kFStartLabel, K::Text, "f_start_label", "Start freq.", 15, 190, 98, 14, kLeft},
      {kFEndLabel, K::Text, "f_end_label", "End freq.", 15, 210, 98, 14, kLeft},
      {kDurationLabel, K::Text, "duration_label", "Duration", 15, 250, 98, 14, kLeft},
      {kFStart, K::Drag, "f_start", "", 115, 190, 60, 14, kLeft},
      {kFEnd, K::Drag, "f_end", "", 115, 210, 60, 14, kLeft},
      {kSamplesLabel, K::Text, "samples_label", "Samples/kHz", 15, 230, 98, 14, kLeft},
      {kSamples, K::Drag, "samples_per_Hz", "", 115, 230, 60, 14, kLeft},
      {kScanDuration, K::FramedNumber, "scanduration", "", 115, 250, 60, 14, kLeft},
      {kRecordButton, K::Switch, "RecordButton", "Record Spectra", 15, 310, 150, 24, kCentre},
      {kSetOffsetButton, K::Switch, "SetOffsetButton", "Update Corr. Parameters", 215, 430, 120, 24, kCentre},
      {kSFSpectra, K::Pane, "SFSpectra", "SF Spectra", 4, 140, 100, 20, kCentre},
      {kRegulationLabel, K::Text, "Regulation_label", "Regulation Parameters", 15, 170, 150, 14, kLeft},
      {kPullupH, K::Text, "PiezoPullupH", "Pull Up Distance", 15, 290, 90, 14, kRight},
      {kPullup, K::Drag, "PiezoPullupItem", "", 115, 290, 60, 14, kLeft},
      {kStepH, K::Text, "PiezoStepLabel", "Piezo Step Size", 15, 310, 90, 14, kRight},
      {kStep, K::Drag, "PiezoStepItem", "", 115, 310, 60, 14, kLeft},
      {kSpeed, K::FramedNumber, "SpeedInfoH", "", 185, 310, 90, 14, kLeft},
      {kRegAmp, K::RadioButton, "RegAmpItem", "Amplitude", 15, 200, 100, 17, kLeft},
      {kRegPhase, K::RadioButton, "RegPhaseItem", "Phase", 15, 220, 100, 17, kLeft},
      {kRegAD, K::RadioButton, "RegADinputItem", "", 15, 240, 17, 17, kLeft},
      {kRegADList, K::List, "RegADList", "", 35, 238, 60, 14, kCentre},
      {kBreakL, K::Text, "BreakCriteriaL", "Break Criteria", 15, 270, 90, 14, kRight},
      {kBreak, K::Drag, "BreakCriteriaItem", "", 115, 270, 60, 14, kLeft},
      {kBreakChangeL, K::Text, "BreakCritChangeL", "change", 185, 270, 80, 14, kLeft},
      {kSlopeDistH, K::Text, "SlopeDistH", "Slope Distance", 15, 330, 90, 14, kRight},
      {kSlopeDist, K::Drag, "SlopeDistItem", "", 115, 330, 60, 14, kLeft},
      {kSlopeSamples, K::FramedNumber, "SlopeSamplesItem", "", 185, 330, 90, 14, kLeft},
      {kSicmSource, K::List, "SicmSource", "", 155, 238, 60, 14, kCentre},
      {kSicmSourceH, K::Text, "SicmSourceH", "Source", 115, 240, 150, 14, kLeft},
      {kSetPointH, K::Text, "SetPointH", "SetPoint", 120, 200, 90, 14, kRight},
      {kSetPoint, K::Drag, "SetPointItem", "", 220, 200, 85, 14, kLeft},
      {kKpH, K::Text, "SlopeAndKpH", "Kp * Slope", 120, 220, 90, 14, kRight},
      {kKp, K::Drag, "KpItemItem", "", 220, 220, 25, 14, kLeft},
      {kSlope, K::Drag, "SlopeItem", "", 250, 220, 55, 14, kLeft},
      {kLimit1H, K::Text, "TrackLimit1H", "Upper Limit", 120, 240, 90, 14, kRight},
      {kLimit1, K::Drag, "TrackLimit1", "", 220, 240, 85, 14, kLeft},
      {kLimit2H, K::Text, "TrackLimit2H", "Lower Limit", 120, 260, 90, 14, kRight},
      {kLimit2, K::Drag, "TrackLimit2", "", 220, 260, 85, 14, kLeft},
      {kDoTrack, K::Switch, "DoTrackBtn", "Track", 15, 310, 150, 24, kCentre},
      {kConstDistParam, K::Pane, "ConstDistParam", "Parameters", 104, 140, 100, 20, kCentre},
      {kMeasureIntH, K::Text, "MeasureIntervalH", "Measure Interval", 15, 385, 90, 14, kRight},
      {kMeasureInt, K::Drag, "MeasureIntervalItem", "", 115, 385, 60, 14, kLeft},
      {kBaselineDelay, K::Drag, "BaselineDelay", "", 115, 405, 60, 14, kLeft},
      {kBaselineDelayH, K::Text, "BaselineDelayH", "Baseline Delay", 15, 405, 90, 14, kRight},
      {kMeasureDelay, K::Drag, "MeasureDelayItem", "", 115, 425, 60, 14, kLeft},
      {kMeasureDelayH, K::Text, "MeasureDelayH", "Measure Delay", 15, 425, 90, 14, kRight},
      {kSignalType, K::List, "SignalType", "", 15, 455, 60, 15, kLeft},
      {kSignalSet, K::Switch, "SignalSetBtn", "Apply Signal", 95, 455, 80, 14, kCentre},
      {kAdvanced, K::Text, "AdvancedParams", "Advanced Parameters", 5, 435, 310, 85, kLeft},
  };
  const auto put = [](const Place& p, int32_t x, int32_t bottom) {
    FillTextField_ModDialogUt(D, p.item, p.kind, StrRef::FromC(p.name), p.kind != ItemKind::Text,
                              StrRef::FromC(p.text), x, bottom, p.w, p.h);
    D.Items[p.item]->Justify = p.justify;
  };
  // The oscillator and lock-in block is placed off the window entirely when no shear-force unit is
  // active.
  for (const Place& p : kPlaces) put(p, unit ? p.x : kAway, p.bottom);
  const bool debug = DebugMode_SECMGlobal;
  for (const Place& p : kPanes) {
    bool on = true;
    // The correction button shows only in debug mode. The source items also need controller 7 or
    // later, and the signal items controller 6 or later.
    if (p.item == kSetOffsetButton) on = debug;
    if (p.item == kSicmSource || p.item == kSicmSourceH) on = debug && Hw().controllerVersion >= 7;
    if (p.item == kSignalType || p.item == kSignalSet) on = debug && Hw().controllerVersion >= 6;
    put(p, on ? p.x : kAway, p.bottom - up);
  }
  // Fills the four unnamed numbers, so every item up to kItems exists.
  for (int32_t item = 27; item <= 30; ++item) {
    char name[16];
    std::snprintf(name, sizeof name, "Unused%d", item);
    FillTextField_ModDialogUt(D, item, ItemKind::Text, StrRef::FromC(name), false, "", kAway, 20, 10, 14);
  }
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kOperationMode, "");
  // Only the modes the hardware offers are listed.
  for (int32_t m = 0; m < kDistanceModes_SECMShearForce; ++m) {
    const auto mode = static_cast<SecmDistanceMode>(m);
    if (ModeOffered_SECMShearForce(Hw(), mode))
      AddListItem_ModDialogUt(D, kOperationMode, StrRef::FromC(ModeText_SECMShearForce(mode)));
  }
  CreateMenuList_ModDialogUt(D, kRegADList, "");
  // The order gives AD index 0–3, which ChooseRegAD_ and the trace units rely on.
  for (const char* text : {"Imon-1", "Imon-2", "Vmon-1", "Vmon-2"})
    AddListItem_ModDialogUt(D, kRegADList, StrRef::FromC(text));
  CreateMenuList_ModDialogUt(D, kSignalType, "");
  for (const char* text : {"F_1MHz", "Ampl_1V", "Out1_Pre", "Pre_Svet", "Pre_Gain"})
    AddListItem_ModDialogUt(D, kSignalType, StrRef::FromC(text));
  // Entry 5 is a placeholder on controllers before version 7; SignalSet still sends signal 5 if it
  // is chosen.
  AddListItem_ModDialogUt(D, kSignalType, StrRef::FromC(Hw().controllerVersion >= 7 ? "I_Select" : "-"));
  AddListItem_ModDialogUt(D, kSignalType, "Cyp_Reset");
  CreateMenuList_ModDialogUt(D, kSicmSource, "");
  AddListItem_ModDialogUt(D, kSicmSource, "Imon-1");
  AddListItem_ModDialogUt(D, kSicmSource, "Imon-2");
}

void Redraw() {
  // Redraws only while the window is open and visible; otherwise the next reveal shows the values.
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// The list actions return while GetSelectionMode_ModDialog answers 1.
bool Choosing() { return GetSelectionMode_ModDialog() == 1; }

// `factor` scales the stored value for display. For example, kStep's 1e9 shows 2e-9 m as 2 nm.
void Number(int32_t item, const char* unit, uint8_t format, ItemValueType type, int32_t width, int32_t digits,
            double step, double min, double max, double factor) {
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), format, type, width, digits, step, min, max, factor, true,
                            0);
}

void Enable(std::initializer_list<int32_t> list, bool on) {
  for (int32_t item : list) D.Items[item]->Enabled = on;
}

void Show(std::initializer_list<int32_t> list, bool on) {
  for (int32_t item : list) D.Items[item]->Visible = on;
}

void ShowGroup(int32_t first, int32_t last, bool on) {
  for (int32_t item = first; item <= last; ++item) D.Items[item]->Visible = on;
}

// The items show the model's current records.
void Load() {
  // Without a current record (before Setup_), the copies keep their last values.
  if (const SecmConstDistParams* p = CurrentParams_SECMShearForce()) shown_ = *p;
  if (const SecmZTrackParams* z = CurrentZTrack_SECMShearForce()) track_ = *z;
  const SecmRegulationKind kind = GetRegulationMode_SECMShearForce();
  regAmp_ = kind == SecmRegulationKind::Amplitude;
  regPhase_ = kind == SecmRegulationKind::Phase;
  regAD_ = kind == SecmRegulationKind::ADInput;
  adIndex_ = GetRegADIdx_SECMShearForce();
  speed_ = ApproachSpeed_SECMShearForce();
  slopePoints_ = shown_.slopePoints;
  const SecmRegulationView v = RegulationView_SECMShearForce();
  // The break value's step equals its minimum, both from the regulation kind's view.
  Number(kBreak, v.breakUnit, 3, ItemValueType::Double, 12, 6, v.breakMin, v.breakMin, v.breakMax, 1.0);
  Number(kMeasureInt, " ms", 1, ItemValueType::Double, 10, 0, 0.001, v.measureIntMin, 1.0, 1000.0);
  Number(kSetPoint, v.setPointUnit, 3, ItemValueType::Double, 10, 7, v.setPointStep, v.setPointMin, v.setPointMax,
         1.0);
  Number(kSlope, v.slopeUnit, 3, ItemValueType::Double, 10, 6, 1.0, -9.99e11, 9.99e11, 1.0);
  // The slope distance steps in piezo steps, from one step up to the pull-up distance, shown in
  // nm. For example, a 10 nm step and 2 µm pull-up allow 10–2000 nm.
  Number(kSlopeDist, " nm", 1, ItemValueType::Double, 10, 0, shown_.piezoStepSize, shown_.piezoStepSize,
         shown_.pullupDistance, 1e9);
  Assign_Strings(StrVar(D.Items[kLADTitle]->Text, kNameLength_ModDialog - 1), StrRef::FromC(v.adLabel));
  // The AD readout and its label are enabled only for AD-input regulation.
  Enable({kLADTitle, kADInput}, v.adEnabled);
}

void ActivatePane(int32_t pane) {
  // The active pane's tab is drawn bold, the other plain.
  D.Items[kSFSpectra]->Style = pane == kSFSpectra ? kBold : 0;
  D.Items[kConstDistParam]->Style = pane == kConstDistParam ? kBold : 0;
  SetActivePane_ModDialog(&D, pane);
}

// The mode's face: labels, limits, panes, radio buttons and groups.
void ShowMode() {
  const auto mode = GetOperationMode_SECMShearForce();
  using M = SecmDistanceMode;
  Enable({kFStart, kFEnd, kSamples, kScanDuration}, true);
  // In Z-modulated hopping and SVET the amplitude is a Z oscillation in metres, shown in nm up to
  // 1e-5 m, and the frequency is 50–500 Hz. In the other modes the amplitude is volts shown in mV,
  // up to 1 V for shear force and 10 V otherwise, and the frequency is 10–1000 kHz shown in kHz.
  const bool z = mode == M::ZModulatedHopping || mode == M::Svet;
  Assign_Strings(StrVar(D.Items[kSFAmplitudeTitle]->Text, kNameLength_ModDialog - 1),
                 StrRef::FromC(z ? "Amplitude [nm]" : "Amplitude [mV]"));
  Assign_Strings(StrVar(D.Items[kFrequencyH]->Text, kNameLength_ModDialog - 1),
                 StrRef::FromC(z ? "Frequency [Hz]" : "Frequency [kHz]"));
  if (z) {
    Number(kSFAmplitude, "", 1, ItemValueType::Double, 13, 1, 1e-9, 0.0, 1e-5, 1e9);
    Number(kFrequency, "", 1, ItemValueType::Double, 13, 1, 1.0, 50.0, 500.0, 1.0);
  } else {
    Number(kSFAmplitude, "", 1, ItemValueType::Double, 13, 1, 0.001, 0.0, mode == M::ShearForce ? 1.0 : 10.0, 1000.0);
    Number(kFrequency, "", 1, ItemValueType::Double, 13, 1, 1.0, 10000.0, 1000000.0, 0.001);
  }
  Enable({kSFAmplitude, kFrequency}, true);
  // The spectrum pane works only in shear-force mode with the unit active; otherwise the
  // parameters pane is forced on.
  const bool spectra = mode == M::ShearForce && Unit();
  Enable({kSFSpectra}, spectra);
  if (!spectra) ActivatePane(kConstDistParam);
  const char* amp = z ? "I(ac) Amplitude" : "SF Amplitude";
  const char* phase = z ? "I(ac) Phase" : "SF Phase";
  Assign_Strings(StrVar(D.Items[kRegAmp]->Text, kNameLength_ModDialog - 1), StrRef::FromC(amp));
  Assign_Strings(StrVar(D.Items[kRegPhase]->Text, kNameLength_ModDialog - 1), StrRef::FromC(phase));
  switch (mode) {
    case M::ShearForce:
    case M::ZModulatedHopping: Enable({kRegAmp, kRegPhase}, true); Enable({kRegAD, kRegADList}, false); break;
    case M::SurfaceTracking: Enable({kRegAmp, kRegPhase, kRegAD, kRegADList}, true); break;
    case M::DCHopping: Enable({kRegAmp, kRegPhase, kRegAD}, false); Enable({kRegADList}, true); break;
    // SVET disables the spectrum items but leaves the radio buttons as they were; EnableControls_
    // disables those instead.
    case M::Svet: Enable({kFStart, kFEnd, kSamples, kScanDuration, kRecordButton}, false); break;
  }
  // SVET leaves the approach groups' visibility as the previous mode set it.
  if (mode != M::Svet) {
    const bool tracking = mode == M::SurfaceTracking;
    ShowGroup(33, 37, !tracking);
    ShowGroup(42, 47, !tracking);
  }
  // The Z-tracking group shows only in surface tracking, and the delays group only outside it.
  ShowGroup(50, 59, mode == M::SurfaceTracking);
  ShowGroup(61, 68, mode != M::SurfaceTracking);
  const bool source = mode == M::ZModulatedHopping && Hw().controllerVersion >= 7;
  Show({kSicmSource, kSicmSourceH}, source);
  // Items that only debug mode places stay off the window either way.
  Load();
  Redraw();
}

void ModeChosen() {
  // Acts only once the list's choice has ended, then hands the list value to the model as the
  // mode.
  if (Choosing()) return;
  SelectOperationMode_SECMShearForce(mode_);
  ShowMode();
}

// The item has already written shown_; the setter stores and outputs it.
void AmplitudeChanged() { SetAmplitude_61(shown_.amplitude); }
void FrequencyChanged() { SetFrequency_62(shown_.frequency); }

void Regulation(SecmRegulationKind kind) {
  // The model moves the break value between kinds, so the items reload afterwards.
  SetRegulation_SECMShearForce(kind);
  Load();
  Redraw();
}

void RegAmpAction() { Regulation(SecmRegulationKind::Amplitude); }
void RegPhaseAction() { Regulation(SecmRegulationKind::Phase); }
void RegADAction() { Regulation(SecmRegulationKind::ADInput); }

void RegADListAction() {
  if (Choosing()) return;
  ChooseRegAD_SECMShearForce(adIndex_);
  Load();
  Redraw();
}

// Each approach item: the model takes the value and what follows from it.
void Approach() {
  // Finds the edited field by comparing the copies with the record, in this order: break, pull-up,
  // step, slope distance, measure interval. Reloading then picks up what the setters derived, such
  // as slope points and the slope distance's limits.
  const SecmConstDistParams* p = CurrentParams_SECMShearForce();
  if (p == nullptr) return;
  if (shown_.breakValue != p->breakValue) SetBreakValue_SECMShearForce(shown_.breakValue);
  if (shown_.pullupDistance != p->pullupDistance) SetPullupDistance_SECMShearForce(shown_.pullupDistance);
  if (shown_.piezoStepSize != p->piezoStepSize) SetPiezoStepSize_SECMShearForce(shown_.piezoStepSize);
  if (shown_.slopeDistance != p->slopeDistance) SetSlopeDistance_SECMShearForce(shown_.slopeDistance);
  if (shown_.measureInt != p->measureInt) SetMeasureInt_SECMShearForce(shown_.measureInt);
  Load();
  Redraw();
}

void Delay(double value) {
  SetDelay_SECMShearForce(value);
  Load();
  Redraw();
}

void BaselineDelayAction() { Delay(shown_.baselineDelay); }
void MeasureDelayAction() { Delay(shown_.measureDelay); }

void Timing() {
  // Timing may exchange the band's ends in place, so the items bound to them show the exchange on
  // redraw.
  duration_ = SpectrumTiming_SECMShearForce(Spectrum_SECMShearForce);
  Redraw();
}

void TrackValues() {
  // Writes every field back at once with no reload. Tracking that is already running is not
  // restarted here.
  if (SecmZTrackParams* z = CurrentZTrack_SECMShearForce()) *z = track_;
}

void SignalChosen() {
  // Shows the chosen signal's stored state, for the list's seven entries 0–6.
  if (signal_ <= 6) signalOn_ = SECMSettings_SECMGlobal.controllerSignals[signal_];
  Redraw();
}

void SignalSet() {
  if (signal_ > 6) return;
  // Signal 6 ("Cyp_Reset") is always sent as on; the others take the switch's state.
  Controller_SetSignal_SECMGlobal(signal_, signal_ == 6 ? true : signalOn_);
}

void SourceChosen() {
  if (Choosing()) return;
  // Signal 5 is on for source 0 ("Imon-1") and off for "Imon-2".
  Controller_SetSignal_SECMGlobal(5, source_ == 0);
}

void UpdateCorrection() {
  // The switch shows on while the hardware reloads. The current mode is reapplied only when the
  // reload succeeds, so its outputs follow the new hardware record.
  setOffset_ = true;
  Redraw();
  if (LoadSECMHardware_SECMGlobal()) SelectOperationMode_SECMShearForce(static_cast<int32_t>(GetOperationMode_SECMShearForce()));
  setOffset_ = false;
  Redraw();
}

void SpectraPane() { ActivatePane(kSFSpectra); }
void ParamPane() { ActivatePane(kConstDistParam); }

void Activate() {
  Activate_SECMWindowProcs();
  // The amplitude is output again only while no scan runs.
  if (ScanFlag_SECMScan == 0) SetAmplitude_61(shown_.amplitude);
  // Surface tracking on an AD input reapplies that regulation on each activation.
  if (GetOperationMode_SECMShearForce() == SecmDistanceMode::SurfaceTracking &&
      GetRegulationMode_SECMShearForce() == SecmRegulationKind::ADInput)
    RegADAction();
}

void NothingMore() {}
// A hook called after a spectrum has actually started. It is never null: InstallRecorded_ falls
// back to NothingMore.
void (*recorded_)() = NothingMore;

void RecordAction() {
  RecordSpectra_SECMShearForce();
  if (IsSpectraRunning_SECMShearForce()) recorded_();
}

// The runs are polled before each event of the window too.
void BeforeEvent(EventCode&, uint8_t&, ModifierSet&) {
  if (Choosing()) return;
  if (IsSpectraRunning_SECMShearForce()) {
    DoSpectraScan_SECMShearForce();
  } else if (IsZTrackActive_SECMShearForce()) {
    DoZTracking_SECMShearForce();
  }
}

bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

void Bind() {
  using T = ItemValueType;
  // Binding needs the items Initialize_ModDialog has created, so it runs after that in
  // InitDialog_.
  FillProcField_ModDialogUt(D, kOperationMode, &mode_, ModeChosen, nullptr);
  FillProcField_ModDialogUt(D, kSFAmplitude, &shown_.amplitude, AmplitudeChanged, nullptr);
  FillProcField_ModDialogUt(D, kFrequency, &shown_.frequency, FrequencyChanged, nullptr);
  FillProcField_ModDialogUt(D, kSFPhase, &lockIn_[0], nullptr, nullptr);
  Number(kSFPhase, "", 1, T::Double, 10, 1, 1.0, -1e300, 1e300, 1.0);
  FillProcField_ModDialogUt(D, kSFLockInAmplitude, &lockIn_[1], nullptr, nullptr);
  Number(kSFLockInAmplitude, "", 1, T::Double, 12, 3, 1.0, -1e300, 1e300, 1.0);
  FillProcField_ModDialogUt(D, kADInput, &lockIn_[2], nullptr, nullptr);
  Number(kADInput, "", 3, T::Double, 10, 7, 1.0, -1e300, 1e300, 1.0);
  FillProcField_ModDialogUt(D, kLPiezoItem, &lockIn_[3], nullptr, nullptr);
  Number(kLPiezoItem, "", 1, T::Double, 12, 2, 1.0, -1e300, 1e300, 1.0);
  SecmSpectrumSettings& sp = Spectrum_SECMShearForce;
  FillProcField_ModDialogUt(D, kFStart, &sp.fStart, Timing, nullptr);
  // Both band ends are stored in Hz and shown in kHz, from 100 to 1000 kHz.
  Number(kFStart, " kHz", 1, T::Double, 10, 0, 1.0, 100000.0, 1000000.0, 0.001);
  FillProcField_ModDialogUt(D, kFEnd, &sp.fEnd, Timing, nullptr);
  Number(kFEnd, " kHz", 1, T::Double, 10, 0, 1.0, 100000.0, 1000000.0, 0.001);
  FillProcField_ModDialogUt(D, kSamples, &sp.samplesPerkHz, Timing, nullptr);
  Number(kSamples, "", 0, T::Int32, 5, 0, 1.0, 1.0, 500.0, 1.0);
  FillProcField_ModDialogUt(D, kScanDuration, &duration_, nullptr, nullptr);
  Number(kScanDuration, " s", 1, T::Double, 13, 1, 1.0, -1e300, 1e300, 1.0);
  FillProcField_ModDialogUt(D, kRecordButton, &record_, RecordAction, nullptr);
  FillProcField_ModDialogUt(D, kDoTrack, &track_on_, DoStartZTrack_SECMShearForce, nullptr);
  FillProcField_ModDialogUt(D, kSetOffsetButton, &setOffset_, UpdateCorrection, nullptr);
  FillProcField_ModDialogUt(D, kSFSpectra, &spectraPane_, SpectraPane, nullptr);
  FillProcField_ModDialogUt(D, kConstDistParam, &paramPane_, ParamPane, nullptr);
  FillProcField_ModDialogUt(D, kPullup, &shown_.pullupDistance, Approach, nullptr);
  // The pull-up distance may reach half the Z piezo range, converted to metres and shown in µm.
  Number(kPullup, " \xB5m", 1, T::Double, 12, 2, 1e-9, 0.0, Hw().zPiezoRange * 1e-6 / 2.0, 1e6);
  FillProcField_ModDialogUt(D, kStep, &shown_.piezoStepSize, Approach, nullptr);
  Number(kStep, " nm", 1, T::Double, 10, 0, 1e-9, 1e-9, 1e-6, 1e9);
  FillProcField_ModDialogUt(D, kSpeed, &speed_, nullptr, nullptr);
  Number(kSpeed, " \xB5m/s", 1, T::Double, 12, 2, 1.0, -1e300, 1e300, 1e6);
  FillProcField_ModDialogUt(D, kRegAmp, &regAmp_, RegAmpAction, nullptr);
  FillProcField_ModDialogUt(D, kRegPhase, &regPhase_, RegPhaseAction, nullptr);
  FillProcField_ModDialogUt(D, kRegAD, &regAD_, RegADAction, nullptr);
  FillProcField_ModDialogUt(D, kRegADList, &adIndex_, RegADListAction, nullptr);
  FillProcField_ModDialogUt(D, kBreak, &shown_.breakValue, Approach, nullptr);
  FillProcField_ModDialogUt(D, kSlopeDist, &shown_.slopeDistance, Approach, nullptr);
  FillProcField_ModDialogUt(D, kSlopeSamples, &slopePoints_, nullptr, nullptr);
  Number(kSlopeSamples, " pts", 0, T::Int32, 5, 0, 1.0, -1e9, 1e9, 1.0);
  FillProcField_ModDialogUt(D, kSicmSource, &source_, SourceChosen, nullptr);
  FillProcField_ModDialogUt(D, kSetPoint, &track_.setPoint, TrackValues, nullptr);
  FillProcField_ModDialogUt(D, kKp, &track_.kp, TrackValues, nullptr);
  Number(kKp, " ", 1, T::Double, 10, 1, 1.0, 0.0, 1000.0, 1.0);
  FillProcField_ModDialogUt(D, kSlope, &track_.slope, TrackValues, nullptr);
  const double half = Hw().zPiezoRange / 2.0;
  FillProcField_ModDialogUt(D, kLimit1, &track_.limitHigh, TrackValues, nullptr);
  Number(kLimit1, "", 3, T::Double, 10, 7, 1.0, -half, half, 1.0);
  FillProcField_ModDialogUt(D, kLimit2, &track_.limitLow, TrackValues, nullptr);
  Number(kLimit2, "", 3, T::Double, 10, 7, 1.0, -half, half, 1.0);
  FillProcField_ModDialogUt(D, kMeasureInt, &shown_.measureInt, Approach, nullptr);
  FillProcField_ModDialogUt(D, kBaselineDelay, &shown_.baselineDelay, BaselineDelayAction, nullptr);
  Number(kBaselineDelay, " ms", 1, T::Double, 10, 0, 0.001, 0.0, 1.0, 1000.0);
  FillProcField_ModDialogUt(D, kMeasureDelay, &shown_.measureDelay, MeasureDelayAction, nullptr);
  Number(kMeasureDelay, " ms", 1, T::Double, 10, 0, 0.001, 0.0, 1.0, 1000.0);
  FillProcField_ModDialogUt(D, kSignalType, &signal_, SignalChosen, nullptr);
  FillProcField_ModDialogUt(D, kSignalSet, &signalOn_, SignalSet, nullptr);
  // Pane 1 owns items 16–30 and pane 3 owns 32–59; items 61–69 lie in neither range.
  SetPaneRange_ModDialogUt(D, 1, kSelBandLabel, 30);
  SetPaneRange_ModDialogUt(D, 3, kRegulationLabel, kDoTrack);
  SetPaneOwner_ModDialogUt(D, 1, kSFSpectra);
  SetPaneOwner_ModDialogUt(D, 3, kConstDistParam);
}

// Items a run locks; DisableControls_ and EnableControls_ walk this list.
constexpr int32_t kRunItems[] = {kOperationMode, kSFAmplitude, kFrequency, kSamples, kFStart, kFEnd,
                                 kSetPoint,      kSlope,       kKp,        kLimit1,  kLimit2};

}  // namespace

int32_t Height_SECMShearForce(const SecmHardwareRecord& hw, int16_t storedHeight) {
  // A stored height wins; otherwise 340 when slot 4 is set and shear force is present, else 230.
  if (storedHeight > 0) return storedHeight;
  return hw.slotNumbers[4] != 0 && hw.hasShearForce != 0 ? 340 : 230;
}

void InitModuleWindow_SECMShearForce() {
  ClearRecord_ModDialogUt(D);
  mode_ = 0;
  record_ = track_on_ = setOffset_ = false;
  std::fill(lockIn_, lockIn_ + 4, 0.0);
}

bool InitDialog_SECMShearForce() {
  // Calling this again while the window is open does nothing.
  if (D.Open) return true;
  const SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  const int32_t height = Height_SECMShearForce(Hw(), s.sfHeight);
  const int32_t left = s.sfLeft > 0 ? s.sfLeft : 6;
  // A stored left above 0 selects the stored position, top included; otherwise the window uses the
  // fixed 6, 277.
  const int32_t top = s.sfLeft > 0 ? s.sfTop : 277;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Constant Distance Modes", "SECMConstDistModes",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, left,
                                    top + height, kWidth, height, 0)) {
    OK_Alert("Cannot setup ShearForce Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, false, true, true, true, false, "SECMConstDistModes")) {
    OK_Alert("Cannot initialize ShearForceDialog");
    return false;
  }
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, BeforeEvent, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "SECMConstDistModes");
  InitModuleRun_SECMShearForce();
  // The model is set up before mode_ is read, so the list shows the model's mode.
  Setup_SECMShearForce();
  mode_ = static_cast<uint8_t>(GetOperationMode_SECMShearForce());
  ActivatePane(Unit() ? kSFSpectra : kConstDistParam);
  ShowMode();
  // Without the unit, the lock-in regulations and the spectrum pane stay disabled.
  if (!Unit()) Enable({kRegPhase, kRegAmp, kSFSpectra}, false);
  CheckAllValues_ModDialogUt(D);
  duration_ = SpectrumTiming_SECMShearForce(Spectrum_SECMShearForce);
  // On controller 7 or later the source items start hidden, with "Imon-2" chosen.
  if (Hw().controllerVersion >= 7) {
    Show({kSicmSource, kSicmSourceH}, false);
    source_ = 1;
  }
  ShowAsStored_SECMWindowProcs(D, s.sfShow);
  return true;
}

DialogPtr Dialog_SECMShearForce() { return &D; }

void Show_SECMShearForce() {
  if (!InitDialog_SECMShearForce()) return;
  Reveal_SECMWindowProcs(D);
  // The Z readout starts at the motor's position plus its drift compensation.
  lockIn_[3] = motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  Redraw();
}

void Shutdown_SECMShearForce() {
  if (D.Open) Shutdown_ModDialog(D);
}

void DisableControls_SECMShearForce(bool withSwitches, bool withScanWindow) {
  if (!D.Open) return;
  for (int32_t item : kRunItems) D.Items[item]->Enabled = false;
  Enable({kRegAmp, kRegPhase, kRegAD, kRegADList}, false);
  // Without `withSwitches` the Record and Track switches stay usable, so a run can be stopped from
  // the window.
  if (withSwitches) Enable({kRecordButton, kDoTrack}, false);
  Redraw();
  if (withScanWindow) DisableControls_SECMScan();
}

void EnableControls_SECMShearForce(bool withScanWindow) {
  if (!D.Open) return;
  for (int32_t item : kRunItems) D.Items[item]->Enabled = true;
  Enable({kRecordButton, kDoTrack}, true);
  using M = SecmDistanceMode;
  // Enables the regulation choices per mode as ShowMode does, except that SVET disables all four.
  switch (GetOperationMode_SECMShearForce()) {
    case M::ShearForce:
    case M::ZModulatedHopping: Enable({kRegAmp, kRegPhase}, true); Enable({kRegAD, kRegADList}, false); break;
    case M::SurfaceTracking: Enable({kRegAmp, kRegPhase, kRegAD, kRegADList}, true); break;
    case M::DCHopping: Enable({kRegAmp, kRegPhase, kRegAD}, false); Enable({kRegADList}, true); break;
    case M::Svet: Enable({kRegAmp, kRegPhase, kRegAD, kRegADList}, false); break;
  }
  Redraw();
  if (withScanWindow) EnableControls_SECMScan();
}

void InstallRecorded_SECMShearForce(void (*recorded)()) {
  recorded_ = recorded != nullptr ? recorded : NothingMore;
}

void ShowRecord_SECMShearForce(bool on) {
  // The switch variable follows even while the window is closed, so TrackSwitch_ and the next
  // opening see it.
  record_ = on;
  if (D.Open) UpdateItem_ModDialog(&D, kRecordButton);
}

void ShowTrack_SECMShearForce(bool on) {
  track_on_ = on;
  if (D.Open) UpdateItem_ModDialog(&D, kDoTrack);
}

bool TrackSwitch_SECMShearForce() { return track_on_; }

bool Visible_SECMShearForce() { return D.Open && D.Visible; }

void ShowLockIn_SECMShearForce(double phase, double amplitude, double adInput, double zPiezo) {
  // Values are kept even while the window is hidden, so ShownLockIn_ answers the last ones posted.
  lockIn_[0] = phase;
  lockIn_[1] = amplitude;
  lockIn_[2] = adInput;
  lockIn_[3] = zPiezo;
  if (!Visible_SECMShearForce()) return;
  for (int32_t item : {kSFPhase, kSFLockInAmplitude, kADInput, kLPiezoItem}) UpdateItem_ModDialog(&D, item);
}

void ShownLockIn_SECMShearForce(double values[4]) { std::copy(lockIn_, lockIn_ + 4, values); }
