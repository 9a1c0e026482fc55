/*
 * Reads event lines back into event records, the inverse of the file form written by
 * DecodeEvent_ProtDecode. EncodeEvent_ProtEncode copies the line and treats a ';' line as a
 * comment. Otherwise it upper-cases a copy so keywords are matched on capitals, while texts and
 * numbers come from the line as read at the same positions. It then reads the name, skip mark and
 * delay and passes the rest to ReadItems_ProtItems. The cursor helpers all move one shared
 * position through a StrRef and see NUL past its end. The open-block stack is carried from line to
 * line by the caller or rebuilt by OpenBlocksAt_ProtEncode, and FollowBlocks updates it after each
 * event.
 */
#include "protocol/ProtEncode.h"

#include "protocol/ProtASCII.h"
#include "protocol/ProtItems.h"

#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsItemEnd(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == ':'; }

}  // namespace

char CharAt_ProtEncode(StrRef text, int32_t position) {
  // high is the last valid index, so an empty text has high -1 and every position gives NUL.
  return position >= 0 && position <= text.high ? text.chars[position] : '\0';
}

char SkipSpaces_ProtEncode(int32_t& position, StrRef text) {
  while (CharAt_ProtEncode(text, position) == ' ') ++position;
  return CharAt_ProtEncode(text, position);
}

bool DoesMatch_ProtEncode(int32_t& position, StrRef keyword, StrRef text) {
  // Blanks are passed even when the keyword then fails, so on FALSE the position stays after them.
  // Letter case counts here.
  SkipSpaces_ProtEncode(position, text);
  const int32_t n = keyword.length();
  for (int32_t i = 0; i < n; ++i) {
    if (CharAt_ProtEncode(text, position + i) != keyword.chars[i]) return false;
  }
  position += n;
  return true;
}

void Skip_7(int32_t& position, StrRef text) {
  for (;;) {
    const char c = CharAt_ProtEncode(text, position);
    if (c == '\0') return;
    ++position;
    // Trace: from "5s): ON" at '5', the loop takes '5', 's', then ')' with its ':', then the
    // blank, stopping at 'O'.
    if (c == ' ' || c == '(' || c == ',' || c == ':') break;
    if (c == ')') {
      const char next = CharAt_ProtEncode(text, position);
      if (next == ':' || next == ',') ++position;
      break;
    }
  }
  SkipSpaces_ProtEncode(position, text);
}

void SkipDeliminators_6(int32_t& position, StrRef text) {
  for (;;) {
    const char c = CharAt_ProtEncode(text, position);
    if (c != ' ' && c != '=' && c != '"' && c != '\'') return;
    ++position;
  }
}

bool GetString_ProtEncode(TreeNode protocol, TreeNode event, int32_t& position, StrVar destination,
                          int32_t capacity, StrRef text, int32_t line, bool toEnd) {
  // Capping at destination.high leaves a slot for the NUL that finish writes at index n.
  capacity = std::min(capacity, destination.high);
  int32_t n = 0;
  const auto finish = [&](bool ok) {
    if (destination.high >= 0) destination.chars[std::max(0, std::min(n, destination.high))] = '\0';
    return ok;
  };
  char c = CharAt_ProtEncode(text, position);
  // One delimiter left over from the previous item is stepped over before the blanks.
  if (c == '(' || c == ')' || c == ',' || c == ':') ++position;
  c = SkipSpaces_ProtEncode(position, text);
  if (c == '"') {
    // quotes counts the opening quote and each kept quote. Trace: "say "hi" now" reads as say "hi"
    // now, because the first inner quote is followed by 'h' and the second is met at an even
    // count.
    int32_t quotes = 1;
    for (;;) {
      ++position;
      c = CharAt_ProtEncode(text, position);
      if (c == '\0') {
        // With toEnd no quote closes early; at the line's end the closing quote, and the blank
        // written after it, are taken off.
        if (toEnd && n >= 2 && destination.chars[n - 2] == '"' && destination.chars[n - 1] == ' ') {
          n -= 2;
          break;
        }
        if (toEnd && n >= 1 && destination.chars[n - 1] == '"') {
          n -= 1;
          break;
        }
        finish(false);
        WriteError_8(protocol, event, line, "missing end quotes.");
        return false;
      }
      // The closing quote is no character of the text: a text of full
      // length must read back as it was written.
      const char next = CharAt_ProtEncode(text, position + 1);
      const bool closing = !toEnd && c == '"' && quotes % 2 == 1 &&
                           (next == '\0' || next == ' ' || next == ',' || next == ':');
      if (closing) break;
      if (n >= capacity) {
        finish(false);
        WriteError_8(protocol, event, line, "string too long.");
        return false;
      }
      if (c == '"') ++quotes;
      destination.chars[n++] = c;
    }
  } else {
    for (;;) {
      c = CharAt_ProtEncode(text, position);
      if (c == '\0') break;
      // The delimiter that ends an unquoted item is consumed; with toEnd the item runs to the
      // line's end.
      if (!toEnd && IsItemEnd(c)) {
        ++position;
        break;
      }
      // An overlong unquoted text gives FALSE with no notebook line.
      if (n >= capacity) return finish(false);
      destination.chars[n++] = c;
      ++position;
    }
    finish(true);
    if (!toEnd && !QuotedReadsBack_ProtEncode(StrRef(destination).view())) {
      WriteError_8(protocol, event, line, "double quotes in this text will not be saved as read.");
    }
  }
  finish(true);
  // After a closing quote this takes the quote and the delimiter behind it, leaving the position
  // at the next item.
  Skip_7(position, text);
  return true;
}

