/*
 * Manages named buffers arranged in a tree of directories, each buffer drawing its memory from one
 * process-wide heap. The heap is a set of large system blocks: the first is taken on first demand,
 * and more are added when no free area fits. The heap hands out segments in multiples of 2048
 * bytes, which each buffer splits through its own address-ordered, first-fit free list in 16-byte
 * units. A buffer's record and segment descriptors live in its parent directory's memory.
 * Directories keep sorted child handles that paths are resolved through.
 */
#include "base/Buffer.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/UserQueue.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sanitizer/asan_interface.h>
#include <vector>

// Free areas carry their own list node in their first 16 bytes, which is why
// every size is raised to the 16-byte allocation unit.
struct FreeNode {
  // These fields sit inside free areas: next is the next free area at a higher address, and size
  // is this area's length in bytes, node included.
  FreeNode* next;
  int64_t size;
};
static_assert(sizeof(FreeNode) <= 16);

// One contiguous range a buffer took from the heap; a new range that ends where an existing one
// starts extends it downward instead of getting its own descriptor.
struct Segment {
  Segment* next;
  uint8_t* start;
  int64_t size;
};

// Stored in the directory's own memory. Its entries are sorted by name; count slots of capacity
// are used, and capacity grows by 32.
struct DirectoryHeader {
  BufferHandle* entries;
  int32_t capacity;
  int32_t count;
};

struct BufferRecord {
  char name[32];  // full names carry no NUL
  // Caller-defined bytes, copied in and out by the tag-field procedures and zeroed when a buffer
  // is emptied.
  uint8_t tag[128];
  BufferRecord* parent;
  // For a directory this points at its DirectoryHeader, and for a Block buffer at its block; both
  // lie in the buffer's own segments.
  void* header;
  int32_t headerSize;
  BufferOrganization organization;
  Segment* segments;  // by descending start address
  FreeNode* freeList;  // by ascending address
};

// Sizes in kilobytes, which SetUpHeap multiplies by 1024: the heap wanted, the size below which
// the user is warned, and the least size accepted.
int32_t DefBufferHeap_Buffer = 16000;
int32_t DefBufferHeapMin_Buffer = 3600;
int32_t DefAllocHeapMin_Buffer = 400;

namespace {

constexpr int64_t kUnit = 16;
constexpr int64_t kSegmentUnit = 2048;
// Bytes taken off the wanted heap size when what remains still reaches the warning size.
constexpr int64_t kHeapReserve = 256000;
// After each refusal, the first heap request shrinks by this step.
constexpr int64_t kLadderStep = 131072;
// Least size of every later system block, and the step by which its request shrinks after a
// refusal.
constexpr int64_t kExtraBlock = 2097152;
constexpr int32_t kEntryStep = 32;

// Bytes of a block from untouched on were never handed out, so they still
// read zero when the system gave the block zeroed; the free-list node at
// untouched itself is the exception.
struct SystemBlock {
  void* address;
  int64_t size;
  uint8_t* untouched;
};

// Root of the tree; its parent is itself, and it appears in no directory's entries.
BufferRecord root;
BufferHandle defaultDirectory = &root;
// Free areas of all system blocks, by address. TakeFromHeap and GetMemoryInfo_Buffer call
// SetUpHeap whenever this list is null, which is also the case when every heap byte has been
// handed out.
FreeNode* heapFree = nullptr;
std::vector<SystemBlock> systemBlocks;
// Sum of the sizes of all system blocks, reported by GetMemoryInfo_Buffer.
int64_t heapTotal = 0;

// calloc of a large block maps fresh pages without writing them: the heap
// costs resident memory only where it is used, and fresh parts read zero.
void* DefaultNewPtr(int64_t size) { return size > 0 ? std::calloc(1, static_cast<std::size_t>(size)) : nullptr; }
void DefaultDisposePtr(void* block) { std::free(block); }
SystemAllocator_Buffer allocator{DefaultNewPtr, DefaultDisposePtr};
// Only the default allocator counts as zeroing, and AddSystemBlock and AllocateZeroed_Buffer both
// depend on this flag.
bool allocatorZeroes = true;

// Only prints the message; the callers then return failure themselves.
void DefaultAlertAndExit(StrRef message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.length()), message.chars);
}
// Prints the message and answers with the default button, so a run without hooks takes the default
// path every time.
int32_t DefaultChoice(StrRef message, StrRef, StrRef, StrRef, int32_t defaultButton) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.length()), message.chars);
  return defaultButton;
}
// The user chose to stop: the end-of-program procedures still run, so that
// open data files are closed and stored, before the process ends.
[[noreturn]] void DefaultTerminate() {
  ExecuteAfterStack_UserQueue();
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}
AlertHooks_Buffer alerts{DefaultAlertAndExit, DefaultChoice, DefaultTerminate};

