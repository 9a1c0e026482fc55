#include "protedit/ProtEditBind.h"

#include "dialog/ModDialog.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"

#include <algorithm>
#include <cstring>

namespace {

using VT = ItemValueType;
using Form = FieldForm_ProtEdit;

DialogRecord& D = Dialog_ProtDialog;

FieldRef_ProtEdit bindings[Items_ProtEdit + 1];
// Text values of bound edit texts; the longest event text has 128 places.
char texts[Items_ProtEdit + 1][129];

FieldRef_ProtEdit F(int32_t item, int32_t byte, VT type) {
  uint16_t size = 1;
  switch (type) {
    case VT::Double: size = 8; break;
    case VT::Single:
    case VT::Int32: size = 4; break;
    case VT::Int16:
    case VT::Set16: size = 2; break;
    default: break;
  }
  return {int16_t(item), PayloadOffset_ProtEdit(byte), size, type, Form::Plain};
}
FieldRef_ProtEdit B(int32_t item, int32_t byte) { return F(item, byte, VT::Byte); }
FieldRef_ProtEdit C(int32_t item, int32_t byte) { return F(item, byte, VT::Boolean); }
FieldRef_ProtEdit S(int32_t item, int32_t byte, int32_t capacity) {
  return {int16_t(item), PayloadOffset_ProtEdit(byte), uint16_t(capacity), VT::String, Form::Text};
}

using Fields = std::vector<FieldRef_ProtEdit>;

Fields PaneFields(int32_t kind, bool alternateFilter, int32_t filterEntry) {
  switch (kind) {
    case 5: return {S(kNote_ProtEdit, 0, 80)};
    case 7: return {B(kBreakType_ProtEdit, 0)};
    case 9: {
      if (alternateFilter) {
        if (filterEntry < 0 || filterEntry > 35) return {};
        return {F(kFilter_ProtEdit, 4 * filterEntry, VT::Single), C(215, 144 + filterEntry)};
      }
      Fields f;
      for (int32_t i = 0; i < 20; ++i) {
        const int32_t j = i < 16 ? i : i + 16;
        f.push_back(F(214 + 2 * i, 4 * j, VT::Single));
        f.push_back(C(215 + 2 * i, 144 + j));
      }
      return f;
    }
    case 10:
      return {F(kSetOTraces_ProtEdit, 0, VT::Set16), F(kSetOTraces2_ProtEdit, 2, VT::Set16), C(258, 4), C(255, 5),
              C(256, 6), C(257, 7), B(262, 8), B(263, 9), B(264, 10), B(265, 11), B(266, 12), B(267, 13)};
    case 11:
      return {S(kGroupLabel_ProtEdit, 0, 80), C(270, 80), C(271, 81), C(276, 82), C(278, 83), C(279, 84), C(277, 85),
              B(274, 86), B(275, 87)};
    case 12: return {S(kGoto_ProtEdit, 0, 80)};
    case 13: return {S(kMark_ProtEdit, 0, 80)};
    case 14:
    case 15:
      return {F(kIfValue_ProtEdit, 0, VT::Double), F(kIfTolerance_ProtEdit, 8, VT::Double),
              S(kIfBreak_ProtEdit, 16, 80),       S(kIfCText_ProtEdit, 16, 80),
              B(kIfKey_ProtEdit, 96),             B(kIfOp_ProtEdit, 98),
              B(kIfCOp_ProtEdit, 98),             B(kIfLSource_ProtEdit, 99),
              B(kIfLChannel_ProtEdit, 101),       B(kIfRChannel_ProtEdit, 102),
              S(kIfBtnBreak_ProtEdit, 104, 32),   S(kIfBtnContinue_ProtEdit, 136, 32)};
    case 18: return {S(kMacroText_ProtEdit, 0, 80)};
    case 19:
      return {S(202, 0, 80), F(kOnlineGraphPos1_ProtEdit, 80, VT::Set16), F(kOnlineGraphPos2_ProtEdit, 82, VT::Set16),
              C(kOnlineSetGraph_ProtEdit, 84), B(kAnalysisMode_ProtEdit, 85), B(209, 86)};
    case 20:
      return {F(kPgfValue_ProtEdit, 0, VT::Double), B(kPgfIndex1_ProtEdit, 144), B(kPgfIndex2_ProtEdit, 145),
              B(kPgfOperation_ProtEdit, 146)};
    case 22:
      // The file path is bounded like every other text: 80 places from byte
      // 23 end well inside the payload.
      return {F(101, 0, VT::Double), F(108, 8, VT::Double), B(kPagmActionList_ProtEdit, 16), B(103, 17),
              B(kPagmFormatList_ProtEdit, 18), C(102, 19), C(kPagmSetExposure_ProtEdit, 20), C(107, 21), C(109, 22),
              S(kPagmFilePath_ProtEdit, 23, 80)};
    case 23:
      return {F(kRepeatDur_ProtEdit, 0, VT::Double), F(kRepeatDel_ProtEdit, 8, VT::Double),
              F(kRepeatN_ProtEdit, 24, VT::Int32), B(kRepeatMode_ProtEdit, 64)};
    case 24: return {S(kSerial_ProtEdit, 0, 80)};
    case 25:
      return {F(kDACVolt_ProtEdit, 0, VT::Double), S(kDACItemID_ProtEdit, 8, 64), B(kDACChannel_ProtEdit, 72),
              B(kDacParam_ProtEdit, 73),           B(kDacValue_ProtEdit, 73),     B(kDacAnalysis_ProtEdit, 73),
              B(kSetDacOperation_ProtEdit, 74),    C(kDACScaling_ProtEdit, 75)};
    case 26: return {B(kDigChannel_ProtEdit, 2), C(kDigOut_ProtEdit, 3)};
    case 27:
      return {F(kSetDigBits_ProtEdit, 0, VT::Set16),
              {int16_t(kSetDigWord_ProtEdit), PayloadOffset_ProtEdit(0), 2, VT::Int32, Form::Word16}};
    case 29: return {S(172, 0, 80), B(171, 160)};
    case 30:
      return {F(kValue_ProtEdit, 0, VT::Double), S(kValItemID1_ProtEdit, 16, 64), S(kValItemID2_ProtEdit, 80, 64),
              B(kValIndex_ProtEdit, 144),        B(kValParam_ProtEdit, 145),      B(kValValue_ProtEdit, 145),
              B(kValAnalysis_ProtEdit, 145),     B(kValOperation_ProtEdit, 146),  B(kValTargetOp_ProtEdit, 147)};
    case 31: return {B(kSwitchW_ProtEdit, 0)};
    case 33:
      return {F(kWaitDur_ProtEdit, 0, VT::Double), S(kWaitText_ProtEdit, 8, 80), B(kWaitType_ProtEdit, 88),
              B(kWaitKey_ProtEdit, 89), C(kWaitAny_ProtEdit, 91)};
    case 34:
      return {S(196, 0, 64), S(197, 64, 64), B(195, 128), C(194, 129), C(193, 130), C(191, 131), C(200, 132),
              C(192, 133)};
    case 37:
      return {F(311, 0, VT::Double), F(312, 8, VT::Double), S(kTBufEquation_ProtEdit, 16, 128), B(303, 145),
              B(304, 146), B(305, 147), B(kTBufScale_ProtEdit, 148), B(310, 149), C(306, 150), C(307, 151),
              C(308, 152)};
    case 38: return {S(kChain_ProtEdit, 0, 80), C(174, 160)};
    case 39: return {B(331, 144), B(332, 145), C(328, 146), C(329, 147), C(330, 148)};
    case 41: return {S(179, 0, 80), S(181, 80, 80)};
    case 42: return {S(185, 0, 80), S(187, 80, 80), C(184, 160), C(183, 161)};
    default: return {};
  }
}

bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}

