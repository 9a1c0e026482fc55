/*
 * Carries out the item steps the kind readers share on one event line, and hands a kind's payload
 * to its group's reader or writer. A reader moves items.position along the line as read, while
 * keywords are matched on the capitals copy at that same position. A number that was written but
 * cannot be taken becomes a line error through WriteError_8. Dispatch tries the groups in a fixed
 * order, and the first group that claims the kind handles it. A comment keeps its text in the
 * payload bytes, ending in a NUL and clipped to CommentLength_ProtItems.
 */
#include "protocol/ProtItems.h"

#include "protocol/ProtEncode.h"
#include "protocol/ProtLinesBasic.h"
#include "protocol/ProtLinesCondition.h"
#include "protocol/ProtLinesControl.h"
#include "protocol/ProtLinesFlow.h"
#include "protocol/ProtLinesMethod.h"
#include "protocol/ProtLinesOutput.h"
#include "protocol/ProtLinesValue.h"

#include "base/EncodeNext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The last payload byte is never read as text, so the view stops at the first NUL or one byte
// short of the payload.
std::string_view PayloadText(const ProtocolEventRecord& event) {
  const auto* chars = reinterpret_cast<const char*>(event.payload);
  return {chars, strnlen(chars, sizeof event.payload - 1)};
}

void SetPayloadText(ProtocolEventRecord& event, std::string_view text, std::size_t most) {
  // Zeroing the whole payload first leaves no old bytes behind the new text and keeps a NUL after
  // it.
  std::memset(event.payload, 0, sizeof event.payload);
  // The text is clipped three ways: to most, to its own length, and to one byte less than the
  // payload. A 100-character comment with most 79 keeps 79 characters when the payload holds more
  // than 80 bytes.
  text = text.substr(0, std::min({most, text.size(), sizeof event.payload - 1}));
  // A NUL inside would cut the text short when written back.
  text = text.substr(0, text.find('\0'));
  std::memcpy(event.payload, text.data(), text.size());
}

}  // namespace

bool Match_ProtItems(ItemLine_ProtItems& items, const char* keyword) {
  return DoesMatch_ProtEncode(items.position, StrRef::FromC(keyword), items.capitals);
}

void Next_ProtItems(ItemLine_ProtItems& items) { Skip_7(items.position, items.asRead); }

bool Number_ProtItems(ItemLine_ProtItems& items, double& x) {
  SkipSpaces_ProtEncode(items.position, items.asRead);
  const int32_t start = items.position;
  double value = 0.0;
  // The digit scan below covers only the characters this reader moved the position over.
  const bool read = Engineering_EncodeNext(items.asRead, items.position, value);
  if (read && std::isfinite(value)) {
    x = value;
    return true;
  }
  // Digits that did not make a number were one beyond the reals ("1e999");
  // NaN and INF read as numbers that no item can use.
  bool digits = false;
  // Example: for "1e999" the scan finds digits, so the line error is written. A word with no
  // digits that the reader does not take ends with x set to 0 and no error.
  for (int32_t i = start; i < items.position && !digits; ++i) {
    const char c = CharAt_ProtEncode(items.asRead, i);
    digits = c >= '0' && c <= '9';
  }
  // On an error x keeps its old value, so a default filled before reading survives.
  if (read || digits) {
    WriteError_8(items.protocol, items.event, items.line, "number out of range.");
  } else {
    x = 0.0;
  }
  return false;
}

bool Integer_ProtItems(ItemLine_ProtItems& items, int32_t& n) {
  int32_t value = 0;
  if (Int32_EncodeNext(items.asRead, items.position, value)) {
    n = value;
    return true;
  }
  // Without digits the reader answers 0; after digits beyond 32 bits, the
  // nearest limit.
  if (value != 0) {
    WriteError_8(items.protocol, items.event, items.line, "number out of range.");
  } else {
    n = 0;
  }
  return false;
}

bool Ranged_ProtItems(ItemLine_ProtItems& items, int32_t first, int32_t last, int32_t& n) {
  int32_t value = 0;
  // A failed integer leaves n untouched, even when no digits were written, and adds no range error
  // of its own.
  if (!Integer_ProtItems(items, value)) return false;
  // Both bounds are inclusive: with 1..8, both 1 and 8 are taken, and 9 gives "number out of range
  // (1 to 8)."
  if (value < first || value > last) {
    OutOfRange_ProtItems(items, first, last);
    return false;
  }
  n = value;
  return true;
}

