/*
 * Moves protocol pools between the tree and line-based text. Saving walks the tree depth first,
 * with one line for the root, a blank line and a header per protocol and one encoded line per
 * event, then stores the finished text in one call. Reading checks the first line and hands the
 * rest to ReadEvents_16, which sends each line to StartProtocol or ReadEvent; both share a
 * ReadState holding the current protocol, the insertion point and the IF and REPEAT blocks still
 * open. Pasting runs the same loop over a text buffer, adding to the current protocol when no
 * PROTOCOL line comes first.
 */
#include "protocol/ProtASCII.h"

#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtItems.h"

#include "base/EncodeNext.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "shell/ScrapUtil.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <bit>
#include <cctype>
#include <cstring>

// The name becomes the kind's keyword; StringToEvent_ProtASCII maps it back in any letter case.
void EventToString_ProtASCII(ProtocolEventRecord& event) { Assign_Strings(event.name, StrRef::FromC(Keyword_ProtTree(event.kind))); }

namespace {

// Capitalises plain ASCII letters only, the same in any locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Letter case ignored: a's letters are all capitals.
bool SameCapitals(std::string_view capitals, std::string_view name) {
  // Lengths must match first, so a name one letter longer than a keyword never matches it, even
  // when it begins with it.
  if (capitals.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != capitals[i]) return false;
  }
  return true;
}

struct CapitalKeywords {
  CapitalKeywords() {
    for (int32_t kind = 0; kind < EventKinds_ProtTree; ++kind) {
      for (const char* c = Keyword_ProtTree(kind); *c != '\0'; ++c) words[kind] += Upper(*c);
    }
  }
  std::string words[EventKinds_ProtTree];
};

}  // namespace

void StringToEvent_ProtASCII(ProtocolEventRecord& event) {
  // A function-local static: the capitalised table is built on the first call and reused by every
  // later one.
  static const CapitalKeywords keywords;
  // The name field need not end in a terminator when full; strnlen stops at its size.
  const std::string_view name(event.name, strnlen(event.name, sizeof event.name));
  for (int32_t kind = 0; kind < EventKinds_ProtTree; ++kind) {
    if (SameCapitals(keywords.words[kind], name)) {
      event.kind = static_cast<uint8_t>(kind);
      return;
    }
  }
  // With no keyword matched, "SWEEPMARK" in any case is still read as SweepLabel; anything else
  // becomes Invalid.
  event.kind = static_cast<uint8_t>(SameCapitals("SWEEPMARK", name) ? ProtocolEventKind::SweepLabel
                                                                    : ProtocolEventKind::Invalid);
}

bool DecodeEvent_ProtASCII(ProtocolEventRecord* event, int32_t number, int32_t level, std::string& line,
                           bool fileForm) {
  return DecodeEvent_ProtDecode(event, number, level, line, fileForm);
}

bool LineFits_ProtASCII(const ProtocolEventRecord& event) {
  // DecodeEvent_ProtDecode takes a non-const pointer, so it gets a copy and the caller's event is
  // left as it was.
  ProtocolEventRecord copy = event;
  std::string line;
  DecodeEvent_ProtDecode(&copy, 0, copy.level, line, true);
  // The same bound AddLine applies on saving, so an event that fits here can be written.
  return line.size() < static_cast<std::size_t>(MaxLine_ProtEncode);
}

