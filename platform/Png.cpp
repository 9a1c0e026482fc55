/*
 * Converts between surfaces and PNG data with libpng's simplified API. Encoding flattens pixels
 * into packed RGB bytes and hands them to png_image_write_to_memory. Decoding asks libpng for RGB
 * composed over white and builds pixels from it. The file functions wrap these with whole-file
 * reads and writes. ImageGuard frees the png_image on every return path. Each failure overwrites
 * the shared Error_Png.
 */
#include "platform/Png.h"

#include <png.h>

#include "platform/FileSys.h"

std::string Error_Png;

namespace {

constexpr int32_t kPngFailed = -1;

struct ImageGuard {
  png_image image{};
  ImageGuard() {
    image.version = PNG_IMAGE_VERSION;
  }
  ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

bool EncodePng_Surface(const Surface& s, std::vector<uint8_t>& out) {
  out.clear();
  if (s.width <= 0 || s.height <= 0) {
    Error_Png = "cannot encode an empty surface";
    return false;
  }
  std::vector<uint8_t> rgb(std::size_t(s.width) * std::size_t(s.height) * 3);
  uint8_t* d = rgb.data();
  for (int32_t y = 0; y < s.height; ++y) {
    const Pixel* row = s.Row(y);
    for (int32_t x = 0; x < s.width; ++x) {
      *d++ = RedOf(row[x]);
      *d++ = GreenOf(row[x]);
      *d++ = BlueOf(row[x]);
    }
  }
  ImageGuard g;
  g.image.width = png_uint_32(s.width);
  g.image.height = png_uint_32(s.height);
  g.image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // This first call has no buffer and only measures the encoded size. The second call writes into
  // a buffer of that size.
  if (!png_image_write_to_memory(&g.image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    Error_Png = g.image.message;
    return false;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&g.image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    Error_Png = g.image.message;
    out.clear();
    return false;
  }
  // The second call can report fewer bytes than the first, so the vector is trimmed to the size it
  // reports.
  out.resize(size);
  return true;
}

bool DecodePng_Surface(const uint8_t* data, std::size_t size, Surface& s) {
  ImageGuard g;
  if (!data || !png_image_begin_read_from_memory(&g.image, data, size)) {
    Error_Png = data ? g.image.message : "no data";
    return false;
  }
  // A header may promise any size; only plausible pictures get memory.
  constexpr uint64_t kMaxPixels = uint64_t(1) << 25;
  // The cap is 2^25 pixels, for example 8192 x 4096, and each side must also be within
  // kMaxSurfaceSide.
  if (g.image.width > uint32_t(kMaxSurfaceSide) || g.image.height > uint32_t(kMaxSurfaceSide) ||
      uint64_t(g.image.width) * g.image.height > kMaxPixels) {
    Error_Png = "image too large";
    return false;
  }
  g.image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(g.image));
  // Transparent parts come out as this white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&g.image, &white, rgb.data(), 0, nullptr)) {
    Error_Png = g.image.message;
    return false;
  }
  if (!Create_Surface(s, int32_t(g.image.width), int32_t(g.image.height))) {
    Error_Png = "out of memory";
    return false;
  }
  const uint8_t* p = rgb.data();
  for (int32_t y = 0; y < s.height; ++y) {
    Pixel* row = s.Row(y);
    for (int32_t x = 0; x < s.width; ++x, p += 3) row[x] = MakePixel(p[0], p[1], p[2]);
  }
  return true;
}

int32_t WritePng_Surface(const Surface& s, const char* path) {
  std::vector<uint8_t> bytes;
  if (!EncodePng_Surface(s, bytes)) return kPngFailed;
  int32_t fd = -1;
  int16_t code = Open_FileSys(path, kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, fd);
  if (code != 0) {
    Error_Png = std::string("cannot create ") + path;
    return code;
  }
  int64_t count = int64_t(bytes.size());
  code = Write_FileSys(fd, bytes.data(), count);
  const int16_t closed = Close_FileSys(fd);
  // A short write with no error code counts as a full disk. A close failure is reported only when
  // the write itself succeeded.
  if (code == 0 && count != int64_t(bytes.size())) code = kDiskFull_FileSys;
  if (code == 0) code = closed;
  if (code != 0) Error_Png = std::string("cannot write ") + path;
  return code;
}

int32_t ReadPng_Surface(const char* path, Surface& s) {
  int32_t fd = -1;
  int16_t code = Open_FileSys(path, kRead_FileSys, fd);
  if (code != 0) {
    Error_Png = std::string("cannot open ") + path;
    return code;
  }
  int64_t length = 0;
  code = GetLength_FileSys(fd, length);
  std::vector<uint8_t> bytes;
  if (code == 0) {
    // The whole file is read before decoding. The descriptor is closed on both paths that follow a
    // successful open.
    bytes.resize(std::size_t(length));
    int64_t count = length;
    code = Read_FileSys(fd, bytes.data(), count);
  }
  Close_FileSys(fd);
  if (code != 0) {
    Error_Png = std::string("cannot read ") + path;
    return code;
  }
  // A decode failure returns -1 and leaves libpng's words in Error_Png.
  return DecodePng_Surface(bytes.data(), bytes.size(), s) ? 0 : kPngFailed;
}