// An end-of-program procedure that runs into the same alert again must not
// start the ending a second time: the process then ends at once.
void Terminate() {
  static bool terminating = false;
  if (terminating) {
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  terminating = true;
  alerts.terminate();
  // Cleared in case terminate returns, so a later alert can start the ending again.
  terminating = false;
}

// Rounds up to a multiple of unit: RoundUp(100, 16) is 112 and RoundUp(3008, 2048) is 4096.
int64_t RoundUp(int64_t size, int64_t unit) { return (size + unit - 1) / unit * unit; }
uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// A consistency check failed: the user may go on (the caller then fails and
// changes nothing) or stop the program.
void FatalAlert(const char* message) {
  // The default hooks return the default button 3, so with them a failed check ends the program;
  // any other answer returns to the caller.
  const int32_t button = alerts.choice(StrRef::FromC(message), StrRef(""), StrRef("Continue"), StrRef("BREAK"), 3);
  if (button == 3) Terminate();
}

// --- address-ordered free lists, shared by the heap and every buffer ---------

// Under AddressSanitizer free memory is poisoned, all but the list node at the
// front of each free area, so that a block used after it was given back is
// caught even though the system never sees it freed. Without it both are
// no-ops.
void Poison(uint8_t* p, int64_t n) { ASAN_POISON_MEMORY_REGION(p, static_cast<std::size_t>(n)); }
void Unpoison(uint8_t* p, int64_t n) { ASAN_UNPOISON_MEMORY_REGION(p, static_cast<std::size_t>(n)); }

// Refuses an area that overlaps a free one (a double free) instead of
// corrupting the list.
bool InsertFree(FreeNode*& head, uint8_t* address, int64_t size) {
  // Stops at the first free area at or after address; previous is the last area before it.
  FreeNode* previous = nullptr;
  FreeNode* next = head;
  while (next && Bytes(next) < address) {
    previous = next;
    next = next->next;
  }
  // If either neighbour overlaps the new area, part of that area is already free.
  if (previous && Bytes(previous) + previous->size > address) return false;
  if (next && address + size > Bytes(next)) return false;
  FreeNode* node;
  // If the new area touches the end of the area before it, that area grows and no new node is
  // written.
  if (previous && Bytes(previous) + previous->size == address) {
    previous->size += size;
    node = previous;
    Poison(address, size);
  } else {
    // The node's own bytes are made readable first, while the rest of the area stays poisoned.
    Unpoison(address, sizeof(FreeNode));
    node = reinterpret_cast<FreeNode*>(address);
    node->size = size;
    node->next = next;
    if (previous) previous->next = node; else head = node;
    Poison(address + sizeof(FreeNode), size - static_cast<int64_t>(sizeof(FreeNode)));
  }
  // Merging with the following area as well can join three areas into one; the absorbed node
  // becomes interior and is poisoned again.
  if (next && Bytes(node) + node->size == Bytes(next)) {
    node->size += next->size;
    node->next = next->next;
    Poison(Bytes(next), sizeof(FreeNode));
  }
  return true;
}

// Takes the lowest-addressed area of at least size bytes. Sizes come in 16-byte units, so a split
// leaves room for a node in the remainder.
uint8_t* FirstFit(FreeNode*& head, int64_t size) {
  FreeNode** link = &head;
  while (*link && (*link)->size < size) link = &(*link)->next;
  FreeNode* found = *link;
  if (!found) return nullptr;
  // An exact fit unlinks the area; otherwise the bytes after the taken part become a node that
  // takes the old node's place in the list.
  if (found->size == size) {
    *link = found->next;
  } else {
    Unpoison(Bytes(found) + size, sizeof(FreeNode));
    auto* rest = reinterpret_cast<FreeNode*>(Bytes(found) + size);
    rest->size = found->size - size;
    rest->next = found->next;
    *link = rest;
  }
  Unpoison(Bytes(found), size);
  return Bytes(found);
}

// 0 done, 1 no free area holds the start, 2 the range runs past its free area.
int32_t RemoveRange(FreeNode*& head, uint8_t* address, int64_t size) {
  FreeNode** link = &head;
  while (*link && Bytes(*link) + (*link)->size <= address) link = &(*link)->next;
  FreeNode* area = *link;
  if (!area || Bytes(area) > address) return 1;
  uint8_t* areaEnd = Bytes(area) + area->size;
  if (address + size > areaEnd) return 2;
  FreeNode* after = area->next;
  // Bytes after the range stay free as a new node, and bytes before it keep the old node,
  // shortened. For example, removing the middle 2048 bytes of a 6144-byte area leaves two
  // 2048-byte areas.
  if (address + size < areaEnd) {
    Unpoison(address + size, sizeof(FreeNode));
    auto* tail = reinterpret_cast<FreeNode*>(address + size);
    tail->size = areaEnd - (address + size);
    tail->next = after;
    after = tail;
  }
  if (Bytes(area) < address) {
    area->size = address - Bytes(area);
    area->next = after;
  } else {
    *link = after;
  }
  Unpoison(address, size);
  return 0;
}

// --- the heap of system blocks -----------------------------------------------

void AddSystemBlock(void* block, int64_t size) {
  // Without a zeroing allocator the untouched mark starts at the block's end, so no byte of the
  // block is treated as already zero.
  systemBlocks.push_back({block, size, Bytes(block) + (allocatorZeroes ? 0 : size)});
  heapTotal += size;
  InsertFree(heapFree, Bytes(block), size);
}

void WarnSmallHeap(int64_t size) {
  char number[40] = "";
  // Sizes above 1 Mb are reported in megabytes, and smaller ones in kilobytes.
  const bool megabytes = size > 1048576;
  Fixed_Decode(static_cast<double>(size) / (megabytes ? 1048576.0 : 1024.0), number, 8, 1);
  TrimLeading_Strings(number, ' ');
  char message[128] = "WARNING: only ";
  Concat_Strings(message, number);
  Concat_Strings(message, megabytes ? StrRef(" Mb") : StrRef(" kb"));
  Concat_Strings(message, " of memory could be allocated for the Buffer Heap !");
  // When terminate returns (a test), the heap keeps the block.
  if (alerts.choice(StrRef(message), StrRef(""), StrRef("Continue"), StrRef("Abort"), 2) == 3) Terminate();
}

// Takes the large block the heap starts from, stepping down while the system
// refuses.
bool SetUpHeap() {
  int64_t wanted = static_cast<int64_t>(DefBufferHeap_Buffer) * 1024;
  const int64_t warning = static_cast<int64_t>(DefBufferHeapMin_Buffer) * 1024;
  const int64_t minimum = static_cast<int64_t>(DefAllocHeapMin_Buffer) * 1024;
  const int64_t reduced = wanted > kHeapReserve ? wanted - kHeapReserve : 0;
  if (wanted < minimum) wanted = minimum;
  // Leaves kHeapReserve bytes to the system only if what remains still reaches the warning size.
  // With the defaults, 16,384,000 bytes become 16,128,000.
  if (reduced < wanted && reduced >= warning) wanted = reduced;
  // Reached only when the reserve brought the size below the minimum.
  if (wanted < minimum) {
    alerts.alertAndExit(StrRef("Not enough heap space."));
    return false;
  }
  void* block = nullptr;
  // Each refusal asks for 131,072 bytes less, and the loop stops once the request would fall below
  // the minimum (409,600 bytes with the defaults).
  while (wanted >= minimum && wanted > 0) {
    block = allocator.newPtr(wanted);
    if (block) break;
    wanted -= kLadderStep;
  }
  if (!block) {
    alerts.alertAndExit(StrRef("Heap allocation failed."));
    return false;
  }
  if (wanted < warning) WarnSmallHeap(wanted);
  AddSystemBlock(block, wanted);
  return true;
}

SystemBlock* BlockHolding(const uint8_t* p) {
  for (SystemBlock& block : systemBlocks) {
    if (p >= Bytes(block.address) && p < Bytes(block.address) + block.size) return &block;
  }
  return nullptr;
}

// Moves the holding block's untouched mark past the handed-out bytes; a null p passes through
// unchanged.
uint8_t* HandOut(uint8_t* p, int64_t size) {
  if (SystemBlock* block = p ? BlockHolding(p) : nullptr) block->untouched = std::max(block->untouched, p + size);
  return p;
}

uint8_t* TakeFromHeap(int64_t size) {
  if (!heapFree && !SetUpHeap()) return nullptr;
  if (uint8_t* p = FirstFit(heapFree, size)) return HandOut(p, size);
  // When no area fits, adds a system block of 2 Mb, or of the request size if that is larger,
  // asking for 2 Mb less after each refusal until the request drops below 2 Mb. The second
  // FirstFit returns null if still nothing fits.
  int64_t extra = std::max(kExtraBlock, size);
  while (extra >= kExtraBlock) {
    if (void* block = allocator.newPtr(extra)) {
      AddSystemBlock(block, extra);
      break;
    }
    extra -= kExtraBlock;
  }
  return HandOut(FirstFit(heapFree, size), size);
}

void GiveToHeap(uint8_t* address, int64_t size) { InsertFree(heapFree, address, size); }

// --- memory of one buffer ----------------------------------------------------

BufferHandle DescriptorOwner(BufferHandle buffer) { return buffer == &root ? &root : buffer->parent; }

uint8_t* AllocateIn(BufferHandle buffer, int64_t size);

// size must be the size that was allocated; it is rounded the same way, so the whole area goes
// back.
void DeallocateIn(BufferHandle buffer, void* address, int64_t size) {
  InsertFree(buffer->freeList, Bytes(address), RoundUp(size, kUnit));
}

// A new segment just below an existing one only lowers that segment's start. Otherwise a
// descriptor is allocated in the owner and linked in so the list keeps descending start order.
bool RecordSegment(BufferHandle buffer, uint8_t* start, int64_t size) {
  for (Segment* s = buffer->segments; s; s = s->next) {
    if (s->start == start + size) {
      s->start = start;
      s->size += size;
      return true;
    }
  }
  // This allocation may take a segment for the owner itself, entering AllocateIn again.
  auto* descriptor = reinterpret_cast<Segment*>(AllocateIn(DescriptorOwner(buffer), sizeof(Segment)));
  if (!descriptor) return false;
  descriptor->start = start;
  descriptor->size = size;
  Segment** link = &buffer->segments;
  while (*link && (*link)->start > start) link = &(*link)->next;
  descriptor->next = *link;
  *link = descriptor;
  return true;
}

// Retries the free list after each new segment. A 100-byte request becomes 112 bytes and pulls a
// 2048-byte segment; a 3000-byte request becomes 3008 and pulls a 4096-byte segment.
uint8_t* AllocateIn(BufferHandle buffer, int64_t size) {
  size = RoundUp(size, kUnit);
  for (;;) {
    if (uint8_t* p = FirstFit(buffer->freeList, size)) return p;
    const int64_t segmentSize = std::max(kSegmentUnit, RoundUp(size, kSegmentUnit));
    uint8_t* segment = TakeFromHeap(segmentSize);
    if (!segment) return nullptr;
    InsertFree(buffer->freeList, segment, segmentSize);
    // A segment without a descriptor could never be released, so it is cut back out of the free
    // list, where it may have merged with its neighbours, and returned to the heap.
    if (!RecordSegment(buffer, segment, segmentSize)) {
      const int32_t fault = RemoveRange(buffer->freeList, segment, segmentSize);
      if (fault != 0) {
        FatalAlert(fault == 1 ? "Fatal error 1 in 'Buffer.RemoveFree'!" : "Fatal error 2 in 'Buffer.RemoveFree'!");
        return nullptr;
      }
      GiveToHeap(segment, segmentSize);
      return nullptr;
    }
  }
}

void ReleaseSegments(BufferHandle buffer) {
  BufferHandle owner = DescriptorOwner(buffer);
  // The free list is dropped afterwards rather than walked, because its nodes lived inside the
  // segments given back here.
  Segment* s = buffer->segments;
  while (s) {
    Segment* next = s->next;
    GiveToHeap(s->start, s->size);
    DeallocateIn(owner, s, sizeof(Segment));
    s = next;
  }
  buffer->segments = nullptr;
  buffer->freeList = nullptr;
}

void EmptyBuffer(BufferHandle buffer) {
  // header pointed into the released memory, so it is cleared; name, parent and organization are
  // kept.
  ReleaseSegments(buffer);
  buffer->header = nullptr;
  buffer->headerSize = 0;
  std::memset(buffer->tag, 0, sizeof buffer->tag);
}

// --- directories ---------------------------------------------------------------

DirectoryHeader* Directory(BufferHandle d) { return static_cast<DirectoryHeader*>(d->header); }

bool IsDirectory(BufferHandle b) { return b->organization == BufferOrganization::Directory; }

int32_t EntryCount(BufferHandle d) { return Directory(d) ? Directory(d)->count : 0; }

// Created on the first insertion with room for 32 entries; if the entry array cannot be allocated,
// the header is freed again.
bool EnsureDirectoryHeader(BufferHandle d) {
  if (d->header) return true;
  auto* header = reinterpret_cast<DirectoryHeader*>(AllocateIn(d, sizeof(DirectoryHeader)));
  if (!header) return false;
  auto* entries = reinterpret_cast<BufferHandle*>(AllocateIn(d, kEntryStep * sizeof(BufferHandle)));
  if (!entries) {
    DeallocateIn(d, header, sizeof(DirectoryHeader));
    return false;
  }
  *header = {entries, kEntryStep, 0};
  d->header = header;
  d->headerSize = sizeof(DirectoryHeader);
  return true;
}

// Binary search; found tells whether the result is the entry or only where it
// would go.
int32_t SearchEntry(BufferHandle d, StrRef name, bool& found) {
  found = false;
  const DirectoryHeader* h = Directory(d);
  int32_t low = 0;
  int32_t high = h ? h->count : 0;
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    // Names are compared as 32-character arrays, so a full name without a NUL still ends at its
    // last character. The result lies in 0..count.
    const int32_t c = Compare_Strings(StrRef(h->entries[mid]->name), name);
    if (c == 0) {
      found = true;
      return mid;
    }
    if (c < 0) low = mid + 1; else high = mid;
  }
  return low;
}

