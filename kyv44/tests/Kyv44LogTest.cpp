// The transaction log: the texts of its records, a scripted run's file
// checked by xmllint and by an independent reader, and its failure handling.
#include "kyv44/Kyv44DataLogger.h"
#include "kyv44/Kyv44Service.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <cstring>
#include <algorithm>
#include <sstream>
#include <thread>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

// Device serial given to the unit; log records name their device by it.
constexpr char kDevice[] = "123456010203041";

// Reads a whole file into a string; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command; std::system returns 0 when the shell reports success.
int RunCommand(const std::string& command) { return std::system(command.c_str()); }

TEST(Kyv44LogText, SettingsIntervalAndEntries) {
  Kyv44UnitStatus unit;
  // A 35-byte settings block as AcquisitionSettings lays it out: the frame interval at byte 8,
  // then 16-bit sequence entries from byte 24 down to byte 10.
  uint8_t block[35] = {};
  PutU16_Kyv44(block + 8, 201);
  for (int off = 10; off <= 24; off += 2) PutU16_Kyv44(block + off, 0xFFFF);
  // Every entry was set to 0xFFFF; only entry 1 at byte 24 is then overwritten, so entry 2 at byte
  // 22 prints as the terminator.
  PutU16_Kyv44(block + 24, 0x4805);
  std::string text = SettingsText_Kyv44DataLogger(unit, block);
  EXPECT_NE(text.find("<li>Frame interval 201 <em>    1.000ms</em></li>\n"), std::string::npos) << text;
  // The block's zero size fields give a read size of 0 bytes.
  EXPECT_NE(text.find("<li>Read size 0 bytes</li>\n"), std::string::npos);
  EXPECT_NE(text.find("<li>Sequence entry 1 value 4805<em> ADC2 (chip 0) <strong>DAC undefined</strong>  DAC4</em></li>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<li>Sequence entry 2 value 0xffff <em>terminate</em></li>\n"), std::string::npos);
  PutU16_Kyv44(block + 8, 0);
  text = SettingsText_Kyv44DataLogger(unit, block);
  // Interval 0 is printed as no delay instead of a time.
  EXPECT_NE(text.find("<li>Frame interval 0 <em>no delay</em></li>\n"), std::string::npos);
}

TEST(Kyv44LogText, StatusBitsFollowEachOther) {
  // Byte 0 holds the sample count, byte 8 the status bits and byte 9 the clipping bits; each set
  // bit is listed in rising order with its label.
  uint8_t block[10] = {};
  block[0] = 100;
  block[8] = 0x06;
  block[9] = 0x41;
  EXPECT_EQ(StatusText_Kyv44DataLogger(block),
            "Recording status</p><ul>\n<li>Sequence         100 samples</li>\n"
            "<li>Status 0x06 bit 1 <em>Input FIFO overflow</em> bit 2 <em>Acquisition running</em></li>\n"
            "<li>Clipping 0x41 bit 0 <em>Board 1</em> bit 6 <em>Undefined </em></li>\n</ul>\n");
}

TEST(Kyv44LogText, PortETableOf20Bytes) {
  uint8_t data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i + 0xA0);
  // Twenty bytes at 16 per row make two rows labelled with the hex offsets 0 and 10; the second
  // row holds 4 bytes and 12 empty cells.
  const std::string table = ByteTable_Kyv44DataLogger(data, 20, 16);
  EXPECT_NE(table.find("<tr><td>0</td><td>a0</td>"), std::string::npos);
  EXPECT_NE(table.find("<tr><td>10</td><td>b0</td><td>b1</td><td>b2</td><td>b3</td>"
                       "<td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td>"
                       "<td></td><td></td><td></td><td></td></tr>\n"),
            std::string::npos)
      << table;
  // A zero length produces no row.
  EXPECT_EQ(ByteTable_Kyv44DataLogger(data, 0, 16).find("<tr><td>0"), std::string::npos);
}

class Kyv44Log : public Kyv44Fixture {};

