// Reading and writing a ".pro" file of N protocols of 100 events each
// (N = 200 and 400), beside a yardstick that reads the same file line by line
// through the byte-file layer and does nothing else. x_lines is the time over
// the yardstick's (wanted: below 10); ns_per_event must stay flat from 200 to
// 400 protocols. The *Doubled benchmarks time both sizes in turn in one run and
// report x_double, the fastest 400 over the fastest 200 (wanted: at most 2.2);
// the fastest pass is the one least disturbed by other work on the machine.
// BM_ReadShapeDoubled does the same for files of unmatched block ends and of
// deeply nested blocks.
#include "BenchScratch.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtFile.h"

#include "base/IOBytes.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kEvents = 100;

std::string PathFor(int32_t protocols) {
  static const BenchScratch scratch("pro");
  return scratch.File("bench-" + std::to_string(protocols) + ".pro");
}

void Quiet() {
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef) {};
  hooks.writeAlertLine = [](StrRef) {};
  hooks.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(hooks);
  InitModule_ProtTree();
  InitModule_ProtFile();
}

// The text of a pool of N protocols: loops, branches, comments and
// acquisitions. It is read and saved once, so that the events carry the
// payloads their lines give and the file measured is in our writer's form.
std::string PoolText(int32_t protocols) {
  std::string text = "PROTOCOL-FILE " + std::to_string(VersionNumber_ProtTree) + "\n";
  for (int32_t p = 0; p < protocols; ++p) {
    text += "\nPROTOCOL \"Protocol " + std::to_string(p) + "\"\n";
    for (int32_t k = 0; k < kEvents / 10; ++k) {
      text += ";a family of steps from -80 mV to +40 mV\n";
      text += "REPEAT (0s): 5 times\n";
      text += "Series (500ms): avg=4,\"IV\",\"step " + std::to_string(k) + "\"\n";
      text += "IF (0s): Value-1 > 2.000\n";
      text += "Beep (250ms)\n";
      text += "ELSE (0s)\n";
      text += "Wait (0s): abs 2.000s\n";
      text += "END_IF\n";
      text += "END_REPEAT\n";
      text += "ClearKey (1.5ms)\n";
    }
  }
  return text;
}

Tree ReadPool(const std::string& path, TreeNode& root, const char* treeName = "BenchProtocol.VX") {
  Tree tree = DefineTree_ProtFile(StrRef(treeName));
  root = nullptr;
  Read_ProtASCII(StrRef(path), tree, root);
  return tree;
}

void Prepare(int32_t protocols) {
  Quiet();
  const std::string path = PathFor(protocols);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::string text = PoolText(protocols);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  TreeNode root = nullptr;
  Tree tree = ReadPool(path, root);
  Save_ProtASCII(StrRef(path), root);
  Shutdown_Tree(tree);
}

double PlainLines(const std::string& path) {
  const auto start = Clock::now();
  ByteFile file;
  Open_IOBytes(StrRef(path), nullptr, kRead_FileOpenMode, file);
  char line[256];
  int64_t total = 0;
  for (;;) {
    int32_t count = 256;
    if (!ReadLine_IOBytes(file, count, line) && count == 0) break;
    total += count;
  }
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ReadPro(benchmark::State& state) {
  const auto protocols = static_cast<int32_t>(state.range(0));
  Prepare(protocols);
  const std::string path = PathFor(protocols);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Tree tree = DefineTree_ProtFile("BenchRead.VX");
    TreeNode root = nullptr;
    benchmark::DoNotOptimize(Read_ProtASCII(StrRef(path), tree, root));
    Shutdown_Tree(tree);
    ours += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    plain += PlainLines(path);
    state.ResumeTiming();
  }
  state.counters["x_lines"] = ours / plain;
  state.counters["ns_per_event"] = 1e9 * ours / static_cast<double>(state.iterations()) / (protocols * kEvents);
  std::remove(path.c_str());
}

void BM_WritePro(benchmark::State& state) {
  const auto protocols = static_cast<int32_t>(state.range(0));
  Prepare(protocols);
  const std::string path = PathFor(protocols);
  TreeNode root = nullptr;
  Tree tree = ReadPool(path, root);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(Save_ProtASCII(StrRef(path), root));
    ours += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    plain += PlainLines(path);
    state.ResumeTiming();
  }
  Shutdown_Tree(tree);
  state.counters["x_lines"] = ours / plain;
  state.counters["ns_per_event"] = 1e9 * ours / static_cast<double>(state.iterations()) / (protocols * kEvents);
  std::remove(path.c_str());
}

