// Igor Pro binary wave files (".ibw"): version 2 for one-dimensional waves
// (written whole or appended to), version 5 for matrices (a header, then
// lines), and a reader for both byte orders. Beside the format it owns the
// two rules every Igor file of the program shares: how a text becomes a
// legal wave name and how the command that points Igor at a folder is built.
// Keeps no state: every call opens, writes and closes its own file.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The sample type of a wave, handed over or stored.
enum class WaveSampleType : uint8_t { Int16 = 0, Real32 = 1, Real64 = 2 };

inline constexpr int32_t kHeader2_IgorBinary = 126;  // version 2: samples start here
inline constexpr int32_t kImage2_IgorBinary = 142;   // the checksummed image: header and 16 sample bytes
inline constexpr int32_t kHeader5_IgorBinary = 384;  // version 5: samples start here

// Igor's number-type code of a sample type (complex adds 1) and its bytes
// per point; 0 for an invalid type.
int16_t TypeCode_IgorBinary(WaveSampleType type, bool complex);
int32_t BytesPerPoint_IgorBinary(WaveSampleType type, bool complex);

// The sum of the image's 16-bit words in host order; a valid image sums to 0.
uint16_t Checksum_IgorBinary(const uint8_t* image, int32_t bytes);

bool OpenIgorFile_IgorBinary(StrRef name, FileOpenMode mode, ByteFile& file);
std::string AppendWaveExtension_IgorBinary(std::string_view name);

// Makes the text of a name array of arraySize characters (NUL included) a
// legal wave name in place: at most 31 characters and one fewer than the
// array's last index, a letter first, then letters, digits, "_" and "$",
// at least 4 characters.
void CheckWaveName_IgorBinary(char* name, std::size_t arraySize);
template <std::size_t N>
void CheckWaveName_IgorBinary(char (&name)[N]) {
  CheckWaveName_IgorBinary(name, N);
}
// The same for a text held in a name array of 32 characters.
std::string LegalWaveName_IgorBinary(std::string_view text);
// The name of an object that belongs to another (a text box or tag of a
// graph or wave): the owner's legal name and a suffix of letters, digits and
// "_", at most 31 characters. A name that would be longer keeps its end,
// where the numbers that tell waves and graphs apart lie, behind a "W".
std::string ObjectName_IgorBinary(std::string_view owner, std::string_view suffix);

// The text as the inside of an Igor string: quotes and backslashes escaped,
// tab, line feed and carriage return written as escapes, so that no text can
// end the string, the command line or add one. At most maxChars characters
// of the text are taken.
std::string EscapedString_IgorBinary(std::string_view text, std::size_t maxChars = std::string_view::npos);

// The command line that defines Igor's symbolic path pathName for folder:
// separators as colons (neither style), backslashes (windows) or slashes.
std::string AppendGivenPath_IgorBinary(std::string_view pathName, std::string_view folder, bool windowsStyle,
                                       bool slashStyle);

// Writes a version-2 wave, or appends its samples to an existing one (name,
// units and step stay those of the first write). The samples are converted
// from sourceType to fileType when they differ. An empty file name means the
// wave name + ".ibw". Units keep their first three characters, the name its
// first 18. An invalid type is refused with an alert.
bool WriteWave_IgorBinary(const void* samples, int32_t points, WaveSampleType sourceType, WaveSampleType fileType,
                          bool complex, double xStep, std::string_view xUnits, std::string_view dataUnits,
                          std::string_view waveName, std::string_view fileName, bool append);

// A version-5 matrix: the header, with the file at once as long as the header
// says (lines not yet written hold zeros), then lines counted from 1. A line
// that would reach beyond the matrix the header declares is refused.
bool Write2DimWaveHeader_IgorBinary(int32_t lines, int32_t pointsPerLine, WaveSampleType fileType, bool complex,
                                    std::string_view waveName, std::string_view dimUnits, std::string_view dataUnits,
                                    double step0, double step1, std::string_view fileName);
bool Append2DimWave_IgorBinary(const void* samples, int32_t lineIndex, int32_t points, int32_t bytesPerPoint,
                               std::string_view fileName);

// What a wave file says of itself, in host order.
struct IgorWaveInfo {
  int16_t version = 0;
  bool swapped = false;      // the file is of the other byte order
  int16_t typeCode = 0;
  int32_t points = 0;
  int32_t dims[2] = {};      // version 5: points per line and lines; version 2: points and 0
  double step[2] = {};       // X step (version 2) or the steps of dimensions 0 and 1
  double start = 0;          // X start of version 2
  char name[32] = {};
  char dataUnits[4] = {};
  char dimUnits[4] = {};     // X units of version 2, dimension-0 units of version 5
  int32_t dataStart = 0;     // byte of the first sample
};

// Reader results.
inline constexpr int32_t kBadVersion_IgorBinary = -1;
inline constexpr int32_t kBadType_IgorBinary = -2;
inline constexpr int32_t kOtherType_IgorBinary = -3;
inline constexpr int32_t kNoRoom_IgorBinary = -4;
inline constexpr int32_t kBadHeader_IgorBinary = -5;  // sizes the file cannot hold (the checksum is not checked)

// The header of an open wave file; 0, a reader result, or the file system's result.
int32_t ReadWaveInfo_IgorBinary(ByteFile& file, IgorWaveInfo& info);
// The samples of an open version-2 or version-5 file of the requested type,
// at most maxPoints of them, in host order.
int32_t ReadIgorData_IgorBinary(ByteFile& file, void* buffer, WaveSampleType type, int32_t maxPoints,
                                int32_t& pointsRead);

// A whole wave by file name, its samples as 64-bit reals whatever their
// stored type (complex waves are refused): what an import of a wave needs.
struct IgorWave {
  IgorWaveInfo info;
  std::vector<double> samples;
};
int32_t ReadWave_IgorBinary(std::string_view fileName, IgorWave& wave);
