// The program's paste buffer (the text buffer "Edit.Paste") and the system
// clipboard: putting its lines on the clipboard as text, refreshing it from
// the clipboard's text, and putting the graphics library's picture there.
// Failures never stop the program: they become console lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/BufferText.h"

// The last clipboard error, empty when there was none.
extern char Error_ScrapUtil[80];

void ClearScrap_ScrapUtil();
// The lines of "Edit.Paste" as one text; an absent or empty buffer puts one NUL.
void PutPasteBuffer_ScrapUtil();
// "Edit.Paste" holding the clipboard's text, one record per line; NIL when the
// buffer cannot be made.
TextBuffer GetPasteBuffer_ScrapUtil();
void PutPicture_ScrapUtil();

// The clipboard text of a paste buffer: records joined by CR, none after the
// last; whole records, however long. No buffer or no record: one NUL byte.
std::string JoinLines_ScrapUtil(TextBuffer buffer);

// Lines of a clipboard text: CR, LF and CR LF each end a line; a line that
// reaches kMaxLine_ScrapUtil characters is ended there and the rest starts the
// next one (nothing is lost); a line end directly behind such a full line
// ends it, without an empty line. The line being collected at the end is a
// line too, so a text ending with a line end gives a last empty line.
constexpr int32_t kMaxLine_ScrapUtil = 256;
void SplitLines_ScrapUtil(std::string_view text, std::vector<std::string>& lines);
