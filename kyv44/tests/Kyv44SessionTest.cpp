// Session buffers, ring arithmetic, the one-shot and the device-level steps
// of continuous acquisition, through the call interface where it can be.
#include "kyv44/Kyv44DeviceSession.h"
#include "kyv44/Kyv44DeviceSessionClient.h"
#include "kyv44/Kyv44ServerInterface.h"
#include "kyv44/Kyv44Service.h"
#include "kyv44/Kyv44UnitBuffer.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

// Serial given to every emulated unit in these tests; units added with it and a unit count of two
// open together as one device.
constexpr char kDevice[] = "123456010203041";

// Finds the shared buffer of the session at device_index through the service and returns the
// descriptor of unit_index; descriptors lie back to back at the buffer's start, 336 bytes each, so
// unit 1's starts at byte 336.
Kyv44UnitDescriptor& Descriptor(int32_t device_index, int32_t unit_index) {
  Kyv44DeviceSession* session = Kyv44Service::GetService()->GetDeviceManager().GetSession(device_index);
  return *reinterpret_cast<Kyv44UnitDescriptor*>(session->GetBuffer() + unit_index * 336);
}

class Kyv44Sessions : public Kyv44Fixture {};

TEST_F(Kyv44Sessions, OneUnitBufferLayout) {
  auto setup = UnitSetup(kDevice, 1, 0);
  setup.inputFifoSamples = setup.outputFifoSamples = 262144;
  AddUnit("", setup);
  OpenDriver();
  int32_t session = -1, units = 0, size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(Kyv44ServerInterfaceDeviceOpen(true, 0, 0, &session, &units, &size, &buffer), 0);
  EXPECT_EQ(session, 0);
  EXPECT_EQ(units, 1);
  // 336 descriptor bytes + 4 × 262144 bytes for the input and output sample rings + 8704 =
  // 1057616; the 8704 are 4096 bytes of input padding (2048 samples), the 512-byte command block
  // and 4096 bytes after the output ring.
  EXPECT_EQ(size, 1057616);
  const auto& d = *reinterpret_cast<Kyv44UnitDescriptor*>(buffer);
  EXPECT_EQ(d.input_buffer_data_offset.load(), 336);
  EXPECT_EQ(d.input_buffer_data_samples.load(), 262144);
  EXPECT_EQ(d.input_buffer_padding_samples.load(), 2048);
  // The command block follows the input data and its padding: 336 + 2 × 262144 + 4096 = 528720;
  // output data begins 512 bytes later, at 529232.
  EXPECT_EQ(d.output_buffer_command_offset.load(), 528720);
  EXPECT_EQ(d.output_buffer_command_size.load(), 512);
  EXPECT_EQ(d.output_buffer_data_offset.load(), 529232);
  // A second open of a device whose session is open is refused with 6, and closing an already
  // closed session gives 29.
  EXPECT_EQ(Kyv44ServerInterfaceDeviceOpen(true, 0, 0, &session, &units, &size, &buffer), 6);
  EXPECT_EQ(Kyv44ServerInterfaceDeviceClose(0), 0);
  EXPECT_EQ(Kyv44ServerInterfaceDeviceClose(0), 29);
}

TEST_F(Kyv44Sessions, TwoUnitsUseTheirOwnSizes) {
  auto master = UnitSetup(kDevice, 2, 0);
  master.inputFifoSamples = 1000;
  master.outputFifoSamples = 3000;
  auto slave = UnitSetup(kDevice, 2, 1);
  slave.inputFifoSamples = slave.outputFifoSamples = 5000;
  AddUnit(" 1", master);
  AddUnit(" 2", slave);
  OpenDriver();
  int32_t session = -1, units = 0, size = 0;
  uint8_t* buffer = nullptr;
  // Each unit's ring takes the larger of its two FIFO sizes, so the master gets 3000 samples
  // although 2000 was passed, and the slave gets 5000.
  ASSERT_EQ(Kyv44ServerInterfaceDeviceOpen(true, 0, 2000, &session, &units, &size, &buffer), 0);
  const auto* d = reinterpret_cast<Kyv44UnitDescriptor*>(buffer);
  EXPECT_EQ(d[0].input_buffer_data_samples.load(), 3000);
  EXPECT_EQ(d[1].input_buffer_data_samples.load(), 5000);
  // Two 336-byte descriptors come first, so unit 0's data starts at 672; unit 1's region follows
  // unit 0's 4 × 3000 ring bytes and its 8704 bytes of padding and command block.
  EXPECT_EQ(d[0].input_buffer_data_offset.load(), 672);
  EXPECT_EQ(d[1].input_buffer_data_offset.load(), 672 + 4 * 3000 + 8704);
  EXPECT_EQ(size, 672 + 4 * 3000 + 8704 + 4 * 5000 + 8704);
}

