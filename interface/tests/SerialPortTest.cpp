// Serial ports on pseudo-terminals: the program opens the terminal side as its
// port; the test holds the other side, sends and receives through it, and
// checks the line the program set with `stty` and an independent termios2
// reader run on that side.
#include "interface/SerialPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <termios.h>

#include "base/TermIO.h"
#include "interface/SIO.h"
#include "interface/tests/PseudoTerminal.h"

// posix_spawnp is given the program's own environment, so PATH is used when looking up the program
// name.
extern char** environ;

namespace {

// The pair, with a program run on the test's side.
struct Pty : PseudoTerminal_InterfaceTest {
  // What a program run on this side prints (its standard input is our side).
  std::string Run(std::vector<std::string> argv) const {
    // The child's standard input is the master side, and its standard output is the write end of
    // this pipe.
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, master, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so read reaches end-of-file once the child exits.
    close(out[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while (rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    // Only a spawned child is waited for.
    if (rc == 0) waitpid(pid, &status, 0);
    return text;
  }
  std::string Stty() const { return Run({"stty", "-a"}); }
};

// A function-local static, so the captureless lister can reach the list without state of its own.
std::vector<PortPath_SIO>& Listed() {
  static std::vector<PortPath_SIO> ports;
  return ports;
}
void ListTestPorts(std::vector<PortPath_SIO>& ports) { ports = Listed(); }

std::vector<std::string> alerts;
void Alert(StrRef text) { alerts.emplace_back(text.view()); }
std::vector<std::string> notebook;

// Every token of `tokens` appears as a word of the stty listing.
::testing::AssertionResult Shows(const std::string& stty, const std::vector<std::string>& tokens) {
  // Padding with spaces, and turning newlines and semicolons into spaces, lets each token match
  // only as a whole word. "speed 9600 baud;" becomes " speed 9600 baud ", and "echo" is not found
  // inside " -echo ".
  std::string words = " " + stty + " ";
  for (char& c : words) {
    if (c == '\n' || c == ';') c = ' ';
  }
  for (const std::string& t : tokens) {
    if (words.find(" " + t + " ") == std::string::npos) return ::testing::AssertionFailure() << t << " in\n" << stty;
  }
  return ::testing::AssertionSuccess();
}

class SerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pairs exist before SetUp, so their names can be listed. The lister must be installed
    // before the module is initialised.
    Listed() = {{"ptyA", a.slave}, {"ptyB", b.slave}};
    InstallLister_SIO(ListTestPorts);
    InitModule_SerialPort();
    alerts.clear();
    notebook.clear();
    InstallAlert_SerialPort(Alert);
    NotebookHooks_TermIO hooks{};
    // Each new notebook line starts an entry, and write appends to the last one.
    hooks.startLine = [] { notebook.emplace_back(); };
    hooks.write = [](StrRef t) {
      if (notebook.empty()) notebook.emplace_back();
      notebook.back() += std::string(t.view());
    };
    InstallNotebookHooks_TermIO(hooks);
    GetDefaults_SerialPort(defaults);
  }
  void TearDown() override {
    CloseAllPorts_SerialPort();
    // Puts the write timeout back to 2.0 s, since one case lowers it.
    SetWriteTimeout_SIO(2.0);
    InstallLister_SIO(nullptr);
    InstallAlert_SerialPort(nullptr);
    InstallNotebookHooks_TermIO({});
  }
  static std::string Message() {
    char text[128];
    GetErrorMessage_SerialPort(text);
    return text;
  }
  Pty a, b;
  LineSettings_SerialPort defaults{};
};

TEST_F(SerialPort, TheDefaultRecordOpensTheLineRawAt9600Baud) {
  EXPECT_EQ(GetPortCount_SerialPort(), 2);
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults)) << Message();
  EXPECT_TRUE(IsOpen_SerialPort(1));
  // stty sees the line raw: non-canonical, no echo or signals, read minimum 1, time 10.
  EXPECT_TRUE(Shows(a.Stty(), {"speed", "9600", "cs8", "-parenb", "-cstopb", "-crtscts", "cread", "min", "=", "1",
                              "time", "10", "-icanon", "-echo", "-isig", "-opost", "-icrnl", "-istrip"}));
}

