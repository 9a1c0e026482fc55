// The serial terminal on pseudo-terminals: the program opens the terminal
// side as its port, the test holds the other side.
#include "solutions/SerialDialog.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/SIO.h"
#include "interface/SerialPort.h"
#include "interface/tests/PseudoTerminal.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Pty = PseudoTerminal_InterfaceTest;

// A function-local static, so the list outlives each fixture. SetUp fills it, the port-list test
// empties it, and the lister passed to InstallLister_SIO copies it whenever ports are enumerated.
std::vector<PortPath_SIO>& Listed() {
  static std::vector<PortPath_SIO> ports;
  return ports;
}
void ListTestPorts(std::vector<PortPath_SIO>& ports) { ports = Listed(); }
// One string per notebook line: the startLine hook opens a new element and the write hook appends
// to the last one.
std::vector<std::string> notebook;
// The answer the question hook returns; the port-change test sets it to 3 or 1 before each switch.
int32_t lastChoice = 0;

class SerialDialogTest : public ::testing::Test {
 protected:
  // The ports are listed before InitModule_SerialPort enumerates them, so ptyA and ptyB become
  // ports 1 and 2. DefaultState_SerialDialog then clears the parameters an earlier test left.
  void SetUp() override {
    Listed() = {{"ptyA", a.slave}, {"ptyB", b.slave}};
    InstallLister_SIO(ListTestPorts);
    InitModule_SerialPort();
    InitModule_SerialDialog();
    DefaultState_SerialDialog();
    notebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { notebook.emplace_back(); };
    hooks.write = [](StrRef t) {
      // A write that comes before any startLine still gets its own line, instead of calling back()
      // on an empty vector.
      if (notebook.empty()) notebook.emplace_back();
      notebook.back() += std::string(t.view());
    };
    InstallNotebookHooks_TermIO(hooks);
    InstallHooks_SerialDialog({[](StrRef text, StrRef, StrRef, StrRef, int32_t, int32_t) {
      notebook.push_back("question " + std::string(text.view()));
      return lastChoice;
    }});
    // The tests below expect Serial-Send and Serial-Read lines in the notebook with SerialWrite
    // on. SerialOn 0 leaves each test to choose its own port.
    Settings_Setup.SerialWrite = true;
    Settings_Setup.SerialOn = 0;
  }
  // Shutdown runs while the hooks are still installed. The hooks are then emptied, so no later
  // code calls lambdas that write into this file's globals.
  void TearDown() override {
    Shutdown_SerialDialog();
    InstallLister_SIO(nullptr);
    InstallNotebookHooks_TermIO({});
    InstallHooks_SerialDialog({});
  }
  // Drops the empty lines that a startLine without a later write leaves. Clears the notebook, so
  // each call returns only the output since the previous call.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const std::string& l : notebook)
      if (!l.empty()) lines.push_back(l);
    notebook.clear();
    return lines;
  }
  // The members are built before SetUp runs, so their slave paths exist when SetUp lists them; the
  // test uses the other side through Put and Take.
  Pty a, b;
};

std::string Bytes(const std::string& escaped) {
  char out[1025] = {};
  // The returned count sets the length instead of strlen, so a decoded zero byte would stay in the
  // result.
  const int32_t n = RemoveEscapedChars_SerialDialog(StrRef(escaped), out, sizeof out);
  return std::string(out, static_cast<size_t>(n));
}

TEST(SerialEscapes, EscapedTextsGiveTheirBytes) {
  struct Case {
    const char* escaped;
    std::string bytes;
  };
  // \r and \l in either case give CR and LF, and a backslash with octal digits gives that byte
  // (\101 is 65, 'A'; \777 comes out as 0xFF). An unknown letter and a trailing backslash stay as
  // written, and \9ab and \08 each come out as a single '?'.
  const Case cases[] = {
      {"ID?\\r\\l", "ID?\r\n"}, {"\\R\\L", "\r\n"}, {"\\033[2J", "\x1b[2J"}, {"\\9ab", "?"},
      {"\\q", "\\q"},           {"a\\\\b", "a\\b"}, {"x\\1", "x\x01"},       {"\\101\\102", "AB"},
      {"\\777", "\xff"},        {"end\\", "end\\"}, {"\\08", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.escaped), c.bytes) << c.escaped;
  struct Norm {
    const char* in;
    const char* out;
  };
  for (const Norm n : {Norm{"a\\qb", "a\\\\qb"}, Norm{"\\R\\L", "\\r\\l"}, Norm{"\\101", "A"}, Norm{"\\033", "\\033"},
                       Norm{"tab\t", "tab\\011"}}) {
    // Zeroed and larger than any input, because the rewrite can make the text longer: "tab\t" has
    // 4 characters and "tab\011" has 7.
    char text[64] = {};
    Assign_Strings(text, StrRef::FromC(n.in));
    CheckEscapedChars_SerialDialog(text);
    EXPECT_STREQ(text, n.out) << n.in;
  }
}

