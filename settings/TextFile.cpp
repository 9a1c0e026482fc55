#include "settings/TextFile.h"

#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "numerics/VectorInt.h"

#include <algorithm>
#include <cstring>
#include <vector>

TextImage_TextFile* FileHandlePtr_TextFile = nullptr;
bool ToDisk_TextFile = false;
int32_t ErrorNumber_TextFile = 0;
char ErrorDescr_TextFile[128] = {};
int32_t ID_NotFound_TextFile = 0;
int32_t IndexBase_TextFile = 0;
char Line_TextFile[kLineSize_TextFile] = {};

static void Console_1(StrRef line, bool highlighted) {
  if (highlighted) {
    WriteAlertLine_TermIO(line);
  } else {
    WriteLine_TermIO(line);
  }
}
static NotebookLineProc_TextFile Notebook_2 = Console_1;

// The checksum rereads the file; it must not disturb the line a caller holds.
static char CrcLine_3[kLineSize_TextFile];

// The first words of the pass's lines, hashed and sorted, made when the first
// key turns out to be missing. A key whose word is not among them is known
// to be missing at once; without them every missing key costs a sweep over
// the whole file, which a damaged file of many lines turns into a long wait.
static std::vector<uint64_t> Words_14;
static const TextImage_TextFile* WordsOf_15 = nullptr;

void InstallNotebook_TextFile(NotebookLineProc_TextFile proc) { Notebook_2 = proc ? proc : Console_1; }

void WriteNotebookLine_TextFile(StrRef line, bool highlighted) { Notebook_2(line, highlighted); }

void InitVariables_TextFile(TextImage_TextFile& file, bool toDisk) {
  FileHandlePtr_TextFile = &file;
  ToDisk_TextFile = toDisk;
  ID_NotFound_TextFile = 0;
  ErrorNumber_TextFile = 0;
  IndexBase_TextFile = 0;
  Line_TextFile[0] = '\0';
  if (toDisk) file.bytes.clear();
  file.position = 0;
  std::vector<uint64_t>().swap(Words_14);
  WordsOf_15 = nullptr;
}

// One line from the image: CR, LF, CR LF and NUL end it; a line longer than
// the buffer comes back in pieces. FALSE at the end of the image.
static bool ReadLine_4(TextImage_TextFile& file, char* line, int32_t& length) {
  length = 0;
  const std::size_t size = file.bytes.size();
  std::size_t p = file.position;
  if (p >= size) return false;
  const char* bytes = file.bytes.data();
  while (p < size && length < kLineSize_TextFile - 1) {
    const char c = bytes[p];
    if (c == '\r' || c == '\n' || c == '\0') break;
    line[length++] = c;
    ++p;
  }
  if (p < size) {
    if (bytes[p] == '\r') {
      ++p;
      if (p < size && bytes[p] == '\n') ++p;
    } else if (bytes[p] == '\n' || bytes[p] == '\0') {
      ++p;
    }
  }
  line[length] = '\0';
  file.position = p;
  return true;
}

static void SetError_5(StrRef key, const char* text) {
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, StrRef::FromC(text));
}

void NumberNotFound_TextFile(StrRef key) { SetError_5(key, "\": number not found."); }
void QuoteNotFound_TextFile(StrRef key) { SetError_5(key, "\": starting quotes not found."); }
void OutputOverflow_TextFile(StrRef key) { SetError_5(key, "\": output buffer overflow."); }
void InputOverflow_TextFile(StrRef key) { SetError_5(key, "\": input buffer overflow."); }
void EncodingError_TextFile(StrRef key) { SetError_5(key, "\": encoding error."); }

void BeginLine_TextFile(StrRef key) {
  Assign_Strings(Line_TextFile, key);
  Concat_Strings(Line_TextFile, " ");
}

void Append_TextFile(StrRef text) { Concat_Strings(Line_TextFile, text); }

