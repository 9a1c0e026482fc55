// A pseudo-terminal pair for the serial tests: the program opens the slave
// side as a port, the test holds the master side.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct PseudoTerminal_InterfaceTest {
  int master = -1;
  std::string slave;
  PseudoTerminal_InterfaceTest() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
  }
  ~PseudoTerminal_InterfaceTest() { Close(); }
  void Close() {
    if (master >= 0) close(master);
    master = -1;
  }
  PseudoTerminal_InterfaceTest(const PseudoTerminal_InterfaceTest&) = delete;
  PseudoTerminal_InterfaceTest& operator=(const PseudoTerminal_InterfaceTest&) = delete;
  // Sends bytes as the device would and gives the port time to take them.
  void Put(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // The line discipline passes the bytes on at once, but not in the same instant.
    usleep(20000);
  }
  // What the program has written to the device so far.
  std::string Take() const {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }
};