TEST_F(SerialDialogTest, OpeningSendsTheStartupStringAndReadsLinesIntoTheNotebook) {
  Settings_Setup.SerialOn = 1;
  ASSERT_TRUE(SwitchPort_SerialDialog());
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "ptyA");
  // Set after the switch and before the open, so OpenPort_SerialDialog sends it decoded while the
  // notebook shows the escaped form.
  Assign_Strings(StrVar(SerialParams_SerialDialog.startupString), "ID?\\r\\l");
  ASSERT_TRUE(OpenPort_SerialDialog());
  EXPECT_EQ(a.Take(), "ID?\r\n");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Serial-Send: \"ID?\\r\\l\""});
  // LastInput_SerialDialog keeps the whole poll in escaped form. The notebook breaks the read
  // after each \r and indents the continuation by 13 spaces, the length of "Serial-Read: ".
  a.Put("OK\r\n23.5\r");
  PeriodicTask_SerialDialog();
  EXPECT_STREQ(LastInput_SerialDialog, "OK\\r\\l23.5\\r");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Serial-Read: \"OK\\r\"", "             \"\\l23.5\\r\""}));
  // An answer split over two polls joins one line; the next starts anew.
  a.Put("12");
  PeriodicTask_SerialDialog();
  EXPECT_STREQ(LastInput_SerialDialog, "12");
  a.Put(".5\r");
  PeriodicTask_SerialDialog();
  EXPECT_STREQ(LastInput_SerialDialog, "12.5\\r");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Serial-Read: \"12\"", "Serial-Read: \"12.5\\r\""}));
  PeriodicTask_SerialDialog();
  EXPECT_TRUE(Lines().empty()) << "nothing arrived, nothing written";
  SendString_SerialDialog("x");
  EXPECT_STREQ(LastInput_SerialDialog, "") << "a send clears the last input";
}

TEST_F(SerialDialogTest, AClosedOrReservedPortSendsAndOpensNothing) {
  SendString_SerialDialog("ID?");
  EXPECT_FALSE(OpenPort_SerialDialog()) << "no port name";
  EXPECT_EQ(Lines(), std::vector<std::string>{"Serial Port not open."});
  Settings_Setup.SerialOn = 2;
  // Reserved before the switch, so switching to port 2 fails and also sets SerialOn back to 0.
  ReservePort_SerialDialog(2);
  EXPECT_FALSE(SwitchPort_SerialDialog());
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"This Serial Port is already reserved!"});
  ReleasePort_SerialDialog(2);
  Settings_Setup.SerialOn = 2;
  ASSERT_TRUE(SwitchPort_SerialDialog());
  // Reserving after the switch makes the open refuse, and the port stays closed at the SerialPort
  // level too.
  ReservePort_SerialDialog(2);
  EXPECT_FALSE(OpenPort_SerialDialog());
  EXPECT_FALSE(IsOpen_SerialPort(2));
}

TEST_F(SerialDialogTest, ChangingThePortAsksBeforeClosingOpenOnes) {
  // Answer 3 keeps port 1 open and answer 1 closes it; either way the switch succeeds and the
  // dialog moves to port 2.
  for (int32_t answer : {3, 1}) {
    Settings_Setup.SerialOn = 1;
    ASSERT_TRUE(SwitchPort_SerialDialog());
    ASSERT_TRUE(OpenPort_SerialDialog());
    // Discards the notebook output of the open, so only the question is compared.
    Lines();
    lastChoice = answer;
    Settings_Setup.SerialOn = 2;
    EXPECT_TRUE(SwitchPort_SerialDialog());
    EXPECT_EQ(Lines(), std::vector<std::string>{"question A serial port is open:"});
    EXPECT_EQ(IsOpen_SerialPort(1), answer == 3) << answer;
    EXPECT_EQ(SerialParams_SerialDialog.port, 2);
  }
  Settings_Setup.SerialOn = 0;
  EXPECT_FALSE(SwitchPort_SerialDialog()) << "switched off";
  EXPECT_EQ(SerialParams_SerialDialog.port, 0);
}

TEST_F(SerialDialogTest, ThePortListNamesEveryPortOrNone) {
  std::vector<std::string> entries;
  std::vector<bool> enabled;
  ReservePort_SerialDialog(2);
  // "Off" comes first, then one entry per listed port, with reserved ports disabled. With no
  // ports, a single disabled placeholder follows "Off".
  PortEntries_SerialDialog(entries, enabled);
  EXPECT_EQ(entries, (std::vector<std::string>{"Off", "ptyA", "ptyB"}));
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false}));
  Listed().clear();
  InitModule_SerialPort();
  PortEntries_SerialDialog(entries, enabled);
  EXPECT_EQ(entries, (std::vector<std::string>{"Off", "no device available"}));
  EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
}

TEST_F(SerialDialogTest, SettingsOfAnotherVersionAreReplacedByTheDefaults) {
  TextImage_TextFile image;
  image.bytes =
      "SerialVersion \"2.11\"\nSerialPortName \"ptyB\"\nSerialStartupString \"X\"\n"
      "SerialPortSettings 1,2,1,2\nSerialPortSettings 0,1\n";
  InitVariables_TextFile(image, false);
  // Version 2.11 still loads the port name. CheckDeviceName_SerialDialog then sees the other
  // version and resets to the defaults, with version 2.12 and a notebook line.
  ProcessSettings_SerialDialog(false);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "ptyB");
  Settings_Setup.SerialOn = 2;
  CheckDeviceName_SerialDialog();
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "");
  EXPECT_STREQ(SerialParams_SerialDialog.version, "2.12");
  EXPECT_EQ(Lines(), std::vector<std::string>{"old configuretion file: Serial parameters re-initialized."});
  // With the matching version the saved name ptyB is kept and resolved to port 2.
  image.bytes = "SerialVersion \"2.12\"\nSerialPortName \"ptyB\"\n";
  InitVariables_TextFile(image, false);
  ProcessSettings_SerialDialog(false);
  CheckDeviceName_SerialDialog();
  EXPECT_EQ(SerialParams_SerialDialog.port, 2);
}

}  // namespace
