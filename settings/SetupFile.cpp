/*
 * Reads and writes the configuration file as one name-value pass over the settings record, in
 * either direction. The file is first loaded whole into an in-memory image, and its header is
 * checked. Process_26 then walks the header, the main section and the registered module sections
 * in enum order, then GLPParams as binhex, and finishes with a checksum line. Before reading, the
 * record is reset to defaults, so a key missing from the file keeps its default and is counted in
 * ID_NotFound_TextFile. The pass keeps its state in the shared TextFile globals, so
 * InitVariables_TextFile must start each pass.
 */
#include "settings/SetupFile.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupMain.h"
#include "settings/TellTaleFile.h"

#include <bit>
#include <cstring>

// This is the default for an empty slot: it reads or writes no key and only reports whether the
// pass is still free of errors, so an empty slot never stops the pass.
static bool NoKeys_1(bool) { return ErrorNumber_TextFile == 0; }

// Holds one slot for each Section_SetupFile value, and Process_26 calls the slots in array order,
// which is the file order.
static SectionProc_SetupFile Sections_2[kSections_SetupFile] = {NoKeys_1, NoKeys_1, NoKeys_1, NoKeys_1,
                                                                 NoKeys_1, NoKeys_1, NoKeys_1, NoKeys_1};

void InstallSection_SetupFile(Section_SetupFile section, SectionProc_SetupFile proc) {
  const int32_t i = static_cast<int32_t>(section);
  // An out-of-range section is ignored rather than written outside the table.
  if (i < 0 || i >= kSections_SetupFile) return;
  Sections_2[i] = proc != nullptr ? proc : NoKeys_1;
}

// VerifyCRC_25 compares this with the byte order recorded in the file.
static constexpr bool kLittleEndian_3 = std::endian::native == std::endian::little;

// --- files -----------------------------------------------------------------

int32_t LoadImage_SetupFile(StrRef path, TextImage_TextFile& file) {
  // The image is emptied first, so a failed load leaves no stale bytes from an earlier file.
  file.bytes.clear();
  file.position = 0;
  ByteFile f;
  if (!Open_IOBytes(path, nullptr, kRead_FileOpenMode, f)) {
    // Whatever the layer answers, a file that did not open was not read.
    const int32_t code = GetError_IOFiles();
    return code != 0 ? code : kIOError_FileSys;
  }
  int32_t length = 0;
  int32_t code = 0;
  if (!GetLength_IOBytes(f, length)) {
    code = GetError_IOFiles();
  } else if (length > kMaxFileBytes_SetupFile) {
    code = -41;
  } else if (length > 0) {
    file.bytes.resize(static_cast<std::size_t>(length));
    int32_t count = length;
    if (!Read_IOBytes(f, count, file.bytes.data())) code = GetError_IOFiles();
    // The image keeps only the bytes actually read. For example, with a length of 1000 and 600
    // bytes read, 600 bytes remain; a negative count leaves the image empty.
    file.bytes.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
  }
  // A close failure is reported only when nothing failed earlier, so the first error is the one
  // returned.
  if (!Close_IOBytes(f) && code == 0) code = GetError_IOFiles();
  return code;
}

int32_t StoreImage_SetupFile(StrRef path, const TextImage_TextFile& file) {
  char temporary[260];
  Assign_Strings(temporary, path);
  Concat_Strings(temporary, ".new");
  // If the buffer cut the name short, the lengths differ, and the store is refused before any file
  // is opened.
  if (Length_Strings(temporary) != Length_Strings(path) + 4) return kBadName_FileSys;
  ByteFile f;
  const FileOpenMode mode = kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode;
  if (!Open_IOBytes(temporary, nullptr, mode, f)) return GetError_IOFiles();
  int32_t code = 0;
  const int32_t length = static_cast<int32_t>(file.bytes.size());
  // The sync comes before the rename, so the new content is on disk before it replaces the old
  // file.
  if ((length > 0 && !Write_IOBytes(f, length, file.bytes.data())) || !Sync_IOBytes(f)) code = GetError_IOFiles();
  if (!Close_IOBytes(f) && code == 0) code = GetError_IOFiles();
  char from[512];
  char to[512];
  ExtendFileName_IOBase(temporary, from);
  ExtendFileName_IOBase(path, to);
  // The rename happens only when everything before it succeeded. On any failure the ".new" file is
  // removed, and the old file stays untouched.
  if (code == 0) code = Rename_FileSys(StrRef(from).view(), StrRef(to).view());
  if (code != 0) Remove_FileSys(StrRef(from).view());
  return code;
}

// --- messages --------------------------------------------------------------

static void FailedAlert_29(StrRef text, bool withFileError, int32_t fileError) {
  Alerts_Setup.beep();
  if (withFileError) {
    Alerts_Setup.ioError(text, fileError);
  } else {
    Alerts_Setup.ok(text);
  }
}

