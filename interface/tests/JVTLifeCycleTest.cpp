/*
 * Tests the interface's life cycle: its defaults, changing the board type, and opens that fail for
 * lack of a board, framework, optical link, suitable driver or counting timer. It also covers FIFO
 * length negotiation, zeroing on open, closing and reopening, errors reported from worker threads,
 * the guard hook and emulator selection. Most tests add emulated devices with AddDevice_JvtEmu and
 * put the emulated clock in Stepped mode before calling InitInterface_JVT with a numeric type.
 * Error texts begin with the board name and its bus and number, such as "JVT-23[PCI-0] error: ". A
 * failed open leaves Status_JVT at Closed.
 */
#include "JvtFixture.h"

#include <thread>
#include <vector>

namespace jvttest {
namespace {

using LifeCycleTest = JvtTest;

TEST_F(LifeCycleTest, StartsClosedAsKyv44) {
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Kyv44);
  EXPECT_EQ(GetLastError_JVT(), 0);
}

TEST_F(LifeCycleTest, TypeChangesOnlyWhileClosed) {
  // SetBoardType_JVT returns the state. Type 7 leaves the board set up as a JVT21, with 1 µs ticks
  // and a FIFO length of 0x3FFF.
  EXPECT_EQ(SetBoardType_JVT(7), InterfaceState::Closed);
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Jvt21);
  EXPECT_DOUBLE_EQ(SecPerTick_JVTBase, 1e-6);
  EXPECT_EQ(FIFOLength_JVTBase, 0x3FFF);
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  // While the interface is open, the change is refused: the state returned is Open and the type
  // stays Jvt23.
  EXPECT_EQ(SetBoardType_JVT(2), InterfaceState::Open);
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Jvt23);
}

TEST_F(LifeCycleTest, NoBoardStaysClosedAndSaysSo) {
  // No emulated device was added, so opening type 4 fails and records -1 as the last error.
  EXPECT_FALSE(InitInterface_JVT(4));
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  EXPECT_EQ(ErrorText(), "Unknown AD/DA-board. ?");
  EXPECT_EQ(GetLastError_JVT(), -1);
  EXPECT_TRUE(NotebookHas("Unknown AD/DA-board. ?"));
  // Without hardware every operation returns at once.
  int16_t out[3] = {1, 2, 3};
  int16_t in[3] = {9, 9, 9};
  double interval = 1e-4;
  // With no hardware, StimAndSample copies the stimulus into the input buffer (in[2] becomes 3),
  // and Sample fills the buffer with zeros.
  StimAndSample_JVT(0, 0, interval, out, in, 3);
  EXPECT_EQ(in[2], 3);
  Sample_JVT(0, interval, in, 3);
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(ReadAdc_JVT(0), 0);
}

TEST_F(LifeCycleTest, AbsentFrameworkIsReportedAndLoadedLater) {
  SetFramework_JvtBinding(nullptr);
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  // With no framework bound, the open fails and reports that the library is missing.
  EXPECT_FALSE(InitInterface_JVT(1));
  EXPECT_EQ(ErrorText(), "JVT-23[PCI-0] error: JVT Library not found. Please, check driver installation.");
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  // Binding the emulator again is enough for the same call to succeed; nothing else has to be
  // reset.
  SetFramework_JvtBinding(&Framework_JvtEmu());
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  EXPECT_TRUE(InitInterface_JVT(1)) << ErrorText();
}

TEST_F(LifeCycleTest, OpticalLinkDownFailsWithItsText) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 1);
  // The link stays down for 1000 calls, more than opening waits for, so the open fails.
  SetLinkDownCalls_JvtEmu(id, 1000);
  // Board number 1 shows up in the error text as PCI-1.
  SetBoardNumber_JVT(1);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  EXPECT_FALSE(InitInterface_JVT(2));
  EXPECT_EQ(ErrorText(), "KYV 3200[PCI-1] error: Optical link not working. Please, check power and connections.");
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
}

TEST_F(LifeCycleTest, OpticalLinkComingUpWithinTheRetries) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  // Here the link comes up after 5 calls, within the retries, and rack 1 is then recognised as a
  // KYV3200.
  SetLinkDownCalls_JvtEmu(id, 5);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  EXPECT_TRUE(InitInterface_JVT(2)) << ErrorText();
  EXPECT_TRUE(facade_JVT.rack1IsKyv3200);
}

