// Named memory buffers: every piece of memory the program keeps lives in a
// buffer addressed by a "/"-separated path in a tree of directory buffers.
// Buffers hand out blocks from their own free lists and grow by segments of
// one heap taken from the system in a few large blocks, so deleting a buffer
// gives all its memory back at once. Main thread only: nothing here locks.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

enum class BufferOrganization : uint8_t { Block = 0, Directory = 1, Heap = 2, Text = 3 };

struct BufferRecord;
using BufferHandle = BufferRecord*;

// Heap sizes in KB, set by the program definition before the first allocation.
extern int32_t DefBufferHeap_Buffer;
extern int32_t DefBufferHeapMin_Buffer;
extern int32_t DefAllocHeapMin_Buffer;

// --- life cycle -------------------------------------------------------------

void InitModule_Buffer();
// Returns every system block; all handles become invalid.
void Shutdown_Buffer();

// --- configuration: the seams to the system and to the alert layer ----------

// The source of the heap's system blocks. It may refuse (return nullptr); the
// memory it gives must be aligned to 16 bytes. Install it while the heap holds
// no block: before the first allocation or after Shutdown_Buffer.
struct SystemAllocator_Buffer {
  void* (*newPtr)(int64_t size);
  void (*disposePtr)(void* block);
};
// nullptr fields restore the default (the C heap).
void InstallSystemAllocator_Buffer(SystemAllocator_Buffer allocator);

// The alert layer lives higher up. alertAndExit shows a one-button alert and
// marks the program for termination, then returns; choice answers 1..3 (0 when
// no dialog could be shown); terminate ends the program at once. Defaults:
// alerts go to stderr, choice answers its default button, terminate runs the
// end-of-program procedures (UserQueue) and ends the process with status 1.
struct AlertHooks_Buffer {
  void (*alertAndExit)(StrRef message);
  int32_t (*choice)(StrRef message, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton);
  void (*terminate)();
};
void InstallAlertHooks_Buffer(AlertHooks_Buffer hooks);

// --- operations on buffers --------------------------------------------------

BufferHandle Create_Buffer(StrRef path, BufferOrganization organization);
BufferHandle Enter_Buffer(StrRef path, BufferOrganization organization);
BufferHandle Lookup_Buffer(StrRef path);
// A directory that still holds entries stays, and so does the handle.
void Delete_Buffer(BufferHandle& buffer);
// The buffer gets a new record: the old handle is no longer valid. A renamed
// directory takes its entries along; a directory cannot move into itself.
BufferHandle Rename_Buffer(BufferHandle buffer, StrRef newPath);

void GetSpec_Buffer(BufferHandle buffer, StrVar fullPath);
void GetName_Buffer(BufferHandle buffer, StrVar name);
void SetDefaultDirectory_Buffer(BufferHandle directory);
BufferHandle GetDefaultDirectory_Buffer();
void ScanEntries_Buffer(BufferHandle directory, void (*procedure)(BufferHandle entry));

// --- memory inside a buffer -------------------------------------------------

void Allocate_Buffer(BufferHandle buffer, int32_t size, void*& address);
// The block reads zero; the parts of the heap never handed out before are
// zero already and stay unwritten (no resident pages for an unused area).
void AllocateZeroed_Buffer(BufferHandle buffer, int32_t size, void*& address);
// size must be the size that was allocated.
void Deallocate_Buffer(BufferHandle buffer, int32_t size, void*& address);
// The block is raised to a multiple of 2048 bytes; the header size is the
// size asked for.
void AllocateBlock_Buffer(BufferHandle buffer, int32_t size, void*& address);

// --- queries and the owner's fields -----------------------------------------

BufferOrganization GetOrganization_Buffer(BufferHandle buffer);
void GetHeader_Buffer(BufferHandle buffer, BufferOrganization& organization, void*& header, int32_t& headerSize);
void SetHeader_Buffer(BufferHandle buffer, void* header, int32_t headerSize);
void SetTagField_Buffer(BufferHandle buffer, const void* data, int32_t high);
void GetTagField_Buffer(BufferHandle buffer, void* data, int32_t high);
void GetSize_Buffer(BufferHandle buffer, int64_t& segmentBytes, int32_t& segmentCount, int64_t& freeBytes,
                    int32_t& freeCount);
void GetMemoryInfo_Buffer(int64_t& total, int64_t& inUse, int64_t& free);
int32_t AllocationSize_Buffer(int32_t size);
int32_t AlignedSize_Buffer(int32_t size);
