/*
 * Loads and saves the scale and C-fast files of the amplifier, or hands the work to the EEPROM
 * routines when the EEPROM is the read or write target. Each file is a single-block header
 * followed by a data block: a scale block is checked for size, serial number and board letter,
 * then decoded into a side copy that replaces the record only on success, while a C-fast block is
 * a list of floats. DoLoadScaleFiles_49 tries a fixed series of scale file names built from the
 * directory, serial number, Vref option and board or selector extension, then derives the C-fast
 * name from the name that was found. Failures are reported as codes in Error_Y5Error, which
 * ConflictError_Y5Init turns into text, and every load and save passes through the one shared
 * fileBuffer.
 */
#include "y5/Y5ScaleFiles.h"

#include "y5/ByteFields.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/SingleBlockFile.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

// The last scale and C-fast names tried or loaded; saving writes to these names, and the directory
// of the scale name is where the search first looks.
char ScaleFileName_Y5Init[256] = {};
char CFastFileName_Y5Init[256] = {};
char ScaleSearch_Y5ScaleFiles[16] = "SC*.YM?";
char CFastSearch_Y5ScaleFiles[16] = "CF*.YM?";

namespace {

constexpr int32_t kHeader = kHeaderSize_SingleBlockFile;
// Written scale blocks are 2048 bytes, of which the image fills 1436 and the rest stays zero; 1370
// and 1322 are also accepted on reading.
constexpr int32_t kScaleData = 2048;
// 2307 four-byte floats, 9228 bytes.
constexpr int32_t kCFastData = kCFastValues_Y5Scale * 4;

// Shared by every load and save here, so a load overwrites whatever the last save left;
// LoadFile_Ymp5Init refuses files larger than it.
uint8_t fileBuffer[kFileBufferSize_Y5Init];

// Maps the header check's results to the codes ConflictError_Y5Init prints: 1 block too small
// (15), 2 length mismatch (16), 3 wrong file ID (17), 4 CRC (30), 5 too old (31); anything else
// becomes 33, printed as unexpected.
uint8_t HeaderError(int32_t result) {
  switch (result) {
    case 1: return 15;
    case 2: return 16;
    case 3: return 17;
    case 4: return 30;
    case 5: return 31;
    default: return 33;
  }
}

// The directory part of a name: up to and including its last "/", ":" or
// backslash.
std::string DirectoryOf(const char* name) {
  // "dir/SCALE.YMP" gives "dir/", and a bare "SCALE.YMP" gives an empty directory.
  const std::string s(name);
  const std::size_t at = s.find_last_of("/:\\");
  return at == std::string::npos ? std::string() : s.substr(0, at + 1);
}

std::string Extension() {
  std::string ext = ".YMP";
  // With two or more boards and no emulation, board n > 0 gets ".YM" followed by n + 1, so board 1
  // gives ".YM2" and board 0 keeps ".YMP". When the two racks have different serial numbers the
  // board index goes through GetBoardToSet_Y5Panel first.
  if (GetActiveY5Boards_Y5Panel() >= 2 && !EmulateYmp5N_Y5Base) {
    const int32_t board = State_Y5Types.ActiveBoard;
    const bool racksDiffer = SecondRackBoards_Y5Base > 0 &&
                             std::strcmp(SerialNumber1_Y5Base, SerialNumber2_Y5Base) != 0;
    const int32_t n = racksDiffer ? GetBoardToSet_Y5Panel(board) : board;
    if (n > 0) ext = ".YM" + std::to_string(n + 1);
  }
  // A selector position above 1 is appended, so position 3 turns ".YM2" into ".YM2_3".
  if (State_Y5Types.SelectorPosition > 1) ext += "_" + std::to_string(State_Y5Types.SelectorPosition);
  return ext;
}

// With a serial number the short form keeps the first two letters of base ("SCALE" becomes "SC" +
// serial), the long form adds a dash ("SCALE-" + serial); without one, base stands alone. Only
// scale names get "_Ext" when Vref x2 is on or forced, placed before the extension.
std::string SerializedName(const std::string& directory, const char* base, bool shortForm, bool scale) {
  std::string name = directory;
  if (SerialNumber_Y5Base[0] != 0) {
    name += shortForm ? std::string(base, 2) : std::string(base) + "-";
    name += SerialNumber_Y5Base;
  } else {
    name += base;
  }
  if (scale && (State_Y5Types.VrefX2 || ForceVrefX2_Y5Base)) name += "_Ext";
  return name + Extension();
}

// Checks only the shape: at least seven characters with dashes at positions 2 and 6.
bool ValidDate(const char* date) {
  return std::strlen(date) >= 7 && date[2] == '-' && date[6] == '-';
}

// The single-block header of a scale or C-fast file; FALSE with the
// driver's error code when the file is short or its header is not ours.
bool ReadHeader(const uint8_t* file, int32_t fileLength, const char* name, char (&date)[32], int32_t& headerSize,
                int32_t& dataSize, bool& swapped) {
  // A missing or too short file gets the same code 16 as a length mismatch.
  if (file == nullptr || fileLength < kHeader) {
    Error_Y5Error = 16;
    return false;
  }
  uint16_t callerValue = 0;
  const int32_t header = CheckHeader_SingleBlockFile(file, fileLength, StrRef::FromC(name), date, headerSize,
                                                     dataSize, callerValue, swapped);
  if (header != 0) {
    Error_Y5Error = HeaderError(header);
    return false;
  }
  return true;
}

}  // namespace

