// The pane of the current event: every pane item hidden and unbound, the
// items of the event's kind bound to its fields, the part of the pane its
// values ask for shown, the pane made active.
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditBind.h"
#include "protedit/ProtEditInternal.h"
#include "protedit/ProtEditItems.h"
#include "protedit/ProtEditLayout.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using K = ItemKind;
// Every helper below acts on the Protocol Editor dialog through this reference.
DialogRecord& D = Dialog_ProtDialog;

// Indexed by event kind 1 to 49. Kind 21 has no entry because Rebuild takes its title from the
// imaging and photometry settings; entry 0 is unused.
constexpr const char* kTitles[50] = {
    "",                    "Acquire Properties",    "Acquire Series",  "Acquire Each Sweep",
    "Amplifier",           "Annotation",            "Beep",            "BREAK",
    "Clear Key",           "Digital Filters",       "Display Properties", "File Operation",
    "GOTO",                "GOTO_MARK",             "IF ... THEN",     "ELSIF ... THEN",
    "ELSE",                "LockIn",                "Macro Command",   "Analysis",
    "PGF Parameters",      "",                      "Pagemir",         "REPEAT",
    "Serial Output",       "Set DAC",               "Set Digital Bit", "Set Digital Word",
    "Solutions",           "Sweep Label",           "Set Value",       "Switch Window",
    "Test Zided",          "Wait",                  "Write Icon Value", "IF_END",
    "REPEAT_END",          "Trace Buffer",          "Chain Protocol",  "Replay",
    "Murovelde",           "Launch",                "Export",          "Square Wave Voltammetry",
    "Open Circuit Potential", "Cyclic Voltammetry", "Impedance Spectroscopy", "Thales Impedance Spectroscopy",
    "Thales Remote Control", "Solution Changer"};

bool Exists(int32_t item) { return ItemExists_ProtEdit(item); }

// Visibility and enabling always change together, so a hidden item cannot be edited. Code that
// wants an item shown but locked clears Enabled after calling this.
void Show(int32_t item, bool on) {
  if (!Exists(item)) return;
  D.Items[item]->Visible = on;
  D.Items[item]->Enabled = on;
}
// Inclusive range; items the dialog lacks are skipped one by one.
void ShowRange(int32_t first, int32_t last, bool on) {
  for (int32_t item = first; item <= last; ++item) Show(item, on);
}
void ShowAll(std::initializer_list<int32_t> items, bool on) {
  for (int32_t item : items) Show(item, on);
}

// Copies at most kNameLength_ModDialog - 1 characters, so a longer title is cut off.
void SetText(int32_t item, const std::string& text) {
  if (Exists(item)) Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef(text));
}

// Kinds whose delay field is hidden unless the event has a positive delay: Annotation, BREAK,
// Clear Key, GOTO_MARK, ELSIF, ELSE, Wait, IF_END and REPEAT_END.
bool HidesDelay(uint8_t kind) {
  for (uint8_t k : {5, 7, 8, 13, 15, 16, 33, 35, 36})
    if (kind == k) return true;
  return false;
}

// The trace buffers are stored as 32 to 35 behind the shown traces.
int32_t SourceToEntry(int32_t stored, int32_t traces) { return stored < traces ? stored : stored + traces - 31; }
// Inverse of SourceToEntry. With 4 shown traces, stored buffer 32 appears as entry 32 + 4 - 31 =
// 5, and entry 5 goes back to 5 - 4 + 31 = 32; sources below the trace count pass through
// unchanged.
int32_t EntryToSource(int32_t entry, int32_t traces) { return entry < traces ? entry : entry - traces + 31; }

// Result of Decide: the item whose owned pane becomes active, and the inclusive item range to
// show.
struct Shown {
  // 0 leaves the active pane as it was.
  int32_t pane = 0;
  // first and last both equal to kBackPane_ProtEdit means no range is shown beyond the background.
  int32_t first = kBackPane_ProtEdit;
  int32_t last = kBackPane_ProtEdit;
  bool comment = false;  // a Wait of type "Comment Alert"
};