namespace {

void Alert(const std::string& text) { OkAlert_TreeHooks(StrRef(text)); }

void FileErrorAlert(const std::string& text, FileResultCode code) {
  char words[128] = {};
  Message_IOFiles(code, words);
  Alert(text + ": " + std::string(StrRef(words).view()));
}

// --- writing ------------------------------------------------------------------

// Bytes of an average event line with its line end, for sizing the text.
constexpr std::size_t kLineEstimate = 48;

struct Writer {
  std::string text;
  std::string lineEnd;
};

bool AddLine(Writer& writer, const std::string& line) {
  // Lines of MaxLine_ProtEncode characters or more are refused, the same bound NextLine reports as
  // overflow, so every saved line can be read back.
  if (line.size() >= static_cast<std::size_t>(MaxLine_ProtEncode)) {
    Alert("Saving Protocol: text overflow.");
    return false;
  }
  writer.text += line;
  writer.text += writer.lineEnd;
  return true;
}

// A node's line comes before its children's, and the children go in entry order from 1. A null
// node or one without a store writes nothing and counts as success; any failing line stops the
// whole save.
bool SaveChildren_11(Writer& writer, TreeNode node) {
  if (node == nullptr || !GetStore_Tree(node)) return true;
  std::string line;
  switch (GetLevel_Tree(node)) {
    case 0:
      line = "PROTOCOL-FILE " + std::to_string(AsRoot_ProtTree(node)->version);
      break;
    case 1: {
      const ProtocolRecord& p = *AsProtocol_ProtTree(node);
      // A blank line before each protocol; the reader skips empty lines.
      if (!AddLine(writer, "")) return false;
      line = "PROTOCOL \"" + std::string(p.name, strnlen(p.name, 31)) + "\"";
      if (p.position > 0) line += ", Position=" + std::to_string(p.position);
      break;
    }
    case 2: {
      ProtocolEventRecord* e = AsEvent_ProtTree(node);
      DecodeEvent_ProtDecode(e, 0, e->level, line, true);
      // The alert alone would leave the user searching the pool for the
      // event to shorten.
      if (line.size() >= static_cast<std::size_t>(MaxLine_ProtEncode)) {
        const ProtocolRecord& p = *AsProtocol_ProtTree(GetParent_Tree(node));
        WriteLine_TreeHooks(StrRef("Protocol \"" + std::string(p.name, strnlen(p.name, 31)) + "\", event " +
                                   std::to_string(GetEntry_Tree(node)) + " (" +
                                   std::string(e->name, strnlen(e->name, 31)) + "): line too long to be saved."));
      }
      break;
    }
    default:
      WriteAlertLine_TreeHooks("illegal level in \"ProtASCII.Save\". ");
      return false;
  }
  // An overlong event has been named in the note above; AddLine then alerts and the save stops
  // before the file is touched.
  if (!AddLine(writer, line)) return false;
  for (int32_t i = 1; i <= Entries_Tree(node); ++i) {
    if (!SaveChildren_11(writer, Get_Tree(node, i))) return false;
  }
  return true;
}

// --- reading ------------------------------------------------------------------

enum class LineResult { Line, End, Overflow, Error };

// Lines come from the file when it is set, otherwise from the text buffer, whose records are
// counted from 1.
struct LineSource {
  ByteFile* file = nullptr;
  TextBuffer buffer = nullptr;
  int32_t next = 1;  // record of the buffer
};

LineResult NextLine(LineSource& source, std::string& line) {
  char chars[MaxLine_ProtEncode + 1];
  if (source.file != nullptr) {
    int32_t count = MaxLine_ProtEncode + 1;
    if (!ReadLine_IOBytes(*source.file, count, chars)) {
      // A failed read with result -39 ends the input when nothing was read, but with characters
      // read it still yields them as the last line; any other failure is an error.
      if (Result_IOBase == -39 && count == 0) return LineResult::End;
      if (Result_IOBase != -39) return LineResult::Error;
    }
    // count comes back as the characters read; reaching MaxLine_ProtEncode counts as overflow, the
    // bound AddLine saves under.
    if (count >= MaxLine_ProtEncode) return LineResult::Overflow;
    line.assign(chars, static_cast<std::size_t>(count));
    return LineResult::Line;
  }
  if (source.next > RecordCount_BufferText(source.buffer)) return LineResult::End;
  // The record's length is checked before it is copied, so chars is never handed an overlong
  // record.
  if (RecordLength_BufferText(source.buffer, source.next) >= MaxLine_ProtEncode) return LineResult::Overflow;
  Get_BufferText(source.buffer, source.next++, chars);
  line.assign(chars, strnlen(chars, sizeof chars));
  return LineResult::Line;
}

// Shared by the whole read. protocol stays null until a PROTOCOL line, or in a paste the first
// event, sets it; created counts the protocols made, protocolLine is the line the current one
// began on, and lastEvent is the event allocated last, for the checksum check at the end.
struct ReadState {
  Tree tree = nullptr;
  TreeNode root = nullptr;
  bool paste = false;
  bool convert = false;
  std::string heading;  // "Protocol: <file>" or "Pasted text:"
  bool headingWritten = false;
  TreeNode protocol = nullptr;
  int32_t insertAt = 0;   // 0-based index of the next event; 0 appends
  OpenBlocks_ProtEncode blocks;
  int32_t baseDepth = 0;  // blocks open before this run, which it does not close
  int32_t protocolLine = 1;
  int32_t created = 0;
  TreeNode lastEvent = nullptr;
};

// insertAt 0 appends. Otherwise the event goes at entry insertAt + 1 and insertAt moves on, so
// pasted events keep their order: after entry 3 the first lands at 4, the next at 5.
TreeNode AllocateEvent_13(ReadState& state) {
  if (state.insertAt == 0) return Create_Tree(state.tree, state.protocol);
  TreeNode event = Insert_Tree(state.tree, state.protocol, state.insertAt + 1);
  if (event != nullptr) ++state.insertAt;
  return event;
}

// Reports how many blocks this run left open, then closes them from the innermost out, each closer
// at its opener's depth: with base 0 and openers Repeat then If it adds EndIf at level 2, then
// EndRepeat at level 1. Returns false only when an event cannot be allocated.
bool CreateEnds_14(ReadState& state, int32_t line) {
  WriteLine_TreeHooks(StrRef("Protocol - " + std::to_string(state.blocks.Depth() - state.baseDepth) +
                             " missing EndRep/EndIf, line[" + std::to_string(line) + "]. "));
  for (int32_t n = state.blocks.Depth(); n > state.baseDepth; --n) {
    TreeNode node = AllocateEvent_13(state);
    if (node == nullptr) return false;
    const auto opener = static_cast<ProtocolEventKind>(state.blocks.kinds[static_cast<std::size_t>(n - 1)]);
    // An opener of another kind ends the closing: the event just made is deleted and the insertion
    // point steps back to where it was.
    if (opener != ProtocolEventKind::If && opener != ProtocolEventKind::Repeat) {
      if (state.insertAt > 0) --state.insertAt;
      Delete_Tree(state.tree, node);
      break;
    }
    ProtocolEventRecord& e = *AsEvent_ProtTree(node);
    e.kind = static_cast<uint8_t>(opener == ProtocolEventKind::If ? ProtocolEventKind::EndIf : ProtocolEventKind::EndRepeat);
    e.delay = 0.0;
    e.level = static_cast<int16_t>(n);
    EventToString_ProtASCII(e);
    state.lastEvent = node;
  }
  // Afterwards every block above the base counts as closed, even when the loop stopped early.
  state.blocks.kinds.resize(static_cast<std::size_t>(state.baseDepth));
  return true;
}

// Blocks that this run opened in the protocol and left open.
bool HasOpenBlocks(const ReadState& state) {
  return state.protocol != nullptr && state.blocks.Depth() > state.baseDepth;
}

// Exact, case-sensitive comparison with every protocol under the root, those already in the pool
// and those made earlier in this read.
bool UniqueName_15(TreeNode root, std::string_view name) {
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    const ProtocolRecord& p = *AsProtocol_ProtTree(Get_Tree(root, i));
    if (std::string_view(p.name, strnlen(p.name, sizeof p.name)) == name) return false;
  }
  return true;
}

