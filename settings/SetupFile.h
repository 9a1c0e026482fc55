// The configuration file ".set": one name-value pass over the configuration
// record framed by a header that names the program and a closing checksum
// line. Modules above the settings add their own sections through a
// registry, in a fixed order after the main section. Also the rules by which
// a file is accepted and the messages of reading and saving.
#pragma once

#include "base/BaseTypes.h"
#include "settings/TextFile.h"

#include <cstdint>

// The sections of other modules, in file order.
enum class Section_SetupFile : int32_t {
  ShowPulsed,
  Photometry,
  LockIn,
  Chirp,
  SolChanger,
  Loomcrest,
  Amplifier,
  SECMProcs,
};
inline constexpr int32_t kSections_SetupFile = 8;

// Reads or writes the module's keys in the pass in progress; TRUE while the
// pass has no error. nullptr restores the default, which has no keys.
using SectionProc_SetupFile = bool (*)(bool toDisk);
void InstallSection_SetupFile(Section_SetupFile section, SectionProc_SetupFile proc);

struct SetupHeader {
  char programName[16];
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  bool IsLittleEndian;
  bool NeverStored;
  int8_t FileOS;
};

// A larger file is no configuration file; it is refused before reading.
inline constexpr int32_t kMaxFileBytes_SetupFile = 4 * 1024 * 1024;

// The whole file into an image: 0, or a file result code (-41 too large).
int32_t LoadImage_SetupFile(StrRef path, TextImage_TextFile& file);
// Writes the image beside the file, makes it durable and only then puts it in
// the file's place, so that a failed store leaves the old file as it was.
int32_t StoreImage_SetupFile(StrRef path, const TextImage_TextFile& file);

// defaultsLoaded becomes TRUE once the record was reset for reading. The
// result is that of the whole pass, not only of the header.
bool Read_SetupFile(StrRef path, TextImage_TextFile& file, bool& defaultsLoaded);
bool Save_SetupFile(TextImage_TextFile& file);
bool ReadBatchPath_SetupFile(StrRef path);

bool ReadHeader_31(StrRef path, TextImage_TextFile& file, SetupHeader& header, bool withAlerts);
bool Process_26(TextImage_TextFile& file, bool toDisk);
bool VerifyCRC_25(int32_t stored, uint32_t computed, bool fileIsLittleEndian);