// Runs after the IF range is shown. It first hides every item that depends on the condition, then
// shows back those the left source and operator call for.
void IfRules(const ConditionPayload& c) {
  ShowAll({kIfBreak_ProtEdit, kIfBreakH_ProtEdit, kIfBtnBreak_ProtEdit, kIfBtnBreakH_ProtEdit, kIfBtnContinue_ProtEdit,
           kIfBtnContinueH_ProtEdit, kIfKey_ProtEdit, kIfKeyH_ProtEdit, kIfCOp_ProtEdit, kIfCText_ProtEdit,
           kIfValue_ProtEdit, kIfTolerance_ProtEdit, kIfToleranceH_ProtEdit, kIfRChannel_ProtEdit},
          false);
  // Whether the right-hand operand, its source and its value or channel are shown.
  bool right = false;
  const uint8_t left = c.IfLeftSource;
  const auto noOperator = [] { ShowAll({kIfOp_ProtEdit, kIfLChannel_ProtEdit}, false); };
  // Left sources 0 to 4 keep the operator; operator 7 has no right operand.
  if (left <= 4) {
    right = c.IfOperator != 7;
  } else if (left == 5) {
    ShowAll({kIfKey_ProtEdit, kIfKeyH_ProtEdit}, true);
    noOperator();
  } else if (left == 6) {
    Show(kIfLChannel_ProtEdit, false);
    ShowAll({kIfBreak_ProtEdit, kIfBreakH_ProtEdit}, true);
    SetText(kIfBreakH_ProtEdit, "Icon");
    right = true;
  } else if (left == 7 || left == 8) {
    Show(kIfLChannel_ProtEdit, false);
    right = true;
  } else if (left == 12) {
    noOperator();
    ShowAll({kIfBreak_ProtEdit, kIfBreakH_ProtEdit, kIfBtnBreak_ProtEdit, kIfBtnBreakH_ProtEdit,
             kIfBtnContinue_ProtEdit, kIfBtnContinueH_ProtEdit},
            true);
    SetText(kIfBreakH_ProtEdit, "Title");
  } else if (left >= 13 && left <= 15) {
    ShowAll({kIfCOp_ProtEdit, kIfCText_ProtEdit}, true);
    noOperator();
  } else {
    noOperator();
  }
  // Every left source except 6 (which wrote "Icon") gets "Title", so the label does not keep
  // "Icon" from an earlier event.
  if (left != 6 && left != 12) SetText(kIfBreakH_ProtEdit, "Title");
  ShowAll({kIfRSource_ProtEdit, kIfRSourceH_ProtEdit}, right);
  // Right source 5 is typed as a value and 0 to 4 pick a channel; other right sources show
  // neither.
  if (right) {
    Show(kIfValue_ProtEdit, c.IfRightSource == 5);
    Show(kIfRChannel_ProtEdit, c.IfRightSource <= 4);
  }
  // Worked example: operator 4 with right source 5 shows the tolerance, while right source 1, 17
  // or 18 hides it for any operator.
  const bool tolerance = right && (c.IfOperator == 4 || c.IfOperator == 5) && c.IfRightSource != 1 &&
                         c.IfRightSource != 17 && c.IfRightSource != 18;
  ShowAll({kIfTolerance_ProtEdit, kIfToleranceH_ProtEdit}, tolerance);
}

// Each mode range owns one field. Mode 27 or 28 shows both the first item ID and the edit field,
// and mode 6 shows neither a value nor an ID.
void ValueRules(const ValuePayload& v) {
  const uint8_t op = v.ValMode;
  Show(kValue_ProtEdit, op <= 5);
  Show(kValParam_ProtEdit, op >= 12 && op <= 16);
  Show(kValValue_ProtEdit, op >= 17 && op <= 21);
  Show(kValAnalysis_ProtEdit, op >= 22 && op <= 26);
  Show(kValItemID1_ProtEdit, (op >= 7 && op <= 11) || op == 27 || op == 28);
  Show(kValEdit_ProtEdit, op == 27 || op == 28);
  // The second item ID depends only on the copy mode, not on ValMode.
  Show(kValItemID2_ProtEdit, v.ValCopyMode != 0);
}

