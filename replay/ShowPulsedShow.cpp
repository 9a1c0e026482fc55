// The Parameters window's view of a target: the fields of the target and
// its ancestors copied into the value store, and from there into the items.
#include "replay/ShowPulsed.h"

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "settings/Setup.h"
#include "shell/Mouse.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

// D is the Parameters dialog record, and Exists and the public entry points check D.Open before
// touching its items.
DialogRecord& D = Dialog_ShowPulsed;
// The five nodes of the last target, indexed root 0, group 1, series 2, sweep 3 and trace 4.
// LastTarget_ShowPulsed reads them, and SetSolutionNumber_ShowPulsed starts from last[3].
TreeNode last[5] = {};
// Title items indexed by target level: level 0 gets 945 and level 4 gets 933. Target_ShowPulsed
// paints the title of the chosen level.
constexpr int32_t kLevelTitles[] = {945, 942, 939, 936, 933};

// These helpers write only into the value store. The dialog items change only when
// SyncItems_ShowPulsed copies the store across.
FieldValue_ShowPulsedBase& V(int32_t p) { return Value_ShowPulsedBase(p); }
void Text(int32_t p, StrRef text) { Assign_Strings(V(p).text, text); }
void Int(int32_t p, int32_t n) { V(p).integer = n; }
void Real(int32_t p, double x) { V(p).real = x; }
void Unit(int32_t p, StrRef unit) { Assign_Strings(V(p).unit, unit); }

// Guards both a value item p and its title item p+1. The item must lie in 1..ItemCount and be of a
// known kind.
bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}

void DateText(int32_t p, double x) {
  char t[32];
  TimeToDate_ShowPulsedProcs(x, t);
  Text(p, t);
}
void TimeText(int32_t p, double x) {
  char t[32] = "";
  ToTime_RealTime(x, t, true);
  Text(p, t);
}

// The first fields of a level: its header "LEVEL_group_series..." from the
// address, which the level's count extends, its label and its count.
void Heading(int32_t p, const char* level, int32_t count, StrRef label, StrVar address) {
  // The address grows in place, so each level nests under its parent. A group count of 2 gives
  // "_2" and "GROUP_2", then a series count of 3 gives "_2_3" and "SERIES_2_3". Each field takes
  // three positions, so the label and count land at p+3 and p+6.
  Concat_Strings(address, "_");
  Integer_Decode(count, address, 0);
  char header[48];
  Assign_Strings(header, StrRef::FromC(level));
  Concat_Strings(header, address);
  Text(p, header);
  Text(p + 3, label);
  Int(p + 6, count);
}

// Position 24 gets the number of child entries of the root node.
void ShowRoot_46(const PulsedRoot& r, TreeNode node) {
  DateText(21, r.startTime);
  Int(24, Entries_Tree(node));
  Text(27, r.programVersion);
  Text(60, r.rootText);
}

// The address is emptied here, so the header chain always starts at the group.
void ShowGroup_47(const PulsedGroup& g, TreeNode node, StrVar address) {
  Assign_Strings(address, "");
  Heading(63, "GROUP", g.groupCount, g.label, address);
  Int(72, Entries_Tree(node));
  Int(75, g.experimentNumber);
  Text(138, g.text);
  Real(78, g.matrixWidth);
  Real(81, g.matrixHeight);
}

// The descriptor's name (32 bytes) and unit (8 bytes) need not end in a NUL. They are copied into
// zeroed buffers one byte longer. An empty name falls back to the given title, which
// SyncItems_ShowPulsed later puts on item p+1.
void Descriptor(int32_t p, const ParamDescriptor& d, const char* fallback) {
  char name[33] = {}, unit[9] = {};
  std::memcpy(name, d.name, 32);
  std::memcpy(unit, d.unit, 8);
  Assign_Strings(V(p).title, name[0] != '\0' ? StrRef::FromC(name) : StrRef::FromC(fallback));
  Unit(p, StrRef::FromC(unit));
}

// These titles go to the same positions whose values come from elsewhere. Sweep userParams fill
// 282..309 in steps of 3, and series seriesParams fill kAux. A series's descriptors therefore
// title its sweeps' values.
void AssignParamDescr_45(const PulsedSeries& s) {
  static constexpr const char* kUser[] = {"User1", "User2", "User3", "User4", "User5",
                                          "User6", "User7", "User8", "User9", "User10"};
  for (int32_t i = 0; i < 10; ++i) Descriptor(282 + 3 * i, s.userDescriptors[i], kUser[i]);
  static constexpr int32_t kAux[] = {168, 171, 174, 177, 180, 189};
  static constexpr const char* kAuxTitle[] = {"Aux1", "Aux2", "Aux3", "Aux4", "Aux5", "Aux6"};
  for (int32_t i = 0; i < 6; ++i) Descriptor(kAux[i], s.seriesDescriptors[i], kAuxTitle[i]);
}