TEST_F(Kyv44Sessions, FailedBufferAllocationLeavesNoSession) {
  AddUnit("", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  // Only the next buffer allocation fails, so the open below is the one that meets it.
  FailNextBufferAllocations_Kyv44DeviceSession(1);
  Kyv44DeviceHandle device = nullptr;
  EXPECT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 14);
  EXPECT_EQ(device, nullptr);
  int32_t status = -1;
  char serial[32];
  // A configuration status of 0 after the failed open shows that the half-made session was not
  // left registered.
  ASSERT_EQ(Kyv44_DeviceGetConfiguration(driver_, 0, &status, serial, sizeof serial), 0);
  EXPECT_EQ(status, 0);
}

// A session whose buffer the handle cannot map is no open: the open fails,
// and the session it had opened is closed again for the next try.
TEST_F(Kyv44Sessions, FailedMapOfTheBufferFailsTheOpen) {
  AddUnit("", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  // Only the next map fails; the session itself opens, so the handle's open must close it again.
  FailNextMaps_Kyv44DeviceSessionClient(1);
  Kyv44DeviceHandle device = nullptr;
  EXPECT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 14);
  EXPECT_EQ(device, nullptr);
  // The retry gets 0 instead of the 6 a still-open session gives, which shows the failed open
  // closed its session.
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  EXPECT_NE(device, nullptr);
  Kyv44_DeviceClose(device);
}

// A ring buffer of one unit on a buffer of its own, for the ring arithmetic.
struct Rings {
  // Lays out one unit the way a session does: a 336-byte descriptor, input data, 2048 samples of
  // padding, a 512-byte command block and output data, all in one zero-filled block shared by the
  // server and client sides.
  explicit Rings(int32_t samples, int32_t inputs, int32_t outputs) {
    const int32_t size = 336 + 4 * samples + 8704;
    memory.reset(new uint8_t[static_cast<size_t>(size)]());
    // The descriptor's atomics are constructed in place before the server writes its offsets into
    // them.
    new (memory.get()) Kyv44UnitDescriptor();
    // Input data plus its 2048 samples of padding at 2 bytes each: 336 + 2 × samples + 4096.
    const int32_t command = 336 + 2 * samples + 4096;
    server.SetupOffsets(0, 336, samples, 2048, command, 512, command + 512, samples);
    server.SetupPointers(memory.get());
    // The slot counts split the sample rings into frames; the client then works on the same
    // descriptor and bytes.
    server.SetupAcquisition(inputs, outputs);
    client.Setup(reinterpret_cast<Kyv44UnitDescriptor*>(memory.get()), memory.get());
  }
  Kyv44UnitDescriptor& d() { return *reinterpret_cast<Kyv44UnitDescriptor*>(memory.get()); }
  std::unique_ptr<uint8_t[]> memory;
  Kyv44UnitBuffer server;
  Kyv44UnitBufferClient client;
};

TEST(Kyv44Rings, ThreeInputSlotsOf262144Samples) {
  Rings r(262144, 3, 1);
  // 262144 samples / 3 slots = 87381, cut to 87380, a multiple of four; the guard is 2048 / 3 + 1
  // = 683 frames; a frame is 3 × 2 bytes; the single output slot keeps all 262144 samples as
  // frames.
  EXPECT_EQ(r.d().inputFrames.load(), 87380);
  EXPECT_EQ(r.d().inputGuardFrames.load(), 683);
  EXPECT_EQ(r.d().inputFrameBytes.load(), 6);
  EXPECT_EQ(r.d().outputFrames.load(), 262144);
}