double ReadOnce(const std::string& path) {
  const auto start = Clock::now();
  Tree tree = DefineTree_ProtFile("BenchRead.VX");
  TreeNode root = nullptr;
  benchmark::DoNotOptimize(Read_ProtASCII(StrRef(path), tree, root));
  Shutdown_Tree(tree);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double WriteOnce(const std::string& path, TreeNode root) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(Save_ProtASCII(StrRef(path), root));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ReadProDoubled(benchmark::State& state) {
  Prepare(200);
  Prepare(400);
  double fastest[2] = {1e9, 1e9};
  for (auto _ : state) {
    fastest[0] = std::min(fastest[0], ReadOnce(PathFor(200)));
    fastest[1] = std::min(fastest[1], ReadOnce(PathFor(400)));
  }
  state.counters["x_double"] = fastest[1] / fastest[0];
  std::remove(PathFor(200).c_str());
  std::remove(PathFor(400).c_str());
}

void BM_WriteProDoubled(benchmark::State& state) {
  Prepare(200);
  Prepare(400);
  TreeNode roots[2] = {};
  Tree trees[2] = {ReadPool(PathFor(200), roots[0], "BenchSmall.VX"), ReadPool(PathFor(400), roots[1], "BenchLarge.VX")};
  double fastest[2] = {1e9, 1e9};
  for (auto _ : state) {
    fastest[0] = std::min(fastest[0], WriteOnce(PathFor(200), roots[0]));
    fastest[1] = std::min(fastest[1], WriteOnce(PathFor(400), roots[1]));
  }
  state.counters["x_double"] = fastest[1] / fastest[0];
  Shutdown_Tree(trees[0]);
  Shutdown_Tree(trees[1]);
  std::remove(PathFor(200).c_str());
  std::remove(PathFor(400).c_str());
}

// Files of a hostile or deep structure, `lines` block lines each: END_REPEAT
// lines that close nothing (each a line error), or REPEATs nested as deep as
// the file is long and closed at its end. x_double: the fastest read of 2N
// lines over the fastest of N (wanted: at most 2.2, as reading is linear).
enum class Shape : int64_t { Unmatched = 0, Nested = 1 };

std::string ShapeText(Shape shape, int32_t lines) {
  std::string text = "PROTOCOL-FILE " + std::to_string(VersionNumber_ProtTree) + "\n\nPROTOCOL \"Hostile\"\n";
  if (shape == Shape::Unmatched) {
    for (int32_t i = 0; i < lines; ++i) text += "END_REPEAT\n";
  } else {
    for (int32_t i = 0; i < lines / 2; ++i) text += "REPEAT (0s): 2 times\n";
    for (int32_t i = 0; i < lines / 2; ++i) text += "END_REPEAT\n";
  }
  return text;
}

std::string ShapePath(Shape shape, int32_t lines) {
  static const BenchScratch scratch("pro-shape");
  const std::string path =
      scratch.File("shape-" + std::to_string(static_cast<int64_t>(shape)) + "-" + std::to_string(lines) + ".pro");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::string text = ShapeText(shape, lines);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

void BM_ReadShapeDoubled(benchmark::State& state) {
  Quiet();
  const auto shape = static_cast<Shape>(state.range(0));
  constexpr int32_t kLines = 20000;
  const std::string paths[2] = {ShapePath(shape, kLines), ShapePath(shape, 2 * kLines)};
  double fastest[2] = {1e9, 1e9};
  for (auto _ : state) {
    fastest[0] = std::min(fastest[0], ReadOnce(paths[0]));
    fastest[1] = std::min(fastest[1], ReadOnce(paths[1]));
  }
  state.counters["x_double"] = fastest[1] / fastest[0];
  state.counters["ns_per_line"] = 1e9 * fastest[1] / (2 * kLines);
  for (const std::string& path : paths) std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ReadShapeDoubled)->Arg(static_cast<int64_t>(Shape::Unmatched))->Arg(static_cast<int64_t>(Shape::Nested))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProDoubled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteProDoubled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPro)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePro)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
