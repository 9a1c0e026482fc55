/*
 * Binds the Protocol window's pane items to fields of the current protocol event and copies values
 * between them. PaneFields lists, for each event kind, the item, byte offset, size, value type and
 * form of every field its pane shows, with offsets taken by offsetof from the payload structs.
 * KindFields_ProtEdit appends the delay and skip fields that every kind shares. Bind_ProtEdit
 * records a field in a table indexed by item number, points the dialog item at the storage that
 * form needs, and loads it at once. Load_ProtEdit and Store_ProtEdit then copy between that
 * storage and the event that CurrentEvent_ProtBase names, looking it up on every call.
 */
#include "protedit/ProtEditBind.h"

#include "dialog/ModDialog.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

using VT = ItemValueType;
using Form = FieldForm_ProtEdit;

DialogRecord& D = Dialog_ProtDialog;

// Indexed directly by item number, so entry 0 is never used; an entry whose item is 0 means the
// item is unbound.
FieldRef_ProtEdit bindings[Items_ProtEdit + 1];
// Text values of bound edit texts; the longest event text has 128 places.
char texts[Items_ProtEdit + 1][129];

// Bytes a plain field takes in the event; every type not listed, Byte and Boolean among them,
// counts as one byte.
uint16_t SizeOf(VT type) {
  switch (type) {
    case VT::Double: return 8;
    case VT::Single:
    case VT::Int32: return 4;
    case VT::Int16:
    case VT::Set16: return 2;
    default: return 1;
  }
}

// A plain field at payload byte `byte`; the item number is narrowed to 16 bits and the offset is
// made relative to the event record's start.
FieldRef_ProtEdit F(int32_t item, size_t byte, VT type) {
  return {int16_t(item), PayloadOffset_ProtEdit(int32_t(byte)), SizeOf(type), type, Form::Plain};
}
// A text field whose size is the whole char array, so one place stays for the terminator: a
// 32-place array holds at most 31 characters.
FieldRef_ProtEdit S(int32_t item, size_t byte, size_t capacity) {
  return {int16_t(item), PayloadOffset_ProtEdit(int32_t(byte)), uint16_t(capacity), VT::String, Form::Text};
}

// Fields by their place in the payload layouts that the ".pro" reader and
// writer share, so the panes and the files never disagree.
#define NUM(item, P, field, type) F(item, offsetof(P, field), type)
#define BYTE(item, P, field) F(item, offsetof(P, field), VT::Byte)
#define BOOL(item, P, field) F(item, offsetof(P, field), VT::Boolean)
// The capacity comes from the member's own sizeof, so a text never spills past its array.
#define TEXT(item, P, field) S(item, offsetof(P, field), sizeof(P::field))

using Fields = std::vector<FieldRef_ProtEdit>;

