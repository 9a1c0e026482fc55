// Where tests that save a picture of the screen put it, and the pixel counts
// they check it with. Every test writes into a folder of its own, so tests
// running side by side (also of other builds on the same machine) never share
// a file; the folder goes when the test ends unless QB_KEEP_PICTURES is set,
// for people who want to look at the pictures.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Desktop.h"
#include "platform/Png.h"
#include "platform/Surface.h"

class PictureFolder_Test {
 public:
  PictureFolder_Test() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb_pictures_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~PictureFolder_Test() {
    if (folder_.empty()) return;
    if (std::getenv("QB_KEEP_PICTURES") != nullptr) {
      std::printf("pictures kept in %s\n", folder_.c_str());
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  PictureFolder_Test(const PictureFolder_Test&) = delete;
  PictureFolder_Test& operator=(const PictureFolder_Test&) = delete;

  bool Made() const { return !folder_.empty(); }
  std::string Path(std::string_view name) const { return folder_ + "/" + std::string(name); }

  // Composes the screen and saves it; true when a non-empty PNG was written.
  bool SaveScreen(std::string_view name) const {
    if (!Made()) return false;
    Flush_Desktop();
    std::error_code error;
    return SaveScreenshot_Desktop(Path(name).c_str()) == 0 && std::filesystem::file_size(Path(name), error) > 0;
  }

 private:
  std::string folder_;
};

// With QB_KEEP_PICTURES set, copies a picture a test wrote into its own
// folder (or saves a surface) into a new kept folder, named `name`; without
// it nothing happens. A fixed path shared by tests would collide when they
// run side by side.
inline void KeepFile_Test(const std::filesystem::path& file, std::string_view name) {
  if (std::getenv("QB_KEEP_PICTURES") == nullptr) return;
  const PictureFolder_Test kept;
  std::error_code ignored;
  if (kept.Made()) std::filesystem::copy_file(file, kept.Path(name), ignored);
}
inline void KeepSurface_Test(const Surface& surface, std::string_view name) {
  if (std::getenv("QB_KEEP_PICTURES") == nullptr) return;
  const PictureFolder_Test kept;
  if (kept.Made()) WritePng_Surface(surface, kept.Path(name).c_str());
}

// Pixels inside r (clipped to the surface) that differ from `background`.
inline int32_t InkIn_Test(const Surface& s, Rect r, Pixel background) {
  int32_t n = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, s.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, s.width); ++x)
      if (GetPixel_Surface(s, x, y) != background) ++n;
  return n;
}

// Pixels inside r (clipped to the surface) that are exactly `color`.
inline int32_t PixelsOf_Test(const Surface& s, Rect r, Pixel color) {
  int32_t n = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, s.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, s.width); ++x)
      if (GetPixel_Surface(s, x, y) == color) ++n;
  return n;
}
