// Any bytes as a settings file: the header check, the whole read pass of the
// configuration record, the Parameters window's "WriteFlags" and the lock-in
// keys, and the value forms with their own line readers. A
// file that reads is written back, and what is written must read again and
// write the same text: settings survive a store unchanged. The start-up path
// checks behind the defaults change the working directory; every input
// leaves it, and the file layer's default folder, as it found them.
#include "base/IOBase.h"
#include "measure/ChirpSettings.h"
#include "measure/LockInSettings.h"
#include "replay/ShowPulsed.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void Silent(StrRef, bool) {}

struct WorkingFolder {
  std::filesystem::path path = std::filesystem::current_path();
  char defaultDir[sizeof DefaultDir_IOBase] = {};

  WorkingFolder() { std::memcpy(defaultDir, DefaultDir_IOBase, sizeof defaultDir); }
  void Restore() const {
    std::error_code ignored;
    std::filesystem::current_path(path, ignored);
    std::memcpy(DefaultDir_IOBase, defaultDir, sizeof defaultDir);
  }
};

const SettingsRecord* defaults = nullptr;

bool Read(const char* bytes, std::size_t size) {
  TextImage_TextFile image;
  image.bytes.assign(bytes, size);
  Settings_Setup = *defaults;
  FullReset_LockInCalc();
  InitModules_Chirp();
  SetupHeader header{};
  return ReadHeader_31("fuzz.set", image, header, false) && Process_26(image, false);
}

// Written as a store writes: under this program's header (its file version,
// byte order and platform), never under the header the file was read with.
std::string Written() {
  InitHeader_42(Settings_Setup);
  Settings_Setup.NeverStored = false;
  TextImage_TextFile image;
  if (!Process_26(image, true)) std::abort();
  return std::string(image.bytes.begin(), image.bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WorkingFolder start;
  // An earlier input that left the process elsewhere would make every later
  // relative name mean another file.
  if (std::filesystem::current_path() != start.path) std::abort();
  static const SettingsRecord kDefaults = [] {
    InstallNotebook_TextFile(Silent);
    // The show flags of the Parameters window ride in the same file, with
    // their conversion of files of version 933 and older.
    InstallSection_SetupFile(Section_SetupFile::ShowPulsed, ProcessSettings_ShowPulsed);
    // The lock-in keys ride in their own section.
    InstallSection_SetupFile(Section_SetupFile::LockIn, ProcessSettings_LockIn);
    InitModule_LockInCalc();
    // So do the spectroscopy keys, after them.
    InstallSection_SetupFile(Section_SetupFile::Chirp, ProcessSettings_Chirp);
    InitModules_Chirp();
    InitSettings_SetupProcs(false);
    return Settings_Setup;
  }();
  defaults = &kDefaults;
  if (Read(reinterpret_cast<const char*>(data), size)) {
    const std::string first = Written();
    if (!Read(first.data(), first.size())) std::abort();
    if (Written() != first) std::abort();
  }

  TextImage_TextFile image;
  image.bytes.assign(reinterpret_cast<const char*>(data), size);
  InitVariables_TextFile(image, false);
  uint8_t block[70];
  char c = 0;
  char text[8];
  RGBColor_TextFile colour;
  ProcessBinhex_TextFile("B", block, sizeof block);
  ErrorNumber_TextFile = 0;
  ProcessByteArray_TextFile("A", block, sizeof block);
  ErrorNumber_TextFile = 0;
  ProcessChar_TextFile("C", c);
  ProcessString_TextFile("S", text);
  ProcessColor_TextFile("R", colour);
  int32_t stored = 0;
  uint32_t computed = 0;
  ProcessCRC_TextFile(stored, computed);
  start.Restore();
  return 0;
}
