/*
 * Writes a PDF to a temporary file one page at a time. Begin reserves objects 1 and 2 and writes
 * the header. Each AddPage deflates a surface into an image, a content stream and a page object.
 * End writes the page tree, catalogue, cross-reference table and trailer, then syncs, closes and
 * renames. Every write goes through WriteBytes, which keeps the first failure in doc.error and
 * turns later writes into no-ops, so a caller checks one result. StartObject fills `offsets`,
 * indexed by object number minus one, and End reads it back for the table.
 */
#include "platform/PdfWriter.h"

#include <zlib.h>

#include <cstdio>

#include "platform/FileSys.h"

namespace {

// A short write that reports no error code still fails, with kIOError_FileSys. `written` advances
// by the bytes actually reported.
int16_t WriteBytes(PdfDocument& doc, const void* data, std::size_t size) {
  if (doc.error != 0) return doc.error;
  int64_t count = int64_t(size);
  const int16_t code = Write_FileSys(doc.fd, data, count);
  if (code != 0 || count != int64_t(size)) doc.error = code != 0 ? code : kIOError_FileSys;
  doc.written += count;
  return doc.error;
}

int16_t WriteText(PdfDocument& doc, std::string_view text) { return WriteBytes(doc, text.data(), text.size()); }

// Object numbers are handed out in order; 1 is the catalogue, 2 the page tree.
int32_t NewObject(PdfDocument& doc) {
  doc.offsets.push_back(0);
  // The new size is the new number: after Begin, the first page object is 3.
  return int32_t(doc.offsets.size());
}

void StartObject(PdfDocument& doc, int32_t object) {
  // The offset is taken before the "N 0 obj" line, which is where an xref entry must point.
  doc.offsets[std::size_t(object - 1)] = doc.written;
  WriteText(doc, std::to_string(object) + " 0 obj\n");
}

std::string Number(double value) {
  char text[32];
  // %f never uses exponent notation, which PDF numbers do not allow. Two decimals give values such
  // as 612.00.
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

int16_t Begin_PdfWriter(PdfDocument& doc, std::string_view fileName) {
  doc = PdfDocument{};
  doc.name = std::string(fileName);
  doc.tempName = doc.name + ".part";
  int32_t fd = -1;
  // Writing to name + ".part" leaves any file at the final name untouched until End renames over
  // it.
  const int16_t code = Open_FileSys(doc.tempName, kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, fd);
  if (code != 0) {
    doc.error = code;
    return code;
  }
  doc.fd = fd;
  // These are reserved now so pages can name their parent as 2 0 R before the page tree is
  // written.
  NewObject(doc);  // catalogue
  NewObject(doc);  // page tree
  // The second line marks the file as binary for tools that guess.
  return WriteText(doc, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int16_t AddPage_PdfWriter(PdfDocument& doc, const Surface& page, double dpi) {
  if (doc.fd < 0) return doc.error != 0 ? doc.error : kNotOpen_FileSys;
  if (doc.error != 0) return doc.error;
  if (page.width <= 0 || page.height <= 0 || dpi <= 0) return kParameter_FileSys;
  std::vector<uint8_t> rgb(std::size_t(page.width) * std::size_t(page.height) * 3);
  std::size_t at = 0;
  for (int32_t y = 0; y < page.height; ++y) {
    const Pixel* row = page.Row(y);
    for (int32_t x = 0; x < page.width; ++x) {
      rgb[at++] = RedOf(row[x]);
      rgb[at++] = GreenOf(row[x]);
      rgb[at++] = BlueOf(row[x]);
    }
  }
  // compressBound is the worst case. compress2 lowers packedSize to the real length, which /Length
  // and the write then use.
  uLongf packedSize = compressBound(uLong(rgb.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rgb.data(), uLong(rgb.size()), 6) != Z_OK) {
    doc.error = kIOError_FileSys;
    return doc.error;
  }
  // Pixels become points. A 2550-pixel-wide page at 300 dpi is 2550 * 72 / 300 = 612 points.
  const double widthPt = page.width * 72.0 / dpi;
  const double heightPt = page.height * 72.0 / dpi;
  const int32_t pageObject = NewObject(doc);
  const int32_t contentObject = NewObject(doc);
  const int32_t imageObject = NewObject(doc);
  doc.pageObjects.push_back(pageObject);

  StartObject(doc, imageObject);
  WriteText(doc, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
                     std::to_string(page.height) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                     std::to_string(packedSize) + " >>\nstream\n");
  WriteBytes(doc, packed.data(), packedSize);
  WriteText(doc, "\nendstream\nendobj\n");

  // cm scales the image's unit square to the page size, and q/Q keep that change local.
  const std::string content = "q " + Number(widthPt) + " 0 0 " + Number(heightPt) + " 0 0 cm /Im0 Do Q\n";
  StartObject(doc, contentObject);
  WriteText(doc, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");

  StartObject(doc, pageObject);
  WriteText(doc, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(widthPt) + " " + Number(heightPt) +
                     "] /Resources << /XObject << /Im0 " + std::to_string(imageObject) +
                     " 0 R >> >> /Contents " + std::to_string(contentObject) + " 0 R >>\nendobj\n");
  // The writes above ignore their own results. The sticky error is returned once here.
  return doc.error;
}

int16_t End_PdfWriter(PdfDocument& doc) {
  if (doc.fd < 0) return doc.error != 0 ? doc.error : kNotOpen_FileSys;
  // The page tree and catalogue come last because only now are all pages known. Their offsets fill
  // the slots Begin reserved.
  StartObject(doc, 2);
  std::string kids;
  for (int32_t object : doc.pageObjects) kids += std::to_string(object) + " 0 R ";
  WriteText(doc, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(doc.pageObjects.size()) +
                     " >>\nendobj\n");
  StartObject(doc, 1);
  WriteText(doc, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  const int64_t xref = doc.written;
  // Entry 0 is the free-list head, so there are offsets.size() + 1 entries. For one page that is 1
  // + 5 = 6.
  std::string table = "xref\n0 " + std::to_string(doc.offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (int64_t offset : doc.offsets) {
    char entry[24];
    // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
    // space, "n", a space and a newline.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(doc.offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  WriteText(doc, table);
  if (doc.error == 0) {
    // Syncing before the close and rename makes the data durable before it replaces the final
    // name.
    const int16_t code = Sync_FileSys(doc.fd);
    if (code != 0) doc.error = code;
  }
  const int16_t closed = Close_FileSys(doc.fd);
  doc.fd = -1;
  if (doc.error == 0 && closed != 0) doc.error = closed;
  if (doc.error == 0) {
    const int16_t code = Rename_FileSys(doc.tempName, doc.name);
    if (code != 0) doc.error = code;
  }
  // On any failure the final name keeps its old contents and the partial file is removed.
  if (doc.error != 0) Remove_FileSys(doc.tempName);
  return doc.error;
}

void Abandon_PdfWriter(PdfDocument& doc) {
  if (doc.fd >= 0) {
    Close_FileSys(doc.fd);
    Remove_FileSys(doc.tempName);
  }
  doc = PdfDocument{};
}