TEST(Kyv44Rings, OutputRoomKeepsOneFrameFree) {
  Rings r(1000, 1, 1);
  // An empty ring of 1000 frames offers 999: one frame stays free, so a full ring never has equal
  // positions, which read as empty.
  EXPECT_EQ(r.client.DataOutputGetWriteAvailable(), 999);
  r.d().outputReadPosition = 10;
  r.d().outputWritePosition = 9;
  EXPECT_EQ(r.client.DataOutputGetWriteAvailable(), 0);
}

TEST(Kyv44Rings, OutputWriteWrapsAtTheRingEnd) {
  Rings r(16, 1, 1);  // 16 output frames
  r.d().outputReadPosition = 6;
  r.d().outputWritePosition = 12;
  int16_t samples[10];
  for (int16_t i = 0; i < 10; ++i) samples[i] = static_cast<int16_t>(100 + i);
  int16_t* slots[1] = {samples};
  // Free room is (6 − 12 − 1) mod 16 = 9 frames, so a write of 10 is refused whole with 50.
  ASSERT_EQ(r.client.DataOutputWrite(10, slots), 50);  // room for 9 frames only
  r.d().outputReadPosition = 10;
  r.d().outputWritePosition = 12;
  // Now (10 − 12 − 1) mod 16 = 13 frames are free; the 10 frames fill positions 12 to 15, wrap to
  // 0 to 5 and leave the write position at (12 + 10) mod 16 = 6.
  ASSERT_EQ(r.client.DataOutputGetWriteAvailable(), 13);
  ASSERT_EQ(r.client.DataOutputWrite(10, slots), 0);
  EXPECT_EQ(r.d().outputWritePosition.load(), 6);
  const auto* ring = reinterpret_cast<int16_t*>(r.memory.get() + r.d().output_buffer_data_offset.load());
  EXPECT_EQ(ring[12], 100);
  EXPECT_EQ(ring[15], 103);
  EXPECT_EQ(ring[0], 104);
  EXPECT_EQ(ring[5], 109);
}

TEST(Kyv44Rings, InputRoomNeverFillsTheRing) {
  Rings r(1000, 1, 1);
  int32_t frames = 0;
  bool wrap = true;
  // With equal positions the ring is empty and no guard is kept: from 0 the room is 999 frames
  // (one kept free), cut to 996; 5000 caps nothing here.
  r.server.DataInputGetAvailable(5000, &frames, &wrap);
  EXPECT_EQ(frames, 996);  // 999 rounded down to a multiple of 4
  EXPECT_FALSE(wrap);
  r.d().inputReadPosition = 100;
  r.d().inputWritePosition = 100;
  // From 100 only the stretch up to the ring end, 1000 − 100 = 900 frames, is offered, and wrap is
  // set because that stretch ends at the ring end.
  r.server.DataInputGetAvailable(5000, &frames, &wrap);
  EXPECT_EQ(frames, 900);
  EXPECT_TRUE(wrap);
}

TEST(Kyv44Rings, InputRoomStopsAGuardBeforeUnreadFrames) {
  Rings r(16000, 16, 1);  // 1000 frames, guard 2048 / 16 + 1 = 129
  ASSERT_EQ(r.d().inputGuardFrames.load(), 129);
  r.d().inputReadPosition = 300;
  r.d().inputWritePosition = 0;
  int32_t frames = 0;
  bool wrap = true;
  r.server.DataInputGetAvailable(5000, &frames, &wrap);
  EXPECT_EQ(frames, 168);  // 300 - 129 - 1, rounded down to a multiple of 4
  EXPECT_FALSE(wrap);
}