bool StartProtocol(ReadState& state, const std::string& line, const std::string& caps, int32_t lineNumber) {
  if (HasOpenBlocks(state) && !CreateEnds_14(state, lineNumber)) {
    Alert("Protocol: syntax error in header.");
    return false;
  }
  int32_t position = 0;
  // Only moves position past "PROTOCOL". The name is then read from the original line at that
  // position, keeping its case, which works because the capitalised copy has the same length.
  DoesMatch_ProtEncode(position, "PROTOCOL", StrRef(caps));
  char name[32] = {};
  // The name must be non-empty, at most 31 characters long, and read back the same when quoted.
  if (!GetString_ProtEncode(nullptr, nullptr, position, name, 31, StrRef(line), lineNumber, false) || name[0] == '\0' ||
      !QuotedReadsBack_ProtEncode(StrRef(name).view())) {
    Alert("Protocol: illegal protocol name.");
    return false;
  }
  if (!UniqueName_15(state.root, StrRef(name).view())) {
    Alert("Protocol - name is not unique: \"" + std::string(StrRef(name).view()) + "\"");
    return false;
  }
  TreeNode node = Create_Tree(state.tree, state.root);
  if (node == nullptr) {
    Alert("Protocol: could not allocate protocol record.");
    return false;
  }
  ProtocolRecord& p = *AsProtocol_ProtTree(node);
  p.firstShownEvent = 0;
  p.currentEvent = 0;
  p.position = 0;
  Assign_Strings(p.name, name);
  state.protocol = node;
  state.blocks.kinds.clear();
  state.baseDepth = 0;
  state.insertAt = 0;
  state.protocolLine = lineNumber;
  ++state.created;
  if (DoesMatch_ProtEncode(position, "POSITION=", StrRef(caps))) {
    int32_t value = 0;
    if (Int32_EncodeNext(StrRef(line), position, value)) p.position = value;
  }
  return true;
}

