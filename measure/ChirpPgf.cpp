/*
 * Edits the chirp values of the Zided Generator's selected channel in place. Open finds the
 * channel and its first chirp segment, keeps a copy for Cancel, binds most fields straight to the
 * channel record and the rest to module copies, then shows the window beside "ChirpWave". Each
 * handler writes its edit back and adjusts frequencies or flags, and most end in Validate, which
 * runs the chirp rules and the stimulus check and offers a repair. Done empties chirp channels
 * that lost their spectroscopy and updates the generator; Cancel writes the kept copy back.
 * InitDialog_ChirpPgf must build the window before Open fills and binds its items.
 */
#include "measure/ChirpPgf.h"

#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "measure/ChirpChannel.h"
#include "measure/ChirpCheck.h"
#include "measure/ChirpTemplate.h"
#include "measure/MeasureWindows.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <string>

// Set by Open once the channel has chirp segments, and cleared only by DoCancel_ChirpPgf, which
// restores the kept copy only while it is set.
bool InPgfExtension_ChirpPgf = false;

namespace {

// The mode value of a spectroscopy chirp; SetMode_ChirpPgf turns any higher mode into 0.
constexpr uint8_t kSpectroscopy = static_cast<uint8_t>(ChirpMode::Spectroscopy);
// What a spectroscopy chirp is not used for besides: the lock-in, the
// light source's wavelength and the camera trigger.
constexpr uint16_t kOtherUses = LockIn_StimFlags | Wavelength_StimFlags | CameraTrigger_StimFlags;

}  // namespace

// Takes the nine fields that Restore_ChirpPgf writes back; Open takes it before any handler can
// change the channel.
Copy_ChirpPgf Keep_ChirpPgf(const StimChannelRecord& c) {
  return {c.chirpAmplitude, c.chirpParam2, c.chirpParam3, c.chirpParam4, c.chirpCount1,
          c.chirpMode,      c.chirpAmplitudeSource, c.extByte1, c.stimFlags};
}

void Restore_ChirpPgf(const Copy_ChirpPgf& k, StimChannelRecord& c) {
  c.chirpAmplitude = k.amplitude;
  c.chirpParam2 = k.start;
  c.chirpParam3 = k.end;
  c.chirpParam4 = k.minPoints;
  c.chirpCount1 = k.skip;
  c.chirpMode = k.mode;
  c.chirpAmplitudeSource = k.source;
  c.extByte1 = k.preChirp;
  // The mode changed these flags; a cancelled mode must not leave them.
  c.stimFlags = k.flags;
}

void SetMode_ChirpPgf(StimChannelRecord& c, uint8_t mode) {
  // An out-of-range mode falls back to 0, the first mode list entry.
  c.chirpMode = mode > kSpectroscopy ? 0 : mode;
  // For example, a spectroscopy chirp with the lock-in flag set ends with the spectroscopy flag
  // set and the lock-in, wavelength and camera-trigger flags cleared. Any other mode clears only
  // the spectroscopy flag.
  if (c.chirpMode == kSpectroscopy) {
    c.stimFlags = static_cast<uint16_t>((c.stimFlags | Spectroscopy_StimFlags) & ~kOtherUses);
  } else {
    c.stimFlags = static_cast<uint16_t>(c.stimFlags & ~Spectroscopy_StimFlags);
  }
}

void SpectroscopyDefaults_ChirpPgf(StimChannelRecord& c, double interval, int32_t points) {
  // A zero, negative or NaN interval leaves the channel untouched.
  if (!(interval > 0.0)) return;
  // The end frequency is half the sampling rate, and the start is that divided by the segment's
  // points. For example, 0.0001 s gives 5000 Hz, and 1000 points then give a 5 Hz start.
  c.chirpParam3 = 1.0 / (2.0 * interval);
  c.chirpParam2 = points > 0 ? c.chirpParam3 / points : c.chirpParam3;
  // Points a cycle restart at 2, the lowest value the field accepts in Bind.
  c.chirpParam4 = 2.0;
}

