// A target text array of a chosen HIGH between guard bytes, so a test sees the
// array's exact bytes (up to and including the first NUL) and any write past
// either end.
#pragma once

#include "base/BaseTypes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class GuardedText {
 public:
  static constexpr int kGuard = 16;

  GuardedText(int32_t high, std::string_view init)
      : high_(high), raw_(static_cast<std::size_t>(kGuard + high + 1 + kGuard), '#') {
    std::fill_n(raw_.begin() + kGuard, high + 1, '.');
    std::memcpy(raw_.data() + kGuard, init.data(), std::min<std::size_t>(init.size(), static_cast<std::size_t>(high + 1)));
  }

  StrVar var() { return StrVar(raw_.data() + kGuard, high_); }

  std::string text() const {
    std::string out;
    for (int32_t i = 0; i <= high_; ++i) {
      out += raw_[static_cast<std::size_t>(kGuard + i)];
      if (out.back() == '\0') break;
    }
    return out;
  }

  bool guardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (raw_[static_cast<std::size_t>(i)] != '#' || raw_[static_cast<std::size_t>(kGuard + high_ + 1 + i)] != '#') {
        return false;
      }
    }
    return true;
  }

 private:
  int32_t high_;
  std::vector<char> raw_;
};

// The text s followed by its NUL, as GuardedText::text() shows a terminated text.
inline std::string Z(std::string_view s) { return std::string(s) + '\0'; }