// Same pattern as ValueRules with the modes shifted down. DacMode 4 shows none of these fields,
// and 25 or 26 shows both the item ID and the edit field.
void DacRules(const SetDacPayload& d) {
  const uint8_t op = d.DacMode;
  Show(kDACVolt_ProtEdit, op <= 3);
  Show(kDACItemID_ProtEdit, (op >= 5 && op <= 9) || op == 25 || op == 26);
  Show(kDacParam_ProtEdit, op >= 10 && op <= 14);
  Show(kDacValue_ProtEdit, op >= 15 && op <= 19);
  Show(kDacAnalysis_ProtEdit, op >= 20 && op <= 24);
  Show(kDacEdit_ProtEdit, op == 25 || op == 26);
}

// The fast scan modes 10 to 13, when the list offers all of them.
bool ScanGoesBack(uint8_t scan) {
  // The list must have at least 14 entries for indices 10 to 13 to exist; with a shorter list the
  // scan is treated as one that does not go back.
  return scan >= 10 && scan <= 13 && Exists(327) && D.Items[327]->EntryCount >= 14;
}

// The action items between the file path label and the format list are hidden first. Action 1 or 4
// then shows items 105, 106, 109 and 110, and action 6 shows 105 to 108.
void PagemirRules(const PagemirPayload& p) {
  ShowRange(kPagmFilePathH_ProtEdit, kPagmFormatList_ProtEdit, false);
  if (p.PagmAction == 1 || p.PagmAction == 4) ShowAll({105, 106, 109, 110}, true);
  if (p.PagmAction == 6) ShowRange(105, 108, true);
}

// Where the Amplifier pane starts: at the holding for an amplifier the
// editor cannot point at a board (the YMP4 family's remote YMP400 also
// chooses its amplifier), else at the board or probe rows the event's
// choices use.
int32_t AmplifierFirst(const AmplifierPayload& a) {
  // The result is the first item of the Amplifier range, which always ends at 90.
  const SettingsRecord& s = Settings_Setup;
  const uint8_t amplifier = State_StimBase.amplifierKind;
  // A non-zero amplifier kind starts at the holding (85), except kind 2 with active amplifier 5,
  // which starts at 81.
  if (amplifier != 0) return amplifier == 2 && s.ActiveAmpl == 5 ? 81 : 85;
  if (a.AmplSelect != 1) return 81;
  // Worked example: amplifier kind 0, AmplSelect 1 and two probes start at 78 when probe choice 1
  // or 2 is selected, else at 79. A single probe starts at 80.
  if (s.Probes < 1) return State_StimBase.isYmp5N ? 80 : 81;
  if (s.Probes == 1) return 80;
  return a.AmplProbeSelect == 1 || a.AmplProbeSelect == 2 ? 78 : 79;
}

// The holding follows the clamp: amperes in current clamp, the label's
// first letter "I", else volts and "E" for an electrode, "V" for a membrane.
void AmplifierClamp(bool currentClamp) {
  // Called after the range was shown, so the unit and label change on items that are already
  // visible.
  if (Exists(86)) std::strcpy(D.Items[86]->Unit, currentClamp ? " A" : " V");
  if (Exists(85)) D.Items[85]->Text[0] = currentClamp ? 'I' : ProgramKind_StimBase == 2 ? 'E' : 'V';
  // Items 83 and 84 stay visible in current clamp but are locked; ShowRange had just enabled them.
  for (int32_t item : {83, 84})
    if (currentClamp && Exists(item)) D.Items[item]->Enabled = false;
}