void MinPointsEdited_ChirpPgf(StimChannelRecord& c, double interval) {
  if (IsQuadratic_Chirp(c)) {
    // For a quadratic chirp the entry is rounded and passed to GetMultipleOf2_Chirp; the
    // frequencies stay as they are.
    c.chirpParam4 = GetMultipleOf2_Chirp(std::round(c.chirpParam4), 2.0);
    return;
  }
  // Without a positive interval and a positive count, nothing changes.
  if (!(interval > 0.0) || !(c.chirpParam4 > 0.0)) return;
  // This is the frequency whose cycle spans that many samples: 4 points at 0.0001 s give 2500 Hz.
  // It replaces the higher of start and end, or the start when the two are equal.
  const double f = 1.0 / (c.chirpParam4 * interval);
  if (c.chirpParam3 > c.chirpParam2) {
    c.chirpParam3 = f;
  } else {
    c.chirpParam2 = f;
  }
}

// Walks the children from 1 and returns the rounded sample count of the first Chirp-class segment;
// a 0.1 s segment at 0.0001 s gives 1000. It returns 0 without such a segment or a positive
// interval, which Open reports as no Chirp segments.
int32_t FirstChirpPoints_ChirpPgf(TreeNode channel, double interval) {
  if (!(interval > 0.0)) return 0;
  for (int32_t i = 1; i <= Count_Stim(channel); ++i) {
    const StimSegmentRecord& s = *AsSegment_Stim(Child_Stim(channel, i));
    if (s.segClass == static_cast<uint8_t>(SegmentClass::Chirp))
      return static_cast<int32_t>(Round_StimDecode(s.duration / interval));
  }
  return 0;
}

namespace chirppgf {

using K = ItemKind;
using VT = ItemValueType;

// Item numbers start at 1, and kItems is the last one, so items is sized kItems + 1. The H items
// are labels, and each Show item is a read-only copy placed over its editable twin.
enum Item : int32_t {
  kDone = 1, kCancel, kCheck, kMode, kStart, kStartShow, kEnd, kEndShow, kMinPoints, kAmpl, kSource, kSkip,
  kPreChirp, kSegPoints, kStartH, kEndH, kMinPointsH, kAmplH, kSkipH, kSegPointsH, kItems = kSegPointsH
};

constexpr int32_t kWidth = 283, kHeight = 142;
// Upper bound of the drag fields that need no practical limit.
constexpr double kNoLimit = 3.402823466385288e38;

DialogRecord D;
DialogItemPtr items[kItems + 1];

// Set by Open; C() and Interval() read through them, so every handler depends on Open having set
// them.
TreeNode sequence = nullptr;
TreeNode channel = nullptr;
// Samples of the first chirp segment. The window shows it read-only, DoMode uses it for the
// spectroscopy defaults, and Validate refreshes it.
int32_t segmentPoints = 0;
// Taken from ShowReplaySeq_PgfBase at Open. With it set, Allowed() is FALSE, and the amplitude and
// source handlers write nothing.
bool readOnly = false;
// Passed to BlinkUnchecked_MeasureWindows after each filtered event; Open resets it.
double blinkTime = 0.0;
Copy_ChirpPgf kept{};

// Window-side copies: checking is the switch and mode is the list choice; DoMode applies mode, and
// DoPreChirp and DoAmplitude write preChirp and amplitude back to the channel.
bool checking = false;
uint8_t mode = 0;
bool preChirp = false;
double amplitude = 0.0;

StimChannelRecord& C() { return *AsChannel_Stim(channel); }
double Interval() { return AsStimulation_Stim(sequence)->sampleInterval; }
// Edits reach the channel only when neither this window nor the stimulus pool is read-only.
bool Allowed() { return !readOnly && !State_StimBase.stimPoolReadOnly; }
bool CheckingOn() { return Allowed() && checking; }
// While the selection mode is choosing, the handlers that change the channel skip their writes.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }
bool RunKindPatch() { return ProgramKind_StimBase <= 1; }

void Redraw(int32_t item) {
  // Drawing is skipped while the window is closed or hidden.
  if (D.Open && D.Visible) UpdateItem_ModDialog(&D, item);
}

void Show(int32_t item, bool visible) {
  // A hidden item is also disabled, so it takes no input.
  D.Items[item]->Visible = visible;
  D.Items[item]->Enabled = visible;
}

void Define(int32_t item, K kind, const char* name, const char* text, bool recorded, int32_t x, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recorded, StrRef::FromC(text), x, bottom, width,
                            height);
}

