/*
 * Picks the display backend by name; null, empty or "auto" use X11 only when DISPLAY is non-empty
 * and QB_HEADLESS is unset or empty.
 */
#include "platform/Backend.h"

#include <cstdlib>
#include <cstring>

const Backend* ChooseBackend(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "auto") == 0) {
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("QB_HEADLESS");
    const bool wantX = display != nullptr && display[0] != '\0' && (headless == nullptr || headless[0] == '\0');
    return wantX ? &X11Backend() : &HeadlessBackend();
  }
  if (std::strcmp(name, "headless") == 0) return &HeadlessBackend();
  if (std::strcmp(name, "x11") == 0) return &X11Backend();
  // Any other name gives nullptr.
  return nullptr;
}
