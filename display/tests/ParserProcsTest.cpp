// The program's symbols in formulas: samples of the current position, other
// traces by count or by their name in the oscilloscope's list, trace buffers,
// analysis results, user values, the range-expression rule for x, and the
// help text.
#include "display/ParserProcs.h"
#include "display/tests/TraceMathFixture.h"
#include "numerics/Parser.h"
#include "numerics/ParserProgram.h"

namespace {

// Fixture for the symbol tests: two six-sample traces in memory at counts 1 and 2, no hooks
// installed, 16 shown traces, and the user values v[1] = 1.25 and v[32] = 2.0.
class ParserProcs : public TraceMathFixture {
 protected:
  void SetUp() override {
    TraceMathFixture::SetUp();
    InMemory(1, {1, 2, 3, 4, 5, 6});
    InMemory(2, {10, 20, 30, 40, 50, 60});
    // Every test starts from an empty hook set. Tests that need analysis results, amplifier
    // parameters or a temporary buffer install their own hooks.
    InstallHooks_ParserProcs(Hooks_ParserProcs{});
    Settings_Setup.ShownTraces = 16;
    // The cases expect v[1] to read Value[0] and v[32] to read Value[31], so "v[1]+v[32]" gives
    // 1.25 + 2.0 = 3.25.
    Settings_Setup.Value[0] = 1.25;
    Settings_Setup.Value[31] = 2.0;
  }
  void TearDown() override {
    // Reinstalling the empty hooks keeps one test's lambdas and static functions out of the next
    // test.
    InstallHooks_ParserProcs(Hooks_ParserProcs{});
    TraceMathFixture::TearDown();
  }

  // The value or the error text of text in args' context.
  static std::string Eval(const char* text, ParserExtensionArgs& args) {
    // The parser takes a writable array, so the text is copied into a zero-filled one. Copying at
    // most 127 bytes keeps the final NUL.
    char line[128] = {};
    std::strncpy(line, text, sizeof line - 1);
    double value = 0;
    char error[128] = {};
    int32_t position = 0;
    // On failure the result is the parser's error text, so one string comparison checks a value
    // and a refusal alike.
    if (!StringToReal_Parser(line, value, error, position, ParserExtension_ParserProcs, &args)) return error;
    char out[64];
    // "%g" writes 14 as "14" and 60.5 as "60.5", which matches the texts in the case tables.
    std::snprintf(out, sizeof out, "%g", value);
    return out;
  }

