/*
 * Tests the buffer module through its alert hooks and an injected system allocator. The globals
 * record every alert, choice and system request, so a test can set how far the system refuses
 * memory and how the choice alert answers; SetUp installs them with heap settings of 16000, 3600
 * and 400, and TearDown shuts the module down and installs null hooks. Tests cover path lookup,
 * creation, deletion, renaming, allocation sizes, the heap set-up ladder, and random traffic
 * checking that memory is conserved and zeroed blocks read zero.
 */
#include "base/Buffer.h"
#include "base/UserQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// What the alert seam and the system allocator saw.
std::vector<std::string> alertsShown;
std::vector<std::string> choicesShown;
// 0 makes RecordChoice answer with the alert's default button; any other value is returned as the
// button pressed.
int32_t choiceAnswer = 0;  // 0: the default button
int terminations = 0;
std::vector<int64_t> sizesAsked;
// RefusingNew records every size asked and returns nullptr for any request above this.
int64_t refuseAbove = INT64_MAX;

void RecordAlert(StrRef message) { alertsShown.emplace_back(message.view()); }
int32_t RecordChoice(StrRef message, StrRef, StrRef, StrRef, int32_t defaultButton) {
  choicesShown.emplace_back(message.view());
  return choiceAnswer ? choiceAnswer : defaultButton;
}
void RecordTerminate() { ++terminations; }
void* RefusingNew(int64_t size) {
  sizesAsked.push_back(size);
  return size > refuseAbove ? nullptr : std::malloc(static_cast<std::size_t>(size));
}
void PlainDispose(void* block) { std::free(block); }

class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alertsShown.clear();
    choicesShown.clear();
    sizesAsked.clear();
    choiceAnswer = 0;
    terminations = 0;
    refuseAbove = INT64_MAX;
    DefBufferHeap_Buffer = 16000;
    DefBufferHeapMin_Buffer = 3600;
    DefAllocHeapMin_Buffer = 400;
    InstallAlertHooks_Buffer({RecordAlert, RecordChoice, RecordTerminate});
    InitModule_Buffer();
    // The heap's first system request comes after this, so RefusingNew sees it.
    InstallSystemAllocator_Buffer({RefusingNew, PlainDispose});
  }
  void TearDown() override {
    Shutdown_Buffer();
    InstallSystemAllocator_Buffer({nullptr, nullptr});
    InstallAlertHooks_Buffer({nullptr, nullptr, nullptr});
  }

  // GetSpec_Buffer writes the full path, and nothing for nullptr.
  static std::string FullPath(BufferHandle b) {
    char text[256];
    GetSpec_Buffer(b, text);
    return text;
  }
  struct Size {
    int64_t segmentBytes;
    int32_t segments;
    int64_t freeBytes;
    int32_t freeBlocks;
  };
  static Size SizeOf(BufferHandle b) {
    Size s{};
    GetSize_Buffer(b, s.segmentBytes, s.segments, s.freeBytes, s.freeBlocks);
    return s;
  }
};

TEST_F(BufferTest, PathsResolve) {
  BufferHandle a = Create_Buffer("/A", BufferOrganization::Directory);
  BufferHandle t = Create_Buffer("/A/T", BufferOrganization::Text);
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  ASSERT_TRUE(a && t && h);
  BufferHandle root = Lookup_Buffer("/");
  ASSERT_NE(root, nullptr);
  // Paths are case-sensitive, relative ones start at the default directory (the root here), a
  // trailing slash is taken only after a directory, and an empty name between slashes or a step
  // through a non-directory gives nullptr.
  struct Case {
    const char* path;
    BufferHandle expected;
  } cases[] = {
      {"/", root},     {"", nullptr},       {"/A/", a},        {"/A//T", nullptr}, {"//A", nullptr},
      {"/H/x", nullptr}, {"/A/T", t},       {"A/T", t},        {"/B/x", nullptr},  {"/A/T/", nullptr},
      {"/A/U", nullptr}, {"/a/T", nullptr}, {"H", h},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup_Buffer(StrRef::FromC(c.path)), c.expected) << c.path;

  EXPECT_EQ(FullPath(root), "/");
  EXPECT_EQ(FullPath(h), "/H");
  EXPECT_EQ(FullPath(t), "/A/T");
  EXPECT_EQ(FullPath(nullptr), "");
  // "/A/" names the existing directory, and creating over a directory is refused.
  EXPECT_EQ(Create_Buffer("/A/", BufferOrganization::Heap), nullptr);
}

