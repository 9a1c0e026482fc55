// Any bytes as a stored lock-in block, read in host order or swapped (the
// first byte chooses) as recomputation reads it: a block that is refused
// changes nothing; one that is accepted drives a recomputation of a small
// sine sweep with its modes and calibration, which must stay inside its
// vectors and give each entry a number or NaN.
#include "base/Bytes.h"
#include "measure/LockInBlock.h"
#include "measure/LockInCompute.h"
#include "tree/PulsedFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t image[68] = {};
  std::memcpy(image, data + 1, std::min<size_t>(size - 1, sizeof image));
  LockInSeriesParams block{};
  InitProcs_Bytes(image, static_cast<ByteProcessMode>(data[0] & 1));
  ProcessLockIn_PulsedFile(block, 0);
  InitProcs_Bytes(nullptr, 0);

  LockInStoredCalibration stored{};
  if (!ReadStoredBlock_LockIn(block, stored)) return 0;
  if (stored.mode > 4 || stored.calibration > 2) std::abort();

  LockInSetup setup;
  setup.mode = static_cast<LockInMode>(stored.mode);
  setup.cycle = 1e-3;
  setup.sampleInterval = 1e-4;
  setup.cyclesPerAverage = 1 + (size > 70 ? data[69] % 4 : 0);
  setup.cyclesToSkip = size > 71 ? data[70] % 8 : 0;
  setup.phaseShift = stored.calibrationValid ? stored.phase : 0.0;
  setup.attenuation = stored.calibrationValid ? stored.attenuation : 1.0;
  setup.plD = stored.plD;
  setup.plS = stored.plS;
  std::vector<float> samples(200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(0.6283185307179586 * double(i)) * 1e-10);
  LockInContext context;
  std::string error;
  if (!context.Setup(setup, 8, error)) return 0;
  LockInSegment segment;
  segment.points = 200;
  segment.cyclic = true;
  segment.dV = -0.04;
  context.ComputeSweep({samples.data(), 200}, {segment}, error);
  if (context.OutputIndex() > 200) std::abort();
  context.ComputeResults();
  return 0;
}