static void ErrorAlert_30(const char* text) {
  char message[400];
  Assign_Strings(message, StrRef::FromC(text));
  Concat_Strings(message, "\n\n");
  Concat_Strings(message, ErrorDescr_TextFile);
  Alerts_Setup.ok(StrRef(message));
}

// --- header ----------------------------------------------------------------

static bool ProcessHeader_23(SetupHeader& h) {
  // When reading, this rewinds the image so that the header keys are searched from the top.
  if (FileHandlePtr_TextFile != nullptr && !ToDisk_TextFile) FileHandlePtr_TextFile->position = 0;
  // The header counts as complete only if no key up to NeverStored was missing. FileOS is
  // processed after the check, so a file without it is still accepted. ProgramVersion is written
  // but never read back.
  const int32_t missingAtStart = ID_NotFound_TextFile;
  ProcessString_TextFile("CONFIGURATION", h.programName);
  if (ToDisk_TextFile) {
    char version[40];
    Assign_Strings(version, Context_SetupProcs.textVersion);
    ProcessString_TextFile("ProgramVersion", version);
  }
  ProcessInt32_TextFile("FileVersion", h.FileVersion);
  ProcessInt32_TextFile("NextMBBufferSize", h.NextMBBufferSize);
  ProcessBool_TextFile("IsLittleEndian", h.IsLittleEndian);
  ProcessBool_TextFile("NeverStored", h.NeverStored);
  const bool complete = ID_NotFound_TextFile == missingAtStart;
  ProcessByte_TextFile("FileOS", h.FileOS);
  return ErrorNumber_TextFile == 0 && complete;
}

// Process_26 starts from the record's values, so a save writes the current header.
static SetupHeader FromRecord_4() {
  const SettingsRecord& s = Settings_Setup;
  SetupHeader h{};
  std::memcpy(h.programName, s.ProgramName, sizeof h.programName);
  h.FileVersion = s.FileVersion;
  h.NextMBBufferSize = s.NextMBBufferSize;
  h.IsLittleEndian = s.IsLittleEndian;
  h.NeverStored = s.NeverStored;
  h.FileOS = s.FileOS;
  return h;
}

static void ToRecord_5(const SetupHeader& h) {
  SettingsRecord& s = Settings_Setup;
  std::memcpy(s.ProgramName, h.programName, sizeof s.ProgramName);
  s.FileVersion = h.FileVersion;
  s.NextMBBufferSize = h.NextMBBufferSize;
  s.IsLittleEndian = h.IsLittleEndian;
  s.NeverStored = h.NeverStored;
  s.FileOS = h.FileOS;
}

static bool LoadHeader_27(TextImage_TextFile& file, SetupHeader& header) {
  InitVariables_TextFile(file, false);
  header = SetupHeader{};
  return ProcessHeader_23(header);
}

bool ReadHeader_31(StrRef path, TextImage_TextFile& file, SetupHeader& header, bool withAlerts) {
  header = SetupHeader{};
  // A file of fewer than 28 bytes cannot hold a header and is refused with file error code -39.
  if (file.bytes.size() < 28) {
    if (withAlerts) FailedAlert_29(StrRef("Error reading Configuration Header"), true, -39);
    return false;
  }
  // A text file carries "CONFIGURATION" within its first 16 bytes. Otherwise those 16 bytes are
  // taken as the program name of the binary form. A binary file with the right name gets the
  // conversion message, and any other name is rejected as no configuration file.
  const bool text = std::string_view(file.bytes.data(), 16).find("CONFIGURATION") != std::string_view::npos;
  char name[16];
  if (text) {
    if (!LoadHeader_27(file, header)) {
      if (withAlerts) ErrorAlert_30("Error loading Configuration:");
      return false;
    }
    std::memcpy(name, header.programName, sizeof name);
  } else {
    std::memcpy(name, file.bytes.data(), sizeof name);
  }
  char expected[16];
  Assign_Strings(expected, Context_SetupProcs.programName);
  if (Equal_Strings(name, expected)) {
    if (text) return true;
    if (withAlerts) {
      FailedAlert_29("This is an old binary Configuration file. It can be converted with version 2x40!", false, 0);
    }
    return false;
  }
  if (withAlerts) {
    char fileName[256];
    ExtractNameFromPath_IOBase(path, fileName);
    char message[400] = "File \"";
    Concat_Strings(message, fileName);
    Concat_Strings(message, "\" is not a correct Configuration file!");
    FailedAlert_29(StrRef(message), false, 0);
  }
  return false;
}

// --- the pass --------------------------------------------------------------

bool VerifyCRC_25(int32_t stored, uint32_t computed, bool fileIsLittleEndian) {
  // Outside GLP mode, a stored 0 or a file written with the other byte order is accepted without a
  // match. For example, stored 0 against a computed 12345 passes unless GLP mode is on, where only
  // an exact match passes.
  if (static_cast<uint32_t>(stored) == computed) return true;
  if (!Context_SetupProcs.glp && (stored == 0 || fileIsLittleEndian != kLittleEndian_3)) return true;
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "CRC error in Configuration file.");
  return false;
}