// Kinds without a case return no fields, so their panes bind only the delay and skip. Some kinds
// share one payload and field list: 2 and 3, and 14 and 15.
Fields PaneFields(int32_t kind, bool alternateFilter, int32_t filterEntry) {
  using DF = DigFilterPayload;
  switch (kind) {
    case 1: {
      using A = AcquirePayload;
      return {NUM(71, A, AcqMinWait, VT::Double), BOOL(72, A, AcqSetMinWait), BOOL(73, A, AcqSetRmemb),
              BOOL(70, A, AcqRmemb),           BOOL(75, A, AcqSetWrite),   BOOL(74, A, AcqWrite),
              BOOL(77, A, AcqSetWipe),         BOOL(76, A, AcqWipe)};
    }
    case 2:
    case 3: {
      using Q = SequencePayload;
      return {TEXT(51, Q, SeqName), TEXT(58, Q, SeqLabel), TEXT(56, Q, SeqBreakKeyNames), TEXT(60, Q, SeqComment),
              NUM(49, Q, SeqAverages, VT::Int32), BOOL(50, Q, SeqSetAverages), BOOL(55, Q, SeqAutoSample)};
    }
    case 4: {
      // Item 81 is a list of three choices in the patch-clamp form and a
      // check box in the electrochemistry form.
      using A = AmplifierPayload;
      // Both forms occupy the one byte of AmplSelect, so the choice changes only how the item
      // shows it; Store_ProtEdit writes a Boolean as 0 or 1.
      const FieldRef_ProtEdit select =
          ProgramKind_StimBase == 2 ? BOOL(81, A, AmplSelect) : BYTE(81, A, AmplSelect);
      return {NUM(86, A, AmplHolding, VT::Double), BOOL(83, A, AmplCFast),   BOOL(84, A, AmplCSlow),
              BOOL(85, A, AmplSetHolding),        BOOL(89, A, AmplSetMode), select,
              BYTE(90, A, AmplMode),              BYTE(80, A, AmplIndex),   BYTE(79, A, AmplProbeSelect),
              BYTE(78, A, AmplProbeIndex),        BYTE(87, A, AmplAutoFilter), BOOL(82, A, AmplSetOCP),
              BOOL(88, A, AmplTune)};
    }
    // Kinds 5, 12, 13, 18 and 24 each bind the same text field of TextPayload, but to different
    // items.
    case 5: return {TEXT(kNote_ProtEdit, TextPayload, text)};
    case 7: return {BYTE(kBreakType_ProtEdit, BreakPayload, BreakTarget)};
    case 9: {
      // Entry j pairs a 4-byte Single at FilterValue + 4j on `item` with its one-byte switch at
      // FilterSet + j on `item + 1`.
      const auto entry = [](int32_t item, int32_t j) {
        return Fields{F(item, offsetof(DF, FilterValue) + 4u * size_t(j), VT::Single),
                      F(item + 1, offsetof(DF, FilterSet) + size_t(j), VT::Boolean)};
      };
      if (alternateFilter) {
        // An entry out of range gives an empty list, so only the delay and skip are bound.
        if (filterEntry < 0 || filterEntry >= FilterEntries_ProtPayload) return {};
        return entry(kFilter_ProtEdit, filterEntry);
      }
      Fields f;
      // Twenty item pairs, 214 to 253. Pairs 0 to 15 show entries 0 to 15, and pairs 16 to 19 show
      // entries 32 to 35. For example, i = 17 binds items 248 and 249 to entry 33, at FilterValue
      // + 132 and FilterSet + 33. Entries 16 to 31 have no item in this form.
      for (int32_t i = 0; i < 20; ++i)
        for (const FieldRef_ProtEdit& e : entry(214 + 2 * i, i < 16 ? i : i + 16)) f.push_back(e);
      return f;
    }
    case 10: {
      using O = SetOsciPayload;
      // OsciTraces is split into two 16-bit sets: the second item edits the two bytes that follow
      // the first item's.
      return {F(kSetOTraces_ProtEdit, offsetof(O, OsciTraces), VT::Set16),
              F(kSetOTraces2_ProtEdit, offsetof(O, OsciTraces) + 2, VT::Set16),
              BOOL(258, O, OsciSetTraces),   BOOL(255, O, OsciWipeOsci),     BOOL(256, O, OsciWipeAnalysis),
              BOOL(257, O, OsciResetTimer),  BYTE(262, O, OsciOverlaySweeps), BYTE(263, O, OsciOverlaySeries),
              BYTE(264, O, OsciSubtractZero), BYTE(265, O, OsciSubtractLeak), BYTE(266, O, OsciShowLeak),
              BYTE(267, O, OsciShowInfo)};
    }
    case 11: {
      using P = FilePayload;
      return {TEXT(kGroupLabel_ProtEdit, P, FileGroupLabel), BOOL(270, P, FileNewGroup), BOOL(271, P, FileNewExperiment),
              BOOL(276, P, FileUpdate), BOOL(278, P, FileStatus), BOOL(279, P, FileNewFile), BOOL(277, P, FileClose),
              BYTE(274, P, FileStore), BYTE(275, P, FileBreakStore)};
    }
    case 12: return {TEXT(kGoto_ProtEdit, TextPayload, text)};
    case 13: return {TEXT(kMark_ProtEdit, TextPayload, text)};
    case 14:
    case 15: {
      using C = ConditionPayload;
      // IfText and IfOperator are each bound to two items. Either item edits the same bytes, so
      // the last one stored wins.
      return {NUM(kIfValue_ProtEdit, C, IfValue, VT::Double), NUM(kIfTolerance_ProtEdit, C, IfTolerance, VT::Double),
              TEXT(kIfBreak_ProtEdit, C, IfText),              TEXT(kIfCText_ProtEdit, C, IfText),
              BYTE(kIfKey_ProtEdit, C, IfKey),                 BYTE(kIfOp_ProtEdit, C, IfOperator),
              BYTE(kIfCOp_ProtEdit, C, IfOperator),            BYTE(kIfLSource_ProtEdit, C, IfLeftSource),
              BYTE(kIfLChannel_ProtEdit, C, IfLeftChannel),    BYTE(kIfRChannel_ProtEdit, C, IfRightChannel),
              TEXT(kIfBtnBreak_ProtEdit, C, IfBreakText),      TEXT(kIfBtnContinue_ProtEdit, C, IfContinueText)};
    }
    case 17: {
      using L = LockInPayload;
      return {NUM(130, L, LockCmRange, VT::Double), NUM(132, L, LockGmRange, VT::Double),
              NUM(134, L, LockGsRange, VT::Double), BOOL(131, L, LockSetCm), BOOL(133, L, LockSetGm),
              BOOL(135, L, LockSetGs), BYTE(136, L, LockWrite)};
    }
    case 18: return {TEXT(kMacroText_ProtEdit, TextPayload, text)};
    case 19: {
      using A = AnalysisPayload;
      return {TEXT(202, A, AnaMethod),
              NUM(kOnlineGraphPos1_ProtEdit, A, AnaGraphPos1, VT::Set16),
              NUM(kOnlineGraphPos2_ProtEdit, A, AnaGraphPos2, VT::Set16),
              BOOL(kOnlineSetGraph_ProtEdit, A, AnaSetGraph),
              BYTE(kAnalysisMode_ProtEdit, A, AnaMode),
              BYTE(209, A, AnaWipe)};
    }
    case 20: {
      using G = SetPgfPayload;
      return {NUM(kPgfValue_ProtEdit, G, PgfValue, VT::Double), BYTE(kPgfIndex1_ProtEdit, G, PgfParam),
              BYTE(kPgfIndex2_ProtEdit, G, PgfValueIndex), BYTE(kPgfOperation_ProtEdit, G, PgfOperation)};
    }
    case 21: {
      using H = PhotometryPayload;
      return {NUM(91, H, PhotoRest, VT::Double), NUM(94, H, PhotoWavelength, VT::Double),
              NUM(96, H, PhotoSpeed, VT::Int32), BOOL(92, H, PhotoNewRest), BOOL(95, H, PhotoNewWavelength),
              BOOL(93, H, PhotoGoToRest),       BOOL(97, H, PhotoNewSpeed), BOOL(98, H, PhotoOpen),
              BOOL(99, H, PhotoClose)};
    }
    case 22: {
      // The file path is bounded like every other text: its 80 places end
      // well inside the payload.
      using M = PagemirPayload;
      return {NUM(101, M, PagmExposure, VT::Double), NUM(108, M, PagmFps, VT::Double),
              BYTE(kPagmActionList_ProtEdit, M, PagmAction), BYTE(103, M, PagmBinning),
              BYTE(kPagmFormatList_ProtEdit, M, PagmFormat), BOOL(102, M, PagmSetBinning),
              BOOL(kPagmSetExposure_ProtEdit, M, PagmSetExposure), BOOL(107, M, PagmSetFps),
              BOOL(109, M, PagmSetFormat), TEXT(kPagmFilePath_ProtEdit, M, PagmFile)};
    }
    case 23: {
      using R = RepeatPayload;
      return {NUM(kRepeatDur_ProtEdit, R, RepDuration, VT::Double), NUM(kRepeatDel_ProtEdit, R, RepIncrement, VT::Double),
              NUM(kRepeatN_ProtEdit, R, RepCount, VT::Int32), BYTE(kRepeatMode_ProtEdit, R, RepMode)};
    }
    case 24: return {TEXT(kSerial_ProtEdit, TextPayload, text)};
    case 25: {
      using Dac = SetDacPayload;
      // DacSource is bound to three items, one for each kind of source the pane offers. Each
      // stores the same byte.
      return {NUM(kDACVolt_ProtEdit, Dac, DacValue, VT::Double), TEXT(kDACItemID_ProtEdit, Dac, DacText),
              BYTE(kDACChannel_ProtEdit, Dac, DacChannel),     BYTE(kDacParam_ProtEdit, Dac, DacSource),
              BYTE(kDacValue_ProtEdit, Dac, DacSource),        BYTE(kDacAnalysis_ProtEdit, Dac, DacSource),
              BYTE(kSetDacOperation_ProtEdit, Dac, DacMode),   BOOL(kDACScaling_ProtEdit, Dac, DacScaled)};
    }
    case 26: return {BYTE(kDigChannel_ProtEdit, DigitalPayload, DigChannel), BOOL(kDigOut_ProtEdit, DigitalPayload, DigHigh)};
    case 27:
      // DigWord is bound twice: as a 16-bit set on the bits item, and as a Word16 that the word
      // item shows as a 32-bit integer. Both read and write the same two bytes.
      return {NUM(kSetDigBits_ProtEdit, DigitalPayload, DigWord, VT::Set16),
              {int16_t(kSetDigWord_ProtEdit), PayloadOffset_ProtEdit(offsetof(DigitalPayload, DigWord)), 2, VT::Int32,
               Form::Word16}};
    case 28: {
      using O = SolutionsPayload;
      return {NUM(154, O, SolInternal, VT::Int32), NUM(156, O, SolExternal, VT::Int32), BOOL(153, O, SolSetInternal),
              BOOL(155, O, SolSetExternal),        BYTE(150, O, SolAmplifier),         BOOL(151, O, SolSetMarker),
              TEXT(152, O, SolMarker)};
    }
    case 29: return {TEXT(172, SweepLabelPayload, LabelText), BYTE(171, SweepLabelPayload, LabelSelected)};
    case 30: {
      using V = ValuePayload;
      return {NUM(kValue_ProtEdit, V, ValValue, VT::Double), TEXT(kValItemID1_ProtEdit, V, ValText),
              TEXT(kValItemID2_ProtEdit, V, ValCopyTarget),  BYTE(kValIndex_ProtEdit, V, ValTarget),
              BYTE(kValParam_ProtEdit, V, ValSource),        BYTE(kValValue_ProtEdit, V, ValSource),
              BYTE(kValAnalysis_ProtEdit, V, ValSource),     BYTE(kValOperation_ProtEdit, V, ValMode),
              BYTE(kValTargetOp_ProtEdit, V, ValCopyMode)};
    }
    case 31: return {BYTE(kSwitchW_ProtEdit, SwitchPayload, SwitchTarget)};
    case 33: {
      using W = WaitPayload;
      return {NUM(kWaitDur_ProtEdit, W, WaitTime, VT::Double), TEXT(kWaitText_ProtEdit, W, WaitText),
              BYTE(kWaitType_ProtEdit, W, WaitMode), BYTE(kWaitKey_ProtEdit, W, WaitKeyCode),
              BOOL(kWaitAny_ProtEdit, W, WaitAnyKey)};
    }
    case 34: {
      using W = WriteValuePayload;
      return {TEXT(196, W, WriteItem), TEXT(197, W, WriteTitle), BYTE(195, W, WriteAsText), BOOL(194, W, WriteLF),
              BOOL(193, W, WriteToNote), BOOL(191, W, WriteToBatch), BOOL(200, W, WriteToAudit), BOOL(192, W, WriteAlert)};
    }
    case 37: {
      using T = TraceBufferPayload;
      return {NUM(311, T, TBufFactor, VT::Double), NUM(312, T, TBufOffset, VT::Double),
              TEXT(kTBufEquation_ProtEdit, T, TBufEquation), BYTE(303, T, TBufTarget), BYTE(304, T, TBufOperation),
              BYTE(305, T, TBufReplace), BYTE(kTBufScale_ProtEdit, T, TBufScaleMode), BYTE(310, T, TBufScaleBuffer),
              BOOL(306, T, TBufClear), BOOL(307, T, TBufUpdateOsci), BOOL(308, T, TBufUpdateAnalysis)};
    }
    case 38: return {TEXT(kChain_ProtEdit, ChainPayload, ChainProtocol), BOOL(174, ChainPayload, ChainReturn)};
    case 39: {
      using R = ReplayPayload;
      return {BYTE(331, R, ReplayLevel), BYTE(332, R, ReplayWhich), BOOL(328, R, ReplayWipeOsci),
              BOOL(329, R, ReplayWipeAnalysis), BOOL(330, R, ReplayMarked)};
    }
    case 40: {
      using U = MuroveldePayload;
      return {NUM(316, U, SecmX, VT::Double),     NUM(317, U, SecmY, VT::Double),     NUM(318, U, SecmZ, VT::Double),
              NUM(319, U, SecmFocus, VT::Double), NUM(320, U, SecmPiezoZ, VT::Double), BYTE(321, U, SecmRelative),
              BOOL(322, U, SecmSetX),             BOOL(323, U, SecmSetY),             BOOL(324, U, SecmSetZ),
              BOOL(325, U, SecmSetFocus),         BOOL(326, U, SecmSetPiezo),         BOOL(315, U, SecmGoBack),
              BYTE(327, U, SecmScanMode)};
    }
    case 43: {
      using Q = SqrVoltammPayload;
      return {NUM(344, Q, SqFrom, VT::Double),      NUM(345, Q, SqTo, VT::Double),
              NUM(347, Q, SqRate, VT::Double),      NUM(348, Q, SqAmpl, VT::Double),
              NUM(349, Q, SqTau, VT::Double),       NUM(352, Q, SqLeft, VT::Double),
              NUM(353, Q, SqRight, VT::Double),     NUM(340, Q, SqPeak1From, VT::Double),
              NUM(341, Q, SqPeak1To, VT::Double),   NUM(337, Q, SqPeak2From, VT::Double),
              NUM(338, Q, SqPeak2To, VT::Double),   NUM(363, Q, SqCycles, VT::Int32),
              BOOL(346, Q, SqKeep),                 BOOL(354, Q, SqImon),
              BOOL(355, Q, SqEmon),                 BOOL(357, Q, SqIforw),
              BOOL(358, Q, SqIrev),                 BOOL(359, Q, SqIdiff),
              BOOL(360, Q, SqEmean),                BOOL(361, Q, SqRelative),
              BOOL(362, Q, SqAlternate),            BYTE(343, Q, SqPeakMode)};
    }
    case 44: return {NUM(378, OcpPayload, OcpDuration, VT::Double), BOOL(377, OcpPayload, OcpSet)};
    case 46: {
      using E = EisPayload;
      return {NUM(411, E, EisStartFreq, VT::Double), NUM(412, E, EisEndFreq, VT::Double),
              NUM(414, E, EisSine, VT::Double),      NUM(415, E, EisCycles, VT::Int32),
              NUM(416, E, EisSkip, VT::Int32),       BYTE(417, E, EisTheoStim),
              BOOL(419, E, EisAutoRange),            BOOL(420, E, EisCalibrate),
              BOOL(421, E, EisUseTable),             BOOL(418, E, runByte)};
    }
    case 47: {
      using T = ThalesEisPayload;
      return {NUM(434, T, ThEisFMin, VT::Double),   NUM(436, T, ThEisFMax, VT::Double),
              NUM(432, T, ThEisFStart, VT::Double), NUM(438, T, ThEisAmpl, VT::Double),
              NUM(440, T, ThEisSteps, VT::Int32),   NUM(442, T, ThEisNwl, VT::Int32),
              NUM(444, T, ThEisNws, VT::Int32)};
    }
    case 45: {
      using V = CvPayload;
      return {NUM(380, V, CvStart, VT::Double),        NUM(381, V, CvRate, VT::Double),
              NUM(382, V, CvRev1, VT::Double),         NUM(383, V, CvRev2, VT::Double),
              NUM(384, V, CvRateInc, VT::Double),      NUM(385, V, CvRevInc1, VT::Double),
              NUM(386, V, CvRevInc2, VT::Double),      NUM(387, V, CvAnodicFrom, VT::Double),
              NUM(388, V, CvAnodicTo, VT::Double),     NUM(389, V, CvCathodicFrom, VT::Double),
              NUM(390, V, CvCathodicTo, VT::Double),   NUM(391, V, CvCycles, VT::Int32),
              BOOL(398, V, CvUseEinit),                BOOL(392, V, CvKeep),
              BOOL(393, V, CvAutoRange),               BOOL(395, V, CvEndCycle),
              BYTE(394, V, CvBaseline),                BOOL(396, V, runFlag)};
    }
    case 48:
      return {BOOL(333, ThalesPayload, ThalesConnect), BOOL(334, ThalesPayload, ThalesDisconnect),
              TEXT(336, ThalesPayload, ThalesCommand)};
    case 41: return {TEXT(179, LaunchPayload, LaunchApp), TEXT(181, LaunchPayload, LaunchArgs)};
    case 42:
      return {TEXT(185, ExportPayload, ExportFile), TEXT(187, ExportPayload, ExportTarget),
              BOOL(184, ExportPayload, ExportFull), BOOL(183, ExportPayload, ExportOverwrite)};
    case 49:
      return {BYTE(157, SolChangerPayload, ChangerSolution), BOOL(158, SolChangerPayload, ChangerSetMarker),
              TEXT(159, SolChangerPayload, ChangerMarker)};
    // Kinds without a pane, such as 6 (Beep), bind nothing of their own.
    default: return {};
  }
}