// Start and end share their places with their Show copies, and ApplyMode shows one of each pair.
// Return and Escape are bound to Done and Cancel.
void Fill() {
  Define(kMode, K::List, "ChirpMode", "", true, 8, 19, 267, 14);
  Define(kAmplH, K::Text, "ChirpAmplH", "Amplitude [V]", false, 8, 40, 112, 15);
  Define(kAmpl, K::Drag, "ChirpAmpl", "", true, 121, 39, 61, 14);
  Define(kSource, K::List, "AmplSource", "", true, 184, 39, 61, 14);
  Define(kStartH, K::Text, "ChirpStartFreqH", "Start Frequency", false, 8, 60, 112, 15);
  Define(kStart, K::Drag, "ChirpStartFreq", "", true, 121, 59, 61, 14);
  Define(kStartShow, K::FramedNumber, "ChirpStartFreqShow", "", false, 121, 59, 61, 14);
  Define(kPreChirp, K::CheckBox, "PreChirp", "Pre-Chirp", true, 190, 60, 85, 16);
  Define(kEndH, K::Text, "ChirpEndFreqH", "End Frequency", false, 8, 78, 112, 15);
  Define(kEnd, K::Drag, "ChirpEndFreq", "", true, 121, 77, 61, 14);
  Define(kEndShow, K::FramedNumber, "ChirpEndFreqShow", "", false, 121, 77, 61, 14);
  Define(kMinPointsH, K::Text, "MinPointsH", "Min. Points / Cycle", false, 8, 96, 112, 15);
  Define(kMinPoints, K::Drag, "MinPoints", "", true, 121, 95, 61, 14);
  Define(kSkipH, K::Text, "ChirpSkipH", "Chirps to Skip", false, 8, 114, 112, 15);
  Define(kSkip, K::Drag, "ChirpSkip", "", true, 121, 113, 61, 14);
  Define(kSegPointsH, K::Text, "SegPointsH", "Segment Points", false, 8, 134, 112, 15);
  Define(kSegPoints, K::FramedNumber, "SegPoints", "", false, 121, 133, 61, 14);
  Define(kCheck, K::Switch, "SineCheck", "Checking", true, 202, 91, 61, 16);
  Define(kCancel, K::Button, "ChirpCancel", "Cancel", true, 202, 110, 61, 16);
  Define(kDone, K::Button, "ChirpDone", "Done", true, 202, 133, 61, 16);
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, true, true);
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  // The third mode entry is the spectroscopy chirp, which Open enables only while the option is
  // on.
  CreateMenuList_ModDialogUt(D, kMode, "");
  for (const char* e : {"Linear Chirp", "Exponential Chirp", "Spectroscopy Chirp"})
    AddListItem_ModDialogUt(D, kMode, StrRef::FromC(e));
  // The source list holds "value", a separator and ten placeholders. SourceNames renames the
  // placeholders at positions 3 to 12 from the pool root's parameter names.
  CreateMenuList_ModDialogUt(D, kSource, "");
  AddListItem_ModDialogUt(D, kSource, "value");
  AddListItem_ModDialogUt(D, kSource, "-");
  for (int32_t p = 1; p <= 10; ++p) AddListItem_ModDialogUt(D, kSource, StrRef("param-" + std::to_string(p)));
}

// The chirp rules, then the stimulus check with the same repair; the
// latter's answer is the Zided Generator's checking and the switch's.
bool Check(bool repair) {
  std::string words;
  // A chirp-rule failure beeps, shows the rule's words and turns checking off without running the
  // stimulus check.
  if (!CheckChannel_Chirp(sequence, channel, repair, words)) {
    Beep_Alert();
    OK_Alert(StrRef(words));
    checking = false;
    return false;
  }
  bool report = true;
  const bool ok = Check_CheckStim(PgfPoolTree_PgfBase, sequence, report, true, repair);
  CheckingEnabled_PgfBase = ok;
  checking = ok;
  return ok;
}

