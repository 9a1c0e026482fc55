// Text buffers: a named buffer of organisation Text holding numbered lines
// (records from 1). The notebook, every editor window and the paste and undo
// texts are text buffers. A text buffer has a maximum number of records;
// appending beyond it drops the oldest record in constant time, so a text
// buffer serves as a bounded log. All its memory belongs to the buffer.
#pragma once

#include "base/BaseTypes.h"
#include "base/Buffer.h"

#include <cstdint>

using TextBuffer = BufferHandle;

// Procedures given NIL or a buffer of another organisation do nothing;
// functions then answer 0, FALSE or an empty text.

int32_t RecordCount_BufferText(TextBuffer buffer);
// Inserts k empty records before record n (count + 1 appends).
bool Insert_BufferText(TextBuffer buffer, int32_t n, int32_t k);
void Remove_BufferText(TextBuffer buffer, int32_t n, int32_t k);
// Fills the whole text without a NUL when the record is as long or longer.
void Get_BufferText(TextBuffer buffer, int32_t n, StrVar text);
int32_t RecordLength_BufferText(TextBuffer buffer, int32_t n);
bool Replace_BufferText(TextBuffer buffer, int32_t n, StrRef text);
// A record reads up to its first NUL, so only the characters before a NUL
// among the given ones are kept.
void AppendChars_BufferText(TextBuffer buffer, const char* chars, int32_t count);
void Append_BufferText(TextBuffer buffer, StrRef text);

// Below 2 or above 500000000 means 500000000; surplus oldest records go.
void SetMaxRecords_BufferText(TextBuffer buffer, int32_t n);
int32_t GetMaxRecords_BufferText(TextBuffer buffer);
void SetModified_BufferText(TextBuffer buffer, bool modified);
bool GetModified_BufferText(TextBuffer buffer);
