// A configuration file that names an amplifier, made by the built program
// itself in a test's folder: a fresh start answered with "Continue" in its
// "Startup Selection" window, then "Quit", which stores the configuration
// (with the folder's paths in it). The program then starts straight into its
// windows there. Unless asked for, the start-up "Get File" window is turned
// off ("AskForData"), as a user who does not want it would: a file whose
// check line reads 0 is taken without its checksum. Unless asked for, the
// solution base is switched off ("SolBaseOn"), the answer of a user who keeps
// no solution base to the start's question for one.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// FALSE when the configuration could not be made. `name` is the file's name
// in the folder; `choices` are macro lines played in the start window before
// "Continue", and `options` the program's options of that first start.
inline bool CopyConfiguration_ConfiguredStart(const std::filesystem::path& dir,
                                              const std::string& name = "Quillbrooke.set", bool askForData = false,
                                              const std::string& choices = "", const std::string& options = "",
                                              bool solutionBase = false) {
  namespace fs = std::filesystem;
  const fs::path macro = dir / "first-start.mac";
  std::ofstream(macro, std::ios::binary) << "MACRO-FILE 900\n" << choices
                                         << "  Startup  Continue\n  @  File  \"Quit\"\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless " + options + " --directory " + dir.string() +
                              " --macro " + macro.string() + " > " + (dir / "first-start.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  std::error_code error;
  fs::remove(macro, error);
  fs::remove(dir / "first-start.txt", error);
  fs::remove(dir / "QB_Log.txt", error);
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0 || !fs::exists(dir / "Quillbrooke.set")) return false;
  if (!askForData || !solutionBase) {
    std::ifstream in(dir / "Quillbrooke.set", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto replaceLine = [&](const std::string& key, const std::string& line) {
      const std::size_t at = text.find("\n" + key + " ");
      if (at == std::string::npos) return false;
      const std::size_t end = text.find_first_of("\r\n", at + 1);
      text.replace(at + 1, end - at - 1, line);
      return true;
    };
    if (!askForData && !replaceLine("AskForData", "AskForData  FALSE")) return false;
    if (!solutionBase && !replaceLine("SolBaseOn", "SolBaseOn  FALSE")) return false;
    if (!replaceLine("CRC", "CRC 0")) return false;
    std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << text;
  }
  if (name != "Quillbrooke.set") fs::rename(dir / "Quillbrooke.set", dir / name, error);
  return !error;
}

// "X Y": the screen point `x` pixels right of and `y` below the top left
// corner of the Control window's content, at its place in the configuration
// file `name` of the folder (a script's click on one of its items).
inline std::string ControlPoint_ConfiguredStart(const std::filesystem::path& dir, int x, int y,
                                                const std::string& name = "Quillbrooke.set") {
  std::ifstream in(dir / name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = [&](const std::string& key) {
    const std::size_t at = text.find("\n" + key + " ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 2);
  };
  return std::to_string(value("CtrlLeft") + x) + " " + std::to_string(value("CtrlTop") + y);
}

// Replaces the line of `key` in the configuration file `name` of the folder
// by `line`; FALSE when the key is not there.
inline bool SetKey_ConfiguredStart(const std::filesystem::path& dir, const std::string& key, const std::string& line,
                                   const std::string& name = "Quillbrooke.set") {
  std::ifstream in(dir / name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::size_t at = text.find("\n" + key + " ");
  if (at == std::string::npos) return false;
  const std::size_t end = text.find_first_of("\r\n", at + 1);
  text.replace(at + 1, end - at - 1, line);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << text;
  return true;
}