TEST(Kyv44Rings, ReadsAndWritesBeyondWhatIsThereAreRefused) {
  Rings r(1000, 1, 1);
  int16_t samples[8] = {};
  int16_t* slots[1] = {samples};
  // Nothing has been written yet, so even one frame is refused with 45.
  EXPECT_EQ(r.client.DataInputRead(1, slots), 45);
  r.server.DataInputWrite(4);
  EXPECT_EQ(r.client.DataInputGetReadAvailable(), 4);
  // A read of more than the 4 available frames is refused whole, and the read position stays 0.
  EXPECT_EQ(r.client.DataInputRead(8, slots), 45);
  EXPECT_EQ(r.d().inputReadPosition.load(), 0);
  EXPECT_EQ(r.client.DataInputRead(4, slots), 0);
  r.d().outputReadPosition = 5;
  r.d().outputWritePosition = 0;
  // Room is 5 − 0 − 1 = 4 frames, so 5 are refused with 50 and the write position stays put.
  EXPECT_EQ(r.client.DataOutputWrite(5, slots), 50);
  EXPECT_EQ(r.d().outputWritePosition.load(), 0);
}

TEST(Kyv44Rings, AsynchronousSlotsLeaveTheContinuousPath) {
  Rings r(400, 2, 2);  // 200 frames each way
  // Output slot 1 becomes asynchronous with 55 as its fill value, and input slot 0 is read on its
  // own.
  r.client.AsynchronousOutputSet(1, true, 55);
  r.client.AsynchronousInputSet(0, true);
  int16_t ordinary[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The asynchronous slot takes no pointer; the ring holds frames interleaved slot by slot, so
  // slot 0's 8 frames land at the even indices.
  int16_t* outSlots[2] = {ordinary, nullptr};
  ASSERT_EQ(r.client.DataOutputWrite(8, outSlots), 0);
  const int16_t own[3] = {-1, -2, -3};
  // The asynchronous slot has its own room: 200 frames less the one kept free.
  EXPECT_EQ(r.client.AsynchronousOutputGetAvailable(1), 199);
  ASSERT_EQ(r.client.AsynchronousOutputWrite(1, 3, own), 0);
  // Filling 8 frames puts the 3 queued values into frames 0 to 2 of slot 1 (indices 1, 3, 5) and
  // 55 into frames 3 to 7 (indices 7 to 15).
  r.server.AsynchronousOutputFill(8);
  const auto* ring = reinterpret_cast<int16_t*>(r.memory.get() + r.d().output_buffer_data_offset.load());
  EXPECT_EQ(ring[0], 1);
  EXPECT_EQ(ring[1], -1);
  EXPECT_EQ(ring[5], -3);
  EXPECT_EQ(ring[7], 55);  // frame 3 onward filled with the slot's value
  EXPECT_EQ(ring[15], 55);
  auto* input = reinterpret_cast<int16_t*>(r.memory.get() + r.d().input_buffer_data_offset.load());
  // Sample 2f + s belongs to frame f, slot s, so slot 0 gets 0, 20, 40, 60 and slot 1 gets 10, 30,
  // 50, 70.
  for (int i = 0; i < 8; ++i) input[i] = static_cast<int16_t>(10 * i);
  r.server.DataInputWrite(4);
  EXPECT_EQ(r.client.AsynchronousInputGetAvailable(0), 4);
  int16_t column[4] = {};
  ASSERT_EQ(r.client.AsynchronousInputRead(0, 4, column), 0);
  EXPECT_EQ(column[3], 60);
  // The asynchronous read keeps its own position: after 4 frames nothing is left for it (45),
  // while the continuous read below still gets all 4 frames of slot 1.
  EXPECT_EQ(r.client.AsynchronousInputRead(0, 1, column), 45);
  int16_t second[4] = {};
  int16_t* inSlots[2] = {nullptr, second};
  ASSERT_EQ(r.client.DataInputRead(4, inSlots), 0);
  EXPECT_EQ(second[3], 70);
}

// Opens device 0 with one unit; TearDown closes the handle before the fixture's own teardown runs.
class Kyv44Open : public Kyv44Fixture {
 protected:
  void Open(const Kyv44UnitEmuSetup& setup) {
    id_ = AddUnit("", setup);
    OpenDriver();
    ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device_), 0);
  }
  void TearDown() override {
    Kyv44_DeviceClose(device_);
    Kyv44Fixture::TearDown();
  }
  int32_t id_ = -1;
  Kyv44DeviceHandle device_ = nullptr;
};