// Events before any PROTOCOL line are allowed only when pasting into a current protocol. They go
// after the current event when it belongs to that protocol, otherwise at the end; the blocks open
// at that point become the base, which the paste never closes.
bool TargetCurrentProtocol(ReadState& state) {
  if (!state.paste || Protocol_ProtBase == nullptr) {
    Alert("Protocol: protocol name missing before event string.");
    return false;
  }
  state.protocol = Protocol_ProtBase;
  int32_t depth = 0;
  if (Event_ProtBase != nullptr && GetParent_Tree(Event_ProtBase) == Protocol_ProtBase) {
    const ProtocolEventRecord& current = *AsEvent_ProtTree(Event_ProtBase);
    state.insertAt = GetEntry_Tree(Event_ProtBase);
    const auto kind = KindOf_ProtTree(current);
    const bool closer = kind == ProtocolEventKind::EndIf || kind == ProtocolEventKind::EndRepeat;
    // After a closer the insertion lies outside its block, so an EndIf at level 2 gives depth 1;
    // the floor keeps the depth from going below 0.
    depth = std::max(current.level - (closer ? 1 : 0), 0);
  }
  state.blocks = OpenBlocksAt_ProtEncode(state.protocol, state.insertAt, depth);
  state.baseDepth = depth;
  return true;
}

// A line that fails to encode is reported and the read goes on returning true; only a missing
// target or a failed allocation stops it.
bool ReadEvent(ReadState& state, const std::string& line, int32_t lineNumber) {
  if (state.protocol == nullptr && !TargetCurrentProtocol(state)) return false;
  TreeNode node = AllocateEvent_13(state);
  if (node == nullptr) {
    Alert("Protocol: could not allocate event record.");
    return false;
  }
  state.lastEvent = node;
  if (!EncodeEvent_ProtEncode(state.tree, state.protocol, node, 0, lineNumber, state.protocolLine, state.convert,
                              state.blocks, StrRef(line))) {
    if (!state.headingWritten) {
      WriteLine_TreeHooks(StrRef(state.heading));
      state.headingWritten = true;
    }
    WriteLine_TreeHooks(StrRef("   error in line[" + std::to_string(lineNumber) + "] \"" + line + "\". "));
  }
  return true;
}

