// The serial EEPROM transport against the emulated EEPROMs behind the
// emulated interfaces: page writes verified and read back, the 93C46 texts
// over a sampled input and through the JVT21's clipping flag, the version
// read in pairs, and the error codes on argument errors and injected faults.
// The chips' memories are read directly from the emulator as the independent
// check of what the transport wrote.
#include "interface/ADMeasure.h"
#include "interface/VexaEEPROM.h"

#include "interface/tests/LinksFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using linkstest::LinksTest;

// The board's select procedure: connects the emulated EEPROM's lines.
struct Board {
  // Emulated device the EEPROM is attached to; it stays -1 until Start records it, and SelectBoard
  // passes it to the emulator as it stands.
  int32_t device = -1;
  JvtEmuEeprom kind = JvtEmuEeprom::SpiPage;
  // Counts of select and deselect calls. The transport wraps each transaction in one of each, so
  // the tests count transactions with these.
  int32_t selects = 0;
  int32_t deselects = 0;
  // Called after each deselect with the running deselect count, so a test can change the chip's
  // memory after a chosen transaction, for example the twelfth.
  std::function<void(int32_t deselects)> onDeselect;
};

// SelectBoard is a free function handed to the transport and carries no context, so its state
// lives here. SetUp and TearDown replace it with a fresh Board, so counts and hooks never carry
// over between tests.
Board board;

// The deselect count is raised before the hook runs, so the hook sees the 1-based number of the
// transaction that just ended.
void SelectBoard(bool on) {
  SelectEeprom_JvtEmu(board.device, board.kind, on);
  if (on) {
    ++board.selects;
  } else {
    ++board.deselects;
    if (board.onDeselect) board.onDeselect(board.deselects);
  }
}

class VexaEEPROM : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    // Some tests below set test mode 3. Clearing it here and in TearDown keeps it from affecting
    // the other tests.
    board = Board{};
    TestWriteMode_ADMeasure = 0;
  }
  void TearDown() override {
    TestWriteMode_ADMeasure = 0;
    board = Board{};
    LinksTest::TearDown();
  }

  // Initialises `type` with an EEPROM of `kind` on the user port and input.
  void Start(InterfaceType type, JvtEmuEeprom kind, int32_t lineMode = 0) {
    ASSERT_TRUE(Init(type));
    JvtEmuLines lines;
    lines.lineMode = lineMode;
    // Only the KYV3200 gets framework output 8 and input 16 set explicitly; the other types keep
    // the JvtEmuLines defaults.
    if (type == InterfaceType::Kyv3200) {
      lines.outPort = FrameworkOutput_JVT(8);
      lines.inPort = FrameworkInput_JVT(16);
    }
    // Kept so the wrappers below play transactions in the same line mode the emulated lines were
    // attached with.
    lineMode_ = lineMode;
    // A failed ASSERT inside this helper only returns from Start. The failure is recorded, but the
    // test body goes on.
    ASSERT_TRUE(AttachEeprom_JvtEmu(device_, kind, lines));
    board.device = device_;
    board.kind = kind;
  }

  // Reads the chip's contents straight from the emulator, not through the transport. resize cuts
  // the copy to the bytes being compared, and zero-pads it if the chip holds fewer.
  std::vector<uint8_t> Memory(size_t bytes) const {
    std::vector<uint8_t> memory = EepromMemory_JvtEmu(device_, board.kind);
    memory.resize(bytes);
    return memory;
  }

  bool WritePages(uint32_t first, const std::vector<uint8_t>& data, int32_t length) {
    // All wrappers pass lineMode_ with the fixed 16 and 8 arguments. The page wrappers also hand
    // over message_ for the transport's failure text.
    return WritePagesToEEPROM_VexaEEPROM(first, data.data(), length, SelectBoard, lineMode_, 16, 8, message_);
  }
  bool ReadPages(uint32_t first, std::vector<uint8_t>& data, int32_t length) {
    return ReadPagesFromEEPROM_VexaEEPROM(first, data.data(), length, SelectBoard, lineMode_, 16, 8, message_);
  }
  bool WriteText(const char* text, bool singleZero, int32_t size) {
    // size counts the terminator, as sizeof does: "V1" comes with size 3 and is passed on as two
    // characters.
    return WriteStringToEEPROM_VexaEEPROM(StrRef(text, size - 1), SelectBoard, singleZero, lineMode_, 16, 8);
  }
  bool ReadText(std::vector<char>& text, bool singleZero) {
    // The last element is left out of the StrVar's capacity, so 32 elements give a capacity of 31.
    return ReadStringFromEEPROM_VexaEEPROM(StrVar(text.data(), static_cast<int32_t>(text.size()) - 1), SelectBoard,
                                           singleZero, lineMode_, 16, 8);
  }
  std::string Message() const { return std::string(StrRef(message_).view()); }

  // Builds deterministic bytes from a linear congruential sequence, keeping bits 16 to 23 of each
  // state. Each seed gives its own pattern, so chip contents left by another pattern would not
  // compare equal.
  static std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) {
      seed = seed * 1103515245u + 12345u;
      data[i] = static_cast<uint8_t>(seed >> 16);
    }
    return data;
  }

  int32_t lineMode_ = 0;
  // Filled only by the page wrappers. It is zero-initialised, so Message reads empty before any
  // call.
  char message_[128] = {};
};