void CheckSetWidth_ProtItems(ItemLine_ProtItems& items, int32_t bits) {
  // Digits are counted on a copy of the position, so the check consumes nothing and the set reader
  // still starts at the first digit.
  int32_t at = items.position;
  SkipSpaces_ProtEncode(at, items.asRead);
  int32_t digits = 0;
  for (char c = CharAt_ProtEncode(items.asRead, at); c == '0' || c == '1'; c = CharAt_ProtEncode(items.asRead, ++at)) {
    ++digits;
  }
  // Example: with 32 bits, a run of 33 zeros and ones is reported, and the run is still read
  // afterwards.
  if (digits > bits) {
    WriteError_8(items.protocol, items.event, items.line,
                 StrRef("set of more than " + std::to_string(bits) + " bits."));
  }
}

void OutOfRange_ProtItems(ItemLine_ProtItems& items, int32_t first, int32_t last) {
  WriteError_8(items.protocol, items.event, items.line,
               StrRef("number out of range (" + std::to_string(first) + " to " + std::to_string(last) + ")."));
}

bool Text_ProtItems(ItemLine_ProtItems& items, char* destination, int32_t capacity, bool toEnd) {
  // capacity is passed both as the size of the destination view and as the most characters to
  // take.
  return GetString_ProtEncode(items.protocol, items.event, items.position, StrVar(destination, capacity), capacity,
                              items.asRead, items.line, toEnd);
}

bool HasItems_ProtItems(int32_t kind) {
  // Kind values at or beyond EventKinds_ProtTree are treated as Invalid, so they have no items.
  switch (kind < EventKinds_ProtTree ? static_cast<ProtocolEventKind>(kind) : ProtocolEventKind::Invalid) {
    case ProtocolEventKind::Empty:
    case ProtocolEventKind::Beep:
    case ProtocolEventKind::ClearKey:
    case ProtocolEventKind::Else:
    case ProtocolEventKind::TestZuzev:
    case ProtocolEventKind::EndIf:
    case ProtocolEventKind::EndRepeat:
    case ProtocolEventKind::Invalid:
      return false;
    default:
      return true;
  }
}

bool ReadItems_ProtItems(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  // A kind without items reads nothing and accepts the line.
  if (!HasItems_ProtItems(event.kind)) return true;
  if (IsBasicKind_ProtLinesBasic(event.kind)) return ReadItems_ProtLinesBasic(items);
  if (IsControlKind_ProtLinesControl(event.kind)) return ReadItems_ProtLinesControl(items);
  if (IsConditionKind_ProtLinesCondition(event.kind)) return ReadItems_ProtLinesCondition(items);
  if (IsValueKind_ProtLinesValue(event.kind)) return ReadItems_ProtLinesValue(items);
  if (IsOutputKind_ProtLinesOutput(event.kind)) return ReadItems_ProtLinesOutput(items);
  if (IsFlowKind_ProtLinesFlow(event.kind)) return ReadItems_ProtLinesFlow(items);
  if (IsMethodKind_ProtLinesMethod(event.kind)) return ReadItems_ProtLinesMethod(items);
  // A kind that no group claims is accepted with nothing read.
  return true;
}

void WriteItems_ProtItems(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  // Comments are checked before the groups, and their stored text is appended as it is, with no
  // separator added here.
  if (KindOf_ProtTree(event) == ProtocolEventKind::Comment) {
    line += CommentText_ProtItems(event);
    return;
  }
  if (IsBasicKind_ProtLinesBasic(event.kind)) {
    WriteItems_ProtLinesBasic(event, line, fileForm);
    return;
  }
  if (IsControlKind_ProtLinesControl(event.kind)) {
    WriteItems_ProtLinesControl(event, line, fileForm);
    return;
  }
  if (IsConditionKind_ProtLinesCondition(event.kind)) {
    WriteItems_ProtLinesCondition(event, line, fileForm);
    return;
  }
  if (IsValueKind_ProtLinesValue(event.kind)) {
    WriteItems_ProtLinesValue(event, line, fileForm);
    return;
  }
  if (IsOutputKind_ProtLinesOutput(event.kind)) {
    WriteItems_ProtLinesOutput(event, line, fileForm);
    return;
  }
  if (IsFlowKind_ProtLinesFlow(event.kind)) {
    WriteItems_ProtLinesFlow(event, line, fileForm);
    return;
  }
  // A kind that no group claims appends nothing.
  if (IsMethodKind_ProtLinesMethod(event.kind)) WriteItems_ProtLinesMethod(event, line, fileForm);
}

void SetCommentText_ProtItems(ProtocolEventRecord& event, std::string_view text) {
  // Text beyond CommentLength_ProtItems characters, or after an embedded NUL, is dropped.
  SetPayloadText(event, text, CommentLength_ProtItems);
}

std::string_view CommentText_ProtItems(const ProtocolEventRecord& event) {
  const std::string_view text = PayloadText(event);
  // The text is clipped again on reading, so a payload holding more than CommentLength_ProtItems
  // characters still gives only that many.
  return text.substr(0, std::min<std::size_t>(text.size(), CommentLength_ProtItems));
}