void ShowSeries_48(const PulsedSeries& s, TreeNode node, StrVar address) {
  Heading(141, "SERIES", s.seriesCount, s.label, address);
  Int(150, Entries_Tree(node));
  Int(153, s.numberOfSweeps);
  Text(156, s.userName);
  DateText(159, s.time);
  TimeText(162, s.time);
  // The timer shown is the series time shifted by the first sweep's timer offset. For example,
  // s.time 1000, first.timer 5 and first.time 1002 give 3. A series without sweeps shows 0.
  double timer = 0;
  if (Entries_Tree(node) > 0) {
    const auto& first = *static_cast<const PulsedSweep*>(Get_Tree(node, 1));
    timer = s.time + first.timer - first.time;
  }
  TimeText(165, timer);
  static constexpr int32_t kAux[] = {168, 171, 174, 177, 180, 189};
  for (int32_t i = 0; i < 6; ++i) Real(kAux[i], s.seriesParams[i]);
  Text(186, s.methodName);
  Text(183, s.comment);
  AssignParamDescr_45(s);
}

void ShowSweep_49(const PulsedSweep& w, TreeNode node, StrVar address) {
  Heading(252, "SWEEP", w.sweepCount, w.label, address);
  Int(261, Entries_Tree(node));
  Int(264, w.stimIndex);
  TimeText(267, w.time);
  TimeText(270, w.timer);
  Real(273, w.temperature);
  // These values sit under the titles that AssignParamDescr_45 set from the parent series.
  for (int32_t i = 0; i < 10; ++i) Real(282 + 3 * i, w.userParams[i]);
  Real(276, w.pipettePressure);
  Real(279, w.rmsNoise);
  char bits[20];
  DecodeBits_ShowPulsedProcs(w.digitalIn, bits);
  Text(315, bits);
  DecodeBits_ShowPulsedProcs(w.digitalOut, bits);
  Text(312, bits);
}

// The series node is passed on only so that the amplifier index text can be decoded against it.
void ShowTrace_51(TreeNode series, TreeNode node, StrVar address) {
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(node);
  Heading(393, "TRACE", t.traceCount, t.label, address);
  Int(402, t.dataPoints);
  char text[80] = "";
  Integer_Decode(t.dataOffset, text, 0);
  // "-temp" marks data kept in the temporary file, e.g. "1024-temp".
  if (t.inTempFile) Concat_Strings(text, "-temp");
  Text(504, text);
  Int(405, t.averageCount);
  Int(408, t.leakCount);
  Int(411, t.leakTraces);
  DecodeMode_ShowPulsed(t.recordingMode, text);
  Text(417, text);
  DecodeAmplIndex_ShowAmplifier(series, node, text);
  Text(420, text);
  DecodeDataKind_ShowPulsedProcs(t, text);
  Text(414, text);
  DecodeDataFormat_18(t.dataFormat, text);
  Text(423, text);
  Real(426, t.dataFactor);
  Real(429, t.timeOffset);
  char unit[9] = {};
  std::memcpy(unit, t.yUnit, 8);
  Text(435, unit);
  // The y unit goes to the y-scaled values (zero offset, range, offset, min, max). The x unit goes
  // to the time offset, interval and start.
  for (int32_t p : {432, 447, 450, 453, 456}) Unit(p, unit);
  std::memcpy(unit, t.xUnit, 8);
  Text(438, unit);
  for (int32_t p : {429, 441, 444}) Unit(p, unit);
  // Mode 4 is the value DecodeClampMode_15 reads as C-Clamp, so the holding value is then shown in
  // amperes.
  Unit(507, StrRef::FromC(t.recordingMode == 4 ? "A" : "V"));
  Real(441, t.xInterval);
  Real(444, t.xStart);
  Real(450, t.yOffset);
  Real(447, t.yRange);
  Real(453, t.yMin);
  Real(456, t.yMax);
  Real(432, t.zeroOffset);
  Real(459, t.bandwidth);
  Int(501, t.daChannel);
  Int(486, t.adChannel);
  Real(507, t.holding);
  Real(462, t.pipetteResistance);
  Real(465, t.cellPotential);
  Real(468, t.sealResistance);
  Real(471, t.cSlow);
  Real(474, GSeriesToValue_19(t.gSeries));
  Real(477, t.rsValue);
  Real(480, t.leakCompensation);
  Real(483, t.membraneConductance);
  Real(510, t.xPosition);
  Real(513, t.yPosition);
  Real(516, t.zPosition);
  // This runs last because it overwrites the texts at 489 and 495 with the solution names.
  SetSolutions_50(node);
}