// Our own audit checksum: "CRC:" and hexadecimal digits, nothing else. A
// user's comment that merely mentions a CRC is kept.
bool IsChecksumComment(const ProtocolEventRecord& event) {
  if (KindOf_ProtTree(event) != ProtocolEventKind::Comment) return false;
  std::string_view text = CommentText_ProtItems(event);
  const auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (text.substr(0, 4) != "CRC:") return false;
  const std::string_view digits = trim(text.substr(4));
  // One to 16 hex digits after the blanks are trimmed: "  CRC: 1a2B " is a checksum, while "CRC:"
  // alone or 17 digits are not.
  if (digits.empty() || digits.size() > 16) return false;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// After blanks, "PROTOCOL" in any letter case.
bool StartsProtocol(std::string_view line) {
  const std::size_t from = line.find_first_not_of(' ');
  return from != std::string_view::npos && SameCapitals("PROTOCOL", line.substr(from, 8));
}

// lineNumber is the last line already consumed; each line read raises it before it is handled,
// empty lines included. Overflow and read errors alert, then end the loop as the end of input
// does.
bool ReadEvents_16(ReadState& state, LineSource& source, int32_t lineNumber) {
  std::string line, caps;
  for (;;) {
    const LineResult result = NextLine(source, line);
    if (result == LineResult::Overflow) Alert("Reading Protocol: text overflow.");
    if (result == LineResult::Error) FileErrorAlert("Reading Protocol", Result_IOBase);
    if (result != LineResult::Line) break;
    ++lineNumber;
    if (line.empty()) continue;
    if (StartsProtocol(line)) {
      // One extra byte for the capitaliser's terminator, trimmed afterwards so caps has the same
      // length as line.
      caps.assign(line.size() + 1, '\0');
      Capitalize_Strings(StrRef(line), StrVar(caps.data(), static_cast<int32_t>(line.size())));
      caps.resize(line.size());
      if (!StartProtocol(state, line, caps, lineNumber)) return false;
    } else if (!ReadEvent(state, line, lineNumber)) {
      return false;
    }
  }
  // A file must hold at least one protocol; a paste may bring events only.
  if (!state.paste && state.created == 0) {
    Alert("Protocol: no protocol found in file.");
    return false;
  }
  // A checksum comment is dropped only when it is the last event read, and insertAt steps back
  // with it.
  if (state.lastEvent != nullptr && IsChecksumComment(*AsEvent_ProtTree(state.lastEvent))) {
    Delete_Tree(state.tree, state.lastEvent);
    if (state.insertAt > 0) --state.insertAt;

  }
  // Blocks left open at the end, of a file or of pasted text, would let a
  // branch skip run off the end of their protocol.
  if (HasOpenBlocks(state)) CreateEnds_14(state, lineNumber + 1);
  return true;
}

}  // namespace

bool Save_ProtASCII(StrRef fileName, TreeNode root) {
  if (root == nullptr) {
    Alert("Save Protocol: root = NIL.");
    return false;
  }
  Writer writer;
  char ends[3] = {};
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(ends, endCount);
  writer.lineEnd.assign(ends, static_cast<std::size_t>(endCount));
  // Growing the text by doubling would copy a large pool several times over
  // and touch fresh pages on every copy; one allocation of about the final
  // size keeps the save linear in the number of events.
  int64_t events = 0;
  // One line per protocol plus one per event: two protocols of 10 and 5 events give 17 lines and
  // 816 reserved bytes.
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) events += 1 + Entries_Tree(Get_Tree(root, i));
  writer.text.reserve(static_cast<std::size_t>(events) * kLineEstimate);
  if (!SaveChildren_11(writer, root)) return false;
  // Complete before the old file is touched: a failed save keeps it whole.
  if (Bytes_Store(fileName, nullptr, writer.text.data(), static_cast<int32_t>(writer.text.size())) != 0) {
    FileErrorAlert("Saving Protocol", Result_IOBase);
    return false;
  }
  // The pool counts as unmodified only after the store succeeded.
  AsRoot_ProtTree(root)->modified = 0;
  return true;
}