bool InsertEntry(BufferHandle d, int32_t position, BufferHandle entry) {
  DirectoryHeader* h = Directory(d);
  // A full array is replaced by one 32 slots larger, copied around a gap at position; otherwise
  // the entries from position on move up one slot.
  if (h->count == h->capacity) {
    const int32_t capacity = h->capacity + kEntryStep;
    auto* grown = reinterpret_cast<BufferHandle*>(AllocateIn(d, int64_t{capacity} * sizeof(BufferHandle)));
    if (!grown) return false;
    std::copy(h->entries, h->entries + position, grown);
    std::copy(h->entries + position, h->entries + h->count, grown + position + 1);
    DeallocateIn(d, h->entries, int64_t{h->capacity} * sizeof(BufferHandle));
    h->entries = grown;
    h->capacity = capacity;
  } else {
    std::copy_backward(h->entries + position, h->entries + h->count, h->entries + h->count + 1);
  }
  h->entries[position] = entry;
  ++h->count;
  return true;
}

int32_t IndexOfEntry(BufferHandle d, BufferHandle entry) {
  const DirectoryHeader* h = Directory(d);
  if (!h) return -1;
  for (int32_t i = 0; i < h->count; ++i) {
    if (h->entries[i] == entry) return i;
  }
  return -1;
}

