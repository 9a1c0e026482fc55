// Reading one event line: the tokenizer every kind's items are read with
// (keyword matches on a capitals copy, texts and numbers from the line as
// read), the line errors written to the notebook, the search for the block an
// event belongs to, the conversion of lines of the older file format, and the
// reader of the event frame (name, skip mark, delay, block depth).
#pragma once

#include "protocol/ProtTree.h"

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lines are shorter than this many characters.
inline constexpr int32_t MaxLine_ProtEncode = 255;

// The character at the position, NUL past the end.
char CharAt_ProtEncode(StrRef text, int32_t position);
// Moves over blanks; the character then at the position.
char SkipSpaces_ProtEncode(int32_t& position, StrRef text);
// A prefix test after blanks: "WIPE" matches "WIPEOSCI". On a match the
// position moves past the keyword.
bool DoesMatch_ProtEncode(int32_t& position, StrRef keyword, StrRef text);
// Moves to the start of the next item.
void Skip_7(int32_t& position, StrRef text);
// Moves over blanks, "=", double and single quotes.
void SkipDeliminators_6(int32_t& position, StrRef text);
// One text item, quoted or not, of at most capacity characters; toEnd reads a
// text that closes the line. Line errors for missing end quotes and overlong
// quoted texts.
bool GetString_ProtEncode(TreeNode protocol, TreeNode event, int32_t& position, StrVar destination,
                          int32_t capacity, StrRef text, int32_t line, bool toEnd);
// Whether the text, written in double quotes, reads back as itself: its own
// quotes must neither end it early nor leave it open. Texts read without
// quotes that fail this are reported, as saving would change them.
bool QuotedReadsBack_ProtEncode(std::string_view text);
// The notebook line: Protocol "<protocol>-><event>", line[n]:  <message>
void WriteError_8(TreeNode protocol, TreeNode event, int32_t line, StrRef message);
std::string ErrorText_ProtEncode(TreeNode protocol, TreeNode event, int32_t line, StrRef message);
// The kind (IF or REPEAT) of the nearest event before this one whose level is
// below the given level; Invalid (50) when there is none.
int32_t BlockStartEvent_ProtEncode(TreeNode protocol, TreeNode event, int32_t level);
// A line of the older format: the head before the first ":" padded to 18
// characters, then "(0.000s):" and the rest.
void ConvertToQBNext_13(std::string& line);

// The blocks open while lines are read, outermost first: the kind of each
// block's start (IF, REPEAT, or Invalid when none encloses that level). The
// open-block depth is their count. A reader that keeps them closes a block
// without searching back through the protocol, so reading stays linear
// however the blocks are nested or mismatched.
struct OpenBlocks_ProtEncode {
  std::vector<uint8_t> kinds;
  int32_t Depth() const { return static_cast<int32_t>(kinds.size()); }
};
// The blocks open in front of the event at the 0-based index when the depth
// there is `depth`: level n's kind is BlockStartEvent's for level n. One walk
// back through the protocol.
OpenBlocks_ProtEncode OpenBlocksAt_ProtEncode(TreeNode protocol, int32_t index, int32_t depth);

// Fills the event from the line beginning at start. The open blocks are read
// and updated; line numbers are for messages (lineNumber counted from the
// file's start, protocolLine the PROTOCOL line's number). FALSE when the line
// cannot be read; the event keeps what was filled.
bool EncodeEvent_ProtEncode(Tree tree, TreeNode protocol, TreeNode event, int32_t start, int32_t lineNumber,
                            int32_t protocolLine, bool convert, OpenBlocks_ProtEncode& blocks, StrRef line);
// The same for one line on its own: depth is the open-block depth, read and
// updated; the blocks it stands in are found in the protocol.
bool EncodeEvent_ProtEncode(Tree tree, TreeNode protocol, TreeNode event, int32_t start, int32_t lineNumber,
                            int32_t protocolLine, bool convert, int32_t& depth, StrRef line);
