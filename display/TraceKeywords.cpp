/*
 * Reads the keywords of a trace's build instruction and applies them to that trace's record. Each
 * reader finds its keyword with Find, which matches case-insensitively and skips text between
 * double quotes. It then parses the value after the keyword and writes the record only when a
 * trace is given and the value passed its checks. Every reader that takes err clears it first, so
 * a caller reading several keywords has to check err after each call. The last two readers work
 * over all channels of a sequence instead of one trace: one checks for a mode switch, the other
 * for continuous acquisition.
 */
#include "display/TraceKeywords.h"

#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "settings/Setup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The highest trace kind the program knows (square-wave voltammetry) and the
// largest kind index the trace-kind tables hold.
constexpr int32_t kLastTraceKind = 11;
constexpr int32_t kLastKindIndex = 32767;

int32_t End(StrRef text) { return text.length(); }

// The first occurrence of keyword outside double quotes, case-insensitive, or
// -1: a name or a quoted formula that happens to contain a keyword's letters
// must not trigger it.
int32_t Find(StrRef text, const char* keyword) {
  const int32_t end = End(text);
  const int32_t k = static_cast<int32_t>(std::strlen(keyword));
  bool quoted = false;
  // The bound i + k <= end keeps each comparison inside the text. A double quote inside a
  // candidate match stops the comparison, so a keyword split by a quote is not found.
  for (int32_t i = 0; i + k <= end; ++i) {
    if (text.chars[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    int32_t j = 0;
    // Only the text's characters are upper-cased, so every keyword passed in must already be
    // written in capitals.
    while (j < k && text.chars[i + j] != '"' &&
           std::toupper(static_cast<unsigned char>(text.chars[i + j])) == keyword[j])
      ++j;
    if (j == k) return i;
  }
  return -1;
}

void Say(StrVar err, const char* text) { Assign_Strings(err, StrRef::FromC(text)); }

PulsedTrace* Record(TreeNode trace) { return trace ? TraceRecord_Display(trace) : nullptr; }

// "YRANGE=", "TCOUNT=", "XTRACE=": the value right after the keyword, which
// must end the text or be followed by a comma.
bool NumberAfter(StrRef text, const char* keyword, bool real, double& value, StrVar err) {
  Clear_Strings(err);
  // When the keyword is absent, value stays 0 and err stays empty. Callers tell absence (false, no
  // text) from an error (false with a message) this way.
  value = 0;
  const int32_t at = Find(text, keyword);
  if (at < 0) return false;
  int32_t pos = at + static_cast<int32_t>(std::strlen(keyword));
  const int32_t start = pos;
  bool ok = false;
  if (real) {
    ok = Engineering_EncodeNext(text, pos, value);
  } else {
    int32_t n = 0;
    ok = Integer_EncodeNext(text, pos, n);
    value = n;
  }
  char message[160];
  // pos == start also catches a reader that reports success without consuming a character.
  if (!ok || pos == start) {
    std::snprintf(message, sizeof message, "Math. Error: syntax error in value of %s.", keyword);
    Say(err, message);
    value = 0;
    return false;
  }
  const int32_t end = End(text);
  if (pos >= end || text.chars[pos] == ',') return true;
  // For a real value, a comma just behind pos with only blanks after it also ends the value. This
  // accepts a value whose reader has already stepped over the comma.
  if (real) {
    int32_t before = pos - 1;
    while (before > start && text.chars[before] == ' ') --before;
    if (text.chars[before] == ',') return true;
  }
  std::snprintf(message, sizeof message, "Math. Error: illegal terminator (\"%c\") of %s (legal: comma or string end).",
                text.chars[pos], keyword);
  Say(err, message);
  value = 0;
  return false;
}

// "(" a "," b ")" with each separator directly after its number.
bool Pair(StrRef text, int32_t pos, int32_t& a, double& b, bool realSecond, const char* firstError,
          const char* secondError, StrVar err) {
  // pos arrives just past the "(" and is a copy, so callers get no end position and nothing after
  // the ")" is checked.
  if (!Integer_EncodeNext(text, pos, a)) {
    Say(err, firstError);
    return false;
  }
  if (pos > text.high || text.chars[pos] != ',') {
    Say(err, "Math. Error: comma missing.");
    return false;
  }
  ++pos;
  bool ok = false;
  if (realSecond) {
    ok = Engineering_EncodeNext(text, pos, b);
  } else {
    int32_t n = 0;
    ok = Integer_EncodeNext(text, pos, n);
    b = n;
  }
  if (!ok) {
    Say(err, secondError);
    return false;
  }
  if (pos > text.high || text.chars[pos] != ')') {
    Say(err, "Math. Error: \")\" missing.");
    return false;
  }
  return true;
}

}  // namespace

void GetNoCont_TraceMath(TreeNode trace, StrRef text) {
  // This only ever sets delayed; if NOCONT is absent, a flag set earlier stays set.
  if (PulsedTrace* t = Record(trace); t != nullptr && Find(text, "NOCONT") >= 0) t->delayed = true;
}

bool GetFlush_TraceMath(StrRef text) { return Find(text, "FLUSH") >= 0; }

void GetTraceKind_TraceMath(TreeNode trace, StrRef text, StrVar err) {
  Clear_Strings(err);
  const int32_t at = Find(text, "TCKIND(");
  if (at < 0) return;
  int32_t kind = 0;
  double index = 0;
  // at + 7 skips the seven characters of "TCKIND(". The same count is used for "YRANGE(" further
  // down.
  if (!Pair(text, at + 7, kind, index, false, "Math. Error: converting trace kind failed.",
            "Math. Error: converting trace enumeration failed.", err))
    return;
  // The ranges are checked even without a trace, so a syntax check reports them too: kind 0 to 11
  // and index 0 to 32767. For example, TCKIND(3,40000) fails on the index.
  if (kind < 0 || kind > kLastTraceKind) {
    Say(err, "Math. Error: trace kind out of range.");
    return;
  }
  if (index < 0 || index > kLastKindIndex) {
    Say(err, "Math. Error: trace enumeration out of range.");
    return;
  }
  if (PulsedTrace* t = Record(trace)) {
    t->traceKind = static_cast<uint8_t>(kind);
    t->traceEnumerator = static_cast<int32_t>(index);
  }
}

void GetYRange_TraceMath(TreeNode trace, StrRef text, StrVar err) {
  double value = 0;
  // A value of 0 is treated like absence, so YRANGE=0 passes without error but leaves yRange as it
  // was.
  if (!NumberAfter(text, "YRANGE=", true, value, err) || value == 0) return;
  if (PulsedTrace* t = Record(trace)) t->yRange = value;
}

void CopyYRange_TraceMath(TreeNode trace, StrRef text, StrVar err) {
  Clear_Strings(err);
  const int32_t at = Find(text, "YRANGE(");
  if (at < 0) return;
  int32_t count = 0;
  double factor = 0;
  if (!Pair(text, at + 7, count, factor, true, "Math. Error: converting Y-range source failed.",
            "Math. Error: converting Y-range factor failed.", err))
    return;
  PulsedTrace* t = Record(trace);
  // Without a trace, only the count's range of 1 to 32 is checked. With a trace, the lookup
  // decides whether the count is valid.
  if (t == nullptr) {
    if (count < 1 || count > 32) Say(err, "Math. Error: illegal trace count.");
    return;
  }
  TreeNode source = nullptr;
  // The source trace is looked up under the trace's parent node. For example, YRANGE(2,0.5) gives
  // this trace half of trace 2's yRange.
  if (!TraceCountToTrace_Display(GetParent_Tree(trace), count, source)) {
    Say(err, "Math. Error: trace count points to no trace.");
    return;
  }
  t->yRange = TraceRecord_Display(source)->yRange * factor;
}

void GetName_TraceMath(TreeNode trace, StrRef text, StrVar err) {
  Clear_Strings(err);
  const int32_t at = Find(text, "NAME");
  if (at < 0) return;
  const int32_t end = End(text);
  int32_t pos = at + 4;
  // The "=" and the opening quote must follow NAME directly, with no blanks in between.
  if (pos >= end || text.chars[pos] != '=') {
    Say(err, "Math. Error: syntax error in NAME (not followed by \"=\").");
    return;
  }
  if (++pos >= end || text.chars[pos] != '"') {
    Say(err, "Math. Error: syntax error in NAME (no start quote).");
    return;
  }
  const int32_t first = ++pos;
  while (pos < end && text.chars[pos] != '"') ++pos;
  if (pos >= end) {
    Say(err, "Math. Error: syntax error in NAME (no end quote).");
    return;
  }
  PulsedTrace* t = Record(trace);
  // An empty name ("") passes the syntax check but leaves the label unchanged.
  if (t == nullptr || pos == first) return;
  // The name is truncated to leave the last byte of the zeroed label as a terminator. With a
  // 32-byte label, for example, a 40-character name keeps its first 31 characters.
  const int32_t length = std::min<int32_t>(pos - first, sizeof t->label - 1);
  std::memset(t->label, 0, sizeof t->label);
  std::memcpy(t->label, text.chars + first, length);
}

int32_t GetTraceID_TraceMath(StrRef text, StrVar err) {
  double value = 0;
  if (!NumberAfter(text, "TCOUNT=", false, value, err)) return 0;
  return static_cast<int32_t>(value);
}

void IsParametric_TraceMath(TreeNode trace, StrRef text, StrVar err) {
  Clear_Strings(err);
  PulsedTrace* t = Record(trace);
  const int32_t at = Find(text, "XSTART=");
  // The flag letter must come right after "XSTART=". Any letter other than T or F leaves the flag
  // unchanged and reports no error.
  if (at >= 0 && at + 7 < End(text) && t != nullptr) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text.chars[at + 7])));
    if (c == 'T') t->traceFlag = true;
    if (c == 'F') t->traceFlag = false;
  }
  double xTrace = 0;
  NumberAfter(text, "XTRACE=", false, xTrace, err);
}