void Validate() {
  // Runs only with checking on. A failed check without repair asks the user, and a yes runs it
  // again with repair, whose answer then sets checking.
  if (CheckingOn() && !Check(false) && YesNo_Alert("Adapt the stimulus to the requirements?", true)) Check(true);
  // A repair may have lengthened the chirp segments.
  segmentPoints = FirstChirpPoints_ChirpPgf(channel, Interval());
  // A repair may also have changed pre-chirp or any bound field, so the pre-chirp copy is reread
  // and every item is redrawn.
  preChirp = PreChirp_Chirp(C());
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// The shown amplitude is whatever VoltageParameter_StimDecode resolves from the stored value and
// its source.
void ShowAmplitude() { amplitude = VoltageParameter_StimDecode(C().chirpAmplitude, C().chirpAmplitudeSource, 0); }

void ApplyMode() {
  // The mode is written only when allowed and then read back, so a read-only window shows the
  // channel's actual mode.
  if (Allowed()) SetMode_ChirpPgf(C(), mode);
  mode = C().chirpMode;
  const bool spectroscopy = mode == kSpectroscopy;
  // Spectroscopy shows the read-only frequency copies, skip and pre-chirp; the other modes show
  // the editable frequencies.
  for (int32_t i : {kStartShow, kEndShow, kSkip, kSkipH, kPreChirp}) Show(i, spectroscopy);
  for (int32_t i : {kStart, kEnd}) Show(i, !spectroscopy);
  Show(kCheck, Allowed());
  Validate();
}

void DoMode() {
  if (!Allowed() || Tracking()) return;
  // Defaults apply only when switching into spectroscopy. At this point mode already holds the new
  // choice while the channel still has the old one, and ApplyMode then sets the mode.
  if (mode == kSpectroscopy && C().chirpMode != kSpectroscopy)
    SpectroscopyDefaults_ChirpPgf(C(), Interval(), segmentPoints);
  ApplyMode();
  UpdateCartoon_PgfBase();
}

void DoMinPoints() {
  if (Allowed() && !Tracking()) MinPointsEdited_ChirpPgf(C(), Interval());
  // Validation runs even when the edit itself was refused.
  Validate();
}

void DoPreChirp() {
  // Stores the checkbox in extByte1, the byte Keep_ChirpPgf saves as preChirp.
  C().extByte1 = preChirp ? 1 : 0;
  Validate();
}

void DoAmplitude() {
  if (readOnly || Tracking()) return;
  // The field edits the module copy; the channel takes it unless the window is read-only or the
  // selection is tracking.
  C().chirpAmplitude = amplitude;
  UpdateCartoon_PgfBase();
}

void DoSource() {
  if (readOnly || Tracking()) return;
  // The source field is bound to the channel, so only the shown amplitude needs recomputing from
  // the new source.
  ShowAmplitude();
  UpdateCartoon_PgfBase();
  Redraw(kAmpl);
}

void HandleDone() {
  // The mode may have taken the spectroscopy from the chirp the sequence's
  // computed chirp channels read; they would compute nothing.
  if (Allowed()) EmptyLostChirpChannels_Chirp(sequence);
  // With checking on, a channel that breaks the chirp rules only marks the sequence's check as
  // failed; it does not stop Done.
  if (CheckingOn()) {
    std::string words;
    if (!CheckChannel_Chirp(sequence, channel, false, words)) AsStimulation_Stim(sequence)->checkPassed = false;
  }
  UpdateEverything_PgfBase(true);
  // Marked done, not cancelled; InPgfExtension_ChirpPgf stays set.
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
}

bool ScanItems(int32_t item) {
  // Done and Cancel are never refused. Any other item is refused (TRUE) when
  // EditRefused_MeasureWindows says so, and every accepted edit except the checking switch marks
  // the pool modified.
  if (item == kDone || item == kCancel) return false;
  if (EditRefused_MeasureWindows(readOnly)) return true;
  if (item != kCheck) State_StimBase.pgfModified = true;
  return false;
}

void AfterFilterEvent(EventCode&, uint8_t&, ModifierSet&) {
  BlinkUnchecked_MeasureWindows(D, kCheck, checking, blinkTime);
}

bool HideDialog(int32_t) {
  // Closing the window takes the Done path, not Cancel.
  HandleDone();
  return true;
}

bool Broadcast(int32_t message) { return Broadcast_MeasureWindows(D, message); }

void AmplitudeField() {
  // The unit and the drag field's format depend on the channel's flags and clamp mode, so both are
  // rebuilt at each Open.
  const AmplitudeFormat_ChirpPgf f =
      ChannelAmplitude_ChirpPgf(C(), RunKindPatch(), Kind_Amplifier() == AmplifierKind::Kelo40);
  Assign_Strings(D.Items[kAmplH]->Text, StrRef(std::string("Amplitude") + f.unit));
  FillDragField_ModDialogUt(D, kAmpl, "", f.format, VT::Double, f.width, f.digits, f.step, f.low, f.high, f.factor,
                            f.relative, 0);
}

void Bind() {
  // Fields point into the current channel's record, so Bind must run at each Open after channel is
  // set.
  StimChannelRecord& c = C();
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, DoCancel_ChirpPgf, nullptr);
  FillProcField_ModDialogUt(D, kCheck, &checking, Validate, nullptr);
  D.Items[kCheck]->ValueType = VT::Boolean;
  FillProcField_ModDialogUt(D, kMode, &mode, DoMode, nullptr);
  D.Items[kMode]->ValueType = VT::Byte;
  // Start and end and their Show copies share one format and bind to the same two values.
  for (int32_t i : {kStart, kStartShow, kEnd, kEndShow})
    FillDragField_ModDialogUt(D, i, " Hz", 3, VT::Double, 8, 7, 0.01, 0, kNoLimit, 1, true, 0);
  FillProcField_ModDialogUt(D, kStart, &c.chirpParam2, Validate, nullptr);
  FillProcField_ModDialogUt(D, kStartShow, &c.chirpParam2, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kEnd, &c.chirpParam3, Validate, nullptr);
  FillProcField_ModDialogUt(D, kEndShow, &c.chirpParam3, nullptr, nullptr);
  // Points a cycle have a floor of 2, and segment points are display only.
  FillDragField_ModDialogUt(D, kMinPoints, "", 1, VT::Double, 8, 1, 0.1, 2.0, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(D, kMinPoints, &c.chirpParam4, DoMinPoints, nullptr);
  FillDragField_ModDialogUt(D, kSegPoints, "", 0, VT::Int32, 9, 0, 1, 0, 1000000, 1, false, 0);
  FillProcField_ModDialogUt(D, kSegPoints, &segmentPoints, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kSkip, "", 0, VT::Int32, 5, 0, 1, 0, 9998.999999999998, 1, false, 0);
  FillProcField_ModDialogUt(D, kSkip, &c.chirpCount1, Validate, nullptr);
  // Read before binding so that the checkbox starts from the channel.
  preChirp = PreChirp_Chirp(c);
  FillProcField_ModDialogUt(D, kPreChirp, &preChirp, DoPreChirp, nullptr);
  D.Items[kPreChirp]->ValueType = VT::Boolean;
  FillProcField_ModDialogUt(D, kAmpl, &amplitude, DoAmplitude, nullptr);
  FillProcField_ModDialogUt(D, kSource, &c.chirpAmplitudeSource, DoSource, nullptr);
  D.Items[kSource]->ValueType = VT::Byte;
}

// The window's top left corner beside the Zided Generator's "ChirpWave".
void Place() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_PgfDialog, top, left, height, width);
  const Rect16& r = Dialog_PgfDialog.Items[kChirpWave]->Rect;
  int32_t ownTop = 0, ownLeft = 0, ownHeight = 0, ownWidth = 0;
  GetWindowPos_ModDialog(&D, ownTop, ownLeft, ownHeight, ownWidth);
  // Only the position changes; the window keeps its own height and width.
  SetWindowPos_ModDialog(&D, top + r.top - 27, left + r.right - 180, ownHeight, ownWidth);
}