bool Process_26(TextImage_TextFile& file, bool toDisk) {
  InitVariables_TextFile(file, toDisk);
  file.lineEndMode = static_cast<uint8_t>(LineEndMode_IOBase);
  SetupHeader header = FromRecord_4();
  const bool headerRead = ProcessHeader_23(header);
  // Reading copies the header into the record even when the header is incomplete, before the
  // failure is returned.
  if (!toDisk) ToRecord_5(header);
  if (!headerRead) return false;

  if (!ProcessMain_24(toDisk)) return false;
  for (SectionProc_SetupFile section : Sections_2) {
    if (!section(toDisk)) return false;
  }
  ProcessBinhex_TextFile("GLPParams", Settings_Setup.GLPParams, sizeof Settings_Setup.GLPParams);
  if (ErrorNumber_TextFile != 0) return false;

  // Outside GLP mode, the tell-tale file makes a save write CRC 0. VerifyCRC_25 accepts that value
  // on a later read unless GLP mode is on.
  if (toDisk && !Context_SetupProcs.glp && Exists_TellTaleFile("StoreDef.On")) {
    Settings_Setup.StoredCRC = 0;
    BeginLine_TextFile("CRC");
    Append_TextFile("0");
    WriteLine_TextFile();
    return ErrorNumber_TextFile == 0;
  }
  uint32_t computed = 0;
  // In both directions this yields the stored value and the checksum computed over the pass.
  if (!ProcessCRC_TextFile(Settings_Setup.StoredCRC, computed)) return false;
  if (toDisk) return true;
  return VerifyCRC_25(Settings_Setup.StoredCRC, computed, Settings_Setup.IsLittleEndian);
}

bool Read_SetupFile(StrRef path, TextImage_TextFile& file, bool& defaultsLoaded) {
  defaultsLoaded = false;
  SetupHeader header{};
  if (!ReadHeader_31(path, file, header, true)) return false;
  // The header has already been parsed, so the pass starts again from byte 0.
  file.position = 0;
  // With keepHardware false, the hardware fields are reset too, so the file's values or the
  // defaults replace them all.
  InitSettings_SetupProcs(false);
  defaultsLoaded = true;
  if (!Process_26(file, false)) {
    ErrorAlert_30("Error loading Configuration:");
    return false;
  }
  // Missing keys kept their defaults. In GLP mode any missing key fails the load. Otherwise the
  // count is reported, for example "Configuration file successfully loaded, 3 new parameter(s)
  // added."
  if (ID_NotFound_TextFile > 0) {
    if (Context_SetupProcs.glp) {
      ErrorAlert_30("Error loading Configuration:");
      return false;
    }
    char line[120] = "Configuration file successfully loaded, ";
    Integer_Decode(ID_NotFound_TextFile, line, 0);
    Concat_Strings(line, " new parameter(s) added.");
    WriteNotebookLine_TextFile(line);
  }
  return true;
}

bool Save_SetupFile(TextImage_TextFile& file) {
  const bool saved = Process_26(file, true);
  if (!saved) ErrorAlert_30("Error saving Configuration:");
  return saved;
}

static bool ProcessBatchPath_28(TextImage_TextFile& file, const SetupHeader& header) {
  // InitVariables_TextFile resets the position, so it is saved here and restored so that reading
  // continues after the header.
  const std::size_t afterHeader = file.position;
  InitVariables_TextFile(file, false);
  file.position = afterHeader;
  SettingsRecord& s = Settings_Setup;
  // The path form converts separators by the FileOS of the file being read.
  const int8_t fileOS = s.FileOS;
  s.FileOS = header.FileOS;
  ProcessByte_TextFile("BatchCommKind", s.BatchCommKind);
  ProcessBool_TextFile("BatchCommNoWrite", s.BatchCommNoWrite);
  ProcessBool_TextFile("BatchCommSync", s.BatchCommSync);
  ProcessBool_TextFile("BatchCommPolling", s.BatchCommPolling);
  ProcessPath_10("BatchCommPath", s.BatchCommPath);
  s.FileOS = fileOS;
  const int32_t missing = ID_NotFound_TextFile;
  int32_t stored = 0;
  uint32_t computed = 0;
  if (!ProcessCRC_TextFile(stored, computed)) return false;
  if (!VerifyCRC_25(stored, computed, header.IsLittleEndian)) return false;
  // The result is true only with no error, all five keys present and a nonzero BatchCommKind.
  return ErrorNumber_TextFile == 0 && missing == 0 && s.BatchCommKind != 0;
}

bool ReadBatchPath_SetupFile(StrRef path) {
  TextImage_TextFile file;
  // This reads into a private image and checks the header without alerts, so a failure is only the
  // false result.
  if (LoadImage_SetupFile(path, file) != 0) return false;
  SetupHeader header{};
  if (!ReadHeader_31(path, file, header, false)) return false;
  return ProcessBatchPath_28(file, header);
}
