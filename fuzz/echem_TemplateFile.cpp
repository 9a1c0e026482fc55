// Feeds arbitrary text to the template parser, as a file read through its
// input buffer: whatever comes, it ends within its calls, keeps within the
// template list, every stored point is a finite position, the first at the
// origin, and the parse gives exactly what the step machine gives call by
// call (its result, failure, calls and every point's bits).
#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"
#include "echem/tests/HpglSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  InitModule_SECMHPGL();
  // The first byte picks the increment: none for half of them, which draws
  // the bulk of a drawing without the step machine; its lowest bit turns
  // the wide reading of that bulk off.
  SetIncrement_SECMHPGL(data[0] < 128 ? 0.0 : (data[0] - 127) / 8.0);
  SetWideReading_SECMHPGL((data[0] & 1) == 0);
  std::string failure;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int32_t points = ParseText_SECMHPGL(text, failure);
  if (points < -1 || points > kMaxPoints_SECMHPGL) std::abort();
  if (Calls_SECMHPGL() < 0 || Calls_SECMHPGL() > kMaxCalls_SECMHPGL) std::abort();
  if (points == -1 && failure.empty()) std::abort();
  for (int32_t i = 0; i < points; ++i) {
    const SecmTemplatePoint& p = HPGLPosition_SECMGlobal[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.travel > 1) std::abort();
  }
  if (points > 0 && (HPGLPosition_SECMGlobal[0].x != 0.0 || HPGLPosition_SECMGlobal[0].y != 0.0)) std::abort();
  const std::vector<SecmTemplatePoint> list(HPGLPosition_SECMGlobal, HPGLPosition_SECMGlobal + std::max(points, 0));
  const hpgltest::Outcome parsed = hpgltest::Made(list, points < 0 ? failure : "", Calls_SECMHPGL());
  const hpgltest::Outcome stepped = hpgltest::StepByStep(text);
  if (parsed.result != stepped.result || parsed.failure != stepped.failure || parsed.calls != stepped.calls ||
      parsed.bits != stepped.bits) {
    std::abort();
  }
  return 0;
}
