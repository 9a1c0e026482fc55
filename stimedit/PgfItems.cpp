// The fill of every item from the shown sequence, its active channel and the
// visible segments: bindings, looks, visibility, list marks and labels.
#include "acquisition/Continuous.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfItems.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using VT = ItemValueType;
// The window's dialog record; every helper below reads and writes its items through an item index.
DialogRecord& DM = Dialog_PgfDialog;
constexpr double kMaxRealM = 3.402823466e38;

// The label that amplitude fields show in place of a number when their segment takes the holding
// (see TextIsVmemb_PgfItems); SetAmplModeText_14 rewrites it and ResetLabels_PgfItems restores it.
char VmembrText_2[16] = "Holding";
// The channel flags, amplitude mode and replay state the labels were last built for;
// InitPGFMenu_PgfItems rebuilds the labels only when one of them differs, and ResetLabels_PgfItems
// puts these start values back.
int32_t OldStimToDac_3 = -1;
uint8_t OldAmplMode_4 = 3;
bool OldShowReplaySeq_5 = false;
// The value of each list that shows its own value, and the mark sets.
int32_t ownValues[kItems_PgfFill + 1] = {};
// The name fields edit copies: a name is stored only once it is checked.
char entryText[64] = {};
char analysisText[64] = {};
// One mark set per item, indexed like ownValues; SetMarks points an item's AuxRef here, so the
// toolkit reads a list's marks from this array and not from a record.
uint16_t markSets[kItems_PgfFill + 1] = {};

// True only for an index within 1..ItemCount whose item has a known kind; the setters below check
// it first, so an item the loaded window lacks is skipped without error.
bool ExistsM(int32_t item) { return DM.Items != nullptr && item >= 1 && item <= DM.ItemCount && DM.Items[item]->Kind != ItemKind::NotKnown; }
// No bounds check of its own: callers use it after ExistsM or on an item they have just bound.
DialogItem& It(int32_t item) { return *DM.Items[item]; }