// An empty instruction always allows lock-in; otherwise only NOLOCKIN forbids it.
bool AllowLockIn_TraceMath(TreeNode, StrRef text) { return End(text) == 0 || Find(text, "NOLOCKIN") < 0; }

bool SwitchMode_TraceMath(const ChannelInstruction_TraceMath* channels, int32_t count, int32_t& dacChannel,
                          int32_t& segment, StrVar err) {
  dacChannel = 0;
  segment = 0;
  Clear_Strings(err);
  bool found = false;
  bool digitalWord = false;
  for (int32_t c = 0; c < count; ++c) {
    const ChannelInstruction_TraceMath& channel = channels[c];
    // The digital-word output is gathered from every channel, including channels with empty text
    // and channels before or after the one that switches.
    digitalWord = digitalWord || channel.digitalWordOutput;
    if (End(channel.text) == 0) continue;
    bool currentClamp = false;
    int32_t at = Find(channel.text, "VC-SWITCH=");
    // VC-SWITCH= is tried first, so a channel holding both keywords is read as voltage clamp. Both
    // keywords are 10 characters long, hence at + 10 below.
    if (at < 0) {
      at = Find(channel.text, "CC-SWITCH=");
      currentClamp = at >= 0;
    }
    if (at < 0) continue;
    // A second switching channel fails at once, and the outputs keep the first channel's
    // dacChannel and segment.
    if (found) {
      Say(err, "Mode switch error: only one channel can have switch instruction.");
      return false;
    }
    found = true;
    int32_t pos = at + 10;
    if (!Integer_EncodeNext(channel.text, pos, segment)) {
      segment = 0;
      Say(err, "Mode switch error: cannot decode switch segment.");
      return false;
    }
    dacChannel = channel.dacChannel;
    // For example, CC-SWITCH=3 on a channel with dacChannel 2 gives dacChannel 2 and segment -3.
    if (currentClamp) segment = -segment;
  }
  // No switch at all passes. A switch passes only when some channel writes the digital word.
  if (!found || digitalWord) return true;
  Say(err, "Mode switch error: switch instruction requires \"Dig-out (word)\".");
  return false;
}

bool AllowContinuous_TraceMath(const ChannelInstruction_TraceMath* channels, int32_t count, bool batchActive) {
  if (Settings_Setup.BatchCommKind == 0 || !batchActive) return true;
  for (int32_t c = 0; c < count; ++c) {
    const ChannelInstruction_TraceMath& channel = channels[c];
    // SLAVE in a channel that records no trace is ignored.
    if (channel.recordsTrace && End(channel.text) > 0 && Find(channel.text, "SLAVE") >= 0) return false;
  }
  return true;
}