// ---- Page EEPROMs ---------------------------------------------------------------

struct InterfaceCase {
  InterfaceType type;
  int32_t lineMode;
};

// Each case runs the same kilobyte round trip on one interface and one line mode.
class VexaEEPROMPages : public VexaEEPROM, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(VexaEEPROMPages, KilobyteWrittenVerifiedAndReadBack) {
  Start(GetParam().type, JvtEmuEeprom::SpiPage, GetParam().lineMode);
  const std::vector<uint8_t> data = Pattern(1024, 7);
  // The error code is printed on failure, so a wrong code can be told apart from a wrong message.
  ASSERT_TRUE(WritePages(0, data, 1024)) << Message() << " code " << int(Error_VexaEEPROM);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Memory(1024), data);
  // Filled with 0xAA so a read that stores nothing cannot pass.
  std::vector<uint8_t> back(1024, 0xAA);
  ASSERT_TRUE(ReadPages(0, back, 1024)) << Message();
  EXPECT_EQ(back, data);
  // Error_VexaEEPROM must still hold no error after both the write and the read.
  EXPECT_EQ(Error_VexaEEPROM, kNoError_VexaEEPROM);
}

// Line modes 2 and 3 are tried on the JVT23 only; the other interfaces run in mode 0.
INSTANTIATE_TEST_SUITE_P(Interfaces, VexaEEPROMPages,
                         ::testing::Values(InterfaceCase{InterfaceType::Jvt21, 0}, InterfaceCase{InterfaceType::Jvt23, 0},
                                           InterfaceCase{InterfaceType::Kyv3200, 0},
                                           InterfaceCase{InterfaceType::Jvt23, 2},
                                           InterfaceCase{InterfaceType::Jvt23, 3}));

// Three transactions write the page, one read is discarded, one verifies.
TEST_F(VexaEEPROM, SinglePageIsVerifiedAfterOneDiscardedRead) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  const std::vector<uint8_t> data = Pattern(256, 3);
  ASSERT_TRUE(WritePages(0, data, 256)) << Message();
  // The two counts stay equal, so the write leaves no transaction selected.
  EXPECT_EQ(board.selects, 5);
  EXPECT_EQ(board.deselects, 5);
  // Two pages are compared. The second must still be erased at 0xFF, which shows the 256-byte
  // write did not run into the next page.
  EXPECT_EQ(Memory(512), [&] {
    std::vector<uint8_t> expected(512, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin());
    return expected;
  }());
}

struct PageArgs {
  uint32_t address;
  int32_t count;
  // The Error_VexaEEPROM expected after both the write and the read; 0 means both succeed.
  uint8_t code;
};

class VexaEEPROMPageArgs : public VexaEEPROM, public ::testing::WithParamInterface<PageArgs> {};

