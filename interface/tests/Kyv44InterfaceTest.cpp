// KYV44 device management: FIFO length, serial number matching, the device
// check with its multiple-devices question, error texts, tone voltages and
// the transaction-log states.
#include "interface/tests/Kyv44Fixture.h"

#include <atomic>

namespace jvttest {
namespace {

Kyv44InterfaceState& K = kyv44_Kyv44Interface;

TEST(Kyv44Management, FifoLengthIsAtLeast65536) {
  InitModule_Kyv44Interface();
  const std::pair<int32_t, int32_t> cases[] = {{65536, 65536}, {100, 65536}, {-1, 65536}, {65537, 65537},
                                               {1 << 20, 1 << 20}};
  for (const auto& [asked, kept] : cases) EXPECT_EQ(SetFIFOLength_Kyv44Interface(asked), kept) << asked;
}

TEST(Kyv44Management, SerialNumbersMatchApartFromVersionAndTypeDigits) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"123456010700011", "123456010700011", true},
      {"123456010700011", "123456019900011", true},   // positions 9 and 10: firmware
      {"123456010700011", "123456010700012", true},   // position 15: unit type
      {"123456010700011", "123456010700021", false},  // position 14
      {"123456010700011", "223456010700011", false},
      {"12345601", "12345601", true},
      {"1234560107", "12345601", false},  // no text is lengthened
  };
  for (const Case& c : cases) EXPECT_EQ(EqualDeviceNumbers_Kyv44Interface(StrRef::FromC(c.a), StrRef::FromC(c.b)), c.equal) << c.a << " " << c.b;
}

TEST(Kyv44Management, ErrorTexts) {
  InitModule_Kyv44Interface();
  const std::pair<int32_t, const char*> cases[] = {
      {-5, "Function not supported."},
      {-6, "Driver not opened."},
      {-7, "No Device. Please, check power and connections."},
      {-8, "Device is not available. Please, check power and connections."},
      {-9, "Device not found."},
      {-10, "KYV4+4 driver (v0/0) must be at least v7/8."},
      {-11, "Slot configuration error."},
      {-12, "FIFO overflow."},
      {-13, "Allocation error."},
      {-14, "Internal error."},
      {-1, "Kyv44Driver.dll not found."},
  };
  for (const auto& [code, text] : cases) {
    char message[128];
    GetErrorText_Kyv44Interface(code, message);
    EXPECT_STREQ(message, text) << code;
  }
  EXPECT_TRUE(IsErrorNoDevice_Kyv44Interface(-7));
  EXPECT_TRUE(IsErrorNoDevice_Kyv44Interface(-8));
  EXPECT_FALSE(IsErrorNoDevice_Kyv44Interface(-9));
}

// The switch files count in either spelling of the interface's name.
TEST_F(Kyv44Test, SwitchFilesInEitherSpelling) {
  for (const char* prefix : {"Kyv44", "KYV44"}) {
    const std::string p = prefix;
    InitModule_Kyv44Interface();
    EXPECT_TRUE(K.scaleDac && K.scaleAdc && !K.writeTrace && K.pulsedSlave) << p;
    EXPECT_EQ(K.configuredDelay, 0) << p;
    Switch(p + "_Scale.Off");
    Switch(p + "WriteFifoCounter.On");
    Switch(p + "PulsedSlave.Off");
    Switch(p + "AdcDelaySlave.On", "3");
    InitModule_Kyv44Interface();
    EXPECT_FALSE(K.scaleDac || K.scaleAdc) << p;
    EXPECT_TRUE(K.writeTrace) << p;
    EXPECT_FALSE(K.pulsedSlave) << p;
    EXPECT_EQ(K.configuredDelay, 3) << p;
    for (const char* name : {"_Scale.Off", "WriteFifoCounter.On", "PulsedSlave.Off", "AdcDelaySlave.On"}) {
      std::filesystem::remove(folder_ / (p + name));
    }
  }
}

