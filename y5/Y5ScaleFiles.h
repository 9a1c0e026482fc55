// Scale and C-fast files of a YMP5/YMP16 board: a 282-byte single-block
// header ("YMP5-Scale" or "YMP5-CFast") followed by the calibration image
// (2048-byte block, 1436 bytes used) or the C-fast table (2307 32-bit
// reals). The file names tie a file to a board by serial number, rack
// position and probe-selector position. A file that is refused never
// touches the record or table it was meant for. Main thread only.
#pragma once

#include "y5/Y5Scale.h"

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kScaleFileSize_Y5ScaleFiles = 2330;
inline constexpr int32_t kCFastFileSize_Y5ScaleFiles = 9510;
inline constexpr int32_t kFileBufferSize_Y5Init = 10240;

extern char ScaleFileName_Y5Init[256];
extern char CFastFileName_Y5Init[256];
extern char ScaleSearch_Y5ScaleFiles[16];
extern char CFastSearch_Y5ScaleFiles[16];

// Reads a scale-file image into `record` (only on success); sets
// Error_Y5Error and returns FALSE otherwise. `fileSerial` and `fileLetter`
// report what the file names.
bool FileToScale_Y5ScaleFiles(const uint8_t* file, int32_t fileLength, Y5Scale& record, StrRef expectedSerial,
                              char expectedLetter, StrVar fileSerial, char& fileLetter);
// The file image of `record` (2330 bytes) into `buffer`.
void ScaleToFile_Y5ScaleFiles(Y5Scale& record, uint8_t* buffer, int32_t& length);
bool FileToCFast_Y5ScaleFiles(const uint8_t* file, int32_t fileLength, Y5CFastTable& table);
void CFastToFile_Y5ScaleFiles(const Y5CFastTable& table, uint8_t* buffer, int32_t& length);

// The worded reason of a failed check for "SCALE" or "CFAST".
void ConflictError_Y5Init(StrRef kind, StrRef fileSerial, char fileLetter, StrVar message);
// Loads a scale-file image into the active record: defaults first, the
// whole state sent in either case. FALSE leaves the defaults.
bool CheckScaleFile_Y5Init(const uint8_t* buffer, int32_t length, StrVar fileSerial, char& fileLetter);
bool CheckCFastFile_Y5Init(const uint8_t* buffer, int32_t length);

// File names: the directory of `name` kept, then the serialised name.
void DefaultScaleName_Y5Init(StrVar name, bool shortForm);
void DefaultCFastName_Y5Init(StrRef scaleName, StrVar name, bool shortForm);

// Loaders: read a whole file into `data` (at most 10240 bytes); 0 on success.
using FileLoader_Y5Init = int32_t (*)(StrRef name, uint8_t* data, int32_t& length, bool ask);
// Reads a file from disk; 16 for a file longer than 10240 bytes.
int32_t LoadFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length);
int32_t LoadScaleFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length, bool ask);
int32_t LoadCFastFile_Ymp5Init(StrRef name, uint8_t* data, int32_t& length, bool ask);
// The calibration of the active board at start-up: from the EEPROM when it
// is the read target, else the scale and C-fast files (attempts in the
// board's folder and the default folder, full and short names).
void DoLoadScaleFiles_49(StrVar message, int32_t& firstError, int32_t& lastError, FileLoader_Y5Init scaleLoader,
                         FileLoader_Y5Init cfastLoader);
// Reloads the active board's calibration for its present stimulus range
// (from the EEPROM when it is the read target, else the default scale file)
// without touching the amplifier state; a refused file or record is shown
// and leaves the calibration in use. FALSE when nothing was loaded.
bool LoadScaleFile_Ymp5Files();
// The same from the named file (unless the EEPROM is the read target);
// `unread` when the file could not be read (nothing was shown then).
bool LoadScaleFileFrom_Ymp5Files(StrRef name, bool& unread);
// Saves the active calibration as a scale file under ScaleFileName_Y5Init.
bool SaveScaleFile_Ymp5Files();
bool SaveCFastFile_Ymp5Files();
