// The items of each event kind after the event frame: the one entry point
// through which the ".pro" reader and writer, the event list and the method
// store read and write a kind's payload. Kinds without a payload have no
// items; a comment holds its text; every other kind has its own items, read
// and written by the ProtLines module of its group.
#pragma once

#include "protocol/ProtTree.h"

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// One event line being read: the line as read and its capitals copy share
// one position, which stands at the first item.
struct ItemLine_ProtItems {
  StrRef asRead;
  StrRef capitals;
  int32_t position;
  TreeNode protocol;
  TreeNode event;
  int32_t line;  // counted from the PROTOCOL line, for line errors
  bool olderFormat;  // the line came from a file of the older format
};

// Comments keep at most this many characters.
inline constexpr int32_t CommentLength_ProtItems = 79;

// The readers' steps on one line: a keyword on the capitals copy, the next
// item, an engineering number or an integer from the line as read, a text of
// at most capacity characters.
bool Match_ProtItems(ItemLine_ProtItems& items, const char* keyword);
void Next_ProtItems(ItemLine_ProtItems& items);
// A number is taken only when it is finite and an integer only when it fits
// 32 bits; one written but not taken is a line error and leaves the field as
// it was. Without any number at all the field becomes 0, silently, as an
// item left out.
bool Number_ProtItems(ItemLine_ProtItems& items, double& x);
bool Integer_ProtItems(ItemLine_ProtItems& items, int32_t& n);
// An integer of first..last; one outside is a line error and not taken.
bool Ranged_ProtItems(ItemLine_ProtItems& items, int32_t first, int32_t last, int32_t& n);
// The line error of a number that was read but cannot be taken.
void OutOfRange_ProtItems(ItemLine_ProtItems& items, int32_t first, int32_t last);
// A line error when the set of 0/1 digits at the position has more digits
// than its word has bits: the set reader would keep only the first ones.
void CheckSetWidth_ProtItems(ItemLine_ProtItems& items, int32_t bits);
bool Text_ProtItems(ItemLine_ProtItems& items, char* destination, int32_t capacity, bool toEnd);
template <std::size_t N>
bool Text_ProtItems(ItemLine_ProtItems& items, char (&destination)[N], bool toEnd) {
  return Text_ProtItems(items, destination, static_cast<int32_t>(N) - 1, toEnd);
}
// The text of a fixed field, up to its first NUL.
inline std::string_view Field_ProtItems(const char* text, std::size_t size) {
  std::size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  return {text, n};
}

bool HasItems_ProtItems(int32_t kind);
// FALSE when the kind's reader refuses the line.
bool ReadItems_ProtItems(ItemLine_ProtItems& items);
// Appends the kind's items (for a comment, its text) to the line. Values
// that are written as 0 become 0 in the event too.
void WriteItems_ProtItems(ProtocolEventRecord& event, std::string& line, bool fileForm);

void SetCommentText_ProtItems(ProtocolEventRecord& event, std::string_view text);
std::string_view CommentText_ProtItems(const ProtocolEventRecord& event);
