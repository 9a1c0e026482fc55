// The method store of an open data file: the text lines of the method
// events its series were acquired with, numbered from 1 in the order they
// were added (0 stands for no method). It is appended to a ".mth" file
// beside the data file while that is written, and becomes item 9 of the
// bundle when the data file is combined.
//
// ".mth" (and the bundle item): no header, one record per block in index
// order: an int32 n, the block's size, in the writing machine's byte order
// (read without swapping), then n bytes: the NUL-terminated text and zero
// filler. A block is the text's length with its NUL, padded to a multiple
// of 16 bytes, or the larger size of the block it reused. The file's length
// tells the number of records.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/DataFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A block never exceeds the buffer the file's records pass through: a text
// line of 255 characters and its NUL.
inline constexpr int32_t kMaxBlock_MethodProcs = 256;
inline constexpr int32_t kSlotStep_MethodProcs = 1024;

struct MethodStore {
  std::string heapName;
  ByteFile file;          // the ".mth" file while it stays open between appends
  int32_t count = 0;      // blocks in the store
  int32_t capacity = 0;   // slots, grown by kSlotStep_MethodProcs
  int32_t saved = 0;      // blocks already in the ".mth" file
  bool atEnd = false;     // the open file stands after its last record
  bool stale = false;     // the file still holds a block deleted since
  // One slot per block in index order; a slot beyond count may still hold
  // a freed block that the next add reuses when it is large enough.
  std::vector<std::vector<char>> slots;
};

// Error texts are written into `error` (at most 255 characters).
// The store a data file's trees own (the handle they keep); nullptr first.
bool Create_MethodProcs(MethodStore*& store, StrRef heapName, StrVar error);
// `length` bytes of `text` (its NUL counted) as a new block; its 1-based
// index out. A length of 0 or less adds nothing and succeeds (index 0).
bool AddMethod_MethodProcs(MethodStore* store, const void* text, int32_t length, int32_t& index, StrVar error);
// Up to `size` bytes of block `index` into `buffer`; `length` out. An index
// of 0 or less succeeds with nothing.
bool GetMethod_MethodProcs(const MethodStore* store, int32_t index, void* buffer, int32_t size, int32_t& length,
                           StrVar error);
// The later blocks move down one index; the caller renumbers its series.
void Delete_MethodProcs(MethodStore* store, int32_t index);
int32_t GetEntries_MethodProcs(const MethodStore* store);
// The block size a text of `length` bytes (with its NUL) gets.
int32_t BlockSize_MethodProcs(int32_t length);

// The records of a ".mth" byte run added after the blocks already in the
// store. A record whose length is not positive, exceeds kMaxBlock_MethodProcs
// or runs past the end fails the load (the blocks before it stay).
bool Decode_MethodProcs(MethodStore* store, const char* bytes, int32_t size, StrVar error);
// Loads the ".mth" file beside `dataFileName` (none there: nothing to load)
// or, `fromBundle`, the bundle's item 9 (a header of 8 items or fewer: none).
bool LoadFromFile_MethodProcs(MethodStore* store, StrRef dataFileName, ByteFile& bundle, const BundleHeader& header,
                              bool fromBundle, StrVar error);
// After each new series: the blocks not yet in the ".mth" file are written
// at its end; after a deletion the file is written anew and cut after its
// last record, so no record of the longer earlier content survives.
bool AppendToFile_MethodProcs(MethodStore* store, StrRef dataFileName, StrVar error);
// Writes every block into the ".mth" file beside `dataFileName`, created or
// emptied; closes it when asked. An empty store touches no file.
bool StoreToFile_MethodProcs(MethodStore* store, StrRef dataFileName, bool closeAfter, StrVar error);
// Writes every block at `position` of the bundle; `length` out is the item's.
bool StoreToBundle_MethodProcs(MethodStore* store, ByteFile& bundle, int32_t position, int32_t& length, StrVar error);
void CloseFile_MethodProcs(MethodStore* store);
// Closes the file, frees everything, and sets the handle to nullptr.
void Shutdown_MethodProcs(MethodStore*& store);