// The data sizes the transfer-size block announces, as the unit sees them.
std::mutex gAnnouncedMutex;
// Guarded by gAnnouncedMutex, since the write hook and the test body both touch it.
std::vector<uint32_t> gAnnounced;

// Records the leading 32-bit value of each write to 0x1200000 that carries at least 4 bytes, then
// passes every write on to the emulated unit unchanged.
int64_t AnnouncingWrite(int fd, int64_t address, int32_t size, const void* data) {
  if (address == 0x1200000 && size >= 4) {
    std::lock_guard<std::mutex> lock(gAnnouncedMutex);
    gAnnounced.push_back(GetU32_Kyv44(static_cast<const uint8_t*>(data)));
  }
  return WriteOrFile_Kyv44UnitEmu(fd, address, size, data);
}

// Keeps the emulator's read and sync and swaps only the write.
const Kyv44FileTransfer kAnnouncingTransfer = {ReadOrFile_Kyv44UnitEmu, AnnouncingWrite, SyncOrFile_Kyv44UnitEmu};

// Three input slots make 6-byte frames: the largest FIFO block is 16368 bytes,
// whole groups of four frames below 16384.
TEST_F(Kyv44Open, FifoBlocksOfThreeSlotsAre16368Bytes) {
  Open(UnitSetup(kDevice, 1, 0));
  const int32_t in1[] = {1, 3, 5}, in2[] = {0, 0, 0}, out1[] = {0, 0, 0}, out2[] = {0, 0, 0};
  ASSERT_EQ(Kyv44_ContinuousInitialize(device_, 0, 3, in1, in2, out1, out2, 3, 0, 0), 0);
  {
    std::lock_guard<std::mutex> lock(gAnnouncedMutex);
    // Cleared so entries from earlier runs do not count; the hook is installed only after
    // initialization.
    gAnnounced.clear();
  }
  InstallTransfer_Kyv44File(&kAnnouncingTransfer);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  AdvanceClock_EmuClock(60'000'000);  // 4000 frames of 15 microseconds
  int32_t status = -1, clipping = 0, in = 0, out = 0;
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &in, &out), 0);
  ASSERT_EQ(Kyv44_ContinuousStop(device_), 0);
  EXPECT_GE(in, 3990);
  std::lock_guard<std::mutex> lock(gAnnouncedMutex);
  ASSERT_FALSE(gAnnounced.empty());
  // Groups of four 6-byte frames are 24 bytes: 16384 / 24 = 682 whole groups, and 682 × 24 =
  // 16368.
  EXPECT_EQ(*std::max_element(gAnnounced.begin(), gAnnounced.end()), 16368u);
}

TEST_F(Kyv44Open, ZuzevReadsTheCounterDelayToo) {
  auto setup = UnitSetup(kDevice, 1, 0);
  // A counter delay of 3 makes the unit run 103 frames for 100 outputs.
  setup.counterDelay = 3;
  Open(setup);
  const int32_t in1[] = {10}, in2[] = {0}, out1[] = {6}, out2[] = {0};
  std::vector<int16_t> out(100), in(100);
  for (int i = 0; i < 100; ++i) out[static_cast<size_t>(i)] = static_cast<int16_t>(i * 11);
  int16_t* outSlots[1] = {out.data()};
  int16_t* inSlots[1] = {in.data()};
  ASSERT_EQ(Kyv44_Zuzev(device_, 0, 1, in1, in2, out1, out2, 4, 100, outSlots, 100, inSlots), 0);
  const auto header = LastWrite_Kyv44UnitEmu(id_, 0x200000);
  ASSERT_GE(header.size(), 35u);
  EXPECT_EQ(GetU32_Kyv44(header.data()), 103u * 2);      // read size
  EXPECT_EQ(GetU32_Kyv44(header.data() + 4), 100u * 2);  // write size
  EXPECT_EQ(GetU32_Kyv44(header.data() + 26), 103u);     // frames to run
  // The 3 extra frames stay in the input ring, whose write position is 103, while 100 frames are
  // handed back.
  EXPECT_EQ(Descriptor(0, 0).inputWritePosition.load(), 103);
  EXPECT_EQ(in, out);  // the digital loop-back returns the stimulus
}