bool EntryPresent(BufferHandle d, BufferHandle entry) {
  // A record that is missing from its parent's entries fails the consistency check.
  if (IndexOfEntry(d, entry) >= 0) return true;
  FatalAlert("Fatal error in 'Buffer.RemoveEntry'!");
  return false;
}

void RemoveEntryAt(BufferHandle d, int32_t index) {
  DirectoryHeader* h = Directory(d);
  std::copy(h->entries + index + 1, h->entries + h->count, h->entries + index);
  --h->count;
}

// --- paths ---------------------------------------------------------------------

struct ResolvedPath {
  BufferHandle directory = nullptr;
  // Room for 32 name characters and a NUL.
  char last[33] = "";
};

// Zero-fills first, so shorter names end in a NUL; longer names are cut to 32 characters.
void CopyName(char (&dst)[32], StrRef src) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, src.chars, static_cast<std::size_t>(std::min<int32_t>(src.length(), 32)));
}

// A leading '/' starts at the root, otherwise at the default directory, and every component before
// the last slash must name an existing directory. For "/a/b/c" the directory is b and last is "c";
// for "a/" last is empty; "a//b" fails on the empty component.
bool Resolve(StrRef path, ResolvedPath& out) {
  const std::string_view text = path.view();
  if (text.empty()) return false;
  BufferHandle directory = defaultDirectory;
  std::size_t at = 0;
  if (text[0] == '/') {
    directory = &root;
    at = 1;
  }
  for (;;) {
    const std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) break;
    const std::string_view component = text.substr(at, slash - at);
    if (component.empty() || EntryCount(directory) == 0) return false;
    bool found = false;
    const int32_t i = SearchEntry(directory, component, found);
    if (!found || !IsDirectory(Directory(directory)->entries[i])) return false;
    directory = Directory(directory)->entries[i];
    at = slash + 1;
  }
  const std::string_view last = text.substr(at, 32);
  std::memcpy(out.last, last.data(), last.size());
  out.last[last.size()] = '\0';
  out.directory = directory;
  return true;
}

