/*
 * Reads and writes Igor binary wave files by building each header as a byte image at fixed
 * offsets. Version 2 headers are checksummed over 142 bytes and version 5 headers over 384. The
 * writers fill the image with Put, set the checksum so that its 16-bit words sum to zero, then
 * write the header, the samples and, for version 2, 16 zero bytes of padding. Version 2 appends
 * reread the image, extend the sizes and rewrite the header. Version 5 matrices get their full
 * length when the header is written, and each line is then written in place. The readers detect
 * the byte order from the version word and swap fields and samples into host order.
 */
#include "export/IgorBinary.h"

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These open-mode values are passed to Open_IOBytes unchanged.
constexpr FileOpenMode kCreate = 10;     // write, create (emptied)
constexpr FileOpenMode kReadWrite = 3;
constexpr int32_t kPadding2 = 16;        // zero bytes behind the samples of version 2
constexpr int32_t kSizeBase5 = 320;      // version 5: the size word counts the wave header and the samples
constexpr int32_t kMaxName2 = 18;
constexpr int32_t kMaxName5 = 31;
// A unit field is 4 bytes: three characters and the NUL Igor expects.
constexpr std::size_t kUnitChars = 3;

// Stores the value in host byte order at a byte offset, with no alignment needed.
template <typename T>
void Put(uint8_t* image, int32_t offset, T value) {
  std::memcpy(image + offset, &value, sizeof value);
}
template <typename T>
T Get(const uint8_t* image, int32_t offset, bool swapped) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, image + offset, sizeof bytes);
  if (swapped) std::reverse(bytes, bytes + sizeof bytes);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void PutText(uint8_t* image, int32_t offset, std::string_view text, std::size_t most) {
  const std::size_t n = std::min(text.size(), most);
  std::memcpy(image + offset, text.data(), n);
}

// The field is zeroed first so that it does not count in the sum. It then gets the sum's negative,
// so the whole image sums to 0 modulo 65536.
void SetChecksum(uint8_t* image, int32_t checksumAt, int32_t bytes) {
  Put<uint16_t>(image, checksumAt, 0);
  Put<uint16_t>(image, checksumAt, uint16_t(-Checksum_IgorBinary(image, bytes)));
}

void TypeAlert() { OK_Alert(StrRef::FromC("Igor.WriteBinaryWave: incorrect data type")); }

// The samples as fileType: the caller's when the types agree, else a
// converted copy (rounded to the nearest integer for 16-bit files, clipped
// to the 16-bit range so that no value wraps round).
const uint8_t* Converted(const void* samples, int32_t values, WaveSampleType source, WaveSampleType target,
                         std::vector<uint8_t>& copy) {
  if (source == target) return static_cast<const uint8_t*>(samples);
  const int32_t size = BytesPerPoint_IgorBinary(target, false);
  copy.resize(std::size_t(values) * std::size_t(size));
  const auto* in = static_cast<const uint8_t*>(samples);
  const int32_t inSize = BytesPerPoint_IgorBinary(source, false);
  for (int32_t i = 0; i < values; ++i) {
    double v = 0;
    const uint8_t* p = in + std::size_t(i) * std::size_t(inSize);
    if (source == WaveSampleType::Int16) v = Get<int16_t>(p, 0, false);
    if (source == WaveSampleType::Real32) v = Get<float>(p, 0, false);
    if (source == WaveSampleType::Real64) v = Get<double>(p, 0, false);
    uint8_t* q = copy.data() + std::size_t(i) * std::size_t(size);
    if (target == WaveSampleType::Int16) {
      const double r = std::isnan(v) ? 0.0 : std::clamp(std::nearbyint(v), -32768.0, 32767.0);
      Put<int16_t>(q, 0, int16_t(r));
    } else if (target == WaveSampleType::Real32) {
      Put<float>(q, 0, float(v));
    } else {
      Put<double>(q, 0, v);
    }
  }
  return copy.data();
}

// The 126 header bytes and the first 16 sample bytes; fewer samples leave
// zeros there, which is what the padding behind them holds in the file.
void FillSampleImage(uint8_t* image, const uint8_t* samples, int64_t bytes) {
  std::memset(image + kHeader2_IgorBinary, 0, kImage2_IgorBinary - kHeader2_IgorBinary);
  std::memcpy(image + kHeader2_IgorBinary, samples, std::size_t(std::min<int64_t>(bytes, 16)));
}

