/*
 * Moves text and pictures between the system clipboard and the program. For a copy, the records of
 * the "Edit.Paste" buffer are joined with carriage returns and put on the clipboard. For a paste,
 * clipboard text is split into lines of bounded length and appended as records to that buffer.
 * Each failure is stored in Error_ScrapUtil and written to the terminal with its code.
 */
#include "shell/ScrapUtil.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/Backend.h"
#include "platform/Clipboard.h"
#include "shell/GraphicsOutput.h"

// Holds the text of the last reported failure; a later successful call leaves it unchanged.
char Error_ScrapUtil[80] = "";

namespace {

constexpr char kPasteName[] = "Edit.Paste";

void Report(const char* text, int32_t code) {
  Assign_Strings(Error_ScrapUtil, StrRef::FromC(text));
  WriteString_TermIO(StrRef::FromC(text));
  WriteInt_TermIO(code, 12);
  WriteLn_TermIO();
}

}  // namespace

void ClearScrap_ScrapUtil() { ClearScrap_Clipboard(); }

std::string JoinLines_ScrapUtil(TextBuffer buffer) {
  const int32_t count = RecordCount_BufferText(buffer);
  // An empty buffer yields a one-character string holding a NUL, not an empty string.
  if (count <= 0) return std::string(1, '\0');
  std::string text;
  std::vector<char> line;
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t length = RecordLength_BufferText(buffer, n);
    // One zeroed byte beyond the record length keeps the copied record NUL-terminated.
    line.assign(std::size_t(length) + 1, '\0');
    Get_BufferText(buffer, n, StrVar(line.data(), length));
    text.append(line.data(), std::size_t(StrRef(line.data(), length).length()));
    // Records are separated, not terminated, by '\r': records "a" and "b" give "a\rb".
    if (n < count) text.push_back('\r');
  }
  return text;
}

void PutPasteBuffer_ScrapUtil() {
  const std::string text = JoinLines_ScrapUtil(Lookup_Buffer(StrRef::FromC(kPasteName)));
  ClearScrap_Clipboard();
  const int32_t code = PutScrap_Clipboard(kTextType_Clipboard, text);
  if (code != 0) Report("ERROR in AddScrapText: PutScrapFlavor failed!", code);
}

void SplitLines_ScrapUtil(std::string_view text, std::vector<std::string>& lines) {
  lines.clear();
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // A "\r\n" pair ends one line, while a lone '\r' or '\n' each end one: "a\r\nb\nc" gives
      // "a", "b", "c".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    // A full line ends only when more text follows on it; a line end right
    // behind it ends that same line instead of adding an empty one.
    if (int32_t(line.size()) >= kMaxLine_ScrapUtil) {
      lines.push_back(line);
      line.clear();
    }
    line.push_back(c);
  }
  // The text after the last line end is always added, so "x\n" gives "x" and an empty line, and
  // empty text gives one empty line.
  lines.push_back(line);
}

TextBuffer GetPasteBuffer_ScrapUtil() {
  TextBuffer buffer = Create_Buffer(StrRef::FromC(kPasteName), BufferOrganization::Text);
  if (buffer == nullptr) return nullptr;
  std::string text;
  const int32_t code = GetScrapText_Clipboard(text);
  // An empty clipboard is not an error; the buffer comes back without new records.
  if (code == kClipboardNoText) return buffer;
  if (code != 0) {
    Report("ERROR in GetPasteBuffer: GetScrapFlavorData failed!", code);
    return buffer;
  }
  if (text.empty()) return buffer;
  std::vector<std::string> lines;
  SplitLines_ScrapUtil(text, lines);
  // A record keeps only what comes before a NUL, so NULs are dropped rather
  // than cutting the line.
  for (std::string& line : lines) {
    std::erase(line, '\0');
    AppendChars_BufferText(buffer, line.data(), int32_t(line.size()));
  }
  return Lookup_Buffer(StrRef::FromC(kPasteName));
}

void PutPicture_ScrapUtil() {
  ClearScrap_Clipboard();
  // Without a picture the clipboard is still cleared, so its earlier contents are gone.
  if (PictureHandle_Graphics == nullptr) return;
  const std::vector<uint8_t>& bytes = PictureHandle_Graphics->bytes;
  const int32_t code = PutScrap_Clipboard(
      kPictType_Clipboard, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (code != 0) Report("ERROR in AddPicture: PutScrapFlavor failed!", code);
}
