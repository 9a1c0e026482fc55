// Continuous acquisition with the session's polling thread against emulated
// units on the emulated clock: the polling thread's waits move the clock, so
// 30 seconds of recording take a fraction of that. Run under ThreadSanitizer.
#include "kyv44/Kyv44DeviceSessionClient.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

constexpr char kDevice[] = "123456010203041";

// The pace of the emulated clock: each 80-ms wait of the polling thread moves
// the clock on and then lets the test's reader catch up (at most one poll
// behind), so a slow machine cannot make the FIFOs overflow.
struct Pace {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t polls = 0;
  int64_t served = 0;
  bool pacing = false;
};
Pace gPace;

// Without pacing the clock is the test's own: the thread only waits a little.
void PacedWait(double seconds) {
  std::unique_lock<std::mutex> lock(gPace.mutex);
  if (!gPace.pacing) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
  ++gPace.polls;
  gPace.changed.notify_all();
  const int64_t wanted = gPace.polls - 1;
  gPace.changed.wait_for(lock, std::chrono::seconds(2), [&] { return !gPace.pacing || gPace.served >= wanted; });
}

void WaitForPoll(int64_t seen) {
  std::unique_lock<std::mutex> lock(gPace.mutex);
  gPace.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return gPace.polls > seen; });
}

class Kyv44StreamThread : public Kyv44Fixture {
 protected:
  void SetUp() override {
    Kyv44Fixture::SetUp();
    std::lock_guard<std::mutex> lock(gPace.mutex);
    gPace.polls = gPace.served = 0;
    gPace.pacing = false;
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(gPace.mutex);
      gPace.pacing = false;
    }
    gPace.changed.notify_all();
    Kyv44_DeviceClose(device_);
    Kyv44Fixture::TearDown();
  }
  void OpenTwoUnits() {
    ids_[0] = AddUnit(" 1", UnitSetup(kDevice, 2, 0));
    ids_[1] = AddUnit(" 2", UnitSetup(kDevice, 2, 1));
    OpenDriver();
    ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device_), 0);
  }
  int32_t ids_[2] = {-1, -1};
  Kyv44DeviceHandle device_ = nullptr;
};

// Per unit: slot 0 loops the user digital output back to its input, slot 1
// DAC0 to ADC0 through the model cell; 20 microseconds per frame.
const int32_t kIn1[] = {10, 1}, kIn2[] = {0, 0}, kOut1[] = {6, 1}, kOut2[] = {0, 0};

int16_t DigitalAt(int64_t frame, int32_t unit) { return static_cast<int16_t>(frame * (unit + 1)); }
int16_t AnalogAt(int64_t frame, int32_t unit) { return static_cast<int16_t>((frame * 7 + unit * 1000) % 20000 - 10000); }

