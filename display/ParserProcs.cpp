/*
 * Supplies the formula parser with its extension symbols: AMPL, the trace symbols DT, Q, Y, X and
 * I, and the indexed F, P, V, ICON, TR and TB. Values that live elsewhere come through a hook
 * table. Any slot not given falls back to a default that returns NaN or reports failure. Trace
 * samples are reached through the TraceDataProc held in the args; the offline one loads a trace
 * into a temporary buffer when its data is not in memory. Bind_ParserProcs maps names straight to
 * ParserExtensionArgs fields or bound procedures, testing in the extension procedure's order so
 * both give the same value.
 */
#include "display/ParserProcs.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/OsciFill.h"
#include "numerics/Parser.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Defaults: F gives NaN, while P and ICON fail and end in "Incorrect function index"; the
// temporary-buffer default makes the offline loader report out of memory.
double NoResult(int32_t) { return NaN_LongMath; }
bool NoAmplifier(int32_t, double&) { return false; }
bool NoItem(StrRef, double&) { return false; }
bool NoTemporary(TreeNode, int32_t, float*&, int32_t&, bool&) { return false; }

constexpr Hooks_ParserProcs kDefaults{NoResult, NoAmplifier, NoItem, NoTemporary};
Hooks_ParserProcs hooks = kDefaults;

// A null given procedure keeps the fallback, so no hook slot is ever left null.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

// INT32_MIN marks "no number", so only first is written; the message is cut at 119 characters.
void Say(StrVar errorText, const char* first, int32_t number = INT32_MIN, const char* last = "") {
  char text[120];
  if (number == INT32_MIN)
    std::snprintf(text, sizeof text, "%s", first);
  else
    std::snprintf(text, sizeof text, "%s%d%s", first, number, last);
  Assign_Strings(errorText, StrRef::FromC(text));
}

bool BadIndex(StrVar errorText) {
  Say(errorText, "Incorrect function index");
  return false;
}

