/*
 * Turns an event record into one text line, either the file form read back by the line reader or
 * the list form shown in the editor. DecodeEvent_ProtDecode writes the frame: the number column,
 * the indentation from the stored level as adjusted by ShownLevel, the skip mark, the name and the
 * delay. WriteItems_ProtItems then appends the kind's items.
 */
#include "protocol/ProtDecode.h"

#include "protocol/ProtEncode.h"
#include "protocol/ProtItems.h"

#include "base/Decode.h"

#include <algorithm>
#include <cstring>

namespace {

// Closing and branch events stand one level left of their block's inside;
// comments and marks at the left edge.
int32_t ShownLevel(const ProtocolEventRecord& event, int32_t level) {
  // An EndIf stored at level 2 is drawn at level 1, level with its If; the max keeps a closer at
  // level 0 from going negative.
  switch (KindOf_ProtTree(event)) {
    case ProtocolEventKind::Elsif:
    case ProtocolEventKind::Else:
    case ProtocolEventKind::EndIf:
    case ProtocolEventKind::EndRepeat:
      return std::max(level - 1, 0);
    case ProtocolEventKind::Comment:
    case ProtocolEventKind::GotoMark:
      return 0;
    default:
      return std::max(level, 0);
  }
}

std::string_view NameOf(const ProtocolEventRecord& event) {
  // The name field need not end in a NUL; strnlen stops at 31 characters either way.
  return std::string_view(event.name, strnlen(event.name, 31));
}

}  // namespace

void DecodeToEngineering_4(double value, std::string& line, int32_t width, std::string_view unit) {
  char text[64] = {};
  Engineering_Decode(value, text, width);
  std::string_view number(text);
  // Only one trailing blank is dropped, so the unit follows the number directly.
  if (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  line += number;
  line += unit;
}

void AddCommaAndConcat_6(std::string& line, std::string_view text, int32_t& count, bool quoted) {
  // count both picks the separator and is advanced, so one counter starting at 0 serves every item
  // of a line.
  line += count == 0 ? ": " : ", ";
  if (quoted) {
    line += '"';
    line += text;
    line += "\" ";
  } else {
    line += text;
  }
  ++count;
}

bool ValidKey_ProtDecode(uint8_t code) { return code >= 2 && code <= 47; }

void StripComma_5(std::string& line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, ", ") == 0) line.resize(line.size() - 2);
}

bool DecodeEvent_ProtDecode(ProtocolEventRecord* event, int32_t number, int32_t level, std::string& line,
                            bool fileForm) {
  line.clear();
  if (event == nullptr) return false;
  const auto kind = KindOf_ProtTree(*event);
  const bool comment = kind == ProtocolEventKind::Comment;
  if (!fileForm) {
    // The list column holds four blanks for a comment or "  #" for a skipped event. Otherwise it
    // holds the number right-aligned in three places: 7 gives "  7", and 1234 is written whole and
    // shifts the line.
    if (comment) {
      line += "    ";
    } else if (event->skipped != 0) {
      line += "  #";
    } else {
      const std::string digits = std::to_string(number);
      if (digits.size() < 3) line.append(3 - digits.size(), ' ');
      line += digits;
    }
    line += ":  ";
  }
  // The cut at the end starts here, so it removes indentation blanks only, never the number column
  // or the name.
  const std::size_t indentAt = line.size();
  const std::size_t indent = 3 * static_cast<std::size_t>(ShownLevel(*event, level));
  line.append(indent, ' ');
  if (fileForm && event->skipped != 0 && !comment) line += '#';
  const std::string_view name = comment ? std::string_view(";") : NameOf(*event);
  line += name;
  // In file form EndIf and EndRepeat get no padding or delay, and the reader accepts a line
  // without "(" only for these two kinds.
  if (fileForm && !comment && kind != ProtocolEventKind::EndIf && kind != ProtocolEventKind::EndRepeat) {
    // A 10-character name gets 22 blanks; a 31-character name still gets 1.
    line.append(std::max<std::size_t>(32 - std::min<std::size_t>(name.size(), 32), 1), ' ');
    if (event->delay < MinDelay_ProtDecode) event->delay = 0.0;
    line += " (";
    DecodeToEngineering_4(event->delay, line, 7, "s");
    line += ')';
  }
  WriteItems_ProtItems(*event, line, fileForm);
  // Levels are read from the block events, never from the blanks in front of
  // a line: a deeply nested event gives up blanks rather than make its line
  // too long to be saved.
  constexpr auto kMost = static_cast<std::size_t>(MaxLine_ProtEncode - 1);
  // With an indent of 30 and a 270-character line, 16 blanks go, leaving 254; with fewer blanks
  // than needed the line stays longer.
  if (fileForm && line.size() > kMost) line.erase(indentAt, std::min(indent, line.size() - kMost));
  return true;
}
