/*
 * Holds one result block per board and selector index in a static pointer table. Slot (0, 0) is
 * fixed to Results0_4, and every other block is made on first use from the heap buffer
 * "YmpResults". A new block copies the HF peak-deviation limits of Results0_4, so limits set by
 * InitAllResults_Y5TestUt reach only blocks made later. Shutdown deletes the buffer and resets the
 * table, since every block except Results0_4 lives in it.
 */
#include "y5test/Y5TestUt.h"

#include <cstring>

#include "base/Buffer.h"
#include "base/TermIO.h"
#include "interface/Y5AD.h"
#include "settings/GLP.h"
#include "settings/TellTaleFile.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"

Y5ResultBlock Results0_4;

static Y5ResultBlock* AllResults_5[kBoards_Y5TestUt][kSelectorIndices_Y5TestUt];
static BufferHandle ResultsBuffer_3 = nullptr;

bool ExecuteTests_Y5TestUt() { return Check_GLP || !Exists_TellTaleFile("YmpTest.Off"); }

static void Zero(Y5ResultBlock& block) { std::memset(static_cast<void*>(&block), 0, sizeof block); }

void InitModule_Y5TestUt() {
  for (auto& board : AllResults_5) {
    for (Y5ResultBlock*& slot : board) slot = nullptr;
  }
  Zero(Results0_4);
  AllResults_5[0][0] = &Results0_4;
  ResultsBuffer_3 = nullptr;
}

void Shutdown_Y5TestUt() {
  BufferHandle buffer = Lookup_Buffer("YmpResults");
  if (buffer != nullptr) Delete_Buffer(buffer);
  InitModule_Y5TestUt();
}

// Returns an existing block at once. A failed lookup, creation or allocation leaves the slot null,
// so the next call tries again.
static Y5ResultBlock* Allocate(int32_t board, int32_t index) {
  Y5ResultBlock*& slot = AllResults_5[board][index];
  if (slot != nullptr) return slot;
  BufferHandle buffer = Lookup_Buffer("YmpResults");
  if (buffer == nullptr) buffer = Create_Buffer("YmpResults", BufferOrganization::Heap);
  void* address = nullptr;
  // A buffer of that name that is not a heap is someone else's.
  if (buffer != nullptr && GetOrganization_Buffer(buffer) == BufferOrganization::Heap) Allocate_Buffer(buffer, static_cast<int32_t>(sizeof(Y5ResultBlock)), address);
  if (address == nullptr) {
    WriteAlertLine_TermIO("allocation error in YmpTest. ");
    return nullptr;
  }
  auto* block = static_cast<Y5ResultBlock*>(address);
  Zero(*block);
  for (int32_t r = 0; r < 3; ++r) {
    block->hf.range[r].maxPeakDeviation = Results0_4.hf.range[r].maxPeakDeviation;
  }
  slot = block;
  return block;
}

Y5ResultBlock* Slot_Y5TestUt(int32_t board, int32_t index) {
  if (board < 0 || board >= kBoards_Y5TestUt || index < 0 || index >= kSelectorIndices_Y5TestUt) return nullptr;
  return AllResults_5[board][index];
}

bool SetResultsPointers_Y5TestUt(int32_t board, int32_t position, Y5MuxResults*& mux, Y5MainResults*& main,
                                 Y5HFResults*& hf) {
  Y5ResultBlock* block = nullptr;
  // An out-of-range board or a failed allocation falls back to Results0_4 and returns FALSE.
  if (board >= 0 && board < kBoards_Y5TestUt) block = Allocate(board, GetSelectorIndex_Y5Select(position));
  const bool ok = block != nullptr;
  if (!ok) block = &Results0_4;
  mux = &block->mux;
  main = &block->main;
  hf = &block->hf;
  return ok;
}