#undef NUM
#undef BYTE
#undef BOOL
#undef TEXT

// True only while the window is open and `item` names one of its 1-based items whose kind is
// known.
bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}

// Looked up by index on each call, so it can return nullptr, for example while no event is
// current. Every caller checks for that.
ProtocolEventRecord* Current() { return EventAt_ProtProcs(CurrentEvent_ProtBase); }

}  // namespace

// The delay and skip live in the record header, not the payload, so their offsets come from
// ProtocolEventRecord itself: an 8-byte Double and a one-byte Boolean, appended after the kind's
// own fields.
std::vector<FieldRef_ProtEdit> KindFields_ProtEdit(int32_t kind, bool alternateFilter, int32_t filterEntry) {
  Fields fields = PaneFields(kind, alternateFilter, filterEntry);
  fields.push_back({int16_t(kDelay_ProtEdit), uint16_t(offsetof(ProtocolEventRecord, delay)), 8, VT::Double,
                    Form::Plain});
  fields.push_back({int16_t(kSkip_ProtEdit), uint16_t(offsetof(ProtocolEventRecord, skipped)), 1, VT::Boolean,
                    Form::Plain});
  return fields;
}

// Every entry goes back to item 0, which Binding_ProtEdit reports as unbound, so no item from the
// previous pane keeps writing into the event.
void ClearBindings_ProtEdit() {
  for (FieldRef_ProtEdit& f : bindings) f = FieldRef_ProtEdit{};
}