// Decides the shown range and special texts of the kind.
Shown Decide(ProtocolEventRecord& e, bool& delayFlag, bool& skipFlag) {
  // The defaults show nothing but the background and keep the delay and skip flags the caller set.
  Shown s;
  const uint8_t kind = e.kind;
  // Sets the pane item and the range together; the cases that assign only first and last leave the
  // active pane unchanged.
  auto range = [&](int32_t pane, int32_t first, int32_t last) {
    s.pane = pane;
    s.first = first;
    s.last = last;
  };
  const SettingsRecord& set = Settings_Setup;
  switch (kind) {
    case 1: range(70, 70, 77); break;
    case 2:
    case 3: range(49, 49, 61); break;
    case 4: range(78, AmplifierFirst(As_ProtPayload<AmplifierPayload>(e)), 90); break;
    case 17:
      // Without LockIn, the event shows only its title and background.
      if (set.LockInOn) range(130, 130, 136);
      break;
    case 21:
      if (set.PhotoKind != 0 || set.ImagingKind != 0) range(91, 91, 99);
      break;
    // Item 150 is the pane owner, and it is shown as part of the range only when ShowSol is 2.
    case 28: range(150, set.ShowSol == 2 ? 150 : 151, 156); break;
    case 49: range(150, 157, 159); break;
    case 40: range(315, As_ProtPayload<MuroveldePayload>(e).SecmScanMode != 0 ? 315 : 316, 327); break;
    case 48: s.first = 333, s.last = 336; break;
    case 43: {
      const uint8_t peaks = As_ProtPayload<SqrVoltammPayload>(e).SqPeakMode;
      // Peak mode 0 or 1 starts at 343, hiding both cursor rows; mode 2 starts at 340, hiding
      // Cursor-2; higher modes start at 337.
      range(337, peaks < 2 ? 343 : peaks == 2 ? 340 : 337, 376);
      break;
    }
    case 44: range(377, 377, 379); break;
    case 45: range(380, 380, 410); break;
    case 46: range(411, 411, 429); break;
    case 47: s.first = 430, s.last = 445; break;
    case 5: range(kNote_ProtEdit, 139, 140); break;
    case 7: range(kBreakType_ProtEdit, 268, 269); break;
    case 9: range(kFilter_ProtEdit, 214, 254); break;
    case 10: range(255, 255, 267); break;
    case 11: range(270, 270, 279); break;
    case 12: range(kGoto_ProtEdit, 141, 142); break;
    case 13: range(kMark_ProtEdit, 137, 138); break;
    case 14:
    case 15: range(kIfOp_ProtEdit, 280, 299); break;
    case 18: range(kMacroText_ProtEdit, 189, 190); break;
    case 19: range(201, As_ProtPayload<AnalysisPayload>(e).AnaMode == 1 ? 201 : 204, 209); break;
    case 20: {
      const bool byRegister = As_ProtPayload<SetPgfPayload>(e).PgfOperation > 4;
      range(kPgfValue_ProtEdit, byRegister ? 211 : 210, byRegister ? 213 : 212);
      break;
    }
    case 22:
      if (Settings_Setup.Pagemir) range(100, 100, 110);
      break;
    case 23: {
      const RepeatPayload& r = As_ProtPayload<RepeatPayload>(e);
      // An owned REPEAT shows only its title and returns early. Kind 23 is in neither flag rule
      // below, so skipping them changes nothing.
      const std::string owner(Field_ProtItems(r.RepOwner, sizeof r.RepOwner));
      if (!owner.empty()) {
        SetText(kBackPane_ProtEdit, "REPEAT of event " + owner);
        s.pane = kRepeatN_ProtEdit;
        return s;
      }
      if (r.RepMode == 2) SetText(kBackPane_ProtEdit, "REPEAT Each Sweep");
      // RepMode 2 starts at the duration, 1 at the mode and any other value at the count; every
      // mode shows through the delay label.
      const int32_t first = r.RepMode == 2 ? kRepeatDur_ProtEdit : r.RepMode == 1 ? kRepeatMode_ProtEdit : kRepeatN_ProtEdit;
      range(kRepeatN_ProtEdit, first, kRepeatDelH_ProtEdit);
      break;
    }
    case 24: range(kSerial_ProtEdit, 128, 129); break;
    case 25: range(kDACChannel_ProtEdit, 111, 119); break;
    case 26: range(kDigChannel_ProtEdit, 120, 122); break;
    case 27: range(kSetDigBits_ProtEdit, 123, 127); break;
    case 29: range(171, 171, 173); break;
    case 30: range(kValue_ProtEdit, 160, 169); break;
    case 31: s.first = s.last = kSwitchW_ProtEdit; break;
    case 33: {
      const WaitPayload& w = As_ProtPayload<WaitPayload>(e);
      // Every Wait mode except 0 and 1 ends its range at the type label; modes 0 and 1 reach the
      // duration label.
      s.pane = kWaitText_ProtEdit;
      s.last = kWaitTypeH_ProtEdit;
      switch (w.WaitMode) {
        case 0:
        case 1: s.first = kWaitType_ProtEdit, s.last = kWaitDurH_ProtEdit; break;
        case 3: s.first = w.WaitAnyKey != 0 ? kWaitAny_ProtEdit : kWaitKey_ProtEdit; break;
        // A Comment Alert also shows the wait text, which Rebuild adds after the range.
        case 4: s.comment = true; [[fallthrough]];
        default: s.first = kWaitType_ProtEdit; break;
      }
      break;
    }
    // Batch communication adds item 191, and GLP adds item 200.
    case 34: range(191, Settings_Setup.BatchCommKind != 0 ? 191 : 192, State_StimBase.glp ? 200 : 199); break;
    case 37: {
      const uint8_t scale = As_ProtPayload<TraceBufferPayload>(e).TBufScaleMode;
      // Scale mode 2 shows items 300 to 309, mode 1 shows 302 to 314 and any other mode shows 302
      // to 309.
      range(kTBufEquation_ProtEdit, scale == 2 ? 300 : 302, scale == 1 ? 314 : 309);
      break;
    }
    case 38: range(174, 174, 178); break;
    case 39: range(328, 328, 332); break;
    case 41: range(179, 179, 182); break;
    case 42: range(183, 183, 188); break;
    default: break;
  }
  // Kinds without a title, outside 1 to 49, lose both the delay and the skip field.
  if (kind < 1 || kind > 49) {
    delayFlag = skipFlag = false;
  } else {
    if (HidesDelay(kind)) delayFlag = false;
    // Annotation, IF_END and REPEAT_END hide the skip check box.
    if (kind == 5 || kind == 35 || kind == 36) skipFlag = false;
  }
  return s;
}