bool FileToScale_Y5ScaleFiles(const uint8_t* file, int32_t fileLength, Y5Scale& record, StrRef expectedSerial,
                              char expectedLetter, StrVar fileSerial, char& fileLetter) {
  // Outputs are cleared first so a caller sees no stale serial or letter when the header check
  // fails.
  Clear_Strings(fileSerial);
  fileLetter = 0;
  char date[32] = {};
  int32_t headerSize = 0, dataSize = 0;
  bool swapped = false;
  if (!ReadHeader(file, fileLength, "YMP5-Scale", date, headerSize, dataSize, swapped)) return false;
  if (dataSize != kScaleData && dataSize != 1370 && dataSize != 1322) {
    Error_Y5Error = 16;
    return false;
  }
  const uint8_t* data = file + headerSize;
  ByteFields f{const_cast<uint8_t*>(data), dataSize, swapped};
  // Letter and serial are taken from the block at the image's BoardVersion and SerialNumber
  // offsets, before decoding, so a file for another amplifier is refused without touching the
  // record.
  fileLetter = static_cast<char>(f.Get<uint8_t>(1330));
  char serial[7] = {};
  f.GetText(1332, serial, 6);
  Assign_Strings(fileSerial, StrRef::FromC(serial));
  // No serial expected means no check; otherwise a file with a serial must match it (code 9), and
  // a file without one must match the board letter (code 10).
  if (expectedSerial.length() > 0) {
    if (serial[0] != 0 && !Equal_Strings(StrRef::FromC(serial), expectedSerial)) {
      Error_Y5Error = 9;
      return false;
    }
    if (serial[0] == 0 && fileLetter != expectedLetter) {
      Error_Y5Error = 10;
      return false;
    }
  }
  // Read aside: a refused or damaged file never leaves a cleared record.
  Y5Scale read;
  // At most 1436 bytes are decoded, so the zero padding of a 2048-byte block is ignored; the date
  // comes from the header, not the image, hence withDate false.
  ReadScaleImage_Y5ScaleFiles(data, dataSize < kImageSize_Y5Scale ? dataSize : kImageSize_Y5Scale, swapped, true,
                              false, read);
  for (double& g : read.ExternalGainFactors) {
    if (g == 0) g = 1.0;
  }
  // Only a date that passes the shape check is kept, cut to 15 characters so the 16-byte field
  // stays terminated.
  std::memset(read.CalibDate, 0, sizeof read.CalibDate);
  if (ValidDate(date)) std::memcpy(read.CalibDate, date, std::min<std::size_t>(std::strlen(date), 15));
  record = read;
  return true;
}

