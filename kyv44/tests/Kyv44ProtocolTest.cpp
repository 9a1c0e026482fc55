// The unit data file and the block commands: set-up encoding, the recording
// settings bytes, the control output word, the one-shot sizes, the decode of
// the EEPROM device information, and the open's lock and failures.
#include "kyv44/Kyv44UnitCommand.h"
#include "kyv44/Kyv44UnitStatus.h"
#include "kyv44/Kyv44Utility.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <fcntl.h>

#include <array>
#include <cstring>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

// One row for SetupAcquisition: slot count, per-slot codes, interval and trigger in; the status it
// must return; and, on success, the eight sequence words and the counts derived from them.
struct SetupCase {
  const char* name;
  int32_t count;
  std::array<int32_t, 8> in1, in2, out1, out2;
  int32_t interval, trigger;
  Kyv44StatusCode result;
  std::array<int32_t, 8> entries;
  int32_t inputs, outputs, control, frameInterval;
};

// TwoSlotsWithInterval4: the nonzero input codes 1, 3 and 2 make 3 input samples per frame and the
// single nonzero output code makes 1, the slots encode as 0x7024 and 0x7705, and the rest are
// 0xFFFF; count 0 or 9, input code 2 and output code 8 each give 28, interval 1 below count 2
// gives 27, trigger 2 gives 31, and input codes 8 then 9 give 2 while 8 twice is accepted.
const SetupCase kSetupCases[] = {
    {"TwoSlotsWithInterval4", 2, {1, 3}, {2, 0}, {1, 0}, {0, 0}, 4, 0, 0,
     {0x7024, 0x7705, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 3, 1, 0x12, 3},
    {"IntervalEqualsCount", 2, {1, 3}, {2, 0}, {1, 0}, {0, 0}, 2, 0, 0,
     {0x7024, 0x7705, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 3, 1, 0x02, 0},
    {"IntervalBelowCount", 2, {1, 3}, {2, 0}, {1, 0}, {0, 0}, 1, 0, 27, {}, 0, 0, 0, 0},
    {"Code8Then9IsConflict", 2, {0, 0}, {8, 9}, {0, 0}, {0, 0}, 2, 0, 2, {}, 0, 0, 0, 0},
    {"Code8TwiceSetsMux", 2, {0, 0}, {8, 8}, {0, 0}, {0, 0}, 2, 1, 0,
     {0x7738, 0x7738, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 2, 0, 0x24, 0},
    {"CountZero", 0, {}, {}, {}, {}, 4, 0, 28, {}, 0, 0, 0, 0},
    {"CountNine", 9, {}, {}, {}, {}, 9, 0, 28, {}, 0, 0, 0, 0},
    {"BadInputCode", 1, {2}, {0}, {0}, {0}, 1, 0, 28, {}, 0, 0, 0, 0},
    {"BadOutputCode", 1, {1}, {0}, {8}, {0}, 1, 0, 28, {}, 0, 0, 0, 0},
    {"BadTrigger", 1, {1}, {0}, {0}, {0}, 1, 2, 31, {}, 0, 0, 0, 0},
    {"DigitalAndOutputs", 1, {10}, {11}, {6}, {7}, 1, 1, 0,
     {0x65C0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 2, 2, 0x04, 0},
};

class SetupTable : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupTable, EncodesTheSequence) {
  const SetupCase& c = GetParam();
  Kyv44UnitStatus s;
  // 262136 is 0x3FFF8, the FIFO size in the good device information block.
  s.inputFifoSize = 262136;
  s.outputFifoSize = 262136;
  EXPECT_EQ(s.SetupAcquisition(c.count, c.in1.data(), c.in2.data(), c.out1.data(), c.out2.data(), c.interval,
                               c.trigger),
            c.result);
  // Rows with a nonzero result carry zero expectations, so only the status is checked for them.
  if (c.result != 0) return;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.sequenceEntries[i], c.entries[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(s.inputFrameSamples, c.inputs);
  EXPECT_EQ(s.outputFrameSamples, c.outputs);
  EXPECT_EQ(s.controlRegister, c.control);
  EXPECT_EQ(s.frameInterval, c.frameInterval);
}

INSTANTIATE_TEST_SUITE_P(Kyv44Setup, SetupTable, ::testing::ValuesIn(kSetupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kyv44Settings, TwoSlotsWithInterval4Bytes) {
  Kyv44UnitStatus s;
  s.inputFifoSize = 262136;
  s.outputFifoSize = 262136;
  const int32_t in1[] = {1, 3}, in2[] = {2, 0}, out1[] = {1, 0}, out2[] = {0, 0};
  ASSERT_EQ(s.SetupAcquisition(2, in1, in2, out1, out2, 4, 0), 0);
  uint8_t b[35] = {};
  // From this set-up, bytes 0 to 3 hold 20 frames × 3 input samples × 2 bytes = 120 and bytes 4 to
  // 7 hold 10 × 1 × 2 = 20, with the frame interval 3 at byte 8.
  s.AcquisitionSettings(b, 10, 20);
  EXPECT_EQ(GetU32_Kyv44(b), 20u * 3 * 2);
  EXPECT_EQ(GetU32_Kyv44(b + 4), 10u * 1 * 2);
  EXPECT_EQ(GetU16_Kyv44(b + 8), 3u);
  // The sequence words run downward: entry 1 at byte 24, entry 2 at byte 22, and the unused
  // entries from 20 to 10 hold 0xFFFF.
  EXPECT_EQ(GetU16_Kyv44(b + 24), 0x7024u);
  EXPECT_EQ(GetU16_Kyv44(b + 22), 0x7705u);
  for (int off = 10; off <= 20; off += 2) EXPECT_EQ(GetU16_Kyv44(b + off), 0xFFFFu) << off;
  // Bytes 26 to 29 hold the 20 passed in, bytes 30 to 33 are zero, and byte 34 is the control
  // register 0x12.
  EXPECT_EQ(GetU32_Kyv44(b + 26), 20u);
  EXPECT_EQ(GetU32_Kyv44(b + 30), 0u);
  EXPECT_EQ(b[34], 0x12);
}

// A valid device-information block as the tools write it.
std::array<uint8_t, 512> GoodBlock() {
  // Length 32 at byte 0 and type 3 at byte 1, the serial in every other byte from byte 2 and in
  // ASCII at 32, the description at 64, 32-bit fields from 96 (model 1, unit count 2, index 1, the
  // two FIFO sizes, delay 2), then 8-byte scale doubles from 128.
  std::array<uint8_t, 512> b{};
  const char serial[] = "123456010203041";
  b[0] = 32;
  b[1] = 3;
  for (int i = 0; i < 15; ++i) b[2 + 2 * i] = static_cast<uint8_t>(serial[i]);
  std::memcpy(b.data() + 32, "123456010203041", 15);
  std::memcpy(b.data() + 64, "VEXA KYV44", 10);
  PutU32_Kyv44(b.data() + 96, 1);
  PutU32_Kyv44(b.data() + 100, 2);
  PutU32_Kyv44(b.data() + 104, 1);
  PutU32_Kyv44(b.data() + 108, 0x3FFF8);
  PutU32_Kyv44(b.data() + 112, 0x3FFF8);
  PutU32_Kyv44(b.data() + 116, 2);
  const double scale = 0.5;
  // The double at 128 + 8×8 is the one read back as inputScale[8].
  std::memcpy(b.data() + 128 + 8 * 8, &scale, 8);  // channel 9
  return b;
}

struct DecodeCase {
  const char* name;
  int32_t offset;
  int32_t value;  // stored at offset (byte when width 1, else 32 bits)
  int32_t width;
  int32_t code;
};

// Each row changes one field of the good block: lengths below 26, 0xF0 among them, give 4, 34
// gives 5 and 27 gives 6; the delay may go up to 100, so 100 passes and 101 gives 18.
const DecodeCase kDecodeCases[] = {
    {"Good", 0, 32, 1, 0},
    {"LengthBelow26", 0, 24, 1, 4},
    {"LengthNegative", 0, 0xF0, 1, 4},
    {"Length34", 0, 34, 1, 5},
    {"Length27", 0, 27, 1, 6},
    {"TypeNot3", 1, 4, 1, 8},
    {"LowerCaseSerial", 2, 'a', 1, 9},
    {"ModelNegative", 96, -1, 4, 10},
    {"ModelTwo", 96, 2, 4, 11},
    {"UnitCountZero", 100, 0, 4, 12},
    {"IndexNegative", 104, -1, 4, 13},
    {"IndexEqualsCount", 104, 2, 4, 14},
    {"InputFifoZero", 108, 0, 4, 15},
    {"OutputFifoZero", 112, 0, 4, 16},
    {"DelayNegative", 116, -1, 4, 17},
    {"Delay101", 116, 101, 4, 18},
    {"Delay100", 116, 100, 4, 0},
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheUnitStatusCode) {
  const DecodeCase& c = GetParam();
  auto b = GoodBlock();
  // Width 1 patches a single byte; any other width writes the 32-bit field through PutU32_Kyv44.
  if (c.width == 1) {
    b[static_cast<size_t>(c.offset)] = static_cast<uint8_t>(c.value);
  } else {
    PutU32_Kyv44(b.data() + c.offset, static_cast<uint32_t>(c.value));
  }
  Kyv44UnitStatus s;
  EXPECT_EQ(s.EEPROMDecode(b.data(), 512), c.code);
  if (c.code == 0) {
    EXPECT_STREQ(s.unitSerialNumber, "123456010203041");
    EXPECT_STREQ(s.description, "VEXA KYV44");
    EXPECT_EQ(s.unitIndex, 1);
    EXPECT_EQ(s.inputScale[8], 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Kyv44Decode, DecodeTable, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kyv44Decode, SignatureWithoutMagicSetsNothing) {
  // Bytes 0 to 3 are the magic; bytes 4 to 5 and 6 to 7 are read low byte first as 0x3E00 and 512,
  // the timer unit is byte 8, and the firmware and logic versions are bytes 10 and 11.
  uint8_t b[12] = {'V', 'E', 'X', 'B', 0x00, 0x3E, 0x00, 0x02, 10, 0, 7, 3};
  Kyv44UnitStatus s;
  // With a wrong magic the decode returns 2 and leaves the location at 0; changing byte 3 to 'A'
  // makes the same block decode.
  EXPECT_EQ(s.SignatureReadDecode(b, 12), 2);
  EXPECT_EQ(s.deviceInformationLocation, 0);
  b[3] = 'A';
  EXPECT_EQ(s.SignatureReadDecode(b, 12), 0);
  EXPECT_EQ(s.deviceInformationLocation, 0x3E00);
  EXPECT_EQ(s.deviceInformationLength, 512);
  EXPECT_EQ(s.timerUnit, 10);
  EXPECT_EQ(s.firmwareVersion, 7);
  EXPECT_EQ(s.logicVersion, 3);
}

// Works on the unit's data file below the driver: path_ is the DATA file under the unit's volume,
// and context_ is a context of its own.
class Kyv44Command : public Kyv44Fixture {
 protected:
  void SetUp() override {
    Kyv44Fixture::SetUp();
    id_ = AddUnit("", UnitSetup("123456010203041", 1, 0));
    path_ = root_ + "/Volumes/VEXA KYV44/DAQM/VEXA/DATA";
  }
  int32_t id_ = -1;
  std::string path_;
  Kyv44GlobalContext context_;
};

TEST_F(Kyv44Command, ControlWriteWordIsHighByteFirst) {
  Kyv44UnitCommand command(context_);
  Kyv44UnitStatus status;
  ASSERT_EQ(command.Open(path_.c_str()), 0);
  // Channel 1 goes in the top four bits, 0x1000 | 0x0ABC = 0x1ABC, sent high byte first in a
  // 4096-byte transfer whose remaining bytes are zero.
  ASSERT_EQ(command.ControlWrite(&status, 1, 0x0ABC), 0);
  const auto bytes = LastWrite_Kyv44UnitEmu(id_, 0xE00000);
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(bytes[0], 0x1A);
  EXPECT_EQ(bytes[1], 0xBC);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  // Channel 2 is refused with 22 before any transfer, so the count stays at the one earlier write.
  EXPECT_EQ(command.ControlWrite(&status, 2, 0x123), 22);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0xE00000), 1);
}

TEST_F(Kyv44Command, ZuzevWriteAndReadSizes) {
  Kyv44UnitCommand command(context_);
  Kyv44UnitStatus status;
  status.inputFifoSize = status.outputFifoSize = 262136;
  const int32_t in1[] = {1}, in2[] = {0}, out1[] = {1}, out2[] = {6};
  // Output codes 1 and 6 make 2 output samples per frame.
  ASSERT_EQ(status.SetupAcquisition(1, in1, in2, out1, out2, 1, 0), 0);
  ASSERT_EQ(status.outputFrameSamples, 2);
  ASSERT_EQ(command.Open(path_.c_str()), 0);
  std::vector<uint8_t> data(512 + 4096), input(8192);
  // 100 frames × 2 samples × 2 bytes = 400 bytes after the 512-byte header, and the resulting
  // 912-byte write goes out as 4096.
  ASSERT_EQ(command.Zided(&status, 100, data.data(), 0, input.data()), 0);
  EXPECT_EQ(LastWrite_Kyv44UnitEmu(id_, 0x200000).size(), 4096u);  // 512 + 400 rounded
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x400000), 0);        // nothing read
  // With zero frames only the 512-byte header is written.
  ASSERT_EQ(command.Zided(&status, 0, data.data(), 0, input.data()), 0);
  EXPECT_EQ(LastWrite_Kyv44UnitEmu(id_, 0x200000).size(), 512u);
}

TEST_F(Kyv44Command, OpenOfALockedFileIsRefusedAndLeavesItClosed) {
  ASSERT_TRUE(HoldLock_Kyv44UnitEmu(id_, true));
  Kyv44File file;
  // The file layer gives 6 while the lock is held and stays closed; the command layer reports its
  // own 8.
  EXPECT_EQ(file.Open(path_.c_str()), 6);
  EXPECT_FALSE(file.IsOpen());
  Kyv44UnitCommand command(context_);
  EXPECT_EQ(command.Open(path_.c_str()), 8);
  ASSERT_TRUE(HoldLock_Kyv44UnitEmu(id_, false));
  // Once open, the file holds the lock itself, so a second Kyv44File on the same path gets 6.
  EXPECT_EQ(file.Open(path_.c_str()), 0);
  Kyv44File second;
  EXPECT_EQ(second.Open(path_.c_str()), 6);
}

TEST_F(Kyv44Command, MissingFileGives5And8) {
  Kyv44File file;
  EXPECT_EQ(file.Open((root_ + "/nothing/DATA").c_str()), 5);
  Kyv44UnitCommand command(context_);
  EXPECT_EQ(command.Open((root_ + "/nothing/DATA").c_str()), 8);
  // The command keeps the file layer's 5 as its LastOpenStatus.
  EXPECT_EQ(command.LastOpenStatus(), 5);
}

// Descriptor 0 is a valid open file: a unit file that gets it must open.
TEST_F(Kyv44Command, UnitFileOnDescriptorZeroOpens) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  // With descriptor 0 closed, the next open gets the lowest free descriptor, 0; the results are
  // kept and checked only after stdin is restored.
  close(0);
  Kyv44File file;
  const Kyv44StatusCode opened = file.Open(path_.c_str());
  uint8_t block[4096];
  const Kyv44StatusCode read = file.Read(0x800000, 4096, block);
  file.Close();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(read, 0);
  // The block at 0x800000 starts with the magic.
  EXPECT_EQ(std::memcmp(block, "VEXA", 4), 0);
}

TEST_F(Kyv44Command, UnitWithoutMagicIsNotReadWithUnsetValues) {
  Kyv44UnitEmuFaults faults;
  faults.noMagic = true;
  SetFaults_Kyv44UnitEmu(id_, faults);
  Kyv44UnitCommand command(context_);
  Kyv44UnitStatus status;
  // Both signature reads return 0 but set unit status 2, and neither makes a transfer to 0x1200000
  // or 0x600000.
  status.Reset();
  ASSERT_EQ(command.Open(path_.c_str()), 0);
  EXPECT_EQ(command.CommandSignatureRead(&status), 0);
  EXPECT_EQ(status.unitStatus, 2);
  EXPECT_EQ(command.SignatureRead(&status), 0);
  EXPECT_EQ(status.unitStatus, 2);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x1200000), 0);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x600000), 0);
}

