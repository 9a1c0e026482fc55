// Small blocks (tree nodes, directory entries) allocated and freed in a heap
// buffer: first fit on the buffer's own free list.
#include "base/Buffer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Allocate a batch of 16-byte blocks, then free them all.
void AllocateFreeBatch(benchmark::State& state) {
  const auto batch = static_cast<std::size_t>(state.range(0));
  InitModule_Buffer();
  BufferHandle heap = Create_Buffer("/Bench", BufferOrganization::Heap);
  std::vector<void*> blocks(batch);
  for (auto _ : state) {
    for (void*& p : blocks) Allocate_Buffer(heap, 16, p);
    for (void*& p : blocks) Deallocate_Buffer(heap, 16, p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(batch) * 2);
  Shutdown_Buffer();
}
BENCHMARK(AllocateFreeBatch)->Arg(1000)->Arg(100000);

// Steady state with a live population: free a random block, allocate one of a
// random small size, so the free list fragments as in a working tree.
void RandomSmallBlocks(benchmark::State& state) {
  const auto live = static_cast<std::size_t>(state.range(0));
  InitModule_Buffer();
  BufferHandle heap = Create_Buffer("/Bench", BufferOrganization::Heap);
  std::mt19937 random(7);
  struct Block {
    void* address;
    int32_t size;
  };
  std::vector<Block> blocks(live);
  for (Block& b : blocks) {
    b.size = static_cast<int32_t>(16 + random() % 49);
    Allocate_Buffer(heap, b.size, b.address);
  }
  for (auto _ : state) {
    Block& b = blocks[random() % live];
    Deallocate_Buffer(heap, b.size, b.address);
    b.size = static_cast<int32_t>(16 + random() % 49);
    Allocate_Buffer(heap, b.size, b.address);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  Shutdown_Buffer();
}
BENCHMARK(RandomSmallBlocks)->Arg(1000)->Arg(10000);

}  // namespace