  // Arguments as trace math passes them for one sample: trace symbols on, the fixture's sweep,
  // online access and the given index. Y = 7 and X = 0.5 are fixed, so "y*2" gives 14 and
  // "TR[2]+x" gives 60 + 0.5.
  ParserExtensionArgs Samples(int32_t index) {
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.TraceSymbols = true;
    args.Sweep = sweep;
    args.TraceAccess = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
    args.Index = index;
    args.Y = 7;
    args.X = 0.5;
    return args;
  }
};

TEST_F(ParserProcs, SymbolsGiveTheirValuesOrTheirRefusals) {
  ParserExtensionArgs none;
  InitExtensionArgs_ParserProcs(none);
  ParserExtensionArgs range = none;
  range.RangeMode = true;
  ParserExtensionArgs amplitude = none;
  amplitude.HasAmplitude = true;
  amplitude.Amplitude = 0.25;
  // At index 5 tr[2] is trace 2's last sample, 60. At index -1 the cases expect 0. Index 6 is past
  // the six samples and is refused as an overflow.
  ParserExtensionArgs at5 = Samples(5), before = Samples(-1), beyond = Samples(6);
  const struct {
    const char* text;
    ParserExtensionArgs* args;
    const char* want;
  } cases[] = {
      {"y*2", &at5, "14"},
      {"tr[2]", &at5, "60"},
      {"TR[2]+x", &at5, "60.5"},
      {"tr[2]", &before, "0"},
      {"tr[trace 2]", &at5, "60"},
      {"tr[ Trace 1 ]*i", &at5, "30"},
      {"tr[Nope]", &at5, "Unknown token"},
      {"tr[17]", &at5, "Incorrect function index"},
      {"tr[3]", &at5, "Trace-3 not found"},
      {"tr[1]", &beyond, "Overflow of data index of trace-1"},
      {"tb[1]", &at5, "Buffer-1 not found"},
      {"tb[5]", &at5, "Incorrect function index"},
      {"f[0]", &none, "Incorrect function index"},
      {"f[33]", &none, "Incorrect function index"},
      {"v[1]+v[32]", &none, "3.25"},
      {"v[33]", &none, "Incorrect function index"},
      {"p[1]", &none, "Incorrect function index"},
      {"x", &none, "Unknown token"},
      {"y", &none, "Unknown token"},
      {"x", &range, "X not allowed in range expression"},
      {"ampl*2", &amplitude, "0.5"},
      {"ampl", &none, "Unknown token"},
      {"icon[Amplifier_VHold]", &none, "Incorrect function index"},
  };
  // Example: "tr[ Trace 1 ]*i" at index 5 takes trace 1's sample 6 and multiplies it by the index
  // 5, giving 30.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text, *c.args), c.want) << c.text;
}

// A formula compiled once with the symbols bound, then evaluated as trace
// math does, sample by sample: each value or refusal is the one of the text
// read anew at that sample, and the sample's values are read from the
// arguments themselves.
TEST_F(ParserProcs, BoundSymbolsGiveWhatTheirNamesGive) {
  const struct {
    const char* text;
    bool readsArgs;  // some value is read from the arguments without its name
  } formulas[] = {
      {"y*2-x", true},           {"tr[2]+i", true},        {"TR[2]*tr[1]-Index", true},  {"q+dt/2", true},
      {"tr[ Trace 1 ]*y", true}, {"tr[1+y/7]", true},      {"tr[3]", false},             {"ampl*y", true},
      {"tr[ Trace 2 ]", false},
  };
  // Each formula runs without and then with an amplitude. Without one, "ampl*y" cannot compile,
  // and its compile error is compared with a direct evaluation.
  for (const bool amplitude : {false, true}) {
    for (const auto& [text, readsArgs] : formulas) {
      ParserExtensionArgs args = Samples(0);
      args.HasAmplitude = amplitude;
      args.Amplitude = 0.25;
      // One program object outlives the loop and is reused by every compile. Each evaluation
      // follows its own compile.
      static ParserProgram program;
      double value = 0;
      char error[128] = {};
      int32_t position = 0;
      const StrRef line(text, int32_t(std::strlen(text)));  // with its NUL
      const bool compiled = Compile_ParserProgram(line, program, value, error, position, ParserExtension_ParserProcs,
                                                  &args, Bind_ParserProcs);
      // A refused compile must give the same text as reading the formula directly with the
      // compile-time arguments.
      if (!compiled) {
        EXPECT_EQ(error, Eval(text, args)) << text;
        continue;
      }
      EXPECT_EQ(program.readsData, readsArgs) << text;
      // k runs from before the first sample (-1), through the six samples, to one past the end
      // (6). At k = 2 the arguments are Y = 14, X = 1, Q = 1 and Dt = 0.25.
      for (int32_t k = -1; k <= 6; ++k) {
        args.Index = k;
        args.Y = 7.0 * k;
        args.X = 0.5 * k;
        args.Q = 3.0 - k;
        args.Dt = 0.125 * k;
        std::string got = error;
        if (Evaluate_ParserProgram(program, value, error, &args)) {
          char out[64];
          std::snprintf(out, sizeof out, "%g", value);
          got = out;
        } else {
          got = error;
        }
        // The compiled program must match a fresh read of the text with the same per-sample
        // arguments, for values and refusals alike.
        EXPECT_EQ(got, Eval(text, args)) << text << " at sample " << k << (amplitude ? " with amplitude" : "");
      }
    }
  }
}

TEST_F(ParserProcs, AnalysisResultsAndAmplifierParametersComeFromAbove) {
  Hooks_ParserProcs hooks{};
  // f[n] is expected to pass n unchanged to this hook and to record it in FunctionIndex: f[3]
  // gives 100 + 3 = 103.
  hooks.lastResult = [](int32_t i) { return 100.0 + i; };
  // p[n] is expected to pass n - 1. p[5] asks for 4, which succeeds and gives "4". p[6] asks for
  // 5, which fails and gives the index refusal.
  hooks.amplifierParam = [](int32_t i, double& v) {
    v = i;
    return i == 4;
  };
  InstallHooks_ParserProcs(hooks);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  EXPECT_EQ(Eval("f[3]", args), "103");
  EXPECT_EQ(args.FunctionIndex, 3);
  EXPECT_EQ(Eval("p[5]", args), "4");
  EXPECT_EQ(Eval("p[6]", args), "Incorrect function index");
}

TEST_F(ParserProcs, HelpListsTheSymbolsOfItsContext) {
  // With these flags the help is expected to omit the ampl line.
  WriteHelp_ParserProcs("Trace math", true, false);
  const std::vector<std::string> lines = NotebookLines();
  auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has("Trace math - Operations:"));
  EXPECT_TRUE(has("   icon[icon descriptor], e.g. 'icon[Amplifier_VHold]'"));
  EXPECT_TRUE(has("   tr[i] = the y-value of trace with trace-count i, or given trace-ID"));
  EXPECT_TRUE(has("        i.e. ( y[i] - y[i-1] ) / dx"));
  EXPECT_TRUE(has("   @ as the first character will replace the given label"));
  EXPECT_FALSE(has("   ampl = the given amplitude"));
}