// True when outer is inner or one of its ancestors; the root contains every buffer.
bool IsWithin(BufferHandle inner, BufferHandle outer) {
  for (BufferHandle b = inner; b != &root; b = b->parent) {
    if (b == outer) return true;
  }
  return outer == &root;
}

void SetUpRecord(BufferHandle b, StrRef name, BufferHandle parent, BufferOrganization organization) {
  std::memset(b, 0, sizeof *b);
  CopyName(b->name, name);
  b->parent = parent;
  b->organization = organization;
}

// Dropping heapFree makes the next allocation set up a new heap; both callers dispose of the
// system blocks before this runs.
void ResetRoot() {
  std::memset(&root, 0, sizeof root);
  root.parent = &root;
  root.organization = BufferOrganization::Directory;
  defaultDirectory = &root;
  heapFree = nullptr;
}

}  // namespace

void InitModule_Buffer() {
  if (!systemBlocks.empty()) Shutdown_Buffer();
  ResetRoot();
}

void Shutdown_Buffer() {
  for (const SystemBlock& block : systemBlocks) {
    // Each block is unpoisoned before it goes back, so reuse by the system allocator does not trip
    // AddressSanitizer.
    Unpoison(Bytes(block.address), block.size);
    allocator.disposePtr(block.address);
  }
  systemBlocks.clear();
  heapTotal = 0;
  ResetRoot();
}

