/*
 * Keeps the program's own clipboard as typed flavours, at most one per type, plus a change count.
 * Every change tells the open desktop's backend that it now holds the clipboard. Reading text asks
 * the backend first and falls back to the own TEXT copy.
 */
#include "platform/Clipboard.h"

#include <utility>
#include <vector>

#include "platform/Desktop.h"

namespace {

std::vector<std::pair<uint32_t, std::string>> flavors;
// Bumped by every clear or put, even one that stores the same bytes again.
uint64_t changes = 0;

void Claim() {
  ++changes;
  if (const Backend* backend = Backend_Desktop()) backend->claimClipboard();
}

}  // namespace

int32_t ClearScrap_Clipboard() {
  flavors.clear();
  Claim();
  return kDesktopOk;
}

int32_t PutScrap_Clipboard(uint32_t type, std::string_view bytes) {
  if (type != kTextType_Clipboard && type != kPictType_Clipboard) {
    Error_Desktop = "the clipboard takes only TEXT and PICT";
    return kBadArgument;
  }
  for (auto& f : flavors) {
    if (f.first == type) {
      f.second.assign(bytes);
      Claim();
      return kDesktopOk;
    }
  }
  flavors.emplace_back(type, std::string(bytes));
  Claim();
  return kDesktopOk;
}

int32_t GetScrapText_Clipboard(std::string& macRoman) {
  macRoman.clear();
  if (const Backend* backend = Backend_Desktop()) {
    const int32_t answer = backend->readClipboardText(macRoman);
    // Only kClipboardOwnedHere falls through to the own copy; text, no text and failure are passed
    // on as they are.
    if (answer != kClipboardOwnedHere) return answer;
    macRoman.clear();
  }
  return OwnFlavor_Clipboard(kTextType_Clipboard, macRoman) ? 0 : kClipboardNoText;
}

bool OwnFlavor_Clipboard(uint32_t type, std::string& bytes) {
  for (const auto& f : flavors) {
    if (f.first == type) {
      bytes = f.second;
      return true;
    }
  }
  return false;
}

uint64_t ChangeCount_Clipboard() { return changes; }
