// Any bytes as a stored lock-in block, read in host order or swapped as
// recomputation of stored data reads it, for a calibration mode and lock-in
// mode of now that the first byte chooses: a block with a mode or
// calibration mode no acquisition writes is refused; one that is accepted
// gives values that are numbers (an attenuation above 0, PL values with a
// d not 0) and drives a recomputation of a small sine sweep with them,
// which must stay inside its vectors.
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

  const auto calibration = static_cast<LockInCalibrationMode>((data[0] >> 1) % 3);
  const auto mode = static_cast<LockInMode>(1 + (data[0] >> 3) % 4);
  LockInOfflineValues stored;
  const bool accepted = OfflineValues_LockIn(block, calibration, mode, stored);
  const bool knownModes = block.bytes[0] <= 4 && block.bytes[1] <= 2;
  if (accepted && !knownModes) std::abort();
  if (!accepted) return 0;
  if (stored.calibration && (!std::isfinite(stored.phase) || !(stored.attenuation > 0.0) ||
                             !std::isfinite(stored.attenuation)))
    std::abort();
  if (stored.pl && (!std::isfinite(stored.plPhase) || !std::isfinite(stored.plD) || !std::isfinite(stored.plS) ||
                    stored.plD == 0.0))
    std::abort();

  LockInSetup setup;
  setup.mode = mode;
  setup.cycle = 1e-3;
  setup.sampleInterval = 1e-4;
  setup.cyclesPerAverage = 1 + (size > 70 ? data[69] % 4 : 0);
  setup.cyclesToSkip = size > 71 ? data[70] % 8 : 0;
  setup.plD = stored.pl ? stored.plD : 1.0;
  setup.plS = stored.pl ? stored.plS : 1.0;
  const LockInCorrection correction = ReferenceCorrection_LockIn(
      calibration, mode, stored.calibration ? stored.phase : 0.0, stored.calibration ? stored.attenuation : 1.0,
      stored.pl ? stored.plPhase : 0.0, 0.0, 1.0);
  setup.phaseShift = correction.phase;
  setup.attenuation = correction.attenuation;
  std::vector<float> samples(200);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(0.6283185307179586 * double(i)) * 1e-10);
  LockInContext context;
  std::string error;
  constexpr int32_t kVectorLength = 8;
  if (!context.Setup(setup, kVectorLength, error)) return 0;
  LockInSegment segment;
  segment.points = 200;
  segment.cyclic = true;
  segment.dV = -0.04;
  context.ComputeSweep({samples.data(), 200}, {segment}, error);
  if (context.OutputIndex() > 200 / (10 * setup.cyclesPerAverage)) std::abort();
  context.ComputeResults();
  return 0;
}