void SourceNames() {
  // Without a pool root, the placeholder names stay.
  if (PgfPoolRoot_PgfBase == nullptr) return;
  const StimRootRecord& root = *AsRoot_Stim(PgfPoolRoot_PgfBase);
  for (int32_t p = 0; p < 10; ++p) {
    // Each name ends at its first zero byte or at the end of its array, whichever comes first.
    const std::string name(root.paramNames[p], strnlen(root.paramNames[p], sizeof root.paramNames[p]));
    ChangeListText_ModDialogUt(D, kSource, p + 3, StrRef(name));
  }
}

// The order matters. Sequence and channel come first because Interval() and C() read them. The
// window is built before SourceNames and Bind fill its items. The copy is kept before ApplyMode
// can change the mode. Each refusal alerts and shows nothing.
void Open() {
  sequence = ShownSequence_PgfDialog();
  channel = sequence != nullptr ? GetCurrentChannel_PgfDialog() : nullptr;
  if (channel == nullptr) {
    OK_Alert("No valid channel is selected.");
    return;
  }
  segmentPoints = FirstChirpPoints_ChirpPgf(channel, Interval());
  if (segmentPoints <= 0) {
    OK_Alert("This channel has no Chirp segments.");
    return;
  }
  InPgfExtension_ChirpPgf = true;
  LastSelectedItem_ModDialog = 0;
  blinkTime = 0.0;
  if (!InitDialog_ChirpPgf()) {
    OK_Alert("Chirp Parameter dialog not initialized!");
    return;
  }
  SourceNames();
  readOnly = ShowReplaySeq_PgfBase;
  D.Done = false;
  D.Cancelled = false;
  kept = Keep_ChirpPgf(C());
  // Checking starts from the Zided Generator's state, and is off when edits are not allowed.
  checking = CheckingEnabled_PgfBase && Allowed();
  Bind();
  // The spectroscopy entry can be chosen only while Settings_Setup.SpectroscopyOn.
  EnableItemInList_ModDialogUt(D, kMode, 3, Settings_Setup.SpectroscopyOn);
  // The list starts from CheckChirpMode_Chirp's reading of the channel, which ApplyMode then
  // writes back when allowed.
  mode = static_cast<uint8_t>(CheckChirpMode_Chirp(C()));
  ShowAmplitude();
  AmplitudeField();
  Place();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  // Runs after the window is shown, so its show and hide choices and its validation redraw on
  // screen.
  ApplyMode();
  Update_ModDialog(&D);
}

}  // namespace chirppgf

