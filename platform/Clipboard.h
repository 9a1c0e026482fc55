// The clipboard ("scrap"): empty it, put text or a picture on it, read text.
//
// The program's own copy lives here; the backend shares it with other
// programs (X11: the CLIPBOARD selection as UTF-8) and reads theirs. Texts are
// Mac OS Roman with CR line ends. "No text on the clipboard" is its own answer
// (kClipboardNoText), not a failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t MakeType_Clipboard(const char (&four)[5]) noexcept {
  return (uint32_t(uint8_t(four[0])) << 24) | (uint32_t(uint8_t(four[1])) << 16) | (uint32_t(uint8_t(four[2])) << 8) |
         uint32_t(uint8_t(four[3]));
}
constexpr uint32_t kTextType_Clipboard = MakeType_Clipboard("TEXT");
constexpr uint32_t kPictType_Clipboard = MakeType_Clipboard("PICT");

// 0 on success; kBadArgument (desktop codes) for a type other than TEXT or PICT.
int32_t ClearScrap_Clipboard();
int32_t PutScrap_Clipboard(uint32_t type, std::string_view bytes);

// The clipboard's text: 0 with the text, kClipboardNoText when it holds none,
// kClipboardFailed when the program holding it did not answer.
int32_t GetScrapText_Clipboard(std::string& macRoman);

// Our own copy of a flavour (what we serve to others); false when absent.
bool OwnFlavor_Clipboard(uint32_t type, std::string& bytes);
// Counts changes of our own copy, so a backend can tell it is stale.
uint64_t ChangeCount_Clipboard();