// One row holds the driver version the emulator reports, the contents of the JVTVersion.On switch
// file (or none), and whether the open should succeed, with its error text if it fails.
struct VersionCase {
  int32_t major;
  int32_t minor;
  const char* required;  // JVTVersion.On, or nullptr
  bool accepted;
  const char* text;
};

TEST_F(LifeCycleTest, DriverVersionCheck) {
  // Without the switch file the minimum is v19x1. With "18.5" the minimum is v18x5 and the minor
  // numbers compare as integers, so v18x9 passes while "18.50" needs minor 50. " 19" asks for
  // v19x0, and the unreadable "new" falls back to v19x1. A negative major or minor is accepted,
  // and a major above 10000 is refused as too new.
  const VersionCase cases[] = {
      {18, 9, nullptr, false, "JVT-23[PCI-0] error: JVT driver (v18x9) must be at least v19x1."},
      {19, 0, nullptr, false, "JVT-23[PCI-0] error: JVT driver (v19x0) must be at least v19x1."},
      {19, 1, nullptr, true, ""},
      {18, 9, "18.5", true, ""},
      {18, 5, "18.5", true, ""},
      {18, 4, "18.5", false, "JVT-23[PCI-0] error: JVT driver (v18x4) must be at least v18x5."},
      {17, 99, "18.5", false, "JVT-23[PCI-0] error: JVT driver (v17x99) must be at least v18x5."},
      {18, 50, "18.50", true, ""},
      {18, 49, "18.50", false, "JVT-23[PCI-0] error: JVT driver (v18x49) must be at least v18x50."},
      {19, 0, "18.5", true, ""},
      {18, 9, " 19", false, "JVT-23[PCI-0] error: JVT driver (v18x9) must be at least v19x0."},
      {18, 9, "new", false, "JVT-23[PCI-0] error: JVT driver (v18x9) must be at least v19x1."},
      {-1, 0, nullptr, true, ""},
      {3, -1, nullptr, true, ""},
      {10001, 0, nullptr, false,
       "JVT-23[PCI-0] error: Present JVT driver (v10001x0) is incompatible. It cannot be newer than v10000."},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    Shutdown_JVT();
    Reset_JvtEmu();
    // The switch file from the previous row is deleted so that its minimum does not carry over.
    std::filesystem::remove(folder_ / "JVTVersion.On");
    if (c.required != nullptr) Switch("JVTVersion.On", c.required);
    // The error text is cleared so that a failing row is checked against its own message only.
    ErrorText_JVTBase[0] = '\0';
    SetDriverVersion_JvtEmu(c.major, c.minor);
    EXPECT_EQ(Init(InterfaceType::Jvt23), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(ErrorText(), c.text);
    }
  }
}

TEST_F(LifeCycleTest, Jvt23FifoLengthNegotiation) {
  // Each row holds the emulated FIFO length, the requested length (0 for none) and the length
  // expected after opening. 0x80000 is cut to 0x40000, a request of 0x10000 is met, and a request
  // larger than the board's 0x8000 gets 0x8000.
  const int32_t cases[][3] = {{0x20000, 0, 0x20000}, {0x80000, 0, 0x40000}, {0x40000, 0x10000, 0x10000},
                              {0x8000, 0x10000, 0x8000}};
  for (const auto& c : cases) {
    Shutdown_JVT();
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
    SetFifoLength_JvtEmu(id, c[0]);
    SetFIFOLength_JVT(c[1]);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_JVT(1)) << ErrorText();
    EXPECT_EQ(FIFOLength_JVTBase, c[2]) << c[0] << " " << c[1];
  }
}

TEST_F(LifeCycleTest, UsbBoardNumbers) {
  SetBoardNumber_JVT(4);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  EXPECT_FALSE(InitInterface_JVT(1));
  // Board number 4 is reported as USB-1. Once a device with id 0x10001 exists, the same open
  // succeeds.
  EXPECT_EQ(ErrorText().rfind("JVT-23[USB-1] error: ", 0), 0u) << ErrorText();
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0x10001);
  EXPECT_TRUE(InitInterface_JVT(1)) << ErrorText();
}

TEST_F(LifeCycleTest, CounterThatDoesNotCountClosesTheInterface) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  // In Virtual mode the emulated counter does not advance while opening waits, so the counter
  // check fails and the interface closes.
  SetMode_EmuClock(EmuClockMode::Virtual);
  EXPECT_FALSE(InitInterface_JVT(0));
  EXPECT_EQ(ErrorText(), "JVT-21[PCI-0] error: not incrementing. Please, check power and connections.");
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
}