// A run that writes its events asks for the pane at every step; it is made
// once, when the window draws what changed.
bool paneStale = false;

void Rebuild(bool redraw);

}  // namespace

// While a protocol runs with deferred drawing in a visible window, this only marks the pane stale
// and redraws the background. DrawStalePane_ProtEdit later rebuilds the pane once, however many
// events asked for it.
void UpdateEvents_ProtDialog(bool redraw) {
  if (!ItemExists_ProtEdit(kBackPane_ProtEdit)) return;
  if (redraw && D.DefersDrawing && D.Visible && State_StimBase.protocolRunning) {
    paneStale = true;
    RedrawItem_ProtEdit(kBackPane_ProtEdit);
    return;
  }
  Rebuild(redraw);
}

// Does nothing unless a deferred request is pending; Rebuild clears the mark.
void DrawStalePane_ProtEdit() {
  if (paneStale) Rebuild(true);
}

namespace {

// Hides and unbinds every event item, binds the current event's fields and decides which range to
// show. It then applies the per-kind rules and, when asked, redraws only what is visible.
void Rebuild(bool redraw) {
  // Cleared first, so a deferred draw does not run the rebuild a second time.
  paneStale = false;
  const bool running = State_StimBase.protocolRunning;
  // A run that does not write its events only shows the run background over the pane and leaves
  // the bindings as they were.
  if (running && !Settings_Setup.WriteEvents) {
    Show(kRunBack_ProtEdit, true);
    if (redraw) RedrawItem_ProtEdit(kRunBack_ProtEdit);
    return;
  }
  Show(kRunBack_ProtEdit, false);
  Show(kBackPane_ProtEdit, true);
  SetText(kBackPane_ProtEdit, "");
  ClearBindings_ProtEdit();
  // Every item from the delay to the last Thales item is hidden. Each item except plain text is
  // pointed back at its own storage: EditText and FramedText at their text, all other kinds at
  // OwnValue. Old bindings therefore cannot write into the previous event.
  for (int32_t item = kDelay_ProtEdit; item <= 445; ++item) {
    if (!Exists(item)) continue;
    DialogItem& it = *D.Items[item];
    it.Visible = it.Enabled = false;
    if (it.Kind == K::Text) continue;
    const bool text = it.Kind == K::EditText || it.Kind == K::FramedText || it.Kind == K::User;
    it.ValueRef = text && it.Kind != K::User ? static_cast<void*>(it.Text) : static_cast<void*>(it.OwnValue);
  }
  UpdateEventList_ProtDialog();
  ScrollCurrent_ProtEdit();
  UpdatePoolButtons_ProtEdit();
  ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  Shown shown;
  // Start true; Decide clears them for kinds that hide the delay or skip field.
  bool delayFlag = true, skipFlag = true;
  if (e != nullptr) {
    const uint8_t kind = e->kind;
    // Kind 21 takes its title from the imaging and photometry settings, with imaging taking
    // precedence.
    if (kind == 21) {
      const SettingsRecord& s = Settings_Setup;
      SetText(kBackPane_ProtEdit, s.ImagingKind != 0 ? "Imaging" : s.PhotoKind != 0 ? "Photometry"
                                                                                   : "Photometry (disabled)");
    } else if (kind >= 1 && kind <= 49) {
      SetText(kBackPane_ProtEdit, kTitles[kind]);
    }
    const bool alternate = AlternateDigFilter_ProtFill();
    // -1 when the alternate digital filter is off or its selector is missing.
    const int32_t entry = alternate && Exists(kFilterSelect_ProtEdit)
                              ? SetDigFilter_ProtProcs(D.Items[kFilterSelect_ProtEdit]->OwnValue[0],
                                                       Settings_Setup.ShownTraces, false)
                              : -1;
    for (const FieldRef_ProtEdit& f : KindFields_ProtEdit(kind, alternate, entry)) Bind_ProtEdit(f);
    RememberTexts_ProtEdit();
    shown = Decide(*e, delayFlag, skipFlag);
    // Must come before the per-kind rules, which hide and show items inside this range; run
    // afterwards, it would show them all again.
    if (shown.first != kBackPane_ProtEdit) ShowRange(shown.first, shown.last, true);
    switch (kind) {
      case 14:
      case 15: IfRules(As_ProtPayload<ConditionPayload>(*e)); break;
      case 22:
        if (Settings_Setup.Pagemir) PagemirRules(As_ProtPayload<PagemirPayload>(*e));
        break;
      case 4: AmplifierClamp(CurrentClamp_ProtEdit(As_ProtPayload<AmplifierPayload>(*e))); break;
      case 43:
      case 45:
      case 46:
      case 47: ShowMethodValues_ProtEdit(*e); break;
      case 25: DacRules(As_ProtPayload<SetDacPayload>(*e)); break;
      case 40:
        // A fast scan goes back by itself: its "Go Back" is not the user's.
        if (ScanGoesBack(As_ProtPayload<MuroveldePayload>(*e).SecmScanMode)) {
          Show(315, true);
          // Set after Show, which had just enabled item 315.
          D.Items[315]->Enabled = false;
        }
        break;
      case 30: ValueRules(As_ProtPayload<ValuePayload>(*e)); break;
      case 11: {
        const FilePayload& f = As_ProtPayload<FilePayload>(*e);
        if (f.FileNewGroup == 0 && f.FileNewExperiment == 0)
          ShowAll({kGroupLabel_ProtEdit, kGroupLabelH_ProtEdit}, false);
        break;
      }
      default: break;
    }
    if (shown.comment) ShowAll({kWaitText_ProtEdit, kWaitTextH_ProtEdit}, true);
    // A kind that hides its delay still shows it when the event has a positive delay, so the value
    // stays visible and editable.
    const bool delay = delayFlag || e->delay > 0.0;
    ShowAll({kDelay_ProtEdit, kDelayH_ProtEdit}, delay);
    Show(kSkip_ProtEdit, skipFlag);
    if (ItemExists_ProtEdit(kBlockingEvent_ProtEdit))
      SetText(kBlockingEvent_ProtEdit, IsBlockingEvent_ProtRun(*e) ? "\"Blocking\" Event" : "\"Non-blocking\" Event");
  }
  UpdateBlocking_ProtProcs();
  // The panes are plain item ranges: making one active only chooses which
  // items draw, and the pane background drawn first covers the last pane.
  // Only what the pane shows is drawn again, so that a run whose events are
  // written stays cheap.
  if (shown.pane != 0 && Exists(shown.pane)) D.ActivePane = D.Items[shown.pane]->OwnedPane;
  // Bindings and visibility are already up to date; only drawing is skipped.
  if (!redraw || !D.Visible) return;
  RedrawItem_ProtEdit(kBackPane_ProtEdit);
  // Walks from last down to first and draws only the visible items of the range; a range left at
  // the background draws nothing.
  for (int32_t item = shown.last; item >= shown.first && shown.first != kBackPane_ProtEdit; --item)
    if (Exists(item) && D.Items[item]->Visible) RedrawItem_ProtEdit(item);
  // Shared items outside the pane range are drawn again after it whenever they are visible.
  for (int32_t item : {int32_t(kBlockingEvent_ProtEdit), int32_t(kDelayH_ProtEdit), int32_t(kDelay_ProtEdit),
                       int32_t(kSkip_ProtEdit), int32_t(kWaitTextH_ProtEdit), int32_t(kWaitText_ProtEdit),
                       int32_t(kList_ProtEdit), int32_t(kEvent_ProtEdit)})
    if (Exists(item) && D.Items[item]->Visible) RedrawItem_ProtEdit(item);
}

}  // namespace