// The scan mode text is shown for any series. The other scan rows are filled only with the SECM
// setting on, a scan block starting with "SCM" and a hook that returns parameters. Otherwise they
// keep their previous values.
void ShowMurovelde_52(TreeNode series) {
  if (series == nullptr) return;
  const auto& s = *static_cast<const PulsedSeries*>(series);
  char text[40];
  DecodeScanMode_20(s.scan.bytes, text);
  Text(606, text);
  ScanParams_ShowPulsed p;
  if (!Settings_Setup.SECM || std::memcmp(s.scan.bytes, "SCM", 3) != 0 ||
      !InstalledHooks_ShowPulsed().scanParameters(series, p))
    return;
  DecodeYesNo_ShowPulsedProcs(p.alternate, text);
  Text(609, text);
  DecodeScanAxis_21(s.scan.bytes, text);
  Text(612, text);
  DecodeOperationMode_22(p.operationMode, text);
  Text(615, text);
  DecodeRegulationInput_23(p.regulationInput, text);
  Text(618, text);
  DecodeYesNo_ShowPulsedProcs(p.collisionPrevention, text);
  Text(627, text);
  const std::pair<int32_t, double> reals[] = {
      {639, p.xOrigin},        {642, p.yOrigin},        {645, p.zOrigin},         {693, p.xStart},
      {696, p.yStart},         {699, p.zStart},         {648, p.xSlope},          {651, p.ySlope},
      {654, p.scanSpeed},      {657, p.stopLevel},      {660, p.lineWait},        {666, p.hpglScaling},
      {663, p.minIncrement},   {669, p.cdAmplitude},    {672, p.cdFrequency},     {675, p.breakAfterDelta},
      {678, p.yIncrement},     {681, p.xIncrement},     {684, p.pullUpDistance},  {687, p.piezoStepSize},
      {690, p.measureInterval}, {621, p.cdDistance},    {624, p.cdSlopeDistance}, {630, p.trackSetPoint},
      {633, p.trackSlope},     {636, p.trackKp}};
  for (auto [position, x] : reals) Real(position, x);
  Int(702, p.matrixXIndex);
  Int(705, p.matrixYIndex);
  // The same row serves as the Z increment when scanMode is 3.
  Assign_Strings(V(678).title, StrRef::FromC(p.scanMode == 3 ? "Z Increment" : "Y Increment"));
  char mode[40];
  DecodeScanMode_20(s.scan.bytes, mode);
  // The speed unit depends on the decoded scan mode text, which is rebuilt here because text was
  // overwritten above.
  Unit(654, StrRef::FromC(Equal_Strings(StrRef::FromC(mode), "SF-Spectra") ? " Hz/s" : " m/s"));
}

void SetEnabled(bool on) {
  // Spans every value position, 21 to 924 in steps of 3. Target_ShowPulsed uses V(21).enabled as
  // the flag for the whole store.
  for (int32_t p = 21; p <= 924; p += 3) V(p).enabled = on;
}

RGBColor Colour(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

}  // namespace

// Returns nullptr for any level outside 0..4.
TreeNode LastTarget_ShowPulsed(int32_t level) { return level >= 0 && level < 5 ? last[level] : nullptr; }

void ResetLastTarget_ShowPulsed() {
  for (TreeNode& n : last) n = nullptr;
}

// Each value position p feeds item p with its text, unit and enabled state, and item p+1 with its
// title. Framed number items take no text. Texts are cut to kNameLength_ModDialog - 1 characters.
void SyncItems_ShowPulsed() {
  if (!D.Open) return;
  for (int32_t p = 21; p <= 924; p += 3) {
    if (!Exists(p)) continue;
    DialogItem& value = *D.Items[p];
    const FieldValue_ShowPulsedBase& v = V(p);
    if (value.Kind != ItemKind::FramedNumber) Assign_Strings(StrVar(value.Text, kNameLength_ModDialog - 1), v.text);
    Assign_Strings(value.Unit, v.unit);
    value.Enabled = v.enabled;
    if (Exists(p + 1)) {
      // An empty stored title falls back to the default title of that position.
      const char* title = v.title[0] != '\0' ? v.title : DefaultTitle_ShowPulsedFill(p);
      Assign_Strings(StrVar(D.Items[p + 1]->Text, kNameLength_ModDialog - 1), StrRef::FromC(title));
    }
  }
}

// Positions 489 and 495 get the internal and external solution, with a number and a name each.
// Positions 492 and 498 get their values from the installed hook.
void SetSolutions_50(TreeNode trace) {
  if (trace == nullptr) return;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
  const auto& hooks = InstalledHooks_ShowPulsedProcs();
  Int(489, t.intSolution);
  Int(495, t.extSolution);
  Real(492, hooks.solutionValue(t, true));
  Real(498, hooks.solutionValue(t, false));
  char name[80];
  SolutionToText_ShowPulsedProcs(t, true, name);
  Text(489, name);
  SolutionToText_ShowPulsedProcs(t, false, name);
  Text(495, name);
}