RGBColor RgbM(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

// Active and inactive are looks of the value fields; buttons and switches
// keep the colours (and the text colour) the toolkit gave them.
void Look(int32_t item, bool active) {
  if (!ExistsM(item)) return;
  DialogItem& it = It(item);
  // Only drag, edit-text, list and framed-number items get a background colour; every other kind
  // returns unchanged.
  switch (it.Kind) {
    case ItemKind::Drag:
    case ItemKind::EditText:
    case ItemKind::List:
    case ItemKind::FramedNumber:
      break;
    default:
      return;
  }
  if (active) {
    it.BackColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  } else {
    it.BackColor = RgbM(Settings_Setup.BackRGB);
  }
}

// The kinds whose value is text: they are bound to a char buffer rather than to a number.
bool IsTextKind(ItemKind k) { return k == ItemKind::Text || k == ItemKind::FramedText || k == ItemKind::EditText; }

// Binds an item to a variable (or to its own value) with a look.
void SetItem(int32_t item, void* variable, VT type, bool active) {
  if (!ExistsM(item)) return;
  DialogItem& it = It(item);
  // A plain text item is a label and gets neither a binding nor a look.
  if (it.Kind == ItemKind::Text) return;
  // With a variable the item edits that memory directly, and drag and framed-number items also get
  // ZeroText 0.
  if (variable != nullptr) {
    it.ValueRef = variable;
    it.ValueType = type;
    if (it.Kind == ItemKind::Drag || it.Kind == ItemKind::FramedNumber) it.ZeroText = 0;
  } else if (it.Kind == ItemKind::List) {
    it.ValueRef = &ownValues[item];
    it.ValueType = VT::Byte;
  } else if (IsTextKind(it.Kind)) {
    it.ValueRef = it.Text;
  } else {
    it.ValueRef = it.OwnValue;
    std::fill(std::begin(it.OwnValue), std::end(it.OwnValue), uint8_t{0});
    it.ZeroText = 2;
  }
  Look(item, active);
}

// A list's value is its chosen entry less one: the toolkit keeps it in a
// byte (the low byte of the int32 here, the values being small).
void SetOwn(int32_t item, int32_t value, bool active) {
  if (!ExistsM(item)) return;
  ownValues[item] = value;
  SetItem(item, &ownValues[item], It(item).Kind == ItemKind::List ? VT::Byte : VT::Int32, active);
}

// The set is kept in markSets until the next fill overwrites it, and AuxRef points the item at it.
void SetMarks(int32_t item, uint16_t set) {
  if (!ExistsM(item)) return;
  markSets[item] = set;
  It(item).AuxRef = &markSets[item];
}

// The text is cut to kNameLength_ModDialog - 1 characters to fit the item's own label buffer.
void SetText(int32_t item, StrRef text) {
  if (ExistsM(item)) Assign_Strings(StrVar(It(item).Text, kNameLength_ModDialog - 1), text);
}

void SetVisible(int32_t item, bool visible) {
  if (ExistsM(item)) It(item).Visible = visible;
}

void SetExecutable(int32_t item, bool on) {
  if (ExistsM(item)) It(item).Executable = on;
}

// Every drag field formatted here edits a double and has an empty label; the other arguments go
// through unchanged.
void Drag(int32_t item, uint8_t format, int32_t width, int32_t digits, double step, double min, double max,
          double factor, bool relative) {
  if (!ExistsM(item)) return;
  FillDragField_ModDialogUt(DM, item, "", format, VT::Double, width, digits, step, min, max, factor, relative, 0);
}

// Output kinds 2 and 3: SetAmplDragFactors_12 gives them whole-number or -1..1 ranges, and they
// get no leak pulses.
bool Digital(const StimChannelRecord* c) { return c->stimOutputKind == 2 || c->stimOutputKind == 3; }
bool StimScale(const StimChannelRecord* c) { return (c->stimFlags & StimScale_StimFlags) != 0; }

// The branches are tried in order and the first match wins. A kind-2 or wavelength channel takes
// whole numbers: an increment may go down to -65536, an absolute value only from 0 to 65535. Kind
// 3 takes -1..1. StimScale channels of program kinds 0 and 1 split by amplitude mode and by
// amplifier kind 3. Other StimScale channels take ±50 in mode 2 and ±10 otherwise. DacScaling
// channels are open-ended, and all the rest take ±10.
void SetAmplDragFactors_12(int32_t item, const StimChannelRecord* c, bool increment) {
  const uint8_t kind = ProgramKind_StimBase;
  const bool kelo = State_StimBase.amplifierKind == 3;
  if (c->stimOutputKind == 2 || (c->stimFlags & Wavelength_StimFlags) != 0) {
    if (increment)
      Drag(item, 0, 9, 7, 1, -65536, 65535, 1, false);
    else
      Drag(item, 0, 9, 7, 1, 0, 65535, 1, true);
  } else if (c->stimOutputKind == 3) {
    Drag(item, 0, 9, 7, 1, -1, 1, 1, false);
  } else if (StimScale(c) && kind <= 1 && c->amplMode != 2) {
    Drag(item, 1, 9, 0, 0.001, -10, 10, 1000, false);
  } else if (StimScale(c) && kind <= 1 && kelo) {
    Drag(item, 1, 10, 2, 10, -kMaxRealM, kMaxRealM, 0.001, true);
  } else if (StimScale(c) && kind <= 1) {
    Drag(item, 1, 10, 0, 0.001, -kMaxRealM, kMaxRealM, 1000, true);
  } else if (StimScale(c) && c->amplMode == 2) {
    Drag(item, 3, 9, 7, 0, -50, 50, 1, false);
  } else if (StimScale(c)) {
    Drag(item, 3, 9, 7, 0.001, -10, 10, 1, false);
  } else if ((c->stimFlags & DacScaling_StimFlags) != 0) {
    Drag(item, 3, 9, 7, 0, -kMaxRealM, kMaxRealM, 1, false);
  } else {
    Drag(item, 3, 9, 7, 0.001, -10, 10, 1, false);
  }
}

// The labels for one kind of channel: the mode letter, then the holding, V-hold, amplitude,
// factor, scan-rate and leak-hold texts. A zero letter leaves the increment-mode row empty, and a
// null leakHold keeps whatever leak-hold label is already shown.
struct Labels {
  char letter;
  const char *holding, *vhold, *amplitude, *factor, *scanRate, *leakHold;
};

Labels LabelsFor(const StimChannelRecord* c) {
  const uint8_t kind = ProgramKind_StimBase;
  const bool mode2 = c->amplMode == 2;
  // Order matters: a StimScale channel of program kind 2, or of a kind above 3, takes the E/I
  // labels before the amplitude-mode cases below are reached.
  if (StimScale(c) && (kind == 2 || kind > 3))
    return mode2 ? Labels{'I', "I-init", "I-initial [A]", "Current [A]", "I-fact./incr. [A]", "Scan Rate [A/s]", nullptr}
                 : Labels{'E', "E-init", "E-initial [V]", "Potential [V]", "E-fact./incr. [V]", "Scan Rate [V/s]", nullptr};
  if (StimScale(c) && mode2 && State_StimBase.amplifierKind == 3)
    return {'I', "I-memb", "I-membrane [\xB5" "A]", "Current [\xB5" "A]", "I-fact./incr. [\xB5" "A]", "Scan Rate [A/s]",
            "Leak Hold [\xB5" "A]"};
  if (StimScale(c) && mode2)
    return {'I', "I-memb", "I-membrane [pA]", "Current [pA]", "I-fact./incr. [pA]", "Scan Rate [A/s]", "Leak Hold [pA]"};
  if (StimScale(c))
    return {'V', "V-memb", "V-membrane [mV]", "Voltage [mV]", "V-fact./incr. [mV]", "Scan Rate [V/s]", "Leak Hold [mV]"};
  if ((c->stimFlags & Wavelength_StimFlags) != 0)
    return {0, "Resting", "Wavelength", "Wavelength", "W-fact./incr.", "Scan Rate", "Leak Hold"};
  if (Digital(c)) return {0, "Holding", "Amplitude", "Amplitude", "fact./incr.", "Scan Rate [1/s]", "Leak Hold"};
  return {'V', "Holding", "Voltage [V]", "Voltage [V]", "V-fact./incr. [V]", "Scan Rate [V/s]", "Leak Hold [V]"};
}

// Rewrites every label that depends on the channel's scaling and mode and resets the holding and
// leak-hold drag ranges. It then records the state the labels were built for, so
// InitPGFMenu_PgfItems can skip the work next time.
void SetAmplModeText_14(const StimChannelRecord* c) {
  const Labels l = LabelsFor(c);
  Assign_Strings(VmembrText_2, StrRef::FromC(l.holding));
  char vhold[80];
  Assign_Strings(vhold, StrRef::FromC(l.vhold));
  if (!ShowReplaySeq_PgfBase) Concat_Strings(vhold, "  (display)");
  SetText(kVholdH, vhold);
  SetText(SegRow_PgfFill(2), StrRef::FromC(l.amplitude));
  SetText(SegRow_PgfFill(5), StrRef::FromC(l.factor));
  SetText(SegRow_PgfFill(8), StrRef::FromC(l.scanRate));
  if (l.leakHold != nullptr) SetText(kLeakHoldH, StrRef::FromC(l.leakHold));
  char mode[32] = "";
  // The mode row reads "V-incr. Mode" with its first letter replaced, so the letter 'I' gives
  // "I-incr. Mode".
  if (l.letter != 0) {
    Assign_Strings(mode, "V-incr. Mode");
    mode[0] = l.letter;
  }
  SetText(SegRow_PgfFill(4), mode);
  SetAmplDragFactors_12(kVmemb, c, false);
  SetAmplDragFactors_12(kLeakHold, c, false);
  OldStimToDac_3 = c->stimFlags;
  OldAmplMode_4 = c->amplMode;
  OldShowReplaySeq_5 = ShowReplaySeq_PgfBase;
}

// The value and marks of an increment-mode list, as the editing procedure
// reads them back.
void IncModeToList(int32_t item, uint8_t mode) {
  uint8_t choice = 0;
  uint16_t marks = 0;
  // IncModeToChar_PgfProcs splits the mode into the list's choice and its marks; the choice is
  // written straight into ownValues, so a later SetItem bound to the same slot shows it.
  IncModeToChar_PgfProcs(mode, choice, marks);
  ownValues[item] = choice;
  SetMarks(item, marks);
}


// The compression list names the channel's skip, offset and build
// instruction; the entries that change how a recorded trace is stored are
// offered only for channels that record one.
void CompressionEntries(int32_t item, const StimChannelRecord& c, bool recorded) {
  // Only a list has entries to rename. Entries 8, 9 and 16 are rewritten with the current skip,
  // offset and build instruction; a skip of 4, for example, reads "Set Skip (Skip = 4)".
  if (It(item).Kind != ItemKind::List) return;
  char text[160] = "Set Skip (Skip = ";
  Integer_Decode(c.compressionSkip, text, 0);
  Concat_Strings(text, ")");
  ChangeListText_ModDialogUt(DM, item, 8, text);
  Assign_Strings(text, "Set Offset (Offset = ");
  Integer_Decode(c.compressionOffset, text, 0);
  Concat_Strings(text, ")");
  ChangeListText_ModDialogUt(DM, item, 9, text);
  ChangeListText_ModDialogUt(DM, item, 16,
                             c.buildInstruction[0] != '\0' ? StrRef(c.buildInstruction) : StrRef("  empty"));
  // These eight entries are enabled only for a recorded trace, and a virtual channel passes false.
  for (int32_t entry : {2, 3, 5, 6, 8, 9, 11, 13}) EnableItemInList_ModDialogUt(DM, item, entry, recorded);
}
// Fills the four channel rows. Row r shows channel r + ChnScrollOffset_PgfBase, so with an offset
// of 2 the first row reads "Ch-3".
void ChannelRows(TreeNode sequence) {
  const int32_t count = Count_Stim(sequence);
  const uint8_t kind = ProgramKind_StimBase;
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    const int32_t entry = r + ChnScrollOffset_PgfBase;
    TreeNode node = entry <= count ? Child_Stim(sequence, entry) : nullptr;
    // A row past the last channel has all 13 of its items unbound and inactive, its switch reads
    // "---" and its lists show the off entries, so nothing of a scrolled-away channel stays on
    // screen.
    if (node == nullptr) {
      for (int32_t off = 1; off <= 13; ++off) SetItem(b + off, nullptr, VT::Int32, false);
      SetText(b + kChY, "");
      SetText(b + kChDAUnit, "");
      SetText(b + kChSwitch, "---");
      SetOwn(b + kChSwitch, 0, false);
      SetOwn(b + kChDA, DacOffEntry_PgfProcs, false);
      SetOwn(b + kChAD, CorrectForLockInItems_PgfProcs(AdcOffEntry_PgfProcs), false);
      SetMarks(b + kChStimID, 0);
      continue;
    }
    StimChannelRecord* c = AsChannel_Stim(node);
    // Outside replay, a channel without D/A output has its flags rewritten: it keeps only
    // StimScale when it sits in the first row and the program kind is at most 2, and otherwise it
    // gets no flag at all.
    if (c->stimOutputKind == 0 && !ShowReplaySeq_PgfBase) c->stimFlags = (r == 1 && kind <= 2) ? StimScale_StimFlags : 0;
    const bool ad = c->adcInputKind != 0, da = c->stimOutputKind != 0;
    const bool isVirtual = c->adcInputKind == 4;
    char text[16] = "Ch-";
    Integer_Decode(entry, text, 0);
    SetText(b + kChSwitch, text);
    // The switch is on only in the row of the active channel.
    SetOwn(b + kChSwitch, entry == ActiveChnIndex_PgfBase ? 1 : 0, true);
    SetOwn(b + kChDA, DacListValue_PgfProcs(*c), da);
    SetOwn(b + kChAD, AdcListValue_PgfProcs(*c), ad);
    SetItem(b + kChY, c->adcUnit, VT::String, ad);
    It(b + kChY).Width = 7;
    // Several fields look active only while their value differs from the default (here a
    // compression above 1), so the active look marks the settings in use.
    SetItem(b + kChComp, &c->compression, VT::Int32, ad && c->compression > 1);
    // The compression list is active for a virtual channel, for a channel with a build
    // instruction, and for a recorded channel with compression above 1 or any compression flag.
    const bool compActive = isVirtual || c->buildInstruction[0] != '\0' ||
                            (ad && (c->compression > 1 || c->compressionFlags != 0));
    SetOwn(b + kChCompM, 0, compActive);
    uint16_t compMarks = 0;
    // Each pair of marks excludes the other: mean sets 2 and otherwise 1, Real4 sets 16 and
    // otherwise 8, and a filter adds bit 9. Mean and filter without Real4 give 2 | 8 | 512 = 522.
    compMarks |= (c->compressionFlags & Mean_CompressionFlags) != 0 ? 2u : 1u;
    compMarks |= (c->compressionFlags & Real4_CompressionFlags) != 0 ? 16u : 8u;
    if ((c->compressionFlags & Filter_CompressionFlags) != 0) compMarks |= 1u << 9;
    SetMarks(b + kChCompM, compMarks);
    CompressionEntries(b + kChCompM, *c, !isVirtual);
    // The point count is bound to this row's own slot and not to a record field.
    SetItem(b + kChPts, &ownValues[b + kChPts], VT::Int32, ad);
    SetItem(b + kChStore, &c->storeTrace, VT::Boolean, ad);
    SetItem(b + kChLMode, &c->leakStoreMode, VT::Byte, ad && c->leakStoreMode != 0);
    SetItem(b + kChLink, &c->linkedChannel, VT::Int32, ad);
    SetItem(b + kChDAUnit, c->dacUnit, VT::String, da);
    It(b + kChDAUnit).Width = 7;
    SetItem(b + kChZero, &c->zeroSegment, VT::Int32, ad);
    // The stimulus-ID list is active only for an output channel whose Edited flag is clear; its
    // marks are the channel's flags passed as a uint16_t.
    SetOwn(b + kChStimID, 0, da && (c->stimFlags & Edited_StimFlags) == 0);
    SetMarks(b + kChStimID, c->stimFlags);
    SetItem(b + kChLeakOn, &c->leakOn, VT::Boolean, da);
  }
}