TEST_P(VexaEEPROMPageArgs, WriteAndReadCheckTheirArguments) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  std::vector<uint8_t> data = Pattern(300, 5);
  const PageArgs& c = GetParam();
  // The single-page calls take no message buffer. Success is expected exactly when the code is 0,
  // and the error is checked after each call.
  EXPECT_EQ(WritePageToEEPROM_VexaEEPROM(c.address, data.data(), c.count, SelectBoard, 0, 16, 8), c.code == 0);
  EXPECT_EQ(Error_VexaEEPROM, c.code);
  EXPECT_EQ(ReadPageFromEEPROM_VexaEEPROM(c.address, data.data(), c.count, SelectBoard, 0, 16, 8), c.code == 0);
  EXPECT_EQ(Error_VexaEEPROM, c.code);
  // An argument error is found before any transaction, so the board is never selected.
  if (c.code != 0) {
    EXPECT_EQ(board.selects, 0);
  }
}

// 0x100 with 256 bytes is one whole page. 0x180, which is 384 and lies halfway into the second
// 256-byte page, gives 7. A count of 257 and a negative count both give 8.
INSTANTIATE_TEST_SUITE_P(Vectors, VexaEEPROMPageArgs,
                         ::testing::Values(PageArgs{0x100, 256, 0}, PageArgs{0x180, 16, 7}, PageArgs{0, 257, 8},
                                           PageArgs{0x200, -1, 8}));

TEST_F(VexaEEPROM, VerificationDifferenceIsReportedWithCode5) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  TestWriteMode_ADMeasure = 3;
  // Four 256-byte pages at three write transactions each make the twelve transactions named below.
  const std::vector<uint8_t> data = Pattern(1024, 11);
  // After the last of the twelve write transactions, byte 3 of page 2 changes.
  board.onDeselect = [&](int32_t n) {
    if (n != 12) return;
    std::vector<uint8_t> memory = EepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage);
    // The offset is 2 * 256 + 3 = 515, the index in the notebook line checked at the end. XOR with
    // 0x10 flips one bit, so the byte differs from whatever was written.
    memory[2 * 256 + 3] ^= 0x10;
    SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage, memory);
  };
  EXPECT_FALSE(WritePages(0, data, 1024));
  EXPECT_EQ(Error_VexaEEPROM, kDataDiffer_VexaEEPROM);
  EXPECT_EQ(Message(), "Content read back is NOT equal to the written one.");
  EXPECT_TRUE(jvttest::NotebookHas("compare error:  515 ->    515 - "));
}

// The last page of a length that is not a whole number of pages: only the
// caller's bytes are written, compared and stored.
TEST_F(VexaEEPROM, PartialLastPageStaysInsideTheCallersBytes) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  std::vector<uint8_t> data = Pattern(512, 13);
  // Bytes past the length are set to 0xA5, so any that were written would show in memory as 0xA5
  // instead of the erased 0xFF.
  std::fill(data.begin() + 300, data.end(), 0xA5);
  ASSERT_TRUE(WritePages(0, data, 300)) << Message();
  const std::vector<uint8_t> memory = Memory(512);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 300, memory.begin()));
  EXPECT_TRUE(std::all_of(memory.begin() + 300, memory.end(), [](uint8_t b) { return b == 0xFF; }));
  // Filled with 0x5A as a sentinel: the read must leave elements 300 to 511 untouched.
  std::vector<uint8_t> back(512, 0x5A);
  ASSERT_TRUE(ReadPages(0, back, 300)) << Message();
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 300, back.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + 300, back.end(), [](uint8_t b) { return b == 0x5A; }));
}

// Nothing to read needs no array, and touches neither the lines nor memory.
TEST_F(VexaEEPROM, EmptyReadNeedsNoArray) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  // A null buffer with length 0. The call must succeed without selecting the board or writing a
  // message.
  EXPECT_TRUE(ReadPagesFromEEPROM_VexaEEPROM(0, nullptr, 0, SelectBoard, 0, 16, 8, message_));
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(board.selects, 0);
}