// NaN and out-of-range values fail both comparisons and give INT32_MIN, which every index check
// rejects as below 1. Halves round away from zero, so 2.5 gives 3.
int32_t Nearest(double x) {
  if (!(x > -2147483648.0 && x < 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(std::lround(x));
}

// A setting of zero or less falls back to 16 traces and 32 results.
int32_t ShownTraces() { return Settings_Setup.ShownTraces > 0 ? Settings_Setup.ShownTraces : 16; }
int32_t OnlineResults() { return Settings_Setup.OnlineResults > 0 ? Settings_Setup.OnlineResults : 32; }

bool StartsWith(StrRef name, const char* prefix) {
  return std::strncmp(name.chars, prefix, std::strlen(prefix)) == 0;
}

// The entries 1..ShownTraces of the oscilloscope's trace list, by name.
int32_t TraceListPosition(StrRef wanted) {
  char entry[80];
  for (int32_t n = 1; n <= ShownTraces(); ++n) {
    TraceListName_OsciFill(n, entry);
    if (EqualCap_Strings(StrRef::FromC(entry), wanted)) return n;
  }
  return 0;
}

// tr[name]: a bracket whose first non-blank character is a letter.
bool ReadTraceName(StrRef text, int32_t& position, int32_t& index) {
  int32_t pos = position + 1;
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  if (pos > text.high || (text.chars[pos] != '(' && text.chars[pos] != '[' && text.chars[pos] != '{')) return false;
  ++pos;
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  if (pos > text.high || !std::isalpha(static_cast<unsigned char>(text.chars[pos]))) return false;
  int32_t after = position;
  char name[80] = {};
  char ignored[80] = {};
  if (!ExtractArgumentsString_Parser(text, after, name, ignored)) return false;
  Trim_ParserProcs(name);
  const int32_t found = TraceListPosition(name);
  if (found == 0) return false;
  index = found;
  position = after;
  return true;
}

// A negative Index or a missing sweep yields 0 instead of an error. Index+1 points are asked for,
// so the access procedure may return fewer. Example: Index 10 with 8 points loaded ends in the
// overflow error.
bool TraceSample(ParserExtensionArgs& a, int32_t i, double& value, StrVar errorText) {
  if (i < 1 || i > ShownTraces()) return BadIndex(errorText);
  if (a.Index < 0 || a.Sweep == nullptr) {
    value = 0;
    return true;
  }
  TreeNode trace = nullptr;
  float* samples = nullptr;
  int32_t points = a.Index + 1;
  TraceDataProc access = a.TraceAccess ? a.TraceAccess : Offline_TraceCountToDataAdr_ParserProcs;
  if (!access(i, a.Sweep, trace, samples, points, errorText)) return false;
  if (samples == nullptr) {
    Say(errorText, "Data of trace-", i, " not found");
    return false;
  }
  if (a.Index >= points) {
    Say(errorText, "Overflow of data index of trace-", i);
    return false;
  }
  value = samples[a.Index];
  return true;
}

// Buffers 1 to 4 are the display's buffer traces 33 to 36; the index must be below the loaded
// points.
bool BufferSample(const ParserExtensionArgs& a, int32_t i, double& value, StrVar errorText) {
  if (i < 1 || i > 4) return BadIndex(errorText);
  if (a.Index < 0) {
    value = 0;
    return true;
  }
  TreeNode trace = Hooks_DisplayNow().tBufferTrace(32 + i);
  const PulsedTrace* t = trace ? TraceRecord_Display(trace) : nullptr;
  if (t == nullptr || t->samples == nullptr) {
    Say(errorText, "Buffer-", i, " not found");
    return false;
  }
  if (a.Index >= t->loadedPoints) {
    Say(errorText, "Data index of buffer-", i, " overflow");
    return false;
  }
  value = t->samples[a.Index];
  return true;
}

bool NotFound(int32_t traceCount, StrVar errorText) {
  Say(errorText, "Trace-", traceCount, " not found");
  return false;
}

}  // namespace

// Each null member restores its default, so installing an empty Hooks_ParserProcs resets all four
// slots.
void InstallHooks_ParserProcs(const Hooks_ParserProcs& h) {
  Pick(hooks.lastResult, h.lastResult, kDefaults.lastResult);
  Pick(hooks.amplifierParam, h.amplifierParam, kDefaults.amplifierParam);
  Pick(hooks.itemValue, h.itemValue, kDefaults.itemValue);
  Pick(hooks.tempBuffer, h.tempBuffer, kDefaults.tempBuffer);
}

// Clears every field, then makes the offline loader the trace access.
void InitExtensionArgs_ParserProcs(ParserExtensionArgs& args) {
  args = ParserExtensionArgs{};
  args.TraceAccess = Offline_TraceCountToDataAdr_ParserProcs;
}

// With no extensionData, a default-constructed args is used. TraceSample then falls back to the
// offline loader because its TraceAccess is null.
bool ParserExtension_ParserProcs(bool reading, StrRef name, StrRef text, int32_t& position, double argument,
                                 bool& isValue, double& value, StrVar errorText, void* extensionData) {
  ParserExtensionArgs fallback;
  ParserExtensionArgs& a = extensionData ? *static_cast<ParserExtensionArgs*>(extensionData) : fallback;
  isValue = false;
  auto plain = [&](double x) {
    isValue = true;
    value = x;
    return true;
  };
  const std::string_view n = name.view();
  // The order of tests decides which meaning a name gets; Bind_ParserProcs repeats it.
  if (n == "AMPL" && a.HasAmplitude) return plain(a.Amplitude);
  if (a.TraceSymbols) {
    if (n == "DT") return plain(a.Dt);
    if (n == "Q") return plain(a.Q);
    if (n == "Y") return plain(a.Y);
  }
  if (StartsWith(name, "ICON")) {
    char descriptor[80] = {};
    if (!ExtractArgumentsString_Parser(text, position, descriptor, errorText)) return false;
    double x = 0;
    if (!hooks.itemValue(StrRef::FromC(descriptor), x)) return BadIndex(errorText);
    return plain(x);
  }
  // Any other name starting with I, not only "I", gives the index when trace symbols are on. ICON
  // was taken above.
  if (!n.empty() && n[0] == 'I' && a.TraceSymbols) return plain(a.Index);
  // The argument exists only after reading, so while reading F, P, V and TB just return true
  // without a value.
  const int32_t i = reading ? 0 : Nearest(argument);
  if (n == "F") {
    if (reading) return true;
    if (i < 1 || i > OnlineResults()) return BadIndex(errorText);
    a.FunctionIndex = i;
    return plain(hooks.lastResult(i));
  }
  if (n == "P") {
    if (reading) return true;
    double x = 0;
    if (i < 1 || i > 32 || !hooks.amplifierParam(i - 1, x)) return BadIndex(errorText);
    return plain(x);
  }
  if (n == "V") {
    if (reading) return true;
    if (i < 1 || i > 32) return BadIndex(errorText);
    return plain(Settings_Setup.Value[i - 1]);
  }
  if (n == "TB" && a.TraceSymbols) {
    if (reading) return true;
    double x = 0;
    if (!BufferSample(a, i, x, errorText)) return false;
    return plain(x);
  }
  // A named trace resolves even while reading. A numeric one waits for the rounded argument.
  if (n == "TR" && a.TraceSymbols) {
    int32_t index = i;
    const bool named = ReadTraceName(text, position, index);
    if (reading && !named) return true;
    double x = 0;
    if (!TraceSample(a, index, x, errorText)) return false;
    return plain(x);
  }
  // In range mode X is RangeX only where XInRange allows it, and an error otherwise. Outside range
  // mode X needs trace symbols, or it falls to the parser's empty procedure.
  if (n == "X") {
    if (a.RangeMode) {
      if (!a.XInRange) {
        Say(errorText, "X not allowed in range expression");
        return false;
      }
      return plain(a.RangeX);
    }
    if (a.TraceSymbols) return plain(a.X);
  }
  return EmptyExtensionProc_Parser(reading, name, text, position, argument, isValue, value, errorText, nullptr);
}

namespace {

// Index is read at each call, so a bound formula follows later changes of args.Index.
bool BoundIndex(double, double& value, StrVar, void* extensionData) {
  value = static_cast<const ParserExtensionArgs*>(extensionData)->Index;
  return true;
}

bool BoundTrace(double argument, double& value, StrVar errorText, void* extensionData) {
  return TraceSample(*static_cast<ParserExtensionArgs*>(extensionData), Nearest(argument), value, errorText);
}

// Returns the byte offset of the field holding the name's value, or -1 when there is none. That
// includes X in range mode without XInRange.
int32_t ValueOffset(std::string_view n, const ParserExtensionArgs& a) {
  if (n == "AMPL" && a.HasAmplitude) return offsetof(ParserExtensionArgs, Amplitude);
  if (a.TraceSymbols) {
    if (n == "DT") return offsetof(ParserExtensionArgs, Dt);
    if (n == "Q") return offsetof(ParserExtensionArgs, Q);
    if (n == "Y") return offsetof(ParserExtensionArgs, Y);
  }
  if (n == "X") {
    if (a.RangeMode) return a.XInRange ? static_cast<int32_t>(offsetof(ParserExtensionArgs, RangeX)) : -1;
    if (a.TraceSymbols) return offsetof(ParserExtensionArgs, X);
  }
  return -1;
}

}  // namespace

// The same order of tests as the extension procedure, so that a name is
// bound to what that procedure gives for it.
bool Bind_ParserProcs(StrRef name, bool isFunction, double argument, ParserBinding& binding,
                      const void* extensionData) {
  // Without args nothing is bound.
  if (extensionData == nullptr) return false;
  const ParserExtensionArgs& a = *static_cast<const ParserExtensionArgs*>(extensionData);
  const std::string_view n = name.view();
  // Only TR is bound as a function; F, P, V, TB and ICON are not bound.
  if (isFunction) {
    if (n != "TR" || !a.TraceSymbols) return false;
    binding.proc = BoundTrace;
    // tr[n] of a number over the traces in memory: the trace is looked up
    // once, its samples read at the index; outside them BoundTrace answers.
    const int32_t i = Nearest(argument);
    TreeNode trace = nullptr;
    // Samples are bound directly only under the online pulsed access with a valid index. For any
    // other case, BoundTrace performs the full lookup at each call.
    if (a.TraceAccess == OnlinePulsed_TraceCountToDataAdr_ParserProcs && a.Sweep != nullptr && i >= 1 &&
        i <= ShownTraces() && TraceCountToTrace_Display(a.Sweep, i, trace)) {
      const PulsedTrace& t = *TraceRecord_Display(trace);
      if (t.samples != nullptr) {
        binding.samples = t.samples;
        binding.count = t.loadedPoints;
        binding.indexOffset = offsetof(ParserExtensionArgs, Index);
      }
    }
    return true;
  }
  binding.offset = ValueOffset(n, a);
  if (binding.offset >= 0) return true;
  if (!n.empty() && n[0] == 'I' && !StartsWith(name, "ICON") && a.TraceSymbols) {
    binding.proc = BoundIndex;
    return true;
  }
  return false;
}

// points comes in as the wanted count. Zero or more than loaded gives loadedPoints. samples may
// stay null if the record has none, which TraceSample reports.
bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, TreeNode sweep, TreeNode& trace,
                                                  float*& samples, int32_t& points, StrVar errorText) {
  samples = nullptr;
  if (!TraceCountToTrace_Display(sweep, traceCount, trace)) {
    points = 0;
    return NotFound(traceCount, errorText);
  }
  const PulsedTrace& t = *TraceRecord_Display(trace);
  samples = t.samples;
  if (points <= 0 || points > t.loadedPoints) points = t.loadedPoints;
  return true;
}

