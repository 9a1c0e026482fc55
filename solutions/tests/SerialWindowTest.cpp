// The "Serial Port Configuration" window on the headless desk, over two
// pseudo-terminals listed as the machine's ports: choosing, opening and closing ports, Cancel, Undo,
// Done and Get Defaults.
#include "solutions/SerialWindow.h"

#include "dialog/ModDialog.h"
#include "dialog/tests/WindowDesk.h"
#include "interface/SIO.h"
#include "interface/SerialPort.h"
#include "interface/tests/PseudoTerminal.h"
#include "settings/Setup.h"
#include "solutions/SerialDialog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace serialwindowtest {

using Pty = PseudoTerminal_InterfaceTest;

// Item numbers in Dialog_SerialWindow.Items, with Done as 1; Item, Press and the list-entry checks
// all index with them.
enum : int32_t { kDone = 1, kCancel, kUndo, kToNotebook, kOpen, kEditStartString, kGetDefaults, kSerialPort,
                 kBaudRate };

// SetUp fills this list and the lister lambda copies it on each enumeration, as in the dialog
// tests.
std::vector<PortPath_SIO>& Listed() {
  static std::vector<PortPath_SIO> ports;
  return ports;
}
// Answers for the question hook, taken from the front. With none queued the hook returns 3, which
// keeps an open port in the tests below.
std::deque<int32_t> answers;
std::vector<std::string> questions;
// Counts calls of the SerialWindow hook: none after Cancel, one after Done.
int32_t serialChanged = 0;

class SerialWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE stops SetUp if the headless desk cannot start, before any module is
    // initialised.
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    Listed() = {{"ptyA", a.slave}, {"ptyB", b.slave}};
    InstallLister_SIO([](std::vector<PortPath_SIO>& ports) { ports = Listed(); });
    InitModule_SerialPort();
    InitModule_SerialDialog();
    InitModule_SerialWindow();
    DefaultState_SerialDialog();
    Settings_Setup.SerialOn = 0;
    Settings_Setup.SerialWrite = false;
    answers.clear();
    questions.clear();
    serialChanged = 0;
    InstallHooks_SerialDialog({[](StrRef text, StrRef, StrRef, StrRef, int32_t, int32_t) {
      questions.emplace_back(text.view());
      const int32_t a = answers.empty() ? 3 : answers.front();
      if (!answers.empty()) answers.pop_front();
      return a;
    }});
    InstallHooks_SerialWindow({[] { ++serialChanged; }});
  }
  void TearDown() override {
    // The window shuts down before the dialog module, and the desk closes last, after every hook
    // is emptied.
    Shutdown_SerialWindow();
    Shutdown_SerialDialog();
    InstallLister_SIO(nullptr);
    InstallHooks_SerialDialog({});
    InstallHooks_SerialWindow({});
    CloseDesk_DialogTest();
  }

  static DialogItem& Item(int32_t item) { return *Dialog_SerialWindow.Items[item]; }
  // The port list set to `port` as a user's choice sets it.
  static void Choose(uint8_t port) {
    SerialParams_SerialDialog.port = port;
    Execute_ModDialog(&Dialog_SerialWindow, kSerialPort);
  }
  static void Press(int32_t item) { Execute_ModDialog(&Dialog_SerialWindow, item); }
  // The Open item's value is a bool reached through ValueRef; setting it and then running the
  // item's action works like ticking the box.
  static void SetOpen(bool on) {
    *static_cast<bool*>(Item(kOpen).ValueRef) = on;
    Press(kOpen);
  }
  static std::string PortName() { return SerialParams_SerialDialog.portName; }

  BufferHandle list = nullptr;
  Pty a, b;
};

TEST_F(SerialWindowTest, AReservedPortCannotBeChosen) {
  ReservePort_SerialDialog(2);
  Configure_SerialWindow();
  ASSERT_TRUE(Dialog_SerialWindow.Visible);
  // List entries count from 1, so port n is entry n + 1: entry 3 is port 2, the reserved one.
  EXPECT_EQ(ListEntry_DialogTest(Dialog_SerialWindow, kSerialPort, 1), "Off");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_SerialWindow, kSerialPort, 2), "ptyA");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_SerialWindow, kSerialPort, 3), "ptyB");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_SerialWindow, kSerialPort, 2));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_SerialWindow, kSerialPort, 3)) << "reserved";
  EXPECT_FALSE(Item(kOpen).Enabled) << "no port named";
  EXPECT_FALSE(Item(kBaudRate).Enabled);
}