TEST_F(Kyv44StreamThread, ThirtySecondsOfMasterAndSlaveLoseNoFrame) {
  OpenTwoUnits();
  InstallSystemDelay_Kyv44(PacedWait);
  for (int32_t u = 0; u < 2; ++u) {
    ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 2, kIn1, kIn2, kOut1, kOut2, 4, 0, 0), 0);
  }
  constexpr int64_t kFrames = 30 * 50000;  // 30 s at 50 kHz
  int64_t written[2] = {0, 0};
  int64_t received[2] = {0, 0};
  int64_t mismatches = 0;
  std::vector<int16_t> a(300000), b(300000);
  auto writeOutput = [&](int32_t u, int32_t room) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(room, kFrames + 100000 - written[u]));
    if (n <= 0) return;
    for (int32_t i = 0; i < n; ++i) {
      a[static_cast<size_t>(i)] = DigitalAt(written[u] + i, u);
      b[static_cast<size_t>(i)] = AnalogAt(written[u] + i, u);
    }
    int16_t* slots[2] = {a.data(), b.data()};
    ASSERT_EQ(Kyv44_ContinuousOutputWrite(device_, u, n, slots), 0);
    written[u] += n;
  };
  for (int32_t u = 0; u < 2; ++u) writeOutput(u, 100000);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  EXPECT_EQ(Kyv44_ContinuousInitialize(device_, 0, 2, kIn1, kIn2, kOut1, kOut2, 4, 0, 0), 4);
  {
    std::lock_guard<std::mutex> lock(gPace.mutex);
    gPace.pacing = true;
  }
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  int64_t seen = 0;
  int32_t idle = 0;
  while ((received[0] < kFrames || received[1] < kFrames) && idle < 100 && !HasFatalFailure()) {
    WaitForPoll(seen);
    {
      std::lock_guard<std::mutex> lock(gPace.mutex);
      idle = gPace.polls == seen ? idle + 1 : 0;
      seen = gPace.polls;
    }
    for (int32_t u = 0; u < 2; ++u) {
      int32_t status = -1, clipping = -1, in = 0, out = 0;
      ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, u, -1, &status, &clipping, &in, &out), 0);
      ASSERT_EQ(status, 0) << "unit " << u;
      if (in > 0) {
        int16_t* slots[2] = {a.data(), b.data()};
        const int32_t n = std::min<int32_t>(in, static_cast<int32_t>(a.size()));
        ASSERT_EQ(Kyv44_ContinuousInputRead(device_, u, n, slots), 0);
        for (int32_t i = 0; i < n; ++i) {
          mismatches += a[static_cast<size_t>(i)] != DigitalAt(received[u] + i, u);
          mismatches += b[static_cast<size_t>(i)] != AnalogAt(received[u] + i, u);
        }
        received[u] += n;
      }
      writeOutput(u, out);
    }
    std::lock_guard<std::mutex> lock(gPace.mutex);
    gPace.served = seen;
    gPace.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(gPace.mutex);
    gPace.pacing = false;
  }
  gPace.changed.notify_all();
  ASSERT_EQ(Kyv44_ContinuousStop(device_), 0);
  EXPECT_FALSE(device_->IsActive());
  EXPECT_EQ(device_->LastPollStatus(), 0);
  EXPECT_GE(received[0], kFrames);
  EXPECT_GE(received[1], kFrames);
  EXPECT_EQ(mismatches, 0);
  for (int32_t u = 0; u < 2; ++u) {
    const Kyv44UnitEmuState s = State_Kyv44UnitEmu(ids_[u]);
    EXPECT_EQ(s.statusBits & 0x03, 0) << "unit " << u;  // no overflow, no underflow
    EXPECT_FALSE(s.running);
    EXPECT_GE(static_cast<int64_t>(s.frames), kFrames);
  }
}

// A reader that stops reading: the unit's FIFO overflows, the acquisition
// status becomes 15 and the frames already counted can still be read.
TEST_F(Kyv44StreamThread, InputOverflowIsReportedAsFifoOverflow) {
  OpenTwoUnits();
  InstallSystemDelay_Kyv44(PacedWait);
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {0}, out2[] = {0};
  for (int32_t u = 0; u < 2; ++u) ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 1, in1, in2, out1, out2, 1, 0, 0), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  AdvanceClock_EmuClock(1'000'000'000);  // 200000 frames
  int32_t status = -1, clipping = 0, in = 0, out = 0;
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(status, 0);
  const int32_t counted = in;
  EXPECT_GT(counted, 190000);
  AdvanceClock_EmuClock(3'000'000'000);  // 600000 more: beyond the FIFO
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(status, Kyv44_ERROR_FifoOverflow());
  EXPECT_GE(in, counted);
  EXPECT_EQ(Kyv44_ContinuousStop(device_), 0);
}

// Output not refilled: once the unit reports the underflow, a poll with
// output still to send fails with 16.
TEST_F(Kyv44StreamThread, OutputUnderflowIsReported) {
  OpenTwoUnits();
  const int32_t in1[] = {0}, in2[] = {0}, out1[] = {1}, out2[] = {0};
  for (int32_t u = 0; u < 2; ++u) ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 1, in1, in2, out1, out2, 1, 0, 0), 0);
  std::vector<int16_t> data(1000, 3);
  int16_t* slots[1] = {data.data()};
  for (int32_t u = 0; u < 2; ++u) ASSERT_EQ(Kyv44_ContinuousOutputWrite(device_, u, 1000, slots), 0);
  InstallSystemDelay_Kyv44(PacedWait);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  AdvanceClock_EmuClock(100'000'000);  // 20000 frames, only 1000 sent
  int32_t status = -1, clipping = 0, in = 0, out = 0;
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 1, -1, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(status, 0);  // nothing was due
  ASSERT_EQ(Kyv44_ContinuousOutputWrite(device_, 1, 1000, slots), 0);
  EXPECT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 1, -1, &status, &clipping, &in, &out), 16);
  EXPECT_EQ(status, 16);
  EXPECT_EQ(Kyv44_ContinuousStop(device_), 0);
}

