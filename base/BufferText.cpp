/*
 * Keeps a text buffer's records as NUL-terminated copies allocated inside the buffer itself,
 * reached through a ring of pointers whose header is the buffer's header. HeaderOf finds the ring,
 * MakeHeader creates it on the first write, and Slot maps a record number to its ring entry, so
 * every public call goes through these. Insertions and removals move whichever side of the
 * affected range is shorter and shift the ring's start rather than the far records. When an append
 * or insert would pass the maximum, the oldest records are removed first.
 */
#include "base/BufferText.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Default and upper limit of the maximum record count; SetMaxRecords_BufferText maps any value
// outside 2..this back to it.
constexpr int32_t kMostRecords = 500000000;
// The ring's capacity is always a multiple of this many pointers, and an append that finds the
// ring full grows it by this many.
constexpr int32_t kGrowth = 256;

// The records form a ring in their array, so the oldest one is dropped by
// moving the start instead of every other record.
struct TextHeader {
  // One pointer per record, allocated in the buffer; nullptr until the first Grow. An empty record
  // is a nullptr entry, not an empty string.
  char** ring;
  int32_t capacity;
  int32_t first;  // slot of record 1
  int32_t count;
  // Set to kMostRecords when the header is made; the count never stays above it after an append or
  // insert.
  int32_t maximum;
  // Set by Grow, Remove and Replace; cleared only through SetModified_BufferText.
  bool modified;
};

// Answers nullptr both for a non-Text buffer and for a Text buffer whose header has not been made
// yet, so readers treat an untouched text buffer as empty.
TextHeader* HeaderOf(TextBuffer buffer) {
  if (!buffer) return nullptr;
  BufferOrganization organization;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(buffer, organization, header, size);
  return organization == BufferOrganization::Text ? static_cast<TextHeader*>(header) : nullptr;
}

bool IsText(TextBuffer buffer) { return buffer && GetOrganization_Buffer(buffer) == BufferOrganization::Text; }

// The header comes from the buffer's own memory, so it goes with the buffer. nullptr when the
// buffer is not Text or the allocation fails.
TextHeader* MakeHeader(TextBuffer buffer) {
  if (!IsText(buffer)) return nullptr;
  if (TextHeader* h = HeaderOf(buffer)) return h;
  void* memory = nullptr;
  Allocate_Buffer(buffer, sizeof(TextHeader), memory);
  if (!memory) return nullptr;
  auto* h = static_cast<TextHeader*>(memory);
  *h = {nullptr, 0, 0, 0, kMostRecords, false};
  SetHeader_Buffer(buffer, h, sizeof(TextHeader));
  return h;
}

// Record n (from 1).
char*& Slot(TextHeader* h, int64_t n) { return h->ring[(h->first + n - 1) % h->capacity]; }

// nullptr for a number outside 1..count and also for an empty record.
const char* RecordText(TextBuffer buffer, int32_t n) {
  TextHeader* h = HeaderOf(buffer);
  return (h && n >= 1 && n <= h->count) ? Slot(h, n) : nullptr;
}

// Frees strlen + 1 bytes, the size CopyText allocated; a nullptr record owns nothing.
void FreeText(TextBuffer buffer, char* text) {
  if (!text) return;
  void* memory = text;
  Deallocate_Buffer(buffer, static_cast<int32_t>(std::strlen(text)) + 1, memory);
}

// NIL for an empty text, and also when memory is short: failed tells them apart.
char* CopyText(TextBuffer buffer, const char* chars, int32_t length, bool& failed) {
  failed = false;
  // A length of zero or less stores the empty record as nullptr without allocating.
  if (length <= 0) return nullptr;
  void* memory = nullptr;
  Allocate_Buffer(buffer, length + 1, memory);
  if (!memory) {
    failed = true;
    return nullptr;
  }
  auto* text = static_cast<char*>(memory);
  std::memcpy(text, chars, static_cast<std::size_t>(length));
  text[length] = '\0';
  return text;
}

// Rounds capacity plus extra up to a multiple of kGrowth: capacity 256 with extra 1 gives 512.
// Copies the records in order so record n lands in slot n - 1, frees the old array and resets
// first to 0. Returns false with nothing changed when the array would exceed INT32_MAX bytes or
// cannot be allocated.
bool Grow(TextBuffer buffer, TextHeader* h, int64_t extra) {
  const int64_t capacity = (h->capacity + extra + kGrowth - 1) / kGrowth * kGrowth;
  const int64_t bytes = capacity * static_cast<int64_t>(sizeof(char*));
  if (bytes > INT32_MAX) return false;
  void* memory = nullptr;
  Allocate_Buffer(buffer, static_cast<int32_t>(bytes), memory);
  if (!memory) return false;
  auto* ring = static_cast<char**>(memory);
  for (int32_t n = 1; n <= h->count; ++n) ring[n - 1] = Slot(h, n);
  if (h->ring) {
    void* old = h->ring;
    Deallocate_Buffer(buffer, static_cast<int32_t>(h->capacity * sizeof(char*)), old);
  }
  h->ring = ring;
  h->capacity = static_cast<int32_t>(capacity);
  h->first = 0;
  h->modified = true;
  return true;
}

// Opens k empty records before record n, moving whichever side is shorter.
void OpenGap(TextHeader* h, int32_t n, int32_t k) {
  const int32_t before = n - 1;
  const int32_t after = h->count - before;
  // The caller must have room for k more. Example: capacity 8, first 0, count 5, n 2, k 1: before
  // 1 < after 4, so first becomes 7, record 1 moves from slot 0 to slot 7, and slot 0 becomes the
  // empty record 2.
  if (before < after) {
    h->first = static_cast<int32_t>((h->first + int64_t{h->capacity} - k % h->capacity) % h->capacity);
    for (int32_t i = 1; i <= before; ++i) Slot(h, i) = Slot(h, i + k);
  } else {
    // Walks from the last record down so each slot is read before a move overwrites it.
    for (int32_t i = h->count; i >= n; --i) Slot(h, i + k) = Slot(h, i);
  }
  for (int32_t i = n; i < n + k; ++i) Slot(h, i) = nullptr;
  h->count += k;
}

}  // namespace

