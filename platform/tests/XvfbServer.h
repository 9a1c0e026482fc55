// A private Xvfb server for the tests that drive the X11 backend with real X
// input. The server picks a free display itself (-displayfd), so test runs in
// parallel never collide, and it is killed and reaped when the object goes,
// so a failing test leaves no server behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class XvfbServer {
 public:
  // `screen` is Xvfb's WxHxDepth of screen 0.
  explicit XvfbServer(const char* screen = "1024x768x24") {
    static constexpr const char* kXvfb = "/usr/bin/Xvfb";
    if (access(kXvfb, X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    // Built before fork: the child only execs.
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // The server writes the display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }

  ~XvfbServer() {
    RestoreDisplay();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Started() const { return !name_.empty(); }
  // ":N", for XOpenDisplay and DISPLAY; empty when the server did not start.
  const std::string& Name() const { return name_; }

  // Points DISPLAY at this server for the backend under test; the value it
  // had comes back when the server goes.
  void UseAsDisplay() {
    if (!exported_) {
      const char* old = std::getenv("DISPLAY");
      hadDisplay_ = old != nullptr;
      savedDisplay_ = old != nullptr ? old : "";
      exported_ = true;
    }
    setenv("DISPLAY", name_.c_str(), 1);
  }

 private:
  void RestoreDisplay() {
    if (!exported_) return;
    if (hadDisplay_) {
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    exported_ = false;
  }

  pid_t pid_ = 0;
  std::string name_;
  bool exported_ = false;
  bool hadDisplay_ = false;
  std::string savedDisplay_;
};