bool WriteAll(ByteFile& file, int64_t count, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Write_IOBytes takes a 32-bit count, so larger writes are split into pieces of 2^30 bytes.
  constexpr int64_t kPiece = int64_t(1) << 30;
  while (count > 0) {
    const int32_t n = int32_t(std::min(count, kPiece));
    if (!Write_IOBytes(file, n, p)) return false;
    p += n;
    count -= n;
  }
  return true;
}

bool ReadExactly(ByteFile& file, int32_t count, void* buffer) {
  int32_t n = count;
  // Read_IOBytes returns the count actually read in n, so a short read also fails.
  return Read_IOBytes(file, n, buffer) && n == count;
}

std::string FileNameOf(std::string_view fileName, std::string_view waveName) {
  if (!fileName.empty()) return std::string(fileName);
  return AppendWaveExtension_IgorBinary(waveName);
}

// Appends the samples at the old end of the data, followed by fresh padding. It then updates the
// size word (offset 2) and the point count (offset 58) and rewrites the checksummed header. The
// new padding overwrites the old.
bool Append2(const uint8_t* data, int64_t bytes, int32_t points, const std::string& name) {
  ByteFile file;
  if (!Open_IOBytes(StrRef(std::string_view(name)), nullptr, kReadWrite, file)) return false;
  uint8_t image[kImage2_IgorBinary] = {};
  if (!ReadExactly(file, kImage2_IgorBinary, image)) return false;
  if (Get<int16_t>(image, 0, false) != 2) return false;
  const int32_t oldSize = Get<int32_t>(image, 2, false);
  const int32_t oldPoints = Get<int32_t>(image, 58, false);
  const int64_t oldBytes = int64_t(oldSize) - kHeader2_IgorBinary;
  const int64_t newSize = int64_t(oldSize) + bytes;
  // Refuses results that no longer fit the 32-bit size and point fields.
  if (oldBytes < 0 || oldPoints < 0 || newSize + kPadding2 > INT32_MAX || int64_t(oldPoints) + points > INT32_MAX)
    return false;
  const uint8_t zeros[kPadding2] = {};
  if (!SetPosition_IOBytes(file, 0, oldSize) || !WriteAll(file, bytes, data) || !WriteAll(file, kPadding2, zeros))
    return false;
  Put<int32_t>(image, 2, int32_t(newSize));
  Put<int32_t>(image, 58, oldPoints + points);
  // A wave shorter than 16 bytes had padding in the image; the appended
  // samples now lie there.
  if (oldBytes < 16) {
    // Example: an old wave of 3 Real32 points holds 12 sample bytes, so the first 4 appended bytes
    // fill image bytes 138 to 141.
    std::memcpy(image + kHeader2_IgorBinary + oldBytes, data, std::size_t(std::min<int64_t>(bytes, 16 - oldBytes)));
  }
  SetChecksum(image, 14, kImage2_IgorBinary);
  // Only the 126 header bytes go back to disk. The sample bytes in the image were already written
  // above.
  const bool ok = SetPosition_IOBytes(file, 0, 0) && WriteAll(file, kHeader2_IgorBinary, image);
  return Close_IOBytes(file) && ok;
}

}  // namespace

int16_t TypeCode_IgorBinary(WaveSampleType type, bool complex) {
  int16_t code = 0;
  switch (type) {
    case WaveSampleType::Int16:
      code = 16;
      break;
    case WaveSampleType::Real32:
      code = 2;
      break;
    case WaveSampleType::Real64:
      code = 4;
      break;
    default:
      return 0;
  }
  // Example: Real32 gives code 2, and as complex it gives 3.
  return int16_t(code + (complex ? 1 : 0));
}

int32_t BytesPerPoint_IgorBinary(WaveSampleType type, bool complex) {
  int32_t size = 0;
  switch (type) {
    case WaveSampleType::Int16:
      size = 2;
      break;
    case WaveSampleType::Real32:
      size = 4;
      break;
    case WaveSampleType::Real64:
      size = 8;
      break;
    default:
      return 0;
  }
  return complex ? 2 * size : size;
}

uint16_t Checksum_IgorBinary(const uint8_t* image, int32_t bytes) {
  uint16_t sum = 0;
  // Sums whole words only. An odd last byte is left out.
  for (int32_t i = 0; i + 1 < bytes; i += 2) sum = uint16_t(sum + Get<uint16_t>(image, i, false));
  return sum;
}

