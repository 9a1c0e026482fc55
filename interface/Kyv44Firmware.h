// The unit firmware built into the program: the image the KYV44 tools upload
// when a unit's firmware is older (interface/Kyv44Tools.h).
#pragma once

#include <cstdint>

inline constexpr int32_t kImageSize_Kyv44Firmware = 6494;
inline constexpr uint32_t kImageSum_Kyv44Firmware = 653233;
inline constexpr int32_t kVersion_Kyv44Firmware = 7;

// Fills the image once.
void InitModule_Kyv44Firmware();
// The image, its size, the byte sum it must have and its version.
void Get_Kyv44Firmware(const uint8_t*& image, int32_t& size, uint32_t& sum, int32_t& version);
