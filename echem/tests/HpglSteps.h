// The template parser's reference for tests and the fuzz target: the step
// machine alone, called one call after the other through the public step,
// and a parse's outcome to compare with it bit for bit.
#pragma once

#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace hpgltest {

// The outcome of a parse: what it returns, its failure, its calls and, when
// it succeeds, the template list, each coordinate by its bits.
struct Outcome {
  int32_t result = 0;
  std::string failure;
  int32_t calls = 0;
  std::vector<uint64_t> bits;
};

inline Outcome Made(const std::vector<SecmTemplatePoint>& points, std::string failure, int32_t calls) {
  Outcome o{failure.empty() ? static_cast<int32_t>(points.size()) : -1, std::move(failure), calls, {}};
  if (o.result < 0) return o;
  for (const SecmTemplatePoint& p : points) {
    o.bits.insert(o.bits.end(), {std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y), p.travel});
  }
  return o;
}

// The step machine alone, one call after the other through the public
// step, the text taken into an input buffer of its own: refilled, line ends
// made blanks, whenever fewer than 48 characters are left unread or a call
// asks for more; every delivery that draws stores a point.
inline Outcome StepByStep(const std::string& text) {
  namespace S = HpglStatus_SECMHPGL;
  char buffer[kBufferSize_SECMHPGL] = {};
  size_t taken = 0;
  int32_t length = 0, position = 0, calls = 0;
  bool ended = false, refill = true, drewBefore = false, penDown = false;
  double x = 0, y = 0, x0 = 0, y0 = 0;
  uint8_t status = S::Start;
  std::string message;
  std::vector<SecmTemplatePoint> points;
  const auto outcome = [&](std::string failure) { return Made(points, std::move(failure), calls); };
  for (;;) {
    if (!ended && (refill || position > length - 48)) {
      const int32_t before = length - position;
      std::memmove(buffer, buffer + position, static_cast<size_t>(before));
      length = before;
      position = 0;
      for (; length < kBufferSize_SECMHPGL - 1 && taken < text.size(); ++taken) {
        const char c = text[taken];
        buffer[length++] = c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
      }
      buffer[length] = '\0';
      ended = taken == text.size();
      if (refill && !ended && length == before) return outcome("instruction too long");
      if (status == S::End) status = S::Ready;
    }
    refill = false;
    if (Scan_SECMHPGL(buffer, kBufferSize_SECMHPGL, position, !ended, x, y, penDown, status, message)) {
      const bool drawn = status == S::Moving && penDown;
      if (drawn) {
        if (points.size() >= kMaxPoints_SECMHPGL) return outcome("Too many scanning steps.");
        if (points.empty()) {
          x0 = x;
          y0 = y;
        }
        points.push_back({x - x0, -(y - y0), 0.0, static_cast<uint8_t>(drewBefore ? 0 : 1)});
      }
      drewBefore = drawn;
      if (status == S::End) break;
      if (++calls >= kMaxCalls_SECMHPGL) return outcome("Too many parsing loops.");
    } else if (status == S::End) {
      if (ended) break;
      refill = true;
    } else {
      return outcome(message);
    }
  }
  return outcome("");
}

// A whole parse of the text as the program makes it, with the increment set.
inline Outcome Parsed(const std::string& text) {
  std::string why;
  const int32_t result = ParseText_SECMHPGL(text, why);
  const std::vector<SecmTemplatePoint> list(HPGLPosition_SECMGlobal, HPGLPosition_SECMGlobal + std::max(result, 0));
  return Made(list, result < 0 ? why : "", Calls_SECMHPGL());
}

}  // namespace hpgltest