void ScaleToFile_Y5ScaleFiles(Y5Scale& record, uint8_t* buffer, int32_t& length) {
  // The connected amplifier's serial number is written into the caller's record, which is why the
  // record is not const.
  SetSerialNumber_Y5Scale(record, SerialNumber_Y5Base);
  // The whole file area is zeroed so header space and the bytes from 1436 to 2048 carry no
  // leftovers; buffer must hold kScaleFileSize_Y5ScaleFiles bytes.
  std::memset(buffer, 0, kScaleFileSize_Y5ScaleFiles);
  WriteScaleImage_Y5ScaleFiles(record, false, buffer + kHeader);
  // The header is built once the data is in place and declares the 2048-byte block size that
  // FileToScale_Y5ScaleFiles accepts.
  MakeHeader_SingleBlockFile(StrRef("YMP5-Scale"), buffer, kScaleData, kScaleFileSize_Y5ScaleFiles, 0);
  length = kScaleFileSize_Y5ScaleFiles;
}

bool FileToCFast_Y5ScaleFiles(const uint8_t* file, int32_t fileLength, Y5CFastTable& table) {
  char date[32] = {};
  int32_t headerSize = 0, dataSize = 0;
  bool swapped = false;
  if (!ReadHeader(file, fileLength, "YMP5-CFast", date, headerSize, dataSize, swapped)) return false;
  // Only blocks longer than the table are refused; any shorter size passes.
  if (dataSize > kCFastData) {
    Error_Y5Error = 16;
    return false;
  }
  // Values beyond a shorter data block read as zero.
  ByteFields f{const_cast<uint8_t*>(file + headerSize), dataSize, swapped};
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) table[i] = f.Get<float>(4 * i);
  return true;
}

void CFastToFile_Y5ScaleFiles(const Y5CFastTable& table, uint8_t* buffer, int32_t& length) {
  std::memset(buffer, 0, kCFastFileSize_Y5ScaleFiles);
  // The table goes out raw in native order; reading converts according to the header's swapped
  // flag.
  std::memcpy(buffer + kHeader, table, kCFastData);
  MakeHeader_SingleBlockFile(StrRef("YMP5-CFast"), buffer, kCFastData, kCFastFileSize_Y5ScaleFiles, 0);
  length = kCFastFileSize_Y5ScaleFiles;
}

void ConflictError_Y5Init(StrRef kind, StrRef fileSerial, char fileLetter, StrVar message) {
  const std::string k(kind.view());
  std::string m;
  // Codes 9 and 10 quote the file's serial number or letter beside the connected amplifier's; the
  // others describe the header failures mapped by HeaderError.
  switch (Error_Y5Error) {
    case 9:
      m = "The Serial No (" + std::string(fileSerial.view()) + ") in this " + k + " file does not match the connected YMP5 (" +
          SerialNumber_Y5Base + ")!";
      break;
    case 10:
      m = "The board version (" + std::string(1, fileLetter) + ") in this " + k +
          " file does not match the connected YMP5 (" + std::string(1, BoardVersion_Y5Base) + ")!";
      break;
    case 15: m = "Code error (block too small)."; break;
    case 16: m = "This is not a " + k + " file (file length mismatch)."; break;
    case 17: m = "This is not a " + k + " file (wrong file ID)."; break;
    case 30: m = "CRC value of " + k + " file is incorrect."; break;
    case 31: m = "date of " + k + " file is too old."; break;
    case 0: m = "Error not defined (\"no error\"."; break;
    default: m = "Unexpected error: " + std::to_string(Error_Y5Error) + " (" + k + ")."; break;
  }
  Assign_Strings(message, StrRef(m));
}

bool CheckScaleFile_Y5Init(const uint8_t* buffer, int32_t length, StrVar fileSerial, char& fileLetter) {
  // Record and panel state go to defaults before the file is decoded straight into the global
  // record; a refused file leaves those defaults in place, and LoadTheState_Y5Panel runs either
  // way.
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
  Initialized_Y5Base = true;
  const bool ok = FileToScale_Y5ScaleFiles(buffer, length, Scale_Y5Scale, StrRef::FromC(SerialNumber_Y5Base),
                                           BoardVersion_Y5Base, fileSerial, fileLetter);
  LoadTheState_Y5Panel();
  if (ok) {
    // A non-empty connected serial number replaces the one the file held.
    if (SerialNumber_Y5Base[0] != 0) SetSerialNumber_Y5Scale(Scale_Y5Scale, SerialNumber_Y5Base);
    ScaleFileLoaded_Y5Init = true;
  }
  return ok;
}