TEST_F(Kyv44Test, NoUnitGivesTheNoDeviceText) {
  EXPECT_FALSE(InitInterface_JVT(3));
  EXPECT_EQ(ErrorText(), "KYV 4+4 error: No Device. Please, check power and connections.");
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
}

// The unit whose start the late host waits for, and whether it has waited.
std::atomic<int32_t> lateUnit{-1};
std::atomic<bool> cameLate{false};

// A busy host reads the start's counter check late: the driver's rings then
// hold more than the units' FIFO length, and the device is still counting.
// The first wait after the unit starts lasts seven seconds (70000 samples
// at 10 kHz); from then on emulated time keeps pace with the host's, so the
// check sees the rings grow however busy the machine is, long before they
// could fill.
TEST_F(Kyv44Test, ALateCounterReadingStillFindsTheUnitsCounting) {
  cameLate = false;
  InstallSystemDelay_Kyv44([](double seconds) {
    if (cameLate) {
      AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    } else if (State_Kyv44UnitEmu(lateUnit).running) {
      AdvanceClock_EmuClock(7'000'000'000);
      cameLate = true;
    } else {
      EmulatedWait(seconds);
    }
  });
  lateUnit = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  EXPECT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44))) << ErrorText();
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  EXPECT_TRUE(cameLate);
}

// A joined device with one unit missing cannot be opened (status 7); the
// text says which unit is missing.
TEST_F(Kyv44Test, HalfAJoinedDeviceNamesTheMissingUnit) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "KYV 4+4 error: Slave unit found, Master unit not available"},
      {0, "KYV 4+4 error: Master unit found, Slave unit not available"},
  };
  for (const auto& [present, text] : cases) {
    Reset_Kyv44UnitEmu();
    mounts_.resize(1);
    AddUnit(" " + std::to_string(present), UnitSetup(kMaster, 2, present));
    EXPECT_FALSE(InitInterface_JVT(3)) << present;
    EXPECT_EQ(ErrorText(), text) << present;
    EXPECT_FALSE(DriverIsOpen_Kyv44Interface());
  }
}

TEST_F(Kyv44Test, CheckDeviceNumberFindsTheDeviceOrNamesBothNumbers) {
  AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  char serial[81] = "654321009900000";  // another firmware: still this device
  char message[256];
  EXPECT_EQ(CheckDeviceNumber_Kyv44Interface(serial, message), 0) << message;
  EXPECT_STREQ(serial, kSingle);
  EXPECT_FALSE(DriverIsOpen_Kyv44Interface());
  char wrong[81] = "654322000000000";
  EXPECT_EQ(CheckDeviceNumber_Kyv44Interface(wrong, message), kNotFound_Kyv44Interface);
  EXPECT_EQ(std::string(message), "Device \"654322000000000\" not found, last was \"654321000000000\".");
}

TEST_F(Kyv44Test, TwoDevicesWithoutANumberAskToDisconnectOne) {
  AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  AddUnit(" 2", UnitSetup("777777000000000", 1, 0));
  char serial[81] = "";
  char message[256];
  PushAnswer_Responder({kAbortItem, {}});
  EXPECT_EQ(CheckDeviceNumber_Kyv44Interface(serial, message), kNotSupported_Kyv44Interface);
  EXPECT_STREQ(message, "Multiple Devices found.");
  ASSERT_FALSE(Asked_Responder().empty());
  EXPECT_TRUE(Asked("Multiple KYV 4+4 Devices found."));
  // Repeat, after the second device was disconnected during the wait.
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  PushAnswer_Responder({kThirdItem, {}});
  static std::filesystem::path table;
  static std::string remaining;
  table = folder_ / "mounts";
  remaining = mounts_[0] + "\n" + mounts_[1] + "\n";
  InstallSettleWait_Kyv44Tools([](double seconds) {
    std::ofstream(table) << remaining;
    EmulatedWait(seconds);
  });
  EXPECT_EQ(CheckDeviceNumber_Kyv44Interface(serial, message), 0) << message;
  EXPECT_STREQ(serial, kSingle);
  EXPECT_EQ(Asked_Responder().size(), 1u);
}