bool InitAllResults_Y5TestUt(double medTolerance, double highTolerance, Y5MuxResults*& mux,
                             Y5MainResults*& main, Y5HFResults*& hf) {
  Results0_4.hf.range[1].maxPeakDeviation = medTolerance;
  Results0_4.hf.range[2].maxPeakDeviation = highTolerance;
  // Cleared so that the next CopyProtocols_Y5TestUt seeds slot (0, 0) as well. Only this block's
  // flag is cleared here; other blocks stay seeded until the module is reset.
  Results0_4.copied = false;
  return SetResultsPointers_Y5TestUt(0, 0, mux, main, hf);
}

void CopyProtocols_Y5TestUt(const Y5MuxResults& mux, const Y5MainResults& main, const Y5HFResults& hf) {
  // At most kBoards_Y5TestUt boards are visited. Positions run 1..MaxSelectors_Y5Base when
  // selectors exist, otherwise position 0 alone; for example, 3 selectors on 2 boards visit six
  // positions.
  const int32_t boards = Y5Boards_Y5Base < kBoards_Y5TestUt ? Y5Boards_Y5Base : kBoards_Y5TestUt;
  const int32_t first = MaxSelectors_Y5Base > 0 ? 1 : 0;
  const int32_t last = MaxSelectors_Y5Base > 0 ? MaxSelectors_Y5Base : 0;
  for (int32_t board = 0; board < boards; ++board) {
    for (int32_t position = first; position <= last; ++position) {
      Y5ResultBlock* block = Allocate(board, GetSelectorIndex_Y5Select(position));
      // Already seeded blocks are skipped, so repeating the call changes nothing.
      if (block == nullptr || block->copied) continue;
      // The source may be this very slot's records.
      if (&block->mux != &mux) block->mux = mux;
      if (&block->main != &main) block->main = main;
      if (&block->hf != &hf) block->hf = hf;
      block->copied = true;
    }
  }
}

std::vector<std::string> ConnectionLines_Y5TestUt(uint8_t amplKind, int32_t boards, int32_t board, bool secondRack) {
  // The second rack shifts DAC numbers by 4 and ADC numbers by 8. For example, Ymp5 with two
  // boards, board 1, in the second rack gives Dac-5 to Test Input, Dac-7 to Stim Input and Adc-14
  // to FILTER-1.
  const int32_t d = secondRack ? 4 : 0;
  const int32_t a = secondRack ? 8 : 0;
  auto dac = [](int32_t n, const char* text) { return "Dac-" + std::to_string(n) + text; };
  auto adc = [](int32_t n, const char* text) { return "Adc-" + std::to_string(n) + text; };
  if (amplKind == static_cast<uint8_t>(Y5AmplKind::Ymp5)) {
    if (boards == 1) {
      return {dac(d, " to Test Input"), dac(d + 1, " to Stim Input"), adc(a, " to V-Monitor"),
              adc(a + 1, " to FILTER-1"), adc(a + 2, " to FILTER-2")};
    }
    return {dac(board + d, " to Test Input"), dac(d + 3, " to Stim Input"), adc(a + 6, " to FILTER-1")};
  }
  // For other kinds, only one to three boards have lines; any other count gets none.
  switch (boards) {
    case 1:
      return {dac(d, " to Ext. Stim. Input CC"), dac(d + 1, " to Ext. Stim. Input VC"), adc(a, " to V-Monitor"),
              adc(a + 1, " to FILTER-1"), adc(a + 2, " to FILTER-2")};
    case 2:
      return {dac(d + 1, " to Ext. Stim. Input CC"), dac(d, " to Ext. Stim. Input VC"), adc(a, " to FILTER-1")};
    case 3:
      return {dac(d, " to Ext. Stim. Input VC"), adc(a, " to FILTER-1")};
    default:
      return {};
  }
}

std::string TestDacSHText_Y5TestUt(bool secondRack) {
  // For example, the second rack gives "Connect: Dac-4 to Adc-8".
  return "Connect: Dac-" + std::to_string(secondRack ? 4 : 0) + " to Adc-" + std::to_string(secondRack ? 8 : 0);
}