TEST_F(VexaEEPROM, ChipEraseLeavesEveryByteErased) {
  Start(InterfaceType::Kyv3200, JvtEmuEeprom::SpiPage);
  // All 4096 bytes are preloaded with a pattern, so an erase that skips any part shows up as bytes
  // other than 0xFF.
  SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage, Pattern(4096, 17));
  ASSERT_TRUE(ChipErase_VexaEEPROM(SelectBoard, 0, 16, 8));
  const std::vector<uint8_t> memory = Memory(4096);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(VexaEEPROM, TestModeProbesTheReadOffset) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  // In test mode 3 a page read leaves a notebook line with an offset of -4. Only the presence of
  // that line is checked.
  TestWriteMode_ADMeasure = 3;
  std::vector<uint8_t> back(256);
  ASSERT_TRUE(ReadPages(0, back, 256));
  EXPECT_TRUE(jvttest::NotebookHas("EEPROM page:   -4:"));
}

// ---- Errors on injected faults ------------------------------------------------

TEST_F(VexaEEPROM, ClosedInterfaceGivesCode3) {
  // There is no Start, so the interface is never initialised. Both directions fail with code 3,
  // and each message is compared exactly as it stands.
  std::vector<uint8_t> data = Pattern(256, 1);
  EXPECT_FALSE(WritePages(0, data, 256));
  EXPECT_EQ(Error_VexaEEPROM, kClosed_VexaEEPROM);
  EXPECT_EQ(Message(), "Writing to EEPROM.failed, error: 3");
  EXPECT_FALSE(ReadPages(0, data, 256));
  EXPECT_EQ(Message(), "Reading from EEPROM failed, error: 3");
}

struct FaultCase {
  InterfaceType type;
  JvtEmuFault fault;
  uint8_t code;
};

class VexaEEPROMFaults : public VexaEEPROM, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(VexaEEPROMFaults, PageWriteReportsTheFault) {
  Start(GetParam().type, JvtEmuEeprom::SpiPage);
  // The fault stays switched on for the whole write.
  SetFault_JvtEmu(device_, GetParam().fault, true);
  const std::vector<uint8_t> data = Pattern(256, 2);
  EXPECT_FALSE(WritePages(0, data, 256));
  EXPECT_EQ(Error_VexaEEPROM, GetParam().code);
}

// A lost link or a missing answer gives 4 on each interface tried. A data line held low gives 5 on
// a page EEPROM, while on the 93C46 below it gives 1.
INSTANTIATE_TEST_SUITE_P(Faults, VexaEEPROMFaults,
                         ::testing::Values(FaultCase{InterfaceType::Jvt23, JvtEmuFault::NoAnswer, 4},
                                           FaultCase{InterfaceType::Jvt21, JvtEmuFault::LinkLost, 4},
                                           FaultCase{InterfaceType::Kyv3200, JvtEmuFault::LinkLost, 4},
                                           FaultCase{InterfaceType::Jvt23, JvtEmuFault::EepromDataLow, 5},
                                           FaultCase{InterfaceType::Kyv3200, JvtEmuFault::EepromDataLow, 5}));

class VexaEEPROMBusy : public VexaEEPROM, public ::testing::WithParamInterface<InterfaceType> {};

