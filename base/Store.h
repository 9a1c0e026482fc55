// Whole files out of memory: a text buffer as a text file, a block buffer as
// a file.
//
// A store never loses the old file: the new content goes to a temporary file
// beside it, is made durable, and then replaces the old one in one rename.
// Every record is followed by the line end of LineEndMode_IOBase.
#pragma once

#include "base/BaseTypes.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/IOBytes.h"

#include <cstdint>

// Joins records first..last, each with its line end, into the block of a new
// block buffer "Store.tmp", which the caller deletes.
bool TextToBlock_Store(TextBuffer text, int32_t first, BufferHandle& buffer, void*& block, int32_t& length);
// 0 or the code of the failed step; -1 for a text buffer without records.
int32_t Text_Store(TextBuffer text, StrRef name, CipherKey key);
// Writes count bytes in place of the file; 0 or the code of the failed step.
int32_t Bytes_Store(StrRef name, CipherKey key, const void* bytes, int32_t count);
// Writes the block's header size (the loaded length after Block_Load).
int32_t Block_Store(BufferHandle buffer, StrRef name, CipherKey key);
