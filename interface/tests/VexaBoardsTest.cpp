// The amplifier command port against the emulated interfaces: cached and
// direct commands decoded by the emulated amplifier, the cache's shared
// framing, flushing rules, the idle word and the TLK19 loop-back.
#include "interface/VexaBoards.h"

#include "interface/tests/LinksFixture.h"

#include "platform/Responder.h"
#include "shell/tests/AlertFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using linkstest::LinksTest;

class VexaBoards : public LinksTest {
 protected:
  // Initialises `type` with the emulated amplifier on its command port.
  void Start(InterfaceType type) {
    ASSERT_TRUE(Init(type));
    const int32_t port = type == InterfaceType::Kyv3200 ? FrameworkOutput_JVT(9) : 9;
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, port));
  }

  static std::vector<uint16_t> Cache() {
    int32_t count = 0;
    const int16_t* words = nullptr;
    uint16_t idle = 0;
    GetCache_VexaBoards(count, words, idle);
    return std::vector<uint16_t>(words, words + count);
  }
};

constexpr uint16_t P = 0x0123;
constexpr uint16_t Q = 0x2A5C;
// The strobed port words of P and Q on the YMP5/YMP16 port.
constexpr uint16_t Ps = 0xC123;
constexpr uint16_t Qs = 0xEA5C;

struct CacheCase {
  InterfaceType type;
  std::vector<uint16_t> words;
};

class VexaBoardsCache : public VexaBoards, public ::testing::WithParamInterface<CacheCase> {};

// Two cached commands share their framing; flushed, the amplifier latches both.
TEST_P(VexaBoardsCache, TwoCommandsShareFramingAndDecode) {
  Start(GetParam().type);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SendToYmp5Port_VexaBoards(9, Q, false);
  EXPECT_EQ(Cache(), GetParam().words);
  EXPECT_TRUE(Commands().empty());
  FlushCache_VexaBoards();
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P, 0x8000 | Q}));
  EXPECT_TRUE(Cache().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, VexaBoardsCache,
    ::testing::Values(
        CacheCase{InterfaceType::Jvt23, {Ps, Ps & 0xBFFF, Ps, Qs, Qs & 0xBFFF, Qs, 0x4000}},
        // The JVT21 after start-up holds 4000 hex on its one digital word: D.
        CacheCase{InterfaceType::Jvt21, {0xC000, Ps, Ps & 0xBFFF, Ps, Qs, Qs & 0xBFFF, Qs, 0xC000 & 0xFBFF, 0x4000}},
        CacheCase{InterfaceType::Kyv3200, {Ps, Ps & 0xBFFF, Ps, Qs, Qs & 0xBFFF, Qs, 0x4000}}));

TEST_F(VexaBoards, MaskedChipSelectClearsBit10OfTheSharedWordOnTheJvt21) {
  Start(InterfaceType::Jvt21);
  SetDigValue_JVT(0x0C01);
  SendToYmp5Port_VexaBoards(9, P, true);
  EXPECT_EQ(DigitalOutState_JVTBase, 0x4801);
  EXPECT_EQ(DigitalOut_JvtEmu(device_, 8), 0x4801);
  ASSERT_EQ(CommandLog_JvtEmu(device_).size(), 1u);
  EXPECT_EQ(CommandLog_JvtEmu(device_)[0].command, P);
}

TEST_F(VexaBoards, CommandForAnotherChannelFlushesTheCacheFirst) {
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SendToYmp5Port_VexaBoards(8, Q, false);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P}));
  EXPECT_EQ(Cache(), (std::vector<uint16_t>{Qs, Qs & 0xBFFF, Qs, 0x4000}));
}

TEST_F(VexaBoards, WithoutCachingEachCommandIsPlayedAndOnlyCounted) {
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SetProperties_VexaBoards(false, false);  // flushes
  EXPECT_EQ(Commands().size(), 1u);
  SendToYmp5Port_VexaBoards(9, Q, false);
  SendToQK520Port_VexaBoards(9, 0x8000 | P);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P, 0x8000 | Q, 0x8000 | P}));
  EXPECT_EQ(CachedCommands_VexaBoards(), 2);
  FlushCache_VexaBoards();
  EXPECT_EQ(CachedCommands_VexaBoards(), 0);
  EXPECT_EQ(Commands().size(), 3u);
}