// Fills six segment columns. Column j shows segment j + SegScrollOffset_PgfBase of the active
// channel, and its duration items come from the timing channel.
void SegmentColumns(TreeNode sequence, TreeNode channel, bool timingEditable, bool amplitudeEditable) {
  StimChannelRecord* c = AsChannel_Stim(channel);
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  // A channel with its own timing, or the first channel, times itself; any other channel takes its
  // durations from the sequence's first channel.
  TreeNode timing = (c->ownTiming || GetEntry_Tree(channel) == 1) ? channel : Child_Stim(sequence, 1);
  const bool patch = ProgramKind_StimBase <= 1;
  // The reference of ramp rates: the segment before the first column.
  double reference = c->holding;
  // When the segment just before the first visible column exists, its voltage replaces the holding
  // as the level the first ramp starts from, except when that segment takes the holding on a
  // StimScale channel.
  if (TreeNode before = Child_Stim(channel, SegScrollOffset_PgfBase)) {
    const StimSegmentRecord* p = AsSegment_Stim(before);
    if (!(p->voltageSource == Holding_Source && StimScale(c))) reference = p->voltage;
  }
  // Set at the first missing segment; from then on the class and store items of later columns are
  // not executable.
  bool emptyPassed = false;
  for (int32_t j = 1; j <= 6; ++j) {
    const int32_t z = SegBase_PgfFill(j);
    const int32_t entry = j + SegScrollOffset_PgfBase;
    TreeNode node = Child_Stim(channel, entry);
    char head[16] = "";
    Integer_Decode(entry, head, 0);
    SetText(z + kSegHead, head);
    SetAmplDragFactors_12(z + kSegAmpl, c, false);
    SetAmplDragFactors_12(z + kSegVinc, c, true);
    SetExecutable(z + kSegClass, !emptyPassed);
    SetExecutable(z + kSegStore, !emptyPassed && timingEditable);
    for (int32_t off : {kSegDur, kSegTmode, kSegTinc, kSegScanRate, kSegTtype, kSegTfact}) SetExecutable(z + off, timingEditable);
    for (int32_t off : {kSegAmpl, kSegVmode, kSegVinc, kSegVtype, kSegVfact}) SetExecutable(z + off, amplitudeEditable);
    if (node == nullptr) {
      // All 13 items of an empty column are unbound, and the amplitude field keeps the plain drag
      // drawing, so it does not show the holding's label.
      for (int32_t off = 0; off <= 12; ++off) SetItem(z + off, nullptr, VT::Double, false);
      SetOwn(z + kSegClass, 0, false);
      if (ExistsM(z + kSegAmpl)) It(z + kSegAmpl).DrawProc = KindDraw_ModDialogTools.DrawDragItem;
      emptyPassed = true;
    } else {
      StimSegmentRecord* g = AsSegment_Stim(node);
      if (!ShowReplaySeq_PgfBase) {
        VoltageParameter_StimDecode(g->voltage, g->voltageSource, 0);
        DurationParameter_StimDecode(g->duration, g->durationSource);
      }
      // A class list also carries the commands (insert, delete ...): its
      // choice goes to the editing procedure, never straight to the record.
      SetOwn(z + kSegClass, g->segClass, true);
      SetItem(z + kSegStore, &g->storeKind, VT::Byte, g->storeKind != 0);
      SetItem(z + kSegAmpl, &g->voltage, VT::Double, true);
      // A segment that takes the holding draws the holding's label instead of its number.
      if (ExistsM(z + kSegAmpl)) It(z + kSegAmpl).DrawProc = g->voltageSource == Holding_Source ? TextIsVmemb_PgfItems : KindDraw_ModDialogTools.DrawDragItem;
      ownValues[z + kSegVtype] = g->voltageSource & 0xFF;
      SetItem(z + kSegVtype, &ownValues[z + kSegVtype], VT::Byte, g->voltageSource != 0);
      SetItem(z + kSegVfact, &g->voltageFactor, VT::Double, g->voltageFactor != 1.0);
      SetItem(z + kSegVinc, &g->voltageIncrement, VT::Double, g->voltageIncrement != 0.0);
      IncModeToList(z + kSegVmode, g->voltageIncMode);
      SetItem(z + kSegVmode, &ownValues[z + kSegVmode], VT::Byte, g->voltageFactor != 1.0 || g->voltageIncrement != 0.0);
      // The duration drag steps by one sample interval of the sequence.
      if (ExistsM(z + kSegDur)) It(z + kSegDur).Incr.Step = s->sampleInterval;
      // The level at the segment's end: the channel's holding for a holding-source segment of a
      // StimScale channel, and otherwise the segment's own voltage.
      const double end = (g->voltageSource == Holding_Source && StimScale(c)) ? c->holding : g->voltage;
      // With scan rates in use a ramp edits its stored rate. Otherwise the rate is worked out and
      // shown from the item's own value, and editing it changes nothing. For example, reference
      // -0.07, end 0.03 and duration 0.05 give (0.03 + 0.07) / 0.05 = 2, and a zero duration shows
      // 0.
      if (g->segClass == uint8_t(SegmentClass::Ramp) && s->useScanRates) {
        SetItem(z + kSegScanRate, &g->scanRate, VT::Double, true);
      } else if (g->segClass == uint8_t(SegmentClass::Ramp)) {
        SetItem(z + kSegScanRate, nullptr, VT::Double, true);
        DialogItem& it = It(z + kSegScanRate);
        double rate = g->duration > 0 ? (end - reference) / g->duration : 0.0;
        std::memcpy(it.OwnValue, &rate, sizeof rate);
        it.ValueType = VT::Double;
        it.ZeroText = 0;
      } else {
        SetItem(z + kSegScanRate, nullptr, VT::Double, false);
      }
      // The next column's ramp starts from this column's end level.
      reference = end;
    }
    // The timing segment is read even for a column whose amplitude segment is missing.
    TreeNode tnode = Child_Stim(timing, entry);
    if (tnode != nullptr) {
      StimSegmentRecord* t = AsSegment_Stim(tnode);
      SetItem(z + kSegDur, &t->duration, VT::Double, true);
      SetItem(z + kSegTinc, &t->durationIncrement, VT::Double, t->durationIncrement != 0.0);
      ownValues[z + kSegTtype] = t->durationSource & 0xFF;
      SetItem(z + kSegTtype, &ownValues[z + kSegTtype], VT::Byte, t->durationSource != 0);
      SetItem(z + kSegTfact, &t->durationFactor, VT::Double, t->durationFactor != 1.0);
      IncModeToList(z + kSegTmode, t->durationIncMode);
      SetItem(z + kSegTmode, &ownValues[z + kSegTmode], VT::Byte, t->durationFactor != 1.0 || t->durationIncrement != 0.0);
      // The duration-increment drag uses format 3 with 7 digits and factor 1 outside program kinds
      // 0 and 1, or for a ramp edited by scan rate; otherwise it uses format 1 with 2 digits and
      // factor 1000.
      const bool engineering = !patch || (s->useScanRates && t->segClass == uint8_t(SegmentClass::Ramp));
      if (ExistsM(z + kSegTinc))
        FillDragField_ModDialogUt(DM, z + kSegTinc, "", engineering ? 3 : 1, VT::Double, 9, engineering ? 7 : 2, 0,
                                  -kMaxRealM, kMaxRealM, engineering ? 1 : 1000, true, 0);
    }
  }
}