ProtocolEventRecord* Current() { return EventAt_ProtProcs(CurrentEvent_ProtBase); }

}  // namespace

std::vector<FieldRef_ProtEdit> KindFields_ProtEdit(int32_t kind, bool alternateFilter, int32_t filterEntry) {
  Fields fields = PaneFields(kind, alternateFilter, filterEntry);
  fields.push_back({int16_t(kDelay_ProtEdit), uint16_t(offsetof(ProtocolEventRecord, delay)), 8, VT::Double,
                    Form::Plain});
  fields.push_back({int16_t(kSkip_ProtEdit), uint16_t(offsetof(ProtocolEventRecord, skipped)), 1, VT::Boolean,
                    Form::Plain});
  return fields;
}

void ClearBindings_ProtEdit() {
  for (FieldRef_ProtEdit& f : bindings) f = FieldRef_ProtEdit{};
}

void Bind_ProtEdit(const FieldRef_ProtEdit& field) {
  if (field.item < 1 || field.item > Items_ProtEdit || !Exists(field.item)) return;
  bindings[field.item] = field;
  DialogItem& it = *D.Items[field.item];
  if (field.form == Form::Text) {
    it.ValueRef = texts[field.item];
    it.Width = int16_t(field.size - 1);
  } else {
    it.ValueRef = it.OwnValue;
    it.ValueType = field.type;
  }
  Load_ProtEdit(field.item);
}