bool QuotedReadsBack_ProtEncode(std::string_view text) {
  // Uses GetString's closing rule, with the text's end standing for a following quote, which never
  // closes. For example, a" b fails early; a" fails, as it leaves the text open; say "hi" now
  // passes.
  int32_t quotes = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    ++quotes;
    const char next = i + 1 < text.size() ? text[i + 1] : '"';
    if (quotes % 2 == 0 && (next == ' ' || next == ',' || next == ':')) return false;
  }
  return quotes % 2 == 1;
}

std::string ErrorText_ProtEncode(TreeNode protocol, TreeNode event, int32_t line, StrRef message) {
  std::string out = "Protocol ";
  // Without a protocol the names are left out; the event name appears only with its protocol's.
  if (protocol != nullptr) {
    out += '"';
    out += StrRef(AsProtocol_ProtTree(protocol)->name).view();
    if (event != nullptr) {
      out += "->";
      out += StrRef(AsEvent_ProtTree(event)->name).view();
    }
    out += "\", ";
  }
  out += "line[" + std::to_string(line) + "]:  ";
  out += message.view();
  return out;
}

void WriteError_8(TreeNode protocol, TreeNode event, int32_t line, StrRef message) {
  WriteLine_TreeHooks(StrRef(ErrorText_ProtEncode(protocol, event, line, message)));
}

int32_t BlockStartEvent_ProtEncode(TreeNode protocol, TreeNode event, int32_t level) {
  if (protocol == nullptr || event == nullptr || GetParent_Tree(event) != protocol) {
    return static_cast<int32_t>(ProtocolEventKind::Invalid);
  }
  // Child numbers are 1-based, so the walk starts at the event just before this one.
  for (int32_t n = GetEntry_Tree(event) - 1; n >= 1; --n) {
    const ProtocolEventRecord& e = *AsEvent_ProtTree(Get_Tree(protocol, n));
    const auto kind = KindOf_ProtTree(e);
    if (e.level < level && (kind == ProtocolEventKind::If || kind == ProtocolEventKind::Repeat)) return e.kind;
  }
  return static_cast<int32_t>(ProtocolEventKind::Invalid);
}

void ConvertToQBNext_13(std::string& line) {
  // For example, "WIPE: A" becomes "WIPE" padded to 18 characters, then "(0.000s):" and " A"; a
  // line with no colon is all head.
  const std::size_t colon = line.find(':');
  std::string head = line.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : line.substr(colon + 1);
  if (head.size() < 18) head.append(18 - head.size(), ' ');
  line = head + "(0.000s):" + rest;
  if (line.size() > MaxLine_ProtEncode) line.resize(MaxLine_ProtEncode);
}