void SequenceItems(TreeNode sequence) {
  StimulationRecord* s = AsStimulation_Stim(sequence);
  SetItem(kInteractiveMode, &s->gapFree, VT::Boolean, true);
  SetItem(kGapFree, &s->gapFree, VT::Boolean, true);
  // The name fields edit copies (see entryText); width 31 matches the StrVar limit of
  // EntryText_PgfItems and AnalysisText_PgfItems.
  Assign_Strings(entryText, s->entryName);
  Assign_Strings(analysisText, s->analysisName);
  SetItem(kEntry, entryText, VT::String, true);
  if (ExistsM(kEntry)) It(kEntry).Width = 31;
  SetItem(kAnalName, analysisText, VT::String, s->analysisName[0] != '\0');
  if (ExistsM(kAnalName)) It(kAnalName).Width = 31;
  SetExecutable(kAnalEdit, s->analysisName[0] != '\0');
  SetItem(kSweepInt, &s->sweepInterval, VT::Double, s->sweepInterval > 0);
  SetOwn(kStartWait, s->noStartWait ? 1 : 0, !s->noStartWait);
  // Start-wait marks: 1 while continuous redraw is on, 4 for run-kind mode 1 with at least one
  // probe, 8 for mode 2 with at least two probes. Redraw on, mode 2 and two probes give 1 | 8 = 9.
  uint16_t waitMarks = s->noContinuousRedraw ? 0 : 1;
  if (Settings_Setup.Probes > 0 && s->runKindMode == 1) waitMarks |= 4;
  if (Settings_Setup.Probes > 1 && s->runKindMode == 2) waitMarks |= 8;
  SetMarks(kStartWait, waitMarks);
  if (ExistsM(kFiltFactor)) {
    SetItem(kFiltFactor, &s->filterFactor, VT::Double, Settings_Setup.AutoFilter && s->filterFactor > 0);
    // The filter factor and its heading are shown for program kind 2, or whenever automatic
    // filtering is on.
    const bool shown = ProgramKind_StimBase == 2 || Settings_Setup.AutoFilter;
    SetVisible(kFiltFactor, shown);
    SetVisible(kFiltFactorH, shown);
  }
  SetItem(kSweepNo, &s->numberSweeps, VT::Int32, true);
  SetItem(kSampleInt, &s->sampleInterval, VT::Double, true);
  // The minimum sample interval is the digitizer's minimum, but not below 1e-9.
  if (ExistsM(kSampleInt)) It(kSampleInt).Min = std::max(MinSamplingTime_JVTBase, 1e-9);
  SetOwn(kScanRate, s->useScanRates ? 1 : 0, s->useScanRates);
  SetItem(kExtTrigger, &s->triggerMode, VT::Byte, s->triggerMode != 0);
  // The "not stored" switch shows its own value, not a record field: it is visible and on only
  // when the tree does not store the sequence.
  SetItem(kNotStored, nullptr, VT::Boolean, true);
  if (ExistsM(kNotStored)) {
    const bool notStored = !GetStore_Tree(sequence);
    It(kNotStored).Visible = notStored;
    It(kNotStored).OwnValue[0] = notStored ? 1 : 0;
  }
  SetItem(kAutoRange, &s->runKindMode, VT::Byte, s->runKindMode > 0);
  AddaptScanRate_PgfItems(s->useScanRates, true);
}