void InstallSystemAllocator_Buffer(SystemAllocator_Buffer a) {
  // Null members fall back to the defaults.
  allocator.newPtr = a.newPtr ? a.newPtr : DefaultNewPtr;
  allocator.disposePtr = a.disposePtr ? a.disposePtr : DefaultDisposePtr;
  allocatorZeroes = allocator.newPtr == DefaultNewPtr;
}

void InstallAlertHooks_Buffer(AlertHooks_Buffer hooks) {
  alerts.alertAndExit = hooks.alertAndExit ? hooks.alertAndExit : DefaultAlertAndExit;
  alerts.choice = hooks.choice ? hooks.choice : DefaultChoice;
  alerts.terminate = hooks.terminate ? hooks.terminate : DefaultTerminate;
}

// An existing non-directory entry of that name is emptied, given the new organization and returned
// under its old handle; an existing directory makes the call fail. A new record is allocated in
// the parent directory's memory and inserted at its sorted position.
BufferHandle Create_Buffer(StrRef path, BufferOrganization organization) {
  ResolvedPath where;
  if (!Resolve(path, where) || where.last[0] == '\0') return nullptr;
  BufferHandle directory = where.directory;
  if (!EnsureDirectoryHeader(directory)) return nullptr;
  bool found = false;
  const int32_t position = SearchEntry(directory, where.last, found);
  if (found) {
    BufferHandle existing = Directory(directory)->entries[position];
    if (IsDirectory(existing)) return nullptr;
    EmptyBuffer(existing);
    existing->organization = organization;
    return existing;
  }
  auto* record = reinterpret_cast<BufferHandle>(AllocateIn(directory, sizeof(BufferRecord)));
  if (!record) return nullptr;
  if (!InsertEntry(directory, position, record)) {
    DeallocateIn(directory, record, sizeof(BufferRecord));
    return nullptr;
  }
  SetUpRecord(record, where.last, directory, organization);
  return record;
}

BufferHandle Enter_Buffer(StrRef path, BufferOrganization organization) {
  // An existing buffer is returned only if its organization matches; otherwise the call yields
  // null and nothing is created.
  if (BufferHandle existing = Lookup_Buffer(path)) {
    return existing->organization == organization ? existing : nullptr;
  }
  return Create_Buffer(path, organization);
}

BufferHandle Lookup_Buffer(StrRef path) {
  ResolvedPath where;
  if (!Resolve(path, where)) return nullptr;
  // A path ending in '/' names the directory itself, so "/" gives the root.
  if (where.last[0] == '\0') return where.directory;
  bool found = false;
  const int32_t i = SearchEntry(where.directory, where.last, found);
  return found ? Directory(where.directory)->entries[i] : nullptr;
}

// Refuses the root and directories that still have entries; the caller's handle is set to null
// only on success.
void Delete_Buffer(BufferHandle& buffer) {
  if (!buffer || buffer == &root) return;
  if (IsDirectory(buffer) && EntryCount(buffer) > 0) return;
  BufferHandle parent = buffer->parent;
  if (!EntryPresent(parent, buffer)) return;
  ReleaseSegments(buffer);
  RemoveEntryAt(parent, IndexOfEntry(parent, buffer));
  DeallocateIn(parent, buffer, sizeof(BufferRecord));
  if (defaultDirectory == buffer) defaultDirectory = &root;
  buffer = nullptr;
}