bool OpenIgorFile_IgorBinary(StrRef name, FileOpenMode mode, ByteFile& file) {
  return Open_IOBytes(name, nullptr, mode, file);
}

std::string AppendWaveExtension_IgorBinary(std::string_view name) { return std::string(name) + ".ibw"; }

void CheckWaveName_IgorBinary(char* name, std::size_t arraySize) {
  if (arraySize < 2) return;
  // Reads at most arraySize - 1 characters, so an unterminated array is also handled.
  std::string n(name, strnlen(name, arraySize - 1));
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Examples: "" becomes "Undefined", "3ab" becomes "W3ab", "$x" becomes "W$x", and "-ab" becomes
  // "Wab".
  if (n.empty()) {
    n = "Undefined";
  } else if (n[0] == '$' || digit(n[0])) {
    n.insert(n.begin(), 'W');
  } else if (!letter(n[0])) {
    n[0] = 'W';
  }
  // The limit leaves room for the 'W' prefix case and for the NUL.
  const std::size_t most = std::min<std::size_t>(kMaxName5, arraySize >= 2 ? arraySize - 2 : 0);
  if (n.size() > most) n.resize(most);
  for (std::size_t i = 1; i < n.size(); ++i) {
    if (!letter(n[i]) && !digit(n[i]) && n[i] != '_' && n[i] != '$') n[i] = '_';
  }
  while (n.size() < 4 && n.size() + 1 < arraySize) n += 'x';
  std::memcpy(name, n.data(), n.size());
  name[n.size()] = '\0';
}

std::string LegalWaveName_IgorBinary(std::string_view text) {
  char name[32] = {};
  // Text beyond 31 characters is cut before the name is checked.
  std::memcpy(name, text.data(), std::min<std::size_t>(text.size(), sizeof name - 1));
  CheckWaveName_IgorBinary(name);
  return name;
}

std::string ObjectName_IgorBinary(std::string_view owner, std::string_view suffix) {
  std::string name = std::string(owner) + std::string(suffix);
  if (name.size() <= std::size_t(kMaxName5)) return name;
  // Example: a 33-character name keeps its last 30 characters behind the "W", which makes 31.
  return "W" + name.substr(name.size() - std::size_t(kMaxName5 - 1));
}

std::string EscapedString_IgorBinary(std::string_view text, std::size_t maxChars) {
  std::string out;
  const std::size_t n = std::min(text.size(), maxChars);
  // Stops at an embedded NUL as well as at maxChars.
  for (std::size_t i = 0; i < n && text[i] != '\0'; ++i) {
    const char c = text[i];
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
      case '\'':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        // Other control characters have no place in a command line.
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    }
  }
  return out;
}

std::string AppendGivenPath_IgorBinary(std::string_view pathName, std::string_view folder, bool windowsStyle,
                                       bool slashStyle) {
  std::string line = "X NewPath /O/M=\"Select Data File Folder:\" ";
  line += pathName;
  line += " \"";
  // Only the part of the folder before any NUL is used.
  std::string source(folder.substr(0, std::min(folder.find('\0'), folder.size())));
  if (!windowsStyle && !slashStyle) {
    // Without either style, the folder is first converted to its classic colon form when
    // GetMacOS9DirectoryName_IOBase succeeds.
    char classic[1024] = {};
    if (GetMacOS9DirectoryName_IOBase(StrRef(std::string_view(source)), StrVar(classic))) source = classic;
  }
  constexpr std::size_t kLine = 1024;
  auto separator = [](char c) { return c == '/' || c == ':' || c == '\\'; };
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    std::string piece;
    if (separator(c)) {
      // In Windows style, a separator in second place after a non-separator, as in "C:", stays a
      // colon. Later separators become the escaped pair of backslashes, so "C:\Data" becomes
      // C:\\Data.
      if (windowsStyle && i == 1 && !separator(source[0])) {
        piece = ":";
      } else if (windowsStyle) {
        piece = "\\\\";
      } else {
        piece = slashStyle ? "/" : ":";
      }
    } else {
      piece = EscapedString_IgorBinary(std::string_view(&c, 1));
    }
    // Characters that no longer fit in the 1024-character line are dropped, leaving room for the
    // closing quote.
    if (line.size() + piece.size() + 2 > kLine - 1) break;
    line += piece;
  }
  line += '"';
  return line;
}