// The condition-break items are executable only for a sequence that will run as a long sweep or
// continuously, as WillBeContinuous_Continuous reports.
void CondBreakItems(StimulationRecord* s, StimChannelRecord* c) {
  double longest = 0;
  bool longSweep = false, continuous = false;
  WillBeContinuous_Continuous(reinterpret_cast<TreeNode>(s), 1, longest, longSweep, continuous);
  const bool runs = longSweep || continuous;
  if (runs) {
    // The marked entry is bit breakMode, clamped to 3, so breakMode 2 gives marks 4. With
    // breakOnNext, bit 5 is added; a breakMode of 0 then shows entry 5 with marks 32.
    uint16_t marks = uint16_t(1u << std::min<uint8_t>(c->breakMode, 3));
    int32_t value = c->breakMode;
    if (s->breakOnNext) {
      marks = uint16_t(c->breakMode == 0 ? 0 : marks) | (1u << 5);
      if (c->breakMode == 0) value = 5;
    }
    SetOwn(kCondBreakH, value, s->breakOnNext || c->breakMode != 0);
    SetMarks(kCondBreakH, marks);
    SetItem(kCondBreak, &c->breakLevel, VT::Double, c->breakMode != 0);
  } else {
    // A sequence that will not run continuously cannot break; the stored
    // template of a replayed series is shown as it is.
    if (!ShowReplaySeq_PgfBase) {
      s->breakOnNext = false;
      c->breakMode = 0;
    }
    SetOwn(kCondBreakH, 0, false);
    SetMarks(kCondBreakH, 0);
    SetItem(kCondBreak, nullptr, VT::Double, false);
  }
  SetExecutable(kCondBreakH, runs);
  SetExecutable(kCondBreak, runs);
}

}  // namespace