OpenBlocks_ProtEncode OpenBlocksAt_ProtEncode(TreeNode protocol, int32_t index, int32_t depth) {
  OpenBlocks_ProtEncode blocks;
  // A level whose start is not found stays Invalid, and once n reaches 0 every level further out
  // does too.
  blocks.kinds.assign(static_cast<std::size_t>(std::max(depth, 0)), static_cast<uint8_t>(ProtocolEventKind::Invalid));
  if (protocol == nullptr) return blocks;
  // The start found for a level is never after the one found for the level
  // inside it, so one walk back serves every level.
  int32_t n = std::min(index, Entries_Tree(protocol));
  for (int32_t level = depth; level >= 1; --level) {
    for (; n >= 1; --n) {
      const ProtocolEventRecord& e = *AsEvent_ProtTree(Get_Tree(protocol, n));
      const auto kind = KindOf_ProtTree(e);
      if (e.level < level && (kind == ProtocolEventKind::If || kind == ProtocolEventKind::Repeat)) {
        // Breaking without stepping back lets the same event be tried for the next level out.
        blocks.kinds[static_cast<std::size_t>(level - 1)] = e.kind;
        break;
      }
    }
  }
  return blocks;
}

namespace {

// The open blocks after a block event (its level already set).
void FollowBlocks(TreeNode protocol, TreeNode event, int32_t relativeLine, OpenBlocks_ProtEncode& blocks) {
  const auto kind = KindOf_ProtTree(*AsEvent_ProtTree(event));
  const auto innermost = [&] {
    return blocks.kinds.empty() ? ProtocolEventKind::Invalid : static_cast<ProtocolEventKind>(blocks.kinds.back());
  };
  // An If read at depth 1 gets level 1, and its contents get 2. Its EndIf, read at depth 2, gets
  // level 2 and is drawn at level 1.
  switch (kind) {
    case ProtocolEventKind::If:
    case ProtocolEventKind::Repeat:
      blocks.kinds.push_back(static_cast<uint8_t>(kind));
      break;
    // Else only checks; the If stays open until its EndIf.
    case ProtocolEventKind::Else:
      if (innermost() != ProtocolEventKind::If) WriteError_8(protocol, event, relativeLine, "Else without If.");
      break;
    case ProtocolEventKind::EndIf:
      if (innermost() == ProtocolEventKind::If) {
        blocks.kinds.pop_back();
      } else {
        // A mismatched closer is reported and the stack left as it is, so later lines keep their
        // depth.
        WriteError_8(protocol, event, relativeLine, "EndIf without If.");
      }
      break;
    case ProtocolEventKind::EndRepeat:
      if (innermost() == ProtocolEventKind::Repeat) {
        blocks.kinds.pop_back();
      } else {
        WriteError_8(protocol, event, relativeLine, "EndRepeat without Repeat.");
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool EncodeEvent_ProtEncode(Tree tree, TreeNode protocol, TreeNode eventNode, int32_t start, int32_t lineNumber,
                            int32_t protocolLine, bool convert, int32_t& depth, StrRef line) {
  // An event outside the protocol counts as index 0, where no start is found, so every level is
  // Invalid.
  const int32_t index = eventNode != nullptr && protocol != nullptr && GetParent_Tree(eventNode) == protocol
                            ? GetEntry_Tree(eventNode) - 1
                            : 0;
  OpenBlocks_ProtEncode blocks = OpenBlocksAt_ProtEncode(protocol, index, depth);
  const bool ok = EncodeEvent_ProtEncode(tree, protocol, eventNode, start, lineNumber, protocolLine, convert, blocks, line);
  depth = blocks.Depth();
  return ok;
}

bool EncodeEvent_ProtEncode(Tree, TreeNode protocol, TreeNode eventNode, int32_t start, int32_t lineNumber,
                            int32_t protocolLine, bool convert, OpenBlocks_ProtEncode& blocks, StrRef line) {
  // The event's level is the depth in front of it, taken before FollowBlocks changes the stack.
  const int32_t depth = blocks.Depth();
  if (eventNode == nullptr) return false;
  ProtocolEventRecord& event = *AsEvent_ProtTree(eventNode);
  // With the PROTOCOL line at 10 and this line at 13, messages say line[3].
  const int32_t relativeLine = lineNumber - protocolLine;
  // The line and its capitals copy live on the stack: this runs once per line
  // of every file read.
  char text[MaxLine_ProtEncode + 1];
  char caps[MaxLine_ProtEncode + 1];
  // memchr rather than StrRef::length: this is the hot path of reading files.
  std::string_view from(line.chars, static_cast<std::size_t>(std::max(line.high + 1, 0)));
  // The line ends at its first NUL; then start characters are dropped, and at most 254 are kept.
  if (const void* nul = std::memchr(from.data(), '\0', from.size())) {
    from = from.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - from.data()));
  }
  from.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(std::max(start, 0)), from.size()));
  std::size_t length = std::min<std::size_t>(from.size(), MaxLine_ProtEncode - 1);
  std::memcpy(text, from.data(), length);
  text[length] = '\0';
  int32_t position = 0;
  // A comment leaves the open blocks untouched.
  if (SkipSpaces_ProtEncode(position, StrRef(text, static_cast<int32_t>(length) - 1)) == ';') {
    event.kind = static_cast<uint8_t>(ProtocolEventKind::Comment);
    event.delay = 0.0;
    event.skipped = 1;
    event.level = 0;
    Assign_Strings(event.name, ";");
    SetCommentText_ProtItems(event, std::string_view(text + position + 1, length - position - 1));
    return true;
  }
  // A line that fails below still leaves its event inside its block.
  event.level = static_cast<int16_t>(depth);
  // Padding and the inserted "(0.000s):" can lengthen the line, so it is cut to 255 characters,
  // the buffer less its NUL.
  if (convert) {
    std::string converted(text, length);
    ConvertToQBNext_13(converted);
    length = std::min<std::size_t>(converted.size(), MaxLine_ProtEncode);
    std::memcpy(text, converted.data(), length);
    text[length] = '\0';
  }
  // Only a to z change, and the NUL is copied too, so each position found in capitals names the
  // same character in asRead.
  for (std::size_t i = 0; i <= length; ++i) {
    const char c = text[i];
    caps[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const StrRef asRead(text, static_cast<int32_t>(length) - 1), capitals(caps, static_cast<int32_t>(length) - 1);

  char name[32] = {};
  if (!GetString_ProtEncode(protocol, eventNode, position, name, 31, capitals, relativeLine, false) || name[0] == '\0') {
    return false;
  }
  // A leading '#' marks a skipped event and is shifted off the name along with the NUL.
  if (name[0] == '#') {
    event.skipped = 1;
    std::memmove(name, name + 1, sizeof name - 1);
  }
  Assign_Strings(event.name, name);
  // Looked up from the name, the kind then rewrites the name as its keyword, so any letter case is
  // stored in one spelling.
  StringToEvent_ProtASCII(event);
  EventToString_ProtASCII(event);

  const auto kind = KindOf_ProtTree(event);
  while (CharAt_ProtEncode(asRead, position) != '\0' && CharAt_ProtEncode(asRead, position) != '(') ++position;
  if (CharAt_ProtEncode(asRead, position) == '\0') {
    // Only EndIf and EndRepeat may lack a delay, as they are written without one.
    if (kind != ProtocolEventKind::EndIf && kind != ProtocolEventKind::EndRepeat) return false;
    event.delay = 0.0;
  } else {
    ++position;
    double delay = 0.0;
    // An empty or unreadable delay reads as 0 and the line is still accepted.
    if (CharAt_ProtEncode(asRead, position) == '\0' || !Engineering_EncodeNext(asRead, position, delay)) delay = 0.0;
    event.delay = delay;
    Skip_7(position, asRead);
  }
  event.level = static_cast<int16_t>(depth);

  bool ok = true;
  // Invalid and empty kinds are reported, but ok stays TRUE and their items are not read.
  if (kind == ProtocolEventKind::Invalid) {
    WriteError_8(protocol, eventNode, relativeLine, "invalid event.");
  } else if (kind == ProtocolEventKind::Empty) {
    WriteError_8(protocol, eventNode, relativeLine, "empty event.");
  } else {
    ItemLine_ProtItems items{asRead, capitals, position, protocol, eventNode, relativeLine, convert};
    ok = ReadItems_ProtItems(items);
  }
  // The stack follows even a failed line, so the depth of the lines after it is kept.
  FollowBlocks(protocol, eventNode, relativeLine, blocks);
  return ok;
}
