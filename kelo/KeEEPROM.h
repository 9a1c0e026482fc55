// The Kelo40's serial EEPROM: the amplifier descriptor on pages 0 and 1 and
// the calibration record on pages 4 to 9, each stored in the writer's byte
// order with a flag saying which, and protected by a byte sum. A read that
// fails for any reason leaves its destination as it was.
#pragma once

#include "base/BaseTypes.h"
#include "kelo/KeScale.h"

#include <cstdint>

inline constexpr int32_t kScaleImage_KeEEPROM = 1536;
inline constexpr int32_t kDescrImage_KeEEPROM = 512;
inline constexpr int32_t kScalePage_KeEEPROM = 4;
inline constexpr int32_t kDescrPage_KeEEPROM = 0;
// The byte-order flag of an EEPROM that was never written.
inline constexpr uint8_t kEmptyFlag_KeEEPROM = 173;

// The images in host order with their checksum; the record's `ByteOrder` and
// `Checksum` are set as written.
void ScaleToImage_KeEEPROM(KeScale& record, uint8_t* image);
void AmplDescrToImage_KeEEPROM(KeAmplDescr& descr, uint8_t* image);
// Checks and decodes an image as read; FALSE with the reason in `message`.
bool ImageToScale_KeEEPROM(const uint8_t* image, KeScale& destination, StrVar message);
bool ImageToAmplDescr_KeEEPROM(const uint8_t* image, KeAmplDescr& destination, StrVar message);

// Through the interface's EEPROM lines on the active state's ports.
bool ReadScale_KeEEPROM(KeScale& destination, StrVar message);
bool WriteScale_KeEEPROM(KeScale& record, StrVar message);
bool ReadAmplDescr_KeEEPROM(KeAmplDescr& destination, StrVar message);
// Writes a fresh marker and version 1 with the descriptor.
bool WriteAmplDescr_KeEEPROM(KeAmplDescr& descr, StrVar message);
// The calibration pages as they are, unchecked, into the file `name` (for
// service: a record that no longer reads can still be looked at).
bool DumpScale_KeEEPROM(StrRef name, StrVar message);