bool CheckCFastFile_Y5Init(const uint8_t* buffer, int32_t length) {
  // Decoded into a local table so a bad file leaves the current table unchanged; the loaded flag
  // follows the outcome of the latest attempt.
  Y5CFastTable read = {};
  const bool ok = FileToCFast_Y5ScaleFiles(buffer, length, read);
  if (ok) std::memcpy(CFastTable_Y5Auto, read, sizeof read);
  CFastFileLoaded_Y5Init = ok;
  return ok;
}

void DefaultScaleName_Y5Init(StrVar name, bool shortForm) {
  const std::string n = SerializedName(DirectoryOf(ScaleFileName_Y5Init), "SCALE", shortForm, true);
  Assign_Strings(name, StrRef(n));
}

// "dir/SCALE-X_Ext.YM2" becomes "dir/CFAST-X" plus the current Extension(), since "_Ext" is
// searched without regard to case and everything from it on is replaced. A name starting "SC" but
// not "SCALE" gets "CF" instead, and without "_Ext" the scale file's extension is kept. Names not
// starting with "SC" get a freshly built C-fast name in directory.
void DefaultCFastName_Y5Init(StrRef scaleName, StrVar name, bool shortForm) {
  const std::string scale(scaleName.view());
  const std::string directory = DirectoryOf(scale.c_str());
  std::string file = scale.substr(directory.size());
  if (file.size() < 2 || file.compare(0, 2, "SC") != 0) {
    Assign_Strings(name, StrRef(SerializedName(directory, "CFAST", shortForm, false)));
    return;
  }
  if (file.compare(0, 5, "SCALE") == 0) file.replace(0, 5, "CFAST"); else file.replace(0, 2, "CF");
  std::string upper = file;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t ext = upper.find("_EXT");
  if (ext != std::string::npos) file = file.substr(0, ext) + Extension();
  Assign_Strings(name, StrRef(directory + file));
}

// Returns 0 with the byte count in length, 3 when the file is missing or unreadable, 16 when it is
// larger than the buffer; length stays 0 on any failure.
int32_t LoadFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length) {
  length = 0;
  int64_t size = 0;
  if (!Lookup_IOFiles(name, size)) return 3;
  if (size > kFileBufferSize_Y5Init) {
    WriteAlertLine_TermIO(StrRef("This is not a SCALE file (file too long): " + std::string(name.view())));
    return 16;
  }
  // count goes in as the buffer capacity, and its value afterwards is taken as the file length.
  int32_t count = kFileBufferSize_Y5Init;
  if (!LoadFile_IOBytes(name, nullptr, count, data)) return 3;
  length = count;
  return 0;
}

int32_t LoadScaleFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length, bool ask) {
  char chosen[256];
  Assign_Strings(chosen, name);
  // The file selector may replace the chosen name; a cancelled selection counts as not found (3).
  if (ask) {
    std::string prompt = "Find \"" + std::string(StrRef::FromC(chosen).view()) + "\" to load:";
    if (!Select_FileSelect(chosen, StrRef::FromC(ScaleSearch_Y5ScaleFiles), kOpen_FileSelect, StrRef(prompt))) {
      return 3;
    }
  }
  return LoadFile_Ymp5Init(StrRef::FromC(chosen), data, length);
}

// The flag that lets the scale loader ask is ignored here.
int32_t LoadCFastFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length, bool) {
  return LoadFile_Ymp5Init(name, data, length);
}