// A pseudo-terminal keeps eight data bits without parity whatever it is
// asked; the control flags for those are checked as the line gets them.
TEST_F(SerialPort, LineSettingsReachTheLineAsChosenXonXoffIncluded) {
  struct Case {
    LineSettings_SerialPort settings;
    std::vector<std::string> shown;
  } cases[] = {
      {{8, 0, 0, 3, 1, 0}, {"9600", "-cstopb", "-crtscts", "ixon", "ixoff"}},
      {{9, 1, 1, 2, 0, 1}, {"19200", "-parodd", "cstopb", "crtscts", "-ixon", "-ixoff"}},
      {{12, 2, 2, 0, 1, 0}, {"115200", "parodd", "cstopb", "-crtscts", "ixon", "ixoff"}},
      {{0, 7, 5, 1, 0, 3}, {"300", "-parodd", "cstopb", "crtscts"}},
      {{99, 0, 0, 9, 0, 0}, {"9600", "-cstopb"}},
      {{11, 0, 0, 3, 0, 0}, {"57600"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Open_SerialPort(1, "ptyA", c.settings)) << Message();
    EXPECT_TRUE(Shows(a.Stty(), c.shown)) << int(c.settings.speed);
  }
}

// Read off the cases: the fourth byte picks the word size (0 is CS5, 1 is CS6, 2 is CS7, 3 is CS8,
// and 7 falls back to CS8). The second picks parity (1 even, 2 odd, 9 none), the third adds CSTOPB
// for 1 to 3, and a nonzero sixth adds CRTSCTS.
TEST(SerialLine, ControlFlagsOfTheSettingBytes) {
  struct Case {
    LineConfig_SIO config;
    uint32_t flags;
  } cases[] = {
      {{8, 0, 0, 3, 0, 0}, CS8},
      {{8, 1, 1, 2, 0, 1}, CS7 | CSTOPB | PARENB | CRTSCTS},
      {{8, 2, 2, 0, 0, 0}, CS5 | CSTOPB | PARENB | PARODD},
      {{8, 9, 3, 1, 0, 0}, CS6 | CSTOPB},
      {{8, 0, 0, 7, 1, 255}, CS8 | CRTSCTS},
  };
  for (const Case& c : cases) EXPECT_EQ(MachControls_SIO(c.config), c.flags);
  const int32_t bauds[] = {300, 600, 1200, 1800, 2400, 3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200, 128000, 256000};
  // Codes 0 to 14 index this table, and codes outside it give 9600.
  for (int32_t code = 0; code < 15; ++code) EXPECT_EQ(MachSpeed_SIO(code), bauds[code]);
  EXPECT_EQ(MachSpeed_SIO(15), 9600);
  EXPECT_EQ(MachSpeed_SIO(-1), 9600);
}

TEST_F(SerialPort, SpeedsWithoutAStandardCodeAreSetExactly) {
  struct Case {
    uint8_t code;
    const char* speeds;
  } cases[] = {{5, "3600 3600"}, {7, "7200 7200"}, {13, "128000 128000"}, {14, "256000 256000"}};
  const std::string reader = std::string(QB_SOURCE_DIR) + "/interface/tests/tty_speed.py";
  for (const Case& c : cases) {
    LineSettings_SerialPort s = defaults;
    s.speed = c.code;
    // Opening number 3 again for each case reopens it with the new speed.
    ASSERT_TRUE(Open_SerialPort(3, "ptyB", s)) << Message();
    EXPECT_EQ(b.Run({"python3", reader}), std::string(c.speeds) + "\n");
  }
}

TEST_F(SerialPort, DataGoesBothWaysAndOnlyBytes1To127AreRead) {
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  EXPECT_TRUE(Send_SerialPort(1, "hello\r", 6));
  EXPECT_EQ(a.Take(), "hello\r") << "raw: no line-end translation";
  // A count of 0 sends nothing.
  EXPECT_TRUE(Send_SerialPort(1, "x", 0));
  EXPECT_EQ(a.Take(), "");

  char buffer[64];
  int32_t count = -1;
  EXPECT_TRUE(Read_SerialPort(1, buffer, count));
  // An empty read still succeeds, with count 0 and an empty string.
  EXPECT_EQ(count, 0) << "nothing arrived";
  EXPECT_STREQ(buffer, "");
  // The literal is split so that 'd' does not join the \xff escape. NUL, 0x80 and 0xFF are
  // dropped, leaving "abcd\n", 5 bytes.
  a.Put(std::string("ab\0c\x80\xff" "d\n", 8));
  EXPECT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_STREQ(buffer, "abcd\n");
  EXPECT_EQ(count, 5);
}

TEST_F(SerialPort, MoreThanTheBufferTakesComesOverSeveralReads) {
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  a.Put("abcdefg");
  char buffer[5];  // bound 4: three characters and a NUL per read
  int32_t count = 0;
  // The 7 characters arrive as "abc", "def", "g".
  for (const char* expected : {"abc", "def", "g"}) {
    EXPECT_TRUE(Read_SerialPort(1, buffer, count));
    EXPECT_STREQ(buffer, expected);
    EXPECT_EQ(count, int32_t(std::strlen(expected)));
  }
}

TEST_F(SerialPort, ClosedNumbersAndBadNumbersGiveTheirMessages) {
  char buffer[16];
  int32_t count = 0;
  EXPECT_FALSE(Send_SerialPort(2, "x", 1));
  // Sending on a closed number fails and names it as -1.
  EXPECT_EQ(Message(), "-1: serial port not open.");
  EXPECT_FALSE(Read_SerialPort(2, buffer, count));
  EXPECT_FALSE(Open_SerialPort(9, "ptyA", defaults));
  EXPECT_EQ(Message(), "Error opening serial port: illegal port specified.");
  EXPECT_FALSE(Open_SerialPort(0, "ptyA", defaults));
  EXPECT_EQ(Message(), "Error opening serial port: \"\" cannot be opened.");
  EXPECT_FALSE(Open_SerialPort(1, "nosuch", defaults));
  EXPECT_EQ(Message(), "Error while opening port \"nosuch\": Illegal serial port");
  Close_SerialPort(4);
  EXPECT_FALSE(IsOpen_SerialPort(4));
  // Closing a port that is not open does nothing, and flushing it still succeeds.
  EXPECT_TRUE(Flush_SerialPort(4));
}

TEST_F(SerialPort, ABusyPortIsRefused) {
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  EXPECT_FALSE(Open_SerialPort(2, "ptyA", defaults));
  EXPECT_EQ(Message(), "Error while opening port \"ptyA\": Port is busy/open");
  EXPECT_FALSE(IsOpen_SerialPort(2));
  EXPECT_TRUE(IsOpen_SerialPort(1));

  // Another program holds the other port.
  const int other = open(b.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  // An exclusive lock held through another descriptor makes the program's open fail. rfind at 0
  // checks only the message's beginning.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(Open_SerialPort(2, "ptyB", defaults));
  EXPECT_EQ(Message().rfind("Error while opening port \"ptyB\": Error setting TIOCEXCL on " + b.slave, 0), 0u)
      << Message();
  // Once the lock is released, the same open succeeds.
  close(other);
  EXPECT_TRUE(Open_SerialPort(2, "ptyB", defaults)) << Message();
}

TEST_F(SerialPort, AVanishedPortIsRefusedAndAPortThatVanishesFailsToSend) {
  // The terminal's node goes with its other side; another program may take
  // its number for a new terminal at once, so the listing keeps a name of
  // that place that surely stays gone.
  b.Close();
  const std::string gone = b.slave + "-gone";
  Listed() = {{"ptyA", a.slave}, {"ptyB", gone}};
  EXPECT_FALSE(Open_SerialPort(2, "ptyB", defaults));
  // The message carries the path and errno 2.
  EXPECT_NE(Message().find("Error opening serial port " + gone + " - No such file or directory(2)"),
            std::string::npos)
      << Message();

  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  // With the other side closed, sends fail but a read still succeeds with nothing.
  a.Close();
  EXPECT_FALSE(Send_SerialPort(1, "abc", 3));
  EXPECT_NE(Message().find("Error while writing port \"ptyA\": Error writing serial port"), std::string::npos)
      << Message();
  char buffer[16];
  int32_t count = -1;
  EXPECT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(count, 0);
}

TEST_F(SerialPort, AWriteThatFindsNoRoomFailsWithinItsTimeOut) {
  SetWriteTimeout_SIO(0.2);
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  // Nobody reads the other side: the line's queue fills up.
  const std::string block(1 << 20, 'x');
  EXPECT_FALSE(Send_SerialPort(1, block.data(), int32_t(block.size())));
  EXPECT_NE(Message().find("not taken within 0.2 s"), std::string::npos) << Message();
}

TEST_F(SerialPort, OpeningAnOpenNumberAgainAndClosingRestoreTheLine) {
  const std::string before = a.Stty();
  // The terminal starts out canonical with echo, so the restore can be told apart.
  ASSERT_TRUE(Shows(before, {"icanon", "echo"}));
  LineSettings_SerialPort fast = defaults;
  fast.speed = 12;
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", fast));
  EXPECT_TRUE(Shows(a.Stty(), {"115200", "-icanon"}));
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  EXPECT_TRUE(Shows(a.Stty(), {"9600", "-icanon"}));
  Close_SerialPort(1);
  EXPECT_FALSE(IsOpen_SerialPort(1));
  // Closing brings back the exact listing from before the first open, even after reopening with
  // other settings.
  EXPECT_EQ(a.Stty(), before);
}

TEST_F(SerialPort, HandshakeLinesThatCannotBeSetAreRecordedAndTheOpenGoesOn) {
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  char text[256];
  SIO_GetError(SIO_PortLookup("ptyA"), text, sizeof text);
  // A pseudo-terminal has no handshake lines, so the ioctl fails with errno 25. The failure is
  // recorded, and the open still succeeds.
  EXPECT_EQ(std::string(text), "Error setting handshake lines " + a.slave + " - Inappropriate ioctl for device(25).\n");
  SIO_GetError(SIO_PortLookup("ptyA"), text, sizeof text);
  EXPECT_STREQ(text, "") << "fetching empties it";
}

TEST_F(SerialPort, NamesCountsAndTheNameCheck) {
  Listed().clear();
  for (int i = 0; i < 10; ++i) Listed().push_back({"dev" + std::to_string(i), "/dev/null"});
  Listed()[3].name = "dev1";  // two adapters of one kind under one name
  InitModule_SerialPort();
  // Of ten entries only eight are offered. The duplicate keeps its place, so number 8 is "dev7".
  EXPECT_EQ(GetPortCount_SerialPort(), 8);
  char name[32];
  GetPortName_SerialPort(8, name);
  EXPECT_STREQ(name, "dev7");
  GetPortName_SerialPort(9, name);
  EXPECT_STREQ(name, "");
  GetPortName_SerialPort(0, name);
  EXPECT_STREQ(name, "");
  // Lookup numbers from 1 and takes the first entry whose name begins with the text. "" matches
  // the first entry, and no match gives 0.
  EXPECT_EQ(SIO_PortLookup("dev1"), 2) << "the first of the same name";
  EXPECT_EQ(SIO_PortLookup("de"), 1) << "by beginning";
  EXPECT_EQ(SIO_PortLookup(""), 1);
  EXPECT_EQ(SIO_PortLookup("x"), 0);
  Listed() = {{"ttyUSB10", "/dev/null"}, {"ttyUSB1", "/dev/null"}};
  InitModule_SerialPort();
  EXPECT_EQ(GetPortCount_SerialPort(), 2);
  // An exact name beats an earlier, longer name that begins with it.
  EXPECT_EQ(SIO_PortLookup("ttyUSB1"), 2) << "the name itself before a longer one it begins";
  EXPECT_EQ(SIO_PortLookup("ttyUSB"), 1);
  Listed().clear();
  for (int i = 0; i < 10; ++i) Listed().push_back({"dev" + std::to_string(i), "/dev/null"});
  InitModule_SerialPort();
  GetPortCount_SerialPort();

  int32_t n = -1;
  char wanted[32] = "dev4";
  // "dev4" is the fifth entry, so n is 5 and no alert is raised.
  CheckDeviceName_SerialPort(wanted, n);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(alerts.empty());
  char unknown[32] = "ttyUSB9";
  // An unknown name gives 0, clears the name, and raises one alert that is also the last notebook
  // line.
  CheckDeviceName_SerialPort(unknown, n);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(unknown, "");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Port \"ttyUSB9\" not found. Port selection disabled!");
  ASSERT_FALSE(notebook.empty());
  EXPECT_EQ(notebook.back(), alerts[0]);
  char empty[32] = "";
  // An empty name gives 0 without an alert.
  CheckDeviceName_SerialPort(empty, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(SerialPort, LazyReadsWaitForTheirEndOrTheTimeOut) {
  ASSERT_TRUE(Open_SerialPort(1, "ptyA", defaults));
  const int32_t h = SIO_PortLookup("ptyA");
  SIO_SetLazyTimeout(h, 6);
  char text[128];
  // Fetching clears the recorded handshake error, so later fetches show only read errors.
  SIO_GetError(h, text, sizeof text);  // the handshake lines a terminal has not
  char buffer[16];
  // Lazy reads keep 0x80. ReadString takes "a", 0x80 and the NUL, so the length is 3.
  a.Put(std::string("a\x80\0cd", 5));
  int32_t length = 10;
  EXPECT_EQ(SIO_LazyReadString(h, buffer, length), 0);
  EXPECT_EQ(length, 3) << "every byte, up to the NUL included";
  EXPECT_EQ(std::string(buffer, 2), "a\x80");
  a.Put("xy\x01z\r");
  length = 10;
  EXPECT_EQ(SIO_LazyReadLine(h, buffer, length), 0);
  // The line continues with the "cd" left over, drops the control byte 0x01, and ends at the
  // carriage return: "cdxyz", 5.
  EXPECT_STREQ(buffer, "cdxyz") << "the rest of the string, then the line without control bytes";
  EXPECT_EQ(length, 5);
  length = 10;
  EXPECT_EQ(SIO_LazyReadString(h, buffer, length), -1);
  EXPECT_EQ(length, 0);
  SIO_GetError(h, text, sizeof text);
  EXPECT_STREQ(text, "Read timeout");

  // A length of 0 leaves room for the terminator only: nothing is taken.
  a.Put("ab");
  for (const bool line : {false, true}) {
    char room[4] = {'x', '#', '#', '#'};
    length = 0;
    EXPECT_EQ(line ? SIO_LazyReadLine(h, room, length) : SIO_LazyReadString(h, room, length), -1);
    EXPECT_EQ(length, 0);
    // Only the terminator is written, and the rest of the room stays untouched.
    EXPECT_EQ(std::string(room, 4), std::string("\0###", 4)) << line;
  }
  length = 2;
  EXPECT_EQ(SIO_LazyReadString(h, buffer, length), -1);
  // The read still reports -1, but the two waiting bytes are in the buffer.
  EXPECT_EQ(std::string(buffer, 2), "ab") << "the bytes waited for a read with room";
}

TEST(SerialPorts, TheSystemsListHoldsTtysWithADeviceInNameOrder) {
  // The process id keeps concurrent runs from sharing the fake tree.
  const auto root = std::filesystem::temp_directory_path() / ("qb-tty-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyS0", "ttyACM0"}) {
    std::filesystem::create_directories(root / "class/tty" / name / "device");
  }
  // Entries without a device directory are left out of the list.
  for (const char* name : {"tty0", "console", "ptmx"}) std::filesystem::create_directories(root / "class/tty" / name);
  SetRoots_SIO(root.string(), "/devx");
  std::vector<PortPath_SIO> ports;
  ListSystemPorts_SIO(ports);
  std::vector<std::string> names;
  for (const PortPath_SIO& p : ports) names.push_back(p.name + "@" + p.path);
  // Numbers sort by value, so ttyUSB2 comes before ttyUSB10. Paths come from the second root.
  EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0@/devx/ttyACM0", "ttyS0@/devx/ttyS0", "ttyUSB2@/devx/ttyUSB2",
                                             "ttyUSB10@/devx/ttyUSB10"}));
  // Listed, but not to be opened: none is offered, and the program goes on.
  InstallLister_SIO(nullptr);
  InitModule_SerialPort();
  // The listed nodes under /devx cannot be opened, so no port is offered.
  EXPECT_EQ(GetPortCount_SerialPort(), 0);
  SetRoots_SIO(root.string() + "/none", "/devx");
  ListSystemPorts_SIO(ports);
  // A missing class tree gives an empty list.
  EXPECT_TRUE(ports.empty());
  SetRoots_SIO("/sys", "/dev");
  std::filesystem::remove_all(root);
  // The real roots are restored and the module re-initialised, so later code sees the system's
  // ports.
  InitModule_SerialPort();
}

}  // namespace
