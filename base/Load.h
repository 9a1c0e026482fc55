// Whole files into memory: a file into a block buffer, or a text file into a
// text buffer with one record per line.
//
// Lines end at CR, LF or CR LF and are broken at a maximum length, with the
// wrap flag after a blank or backslash. Results: 0, -1 for an unsuitable
// buffer or missing memory, else the code of the failed file step.
#pragma once

#include "base/BaseTypes.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/IOBytes.h"

#include <cstdint>

// The buffer must be a block buffer without a block; its header size
// becomes the file's length (an empty file leaves it without a block).
int32_t Block_Load(StrRef name, CipherKey key, BufferHandle buffer);
// Into an empty text buffer.
int32_t Text_Load(StrRef name, CipherKey key, TextBuffer buffer, int32_t maxLine, bool wrap);
// Appends the lines of the bytes; NUL bytes are dropped.
bool BlockToText_Load(const void* block, int32_t count, TextBuffer buffer, int32_t maxLine, bool wrap);