bool WriteWave_IgorBinary(const void* samples, int32_t points, WaveSampleType sourceType, WaveSampleType fileType,
                          bool complex, double xStep, std::string_view xUnits, std::string_view dataUnits,
                          std::string_view waveName, std::string_view fileName, bool append) {
  const int16_t code = TypeCode_IgorBinary(fileType, complex);
  if (code == 0 || TypeCode_IgorBinary(sourceType, complex) == 0) {
    TypeAlert();
    return false;
  }
  // The type check comes first, so an invalid type alerts even when the samples are null.
  if (samples == nullptr || points < 0) return false;
  const int32_t values = complex ? 2 * points : points;
  // Bytes use the full complex point size, while values above count real and imaginary parts
  // separately for the conversion.
  const int64_t bytes = int64_t(points) * BytesPerPoint_IgorBinary(fileType, complex);
  // The size word must hold the header, the samples and the padding.
  if (bytes + kHeader2_IgorBinary + kPadding2 > INT32_MAX) return false;
  std::vector<uint8_t> copy;
  const uint8_t* data = Converted(samples, values, sourceType, fileType, copy);
  const std::string name = FileNameOf(fileName, waveName);
  if (append) return Append2(data, bytes, points, name);

  uint8_t image[kImage2_IgorBinary] = {};
  Put<int16_t>(image, 0, 2);
  // Fields: size word at 2, type at 16, name at 22, data units at 50, X units at 54, points at 58,
  // X step at 64. Texts are not terminated here; the zeroed image supplies the NUL.
  Put<int32_t>(image, 2, int32_t(bytes + kHeader2_IgorBinary));
  Put<int16_t>(image, 16, code);
  PutText(image, 22, waveName, kMaxName2);
  PutText(image, 50, dataUnits, kUnitChars);
  PutText(image, 54, xUnits, kUnitChars);
  Put<int32_t>(image, 58, points);
  Put<double>(image, 64, xStep);
  FillSampleImage(image, data, bytes);
  SetChecksum(image, 14, kImage2_IgorBinary);

  ByteFile file;
  if (!Open_IOBytes(StrRef(std::string_view(name)), nullptr, kCreate, file)) return false;
  const uint8_t zeros[kPadding2] = {};
  const bool ok = WriteAll(file, kHeader2_IgorBinary, image) && WriteAll(file, bytes, data) &&
                  WriteAll(file, kPadding2, zeros);
  return Close_IOBytes(file) && ok;
}

bool Write2DimWaveHeader_IgorBinary(int32_t lines, int32_t pointsPerLine, WaveSampleType fileType, bool complex,
                                    std::string_view waveName, std::string_view dimUnits, std::string_view dataUnits,
                                    double step0, double step1, std::string_view fileName) {
  const int16_t code = TypeCode_IgorBinary(fileType, complex);
  if (code == 0) {
    TypeAlert();
    return false;
  }
  // Example: 10 lines of 100 Real32 points give 4000 bytes, a size word of 4320 and a file length
  // of 4384.
  if (lines < 1 || pointsPerLine < 1) return false;
  const int64_t points = int64_t(lines) * pointsPerLine;
  const int64_t bytes = points * BytesPerPoint_IgorBinary(fileType, complex);
  if (bytes + kHeader5_IgorBinary > INT32_MAX) return false;
  uint8_t image[kHeader5_IgorBinary] = {};
  Put<int16_t>(image, 0, 5);
  // Fields: size at 4, points at 76, type at 80, the word 1 at 90, name at 92, dimension sizes at
  // 132 and 136, steps at 148 and 156, data units at 212, and the same dimension units for
  // dimensions 0 and 1 at 216 and 220.
  Put<int32_t>(image, 4, int32_t(bytes + kSizeBase5));
  Put<int32_t>(image, 76, int32_t(points));
  Put<int16_t>(image, 80, code);
  Put<int16_t>(image, 90, 1);
  PutText(image, 92, waveName, kMaxName5);
  Put<int32_t>(image, 132, pointsPerLine);
  Put<int32_t>(image, 136, lines);
  Put<double>(image, 148, step0);
  Put<double>(image, 156, step1);
  PutText(image, 212, dataUnits, kUnitChars);
  PutText(image, 216, dimUnits, kUnitChars);
  PutText(image, 220, dimUnits, kUnitChars);
  // The version 5 checksum sits at offset 2 and covers the whole 384-byte header.
  SetChecksum(image, 2, kHeader5_IgorBinary);

  const std::string name = FileNameOf(fileName, waveName);
  ByteFile file;
  if (!Open_IOBytes(StrRef(std::string_view(name)), nullptr, kCreate, file)) return false;
  // The file is as long as its header says from the start: lines never
  // appended read as zeros, not as a file that ends too early.
  const bool ok =
      WriteAll(file, kHeader5_IgorBinary, image) && SetLength_IOBytes(file, int32_t(kHeader5_IgorBinary + bytes));
  return Close_IOBytes(file) && ok;
}