// Leaving a port that is open asks first: "Cancel" keeps the port and the
// list, "Close It" closes it and takes the new choice.
TEST_F(SerialWindowTest, LeavingAnOpenPortAsksFirst) {
  // Choosing port 1 names ptyA and enables Open; the port must be open before leaving it can ask.
  Configure_SerialWindow();
  Choose(1);
  EXPECT_EQ(PortName(), "ptyA");
  EXPECT_TRUE(Item(kOpen).Enabled);
  SetOpen(true);
  ASSERT_TRUE(PortIsOpen_SerialDialog());
  EXPECT_STREQ(Item(kOpen).Text, "Close");
  struct Case {
    int32_t answer;
    uint8_t port;
    const char* name;
    bool open;
  };
  // Answer 3 keeps port 1, its name and the enabled Open item. Answer 1 closes port 1 and leaves
  // port 0 with no name.
  for (const Case& c : {Case{3, 1, "ptyA", true}, Case{1, 0, "", false}}) {
    SCOPED_TRACE(c.answer);
    answers = {c.answer};
    questions.clear();
    Choose(0);
    EXPECT_EQ(questions, std::vector<std::string>{"The previous serial port is still open:"});
    EXPECT_EQ(SerialParams_SerialDialog.port, c.port);
    EXPECT_EQ(PortName(), c.name);
    EXPECT_EQ(IsOpen_SerialPort(1), c.open);
    EXPECT_EQ(Item(kOpen).Enabled, c.open);
  }
}

// Cancel takes the settings back, "SerialOn" too, but a port opened
// meanwhile stays open; Done keeps the edits and has the I/O Control window
// rebuild its serial items.
TEST_F(SerialWindowTest, CancelTakesTheSettingsBackDoneKeepsThem) {
  Configure_SerialWindow();
  Choose(2);
  SetOpen(true);
  ASSERT_TRUE(IsOpen_SerialPort(2));
  SerialParams_SerialDialog.lineSettings[0] = 12;
  // Cancel restores what Configure_SerialWindow found: port 0, no name, lineSettings[0] of 8 and
  // SerialOn 0.
  Press(kCancel);
  EXPECT_FALSE(Dialog_SerialWindow.Visible);
  EXPECT_EQ(SerialParams_SerialDialog.port, 0);
  EXPECT_EQ(PortName(), "");
  EXPECT_EQ(SerialParams_SerialDialog.lineSettings[0], 8);
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  EXPECT_TRUE(IsOpen_SerialPort(2)) << "not undone by Cancel";
  EXPECT_EQ(serialChanged, 0);

  Configure_SerialWindow();
  Choose(1);
  SerialParams_SerialDialog.lineSettings[0] = 12;
  // Undo restores the same values but leaves the window open, so the test can choose again and
  // finish with Done.
  Press(kUndo);
  EXPECT_TRUE(Dialog_SerialWindow.Visible);
  EXPECT_EQ(SerialParams_SerialDialog.port, 0);
  EXPECT_EQ(SerialParams_SerialDialog.lineSettings[0], 8);
  Choose(1);
  // Done writes the chosen port into SerialOn and calls the SerialWindow hook once.
  Press(kDone);
  EXPECT_FALSE(Dialog_SerialWindow.Visible);
  EXPECT_EQ(Settings_Setup.SerialOn, 1);
  EXPECT_EQ(PortName(), "ptyA");
  EXPECT_EQ(serialChanged, 1);
}

TEST_F(SerialWindowTest, GetDefaultsForgetsThePort) {
  Configure_SerialWindow();
  Choose(1);
  SerialParams_SerialDialog.lineSettings[3] = 0;
  // Get Defaults clears the name and port and sets lineSettings[3] back to 3, so Open and the baud
  // rate are disabled as they are with no port named.
  Press(kGetDefaults);
  EXPECT_EQ(PortName(), "");
  EXPECT_EQ(SerialParams_SerialDialog.port, 0);
  EXPECT_EQ(SerialParams_SerialDialog.lineSettings[3], 3);
  EXPECT_FALSE(Item(kOpen).Enabled);
  EXPECT_FALSE(Item(kBaudRate).Enabled);
}

}  // namespace serialwindowtest
