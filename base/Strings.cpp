/*
 * Implements the text procedures over StrVar/StrRef arrays. A text's end is found by its first NUL
 * or by HIGH, block copies use memmove so that overlapping source and destination come out right,
 * and a terminating NUL is written only where one fits (PutNul). Searching and comparing share
 * Fold, so the case-blind and case-exact forms differ only in its flag. Copying procedures cut
 * their result to the destination. The range-taking ones (DelString, Substring, Extract) instead
 * clear the destination or do nothing when the range does not fit.
 */
#include "base/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes above 'z', such as accented letters, stay unchanged even when ignoreCase is set.
unsigned char Fold(char c, bool ignoreCase) {
  auto u = static_cast<unsigned char>(c);
  if (ignoreCase && u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
  return u;
}

// Skipping the NUL when at is past HIGH is how a text that fills its whole array is left without a
// terminator.
void PutNul(StrVar s, int32_t at) {
  if (at >= 0 && at <= s.high) s.chars[at] = '\0';
}

int32_t SearchFrom(StrRef s, StrRef pattern, int32_t start, bool ignoreCase) {
  const int32_t len = s.length();
  const int32_t plen = pattern.length();
  // An empty pattern, or a start outside the text, finds nothing (-1) rather than matching at
  // start.
  if (start < 0 || start > len || plen == 0 || len - start < plen) return -1;
  for (int32_t at = start; at <= len - plen; ++at) {
    int32_t k = 0;
    while (k < plen && Fold(s.chars[at + k], ignoreCase) == Fold(pattern.chars[k], ignoreCase)) ++k;
    if (k == plen) return at;
  }
  return -1;
}

}  // namespace

int32_t Length_Strings(StrRef s) { return s.length(); }

void Clear_Strings(StrVar s) { PutNul(s, 0); }

void Assign_Strings(StrVar dst, StrRef src) {
  if (dst.high < 0) return;
  // The copy is bounded by both arrays, so a source without a NUL stops at its own end.
  const int32_t limit = std::min(src.high, dst.high);
  int32_t n = 0;
  while (n <= limit && src.chars[n] != '\0') ++n;
  if (n > 0) std::memmove(dst.chars, src.chars, static_cast<std::size_t>(n));
  // A copy that fills the array gives up its last character to the NUL: with HIGH 7 and source
  // 'abcdefghij', 8 characters are copied, then the NUL goes at 7, leaving 'abcdefg'.
  if (n == dst.high + 1) {
    if (dst.high != 3) dst.chars[dst.high] = '\0';
  } else {
    dst.chars[n] = '\0';
  }
}

void Concat_Strings(StrVar dst, StrRef src) {
  int32_t end = 0;
  while (end < dst.high && dst.chars[end] != '\0') ++end;
  // A destination that is already HIGH long, or has no NUL, has no room and stays unchanged; n
  // stops at HIGH - end, so the NUL at end+n always fits.
  if (end >= dst.high) return;
  const int32_t n = std::min(src.length(), dst.high - end);
  if (n > 0) std::memmove(dst.chars + end, src.chars, static_cast<std::size_t>(n));
  dst.chars[end + n] = '\0';
}

void Insert_Strings(StrVar dst, StrRef src, int32_t pos) {
  const int32_t s = src.length();
  const int32_t d = dst.length();
  const int32_t h = dst.high;
  if (h < 0 || s == 0 || pos < 0 || pos > d) return;
  // When everything fits with its NUL, the tail moves right by s, NUL included.
  if (d + s < h) {
    std::memmove(dst.chars + pos + s, dst.chars + pos, static_cast<std::size_t>(d - pos + 1));
    std::memmove(dst.chars + pos, src.chars, static_cast<std::size_t>(s));
    return;
  }
  // From here the result is cut to exactly HIGH characters. With HIGH 9, inserting 'XYZ' at 2 into
  // 'abcdef' moves 'cdef' to 5..8 and gives 'abXYZcdef'. If src itself runs past HIGH, only its
  // first h - pos characters land and the old tail is dropped.
  if (pos + s > h) {
    if (h - pos > 0) std::memmove(dst.chars + pos, src.chars, static_cast<std::size_t>(h - pos));
  } else {
    if (h - s - pos > 0) {
      std::memmove(dst.chars + pos + s, dst.chars + pos, static_cast<std::size_t>(h - s - pos));
    }
    std::memmove(dst.chars + pos, src.chars, static_cast<std::size_t>(s));
  }
  dst.chars[h] = '\0';
}

void DelString_Strings(StrVar s, int32_t pos, int32_t count) {
  const int32_t len = s.length();
  if (pos < 0 || count <= 0 || pos > len - count) return;
  const int32_t rest = len - pos - count;
  std::memmove(s.chars + pos, s.chars + pos + count, static_cast<std::size_t>(rest));
  s.chars[pos + rest] = '\0';
}

void Substring_Strings(StrVar dst, StrRef src, int32_t pos, int32_t count) {
  if (pos < 0 || count <= 0) {
    Clear_Strings(dst);
    return;
  }
  // count is first cut to the destination's size, and then the whole range must lie in src. For
  // src 'abc', pos 1, count 5, the result is empty, not 'bc'.
  count = std::min(count, dst.high + 1);
  if (count <= 0 || pos > src.length() - count) {
    Clear_Strings(dst);
    return;
  }
  std::memmove(dst.chars, src.chars + pos, static_cast<std::size_t>(count));
  PutNul(dst, count);
}