TEST_F(Kyv44Open, ZuzevOutputOnlyLeavesTheInputRing) {
  Open(UnitSetup(kDevice, 1, 0));
  const int32_t in1[] = {0}, in2[] = {0}, out1[] = {1}, out2[] = {0};
  std::vector<int16_t> out(40, 5);
  int16_t* outSlots[1] = {out.data()};
  int16_t* inSlots[1] = {nullptr};
  // Input count 0 with no input pointer, so only output goes to the unit.
  ASSERT_EQ(Kyv44_Zuzev(device_, 0, 1, in1, in2, out1, out2, 1, 40, outSlots, 0, inSlots), 0);
  EXPECT_EQ(Descriptor(0, 0).inputWritePosition.load(), 0);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x400000), 0);
}

// One refused call: sequence count, first input and output entries, the two frame counts and the
// expected status.
struct ZuzevCodeCase {
  const char* name;
  int32_t count, in1, out1, outputCount, inputCount;
  Kyv44StatusCode code;
};

class ZuzevCodes : public Kyv44Open, public ::testing::WithParamInterface<ZuzevCodeCase> {};

TEST_P(ZuzevCodes, RefusesWithTheCode) {
  Open(UnitSetup(kDevice, 1, 0));
  const ZuzevCodeCase& c = GetParam();
  const int32_t in1[] = {c.in1}, in2[] = {0}, out1[] = {c.out1}, out2[] = {0};
  // The 300000-sample vectors exceed every count below, so each refusal comes from the counts, not
  // from short buffers.
  std::vector<int16_t> out(300000), in(300000);
  int16_t* outSlots[1] = {out.data()};
  int16_t* inSlots[1] = {in.data()};
  EXPECT_EQ(Kyv44_Zuzev(device_, 0, c.count, in1, in2, out1, out2, 4, c.outputCount, outSlots, c.inputCount, inSlots),
            c.code);
}