// The record is copied into a new one allocated in the target directory and the old record is
// freed, so the handle changes and callers must use the returned one. A directory cannot move into
// itself or below itself. If the new name is already taken, nothing moves and the old handle comes
// back.
BufferHandle Rename_Buffer(BufferHandle buffer, StrRef newPath) {
  if (!buffer || buffer == &root) return nullptr;
  ResolvedPath where;
  if (!Resolve(newPath, where) || where.last[0] == '\0') return nullptr;
  BufferHandle target = where.directory;
  if (IsDirectory(buffer) && IsWithin(target, buffer)) return nullptr;
  if (!EnsureDirectoryHeader(target)) return nullptr;
  bool found = false;
  const int32_t position = SearchEntry(target, where.last, found);
  if (found) return buffer;
  BufferHandle oldParent = buffer->parent;
  if (!EntryPresent(oldParent, buffer)) return nullptr;

  auto* record = reinterpret_cast<BufferHandle>(AllocateIn(target, sizeof(BufferRecord)));
  if (!record) return nullptr;
  if (!InsertEntry(target, position, record)) {
    DeallocateIn(target, record, sizeof(BufferRecord));
    return nullptr;
  }
  // The buffer's memory, meaning its segments, free list and header, is carried over unchanged;
  // for a directory this includes its children's records.
  std::memcpy(record, buffer, sizeof *record);
  CopyName(record->name, where.last);
  record->parent = target;

  if (target != oldParent) {
    // Segment descriptors live in the parent, so they follow the record.
    Segment* moved = nullptr;
    Segment** tail = &moved;
    bool complete = true;
    for (Segment* s = buffer->segments; s; s = s->next) {
      auto* copy = reinterpret_cast<Segment*>(AllocateIn(target, sizeof(Segment)));
      if (!copy) {
        complete = false;
        break;
      }
      *copy = *s;
      copy->next = nullptr;
      *tail = copy;
      tail = &copy->next;
    }
    // On failure, every copied descriptor and the new entry are removed, leaving the buffer where
    // it was.
    if (!complete) {
      while (moved) {
        Segment* next = moved->next;
        DeallocateIn(target, moved, sizeof(Segment));
        moved = next;
      }
      bool present = false;
      RemoveEntryAt(target, SearchEntry(target, where.last, present));
      DeallocateIn(target, record, sizeof(BufferRecord));
      return nullptr;
    }
    for (Segment* s = buffer->segments; s;) {
      Segment* next = s->next;
      DeallocateIn(oldParent, s, sizeof(Segment));
      s = next;
    }
    record->segments = moved;
  }
  RemoveEntryAt(oldParent, IndexOfEntry(oldParent, buffer));
  DeallocateIn(oldParent, buffer, sizeof(BufferRecord));

  // Entries of a renamed directory must name its new record as their parent.
  if (IsDirectory(record)) {
    for (int32_t i = 0; i < EntryCount(record); ++i) Directory(record)->entries[i]->parent = record;
  }
  if (defaultDirectory == buffer) defaultDirectory = record;
  return record;
}

void GetSpec_Buffer(BufferHandle buffer, StrVar fullPath) {
  Clear_Strings(fullPath);
  if (!buffer) return;
  if (buffer == &root) {
    Assign_Strings(fullPath, "/");
    return;
  }
  // Collects ancestors up to the root, at most 64 of them, and writes them from the top down: a
  // buffer c in b in a gives "/a/b/c".
  BufferHandle chain[64];
  int32_t depth = 0;
  for (BufferHandle b = buffer; b != &root && depth < 64; b = b->parent) chain[depth++] = b;
  while (depth > 0) {
    Concat_Strings(fullPath, "/");
    Concat_Strings(fullPath, StrRef(chain[--depth]->name));
  }
}

void GetName_Buffer(BufferHandle buffer, StrVar name) {
  Clear_Strings(name);
  if (buffer) Assign_Strings(name, StrRef(buffer->name));
}

void SetDefaultDirectory_Buffer(BufferHandle directory) {
  if (directory && IsDirectory(directory)) defaultDirectory = directory;
}

BufferHandle GetDefaultDirectory_Buffer() { return defaultDirectory; }

void ScanEntries_Buffer(BufferHandle directory, void (*procedure)(BufferHandle entry)) {
  if (!directory || !procedure || !IsDirectory(directory) || EntryCount(directory) == 0) return;
  // A procedure may delete the entry it is given; walk a copy.
  const DirectoryHeader* h = Directory(directory);
  const std::vector<BufferHandle> entries(h->entries, h->entries + h->count);
  for (BufferHandle entry : entries) procedure(entry);
}

void Allocate_Buffer(BufferHandle buffer, int32_t size, void*& address) {
  address = (buffer && size > 0) ? AllocateIn(buffer, size) : nullptr;
}

