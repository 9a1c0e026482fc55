// A small PDF writer for printed pages: each page is one RGB image drawn over
// the whole page (an image XObject, Flate-compressed). Pages are compressed
// and written as they come, so a long job keeps only one page in memory. The
// file is written beside its name and renamed over it when it is complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Surface.h"

struct PdfDocument {
  int32_t fd = -1;
  std::string name;      // the final name
  std::string tempName;  // written first
  int64_t written = 0;
  std::vector<int64_t> offsets;  // of objects 1.., 0 until written
  std::vector<int32_t> pageObjects;
  int16_t error = 0;  // the first file result that failed, 0 none
};

// 0 or a file result code (platform/FileSys.h).
int16_t Begin_PdfWriter(PdfDocument& doc, std::string_view fileName);
// The surface fills a page of width x height pixels at `dpi` dots per inch;
// the page gets the size in points those pixels make (72 per inch).
int16_t AddPage_PdfWriter(PdfDocument& doc, const Surface& page, double dpi);
// Writes the page tree and cross-reference table, makes the file durable and
// renames it over the final name. A document that failed is removed.
int16_t End_PdfWriter(PdfDocument& doc);
// Forgets the document without finishing it (its temporary file is removed).
void Abandon_PdfWriter(PdfDocument& doc);