bool Append2DimWave_IgorBinary(const void* samples, int32_t lineIndex, int32_t points, int32_t bytesPerPoint,
                               std::string_view fileName) {
  if (samples == nullptr || lineIndex < 1 || points < 1 || bytesPerPoint < 1) return false;
  ByteFile file;
  if (!Open_IOBytes(StrRef(fileName), nullptr, kReadWrite, file)) return false;
  uint8_t image[kHeader5_IgorBinary] = {};
  if (!ReadExactly(file, kHeader5_IgorBinary, image) || Get<int16_t>(image, 0, false) != 5) return false;
  // The size word minus 320 gives back the declared sample bytes, which bound every line written
  // here.
  const int64_t declared = int64_t(Get<int32_t>(image, 4, false)) - kSizeBase5;
  const int64_t line = int64_t(points) * bytesPerPoint;
  const int64_t at = (int64_t(lineIndex) - 1) * line;
  if (at + line > declared) return false;
  const bool ok = SetPosition_IOBytes(file, 0, int32_t(kHeader5_IgorBinary + at)) && WriteAll(file, line, samples);
  return Close_IOBytes(file) && ok;
}

int32_t ReadWaveInfo_IgorBinary(ByteFile& file, IgorWaveInfo& info) {
  info = IgorWaveInfo{};
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return GetError_IOFiles();
  uint8_t image[kHeader5_IgorBinary] = {};
  if (!SetPosition_IOBytes(file, 0, 0)) return GetError_IOFiles();
  if (!ReadExactly(file, 2, image)) return GetError_IOFiles();
  int16_t version = Get<int16_t>(image, 0, false);
  // A version read in the wrong order does not fit in the low byte. For example, version 2 stored
  // big-endian and read little-endian gives 512.
  info.swapped = version > 255 || version < 0;
  if (info.swapped) version = Get<int16_t>(image, 0, true);
  const bool s = info.swapped;
  info.version = version;
  int32_t header = 0;
  if (version == 2) header = kImage2_IgorBinary;
  if (version == 5) header = kHeader5_IgorBinary;
  if (header == 0) return kBadVersion_IgorBinary;
  // The length check runs after the version is known, since versions 2 and 5 need headers of 142
  // and 384 bytes.
  if (length < header) return kBadHeader_IgorBinary;
  if (!ReadExactly(file, header - 2, image + 2)) return GetError_IOFiles();
  int64_t dataBytes = 0;
  if (version == 2) {
    info.typeCode = Get<int16_t>(image, 16, s);
    info.points = Get<int32_t>(image, 58, s);
    info.dims[0] = info.points;
    info.step[0] = Get<double>(image, 64, s);
    info.start = Get<double>(image, 72, s);
    // The 19 bytes include the NUL behind an 18-character name. Units take 3 bytes, so the zero
    // fourth byte of each info array stays their end.
    std::memcpy(info.name, image + 22, kMaxName2 + 1);
    std::memcpy(info.dataUnits, image + 50, 3);
    std::memcpy(info.dimUnits, image + 54, 3);
    info.dataStart = kHeader2_IgorBinary;
    dataBytes = int64_t(Get<int32_t>(image, 2, s)) - kHeader2_IgorBinary;
  } else {
    info.points = Get<int32_t>(image, 76, s);
    info.typeCode = Get<int16_t>(image, 80, s);
    std::memcpy(info.name, image + 92, kMaxName5);
    info.dims[0] = Get<int32_t>(image, 132, s);
    info.dims[1] = Get<int32_t>(image, 136, s);
    info.step[0] = Get<double>(image, 148, s);
    info.step[1] = Get<double>(image, 156, s);
    std::memcpy(info.dataUnits, image + 212, 3);
    std::memcpy(info.dimUnits, image + 216, 3);
    info.dataStart = kHeader5_IgorBinary;
    dataBytes = int64_t(Get<int32_t>(image, 4, s)) - kSizeBase5;
  }
  // The checksum is not verified. Only negative sizes are refused.
  if (info.points < 0 || dataBytes < 0) return kBadHeader_IgorBinary;
  return 0;
}