const FieldRef_ProtEdit* Binding_ProtEdit(int32_t item) {
  if (item < 1 || item > Items_ProtEdit || bindings[item].item == 0) return nullptr;
  return &bindings[item];
}

char* TextOf_ProtEdit(int32_t item) { return Binding_ProtEdit(item) != nullptr ? texts[item] : nullptr; }

void Load_ProtEdit(int32_t item) {
  const FieldRef_ProtEdit* f = Binding_ProtEdit(item);
  const ProtocolEventRecord* e = Current();
  if (f == nullptr || e == nullptr || !Exists(item)) return;
  const auto* record = reinterpret_cast<const uint8_t*>(e);
  DialogItem& it = *D.Items[item];
  switch (f->form) {
    case Form::Text: {
      char* text = texts[item];
      std::memset(text, 0, sizeof texts[item]);
      const auto* field = reinterpret_cast<const char*>(record + f->offset);
      const size_t n = strnlen(field, f->size - 1u);
      std::memcpy(text, field, n);
      it.ValueRef = text;
      break;
    }
    case Form::Word16: {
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
      std::memset(it.OwnValue, 0, sizeof it.OwnValue);
      std::memcpy(it.OwnValue, record + f->offset, std::min<size_t>(f->size, sizeof it.OwnValue));
      it.ValueRef = it.OwnValue;
      it.ValueType = f->type;
      break;
  }
}

bool Store_ProtEdit(int32_t item) {
  const FieldRef_ProtEdit* f = Binding_ProtEdit(item);
  ProtocolEventRecord* e = Current();
  if (f == nullptr || e == nullptr || !Exists(item)) return false;
  auto* record = reinterpret_cast<uint8_t*>(e);
  const DialogItem& it = *D.Items[item];
  switch (f->form) {
    case Form::Text: {
      const size_t n = strnlen(texts[item], f->size - 1u);
      std::memset(record + f->offset, 0, f->size);
      std::memcpy(record + f->offset, texts[item], n);
      break;
    }
    case Form::Word16: {
      int32_t value = 0;
      std::memcpy(&value, it.OwnValue, sizeof value);
      const auto word = uint16_t(std::clamp(value, 0, 65535));
      std::memcpy(record + f->offset, &word, sizeof word);
      break;
    }
    case Form::Plain: {
      // A boolean item keeps its value in one byte whatever it holds.
      uint8_t bytes[8] = {};
      std::memcpy(bytes, it.OwnValue, sizeof bytes);
      if (f->type == VT::Boolean) bytes[0] = bytes[0] != 0 ? 1 : 0;
      std::memcpy(record + f->offset, bytes, std::min<size_t>(f->size, sizeof bytes));
      break;
    }
  }
  return true;
}
