// Keyed reads and writes of byte files, and the keys themselves.
//
// A file opened with a key holds its data enciphered in 8-byte blocks at
// offsets that are multiples of 8; a trailing partial block stays in clear.
// Callers still read and write any count at any position: the pieces at both
// ends of a request are read, deciphered and merged here.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"

#include <cstdint>

// mode as for CreateKey_BlowFish; key is nullptr on failure.
bool CreateKey_IOBlowFish(const uint8_t* keyBytes, int32_t high, int32_t length, int32_t mode, CipherKey& key);
void DeleteKey_IOBlowFish(CipherKey& key);

// count in: bytes asked for; out: the caller's bytes read or written. The
// result is 0, a file result code, -39 at the end of the file or -1 when the
// cipher refuses.
FileResultCode Read_IOBlowFish(ByteFile& file, int32_t& count, void* buffer);
FileResultCode Write_IOBlowFish(ByteFile& file, int32_t& count, const void* buffer);
