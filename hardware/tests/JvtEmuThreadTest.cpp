// The emulated framework shared by a polling thread and the main thread, as
// the interface polling thread will use it. Run under ThreadSanitizer.
#include "hardware/JvtEmu.h"

#include "hardware/EmuClock.h"
#include "hardware/tests/JvtEmuScripts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using emu::F;
using emu::Jvt23Word;
using emu::JvtBoard;

TEST(JvtEmuThread, PollingThreadMovesFifosWhileTheMainThreadRuns) {
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt23Word(0, 0)}), kJvtOk);
  ASSERT_EQ(board.Interval(8), kJvtOk);  // 10 microseconds
  std::vector<int16_t> preload(1000);
  for (int i = 0; i < 1000; ++i) preload[i] = static_cast<int16_t>(i);
  ASSERT_EQ(board.Write(preload), kJvtOk);
  ASSERT_EQ(board.Start(true), kJvtOk);

  constexpr int kSteps = 400;
  constexpr int64_t kStepNs = 100'000;  // 10 samples per step
  constexpr int32_t kTotal = kSteps * 10;
  std::atomic<bool> done{false};
  std::vector<int16_t> received;
  int32_t errors = 0;
  std::thread poller([&] {
    int16_t next = 1000;
    std::vector<int16_t> buffer;
    while (true) {
      const bool last = done;  // read before the count: nothing comes after it
      int32_t n = 0;
      if (F().JVT23_GetFIFOReadAvailable(board.d(), &n) != kJvtOk) ++errors;
      n = n > 0 ? n - 1 : 0;
      if (n == 0) {
        if (last) break;
        std::this_thread::yield();
        continue;
      }
      buffer.assign(static_cast<size_t>(n), 0);
      if (F().JVT23_ReadFIFO(board.d(), n, buffer.data()) != kJvtOk) ++errors;
      received.insert(received.end(), buffer.begin(), buffer.end());
      std::vector<int16_t> more(static_cast<size_t>(n));
      for (int16_t& v : more) v = next++;
      if (F().JVT23_WriteFIFO(board.d(), n, more.data()) != kJvtOk) ++errors;
      int32_t overflow = 0;
      if (F().JVT23_GetFIFOOverflow(board.d(), &overflow) != kJvtOk || overflow != 0) ++errors;
    }
  });
  for (int s = 0; s < kSteps; ++s) {
    AdvanceClock_EmuClock(kStepNs);
    EXPECT_TRUE(Status_JvtEmu(id).running);
    if (s % 50 == 0) std::this_thread::yield();
  }
  done = true;
  poller.join();
  EXPECT_EQ(errors, 0);
  // Every sample of the run arrived once (entries 0..kTotal), in order: the
  // loop-back of a ramp never goes down (a late refill only holds the output).
  const int32_t pipeline = 5;
  ASSERT_EQ(static_cast<int32_t>(received.size()), kTotal + 1);
  for (size_t k = pipeline + 3; k < received.size(); ++k) {
    ASSERT_GE(received[k], received[k - 1]) << k;
  }
  EXPECT_EQ(board.Stop(), kJvtOk);
  Reset_JvtEmu();
}