// A data-out line that never rises: the small EEPROM never reports ready.
TEST_P(VexaEEPROMBusy, SmallEepromNeverReadyGivesCode1) {
  Start(GetParam(), JvtEmuEeprom::Small93C46);
  SetFault_JvtEmu(device_, JvtEmuFault::EepromDataLow, true);
  // This is emulated time, not wall time. The transport must keep waiting for at least 0.1 s of it
  // before it gives up.
  const double start = linkstest::EmuNow();
  EXPECT_FALSE(WriteText("V1", true, 3));
  EXPECT_EQ(Error_VexaEEPROM, kNotReady_VexaEEPROM);
  EXPECT_GE(linkstest::EmuNow() - start, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, VexaEEPROMBusy,
                         ::testing::Values(InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200));

TEST_F(VexaEEPROM, LinesAfterPlayingWithoutResetAreMisuse) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  // Cleared so the misuse code below can only come from these direct transaction calls.
  Error_VexaEEPROM = 0;
  SetupTransaction_VexaEEPROM(true, 0, 16, 8);
  ResetTransaction_VexaEEPROM();
  // One line state takes two words, which is why the count below is 2.
  AddLineState_VexaEEPROM(0);
  ASSERT_TRUE(PlayTransaction_VexaEEPROM());
  const uint16_t before = DigitalOut_JvtEmu(device_, 8);
  // Adding a state after a play without a reset is refused at once: the code is set here, before
  // the next play.
  AddLineState_VexaEEPROM(0x0300);
  EXPECT_EQ(Error_VexaEEPROM, kMisuse_VexaEEPROM);
  EXPECT_FALSE(PlayTransaction_VexaEEPROM());
  // Port 8 is unchanged, so the refused play drove no lines.
  EXPECT_EQ(DigitalOut_JvtEmu(device_, 8), before);
  // The count is still two words, so the refused state was not appended.
  EXPECT_EQ(TransactionCount_VexaEEPROM(), 2);
  // An empty transaction is misuse too.
  Error_VexaEEPROM = 0;
  // A reset empties the transaction, and playing the empty transaction fails the same way.
  ResetTransaction_VexaEEPROM();
  EXPECT_FALSE(PlayTransaction_VexaEEPROM());
  EXPECT_EQ(Error_VexaEEPROM, kMisuse_VexaEEPROM);
}

// A transaction never grows beyond its 8352 words: the state that would
// overrun it is refused and nothing is played.
TEST_F(VexaEEPROM, TransactionBeyondItsWordsIsRefused) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::SpiPage);
  Error_VexaEEPROM = 0;
  SetupTransaction_VexaEEPROM(true, 0, 16, 8);
  ResetTransaction_VexaEEPROM();
  // Each state takes two words, so half the limit in states fills the transaction exactly, without
  // an error.
  for (int32_t i = 0; i < kTransactionWords_VexaEEPROM / 2; ++i) AddLineState_VexaEEPROM(0);
  EXPECT_EQ(Error_VexaEEPROM, kNoError_VexaEEPROM);
  AddLineState_VexaEEPROM(0);
  EXPECT_EQ(Error_VexaEEPROM, kMisuse_VexaEEPROM);
  // The count stays at the limit, so no part of the refused state entered.
  EXPECT_EQ(TransactionCount_VexaEEPROM(), kTransactionWords_VexaEEPROM);
  EXPECT_FALSE(PlayTransaction_VexaEEPROM());
}

// ---- Small EEPROMs ---------------------------------------------------------------

class VexaEEPROMTexts : public VexaEEPROM, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(VexaEEPROMTexts, TextWrittenAndReadBack) {
  Start(GetParam().type, JvtEmuEeprom::Small93C46, GetParam().lineMode);
  // Ten characters and a terminator, eleven bytes in all.
  const char text[] = "SN 1234-AB";
  ASSERT_TRUE(WriteText(text, true, sizeof text)) << int(Error_VexaEEPROM);
  const std::vector<uint8_t> memory = Memory(12);
  // All eleven bytes, terminator included, must be in the chip. The byte after them stays erased
  // at 0xFF.
  EXPECT_EQ(std::string(memory.begin(), memory.begin() + 11), std::string(text, sizeof text));
  EXPECT_EQ(memory[11], 0xFF);
  // 32 'x' elements, so the read must both copy the text and terminate it for EXPECT_STREQ to
  // pass.
  std::vector<char> back(32, 'x');
  ASSERT_TRUE(ReadText(back, true));
  EXPECT_STREQ(back.data(), text);
}

// Unlike the page suite, this one tries line mode 3 on the KYV3200.
INSTANTIATE_TEST_SUITE_P(Interfaces, VexaEEPROMTexts,
                         ::testing::Values(InterfaceCase{InterfaceType::Jvt21, 0}, InterfaceCase{InterfaceType::Jvt23, 0},
                                           InterfaceCase{InterfaceType::Kyv3200, 0},
                                           InterfaceCase{InterfaceType::Jvt23, 2},
                                           InterfaceCase{InterfaceType::Kyv3200, 3}));

