// One step of CRC-16/ARC (reflected polynomial 0xA001): feed the bytes of a
// block one after the other, starting from the caller's start value.
#pragma once

#include <cstdint>

uint16_t CRC16_Compute(uint16_t crc, uint8_t b);
