/*
 * Keeps the macro file named on the command line and plays it after start-up. TakeOption takes
 * "--macro FILE" out of argv before the other options are read, storing FILE as an absolute Mac OS
 * Roman name in a file-level string. Play reads that string later and writes a notebook line.
 */
#include "app/MacroOption.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/TermIO.h"
#include "dialog/MacrosTools.h"
#include "platform/MacRoman.h"

namespace {

std::string macroFile;

}  // namespace

std::string ProgramFileName_MacroOption(const char* argument) {
  // Inside the program a relative name starts at the default directory, but
  // a name typed in the shell means its working directory.
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(argument, error);
  // If making the name absolute fails, the name is kept as typed.
  if (error) path = argument;
  return Utf8ToMacRoman(path.string());
}

bool TakeOption_MacroOption(int& argc, char** argv) {
  bool taken = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--macro") != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    // A second --macro, a missing file or an empty name fails the whole parse.
    if (taken || i + 1 >= argc || argv[i + 1][0] == '\0') return false;
    macroFile = ProgramFileName_MacroOption(argv[++i]);
    taken = true;
  }
  argc = kept;
  // Arguments that were not taken are moved down, so argv stays null-terminated at its new end.
  argv[argc] = nullptr;
  return true;
}

const std::string& File_MacroOption() { return macroFile; }

bool Play_MacroOption() {
  if (macroFile.empty()) return true;
  const StrRef name{std::string_view(macroFile)};
  const bool played = PlayFile_MacrosTools(name, false);
  const std::string line = std::string(played ? "Macro file played: \"" : "Macro file stopped: \"") + macroFile + "\"";
  WriteLine_TermIO(StrRef(std::string_view(line).substr(0, 255)));
  return played;
}