struct ZeroCase {
  // With singleZero the read stops after the first zero. Without it, the read goes past that zero
  // and stops at a pair of zeros, keeping only the first zero of the pair, as the cases show.
  bool singleZero;
  // The bytes the read must copy; the element right after them must still be 'x'.
  std::vector<char> stored;
};

class VexaEEPROMZeros : public VexaEEPROM, public ::testing::WithParamInterface<ZeroCase> {};

// Through the clipping flag a text is read byte by byte up to its end.
TEST_P(VexaEEPROMZeros, Jvt21TextEndsAtItsTerminator) {
  Start(InterfaceType::Jvt21, JvtEmuEeprom::Small93C46);
  // A text, a zero, a second text and a double zero, followed by bytes that must never be copied.
  SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {'A', 0, 'B', 0, 0, 'C', 'D'});
  std::vector<char> text(16, 'x');
  ASSERT_TRUE(ReadText(text, GetParam().singleZero));
  const std::vector<char>& stored = GetParam().stored;
  EXPECT_EQ(std::vector<char>(text.begin(), text.begin() + static_cast<long>(stored.size())), stored);
  EXPECT_EQ(text[stored.size()], 'x');
}

// Single-zero mode copies only 'A' and its zero. Otherwise the read runs on through 'B' and stops
// with the first zero of the pair.
INSTANTIATE_TEST_SUITE_P(Vectors, VexaEEPROMZeros,
                         ::testing::Values(ZeroCase{false, {'A', 0, 'B', 0}}, ZeroCase{true, {'A', 0}}));

TEST_F(VexaEEPROM, TwoZeroTextIsWrittenThroughItsSecondZero) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::Small93C46);
  const char text[] = {'A', 0, 'B', 0, 0, 'C'};
  // StrRef gets five of the six characters. The 'C' lies outside them, so the sixth byte stays
  // erased.
  ASSERT_TRUE(WriteStringToEEPROM_VexaEEPROM(StrRef(text, 5), SelectBoard, false, 0, 16, 8));
  // In two-zero mode both zeros of the pair are stored.
  EXPECT_EQ(Memory(6), (std::vector<uint8_t>{'A', 0, 'B', 0, 0, 0xFF}));
}

TEST_F(VexaEEPROM, TextReadBackDifferenceGivesCode6) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::Small93C46);
  // Three transactions per byte; after the last of "OK" and its zero the
  // chip's first byte changes.
  board.onDeselect = [&](int32_t n) {
    if (n == 9) SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {'N'});
  };
  EXPECT_FALSE(WriteText("OK", true, 3));
  // A text mismatch has its own code, apart from the page comparison's kDataDiffer.
  EXPECT_EQ(Error_VexaEEPROM, kTextDiffer_VexaEEPROM);
}

TEST_F(VexaEEPROM, VersionReadOverASampledInputDecidesOnce) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::Small93C46);
  // Ten characters come before the terminator, and the read keeps the first nine, as the expected
  // "3.1415926" shows.
  SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {'3', '.', '1', '4', '1', '5', '9', '2', '6', '5', 0});
  char version[16];
  ASSERT_TRUE(ReadVersionString_VexaEEPROM(version, SelectBoard, false, 0, 16, 8));
  EXPECT_STREQ(version, "3.1415926");
  // Over the JVT23's sampled input, a single selection and a single read decide the result.
  EXPECT_EQ(board.selects, 1);
}

struct VersionCase {
  int32_t changingReads;  // reads whose first byte differs from the read before
  bool ok;
  // The number of full reads the transport must make before it stops.
  int32_t reads;
};

class VexaEEPROMVersion : public VexaEEPROM, public ::testing::WithParamInterface<VersionCase> {};