void AllocateZeroed_Buffer(BufferHandle buffer, int32_t size, void*& address) {
  // Snapshots each block's untouched mark, so bytes from the old mark on can be known to still
  // read zero after the allocation.
  std::vector<uint8_t*> untouchedBefore;
  for (const SystemBlock& block : systemBlocks) untouchedBefore.push_back(block.untouched);
  Allocate_Buffer(buffer, size, address);
  if (!address) return;
  uint8_t* p = Bytes(address);
  uint8_t* end = p + size;
  // A block the system gave during this call was untouched from its start.
  uint8_t* clean = end;
  if (const SystemBlock* block = BlockHolding(p)) {
    const auto index = static_cast<std::size_t>(block - systemBlocks.data());
    // A block index past the snapshot means the block was added during this call.
    clean = index < untouchedBefore.size() ? untouchedBefore[index] : Bytes(block->address);
    if (!allocatorZeroes) clean = end;
  }
  // The free-list nodes this call wrote sit at the block's start and at the
  // untouched mark.
  clean = std::min(end, std::max(p, clean) + static_cast<int64_t>(sizeof(FreeNode)));
  // For a 100-byte request whose old mark lies 48 bytes above p, the first 64 bytes are cleared
  // and the rest already reads zero; with a non-zeroing allocator all 100 bytes are cleared.
  std::memset(p, 0, static_cast<std::size_t>(clean - p));
}

void Deallocate_Buffer(BufferHandle buffer, int32_t size, void*& address) {
  // size must match the allocation; the handle is set to null even when nothing is freed.
  if (buffer && address && size > 0) DeallocateIn(buffer, address, size);
  address = nullptr;
}

void AllocateBlock_Buffer(BufferHandle buffer, int32_t size, void*& address) {
  address = nullptr;
  // Only for a Block buffer that has no memory yet.
  if (!buffer || buffer->organization != BufferOrganization::Block || buffer->segments || size <= 0) return;
  // The size is raised to whole segments, so a 5000-byte request takes 6144 bytes.
  const int64_t raised = RoundUp(size, kSegmentUnit);
  if (raised > INT32_MAX) return;
  address = AllocateIn(buffer, raised);
  if (!address) return;
  buffer->header = address;
  // The block is raised to whole segments; the header keeps the size asked
  // for, so a store writes the block's true length and no padding.
  buffer->headerSize = size;
}

BufferOrganization GetOrganization_Buffer(BufferHandle buffer) {
  // A null handle reads as Heap.
  return buffer ? buffer->organization : BufferOrganization::Heap;
}

void GetHeader_Buffer(BufferHandle buffer, BufferOrganization& organization, void*& header, int32_t& headerSize) {
  organization = GetOrganization_Buffer(buffer);
  header = buffer ? buffer->header : nullptr;
  headerSize = buffer ? buffer->headerSize : 0;
}

void SetHeader_Buffer(BufferHandle buffer, void* header, int32_t headerSize) {
  if (!buffer) return;
  buffer->header = header;
  buffer->headerSize = headerSize;
}

void SetTagField_Buffer(BufferHandle buffer, const void* data, int32_t high) {
  if (!buffer || !data || high < 0) return;
  // Copies high + 1 bytes, at most the 128 bytes of the tag field.
  std::memcpy(buffer->tag, data, static_cast<std::size_t>(std::min<int64_t>(int64_t{high} + 1, 128)));
}

void GetTagField_Buffer(BufferHandle buffer, void* data, int32_t high) {
  if (!buffer || !data || high < 0) return;
  std::memcpy(data, buffer->tag, static_cast<std::size_t>(std::min<int64_t>(int64_t{high} + 1, 128)));
}

void GetSize_Buffer(BufferHandle buffer, int64_t& segmentBytes, int32_t& segmentCount, int64_t& freeBytes,
                    int32_t& freeCount) {
  segmentBytes = freeBytes = 0;
  segmentCount = freeCount = 0;
  if (!buffer) return;
  for (const Segment* s = buffer->segments; s; s = s->next) {
    segmentBytes += s->size;
    ++segmentCount;
  }
  for (const FreeNode* f = buffer->freeList; f; f = f->next) {
    freeBytes += f->size;
    ++freeCount;
  }
}

void GetMemoryInfo_Buffer(int64_t& total, int64_t& inUse, int64_t& free) {
  // When the heap list is empty, SetUpHeap runs first, which adds a system block.
  if (!heapFree) SetUpHeap();
  free = 0;
  for (const FreeNode* f = heapFree; f; f = f->next) free += f->size;
  total = heapTotal;
  inUse = total - free;
}

int32_t AllocationSize_Buffer(int32_t size) {
  // Bytes a request really takes in a buffer: 100 gives 112, capped at the largest multiple of 16
  // that fits in int32.
  return size <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(RoundUp(size, kUnit), INT32_MAX & ~15));
}

int32_t AlignedSize_Buffer(int32_t size) {
  // Sizes 1 and 2 stay as they are, 3 and 4 give 4, and larger sizes round up to a multiple of 8,
  // so 13 gives 16.
  if (size <= 2) return size;
  if (size <= 4) return 4;
  return static_cast<int32_t>(std::min<int64_t>(RoundUp(size, 8), INT32_MAX & ~7));
}