TEST_F(Kyv44Log, ScriptedRunIsValidHtmlAndDecodes) {
  const int32_t id = AddUnit("", UnitSetup(kDevice, 1, 0));
  // The driver is opened directly, and the log is enabled before the configuration refresh, so the
  // signature reads made during discovery are in the log.
  ASSERT_EQ(Kyv44_DriverOpen(&driver_, 0), 0);
  const std::string log = root_ + "/KYV44_log.html";
  ASSERT_EQ(Kyv44_ServiceLogOpen(driver_, log.c_str()), 0);
  ASSERT_EQ(Kyv44_ServiceLogEnable(driver_, 1), 0);
  ASSERT_EQ(Kyv44_DriverRefreshConfiguration(driver_), 0);
  Kyv44DeviceHandle device = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  // Channel 1 at 5.0 V is code 4095; with the channel in the top four bits of the word, 0x1000 |
  // 0xFFF = 8191 is the value logged.
  ASSERT_EQ(Kyv44_ControlOutputWrite(device, 0, 1, 5.0), 0);
  ASSERT_EQ(Kyv44_ControlOutputWrite(device, 0, 0, 0.0), 0);
  const int32_t in1[] = {10, 1}, in2[] = {0, 2}, out1[] = {6, 1}, out2[] = {0, 0};
  std::vector<int16_t> a(100, 1), b(100, 2);
  int16_t* outSlots[2] = {a.data(), b.data()};
  std::vector<int16_t> c(100), d(100), e(100);
  int16_t* inSlots[3] = {c.data(), d.data(), e.data()};
  // A one-shot run of 100 frames over two slots; its settings record is checked below for frame
  // interval 201.
  ASSERT_EQ(Kyv44_Zuzev(device, 0, 2, in1, in2, out1, out2, 202, 100, outSlots, 100, inSlots), 0);
  ASSERT_EQ(Kyv44_ServiceEnablePortE(driver_, 0, 0, 1), 0);
  uint8_t port[20] = {1, 2, 3};
  ASSERT_EQ(Kyv44_ServiceWritePortE(driver_, 0, 0, 20, port), 0);
  ASSERT_EQ(Kyv44_ServiceReadPortE(driver_, 0, 0, 20, port), 0);
  // Continuous run: initialize, load 100 output frames, arm and start, then advance EmuClock by
  // 2,000,000 before the status query and the stop.
  ASSERT_EQ(Kyv44_ContinuousInitialize(device, 0, 2, in1, in2, out1, out2, 4, 0, 0), 0);
  ASSERT_EQ(Kyv44_ContinuousOutputWrite(device, 0, 100, outSlots), 0);
  ASSERT_EQ(Kyv44_ContinuousArm(device), 0);
  ASSERT_EQ(Kyv44_ContinuousStart(device), 0);
  AdvanceClock_EmuClock(2'000'000);
  int32_t status = 0, clipping = 0, inAvail = 0, outAvail = 0;
  ASSERT_EQ(Kyv44_ContinuousGetUnitStatus(device, 0, -1, &status, &clipping, &inAvail, &outAvail), 0);
  ASSERT_EQ(Kyv44_ContinuousStop(device), 0);
  Kyv44UnitEmuFaults faults;
  // The control write after this, 1.0 V on channel 0 (code 819), fails with 18 and is logged as an
  // error record.
  faults.ioErrorAddress = 0xE00000;
  SetFaults_Kyv44UnitEmu(id, faults);
  EXPECT_EQ(Kyv44_ControlOutputWrite(device, 0, 0, 1.0), 18);
  Kyv44_DeviceClose(device);
  ASSERT_EQ(Kyv44_ServiceLogClose(driver_), 0);

  const std::string html = ReadFile(log);
  EXPECT_NE(html.find("<p>Device 123456010203041 unit 0 Control write: value 8191</p><ul>\n<li>Channel 1</li>\n"
                      "<li>Data 4095 <em>potential  4.999V</em></li></ul>\n"),
            std::string::npos);
  EXPECT_NE(html.find("Control write: value 0</p><ul>\n<li>Channel 0</li>\n<li>Data 0 <em>potential  0.000V</em>"),
            std::string::npos);
  EXPECT_NE(html.find("<li>Frame interval 201 <em>    1.000ms</em></li>"), std::string::npos);
  EXPECT_NE(html.find("<strong>error 18 </strong> Control write: value 819"), std::string::npos);
  EXPECT_NE(html.find("Port E read transfer size 20 bytes</p>\n"), std::string::npos);
  EXPECT_NE(html.find("Command signature read</p><ul>\n<li>Signature VEXA</li>\n"
                      "<li>Device information location 15872 bytes <em>hexadecimal 0x3e00</em></li>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<tr><td>ADC 7 internal</td><td>0.0003125</td><td>0</td></tr>\n"), std::string::npos);

  const std::string lint = root_ + "/xmllint.txt";
  // xmllint must print nothing: any HTML warning or error fails the test.
  EXPECT_EQ(RunCommand("xmllint --html --noout '" + log + "' >'" + lint + "' 2>&1"), 0);
  EXPECT_EQ(ReadFile(lint), "");
  const std::string decoded = root_ + "/decoded.txt";
  // The Python reader decodes the log on its own; its exit status must be 0, and its output is
  // shown when it is not.
  EXPECT_EQ(RunCommand("python3 '" QB_SOURCE_DIR "/kyv44/tests/kyv44_log_check.py' '" + log + "' >'" + decoded + "' 2>&1"),
            0)
      << ReadFile(decoded);
  const std::string lines = ReadFile(decoded);
  EXPECT_NE(lines.find("control channel=1 data=4095 volts=4.999 ok"), std::string::npos) << lines;
  EXPECT_NE(lines.find("settings interval=201 ok"), std::string::npos) << lines;
  EXPECT_NE(lines.find("control operation=start ok"), std::string::npos) << lines;
}

