// The shapes every module passes texts in.
//
// Texts live in fixed character arrays, handed to procedures together with the
// index of their last element (HIGH). A text ends at its first NUL or at the
// end of the array. StrRef is the read-only form, StrVar the form a procedure
// may write into; both are two words and are passed by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct StrRef {
  const char* chars = nullptr;
  int32_t high = -1;  // capacity - 1; -1 is an empty array

  constexpr StrRef() = default;
  template <std::size_t N>
  constexpr StrRef(const char (&array)[N]) noexcept : chars(array), high(static_cast<int32_t>(N) - 1) {}
  constexpr StrRef(const char* c, int32_t h) noexcept : chars(c), high(h) {}
  constexpr StrRef(std::string_view v) noexcept : chars(v.data()), high(static_cast<int32_t>(v.size()) - 1) {}

  // A NUL-terminated C text of unknown capacity.
  static StrRef FromC(const char* c) noexcept {
    return c ? StrRef(std::string_view(c)) : StrRef();
  }

  constexpr int32_t capacity() const noexcept { return high + 1; }
  // Characters before the first NUL, at most HIGH + 1.
  constexpr int32_t length() const noexcept {
    int32_t n = 0;
    while (n <= high && chars[n] != '\0') ++n;
    return n;
  }
  constexpr std::string_view view() const noexcept { return {chars, static_cast<std::size_t>(length())}; }
  constexpr char operator[](int32_t i) const noexcept { return chars[i]; }
};

struct StrVar {
  char* chars = nullptr;
  int32_t high = -1;

  constexpr StrVar() = default;
  template <std::size_t N>
  constexpr StrVar(char (&array)[N]) noexcept : chars(array), high(static_cast<int32_t>(N) - 1) {}
  constexpr StrVar(char* c, int32_t h) noexcept : chars(c), high(h) {}

  constexpr operator StrRef() const noexcept { return StrRef(chars, high); }
  constexpr int32_t capacity() const noexcept { return high + 1; }
  constexpr int32_t length() const noexcept { return StrRef(*this).length(); }
  constexpr std::string_view view() const noexcept { return StrRef(*this).view(); }
  constexpr char& operator[](int32_t i) const noexcept { return chars[i]; }
};

// A length-prefixed text as the platform interfaces want it: byte 0 holds the
// length 0..255, bytes 1..length the characters.
using Str255 = unsigned char[256];