bool WriteLine_TextFile() {
  TextImage_TextFile* file = FileHandlePtr_TextFile;
  if (file == nullptr) {
    ErrorNumber_TextFile = -38;
    Assign_Strings(ErrorDescr_TextFile, "file not open");
    return false;
  }
  file->bytes.append(Line_TextFile, static_cast<std::size_t>(Length_Strings(Line_TextFile)));
  switch (file->lineEndMode) {
    case 1: file->bytes.append("\r\n"); break;
    case 2: file->bytes.push_back('\n'); break;
    default: file->bytes.push_back('\r'); break;
  }
  return true;
}

static uint64_t WordHash_16(const char* chars, int32_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (int32_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint8_t>(chars[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

static bool IsBlank_17(char c) { return c == ' ' || c == '\t'; }

// Reads the lines exactly as a lookup does, so that a word is listed
// precisely when some lookup could find it.
static void MakeWords_18(TextImage_TextFile& file) {
  std::vector<uint64_t>().swap(Words_14);
  const std::size_t saved = file.position;
  file.position = 0;
  int32_t length = 0;
  while (ReadLine_4(file, CrcLine_3, length)) {
    int32_t i = 0;
    while (i < length && IsBlank_17(CrcLine_3[i])) ++i;
    int32_t j = i;
    while (j < length && !IsBlank_17(CrcLine_3[j])) ++j;
    if (j > i) Words_14.push_back(WordHash_16(CrcLine_3 + i, j - i));
  }
  file.position = saved;
  std::sort(Words_14.begin(), Words_14.end());
  Words_14.erase(std::unique(Words_14.begin(), Words_14.end()), Words_14.end());
  WordsOf_15 = &file;
}

// A key holding a blank or tab can never be a whole first word, but it is
// left to the sweep so that its result stays exactly the sweep's.
static bool KnownMissing_19(const TextImage_TextFile& file, StrRef key, int32_t keyLength) {
  if (WordsOf_15 != &file) return false;
  for (int32_t i = 0; i < keyLength; ++i) {
    if (IsBlank_17(key[i])) return false;
  }
  return !std::binary_search(Words_14.begin(), Words_14.end(), WordHash_16(key.chars, keyLength));
}

bool FindLine_TextFile(StrRef key, int32_t& pos) {
  pos = 0;
  TextImage_TextFile* file = FileHandlePtr_TextFile;
  if (file == nullptr) {
    ErrorNumber_TextFile = -38;
    Assign_Strings(ErrorDescr_TextFile, "file not open");
    return false;
  }
  const int32_t keyLength = key.length();
  const bool knownMissing = KnownMissing_19(*file, key, keyLength);
  if (knownMissing) file->position = file->bytes.size();
  bool wrapped = knownMissing;
  for (;;) {
    int32_t length = 0;
    if (!ReadLine_4(*file, Line_TextFile, length)) {
      if (!wrapped) {
        wrapped = true;
        file->position = 0;
        continue;
      }
      if (WordsOf_15 != file) MakeWords_18(*file);
      ++ID_NotFound_TextFile;
      Assign_Strings(ErrorDescr_TextFile, "\"");
      Concat_Strings(ErrorDescr_TextFile, key);
      Concat_Strings(ErrorDescr_TextFile, "\" not found.");
      Notebook_2(StrRef(ErrorDescr_TextFile), false);
      return false;
    }
    int32_t i = 0;
    while (i < length && (Line_TextFile[i] == ' ' || Line_TextFile[i] == '\t')) ++i;
    if (keyLength == 0 || length - i < keyLength) continue;
    if (std::memcmp(Line_TextFile + i, key.chars, static_cast<std::size_t>(keyLength)) != 0) continue;
    int32_t j = i + keyLength;
    if (j < length && Line_TextFile[j] != ' ' && Line_TextFile[j] != '\t') continue;
    // A tab after the key belongs to the key word, as it always did: such a
    // line holds no value.
    while (j < length && Line_TextFile[j] != ' ') ++j;
    while (j < length && Line_TextFile[j] == ' ') ++j;
    if (j >= length) {
      NumberNotFound_TextFile(key);
      return false;
    }
    pos = j;
    return true;
  }
}

uint32_t LineCRC_TextFile(const char* chars, int32_t length) {
  return static_cast<uint32_t>(Checksum32_VectorInt(chars, length));
}

uint32_t ComputeCRC_TextFile(TextImage_TextFile& file) {
  const std::size_t saved = file.position;
  file.position = 0;
  uint32_t sum = 0;
  int32_t length = 0;
  while (ReadLine_4(file, CrcLine_3, length)) {
    if (length < 1) continue;
    if (length >= 3 && std::memcmp(CrcLine_3, "CRC", 3) == 0) continue;
    sum += LineCRC_TextFile(CrcLine_3, length);
  }
  file.position = saved;
  return sum;
}

void IndexedKey_TextFile(StrRef key, int32_t index, StrVar indexedKey) {
  Assign_Strings(indexedKey, key);
  Integer_Decode(index + IndexBase_TextFile, indexedKey, 0);
}

// Steps over one separator, never over the end of the line, so that a short
// line can not lead a reader into what an earlier, longer line left behind.
static void SkipOne_6(int32_t& p) {
  if (p < kLineSize_TextFile - 1 && Line_TextFile[p] != '\0') ++p;
}

// A number cut short by a bad character still gives what was read unless
// that is zero, as the stored files have always been read.
template <typename T>
static bool ReadKept(bool (*next)(StrRef, int32_t&, T&), int32_t& p, T& value) {
  T x = 0;
  const bool ok = next(StrRef(Line_TextFile), p, x);
  if (ok || x != 0) value = x;
  return ok;
}

static bool ReadInt32_7(int32_t& p, int32_t& value) { return ReadKept(Int32_EncodeNext, p, value); }

static bool ReadCard32_8(int32_t& p, uint32_t& value) { return ReadKept(Card32_EncodeNext, p, value); }

bool ProcessCRC_TextFile(int32_t& stored, uint32_t& computed) {
  if (ErrorNumber_TextFile != 0 || FileHandlePtr_TextFile == nullptr) return false;
  const int32_t notFound = ID_NotFound_TextFile;
  computed = ComputeCRC_TextFile(*FileHandlePtr_TextFile);
  bool done = false;
  if (ToDisk_TextFile) {
    stored = static_cast<int32_t>(computed);
    BeginLine_TextFile("CRC");
    Cardinal_Decode(computed, Line_TextFile, 0);
    done = WriteLine_TextFile();
  } else {
    int32_t pos = 0;
    if (FindLine_TextFile("CRC", pos)) {
      uint32_t value = 0;
      if (ReadCard32_8(pos, value)) {
        stored = static_cast<int32_t>(value);
        done = true;
      } else {
        EncodingError_TextFile("CRC");
      }
    }
  }
  ID_NotFound_TextFile = notFound;
  return done && ErrorNumber_TextFile == 0;
}

// --- value forms -----------------------------------------------------------

// The number and flag forms: `write` puts the value's line out when saving;
// when loading, `read` takes the value from the key's line and says whether
// the line held one.
template <typename T, typename Write, typename Read>
static void ProcessLine(StrRef key, T& value, Write write, Read read) {
  if (ErrorNumber_TextFile != 0) return;
  if (ToDisk_TextFile) {
    write(key, value);
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  if (!read(pos, value)) EncodingError_TextFile(key);
}

void ProcessBool_TextFile(StrRef key, bool& value) {
  ProcessLine(
      key, value,
      [](StrRef k, bool v) {
        BeginLine_TextFile(k);
        Append_TextFile(StrRef::FromC(v ? " TRUE" : " FALSE"));
        WriteLine_TextFile();
      },
      [](int32_t& pos, bool& v) {
        const char c = Line_TextFile[pos];
        if (c != 'T' && c != 't' && c != 'F' && c != 'f') return false;
        v = c == 'T' || c == 't';
        return true;
      });
}

static void WriteInt_9(StrRef key, int32_t value) {
  BeginLine_TextFile(key);
  Integer_Decode(value, Line_TextFile, 0);
  WriteLine_TextFile();
}

static void WriteCard_10(StrRef key, uint32_t value) {
  BeginLine_TextFile(key);
  Cardinal_Decode(value, Line_TextFile, 0);
  WriteLine_TextFile();
}

void ProcessCard32_TextFile(StrRef key, uint32_t& value) { ProcessLine(key, value, WriteCard_10, ReadCard32_8); }

void ProcessCard_TextFile(StrRef key, uint32_t& value) { ProcessCard32_TextFile(key, value); }

void ProcessCard16_TextFile(StrRef key, uint16_t& value) {
  ProcessLine(key, value, WriteCard_10, [](int32_t& pos, uint16_t& v) { return ReadKept(Card16_EncodeNext, pos, v); });
}

void ProcessInt32_TextFile(StrRef key, int32_t& value) { ProcessLine(key, value, WriteInt_9, ReadInt32_7); }

void ProcessInt_TextFile(StrRef key, int32_t& value) { ProcessInt32_TextFile(key, value); }

void ProcessInt16_TextFile(StrRef key, int16_t& value) {
  ProcessLine(key, value, WriteInt_9, [](int32_t& pos, int16_t& v) { return ReadKept(Int16_EncodeNext, pos, v); });
}

// Written as a signed 16-bit number for the files' sake; read back through
// the 32-bit reader so that a set holding only element 15 (-32768) returns.
void ProcessSet16_TextFile(StrRef key, uint16_t& value) {
  ProcessLine(
      key, value, [](StrRef k, uint16_t v) { WriteInt_9(k, static_cast<int16_t>(v)); },
      [](int32_t& pos, uint16_t& v) {
        int32_t x = 0;
        if (!Int32_EncodeNext(Line_TextFile, pos, x) || x < -32768 || x > 65535) return false;
        v = static_cast<uint16_t>(x);
        return true;
      });
}

static bool ReadLow8_11(int32_t& pos, uint8_t& value) {
  int32_t x = 0;
  if (!Int32_EncodeNext(Line_TextFile, pos, x)) return false;
  value = static_cast<uint8_t>(x & 0xFF);
  return true;
}

void ProcessOrdOfChar_TextFile(StrRef key, uint8_t& value) { ProcessLine(key, value, WriteInt_9, ReadLow8_11); }

void ProcessByte_TextFile(StrRef key, int8_t& value) {
  ProcessLine(key, value, WriteInt_9, [](int32_t& pos, int8_t& v) {
    uint8_t low = 0;
    if (!ReadLow8_11(pos, low)) return false;
    v = static_cast<int8_t>(low);
    return true;
  });
}

// NUL is written as two quotes and a blank as a quoted blank, since a bare
// blank would leave the line without a value; every other character stands
// alone, a lone quote included. A line end can not stand in a line: written
// raw it would leave the key without a value and the whole file unreadable,
// so it is stored as NUL.
void ProcessChar_TextFile(StrRef key, char& value) {
  if (ErrorNumber_TextFile != 0) return;
  if (ToDisk_TextFile) {
    BeginLine_TextFile(key);
    if (value == '\0' || value == '\r' || value == '\n') {
      Append_TextFile("\"\"");
    } else if (value == ' ') {
      Append_TextFile("\" \"");
    } else {
      const char one[2] = {value, '\0'};
      Append_TextFile(one);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  const char c = Line_TextFile[pos];
  if (c != '"') {
    value = c;
  } else if (Line_TextFile[pos + 1] == '"') {
    value = '\0';
  } else if (Line_TextFile[pos + 1] != '\0' && Line_TextFile[pos + 2] == '"') {
    value = Line_TextFile[pos + 1];
  } else {
    value = '"';
  }
}

void ProcessLongReal_TextFile(StrRef key, double& value) {
  ProcessLine(
      key, value,
      [](StrRef k, double v) {
        BeginLine_TextFile(k);
        Scientific_Decode(v, Line_TextFile, 16);
        WriteLine_TextFile();
      },
      [](int32_t& pos, double& v) {
        double x = 0.0;
        if (!Real_EncodeNext(Line_TextFile, pos, x)) return false;
        v = x;
        return true;
      });
}

// Only a quote that ends the line closes the text; quotes inside it are kept
// as they are. A text may fill its whole array (no NUL) and still return.
void ProcessString_TextFile(StrRef key, StrVar value) {
  if (ErrorNumber_TextFile != 0) return;
  if (ToDisk_TextFile) {
    BeginLine_TextFile(key);
    const int32_t length = Length_Strings(value);
    if (Length_Strings(Line_TextFile) + length + 2 >= kLineSize_TextFile) {
      OutputOverflow_TextFile(key);
      return;
    }
    Append_TextFile("\"");
    Append_TextFile(StrRef(value.chars, length - 1));
    Append_TextFile("\"");
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  if (Line_TextFile[pos] != '"') {
    QuoteNotFound_TextFile(key);
    return;
  }
  const char* text = Line_TextFile + pos + 1;
  int32_t length = Length_Strings(Line_TextFile) - pos - 1;
  if (length > 0 && text[length - 1] == '"') --length;
  const int32_t capacity = value.capacity();
  if (capacity <= 0) return;
  if (length > capacity) length = capacity;
  std::memcpy(value.chars, text, static_cast<std::size_t>(length));
  if (length < capacity) value.chars[length] = '\0';
}

void ProcessColor_TextFile(StrRef key, RGBColor_TextFile& value) {
  if (ErrorNumber_TextFile != 0) return;
  if (ToDisk_TextFile) {
    BeginLine_TextFile(key);
    Cardinal_Decode(value.red, Line_TextFile, 0);
    Append_TextFile(", ");
    Cardinal_Decode(value.green, Line_TextFile, 0);
    Append_TextFile(", ");
    Cardinal_Decode(value.blue, Line_TextFile, 0);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  uint32_t c[3] = {value.red, value.green, value.blue};
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) SkipOne_6(pos);
    if (!ReadCard32_8(pos, c[i])) {
      EncodingError_TextFile(key);
      return;
    }
  }
  value.red = static_cast<uint16_t>(c[0]);
  value.green = static_cast<uint16_t>(c[1]);
  value.blue = static_cast<uint16_t>(c[2]);
}

// Blocks longer than one line are split into numbered lines of 32 bytes;
// the numbers count from 1 whatever the pass's index base.
static void LineKey_12(StrRef key, int32_t count, int32_t line, StrVar lineKey) {
  Assign_Strings(lineKey, key);
  if (count > 32) Integer_Decode(line, lineKey, 0);
}

static bool LineFits_13(StrRef key, int32_t bytesOnLine, int32_t charsPerByte) {
  const int32_t length = Length_Strings(Line_TextFile);
  if (length + 2 + charsPerByte * bytesOnLine >= kLineSize_TextFile) {
    OutputOverflow_TextFile(key);
    return false;
  }
  return true;
}

// Both block forms: `write` fills the begun line with one line's bytes and
// `read` takes them back from the found line; each says whether to go on.
// A missing line leaves its bytes as they are and the next one is read.
template <typename Write, typename Read>
static void ProcessBlock(StrRef key, void* block, int32_t count, int32_t charsPerByte, Write write, Read read) {
  if (ErrorNumber_TextFile != 0 || block == nullptr || count <= 0) return;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  const int32_t lines = (count + 31) / 32;
  char lineKey[kKeySize_TextFile];
  for (int32_t n = 1; n <= lines && ErrorNumber_TextFile == 0; ++n) {
    const int32_t first = 32 * (n - 1);
    const int32_t onLine = count - first < 32 ? count - first : 32;
    LineKey_12(key, count, n, lineKey);
    if (ToDisk_TextFile) {
      BeginLine_TextFile(lineKey);
      if (!LineFits_13(lineKey, onLine, charsPerByte)) return;
      write(bytes + first, onLine);
      WriteLine_TextFile();
      continue;
    }
    int32_t pos = 0;
    if (!FindLine_TextFile(lineKey, pos)) continue;
    if (!read(lineKey, pos, bytes + first, onLine)) return;
  }
}

void ProcessBinhex_TextFile(StrRef key, void* block, int32_t count) {
  ProcessBlock(
      key, block, count, 2,
      [](const uint8_t* bytes, int32_t onLine) {
        char* out = Line_TextFile + Length_Strings(Line_TextFile);
        *out++ = '"';
        for (int32_t i = 0; i < onLine; ++i) {
          *out++ = static_cast<char>((bytes[i] & 0x0F) + 32);
          *out++ = static_cast<char>((bytes[i] >> 4) + 32);
        }
        *out++ = '"';
        *out = '\0';
      },
      [](StrRef lineKey, int32_t pos, uint8_t* bytes, int32_t onLine) {
        if (Line_TextFile[pos] != '"') {
          QuoteNotFound_TextFile(lineKey);
          return false;
        }
        const int32_t length = Length_Strings(Line_TextFile);
        int32_t p = pos + 1;
        for (int32_t i = 0; i < onLine; ++i) {
          if (p >= length || static_cast<uint8_t>(Line_TextFile[p]) < 32) {
            EncodingError_TextFile(lineKey);
            return false;
          }
          const int32_t low = static_cast<uint8_t>(Line_TextFile[p]) - 32;
          const int32_t high = static_cast<uint8_t>(Line_TextFile[p + 1]) - 32;
          bytes[i] = static_cast<uint8_t>((low + 16 * high) & 0xFF);
          p += 2;
        }
        return true;
      });
}

void ProcessByteArray_TextFile(StrRef key, void* array, int32_t count) {
  ProcessBlock(
      key, array, count, 4,
      [](const uint8_t* bytes, int32_t onLine) {
        Append_TextFile(" ");
        for (int32_t i = 0; i < onLine; ++i) {
          if (i > 0) Append_TextFile(",");
          Cardinal_Decode(bytes[i], Line_TextFile, 0);
        }
      },
      [](StrRef lineKey, int32_t pos, uint8_t* bytes, int32_t onLine) {
        for (int32_t i = 0; i < onLine; ++i) {
          if (i > 0) SkipOne_6(pos);
          int32_t x = 0;
          if (!Int32_EncodeNext(Line_TextFile, pos, x)) {
            EncodingError_TextFile(lineKey);
            return false;
          }
          bytes[i] = static_cast<uint8_t>(x & 0xFF);
        }
        return true;
      });
}

// --- indexed forms ---------------------------------------------------------

#define QB_INDEXED_9(Name, Type)                                        \
  void ProcessIndexed##Name##_TextFile(StrRef key, Type value, int32_t index) { \
    char indexed[kKeySize_TextFile];                                      \
    IndexedKey_TextFile(key, index, indexed);                             \
    Process##Name##_TextFile(indexed, value);                             \
  }

QB_INDEXED_9(Bool, bool&)
QB_INDEXED_9(Int, int32_t&)
QB_INDEXED_9(Int32, int32_t&)
QB_INDEXED_9(Int16, int16_t&)
QB_INDEXED_9(Set16, uint16_t&)
QB_INDEXED_9(Byte, int8_t&)
QB_INDEXED_9(LongReal, double&)
QB_INDEXED_9(String, StrVar)
QB_INDEXED_9(Color, RGBColor_TextFile&)

#undef QB_INDEXED_9