namespace {

// One attempt at the scale file: 3 when the loader found nothing.
int32_t ScaleAttempt(const std::string& directory, bool shortForm, bool ask, FileLoader_Y5Init loader,
                     StrVar message, bool& messageSet) {
  // Each attempt stores its name in ScaleFileName_Y5Init, so the last name tried stays there.
  // Returns 0 on success, 3 when the loader fails, 29 for an empty load, or the code the check
  // left in Error_Y5Error.
  const std::string n = SerializedName(directory, "SCALE", shortForm, true);
  Assign_Strings(ScaleFileName_Y5Init, StrRef(n));
  int32_t length = 0;
  if (loader(StrRef::FromC(ScaleFileName_Y5Init), fileBuffer, length, ask) != 0) return 3;
  if (length <= 0) {
    Assign_Strings(message, StrRef("fatal error in user function"));
    messageSet = true;
    return 29;
  }
  char serial[8] = {};
  char letter = 0;
  if (CheckScaleFile_Y5Init(fileBuffer, length, serial, letter)) return 0;
  ConflictError_Y5Init(StrRef("SCALE"), StrRef::FromC(serial), letter, message);
  messageSet = true;
  return Error_Y5Error;
}

}  // namespace

void DoLoadScaleFiles_49(StrVar message, int32_t& firstError, int32_t& lastError, FileLoader_Y5Init scaleLoader,
                         FileLoader_Y5Init cfastLoader) {
  // When the EEPROM is the read target, both tables come from it and only a failure (3) is
  // reported; no file is searched.
  if (IsReadTarget_Y5EEPROM()) {
    char text[256] = {};
    const bool scale = ReadScale_Y5EEPROM(text);
    const bool cfast = ReadCFast_Y5EEPROM(text);
    if (!scale || !cfast) lastError = 3;
    return;
  }
  if (scaleLoader == nullptr) {
    Assign_Strings(message, StrRef("fatal error (LoadScaleProc=NIL)"));
    lastError = 29;
    if (firstError == 0) firstError = 29;
    return;
  }
  // firstError keeps the first nonzero code across calls, lastError the code of this call.
  bool messageSet = false;
  int32_t result = 3;
  bool usedShort = false;
  struct Attempt {
    bool inFolder, shortForm, ask;
  };
  const bool haveName = ScaleFileName_Y5Init[0] != 0;
  const std::string folder = DirectoryOf(ScaleFileName_Y5Init);
  // Tried in order: long and short name in the folder of the last scale name, long and short name
  // with no directory, then the long name through the file selector. Folder attempts are skipped
  // when no name is known, and the search stops at the first result other than 3, so a found but
  // refused file ends it.
  const Attempt attempts[] = {{true, false, false}, {true, true, false}, {false, false, false},
                              {false, true, false}, {false, false, true}};
  for (const Attempt& a : attempts) {
    if (a.inFolder && !haveName) continue;
    result = ScaleAttempt(a.inFolder ? folder : std::string(), a.shortForm, a.ask, scaleLoader, message, messageSet);
    usedShort = a.shortForm;
    if (result != 3) break;
  }
  if (result == 3) {
    if (firstError == 0) firstError = 3;
    if (!messageSet) Assign_Strings(message, StrRef("No SCALE file loaded."));
    lastError = 3;
    return;
  }
  if (result != 0) {
    if (firstError == 0) firstError = result;
    lastError = result;
    return;
  }
  std::memcpy(State_Y5Types.CalibDate, Scale_Y5Scale.CalibDate, sizeof State_Y5Types.CalibDate);
  Clear_Strings(CFastFileName_Y5Init);
  // The C-fast name follows the short or long form of the scale name that was found.
  DefaultCFastName_Y5Init(StrRef::FromC(ScaleFileName_Y5Init), CFastFileName_Y5Init, usedShort);
  if (cfastLoader == nullptr) {
    Assign_Strings(message, StrRef("fatal error (LoadCFastProc=NIL)"));
    lastError = 29;
    if (firstError == 0) firstError = 29;
    return;
  }
  int32_t length = 0;
  // A C-fast failure gives code 4; its message is set only when no earlier error exists, so an
  // earlier message is kept.
  if (cfastLoader(StrRef::FromC(CFastFileName_Y5Init), fileBuffer, length, false) != 0 ||
      !CheckCFastFile_Y5Init(fileBuffer, length)) {
    if (firstError == 0) {
      firstError = 4;
      Assign_Strings(message, StrRef("No CFAST file loaded."));
    }
    lastError = 4;
    return;
  }
  lastError = 0;
}