void AddaptScanRate_PgfItems(bool useScanRates, bool redraw) {
  const std::string heading = FactorHeading_PgfProcs(useScanRates);
  SetText(SegRow_PgfFill(7), std::string_view(heading));
  // The visibility is read before it is set, so a redraw is requested only when the scan-rate row
  // actually appears or disappears.
  const bool changed = ExistsM(SegRow_PgfFill(8)) && It(SegRow_PgfFill(8)).Visible != useScanRates;
  SetVisible(SegRow_PgfFill(8), useScanRates);
  for (int32_t j = 1; j <= 6; ++j) SetVisible(SegBase_PgfFill(j) + kSegScanRate, useScanRates);
  if (redraw && changed) NeedsRedraw_PgfBase = true;
}

void TextIsVmemb_PgfItems(int32_t item) {
  if (!ExistsM(item)) return;
  Assign_Strings(StrVar(It(item).Text, kNameLength_ModDialog - 1), VmembrText_2);
  DrawNewText_ModDialog(item, 0);
  DrawDropShadow_ModDialogIcons(item);
}

// Puts every cached value back to its start state, so the next fill rebuilds all labels and no
// list keeps a value or mark from before.
void ResetLabels_PgfItems() {
  Assign_Strings(VmembrText_2, "Holding");
  OldStimToDac_3 = -1;
  OldAmplMode_4 = 3;
  OldShowReplaySeq_5 = false;
  std::fill(std::begin(ownValues), std::end(ownValues), 0);
  std::fill(std::begin(markSets), std::end(markSets), uint16_t{0});
}