AmplitudeFormat_ChirpPgf ChannelAmplitude_ChirpPgf(const StimChannelRecord& c, bool patchRunKind, bool kelo40) {
  using chirppgf::kNoLimit;
  // The cases are tried in order. With the stimulus-scale flag and current clamp (amplMode 2), a
  // non-patch run uses amperes, a kelo40 amplifier its own unit with factor 0.001, and other
  // amplifiers picoamperes with factor 1000. With the flag alone, a patch run uses millivolts;
  // everything else uses volts.
  const bool stimInput = (c.stimFlags & StimScale_StimFlags) != 0;
  const bool currentClamp = c.amplMode == 2;
  if (stimInput && currentClamp && !patchRunKind) return {" [A]", 3, 9, 7, 1e-16, -20.0, 20.0, 1.0, false};
  if (stimInput && currentClamp && kelo40)
    return {" [\xB5" "A]", 1, 10, 2, 10.0, -kNoLimit, kNoLimit, 0.001, true};
  if (stimInput && currentClamp) return {" [pA]", 1, 10, 0, 0.001, -kNoLimit, kNoLimit, 1000.0, true};
  if (stimInput && patchRunKind) return {" [mV]", 1, 9, 1, 0.001, -10.0, 10.0, 1000.0, false};
  return {" [V]", 3, 8, 7, 1e-16, -10.0, 10.0, 1.0, false};
}

void InitModule_ChirpPgf() {
  using namespace chirppgf;
  InPgfExtension_ChirpPgf = false;
  // Clears the record and the pointers, so DoCancel_ChirpPgf finds no channel before any Open.
  ClearRecord_ModDialogUt(D);
  sequence = channel = nullptr;
}

bool InitDialog_ChirpPgf() {
  using namespace chirppgf;
  // The window is built only once; an open record returns TRUE at once.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Chirpwave Parameters", "Chirpwave",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 300, 300,
                                    kWidth, kHeight, 0)) {
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, true, false, false, "Chirpwave")) {
    // A failed layout shuts the half-made record down again.
    Shutdown_ModDialog(D);
    return false;
  }
  // The window stays hidden until Open shows it.
  Hide_ModDialog(&D);
  SetProcs_ModDialog(D, ScanItems, nullptr, nullptr, nullptr, nullptr, nullptr, AfterFilterEvent, nullptr,
                     HideDialog, Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "Chirpwave");
  return true;
}

void PgfExtension_ChirpPgf() { chirppgf::Open(); }

void DoCancel_ChirpPgf() {
  using namespace chirppgf;
  // The channel is restored only during an open session with a channel, so a Cancel when the
  // generator closes outside one changes nothing. The flag is always cleared, and the window is
  // always marked done and cancelled.
  if (InPgfExtension_ChirpPgf && sequence != nullptr && channel != nullptr) {
    Restore_ChirpPgf(kept, C());
    UpdateCartoon_PgfBase();
  }
  D.Done = true;
  D.Cancelled = true;
  InPgfExtension_ChirpPgf = false;
  if (D.Open) Hide_ModDialog(&D);
}

void Shutdown_ChirpPgf() {
  using namespace chirppgf;
  if (D.Open) Shutdown_ModDialog(D);
}
