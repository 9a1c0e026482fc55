// Reading and writing a ".pro" file of N protocols of 100 events each
// (N = 200 and 400), beside a yardstick that reads the same file line by line
// through the byte-file layer and does nothing else. x_lines is the time over
// the yardstick's (wanted: below 10); ns_per_event must stay flat from 200 to
// 400 protocols (twice the file, at most 2.2 times the time).
#include "protocol/ProtASCII.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"

#include "base/IOBytes.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kEvents = 100;

std::string PathFor(int32_t protocols) {
  return "/tmp/qb-bench-pro-" + std::to_string(getpid()) + "-" + std::to_string(protocols) + ".pro";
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

ProtocolEventRecord& Add(Tree tree, TreeNode protocol, ProtocolEventKind kind, int16_t level, double delay,
                         const char* items) {
  ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
  e.kind = static_cast<uint8_t>(kind);
  EventToString_ProtASCII(e);
  e.level = level;
  e.delay = delay;
  if (kind == ProtocolEventKind::Comment) {
    SetCommentText_ProtItems(e, items);
  } else {
    std::snprintf(reinterpret_cast<char*>(e.payload), sizeof e.payload, "%s", items);
  }
  return e;
}

// A pool of N protocols: loops, branches, comments and acquisitions.
Tree MakePool(int32_t protocols, TreeNode& root) {
  Tree tree = DefineTree_ProtFile("BenchProtocol.VX");
  root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  for (int32_t p = 0; p < protocols; ++p) {
    TreeNode protocol = Create_Tree(tree, root);
    std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Protocol %d", p);
    for (int32_t k = 0; k < kEvents / 10; ++k) {
      Add(tree, protocol, ProtocolEventKind::Comment, 0, 0, "a family of steps from -80 mV to +40 mV");
      Add(tree, protocol, ProtocolEventKind::Repeat, 0, 0, ": 5 times");
      SequencePayload& series = As_ProtPayload<SequencePayload>(Add(tree, protocol, ProtocolEventKind::Series, 1, 0.5, ""));
      std::snprintf(series.SeqName, sizeof series.SeqName, "IV");
      std::snprintf(series.SeqLabel, sizeof series.SeqLabel, "step %d", k);
      series.SeqSetAverages = 1;
      series.SeqAverages = 4;
      Add(tree, protocol, ProtocolEventKind::If, 1, 0, ": Value-1 > 2.000");
      Add(tree, protocol, ProtocolEventKind::Beep, 2, 0.25, "");
      Add(tree, protocol, ProtocolEventKind::Else, 2, 0, "");
      Add(tree, protocol, ProtocolEventKind::Wait, 2, 0, ": abs 2.000s");
      Add(tree, protocol, ProtocolEventKind::EndIf, 2, 0, "");
      Add(tree, protocol, ProtocolEventKind::EndRepeat, 1, 0, "");
      Add(tree, protocol, ProtocolEventKind::ClearKey, 0, 1.5e-3, "");
    }
  }
  return tree;
}

void Prepare(int32_t protocols) {
  Quiet();
  TreeNode root = nullptr;
  Tree tree = MakePool(protocols, root);
  Save_ProtASCII(StrRef(PathFor(protocols)), root);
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
  Tree tree = MakePool(protocols, root);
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

}  // namespace

BENCHMARK(BM_ReadPro)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePro)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