TEST_F(Kyv44Command, DeviceInformationShorterThanOneStepDoesNotStop) {
  Kyv44UnitCommand command(context_);
  Kyv44UnitStatus status;
  ASSERT_EQ(command.Open(path_.c_str()), 0);
  ASSERT_EQ(command.CommandSignatureRead(&status), 0);
  // A length of 40 is shorter than one read step; SignatureRead still returns 0, sets unit status
  // 3 and reads nothing at 0x600000.
  status.deviceInformationLength = 40;
  EXPECT_EQ(command.SignatureRead(&status), 0);
  EXPECT_EQ(status.unitStatus, 3);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0x600000), 0);
}

struct FaultCase {
  const char* name;
  Kyv44UnitEmuFaults faults;
  Kyv44StatusCode code;
};

// Builds the Kyv44UnitEmuFaults for one table row from its four fields.
Kyv44UnitEmuFaults Faults(int64_t io, int64_t shortRead, int64_t shortWrite, bool sync) {
  Kyv44UnitEmuFaults f;
  f.ioErrorAddress = io;
  f.shortReadAddress = shortRead;
  f.shortWriteAddress = shortWrite;
  f.syncError = sync;
  return f;
}

class Kyv44CommandFaults : public Kyv44Command, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Kyv44CommandFaults, StatusIsTheFaultsCode) {
  Kyv44UnitCommand command(context_);
  Kyv44UnitStatus status;
  ASSERT_EQ(command.Open(path_.c_str()), 0);
  SetFaults_Kyv44UnitEmu(id_, GetParam().faults);
  uint64_t count = 0;
  int32_t bits = 0, clipping = 0;
  const Kyv44StatusCode read = command.ContinuousStatus(&status, &count, &bits, &clipping);
  const Kyv44StatusCode write = command.ContinuousStop(&status);
  // The row's code comes from the status read when that fails, otherwise from the stop, so the
  // short write at 0xA00000 shows up through the stop as 20.
  EXPECT_EQ(read == 0 ? write : read, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Kyv44Faults, Kyv44CommandFaults,
                         ::testing::Values(FaultCase{"IoError", Faults(-1, 0, 0, false), 18},
                                           FaultCase{"ShortRead", Faults(0, 0xA00000, 0, false), 19},
                                           FaultCase{"ShortWrite", Faults(0, 0, 0xA00000, false), 20},
                                           FaultCase{"SyncError", Faults(0, 0, 0, true), 18}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kyv44Utility, InterleaveRoundTrip) {
  int16_t frames[12] = {};
  const int16_t column[4] = {1, 2, 3, 4};
  // Column values go into every third int16 from frames[1] (indexes 1, 4, 7, 10) and the fill of 9
  // into indexes 2, 5, 8, 11; reading back with the same stride returns 1 to 4, and frames[0] is
  // untouched.
  Kyv44Utility_InterleavedWrite(4, column, frames + 1, 3);
  Kyv44Utility_InterleavedFill(4, 9, frames + 2, 3);
  int16_t back[4] = {};
  Kyv44Utility_InterleavedRead(4, frames + 1, back, 3);
  EXPECT_EQ(std::vector<int16_t>(back, back + 4), std::vector<int16_t>({1, 2, 3, 4}));
  EXPECT_EQ(frames[2], 9);
  EXPECT_EQ(frames[11], 9);
  EXPECT_EQ(frames[0], 0);
}

}  // namespace