// A log that cannot be written is reported once and stops logging; the
// unit's work goes on.
TEST_F(Kyv44Log, WriteFailureStopsLoggingAndIsReportedOnce) {
  AddUnit("", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  Kyv44DeviceHandle device = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  testing::internal::CaptureStderr();
  // /dev/full fails every write, so the first record written fails.
  ASSERT_EQ(Kyv44_ServiceLogOpen(driver_, "/dev/full"), 0);
  ASSERT_EQ(Kyv44_ServiceLogEnable(driver_, 1), 0);
  // Control writes still succeed while the log cannot be written.
  EXPECT_EQ(Kyv44_ControlOutputWrite(device, 0, 0, 1.0), 0);
  EXPECT_EQ(Kyv44_ControlOutputWrite(device, 0, 0, 2.0), 0);
  auto& context = Kyv44Service::GetService()->GetDeviceManager().GetGlobalContext();
  EXPECT_TRUE(context.GetDataLogger().HasWriteFailed());
  EXPECT_FALSE(context.IsLogging());
  EXPECT_EQ(Kyv44_ServiceLogClose(driver_), 0);
  const std::string reported = testing::internal::GetCapturedStderr();
  // The failure reaches stderr as exactly one line, even though two records were attempted.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  Kyv44_DeviceClose(device);
}

// Records from the polling thread and the caller's thread never interleave.
TEST(Kyv44LogThread, RecordsFromTwoThreadsStayWhole) {
  // A temporary directory and a Kyv44DataLogger of its own, with no driver or fixture.
  char pattern[] = "/tmp/kyv44logXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/log.html";
  Kyv44DataLogger logger;
  ASSERT_EQ(logger.Open(path.c_str()), 0);
  Kyv44UnitStatus a;
  Kyv44UnitStatus b;
  std::strcpy(a.deviceSerialNumber, "A");
  std::strcpy(b.deviceSerialNumber, "B");
  uint8_t status[10] = {};
  uint8_t eeprom[64] = {};
  // Two threads write 500 records each into the same logger at the same time, each thread a
  // different kind of record.
  std::thread other([&] {
    for (int i = 0; i < 500; ++i) logger.RecordingStatus(0, a, status);
  });
  for (int i = 0; i < 500; ++i) logger.EEPROMRead(0, b, eeprom);
  other.join();
  logger.Close();
  std::string html = ReadFile(path);
  // Checks the 14-character closing trailer and cuts it off, so the last record ends where the
  // string ends.
  ASSERT_EQ(html.substr(html.size() - 14), "</body></html>");
  html.resize(html.size() - 14);
  size_t records = 0;
  // Splits the file at each record start: an A record must be a recording status ending in its
  // closing list, and a B record an EEPROM read holding a complete table; a record cut by the
  // other thread fails both tests, and the total must be exactly 1000.
  for (size_t at = html.find("<p>Device "); at != std::string::npos; at = html.find("<p>Device ", at + 1)) {
    const size_t next = html.find("<p>Device ", at + 1);
    const std::string record = html.substr(at, (next == std::string::npos ? html.size() : next) - at);
    const bool whole = record.rfind("<p>Device A unit 0 Recording status", 0) == 0
                           ? record.find("</ul>\n") == record.size() - 6
                           : record.rfind("<p>Device B unit 0 EEPROM read", 0) == 0 &&
                                 record.find("</tbody></table>\n") != std::string::npos;
    EXPECT_TRUE(whole) << record.substr(0, 80);
    ++records;
  }
  EXPECT_EQ(records, 1000u);
  std::filesystem::remove_all(pattern);
}

}  // namespace
