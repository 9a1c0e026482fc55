// PNG images of surfaces, for screenshots and for checking what we draw.
//
// Encoding and decoding work on memory; the file forms write and read whole
// files. A decoded image of any PNG colour type becomes 0x00RRGGBB pixels
// (transparent parts composed over white).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"

// Words of the last failure of any procedure below.
extern std::string Error_Png;

bool EncodePng_Surface(const Surface& s, std::vector<uint8_t>& out);
bool DecodePng_Surface(const uint8_t* data, std::size_t size, Surface& s);

// 0 on success, otherwise a file result code of platform/FileSys or -1 for
// an image libpng refused, with the words in Error_Png.
int32_t WritePng_Surface(const Surface& s, const char* path);
int32_t ReadPng_Surface(const char* path, Surface& s);