TEST_F(BufferTest, NamesAreCutTo32Characters) {
  const std::string longName(40, 'N');
  BufferHandle b = Create_Buffer(StrRef::FromC(("/" + longName).c_str()), BufferOrganization::Heap);
  ASSERT_NE(b, nullptr);
  // Names longer than 32 characters are cut, and the cut name finds the buffer.
  EXPECT_EQ(FullPath(b), "/" + longName.substr(0, 32));
  EXPECT_EQ(Lookup_Buffer(StrRef::FromC(("/" + longName.substr(0, 32)).c_str())), b);
}

TEST_F(BufferTest, DefaultDirectoryServesRelativePaths) {
  BufferHandle user = Create_Buffer("/User", BufferOrganization::Directory);
  SetDefaultDirectory_Buffer(user);
  BufferHandle x = Create_Buffer("X", BufferOrganization::Heap);
  EXPECT_EQ(FullPath(x), "/User/X");
  SetDefaultDirectory_Buffer(x);  // not a directory: refused
  EXPECT_EQ(GetDefaultDirectory_Buffer(), user);
  Delete_Buffer(x);
  Delete_Buffer(user);
  EXPECT_EQ(user, nullptr);
  // Deleting the default directory makes the root the default again, and Delete_Buffer sets the
  // handle to nullptr.
  EXPECT_EQ(GetDefaultDirectory_Buffer(), Lookup_Buffer("/"));
}

TEST_F(BufferTest, CreateOverExistingBuffer) {
  BufferHandle t = Create_Buffer("/T", BufferOrganization::Text);
  void* p = nullptr;
  Allocate_Buffer(t, 100, p);
  const uint8_t tag[4] = {1, 2, 3, 4};
  // 3 is the highest index, so 4 bytes are stored and, below, 4 bytes read back.
  SetTagField_Buffer(t, tag, 3);
  SetHeader_Buffer(t, p, 100);
  // Creating over an existing non-directory returns the same handle and resets it: new
  // organisation, no segments, zeroed tag, no header.
  EXPECT_EQ(Create_Buffer("/T", BufferOrganization::Heap), t);
  EXPECT_EQ(GetOrganization_Buffer(t), BufferOrganization::Heap);
  EXPECT_EQ(SizeOf(t).segments, 0);
  uint8_t back[4] = {9, 9, 9, 9};
  GetTagField_Buffer(t, back, 3);
  EXPECT_EQ(std::memcmp(back, "\0\0\0\0", 4), 0);
  BufferOrganization o;
  void* header = p;
  int32_t headerSize = -1;
  GetHeader_Buffer(t, o, header, headerSize);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(headerSize, 0);

  Create_Buffer("/D", BufferOrganization::Directory);
  // An existing directory is never created over, whatever organisation is asked.
  EXPECT_EQ(Create_Buffer("/D", BufferOrganization::Directory), nullptr);
  EXPECT_EQ(Create_Buffer("/D", BufferOrganization::Heap), nullptr);
}

TEST_F(BufferTest, EnterMatchesOrganisation) {
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  // Enter_Buffer gives an existing buffer only when the organisation matches, creates a missing
  // one, and GetOrganization_Buffer reports Heap for nullptr.
  EXPECT_EQ(Enter_Buffer("/H", BufferOrganization::Text), nullptr);
  EXPECT_EQ(Enter_Buffer("/H", BufferOrganization::Heap), h);
  BufferHandle n = Enter_Buffer("/N", BufferOrganization::Text);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(GetOrganization_Buffer(n), BufferOrganization::Text);
  EXPECT_EQ(GetOrganization_Buffer(nullptr), BufferOrganization::Heap);
}

TEST_F(BufferTest, DeleteKeepsDirectoriesWithEntries) {
  BufferHandle d = Create_Buffer("/D", BufferOrganization::Directory);
  BufferHandle x = Create_Buffer("/D/X", BufferOrganization::Heap);
  BufferHandle keep = d;
  // A directory with entries is kept and its handle left as it was; once empty it is deleted.
  Delete_Buffer(d);
  EXPECT_EQ(d, keep);
  EXPECT_EQ(Lookup_Buffer("/D"), d);
  Delete_Buffer(x);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(Lookup_Buffer("/D/X"), nullptr);
  Delete_Buffer(d);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(Lookup_Buffer("/D"), nullptr);
  BufferHandle none = nullptr;
  Delete_Buffer(none);
}