namespace {

// The first `count` points of a stored trace into `buffer`, with the
// corrections the configuration asks for; the trace's own record is left as
// it was.
bool LoadIntoBuffer(TreeNode sweep, TreeNode trace, float* buffer, int32_t bytes, int32_t count) {
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  const PulsedTrace saved = t;
  t.samples = buffer;
  t.sampleBuffer = nullptr;
  t.blockBytes = bytes;
  const bool ok = LoadTrace_DataFile(sweep, trace, nullptr, count, 0, false, true) && t.loadedPoints >= count;
  t = saved;
  return ok;
}

}  // namespace

// Data already in memory is used first. Otherwise the hook's temporary buffer is used. `same`
// means the buffer already holds this trace, so it is not reloaded.
bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, TreeNode sweep, TreeNode& trace, float*& samples,
                                             int32_t& points, StrVar errorText) {
  const int32_t wanted = points;
  trace = nullptr;
  samples = nullptr;
  points = 0;
  if (!TraceCountToTrace_Display(sweep, traceCount, trace)) return NotFound(traceCount, errorText);
  const PulsedTrace& t = *TraceRecord_Display(trace);
  samples = const_cast<float*>(GetTraceData_Display(GetParent_Tree(sweep), sweep, trace, false));
  int32_t available = t.loadedPoints;
  if (samples == nullptr) {
    float* buffer = nullptr;
    int32_t bytes = 0;
    bool same = false;
    if (!hooks.tempBuffer(trace, traceCount, buffer, bytes, same) || buffer == nullptr) {
      Say(errorText, "Out of memory while allocating buffer for trace-", traceCount);
      return false;
    }
    // Example: a 4000-byte buffer holds 1000 floats. With 1500 data points and a 2000-point
    // maximum, 1000 points are available.
    available = std::min({t.dataPoints, State_StimBase.maxSamplePoints, bytes / int32_t(sizeof(float))});
    if (!same && !LoadIntoBuffer(sweep, trace, buffer, bytes, available)) {
      // The buffer holds no trace's samples now.
      hooks.tempBuffer(nullptr, traceCount, buffer, bytes, same);
      Say(errorText, "Trace-", traceCount, " failed to load");
      return false;
    }
    samples = buffer;
  }
  // A wanted count of zero or beyond the available points returns all available points.
  points = (wanted <= 0 || wanted > available) ? available : wanted;
  return true;
}