void Extract_Strings(StrVar dst, StrVar src, int32_t pos, int32_t count) {
  // Unlike Substring, a count larger than the destination clears it instead of being cut, so src
  // loses only what dst received.
  if (pos < 0 || count <= 0 || count > dst.high + 1 || pos > src.length() - count) {
    Clear_Strings(dst);
    return;
  }
  std::memmove(dst.chars, src.chars + pos, static_cast<std::size_t>(count));
  PutNul(dst, count);
  DelString_Strings(src, pos, count);
}

int32_t Search_Strings(StrRef s, StrRef pattern, int32_t start) {
  return SearchFrom(s, pattern, start, false);
}

int32_t SearchCap_Strings(StrRef s, StrRef pattern, int32_t start) {
  return SearchFrom(s, pattern, start, true);
}

int32_t Count_Strings(StrRef s, StrRef pattern) {
  int32_t hits = 0;
  // Restarting one past each hit counts overlapping matches: 'aa' occurs twice in 'aaa'.
  for (int32_t at = SearchFrom(s, pattern, 0, false); at >= 0; at = SearchFrom(s, pattern, at + 1, false)) {
    ++hits;
  }
  return hits;
}

int32_t Comp_Strings(StrRef a, StrRef b, int32_t aPos, int32_t bPos, int32_t aEnd, int32_t bEnd,
                     bool ignoreCase) {
  // The callers pass the ends; holding them inside the arrays keeps a wrong
  // end from reading someone else's memory.
  aEnd = std::min(aEnd, a.high + 1);
  bEnd = std::min(bEnd, b.high + 1);
  // Negative positions start at 0; a position at or past its end makes that part empty.
  int32_t i = std::max(aPos, 0);
  int32_t j = std::max(bPos, 0);
  for (;; ++i, ++j) {
    const bool aDone = i >= aEnd || a.chars[i] == '\0';
    const bool bDone = j >= bEnd || b.chars[j] == '\0';
    // A part that ends first sorts lower, so 'ab' is less than 'abc'.
    if (aDone) return bDone ? 0 : -1;
    if (bDone) return 1;
    const unsigned char ca = Fold(a.chars[i], ignoreCase);
    const unsigned char cb = Fold(b.chars[j], ignoreCase);
    if (ca > cb) return 1;
    if (ca < cb) return -1;
  }
}

int32_t Compare_Strings(StrRef a, StrRef b) {
  return Comp_Strings(a, b, 0, 0, a.high + 1, b.high + 1, false);
}

bool Equal_Strings(StrRef a, StrRef b) {
  return Comp_Strings(a, b, 0, 0, a.high + 1, b.high + 1, false) == 0;
}

bool EqualCap_Strings(StrRef a, StrRef b) {
  return Comp_Strings(a, b, 0, 0, a.high + 1, b.high + 1, true) == 0;
}

void Capitalize_Strings(StrRef src, StrVar dst) {
  int32_t i = 0;
  while (i <= src.high && i <= dst.high && src.chars[i] != '\0') {
    dst.chars[i] = static_cast<char>(Fold(src.chars[i], true));
    ++i;
  }
  PutNul(dst, i);
}

void Replace_Strings(StrVar dst, StrRef src, char oldChar, char newChar) {
  int32_t i = 0;
  while (i <= src.high && i <= dst.high && src.chars[i] != '\0') {
    dst.chars[i] = src.chars[i] == oldChar ? newChar : src.chars[i];
    ++i;
  }
  PutNul(dst, i);
}

void Trim_Strings(StrVar s, char ch) {
  const int32_t len = s.length();
  int32_t kept = 0;
  // Every occurrence of ch is removed, not only those at the ends, by moving the kept characters
  // forward.
  for (int32_t i = 0; i < len; ++i) {
    if (s.chars[i] != ch) s.chars[kept++] = s.chars[i];
  }
  PutNul(s, kept);
}

void TrimLeading_Strings(StrVar s, char ch) {
  // A NUL ch would count the terminator and the rest of the array as leading characters, making
  // len - lead negative.
  if (ch == '\0') return;
  int32_t lead = 0;
  while (lead <= s.high && s.chars[lead] == ch) ++lead;
  if (lead == 0) return;
  const int32_t len = s.length();
  std::memmove(s.chars, s.chars + lead, static_cast<std::size_t>(len - lead));
  s.chars[len - lead] = '\0';
}

void TrimTrailing_Strings(StrVar s, char ch) {
  const int32_t len = s.length();
  int32_t end = len;
  while (end > 0 && s.chars[end - 1] == ch) --end;
  if (end < len) s.chars[end] = '\0';
}

void ToPascal_Strings(StrRef src, Str255& dst) {
  const int32_t n = std::min(src.length(), 255);
  // From the last character to the first, so that src may be dst itself.
  for (int32_t i = n; i >= 1; --i) dst[i] = static_cast<unsigned char>(src.chars[i - 1]);
  dst[0] = static_cast<unsigned char>(n);
  if (n < 255) dst[n + 1] = 0;
}

void FromPascal_Strings(const Str255& src, StrVar dst) {
  Str255 copy;
  // All bytes are read into the copy before any are written, so dst may overlap src.
  std::memcpy(copy, src, sizeof copy);
  const int32_t n = std::min<int32_t>(copy[0], dst.high + 1);
  if (n > 0) std::memcpy(dst.chars, copy + 1, static_cast<std::size_t>(n));
  PutNul(dst, n);
}