// A field whose item is out of range or missing from the window is dropped without a trace. Text
// fields point the item at its row in `texts`; all other fields point it at the item's own value
// with the field's type. The load that follows fills the item before it is drawn.
void Bind_ProtEdit(const FieldRef_ProtEdit& field) {
  if (field.item < 1 || field.item > Items_ProtEdit || !Exists(field.item)) return;
  bindings[field.item] = field;
  DialogItem& it = *D.Items[field.item];
  if (field.form == Form::Text) {
    it.ValueRef = texts[field.item];
    it.Width = int16_t(field.size);  // the toolkit keeps one place for the terminator
  } else {
    it.ValueRef = it.OwnValue;
    it.ValueType = field.type;
  }
  Load_ProtEdit(field.item);
}

// The pointer stays inside the static table, but what it shows changes with the next Bind or Clear
// of that item.
const FieldRef_ProtEdit* Binding_ProtEdit(int32_t item) {
  if (item < 1 || item > Items_ProtEdit || bindings[item].item == 0) return nullptr;
  return &bindings[item];
}

// Returns the item's row of `texts` whenever the item is bound, whatever its form; only Text
// fields fill that row.
char* TextOf_ProtEdit(int32_t item) { return Binding_ProtEdit(item) != nullptr ? texts[item] : nullptr; }