// From start-up, with caching never switched on, the counts of the commands
// played at once still grow until a flush, which sends nothing again.
TEST_F(VexaBoards, UncachedCountsGrowFromStartUp) {
  Start(InterfaceType::Jvt23);
  SendToYmp5Port_VexaBoards(9, P, false);
  SendToYmp5Port_VexaBoards(9, Q, false);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P, 0x8000 | Q}));
  EXPECT_EQ(CachedCommands_VexaBoards(), 2);
  EXPECT_EQ(MostWords_VexaBoards(), 8);
  FlushCache_VexaBoards();
  EXPECT_EQ(CachedCommands_VexaBoards(), 0);
  EXPECT_EQ(Commands().size(), 2u);
}

// The counts of commands played uncached are no cache: switching caching on
// must not let the next command append to (and a flush replay) the words an
// earlier cache left behind, which would set the amplifier back.
TEST_F(VexaBoards, SwitchingCachingOnReplaysNoEarlierCommand) {
  constexpr uint16_t R = 0x1111;
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SetProperties_VexaBoards(false, false);
  SendToYmp5Port_VexaBoards(9, Q, false);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, R, false);
  EXPECT_EQ(Cache(), (std::vector<uint16_t>{0xC000 | R, (0xC000 | R) & 0xBFFF, 0xC000 | R, 0x4000}));
  FlushCache_VexaBoards();
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P, 0x8000 | Q, 0x8000 | R}));
}

// 4 words for the first command and 3 for each further one: 682 fill 2047.
TEST_F(VexaBoards, SixHundredEightyTwoCommandsFillTheCache) {
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, true);
  for (int32_t i = 0; i < 682; ++i) SendToYmp5Port_VexaBoards(9, static_cast<uint16_t>(i), false);
  EXPECT_EQ(Cache().size(), 2047u);
  EXPECT_TRUE(Commands().empty());
  SendToYmp5Port_VexaBoards(9, 0x0FFF, false);
  ASSERT_EQ(Commands().size(), 682u);
  EXPECT_EQ(Commands()[681], 0x8000 | 681);
  EXPECT_EQ(Cache().size(), 4u);
  EXPECT_EQ(MostWords_VexaBoards(), 2047);
  EXPECT_TRUE(jvttest::NotebookHas("StartTracking "));
  EXPECT_TRUE(jvttest::NotebookHas("CACHE: "));
}

TEST_F(VexaBoards, FacadeOperationsSendPendingCommandsFirst) {
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SetDac_JVT(0, 1000);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x8000 | P}));
  EXPECT_EQ(DacCode_JvtEmu(device_, 0), 1000);
}

// A flush while the interface is closed plays nothing; it must not leave
// the facade skipping its next flush, or the first command sent after the
// interface is opened again would wait behind the next operation.
TEST_F(VexaBoards, FlushWhileClosedDoesNotHoldBackLaterCommands) {
  Start(InterfaceType::Jvt23);
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  Close_JVT();
  Wait_VexaBoards(0.001);
  EXPECT_TRUE(facade_JVT.callFlush);
  EXPECT_EQ(CachedCommands_VexaBoards(), 0);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(VexaBoards, ClosedInterfaceDropsCommands) {
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, P, false);
  SendToYmp4Port_VexaBoards(9, P);
  EXPECT_TRUE(Cache().empty());
  EXPECT_EQ(CachedCommands_VexaBoards(), 0);
}

TEST_F(VexaBoards, Ymp4PortIsPlayedAtOnceOnTheSharedWord) {
  Start(InterfaceType::Jvt21);
  SetProperties_VexaBoards(true, false);
  SetDigValue_JVT(0x8005);
  SendToYmp4Port_VexaBoards(8, 0x1234);
  const std::vector<CommandPortEntry> log = CommandLog_JvtEmu(device_);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].ympPort);
  EXPECT_EQ(log[0].command, 0x1234);
  EXPECT_EQ(DigitalOutState_JVTBase, 0x4005);
  EXPECT_TRUE(Cache().empty());
}