// Run kind 2 is in current clamp at mode 1. Kinds 0 and 1 use mode 4 with an active amplifier,
// else mode 0. Any other kind never counts as current clamp.
bool CurrentClamp_ProtEdit(const AmplifierPayload& a) {
  switch (ProgramKind_StimBase) {
    case 2: return a.AmplMode == 1;
    case 0:
    case 1: return Settings_Setup.ActiveAmpl != 0 ? a.AmplMode == 4 : a.AmplMode == 0;
    default: return false;
  }
}

// A change between voltage and current clamp starts from a holding of 0;
// compensations the clamp or the amplifier cannot do are switched off.
void SetAmplMode_ProtEdit(uint8_t previousMode) {
  ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  const uint8_t run = ProgramKind_StimBase;
  if (e == nullptr || e->kind != 4 || run > 2) return;
  AmplifierPayload& a = As_ProtPayload<AmplifierPayload>(*e);
  // A copy holding the previous mode, so the old and new clamp can be compared through the same
  // test.
  AmplifierPayload before = a;
  before.AmplMode = previousMode;
  const bool clamp = CurrentClamp_ProtEdit(a);
  // Example: a change from voltage to current clamp sets the holding to 0, while a change between
  // two voltage-clamp modes keeps it.
  if (clamp != CurrentClamp_ProtEdit(before)) a.AmplHolding = 0.0;
  const uint8_t amplifier = State_StimBase.amplifierKind;
  // For run kind 2, any amplifier other than kind 0 has no compensation. Otherwise current clamp,
  // or an amplifier kind other than 0 and 2, turns it off.
  const bool noCompensation =
      run == 2 ? amplifier != 0 : clamp || (amplifier != 0 && amplifier != 2);
  if (noCompensation) a.AmplCFast = a.AmplCSlow = a.AmplCSlowLeak = 0;
  // Rebuilds the pane so the holding unit, label and locked items follow the new clamp.
  UpdateEvents_ProtDialog(true);
}