// An unbound item, a missing event or a missing item leaves the item's value untouched.
void Load_ProtEdit(int32_t item) {
  const FieldRef_ProtEdit* f = Binding_ProtEdit(item);
  const ProtocolEventRecord* e = Current();
  if (f == nullptr || e == nullptr || !Exists(item)) return;
  const auto* record = reinterpret_cast<const uint8_t*>(e);
  DialogItem& it = *D.Items[item];
  switch (f->form) {
    case Form::Text: {
      char* text = texts[item];
      // The whole row is zeroed first, so the copied text is always terminated and no characters
      // of a longer earlier text remain.
      std::memset(text, 0, sizeof texts[item]);
      const auto* field = reinterpret_cast<const char*>(record + f->offset);
      // Stops at the first NUL or after size - 1 characters. A field filled to the brim without a
      // terminator still shows at most size - 1 characters.
      const size_t n = strnlen(field, f->size - 1u);
      std::memcpy(text, field, n);
      it.ValueRef = text;
      break;
    }
    case Form::Word16: {
      // The word is read unsigned and widened to 32 bits, so a stored 65535 shows as 65535, not as
      // -1.
      uint16_t word = 0;
      std::memcpy(&word, record + f->offset, sizeof word);
      const int32_t value = word;
      std::memset(it.OwnValue, 0, sizeof it.OwnValue);
      std::memcpy(it.OwnValue, &value, sizeof value);
      it.ValueRef = it.OwnValue;
      it.ValueType = VT::Int32;
      break;
    }
    case Form::Plain:
      // Zeroing first means a one-byte field leaves no stale higher bytes when the item reads its
      // value as a wider type.
      std::memset(it.OwnValue, 0, sizeof it.OwnValue);
      std::memcpy(it.OwnValue, record + f->offset, std::min<size_t>(f->size, sizeof it.OwnValue));
      it.ValueRef = it.OwnValue;
      it.ValueType = f->type;
      break;
  }
}