TEST_F(BufferTest, ScanGoesInNameOrderAndManyEntriesGrowTheArray) {
  static std::vector<std::string> seen;
  seen.clear();
  Create_Buffer("/D", BufferOrganization::Directory);
  std::vector<std::string> names;
  // Created in descending order, so an ascending scan shows the entries are kept by name.
  for (int i = 99; i >= 0; --i) {
    names.push_back("E" + std::to_string(1000 + i));
    ASSERT_NE(Create_Buffer(StrRef::FromC(("/D/" + names.back()).c_str()), BufferOrganization::Heap), nullptr);
  }
  // The lambda captures nothing, so its results go through the static vector.
  ScanEntries_Buffer(Lookup_Buffer("/D"), [](BufferHandle e) {
    char name[33];
    GetName_Buffer(e, name);
    seen.emplace_back(name);
  });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(seen, names);
  for (const std::string& n : names) {
    EXPECT_NE(Lookup_Buffer(StrRef::FromC(("/D/" + n).c_str())), nullptr) << n;
  }
}

TEST_F(BufferTest, AllocationUnitsAndSegments) {
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  void* p = nullptr;
  Allocate_Buffer(h, 1, p);
  ASSERT_NE(p, nullptr);
  // One byte takes one 16-byte allocation unit in a first segment of 2048 bytes.
  EXPECT_EQ(SizeOf(h).segmentBytes - SizeOf(h).freeBytes, 16);
  EXPECT_EQ(SizeOf(h).segmentBytes, 2048);

  BufferHandle e = Create_Buffer("/E", BufferOrganization::Heap);
  Allocate_Buffer(e, 3000, p);
  ASSERT_NE(p, nullptr);
  // 3000 bytes round to 3008 and get a single segment of 4096 bytes, twice 2048.
  EXPECT_EQ(SizeOf(e).segmentBytes, 4096);
  EXPECT_EQ(SizeOf(e).segments, 1);

  // A size of 0 and a nullptr buffer both give nullptr.
  Allocate_Buffer(e, 0, p);
  EXPECT_EQ(p, nullptr);
  Allocate_Buffer(nullptr, 16, p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(BufferTest, FreeingMergesNeighbours) {
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  void* blocks[4];
  // Four 512-byte blocks fill the 2048-byte segment exactly, so no free block is left.
  for (void*& b : blocks) Allocate_Buffer(h, 512, b);
  ASSERT_EQ(SizeOf(h).freeBlocks, 0);
  void* a = blocks[0];
  void* b = blocks[1];
  void* c = blocks[2];
  void* d = blocks[3];
  // a and b are neighbours and merge into one free block; d stands alone until c joins all three
  // into one 2048-byte block.
  Deallocate_Buffer(h, 512, a);
  Deallocate_Buffer(h, 512, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(SizeOf(h).freeBlocks, 1);
  Deallocate_Buffer(h, 512, d);
  EXPECT_EQ(SizeOf(h).freeBlocks, 2);
  Deallocate_Buffer(h, 512, c);
  EXPECT_EQ(SizeOf(h).freeBlocks, 1);
  EXPECT_EQ(SizeOf(h).freeBytes, 2048);
}

TEST_F(BufferTest, DoubleFreeIsRefused) {
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  void* a = nullptr;
  void* b = nullptr;
  Allocate_Buffer(h, 64, a);
  Allocate_Buffer(h, 64, b);
  void* again = a;
  Deallocate_Buffer(h, 64, a);
  const Size before = SizeOf(h);
  // The second free of the same address changes nothing, and the next two allocations differ, so
  // the block was not listed free twice.
  Deallocate_Buffer(h, 64, again);
  EXPECT_EQ(SizeOf(h).freeBytes, before.freeBytes);
  void* next = nullptr;
  Allocate_Buffer(h, 64, next);
  void* other = nullptr;
  Allocate_Buffer(h, 64, other);
  EXPECT_NE(next, other);
}

TEST_F(BufferTest, BlockBuffersGetOneBlock) {
  BufferHandle k = Create_Buffer("/K", BufferOrganization::Block);
  void* p = nullptr;
  AllocateBlock_Buffer(k, 3000, p);
  ASSERT_NE(p, nullptr);
  BufferOrganization o;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(k, o, header, size);
  EXPECT_EQ(header, p);
  EXPECT_EQ(size, 3000);  // the size asked for; the memory is whole segments
  int64_t segmentBytes = 0, freeBytes = 0;
  int32_t segments = 0, freeBlocks = 0;
  GetSize_Buffer(k, segmentBytes, segments, freeBytes, freeBlocks);
  EXPECT_EQ(segmentBytes, 4096);
  void* second = nullptr;
  // A block buffer takes one block only, a heap buffer none, and a size of 0 gives nothing.
  AllocateBlock_Buffer(k, 100, second);
  EXPECT_EQ(second, nullptr);
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  AllocateBlock_Buffer(h, 100, second);
  EXPECT_EQ(second, nullptr);
  BufferHandle k2 = Create_Buffer("/K2", BufferOrganization::Block);
  AllocateBlock_Buffer(k2, 0, second);
  EXPECT_EQ(second, nullptr);
}

TEST_F(BufferTest, TagFieldCopiesAtMost128Bytes) {
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  uint8_t big[200];
  for (int i = 0; i < 200; ++i) big[i] = static_cast<uint8_t>(i + 1);
  // 199 is the highest index: 200 bytes are offered but only the first 128 are kept, so back[128]
  // stays 0.
  SetTagField_Buffer(h, big, 199);
  uint8_t back[200] = {};
  GetTagField_Buffer(h, back, 199);
  EXPECT_EQ(std::memcmp(back, big, 128), 0);
  EXPECT_EQ(back[128], 0);
  uint8_t small[2] = {};
  // A highest index of 1 reads two bytes.
  GetTagField_Buffer(h, small, 1);
  EXPECT_EQ(small[0], 1);
  EXPECT_EQ(small[1], 2);
}

TEST_F(BufferTest, SizeRules) {
  // Up to 4 a size rounds to 1, 2 or 4; above 4 to the next multiple of 8, so 9 gives 16 and 17
  // gives 24.
  const int32_t aligned[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {17, 24}};
  for (const auto& c : aligned) EXPECT_EQ(AlignedSize_Buffer(c[0]), c[1]) << c[0];
  // Allocation sizes are whole 16-byte units, 3000 giving 3008; 0 stays 0.
  const int32_t units[][2] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {3000, 3008}};
  for (const auto& c : units) EXPECT_EQ(AllocationSize_Buffer(c[0]), c[1]) << c[0];
}

TEST_F(BufferTest, DefaultHeapIsOneBlockWithoutWarning) {
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  // With the SetUp settings the heap is one system request of 16128000 bytes and no warning
  // choice.
  EXPECT_EQ(total, 16128000);
  EXPECT_EQ(inUse, 0);
  EXPECT_EQ(free, 16128000);
  EXPECT_EQ(sizesAsked, std::vector<int64_t>{16128000});
  EXPECT_TRUE(choicesShown.empty());
}

// The system refuses every block above a limit: the heap steps down 128 KB at
// a time and warns when it ends up below the warning limit.
TEST_F(BufferTest, HeapLadderWhenTheSystemRefuses) {
  // Requests start at 16128000 and drop 131072 each time: 3807232 is met after 94 steps, at or
  // above the 3600 KB (3686400-byte) warning limit; 3807231 gets 3676160 after 95 steps and warns;
  // 600000 gets 530432 after 119 steps; 530431 gets nothing, the last request being 530432, the
  // lowest step not below 400 KB (409600).
  struct Case {
    int64_t limit;
    int64_t obtained;  // 0: nothing obtained
    const char* choice;
  } cases[] = {
      {16000000, 15996928, nullptr},
      {3807232, 3807232, nullptr},
      {3807231, 3676160, "WARNING: only 3.5 Mb of memory could be allocated for the Buffer Heap !"},
      {600000, 530432, "WARNING: only 518.0 kb of memory could be allocated for the Buffer Heap !"},
      {530431, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // Shutdown_Buffer lets the next GetMemoryInfo_Buffer set the heap up again under the new
    // limit.
    Shutdown_Buffer();
    sizesAsked.clear();
    choicesShown.clear();
    alertsShown.clear();
    refuseAbove = c.limit;
    int64_t total = 0, inUse = 0, free = 0;
    GetMemoryInfo_Buffer(total, inUse, free);
    EXPECT_EQ(total, c.obtained);
    ASSERT_FALSE(sizesAsked.empty());
    for (std::size_t i = 0; i < sizesAsked.size(); ++i) {
      EXPECT_EQ(sizesAsked[i], 16128000 - static_cast<int64_t>(i) * 131072);
    }
    if (c.obtained) {
      EXPECT_EQ(sizesAsked.back(), c.obtained);
      EXPECT_TRUE(alertsShown.empty());
    } else {
      EXPECT_EQ(sizesAsked.back(), 530432);
      EXPECT_EQ(alertsShown, std::vector<std::string>{"Heap allocation failed."});
      void* p = nullptr;
      // With no heap, an allocation from the root gives nullptr.
      Allocate_Buffer(Lookup_Buffer("/"), 16, p);
      EXPECT_EQ(p, nullptr);
    }
    if (c.choice) {
      EXPECT_EQ(choicesShown, std::vector<std::string>{c.choice});
    } else {
      EXPECT_TRUE(choicesShown.empty());
    }
  }
  // The default answer to each warning never ends the program.
  EXPECT_EQ(terminations, 0);
}

TEST_F(BufferTest, AbortOnTheSmallHeapWarningEndsTheProgram) {
  // A limit of 1000000 leaves the heap below the 3600 KB warning limit; answer 3 is taken as Abort
  // and calls the terminate hook once.
  refuseAbove = 1000000;
  choiceAnswer = 3;
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  EXPECT_EQ(choicesShown.size(), 1u);
  EXPECT_EQ(terminations, 1);
}

// Without a terminate hook, "Abort" ends the process through the
// end-of-program procedures (which close the data files), not by a signal.
int afterProcRuns = 0;
void AfterProc() {
  ++afterProcRuns;
  std::fprintf(stderr, "end-of-program procedure ran %d\n", afterProcRuns);
}

void AbortOnTheSmallHeapWarning() {
  // No terminate hook, so Abort has to end the process itself; the message after the call must
  // never print.
  InstallAlertHooks_Buffer({RecordAlert, RecordChoice, nullptr});
  InitModule_UserQueue();
  InstallAfterProc_UserQueue(AfterProc);
  refuseAbove = 1000000;
  choiceAnswer = 3;
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  std::fprintf(stderr, "went on after Abort\n");
  std::exit(0);
}

TEST_F(BufferTest, AbortWithoutATerminateHookRunsTheEndOfProgramProcedures) {
  // The threadsafe style runs the statement in a freshly started child, which sets up the module
  // and hooks on its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process must exit with code 1, and stderr must end with the one line from AfterProc, run
  // exactly once.
  EXPECT_EXIT(AbortOnTheSmallHeapWarning(), ::testing::ExitedWithCode(1), "end-of-program procedure ran 1\n$");
}

TEST_F(BufferTest, WarningLimitBelowMinimumEndsTheSetUp) {
  // A heap of 400 KB with a warning limit of 100 below the 400 KB minimum: set-up stops with an
  // alert before any system request.
  DefBufferHeap_Buffer = 400;
  DefBufferHeapMin_Buffer = 100;
  DefAllocHeapMin_Buffer = 400;
  void* p = nullptr;
  Allocate_Buffer(Lookup_Buffer("/"), 16, p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(alertsShown, std::vector<std::string>{"Not enough heap space."});
  EXPECT_TRUE(sizesAsked.empty());
}

TEST_F(BufferTest, HeapGrowsByBlocksOfTwoMegabytes) {
  // A heap of 1 MB less the reserve, which stays above a warning limit of 512 KB.
  DefBufferHeap_Buffer = 1024;
  DefBufferHeapMin_Buffer = 512;
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  void* p = nullptr;
  // 3 MB does not fit the heap of about 1 MB, so one more system request is made, of exactly 3 MB,
  // and the total is both requests.
  Allocate_Buffer(h, 3 * 1048576, p);
  ASSERT_NE(p, nullptr);
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  EXPECT_EQ(sizesAsked.size(), 2u);
  EXPECT_EQ(sizesAsked.back(), 3 * 1048576);
  EXPECT_EQ(total, sizesAsked[0] + 3 * 1048576);
}

TEST_F(BufferTest, RenameIntoAnotherDirectoryKeepsContents) {
  Create_Buffer("/A", BufferOrganization::Directory);
  Create_Buffer("/B", BufferOrganization::Directory);
  BufferHandle x = Create_Buffer("/A/X", BufferOrganization::Heap);
  void* p = nullptr;
  Allocate_Buffer(x, 3000, p);
  std::memset(p, 0x5A, 3000);
  Allocate_Buffer(x, 5000, p);
  const Size before = SizeOf(x);
  // Rename_Buffer returns the handle to use from now on; the test goes on only through moved.
  BufferHandle moved = Rename_Buffer(x, "/B/Y");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Lookup_Buffer("/A/X"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/B/Y"), moved);
  EXPECT_EQ(FullPath(moved), "/B/Y");
  const Size after = SizeOf(moved);
  EXPECT_EQ(after.segmentBytes, before.segmentBytes);
  EXPECT_EQ(after.segments, before.segments);
  EXPECT_EQ(after.freeBytes, before.freeBytes);

  BufferHandle z = Create_Buffer("/B/Z", BufferOrganization::Heap);
  // Renaming onto an existing name returns the same handle and leaves both buffers where they
  // were.
  EXPECT_EQ(Rename_Buffer(moved, "/B/Z"), moved);
  EXPECT_EQ(Lookup_Buffer("/B/Y"), moved);
  EXPECT_EQ(Lookup_Buffer("/B/Z"), z);
  // A missing directory, a nullptr handle and the root cannot be renamed: each gives nullptr.
  EXPECT_EQ(Rename_Buffer(moved, "/C/Q"), nullptr);
  EXPECT_EQ(Rename_Buffer(nullptr, "/Q"), nullptr);
  EXPECT_EQ(Rename_Buffer(Lookup_Buffer("/"), "/Q"), nullptr);

  Delete_Buffer(moved);
  EXPECT_EQ(moved, nullptr);
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  // Directories own segments too, so the heap's use is the segments of the root, /A, /B and z,
  // with nothing left from the deleted buffer.
  EXPECT_EQ(inUse, SizeOf(Lookup_Buffer("/")).segmentBytes + SizeOf(Lookup_Buffer("/A")).segmentBytes +
                       SizeOf(Lookup_Buffer("/B")).segmentBytes + SizeOf(z).segmentBytes);
}

// A renamed directory takes its entries along: they name the new record as
// their parent, so their paths, lookups and deletion keep working.
TEST_F(BufferTest, RenamedDirectoryRelinksItsEntries) {
  Create_Buffer("/Old", BufferOrganization::Directory);
  Create_Buffer("/Other", BufferOrganization::Directory);
  BufferHandle child = Create_Buffer("/Old/Child", BufferOrganization::Heap);
  BufferHandle inner = Create_Buffer("/Old/Sub", BufferOrganization::Directory);
  Create_Buffer("/Old/Sub/Leaf", BufferOrganization::Text);
  SetDefaultDirectory_Buffer(Lookup_Buffer("/Old"));

  BufferHandle renamed = Rename_Buffer(Lookup_Buffer("/Old"), "/Other/New");
  ASSERT_NE(renamed, nullptr);
  // The default directory follows the rename to the new handle.
  EXPECT_EQ(GetDefaultDirectory_Buffer(), renamed);
  EXPECT_EQ(FullPath(child), "/Other/New/Child");
  EXPECT_EQ(FullPath(Lookup_Buffer("/Other/New/Sub/Leaf")), "/Other/New/Sub/Leaf");
  // A relative lookup now goes through the renamed default directory.
  EXPECT_EQ(Lookup_Buffer("Child"), child);
  Delete_Buffer(child);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(Lookup_Buffer("/Other/New/Child"), nullptr);

  // A directory cannot move into itself or below itself.
  EXPECT_EQ(Rename_Buffer(renamed, "/Other/New/Again"), nullptr);
  EXPECT_EQ(Rename_Buffer(renamed, "/Other/New/Sub/Again"), nullptr);
  // The refused moves leave the subdirectory where it was.
  EXPECT_EQ(Lookup_Buffer("/Other/New/Sub"), inner);
}

// GCC says AddressSanitizer is on with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QB_BUFFER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_BUFFER_TEST_ASAN 1
#endif
#endif

#if defined(QB_BUFFER_TEST_ASAN)
// Memory given back to a buffer stays with the program, so the sanitizer
// learns of it only through the buffer's own poisoning.
TEST_F(BufferTest, BlockUsedAfterItWasGivenBackIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BufferHandle h = Create_Buffer("/H", BufferOrganization::Heap);
  void* p = nullptr;
  Allocate_Buffer(h, 256, p);
  auto* bytes = static_cast<volatile uint8_t*>(p);
  bytes[100] = 1;
  Deallocate_Buffer(h, 256, p);
  // Only the death statement runs in the child; the write hits memory the buffer poisoned in
  // Deallocate_Buffer.
  EXPECT_DEATH(bytes[100] = 2, "use-after-poison");
}
#endif

// Random allocation and freeing in several buffers: no block overlaps another,
// and every byte of the heap is either free or in exactly one segment.
TEST_F(BufferTest, RandomTrafficConservesMemory) {
  constexpr int kBuffers = 4;
  BufferHandle buffers[kBuffers];
  auto path = [](int i) { return "/R" + std::to_string(i); };
  for (int i = 0; i < kBuffers; ++i) buffers[i] = Create_Buffer(StrRef::FromC(path(i).c_str()), BufferOrganization::Heap);
  struct Live {
    uint8_t* address;
    int32_t size;
    uint8_t fill;
  };
  std::vector<Live> live[kBuffers];
  int64_t liveBytes[kBuffers] = {};
  std::mt19937 random(12345);

  // Checks that each buffer's segment bytes are its free bytes plus its live allocation units,
  // that the heap's use is the segment bytes of the root and the four buffers, and that total is
  // use plus free.
  auto check = [&] {
    int64_t total = 0, inUse = 0, free = 0;
    GetMemoryInfo_Buffer(total, inUse, free);
    int64_t segments = SizeOf(Lookup_Buffer("/")).segmentBytes;
    for (int i = 0; i < kBuffers; ++i) {
      const Size s = SizeOf(buffers[i]);
      ASSERT_EQ(s.segmentBytes, s.freeBytes + liveBytes[i]) << i;
      segments += s.segmentBytes;
    }
    ASSERT_EQ(inUse, segments);
    ASSERT_EQ(total, inUse + free);
  };
  auto release = [&](int b, std::size_t k) {
    Live item = live[b][k];
    // Every byte still holding its fill shows no other block overlapped this one.
    for (int32_t j = 0; j < item.size; ++j) ASSERT_EQ(item.address[j], item.fill);
    void* p = item.address;
    Deallocate_Buffer(buffers[b], item.size, p);
    // Counted in allocation units, as the buffer holds them.
    liveBytes[b] -= AllocationSize_Buffer(item.size);
    live[b][k] = live[b].back();
    live[b].pop_back();
  };

  for (int op = 0; op < 1000000; ++op) {
    const int b = static_cast<int>(random() % kBuffers);
    // Every 200000 operations one buffer is deleted whole and made again empty.
    if (op % 200000 == 199999) {
      // Deleting a buffer gives all its memory back at once.
      live[b].clear();
      liveBytes[b] = 0;
      Delete_Buffer(buffers[b]);
      buffers[b] = Create_Buffer(StrRef::FromC(path(b).c_str()), BufferOrganization::Heap);
      ASSERT_NE(buffers[b], nullptr);
      continue;
    }
    if (live[b].size() < 150 && random() % 2 == 0) {
      // One request in 50 is 2000 to 7999 bytes, the rest 1 to 200.
      const int32_t size = random() % 50 == 0 ? static_cast<int32_t>(2000 + random() % 6000)
                                              : static_cast<int32_t>(1 + random() % 200);
      void* p = nullptr;
      Allocate_Buffer(buffers[b], size, p);
      ASSERT_NE(p, nullptr);
      // The low byte of the operation number, so neighbouring blocks mostly differ.
      const auto fill = static_cast<uint8_t>(op);
      std::memset(p, fill, static_cast<std::size_t>(size));
      live[b].push_back({static_cast<uint8_t*>(p), size, fill});
      liveBytes[b] += AllocationSize_Buffer(size);
    } else if (!live[b].empty()) {
      release(b, random() % live[b].size());
    }
    if (op % 50000 == 0) check();
  }
  check();
  for (int b = 0; b < kBuffers; ++b) {
    while (!live[b].empty()) release(b, live[b].size() - 1);
  }
  check();
  // With every live block freed each buffer must be wholly free, and once they are deleted only
  // the root's segments stay in use.
  for (int b = 0; b < kBuffers; ++b) {
    const Size s = SizeOf(buffers[b]);
    EXPECT_EQ(s.freeBytes, s.segmentBytes);
    Delete_Buffer(buffers[b]);
  }
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  EXPECT_EQ(inUse, SizeOf(Lookup_Buffer("/")).segmentBytes);
}

}  // namespace

// Fills new system memory with 0xCD, so any zero a zeroed block reads must come from the buffer
// module.
void* DirtyNew(int64_t size) {
  void* block = std::malloc(static_cast<std::size_t>(size));
  if (block) std::memset(block, 0xCD, static_cast<std::size_t>(size));
  return block;
}

// A zeroed block reads zero wherever the heap's memory was before: used and
// given back, the lists' own bookkeeping, a buffer deleted whole, fresh parts
// of the heap, and blocks the system added later.
TEST_F(BufferTest, ZeroedBlocksReadZeroWhateverTheHeapHeldBefore) {
  // Two passes, with the default system allocator and with DirtyNew; each starts from a shut-down
  // module with a heap of 1024 KB.
  for (const bool systemZeroes : {true, false}) {
    Shutdown_Buffer();
    InstallSystemAllocator_Buffer(systemZeroes ? SystemAllocator_Buffer{nullptr, nullptr}
                                               : SystemAllocator_Buffer{DirtyNew, PlainDispose});
    DefBufferHeap_Buffer = 1024;  // small: the traffic below adds system blocks
    DefBufferHeapMin_Buffer = 512;
    constexpr int kBuffers = 3;
    BufferHandle buffers[kBuffers];
    auto path = [](int i) { return "/Z" + std::to_string(i); };
    for (int i = 0; i < kBuffers; ++i) {
      buffers[i] = Create_Buffer(StrRef::FromC(path(i).c_str()), BufferOrganization::Heap);
    }
    struct Live {
      void* address;
      int32_t size;
    };
    std::vector<Live> live[kBuffers];
    std::mt19937 random(777);
    for (int op = 0; op < 6000; ++op) {
      const int b = static_cast<int>(random() % kBuffers);
      if (op % 1500 == 1499) {
        // The list is dropped because Delete_Buffer gives all those blocks back at once.
        live[b].clear();
        Delete_Buffer(buffers[b]);
        buffers[b] = Create_Buffer(StrRef::FromC(path(b).c_str()), BufferOrganization::Heap);
        continue;
      }
      if (live[b].size() < 40 && random() % 3 != 0) {
        // One request in 8 is 2000 to 401999 bytes, large enough to need system blocks beyond the
        // small heap.
        const int32_t size = random() % 8 == 0 ? static_cast<int32_t>(2000 + random() % 400000)
                                               : static_cast<int32_t>(1 + random() % 3000);
        void* p = nullptr;
        const bool zeroed = random() % 2 == 0;
        if (zeroed) AllocateZeroed_Buffer(buffers[b], size, p); else Allocate_Buffer(buffers[b], size, p);
        ASSERT_NE(p, nullptr);
        if (zeroed) {
          const auto* bytes = static_cast<const uint8_t*>(p);
          const auto firstSet = std::find_if(bytes, bytes + size, [](uint8_t x) { return x != 0; });
          ASSERT_EQ(firstSet, bytes + size) << "byte " << (firstSet - bytes) << " of " << size << ", op " << op
                                            << (systemZeroes ? "" : ", dirty system blocks");
        }
        // Every block is filled with 0x5A afterwards, so memory that comes back later is never
        // zero by chance.
        std::memset(p, 0x5A, static_cast<std::size_t>(size));
        live[b].push_back({p, size});
      } else if (!live[b].empty()) {
        const std::size_t k = random() % live[b].size();
        Deallocate_Buffer(buffers[b], live[b][k].size, live[b][k].address);
        live[b][k] = live[b].back();
        live[b].pop_back();
      }
    }
  }
}