// A non-zero input entry with no input frames gives 40, a non-zero output entry with no output
// frames 41; 262137 frames are already over the default unit's input (43) or output (44) limit; a
// sequence count of 0 gives 28.
INSTANTIATE_TEST_SUITE_P(Kyv44Zuzev, ZuzevCodes,
                         ::testing::Values(ZuzevCodeCase{"InputCountZero", 1, 1, 0, 0, 0, 40},
                                           ZuzevCodeCase{"OutputCountZero", 1, 0, 1, 0, 0, 41},
                                           ZuzevCodeCase{"MoreInputThanTheRing", 1, 1, 0, 0, 262137, 43},
                                           ZuzevCodeCase{"MoreOutputThanTheRing", 1, 0, 1, 262137, 0, 44},
                                           ZuzevCodeCase{"SequenceCountZero", 0, 1, 1, 10, 10, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// Near the ring's capacity the block-rounded read of the frames and the
// counter delay would reach into the output command and the output ring.
TEST_F(Kyv44Open, ZuzevReadNeverReachesTheOutputRegion) {
  auto setup = UnitSetup(kDevice, 1, 0);
  setup.counterDelay = 100;
  Open(setup);
  int32_t in1[8], in2[8], out1[8], out2[8];
  for (int i = 0; i < 8; ++i) {
    // Eight entries, each with inputs in in1 and in2, make 16 input slots to match the 16 columns;
    // only the first entry has an output.
    in1[i] = 2 * (i % 4) + 1;
    in2[i] = 2 * (i % 3) + 2;
    out1[i] = 0;
    out2[i] = 0;
  }
  out1[0] = 1;
  std::vector<std::vector<int16_t>> columns(16, std::vector<int16_t>(16380));
  std::vector<int16_t*> inSlots;
  for (auto& c : columns) inSlots.push_back(c.data());
  std::vector<int16_t> out(16380, 77);
  int16_t* outSlots[1] = {out.data()};
  // All 16380 input frames plus the counter delay of 100 are refused with 43 before any input
  // transfer.
  const Kyv44StatusCode result =
      Kyv44_Zuzev(device_, 0, 8, in1, in2, out1, out2, 8, 1, outSlots, 16380, inSlots.data());
  EXPECT_EQ(Descriptor(0, 0).inputFrames.load(), 16380);
  EXPECT_EQ(result, 43);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x400000), 0);
}

TEST_F(Kyv44Open, MasterFailingToStartStopsTheSlaveAgain) {
  auto master = UnitSetup(kDevice, 2, 0);
  const int32_t masterId = AddUnit(" 1", master);
  const int32_t slaveId = AddUnit(" 2", UnitSetup(kDevice, 2, 1));
  OpenDriver();
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device_), 0);
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {0}, out2[] = {0};
  for (int32_t u = 0; u < 2; ++u) ASSERT_EQ(Kyv44_ContinuousInitialize(device_, u, 1, in1, in2, out1, out2, 4, 0, 0), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  Kyv44UnitEmuFaults faults;
  // An I/O error at 0xA00000 on the master makes its start fail with 18.
  faults.ioErrorAddress = 0xA00000;
  SetFaults_Kyv44UnitEmu(masterId, faults);
  EXPECT_EQ(Kyv44_ContinuousStart(device_), 18);
  // The slave, started first, has been stopped again: its last operation is 2 and it no longer
  // runs.
  EXPECT_EQ(State_Kyv44UnitEmu(slaveId).lastOperation, 2);
  EXPECT_FALSE(State_Kyv44UnitEmu(slaveId).running);
  // With the fault cleared, the armed device still stops with 0.
  SetFaults_Kyv44UnitEmu(masterId, {});
  EXPECT_EQ(Kyv44_ContinuousStop(device_), 0);
}

// A stop the unit does not take is reported, and the handle is idle again
// (its polling thread gone) so that the caller can close or retry.
TEST_F(Kyv44Open, FailedStopIsReported) {
  Open(UnitSetup(kDevice, 1, 0));
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {0}, out2[] = {0};
  ASSERT_EQ(Kyv44_ContinuousInitialize(device_, 0, 1, in1, in2, out1, out2, 4, 0, 0), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device_), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device_), 0);
  Kyv44UnitEmuFaults faults;
  faults.ioErrorAddress = 0xA00000;
  SetFaults_Kyv44UnitEmu(id_, faults);
  // The same injected error at 0xA00000 now fails the stop.
  EXPECT_EQ(Kyv44_ContinuousStop(device_), 18);
  EXPECT_FALSE(device_->IsActive());
  // Cleared so the close in TearDown meets no injected error.
  SetFaults_Kyv44UnitEmu(id_, {});
}

TEST_F(Kyv44Open, ArmWithoutAThreadLeavesTheHandleIdle) {
  Open(UnitSetup(kDevice, 1, 0));
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {0}, out2[] = {0};
  ASSERT_EQ(Kyv44_ContinuousInitialize(device_, 0, 1, in1, in2, out1, out2, 4, 0, 0), 0);
  // Only the next thread start fails.
  FailNextThreadStarts_Kyv44DeviceSessionClient(1);
  // Arm reports 48 when its polling thread cannot start and leaves the handle inactive, so a
  // second arm can succeed.
  EXPECT_EQ(Kyv44_ContinuousArm(device_), 48);
  EXPECT_FALSE(device_->IsActive());
  EXPECT_EQ(Kyv44_ContinuousArm(device_), 0);
  EXPECT_TRUE(device_->IsActive());
  EXPECT_EQ(Kyv44_ContinuousStop(device_), 0);
  EXPECT_FALSE(device_->IsActive());
}

}  // namespace