int32_t RecordCount_BufferText(TextBuffer buffer) {
  const TextHeader* h = HeaderOf(buffer);
  return h ? h->count : 0;
}

// k <= 0 succeeds with no change. When count + k would pass the maximum, the k oldest records go
// first and n drops by k; it fails instead when every record before n would be among those
// removed.
bool Insert_BufferText(TextBuffer buffer, int32_t n, int32_t k) {
  if (!IsText(buffer) || n < 1) return false;
  if (k <= 0) return true;
  if (n > RecordCount_BufferText(buffer) + 1) return false;
  TextHeader* h = MakeHeader(buffer);
  if (!h) return false;
  if (int64_t{h->count} + k > h->maximum) {
    if (n - 1 <= k) return false;
    Remove_BufferText(buffer, 1, k);
    n -= k;
  }
  if (int64_t{h->count} + k > h->capacity && !Grow(buffer, h, k)) return false;
  OpenGap(h, n, k);
  return true;
}

void Remove_BufferText(TextBuffer buffer, int32_t n, int32_t k) {
  TextHeader* h = HeaderOf(buffer);
  if (!h || n < 1 || k < 1 || n > h->count) return;
  // Clamps k to the records from n to the end: count 5, n 4, k 10 removes records 4 and 5.
  k = std::min(k, h->count - n + 1);
  for (int32_t i = n; i < n + k; ++i) {
    FreeText(buffer, Slot(h, i));
    Slot(h, i) = nullptr;
  }
  const int32_t before = n - 1;
  const int32_t after = h->count - (n + k - 1);
  // Moving the records before the gap up by k, last first, and advancing first by k leaves the
  // records after the gap in place.
  if (before < after) {
    for (int32_t i = before; i >= 1; --i) Slot(h, i + k) = Slot(h, i);
    h->first = (h->first + k) % h->capacity;
  } else {
    for (int32_t i = n + k; i <= h->count; ++i) Slot(h, i - k) = Slot(h, i);
  }
  h->count -= k;
  h->modified = true;
}

// Copies at most high + 1 characters and adds a NUL only when room is left; a missing or empty
// record reads as the empty text.
void Get_BufferText(TextBuffer buffer, int32_t n, StrVar text) {
  if (text.high < 0) return;
  const char* record = RecordText(buffer, n);
  int32_t length = 0;
  if (record) {
    while (length <= text.high && record[length] != '\0') ++length;
    std::memcpy(text.chars, record, static_cast<std::size_t>(length));
  }
  if (length <= text.high) text.chars[length] = '\0';
}

int32_t RecordLength_BufferText(TextBuffer buffer, int32_t n) {
  const char* record = RecordText(buffer, n);
  return record ? static_cast<int32_t>(std::strlen(record)) : 0;
}

// The new copy is made before the old text is freed, so when allocation fails the record keeps its
// old text.
bool Replace_BufferText(TextBuffer buffer, int32_t n, StrRef text) {
  TextHeader* h = HeaderOf(buffer);
  if (!h || n < 1 || n > h->count) return false;
  bool failed = false;
  char* copy = CopyText(buffer, text.chars, text.length(), failed);
  if (failed) return false;
  FreeText(buffer, Slot(h, n));
  Slot(h, n) = copy;
  h->modified = true;
  return true;
}

void AppendChars_BufferText(TextBuffer buffer, const char* chars, int32_t count) {
  TextHeader* h = MakeHeader(buffer);
  if (!h) return;
  // At the maximum, drops count - maximum + 1 oldest records so the new one fits: maximum 3, count
  // 3 drops one.
  if (h->count >= h->maximum) Remove_BufferText(buffer, 1, h->count - h->maximum + 1);
  if (h->count == h->capacity && !Grow(buffer, h, kGrowth)) return;
  int32_t length = 0;
  // strnlen stops at the first NUL within count, so a NUL cuts the record short.
  if (chars && count > 0) length = static_cast<int32_t>(strnlen(chars, static_cast<std::size_t>(count)));
  bool failed = false;
  char* text = CopyText(buffer, chars, length, failed);
  if (failed) return;
  // count < capacity holds here, so slot count + 1 is free.
  Slot(h, int64_t{h->count} + 1) = text;
  ++h->count;
}

void Append_BufferText(TextBuffer buffer, StrRef text) { AppendChars_BufferText(buffer, text.chars, text.length()); }

void SetMaxRecords_BufferText(TextBuffer buffer, int32_t n) {
  TextHeader* h = MakeHeader(buffer);
  if (!h) return;
  h->maximum = (n < 2 || n > kMostRecords) ? kMostRecords : n;
  // Surplus records go from the oldest end: maximum 10 on a 15-record buffer removes records 1 to
  // 5.
  if (h->count > h->maximum) Remove_BufferText(buffer, 1, h->count - h->maximum);
}

int32_t GetMaxRecords_BufferText(TextBuffer buffer) {
  const TextHeader* h = HeaderOf(buffer);
  return h ? h->maximum : 0;
}

void SetModified_BufferText(TextBuffer buffer, bool modified) {
  if (TextHeader* h = HeaderOf(buffer)) h->modified = modified;
}

bool GetModified_BufferText(TextBuffer buffer) {
  const TextHeader* h = HeaderOf(buffer);
  return h && h->modified;
}