// Sets the solution number of this trace's counterpart in the last sweep and in each later sweep
// of the same series. Traces are matched by traceCount. For example, with the last sweep at entry
// 3 of 5 and trace count 2, trace 2 of sweeps 3, 4 and 5 is changed. The walk stops at the first
// sweep without a matching trace.
void SetSolutionNumber_ShowPulsed(TreeNode trace, int32_t number, bool internal) {
  TreeNode sweep = last[3];
  if (trace == nullptr || sweep == nullptr) return;
  TreeNode series = GetParent_Tree(sweep);
  const int32_t count = static_cast<const PulsedTrace*>(trace)->traceCount;
  // Here s is a sweep of the series, and its entries are traces.
  for (int32_t w = GetEntry_Tree(sweep); series != nullptr && w <= Entries_Tree(series); ++w) {
    TreeNode s = Get_Tree(series, w);
    PulsedTrace* found = nullptr;
    for (int32_t i = 1; i <= Entries_Tree(s) && found == nullptr; ++i) {
      auto* t = static_cast<PulsedTrace*>(Get_Tree(s, i));
      if (t->traceCount == count) found = t;
    }
    if (found == nullptr) return;
    (internal ? found->intSolution : found->extSolution) = number;
  }
}

// A negative level updates a hidden dialog too, but then skips the colouring and enabling below.
void Target_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace,
                       int32_t level) {
  if (!D.Open) return;
  if (level >= 0 && !D.Visible) return;
  last[0] = root;
  last[1] = group;
  last[2] = series;
  last[3] = sweep;
  last[4] = trace;
  // Clearing zeroes the store only when it is still enabled, so repeated resets do nothing.
  if (trace == nullptr) {
    if (V(21).enabled) {
      SetEnabled(false);
      for (int32_t p = 21; p <= 924; p += 3) {
        V(p).integer = 0;
        V(p).real = 0;
      }
      EnableItems_ShowAmplifier(false);
      SyncItems_ShowPulsed();
      if (D.Visible) Update_ModDialog(&D);
    }
    return;
  }
  if (level >= 0) {
    for (int32_t item : kLevelTitles)
      if (Exists(item)) D.Items[item]->BackColor = Colour(Settings_Setup.HardRGB);
    // Level is already known to be non-negative here, so any level above 4 colours the trace
    // title.
    const int32_t chosen = kLevelTitles[level >= 0 && level < 5 ? level : 4];
    if (Exists(chosen)) D.Items[chosen]->BackColor = Colour(Settings_Setup.SwitchOnRGB);
    if (!V(21).enabled) SetEnabled(true);
  }
  // Each level is shown only when its parent is present. The trace, amplifier and scan rows need a
  // sweep as well.
  bool amplifier = false;
  char address[32] = "";
  if (root != nullptr) {
    ShowRoot_46(*static_cast<const PulsedRoot*>(root), root);
    if (group != nullptr) {
      ShowGroup_47(*static_cast<const PulsedGroup*>(group), group, address);
      if (series != nullptr) {
        ShowSeries_48(*static_cast<const PulsedSeries*>(series), series, address);
        if (sweep != nullptr) {
          ShowSweep_49(*static_cast<const PulsedSweep*>(sweep), sweep, address);
          ShowTrace_51(series, trace, address);
          amplifier = AmplTarget_ShowAmplifier(series, trace, level);
          ShowMurovelde_52(series);
        }
      }
    }
  }
  // The amplifier rows are enabled only when AmplTarget_ShowAmplifier recognised the state.
  if (D.Visible) EnableItems_ShowAmplifier(amplifier);
  SyncItems_ShowPulsed();
  if (D.Visible) Update_ModDialog(&D);
}

// Reaches the clearing path only when the dialog is open and visible, because level 0 is
// non-negative.
void TargetReset_ShowPulsed() { Target_ShowPulsed(nullptr, nullptr, nullptr, nullptr, nullptr, 0); }

// Shows the target currently held in the run-state handle.
void Update_ShowPulsed() {
  const TreeHandle& h = State_StimBase.handle;
  Target_ShowPulsed(h.root, h.group, h.series, h.sweep, h.trace, h.targetLevel);
}

void NewFileOpened_ShowPulsed() {
  ShowHideEditSolItems_ShowPulsedFill();
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// Refreshes the cursor only while it already shows the wait or watch shape.
void SpinMouse_ShowPulsed() {
  const CursorShape shape = GetCursorShape_Mouse();
  if (shape == CursorShape::Wait || shape == CursorShape::Watch) SetWaitOrWatchCursor_Mouse();
}