int32_t ReadIgorData_IgorBinary(ByteFile& file, void* buffer, WaveSampleType type, int32_t maxPoints,
                                int32_t& pointsRead) {
  pointsRead = 0;
  if (buffer == nullptr || maxPoints <= 0) return kNoRoom_IgorBinary;
  IgorWaveInfo info;
  const int32_t result = ReadWaveInfo_IgorBinary(file, info);
  if (result != 0) return result;
  const int16_t wanted = TypeCode_IgorBinary(type, false);
  if (wanted == 0) return kBadType_IgorBinary;
  if (info.typeCode != wanted) return kOtherType_IgorBinary;
  const int32_t size = BytesPerPoint_IgorBinary(type, false);
  // The count comes from the header. The number of points actually read comes from the bytes
  // Read_IOBytes reports.
  const int32_t n = std::min(maxPoints, info.points);
  if (!SetPosition_IOBytes(file, 0, info.dataStart)) return GetError_IOFiles();
  // Caps the byte count at the largest multiple of the point size that fits in 32 bits.
  int32_t count = int32_t(std::min<int64_t>(int64_t(n) * size, INT32_MAX / size * size));
  const bool ok = Read_IOBytes(file, count, buffer);
  pointsRead = count / size;
  if (info.swapped) {
    auto* p = static_cast<uint8_t*>(buffer);
    // Reverses each point's bytes only over the points actually read.
    for (int32_t i = 0; i < pointsRead; ++i) std::reverse(p + i * size, p + (i + 1) * size);
  }
  return ok ? 0 : GetError_IOFiles();
}

int32_t ReadWave_IgorBinary(std::string_view fileName, IgorWave& wave) {
  wave = IgorWave{};
  ByteFile file;
  if (!Open_IOBytes(StrRef(fileName), nullptr, kRead_FileOpenMode, file)) return GetError_IOFiles();
  int32_t result = ReadWaveInfo_IgorBinary(file, wave.info);
  if (result != 0) return result;
  WaveSampleType type = WaveSampleType::Real32;
  // Only real 16-bit, 32-bit and 64-bit codes are accepted, so complex codes return
  // kOtherType_IgorBinary.
  if (wave.info.typeCode == TypeCode_IgorBinary(WaveSampleType::Int16, false)) type = WaveSampleType::Int16;
  else if (wave.info.typeCode == TypeCode_IgorBinary(WaveSampleType::Real64, false)) type = WaveSampleType::Real64;
  else if (wave.info.typeCode != TypeCode_IgorBinary(WaveSampleType::Real32, false)) return kOtherType_IgorBinary;
  const int32_t size = BytesPerPoint_IgorBinary(type, false);
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return GetError_IOFiles();
  // Never more points than the file holds, whatever its header claims.
  const int64_t room = (int64_t(length) - wave.info.dataStart) / size;
  const int32_t n = int32_t(std::min<int64_t>(wave.info.points, std::max<int64_t>(room, 0)));
  if (n < wave.info.points) return kBadHeader_IgorBinary;
  if (n == 0) return 0;
  std::vector<uint8_t> raw(std::size_t(n) * std::size_t(size));
  int32_t read = 0;
  // Reads the header a second time inside this call, then the raw samples in host order.
  result = ReadIgorData_IgorBinary(file, raw.data(), type, n, read);
  if (result != 0) return result;
  wave.samples.resize(std::size_t(read));
  // Converts the raw samples to doubles using the type found in the header.
  for (int32_t i = 0; i < read; ++i) {
    const uint8_t* p = raw.data() + std::size_t(i) * std::size_t(size);
    if (type == WaveSampleType::Int16) wave.samples[std::size_t(i)] = Get<int16_t>(p, 0, false);
    if (type == WaveSampleType::Real32) wave.samples[std::size_t(i)] = Get<float>(p, 0, false);
    if (type == WaveSampleType::Real64) wave.samples[std::size_t(i)] = Get<double>(p, 0, false);
  }
  return 0;
}
