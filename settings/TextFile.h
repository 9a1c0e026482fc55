// The name-value text format every module keeps its settings in: one line per
// setting, a key, a blank and the value in a fixed text form per type. One
// sequence of Process calls both writes a file and reads it back; the
// direction is chosen when the pass starts. A key missing from a file leaves
// its variable alone, so new settings keep their defaults in older files.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>

// The file of a pass, held whole in memory: a read pass scans it (a missing
// key costs one extra sweep, not one file read per key), a write pass builds
// it so that the caller can put it on disk in one replacing store.
struct TextImage_TextFile {
  std::string bytes;
  std::size_t position = 0;
  // Line end of written lines: 1 CR LF, 2 LF, any other CR.
  uint8_t lineEndMode = 2;
};

struct RGBColor_TextFile {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGBColor_TextFile&) const = default;
};

inline constexpr int32_t kLineSize_TextFile = 10240;
inline constexpr int32_t kKeySize_TextFile = 128;

// --- the pass in progress (one at a time, main thread) ---------------------
extern TextImage_TextFile* FileHandlePtr_TextFile;
extern bool ToDisk_TextFile;
// 0 no error; -1 a format error; anything else a file result code.
extern int32_t ErrorNumber_TextFile;
extern char ErrorDescr_TextFile[128];
extern int32_t ID_NotFound_TextFile;
extern int32_t IndexBase_TextFile;
extern char Line_TextFile[kLineSize_TextFile];

// Where the notebook lines of the settings go ("not found" lines of a read
// pass, switch-file notices); the default is the console output. A
// highlighted line also beeps.
using NotebookLineProc_TextFile = void (*)(StrRef line, bool highlighted);
void InstallNotebook_TextFile(NotebookLineProc_TextFile proc);
void WriteNotebookLine_TextFile(StrRef line, bool highlighted = false);

// --- life cycle of a pass --------------------------------------------------
// A write pass starts on an empty image; a read pass at its first line. The
// image of a read pass must not change until the pass has ended.
void InitVariables_TextFile(TextImage_TextFile& file, bool toDisk);

// --- building blocks -------------------------------------------------------
bool WriteLine_TextFile();
// Looks the key up from the line after the previous one, wrapping once. The
// key must be the whole first word of a line: "Osci" never takes the line of
// "OsciLeft". pos is the first value character.
bool FindLine_TextFile(StrRef key, int32_t& pos);
uint32_t ComputeCRC_TextFile(TextImage_TextFile& file);
// Checksum of one line's characters without its line end.
uint32_t LineCRC_TextFile(const char* chars, int32_t length);
bool ProcessCRC_TextFile(int32_t& stored, uint32_t& computed);
// Appends the key with index + IndexBase_TextFile to key.
void IndexedKey_TextFile(StrRef key, int32_t index, StrVar indexedKey);
// Starts Line_TextFile with the key and one blank.
void BeginLine_TextFile(StrRef key);
void Append_TextFile(StrRef text);

void NumberNotFound_TextFile(StrRef key);
void QuoteNotFound_TextFile(StrRef key);
void OutputOverflow_TextFile(StrRef key);
void InputOverflow_TextFile(StrRef key);
void EncodingError_TextFile(StrRef key);

// --- value forms -----------------------------------------------------------
void ProcessBool_TextFile(StrRef key, bool& value);
void ProcessCard_TextFile(StrRef key, uint32_t& value);
void ProcessCard32_TextFile(StrRef key, uint32_t& value);
void ProcessCard16_TextFile(StrRef key, uint16_t& value);
void ProcessInt_TextFile(StrRef key, int32_t& value);
void ProcessInt32_TextFile(StrRef key, int32_t& value);
void ProcessInt16_TextFile(StrRef key, int16_t& value);
void ProcessSet16_TextFile(StrRef key, uint16_t& value);
void ProcessOrdOfChar_TextFile(StrRef key, uint8_t& value);
void ProcessByte_TextFile(StrRef key, int8_t& value);
void ProcessChar_TextFile(StrRef key, char& value);
void ProcessLongReal_TextFile(StrRef key, double& value);
void ProcessString_TextFile(StrRef key, StrVar value);
void ProcessColor_TextFile(StrRef key, RGBColor_TextFile& value);
void ProcessBinhex_TextFile(StrRef key, void* block, int32_t count);
void ProcessByteArray_TextFile(StrRef key, void* array, int32_t count);

void ProcessIndexedBool_TextFile(StrRef key, bool& value, int32_t index);
void ProcessIndexedInt_TextFile(StrRef key, int32_t& value, int32_t index);
void ProcessIndexedInt32_TextFile(StrRef key, int32_t& value, int32_t index);
void ProcessIndexedInt16_TextFile(StrRef key, int16_t& value, int32_t index);
void ProcessIndexedSet16_TextFile(StrRef key, uint16_t& value, int32_t index);
void ProcessIndexedByte_TextFile(StrRef key, int8_t& value, int32_t index);
void ProcessIndexedLongReal_TextFile(StrRef key, double& value, int32_t index);
void ProcessIndexedString_TextFile(StrRef key, StrVar value, int32_t index);
void ProcessIndexedColor_TextFile(StrRef key, RGBColor_TextFile& value, int32_t index);
