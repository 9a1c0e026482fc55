// Any bytes as a settings file: the header check, the whole read pass of the
// configuration record, and the value forms with their own line readers.
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/TextFile.h"

#include <cstddef>
#include <cstdint>

static void Silent(StrRef, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SettingsRecord kDefaults = [] {
    InstallNotebook_TextFile(Silent);
    InitSettings_SetupProcs(false);
    return Settings_Setup;
  }();
  TextImage_TextFile image;
  image.bytes.assign(reinterpret_cast<const char*>(data), size);
  Settings_Setup = kDefaults;
  SetupHeader header{};
  if (ReadHeader_31("fuzz.set", image, header, false)) Process_26(image, false);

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
  return 0;
}
