// Steps the version-8 tree record codecs share, so that the pulsed and the
// stimulus codec check versions, refuse levels and copy texts the same way.
#pragma once

#include <cstdint>

// Versions 5 and 6 store several records in the older, shorter layout.
bool OlderLayout_TreeFileV8(int16_t fileVersion);

// Reads the root's version from offset 0 of the buffer the byte procedures
// point at and stores it in `fileVersion`. Versions 7 and 8 load silently;
// any other is loaded only when the user agrees. A refusal sets `loadResult`
// to 3, reports it and returns false.
bool CheckRootVersion_TreeFileV8(const char* fileWord, int16_t& fileVersion, uint8_t& loadResult);

// Reports a level outside the tree `treeName` and sets `loadResult` to 3.
void IllegalLevel_TreeFileV8(const char* treeName, uint8_t& loadResult);

// A text of `width` stored bytes at `offset` of `image`; the memory field
// holds width + 1. Read texts are ended with a NUL. Written texts end with a
// NUL inside the field, except that 4-byte fields are filled whole, as the
// older program writes them.
void Text_TreeFileV8(bool writing, uint8_t* image, int32_t offset, char* field, int32_t width);