StrVar EntryText_PgfItems() { return StrVar(entryText, 31); }
StrVar AnalysisText_PgfItems() { return StrVar(analysisText, 31); }

// An index outside 0..kItems_PgfFill gives null.
int32_t* OwnValue_PgfItems(int32_t item) { return item >= 0 && item <= kItems_PgfFill ? &ownValues[item] : nullptr; }
uint16_t* MarkSet_PgfItems(int32_t item) { return item >= 0 && item <= kItems_PgfFill ? &markSets[item] : nullptr; }

// Detaches the items from record memory. A text item bound to another string gets a copy of it in
// its own Text and is rebound there; the name-field copies stay bound. Any other item bound
// outside its OwnValue, the ownValues array and the window's values is rebound to its zeroed
// OwnValue.
void UnbindRecords_PgfItems() {
  if (DM.Items == nullptr) return;
  for (int32_t item = 1; item <= DM.ItemCount; ++item) {
    DialogItem& it = It(item);
    if (it.Kind == ItemKind::NotKnown || it.ValueRef == nullptr) continue;
    if (IsTextKind(it.Kind)) {
      if (it.ValueRef == entryText || it.ValueRef == analysisText) continue;
      if (it.ValueRef != it.Text) {
        Assign_Strings(StrVar(it.Text, kNameLength_ModDialog - 1), StrRef::FromC(static_cast<const char*>(it.ValueRef)));
        it.ValueRef = it.Text;
      }
      continue;
    }
    const auto* p = static_cast<const uint8_t*>(it.ValueRef);
    // A pointer counts as the item's own when it is the item's OwnValue or lies anywhere inside
    // ownValues.
    const bool own = p == it.OwnValue ||
                     (p >= reinterpret_cast<const uint8_t*>(ownValues) &&
                      p < reinterpret_cast<const uint8_t*>(ownValues + kItems_PgfFill + 1));
    if (own || IsWindowValue_PgfDialog(it.ValueRef)) continue;
    std::fill(std::begin(it.OwnValue), std::end(it.OwnValue), uint8_t{0});
    it.ValueRef = it.OwnValue;
  }
}