TEST_F(LifeCycleTest, InitialisationZeroesTheOutputs) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  ASSERT_TRUE(InitInterface_JVT(1));
  SetDac_JVT(2, 1234);
  EXPECT_EQ(DacCode_JvtEmu(id, 2), 1234);
  // Opening again zeroes the outputs even though the interface was already open: DAC 2 goes back
  // to 0 and the digital output reads 0x4000.
  ASSERT_TRUE(InitInterface_JVT(1));
  EXPECT_EQ(DacCode_JvtEmu(id, 2), 0);
  EXPECT_EQ(DigitalOut_JvtEmu(id, 9), 0x4000);
}

TEST_F(LifeCycleTest, CloseAndOpenAgain) {
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  Close_JVT();
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  // Open_JVT(true) reopens after Close_JVT without a new InitInterface_JVT.
  EXPECT_TRUE(Open_JVT(true)) << ErrorText();
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  Shutdown_JVT();
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
}

// A worker thread never writes to the notebook: its errors wait for the
// main thread's periodic task.
TEST_F(LifeCycleTest, ErrorsFromOtherThreadsReachTheNotebookOnTheMainThread) {
  SetBoardType_JVT(1);
  // The report is queued, not shown: the error text stays empty until PeriodicTask_JVT runs on the
  // main thread and adds the JVT-23 prefix chosen by type 1.
  std::thread worker([] { ReportErrorString_JVT("from the worker"); });
  worker.join();
  EXPECT_FALSE(NotebookHas("from the worker"));
  EXPECT_EQ(ErrorText(), "");
  PeriodicTask_JVT();
  EXPECT_TRUE(NotebookHas("JVT-23[PCI-0] error: from the worker"));
  EXPECT_EQ(ErrorText(), "JVT-23[PCI-0] error: from the worker");
}

TEST_F(LifeCycleTest, GuardRunsAtEveryStartUntilShutdown) {
  static int guards = 0;
  guards = 0;
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetGuard_JVT([] { ++guards; }, true);
  // The first output after setting the guard runs it once. After Shutdown_JVT and a new open the
  // guard is gone, so the count stays at 1.
  SetDac_JVT(0, 1);
  EXPECT_EQ(guards, 1);
  Shutdown_JVT();
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetDac_JVT(0, 1);
  EXPECT_EQ(guards, 1);
}

TEST_F(LifeCycleTest, EmulatorSelection) {
  SetFramework_JvtBinding(nullptr);
  // Without the switch file, false binds nothing. True binds the emulator and puts the emulated
  // clock in Real mode.
  EXPECT_FALSE(SelectEmulator_JVT(false));
  EXPECT_EQ(Framework_JvtBinding(), nullptr);
  EXPECT_TRUE(SelectEmulator_JVT(true));
  EXPECT_EQ(Framework_JvtBinding(), &Framework_JvtEmu());
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Real);
  SetFramework_JvtBinding(nullptr);
  // The JVTEmulator.On switch file makes even false select the emulator, and it can then be opened
  // as type 1.
  Switch("JVTEmulator.On");
  EXPECT_TRUE(SelectEmulator_JVT(false));
  EXPECT_EQ(Framework_JvtBinding(), &Framework_JvtEmu());
  EXPECT_TRUE(InitInterface_JVT(1)) << ErrorText();
}

// The KYV3200's boards answer from their analogue model; the YMP16 Plus,
// whose test DAC is no DA output, keeps the plain multiplexer.
TEST_F(LifeCycleTest, EmulatedKyv3200RackHasItsBoardModel) {
  ASSERT_TRUE(SelectEmulator_JVT(true));
  const std::vector<int32_t> racks = Ymp5RackDevices_JvtEmu();
  // The emulated rack has two devices; only a KYV3200 accepts a model fault setting.
  ASSERT_EQ(racks.size(), 2u);
  for (const int32_t id : racks) {
    EXPECT_EQ(SetYmp5ModelFault_JvtEmu(id, Ymp5FaultEmu::None), Family_JvtEmu(id) == JvtEmuFamily::Kyv3200) << id;
  }
  // The emulator is unbound so that no later test inherits it.
  SetFramework_JvtBinding(nullptr);
}

}  // namespace
}  // namespace jvttest
