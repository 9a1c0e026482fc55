// The emulated rack's amplifier EEPROM as one run leaves it to the next: an
// image of the whole memory that a new start takes up only when it is whole,
// so that a damaged file never leaves a board half calibrated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether `length` bytes from page `page` of `image` were never written
// (every byte 0xFF, as the chip is erased).
bool Erased_Y5EmuImage(const std::vector<uint8_t>& image, int32_t page, int32_t length);

// Whether `image` can stand for a rack's EEPROM of `size` bytes: exactly
// that size, the version page's marker, and every scale block (normal and
// extended range) and C-fast block of the four board places that fit
// either erased (a board the rack had not yet) or whole: its ID and its
// byte sum. FALSE with the worded reason.
bool Check_Y5EmuImage(const std::vector<uint8_t>& image, std::size_t size, std::string& reason);