// Fills the whole window from one sequence, in this order: find an active channel, fill the
// channel-level items and labels, the leak rows, the sequence items, the channel rows, the segment
// columns, then visibility and the pool parameters.
void InitPGFMenu_PgfItems(TreeNode sequence) {
  if (DM.Items == nullptr || sequence == nullptr) return;
  // 1. Without an active channel the active button steps back.
  while (Child_Stim(sequence, ActiveChnIndex_PgfBase) == nullptr) {
    // In replay, or at the first sequence, the first channel becomes active instead, and a
    // sequence without channels leaves the window unfilled. Otherwise the active sequence steps
    // back by one and the loop checks it again.
    if (ShowReplaySeq_PgfBase || ActiveSeqIndex_PgfBase <= 1) {
      if (Count_Stim(sequence) == 0) return;
      ActiveChnIndex_PgfBase = 1;
      ChnScrollOffset_PgfBase = 0;
      break;
    }
    --ActiveSeqIndex_PgfBase;
    sequence = GetCurrentSequence_PgfBase();
    if (sequence == nullptr) return;
  }
  TreeNode channel = Child_Stim(sequence, ActiveChnIndex_PgfBase);
  StimulationRecord* s = AsStimulation_Stim(sequence);
  StimChannelRecord* c = AsChannel_Stim(channel);
  UpdateSegmClassesList_PgfFill(c->stimOutputKind != 2);
  const bool first = ActiveChnIndex_PgfBase == 1;
  // Timing is editable only on the first channel or on a channel with its own timing. Amplitudes
  // are editable on an output channel, or on a virtual channel with adcChannel 0 and photoKind 0.
  const bool timingEditable = c->ownTiming || first;
  const bool amplitudeEditable = c->stimOutputKind != 0 || (c->adcInputKind == 4 && c->adcChannel == 0 && c->photoKind == 0);
  // Own timing cannot be chosen on the first channel, since that channel times itself.
  if (ExistsM(kOwnTime)) EnableItemInList_ModDialogUt(DM, kOwnTime, 2, !first);
  SetOwn(kOwnTime, c->ownTiming ? 1 : 0, c->ownTiming && !first);
  SetItem(kHoldLastSeg, &c->holdLastSeg, VT::Boolean, c->holdLastSeg);
  SetItem(kDacDelay, &c->dacDelay, VT::Double, c->stimOutputKind != 0);
  SetItem(kAdcDelay, &c->adcDelay, VT::Double, c->adcInputKind != 0);
  CondBreakItems(s, c);
  SetItem(kVmemb, &c->holding, VT::Double, true);
  SetItem(kRelXSeg, &c->relevantXSegment, VT::Int32, true);
  SetItem(kRelYSeg, &c->relevantYSegment, VT::Int32, true);
  SetItem(kAmplMode, &c->amplMode, VT::Byte, true);
  // The labels are rebuilt only when the flags, the mode or the replay state differ from what they
  // were built for.
  if (int32_t(c->stimFlags) != OldStimToDac_3 || c->amplMode != OldAmplMode_4 ||
      ShowReplaySeq_PgfBase != OldShowReplaySeq_5)
    SetAmplModeText_14(c);
  if (Settings_Setup.ShowPgfLeaks) {
    const bool leaks = CheckForLeak_CheckStim(sequence, !ShowReplaySeq_PgfBase);
    // The leak rows are shown only when the sequence has leak pulses, the channel has leaks on,
    // and the channel is not of output kind 2 or 3.
    const bool shown = leaks && c->leakOn && !Digital(c);
    SetText(kLeakH, StrRef::FromC(shown ? "Leak Pulses" : ""));
    for (int32_t item = kLeakComp; item <= kRelLeakHold; ++item) SetVisible(item, shown);
    if (shown) {
      double lo = 0, hi = 0;
      GetLeakRange_StimDecode(sequence, channel, lo, hi);
      char text[80] = "(min / max = ";
      Engineering_Decode(lo, text, 6);
      Concat_Strings(text, " / ");
      Engineering_Decode(hi, text, 6);
      Concat_Strings(text, ")");
      SetText(kLeakMax, text);
      SetItem(kLeakHold, &c->leakHolding, VT::Double, true);
      SetItem(kRelLeakHold, &c->leakHoldMode, VT::Byte, true);
      SetItem(kLeakAlt, &c->leakAlternate, VT::Boolean, true);
      SetItem(kAltLeakAlt, &c->altLeakAverage, VT::Boolean, true);
    } else {
      SetText(kLeakMax, "");
      for (int32_t item : {kLeakHold, kRelLeakHold, kLeakAlt, kAltLeakAlt}) SetItem(item, nullptr, VT::Double, false);
    }
    SetItem(kLeakSize, &c->leakSize, VT::Double, leaks && c->leakOn);
    SetItem(kLeakNo, &s->numberLeaks, VT::Int32, leaks);
    SetItem(kLeakDelay, &s->leakDelay, VT::Double, leaks);
    SetItem(kLeakComp, &s->leakCompMode, VT::Byte, leaks && c->leakOn);
  }
  SequenceItems(sequence);
  ChannelRows(sequence);
  SetItem(kStartTime, &s->dataStartTime, VT::Double, s->dataStartSegment > 0);
  SetItem(kStartSeg, &s->dataStartSegment, VT::Int32, s->dataStartSegment > 0);
  // The start segment may not go past the channel's last segment; a channel without segments still
  // allows 1.
  if (ExistsM(kStartSeg)) It(kStartSeg).Max = std::max(1, Count_Stim(channel));
  SegmentColumns(sequence, channel, timingEditable, amplitudeEditable);
  bool sine = false, square = false, chirp = false;
  // A wave's parameter items are shown when any segment of the active channel is of that class,
  // visible in a column or not.
  for (int32_t k = 1; k <= Count_Stim(channel); ++k) {
    const uint8_t cls = AsSegment_Stim(Child_Stim(channel, k))->segClass;
    sine = sine || cls == uint8_t(SegmentClass::Sine);
    square = square || cls == uint8_t(SegmentClass::Square);
    chirp = chirp || cls == uint8_t(SegmentClass::Chirp);
  }
  SetVisible(kSineWave, sine);
  SetVisible(kSquareWave, square);
  SetVisible(kChirpWave, chirp);
  SetVisible(kImaging, (c->stimFlags & CameraTrigger_StimFlags) != 0 &&
                           (Settings_Setup.ImagingKind != 0 || Settings_Setup.Pagemir));
  SetVisible(kPhotometry, (c->stimFlags & Wavelength_StimFlags) != 0 && Settings_Setup.PhotoKind != 0);
  SetVisible(kVholdH, c->stimOutputKind == 1);
  SetVisible(kVmemb, c->stimOutputKind == 1);
  SetVisible(kHoldLastSeg, c->stimOutputKind >= 1 && c->stimOutputKind <= 3);
  // A number still being dragged stays as the user has it.
  if (GetSelectionMode_ModDialog() != kSelectionChoosing) *OwnValue_PgfItems(kSetChan) = ActiveChnIndex_PgfBase;
  if (PgfPoolRoot_PgfBase != nullptr) {
    StimRootRecord* root = AsRoot_Stim(PgfPoolRoot_PgfBase);
    // Ten pool parameters: the value sits at Param_PgfFill(e) and its name in the item right after
    // it.
    for (int32_t e = 0; e <= 9; ++e) {
      SetItem(Param_PgfFill(e), &root->params[e], VT::Double, true);
      SetItem(Param_PgfFill(e) + 1, root->paramNames[e], VT::String, true);
      if (ExistsM(Param_PgfFill(e) + 1)) It(Param_PgfFill(e) + 1).Width = 31;
    }
  }
}