TEST_F(Kyv44StreamThread, BusyWhileActiveAndClippingKeepMask) {
  auto setup = UnitSetup(kDevice, 1, 0);
  setup.cell.gain = 2.0;  // the loop-back doubles: a large output clips the input
  AddUnit("", setup);
  OpenDriver();
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device_), 0);
  InstallSystemDelay_Kyv44(PacedWait);
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {1}, out2[] = {0};
  ASSERT_EQ(Kyv44_ContinuousInitialize(device_, 0, 1, in1, in2, out1, out2, 4, 0, 0), 0);
  std::vector<int16_t> data(4000, 30000);
  int16_t* slots[1] = {data.data()};
  ASSERT_EQ(Kyv44_ContinuousOutputWrite(device_, 0, 4000, slots), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  double scale = 0, offset = 0;
  EXPECT_EQ(Kyv44_UnitGetInputScaling(device_, 0, 1, &scale, &offset), 4);
  EXPECT_EQ(Kyv44_ControlOutputWrite(device_, 0, 0, 1.0), 4);
  EXPECT_EQ(Kyv44_Zuzev(device_, 0, 1, in1, in2, out1, out2, 4, 1, slots, 1, slots), 4);
  EXPECT_EQ(Kyv44_ContinuousArm(device_), 4);
  AdvanceClock_EmuClock(20'000'000);
  int32_t status = -1, clipping = 0, in = 0, out = 0;
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(clipping & 1, 1);
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, 0, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(clipping & 1, 1);  // still gathered, cleared after this report
  ASSERT_EQ(Kyv44_ContinuousStop(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, 0, &status, &clipping, &in, &out), 0);
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, 0, &status, &clipping, &in, &out), 0);
  EXPECT_EQ(clipping, 0);  // reported once, then cleared; the stopped unit clips no more
  EXPECT_EQ(Kyv44_ControlOutputWrite(device_, 0, 0, 1.0), 0);
}

// A caller that reads and writes the rings without ever taking the polling
// mutex: only the ring positions order its sample accesses against the
// polling thread's, so ThreadSanitizer sees any position published too early.
void FreeRunningWait(double seconds) {
  AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_F(Kyv44StreamThread, RingsAloneOrderTheSamplesOfBothThreads) {
  OpenTwoUnits();
  InstallSystemDelay_Kyv44(FreeRunningWait);
  for (int32_t u = 0; u < 2; ++u) {
    ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 2, kIn1, kIn2, kOut1, kOut2, 4, 0, 0), 0);
  }
  Kyv44UnitBufferClient* ring = device_->GetUnitBuffer(0);
  constexpr int64_t kFrames = 60000;
  int64_t written = 0, received = 0, mismatches = 0;
  std::vector<int16_t> a(131072), b(131072);
  int16_t* slots[2] = {a.data(), b.data()};
  auto writeOutput = [&](int32_t room) {
    for (int32_t i = 0; i < room; ++i) {
      a[static_cast<size_t>(i)] = DigitalAt(written + i, 0);
      b[static_cast<size_t>(i)] = AnalogAt(written + i, 0);
    }
    if (room > 0) {
      ASSERT_EQ(ring->DataOutputWrite(room, slots), 0);
    }
    written += room;
  };
  writeOutput(std::min(ring->DataOutputGetWriteAvailable(), 100000));
  std::vector<int16_t> one(100000, 0);
  int16_t* quiet[2] = {one.data(), one.data()};
  ASSERT_EQ(device_->GetUnitBuffer(1)->DataOutputWrite(100000, quiet), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received < kFrames && std::chrono::steady_clock::now() < deadline && !HasFatalFailure()) {
    const int32_t in = std::min(ring->DataInputGetReadAvailable(), static_cast<int32_t>(a.size()));
    if (in > 0) {
      ASSERT_EQ(ring->DataInputRead(in, slots), 0);
      for (int32_t i = 0; i < in; ++i) mismatches += a[static_cast<size_t>(i)] != DigitalAt(received + i, 0);
      received += in;
    }
    writeOutput(std::min(ring->DataOutputGetWriteAvailable(), static_cast<int32_t>(a.size())));
    if (in == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(Kyv44_ContinuousStop(device_), 0);
  EXPECT_GE(received, kFrames);
  EXPECT_EQ(mismatches, 0);
}

// Closing a device while its acquisition runs stops the polling thread
// before the session it polls is taken down.
TEST_F(Kyv44StreamThread, CloseWhileRunningStopsThePollingThreadFirst) {
  OpenTwoUnits();
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {0}, out2[] = {0};
  for (int32_t u = 0; u < 2; ++u) ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 1, in1, in2, out1, out2, 4, 0, 0), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // real waits: a few polls
  Kyv44_DeviceClose(device_);
  device_ = nullptr;
  EXPECT_FALSE(State_Kyv44UnitEmu(ids_[0]).running);
  EXPECT_GT(TransferCount_Kyv44UnitEmu(ids_[0], 0xA00000), 3);
}

}  // namespace