// root stays null unless the whole read succeeds. The new root is made first with the current
// version, the machine's byte order and no changes; from then on every failure deletes it along
// with whatever was read into it.
bool Read_ProtASCII(StrRef fileName, Tree tree, TreeNode& root) {
  root = nullptr;
  if (tree == nullptr) {
    Alert("Read Protocol: tree = NIL.");
    return false;
  }
  TreeNode newRoot = Create_Tree(tree, nullptr);
  if (newRoot == nullptr) {
    Alert("Read Protocol: root = NIL.");
    return false;
  }
  ProtocolRootRecord& r = *AsRoot_ProtTree(newRoot);
  r.version = VersionNumber_ProtTree;
  r.littleEndian = std::endian::native == std::endian::little ? 1 : 0;
  r.modified = 0;

  const auto fail = [&] {
    Delete_Tree(tree, newRoot);
    return false;
  };
  ByteFile file;
  if (!Open_IOBytes(fileName, nullptr, kRead_FileOpenMode, file)) {
    const FileResultCode code = Result_IOBase;
    char words[128] = {};
    Message_IOFiles(code, words);
    WriteAlertLine_TreeHooks(StrRef("## " + std::string(StrRef(words).view()) + ": \"" +
                                    std::string(fileName.view()) + "\". ## "));
    if (State_StimBase.alertsAllowed) FileErrorAlert("Opening Protocol", code);
    return fail();
  }
  char first[MaxLine_ProtEncode + 1];
  int32_t count = MaxLine_ProtEncode + 1;
  if ((!ReadLine_IOBytes(file, count, first) && count == 0) || count >= MaxLine_ProtEncode) {
    Alert("Protocol - format error: first line too long.");
    return fail();
  }
  const StrRef header(first, count - 1);
  int32_t position = 0;
  if (!DoesMatch_ProtEncode(position, "PROTOCOL-FILE", header)) {
    Alert("Protocol: file does not begin with \"PROTOCOL-FILE\".");
    return fail();
  }
  int32_t version = 0;
  // The current version is accepted, and so is any number of 1000 or more, which also turns on
  // conversion: 1005 converts, while 999 is refused unless it is the current version.
  if (!Integer_EncodeNext(header, position, version) || (version < 1000 && version != VersionNumber_ProtTree)) {
    Alert("Protocol: wrong version number.");
    return fail();
  }
  ReadState state;
  state.tree = tree;
  state.root = newRoot;
  state.convert = version >= 1000;
  state.heading = "Protocol: " + std::string(fileName.view());
  LineSource source;
  source.file = &file;
  // The header was the file's first line, so counting starts at 1 and the first body line is
  // numbered 2.
  if (!ReadEvents_16(state, source, 1)) return fail();
  root = newRoot;
  return true;
}

void PasteText_ProtASCII(TextBuffer text) {
  if (text == nullptr) return;
  if (ProtocolTree_ProtBase == nullptr) {
    Alert("Paste Protocol: tree = NIL.");
    return;
  }
  if (ProtocolRoot_ProtBase == nullptr) {
    Alert("Read Protocol: root = NIL.");
    return;
  }
  ReadState state;
  state.tree = ProtocolTree_ProtBase;
  state.root = ProtocolRoot_ProtBase;
  state.paste = true;
  state.heading = "Pasted text:";
  LineSource source;
  source.buffer = text;
  // The pool is marked modified only when the whole paste succeeded.
  if (ReadEvents_16(state, source, 1)) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  // LastEvent is recomputed whatever the result: one below the current protocol's event count, but
  // never below 0.
  if (Protocol_ProtBase != nullptr) LastEvent_ProtBase = std::max(Entries_Tree(Protocol_ProtBase) - 1, 0);
}

void FromClipboard_ProtASCII() { PasteText_ProtASCII(GetPasteBuffer_ScrapUtil()); }
