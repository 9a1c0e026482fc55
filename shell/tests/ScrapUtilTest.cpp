/*
 * Tests the bridge between the "Edit.Paste" text buffer and the clipboard.
 * PutPasteBuffer_ScrapUtil joins the buffer's records into carriage-return text, and
 * SplitLines_ScrapUtil and GetPasteBuffer_ScrapUtil split clipboard text back into records.
 * PutPicture_ScrapUtil places picture bytes on the clipboard. The fixture routes terminal output
 * into console so tests can check that nothing was printed. TearDown removes those hooks and
 * resets the picture state so neither carries into later tests.
 */
#include "shell/ScrapUtil.h"

#include <string>
#include <vector>

#include "base/TermIO.h"
#include "shell/GraphicsOutput.h"
#include "shell/tests/AlertFixture.h"

namespace {

// Gains a newline for each startLine call and the text of each write.
std::string console;

class ScrapUtilTest : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    console.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { console += '\n'; };
    hooks.write = [](StrRef text) { console += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
  }
  void TearDown() override {
    // Empty hooks are installed so output after the test is no longer added to console.
    InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
    ResetPictureState_Graphics();
    AlertFixture::TearDown();
  }
  // The tests rely on each appended string becoming one record; callers drop the result and find
  // the buffer again by its name.
  static TextBuffer Paste(const std::vector<std::string>& lines) {
    TextBuffer b = Create_Buffer("Edit.Paste", BufferOrganization::Text);
    for (const std::string& l : lines) AppendChars_BufferText(b, l.data(), int32_t(l.size()));
    return b;
  }
  // Records are numbered from 1. Each is read into room one longer than its length and cut at the
  // first NUL, so "third line" gets 11 chars and keeps 10.
  static std::vector<std::string> Records(TextBuffer b) {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(b); ++n) {
      std::string s(std::size_t(RecordLength_BufferText(b, n)) + 1, '\0');
      Get_BufferText(b, n, StrVar(s.data(), int32_t(s.size()) - 1));
      s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
      out.push_back(s);
    }
    return out;
  }
  // The found flag is ignored, so a missing text flavor reads as an empty string.
  static std::string Clip() {
    std::string bytes;
    OwnFlavor_Clipboard(kTextType_Clipboard, bytes);
    return bytes;
  }
};

TEST_F(ScrapUtilTest, PutJoinsWholeLinesWithCarriageReturns) {
  const std::string long300(300, 'L');
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {{"A", "B"}, "A\rB"},
      {{""}, ""},
      {{long300, "x"}, long300 + "\rx"},  // a long line stays whole
      {{"A", ""}, "A\r"},
  };
  for (const Case& c : cases) {
    Paste(c.lines);
    PutPasteBuffer_ScrapUtil();
    EXPECT_EQ(Clip(), c.text);
  }
  // With the buffer deleted, Put leaves one NUL byte as the text and prints no message.
  TextBuffer b = Lookup_Buffer("Edit.Paste");
  Delete_Buffer(b);
  PutPasteBuffer_ScrapUtil();
  EXPECT_EQ(Clip(), std::string(1, '\0'));
  EXPECT_EQ(console, "");
}

// CR, LF and CRLF each end a line, and a line end at the close of the text yields a final empty
// line. LF followed by CR counts as two ends. Long lines are cut every 256 chars, so 600 becomes
// 256 + 256 + 88. Empty text gives one empty line.
TEST_F(ScrapUtilTest, SplitEndsLinesAtCrLfAndCrLf) {
  const std::string six(600, 's');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r", {"A", "B", ""}},
      {"A\nB", {"A", "B"}},
      {"A\n\nB\n", {"A", "", "B", ""}},
      {"A\r\rB", {"A", "", "B"}},
      {"\n\r", {"", "", ""}},  // LF then CR: two line ends
      {six, {std::string(256, 's'), std::string(256, 's'), std::string(88, 's')}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    SplitLines_ScrapUtil(c.text, lines);
    EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
  }
}

// A line of exactly the record limit must not gain an empty line behind it:
// copying it and pasting it again would otherwise add a blank line each time.
TEST_F(ScrapUtilTest, LineOfTheLimitGainsNoEmptyLine) {
  // A line end right after a full line closes that line. So full + "\r\rB" gives full, "" and "B",
  // and two full lines back to back give two lines with no empty line between them.
  const std::string full(kMaxLine_ScrapUtil, 'f');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {full, {full}},
      {full + "\rB", {full, "B"}},
      {full + "\r\nB", {full, "B"}},
      {full + "\nB", {full, "B"}},
      {full + "\r\rB", {full, "", "B"}},
      {full + "\r", {full, ""}},
      {full + full, {full, full}},
      {full + "B", {full, "B"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    SplitLines_ScrapUtil(c.text, lines);
    // The message starts two chars before the limit so a failure shows the boundary.
    EXPECT_EQ(lines, c.lines) << c.text.substr(kMaxLine_ScrapUtil - 2);
  }
  Paste({full, "B"});
  // Three put-and-get rounds must keep the same two records.
  for (int round = 0; round < 3; ++round) {
    PutPasteBuffer_ScrapUtil();
    EXPECT_EQ(Records(GetPasteBuffer_ScrapUtil()), (std::vector<std::string>{full, "B"})) << "round " << round;
  }
}

TEST_F(ScrapUtilTest, GetFillsThePasteBufferFromAnotherProgram) {
  // The headless clipboard stands for another program's; the mixed LF and CRLF endings still give
  // three records.
  SetForeignClipboard_Headless(true, "one\ntwo\r\nthree");
  TextBuffer b = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Records(b), (std::vector<std::string>{"one", "two", "three"}));
  SetForeignClipboard_Headless(false, "");
  b = GetPasteBuffer_ScrapUtil();
  EXPECT_EQ(RecordCount_BufferText(b), 0);
  EXPECT_EQ(console, "");
}

TEST_F(ScrapUtilTest, RoundTripKeepsLines) {
  Paste({"first", "", "third line"});
  PutPasteBuffer_ScrapUtil();
  EXPECT_EQ(Records(GetPasteBuffer_ScrapUtil()), (std::vector<std::string>{"first", "", "third line"}));
}

TEST_F(ScrapUtilTest, PictureGoesOnTheClipboardAsPict) {
  // Text is put first so its absence afterwards shows that PutPicture cleared the clipboard even
  // with no picture set.
  PutScrap_Clipboard(kTextType_Clipboard, "text");
  ResetPictureState_Graphics();
  PutPicture_ScrapUtil();
  std::string bytes;
  EXPECT_FALSE(OwnFlavor_Clipboard(kTextType_Clipboard, bytes));  // emptied, nothing put
  EXPECT_FALSE(OwnFlavor_Clipboard(kPictType_Clipboard, bytes));
  PictureData picture;
  // The bytes are copied to the clipboard as they are and compared whole.
  picture.bytes = {0, 10, 0, 0, 0, 0, 0, 20, 0, 30, 0, 17, 2, 255};
  PictureHandle_Graphics = &picture;
  PutPicture_ScrapUtil();
  // The global is reset before the local picture goes out of scope so no later code sees its
  // address.
  PictureHandle_Graphics = nullptr;
  ASSERT_TRUE(OwnFlavor_Clipboard(kPictType_Clipboard, bytes));
  EXPECT_EQ(bytes, std::string(picture.bytes.begin(), picture.bytes.end()));
}

}  // namespace