void WriteHelp_ParserProcs(StrRef title, bool traceSymbols, bool amplitude) {
  auto line = [](const char* text) { WriteLine_TermIO(StrRef::FromC(text)); };
  line("");
  char head[300];
  // The title is written with an explicit length rather than relying on a terminating null.
  std::snprintf(head, sizeof head, "%.*s - Operations:", static_cast<int>(title.length()), title.chars);
  line(head);
  line("   +, -, *, /, ^ (power), % (remainder)");
  line("   & (and), nor, or, xor (bit operations)");
  line("   >, <, = (boolean operations: true=1, false=0)");
  line("   abs, rad, deg, round, trunc, ceil, floor");
  line("   exp, sqrt, ln, log");
  line("   sin, cos, tan, asin, acos, atan");
  line("   random");
  line("   f[i] (i = analysis function index, 1..n)");
  line("   p[i] (i = amplifier parameter index, 1..n)");
  line("   v[i] (i = value index, 1..n)");
  line(CombinedNames_MacEnv ? "   icon[icon descriptor], e.g. 'icon[E VHold]'"
                            : "   icon[icon descriptor], e.g. 'icon[Amplifier_VHold]'");
  if (amplitude) line("   ampl = the given amplitude");
  if (traceSymbols) {
    line("   x = trace x-value, i.e. 'x-axis value = x-start + index * x-increment'");
    line("   y = trace y-value, i.e. 'amplitude'");
    line("   Q = integral up to the respective index,");
    line("        i.e. SUM ( y[i] + y[i-1] ) / 2 * dx");
    line("   dt = differential between present and preceding y-value,");
    line("        i.e. ( y[i] - y[i-1] ) / dx");
    line("   i = the given x-axis index");
    line("   tr[i] = the y-value of trace with trace-count i, or given trace-ID");
    line("   tb[i] = the y-value of i'th buffer");
  }
  line("Constants:");
  line("   e, pi");
  line("Standard operation priorities and bracketing");
  line("Example:");
  line("   pi + 1.23*sqrt(4^2)");
  line("Special case:");
  line("   @ as the first character will replace the given label");
  line("   by the formula in the equation file with that label.");
}

// Leading blanks go first, then leading tabs, so " \t x" becomes " x". Trailing tabs are kept.
void Trim_ParserProcs(StrVar text) {
  TrimLeading_Strings(text, ' ');
  TrimLeading_Strings(text, '\t');
  TrimTrailing_Strings(text, ' ');
}
