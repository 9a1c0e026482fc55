/*
 * Shared steps of the version-8 tree codecs. They read the root version, accepting 7 and 8 and
 * passing any other to AcceptVersionV8_PulsedFileV8. They report an illegal tree level, and they
 * copy fixed-width texts between a file image and NUL-ended memory fields.
 */
#include "datafile/TreeFileV8.h"

#include "base/Bytes.h"
#include "datafile/PulsedFileV8.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <string>
#include <string_view>

bool OlderLayout_TreeFileV8(int16_t fileVersion) { return fileVersion == 5 || fileVersion == 6; }

bool CheckRootVersion_TreeFileV8(const char* fileWord, int16_t& fileVersion, uint8_t& loadResult) {
  int16_t version = 0;
  ProcessInt16_Bytes(0, version);
  fileVersion = version;
  if (version == 7 || version == 8 || AcceptVersionV8_PulsedFileV8(fileWord, version)) return true;
  loadResult = 3;
  WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
  return false;
}

void IllegalLevel_TreeFileV8(const char* treeName, uint8_t& loadResult) {
  loadResult = 3;
  const std::string text = std::string("Fatal error: Illegal ") + treeName + ".Tree level!";
  WriteAlertLine_TreeHooks(std::string_view(text));
}

void Text_TreeFileV8(bool writing, uint8_t* image, int32_t offset, char* field, int32_t width) {
  if (!writing) {
    ProcessPoly8_Bytes(offset, field, width);
    // The memory field has width + 1 bytes, so index width is its last byte and always receives
    // the NUL.
    field[width] = '\0';
    return;
  }
  // For width 15 at most 14 bytes are copied, so a NUL can stay inside the stored width; width 4
  // may copy all 4. Image bytes past the text's length are left as they are here.
  const int32_t room = width == 4 ? width : width - 1;
  const auto length = static_cast<int32_t>(strnlen(field, static_cast<std::size_t>(room)));
  std::memcpy(image + offset, field, static_cast<std::size_t>(length));
}