bool LoadScaleFile_Ymp5Files() {
  // Loads from the default name built from the last scale name's directory, discarding the unread
  // flag.
  char name[256] = {};
  DefaultScaleName_Y5Init(name, false);
  bool unread = false;
  return LoadScaleFileFrom_Ymp5Files(StrRef::FromC(name), unread);
}

bool LoadScaleFileFrom_Ymp5Files(StrRef name, bool& unread) {
  unread = false;
  Assign_Strings(ScaleFileName_Y5Init, name);
  char message[256] = {};
  // Snapshot put back if the EEPROM read fails and used as the base for decoding a file.
  const Y5Scale previous = Scale_Y5Scale;
  if (IsReadTarget_Y5EEPROM()) {
    if (!ReadScale_Y5EEPROM(message)) {
      Scale_Y5Scale = previous;
      Beep_Alert();
      OK_Alert(StrRef::FromC(message));
      return false;
    }
  } else {
    int32_t length = 0;
    if (LoadFile_Ymp5Init(name, fileBuffer, length) != 0) {
      // unread tells the caller the file could not be loaded at all, as opposed to being loaded
      // and refused.
      unread = true;
      return false;
    }
    // Into a copy: the user's amplifier state and the calibration in use
    // stay as they are unless the whole file is good.
    Y5Scale read = previous;
    char fileSerial[32] = {};
    char fileLetter = 0;
    if (!FileToScale_Y5ScaleFiles(fileBuffer, length, read, StrRef::FromC(SerialNumber_Y5Base), BoardVersion_Y5Base,
                                  fileSerial, fileLetter)) {
      ConflictError_Y5Init("SCALE", StrRef::FromC(fileSerial), fileLetter, message);
      Beep_Alert();
      OK_Alert(StrRef(std::string(message) + LF_Alert));
      return false;
    }
    // As in CheckScaleFile_Y5Init, the connected serial number replaces the file's, cut to seven
    // characters.
    if (SerialNumber_Y5Base[0] != 0) {
      std::memset(read.SerialNumber, 0, sizeof read.SerialNumber);
      std::memcpy(read.SerialNumber, SerialNumber_Y5Base, std::min<std::size_t>(std::strlen(SerialNumber_Y5Base), 7));
    }
    Scale_Y5Scale = read;
    ScaleFileLoaded_Y5Init = true;
  }
  // On both paths the reference gain trim of the panel state follows the new record.
  State_Y5Types.RefGainTrim = Scale_Y5Scale.RefGainTrimDac;
  return true;
}

bool SaveScaleFile_Ymp5Files() {
  bool ok = true;
  const bool eeprom = IsWriteTarget_Y5EEPROM();
  if (eeprom) {
    char text[256] = {};
    ok = WriteScale_Y5EEPROM(text);
  }
  // The disk file is written when the EEPROM is not the target, or also when ScaleFromDisk_Y5Base
  // is set; in that case the disk result replaces the EEPROM result.
  if (!eeprom || ScaleFromDisk_Y5Base) {
    int32_t length = 0;
    ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, fileBuffer, length);
    ok = SaveFile_IOBytes(StrRef::FromC(ScaleFileName_Y5Init), nullptr, length, fileBuffer);
  }
  return ok;
}

bool SaveCFastFile_Ymp5Files() {
  bool ok = true;
  const bool eeprom = IsWriteTarget_Y5EEPROM();
  if (eeprom) {
    char text[256] = {};
    ok = WriteCFast_Y5EEPROM(text);
  }
  // Same choice of targets as for the scale file, using the last C-fast name.
  if (!eeprom || ScaleFromDisk_Y5Base) {
    int32_t length = 0;
    CFastToFile_Y5ScaleFiles(CFastTable_Y5Auto, fileBuffer, length);
    ok = SaveFile_IOBytes(StrRef::FromC(CFastFileName_Y5Init), nullptr, length, fileBuffer);
  }
  return ok;
}