// FALSE in the same cases in which Load_ProtEdit does nothing; otherwise the field is written and
// the call returns TRUE.
bool Store_ProtEdit(int32_t item) {
  const FieldRef_ProtEdit* f = Binding_ProtEdit(item);
  ProtocolEventRecord* e = Current();
  if (f == nullptr || e == nullptr || !Exists(item)) return false;
  auto* record = reinterpret_cast<uint8_t*>(e);
  const DialogItem& it = *D.Items[item];
  switch (f->form) {
    case Form::Text: {
      const size_t n = strnlen(texts[item], f->size - 1u);
      // The whole field is cleared before the copy. For example, "abc" in an 80-place field leaves
      // bytes 3 to 79 zero, so the last place always holds the terminator.
      std::memset(record + f->offset, 0, f->size);
      std::memcpy(record + f->offset, texts[item], n);
      break;
    }
    case Form::Word16: {
      int32_t value = 0;
      std::memcpy(&value, it.OwnValue, sizeof value);
      // Keeps the value inside an unsigned 16-bit word: -5 becomes 0 and 70000 becomes 65535.
      const auto word = uint16_t(std::clamp(value, 0, 65535));
      std::memcpy(record + f->offset, &word, sizeof word);
      break;
    }
    case Form::Plain: {
      // A boolean item keeps its value in one byte whatever it holds.
      uint8_t bytes[8] = {};
      std::memcpy(bytes, it.OwnValue, sizeof bytes);
      // Any nonzero first byte, such as 255, is stored as 1, so the event only ever holds 0 or 1
      // there.
      if (f->type == VT::Boolean) bytes[0] = bytes[0] != 0 ? 1 : 0;
      // Only the field's own size is written, so a one-byte field never touches the bytes that
      // follow it in the event.
      std::memcpy(record + f->offset, bytes, std::min<size_t>(f->size, sizeof bytes));
      break;
    }
  }
  return true;
}
