// Starts the built program on an X display of a test's own: its environment
// is the test's, less any DISPLAY and QB_HEADLESS, with DISPLAY naming that
// display.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

// `args` follow the program's name. FALSE when it could not be started.
inline bool Spawn_ProgramOnDisplay(pid_t& program, const std::string& displayName, std::vector<std::string> args) {
  args.insert(args.begin(), QB_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string display = "DISPLAY=" + displayName;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (std::string_view(*e).substr(0, 8) != "DISPLAY=" && std::string_view(*e).substr(0, 12) != "QB_HEADLESS=")
      env.push_back(*e);
  }
  env.push_back(const_cast<char*>(display.c_str()));
  env.push_back(nullptr);
  return posix_spawn(&program, QB_PROGRAM, nullptr, nullptr, argv.data(), env.data()) == 0;
}