// On the JVT21 two reads in a row must agree.
TEST_P(VexaEEPROMVersion, Jvt21ReadsInPairs) {
  Start(InterfaceType::Jvt21, JvtEmuEeprom::Small93C46);
  // Three bytes, 'A', 'v' and the terminator, so each read ends on every third deselect.
  SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {'A', 'v', 0});
  // Every read takes three selected bytes; after each of the first reads the
  // first character changes.
  int32_t reads = 0;
  board.onDeselect = [&](int32_t n) {
    if (n % 3 != 0) return;
    ++reads;
    // After each of the first changingReads reads, the first byte alternates B, A, B, and so on.
    // With 2, reads 1 to 4 return A, B, A, A; the third and fourth agree, which gives 4 reads.
    // With 0, the first two already agree.
    if (reads > GetParam().changingReads) return;
    SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {static_cast<uint8_t>(reads % 2 == 1 ? 'B' : 'A')});
  };
  // Nine 'x' and a terminator, so success must overwrite them with "Av" and failure must leave an
  // empty string.
  char version[10] = "xxxxxxxxx";
  EXPECT_EQ(ReadVersionString_VexaEEPROM(version, SelectBoard, true, 0, 16, 8), GetParam().ok);
  EXPECT_EQ(reads, GetParam().reads);
  EXPECT_EQ(std::string(version), GetParam().ok ? "Av" : "");
}

INSTANTIATE_TEST_SUITE_P(Vectors, VexaEEPROMVersion,
                         ::testing::Values(VersionCase{0, true, 2}, VersionCase{2, true, 4},
                                           VersionCase{100, false, 10}));

struct SelfTestCase {
  InterfaceType type;
  // Whether the self-test selects the EEPROM for each byte itself, instead of relying on the
  // caller's selection.
  bool perByte;
};

class VexaEEPROMSelfTest : public VexaEEPROM, public ::testing::WithParamInterface<SelfTestCase> {};

TEST_P(VexaEEPROMSelfTest, BothPassesLeaveTheAddressesInPlace) {
  Start(GetParam().type, JvtEmuEeprom::Small93C46);
  // Without per-byte selection the caller keeps the EEPROM selected.
  if (!GetParam().perByte) SelectBoard(true);
  ASSERT_TRUE(TestEEPROM_VexaEEPROM(SelectBoard, GetParam().perByte, 0, 16, 8)) << int(Error_VexaEEPROM);
  // After the self-test every address a must hold the value a.
  std::vector<uint8_t> expected(128);
  for (int32_t a = 0; a < 128; ++a) expected[a] = static_cast<uint8_t>(a);
  EXPECT_EQ(Memory(128), expected);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, VexaEEPROMSelfTest,
                         ::testing::Values(SelfTestCase{InterfaceType::Jvt23, true},
                                           SelfTestCase{InterfaceType::Jvt21, true},
                                           SelfTestCase{InterfaceType::Jvt21, false}));

TEST_F(VexaEEPROM, SelfTestFindsAStuckDataLine) {
  Start(InterfaceType::Kyv3200, JvtEmuEeprom::Small93C46);
  // A data-out line stuck low never reports the end of the first write.
  SetFault_JvtEmu(device_, JvtEmuFault::EepromDataLow, true);
  EXPECT_FALSE(TestEEPROM_VexaEEPROM(SelectBoard, true, 0, 16, 8));
  EXPECT_EQ(Error_VexaEEPROM, kNotReady_VexaEEPROM);
}

// A byte that does not keep what was written ends the test at that byte.
TEST_F(VexaEEPROM, SelfTestStopsAtTheFirstByteReadBackDifferent) {
  Start(InterfaceType::Jvt23, JvtEmuEeprom::Small93C46);
  // Per byte: write enable, write, ready and write disable, read back. After
  // the write of byte 0 its cell loses a bit.
  board.onDeselect = [&](int32_t n) {
    if (n == 3) SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, {127 ^ 0x04});
  };
  EXPECT_FALSE(TestEEPROM_VexaEEPROM(SelectBoard, true, 0, 16, 8));
  EXPECT_EQ(Error_VexaEEPROM, kDataDiffer_VexaEEPROM);
  // The fourth transaction, the read-back of byte 0, is the last one: the test stops there.
  EXPECT_EQ(board.deselects, 4);
  // Byte 1 is never written, so it stays erased.
  EXPECT_EQ(Memory(2), (std::vector<uint8_t>{127 ^ 0x04, 0xFF}));
}

}  // namespace