// The tab sits between the leading blanks and the name, and trimming is still expected to remove
// it.
TEST_F(ParserProcs, TrimTakesLeadingBlanksThenTabsAndTrailingBlanks) {
  char text[32] = "  \t\tIpeak  ";
  Trim_ParserProcs(text);
  EXPECT_STREQ(text, "Ipeak");
}

}  // namespace

// A stored trace that no display slot holds is read into a shared temporary
// buffer; a buffer that still holds it is not read again, and a buffer whose
// load failed forgets its trace.
class StoredTraces : public ParserProcs {
 protected:
  static inline std::vector<float> buffer;
  static inline bool haveBuffer = true;
  static inline bool holdsTrace = false;
  static inline int32_t forgotten = 0;

  // Stands in for the temporary-buffer hook. It refuses while haveBuffer is false, and counts a
  // call with a null trace as a request to forget. It reports "same" when a trace is asked for
  // while the buffer already holds one. Only holding is tracked, not which trace is held.
  static bool TempBuffer(TreeNode trace, int32_t, float*& b, int32_t& bytes, bool& same) {
    if (!haveBuffer) return false;
    if (trace == nullptr) ++forgotten;
    b = buffer.data();
    bytes = int32_t(buffer.size() * sizeof(float));
    same = trace != nullptr && holdsTrace;
    holdsTrace = trace != nullptr;
    return true;
  }

  void SetUp() override {
    ParserProcs::SetUp();
    // The -99 fill marks samples that were never loaded.
    buffer.assign(1000, -99.0f);
    haveBuffer = true;
    holdsTrace = false;
    forgotten = 0;
    Hooks_ParserProcs hooks{};
    hooks.tempBuffer = TempBuffer;
    InstallHooks_ParserProcs(hooks);
    // The stored traces are made with NewTrace in their own sweep, not with InMemory, so reading
    // them goes through the offline access and the buffer hook.
    stored = NewSweep(series);
    NewTrace(stored, {0.001f, 0.002f, 0.003f, 0.004f}, 1);
    NewTrace(stored, {0.5f, -0.25f, 0.125f}, 2);
  }

  std::string Read(int32_t count, std::vector<float>* values = nullptr) {
    TreeNode trace = nullptr;
    float* samples = nullptr;
    int32_t points = 0;
    char error[128] = {};
    if (!Offline_TraceCountToDataAdr_ParserProcs(count, stored, trace, samples, points, error)) return error;
    if (values != nullptr) values->assign(samples, samples + points);
    return "";
  }

  TreeNode stored = nullptr;
};

TEST_F(StoredTraces, AStoredTraceIsReadIntoATemporaryBufferOnce) {
  std::vector<float> v;
  ASSERT_EQ(Read(2, &v), "");
  EXPECT_EQ(v, (std::vector<float>{0.5f, -0.25f, 0.125f}));
  // Writing into the buffer shows whether a second read loads the trace again. The read is
  // expected to see the 7.
  buffer[0] = 7.0f;  // still this trace's buffer: nothing is read again
  ASSERT_EQ(Read(2, &v), "");
  EXPECT_EQ(v.front(), 7.0f);
}

TEST_F(StoredTraces, NoBufferOrAFailedLoadSaySoAndTheBufferForgetsTheTrace) {
  // With no buffer, the hook refuses before it records anything, so holdsTrace stays false.
  haveBuffer = false;
  EXPECT_EQ(Read(2), "Out of memory while allocating buffer for trace-2");
  haveBuffer = true;
  TreeNode trace = nullptr;
  ASSERT_TRUE(TraceCountToTrace_Display(stored, 2, trace));
  // Next, the hook hands out the buffer and sets holdsTrace. The load then fails, and a second
  // call with a null trace must clear it and raise forgotten to 1.
  static_cast<PulsedTrace*>(trace)->dataOffset = 1 << 30;  // beyond the file's end
  EXPECT_EQ(Read(2), "Trace-2 failed to load");
  EXPECT_EQ(forgotten, 1);
  EXPECT_FALSE(holdsTrace);
}