// Stores the chosen list entry as a buffer source through EntryToSource, then refreshes the event
// list and the blocking state.
void SetTraceCount_ProtEdit() {
  ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  if (e == nullptr || e->kind != 37 || !Exists(kTBufSource_ProtEdit)) return;
  const int32_t entry = D.Items[kTBufSource_ProtEdit]->OwnValue[0];
  As_ProtPayload<TraceBufferPayload>(*e).TBufSource = uint8_t(EntryToSource(entry, Settings_Setup.ShownTraces));
  RedrawItem_ProtEdit(kList_ProtEdit);
  UpdateBlocking_ProtProcs();
}

// Binds the source list to its own byte and sets the list entry from the stored source through
// SourceToEntry, the reverse of SetTraceCount_ProtEdit.
void UpdateTraceCount_ProtEdit() {
  const ProtocolEventRecord* e = EventAt_ProtProcs(CurrentEvent_ProtBase);
  if (e == nullptr || e->kind != 37 || !Exists(kTBufSource_ProtEdit)) return;
  DialogItem& it = *D.Items[kTBufSource_ProtEdit];
  it.ValueRef = it.OwnValue;
  it.ValueType = ItemValueType::Byte;
  it.OwnValue[0] = uint8_t(SourceToEntry(As_ProtPayload<TraceBufferPayload>(*e).TBufSource, Settings_Setup.ShownTraces));
}