TEST_F(Kyv44Test, ToneVoltagesAreLimited) {
  const int32_t id = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  struct Case {
    double frequency;
    double volume;
    int32_t pitch;        // control output counts, 4095 = 5 V
    int32_t attenuation;
  };
  const Case cases[] = {{100, 1.5, 0, 0}, {5000, -1, 4095, 4095}, {4000, 0, 4095, 4095}, {200, 1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SoundOn_Kyv44Interface(c.frequency, c.volume), 0);
    const Kyv44UnitEmuState s = State_Kyv44UnitEmu(id);
    EXPECT_EQ(s.controlOutput[0], c.pitch) << c.frequency;
    EXPECT_EQ(s.controlOutput[1], c.attenuation) << c.volume;
    EXPECT_TRUE(SoundIsOn_Kyv44Interface());
  }
  EXPECT_EQ(SoundOff_Kyv44Interface(), 0);
  EXPECT_FALSE(SoundIsOn_Kyv44Interface());
  EXPECT_EQ(State_Kyv44UnitEmu(id).controlOutput[1], 4095);
}

TEST_F(Kyv44Test, UnitSerialNumbersAndVersions) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  char text[81];
  GetUnitSerialNumber_Kyv44Interface(0, text);
  EXPECT_STREQ(text, kSingle);
  GetUnitSerialNumber_Kyv44Interface(1, text);
  EXPECT_STREQ(text, kSingle);
  GetUnitSerialNumber_Kyv44Interface(2, text);
  EXPECT_STREQ(text, "");
  int32_t driver = 0;
  int32_t firmware = 0;
  int32_t logic = 0;
  EXPECT_EQ(GetVersions_Kyv44Interface(0, driver, firmware, logic), 0);
  EXPECT_EQ(driver, 7);
  EXPECT_EQ(firmware, 7);
  EXPECT_EQ(logic, 0);  // 255: no FPGA to check
  char message[128];
  EXPECT_TRUE(ValidateFpgaVersion_Kyv44Interface(message));
}

TEST_F(Kyv44Test, FpgaVersionsAreChecked) {
  Kyv44UnitEmuSetup setup = UnitSetup(kSingle, 1, 0);
  setup.logic = 3;
  EXPECT_FALSE(InitSingle(setup));
  EXPECT_EQ(ErrorText(), "KYV 4+4 error: KYV4+4: incorrect FPGA version (3)");
}

TEST_F(Kyv44Test, PairOfUnitsIsOneDevice) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  EXPECT_EQ(NumberDacChannels_JVTBase, 8);
  EXPECT_EQ(NumberAdcChannels_JVTBase, 16);
  char text[81];
  GetUnitSerialNumber_Kyv44Interface(2, text);
  EXPECT_STREQ(text, "123457000000002");
}

TEST_F(Kyv44Test, TransactionLogStates) {
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 0);
  EXPECT_FALSE(SetLogging_Kyv44Interface(true));  // not activated: nothing happens
  ActivateLogging_Kyv44Interface();
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 1);
  EXPECT_TRUE(SetLogging_Kyv44Interface(true));  // no driver yet: waits for it
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 2);
  EXPECT_FALSE(SetLogging_Kyv44Interface(false));  // switched off before the driver came
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 1);
  EXPECT_TRUE(SetLogging_Kyv44Interface(true));
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 2);
  Assign_Strings(DebugFile_JVTDebug, StrRef((folder_ / "KYV44_log.html").string()));
  AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  ASSERT_EQ(Open_Kyv44Interface(0, 3), 0);
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 5);
  EXPECT_TRUE(IsLogging_Kyv44Interface());
  EXPECT_FALSE(SetLogging_Kyv44Interface(false));
  EXPECT_EQ(LoggingStatus_Kyv44Interface(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "KYV44_log.html"));
}

}  // namespace
}  // namespace jvttest