TEST_F(VexaBoards, KyvExtensionBoardGetsItsFourCommands) {
  Start(InterfaceType::Kyv3200);
  InitKyvExtBoard_VexaBoards(9);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{0xAD10, 0xAD20, 0xAD40, 0xAD80}));
}

struct IdleCase {
  InterfaceType type;
  uint16_t digital;
  uint16_t idle;
};

class VexaBoardsIdle : public VexaBoards, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(VexaBoardsIdle, IdleWord) {
  SetBoardType_JVT(static_cast<int32_t>(GetParam().type));
  DigitalOutState_JVTBase = GetParam().digital;
  int32_t count = -1;
  const int16_t* words = nullptr;
  uint16_t idle = 0;
  GetCache_VexaBoards(count, words, idle);
  EXPECT_EQ(idle, GetParam().idle);
  EXPECT_EQ(count, 0);
  EXPECT_NE(words, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Vectors, VexaBoardsIdle,
                         ::testing::Values(IdleCase{InterfaceType::Jvt21, 0xFFFF, 0xFBFF},
                                           IdleCase{InterfaceType::Jvt21, 0x0000, 0xC000},
                                           IdleCase{InterfaceType::Jvt23, 0xFFFF, 0x4000},
                                           IdleCase{InterfaceType::Kyv3200, 0x1234, 0x4000}));

TEST_F(VexaBoards, Tlk19ClosedWithoutSwitchIsAbsent) {
  EXPECT_FALSE(TLK19Present_VexaBoards());
  EXPECT_FALSE(TLK19Initialize_VexaBoards());
}

TEST_F(VexaBoards, Tlk19SwitchAnswersWithoutTouchingTheLines) {
  Switch("TLK19.On");
  EXPECT_TRUE(TLK19Present_VexaBoards());
  EXPECT_TRUE(TLK19Initialize_VexaBoards());
  ASSERT_TRUE(Init(InterfaceType::Jvt23));
  SetDigValue_JVT(0x0003);
  EXPECT_TRUE(TLK19Present_VexaBoards());
  EXPECT_EQ(DigitalOut_JvtEmu(device_, 8), 0x0003);
}

struct LoopCase {
  InterfaceType type;
  bool attached;
};

class VexaBoardsTlk19 : public VexaBoards, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(VexaBoardsTlk19, FoundByLoopBack) {
  ASSERT_TRUE(Init(GetParam().type));
  if (GetParam().attached) {
    const bool rack = GetParam().type == InterfaceType::Kyv3200;
    ASSERT_TRUE(AttachTlk19_JvtEmu(device_, rack ? FrameworkOutput_JVT(8) : 8, rack ? FrameworkInput_JVT(16) : 16));
  }
  EXPECT_EQ(TLK19Present_VexaBoards(), GetParam().attached);
  EXPECT_EQ(DigitalOutState_JVTBase & 0x8000, 0);
  EXPECT_EQ(TLK19Initialize_VexaBoards(), GetParam().attached);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, VexaBoardsTlk19,
                         ::testing::Values(LoopCase{InterfaceType::Jvt21, true}, LoopCase{InterfaceType::Jvt21, false},
                                           LoopCase{InterfaceType::Jvt23, true},
                                           LoopCase{InterfaceType::Jvt23, false},
                                           LoopCase{InterfaceType::Kyv3200, true},
                                           LoopCase{InterfaceType::Kyv3200, false}));

// The overflow alert: a sequence longer than the cache is dropped.
class VexaBoardsAlert : public AlertFixture {};

TEST_F(VexaBoardsAlert, SequenceLongerThanTheCacheIsRefused) {
  InitModule_JVTBase();
  InitModule_JVT();
  InitModule_VexaBoards();
  SetProperties_VexaBoards(true, false);
  const std::vector<int16_t> words(2048, 0x4000);
  CacheSequence_VexaBoards(9, words.data(), 2048, 0, 1, 5e-6);
  ASSERT_EQ(Asked_Responder().size(), 1u);
  bool found = false;
  for (const std::string& text : Last().texts) found = found || text.find("JVT-Cache overflow!") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(CachedCommands_VexaBoards(), 0);
  InstallCommandCacheHooks_JVT({});
}

}  // namespace
