/*
 * Tests the line-based key and value text format. InitVariables_TextFile starts a pass over a
 * TextImage_TextFile, writing when its flag is true. Each Process*_TextFile call then either
 * appends a line for its key or finds that key's line and parses the value into the variable.
 * Errors land in ErrorNumber_TextFile and ErrorDescr_TextFile, and missing keys are counted in
 * ID_NotFound_TextFile and reported to the notebook. The fixture captures notebook lines without
 * their highlight flag, and Read and Write restart a pass on its image.
 */
#include "settings/TextFile.h"

#include "base/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_notebook;

void Capture(StrRef line, bool) { g_notebook.emplace_back(line.view()); }

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notebook.clear();
    InstallNotebook_TextFile(Capture);
  }
  void TearDown() override { InstallNotebook_TextFile(nullptr); }

  // Starts a read pass over the given file text.
  void Read(const std::string& text) {
    image.bytes = text;
    InitVariables_TextFile(image, false);
  }
  // Starts a write pass. Each case calls it first, so image.bytes holds only that case's line.
  void Write() { InitVariables_TextFile(image, true); }

  TextImage_TextFile image;
};

TEST_F(TextFileTest, WrittenValueForms) {
  struct Case {
    const char* name;
    void (*write)();
    const char* line;
  };
  // After one blank following the key: booleans are TRUE or FALSE after a second blank; reals take
  // 16 columns with ten significant digits and a leading blank or minus; NAN and INF are
  // right-aligned in the same width; a Set16 is written as its signed 16-bit value (0x8005 gives
  // -32763); a NUL char is written as ""; strings are quoted with inner quotes left as they are; a
  // colour is three numbers; and an indexed key has its index appended.
  static const Case kCases[] = {
      {"bool", [] { bool v = true; ProcessBool_TextFile("StoreOnExit", v); }, "StoreOnExit  TRUE\n"},
      {"false", [] { bool v = false; ProcessBool_TextFile("B", v); }, "B  FALSE\n"},
      {"real", [] { double v = 0.001; ProcessLongReal_TextFile("R", v); }, "R  1.000000000E-03\n"},
      {"negative", [] { double v = -2.5e-12; ProcessLongReal_TextFile("R", v); }, "R -2.500000000E-12\n"},
      {"nan", [] { double v = std::nan(""); ProcessLongReal_TextFile("R", v); }, "R              NAN\n"},
      {"inf", [] { double v = -INFINITY; ProcessLongReal_TextFile("R", v); }, "R              INF\n"},
      {"int32", [] { int32_t v = -2147483647 - 1; ProcessInt32_TextFile("I", v); }, "I -2147483648\n"},
      {"card32", [] { uint32_t v = 4294967295u; ProcessCard32_TextFile("C", v); }, "C 4294967295\n"},
      {"set16", [] { uint16_t v = 0x8005; ProcessSet16_TextFile("S", v); }, "S -32763\n"},
      {"ord", [] { uint8_t v = 200; ProcessOrdOfChar_TextFile("O", v); }, "O 200\n"},
      {"byte", [] { int8_t v = -5; ProcessByte_TextFile("Y", v); }, "Y -5\n"},
      {"nul char", [] { char v = '\0'; ProcessChar_TextFile("Ch", v); }, "Ch \"\"\n"},
      {"char", [] { char v = 'C'; ProcessChar_TextFile("Ch", v); }, "Ch C\n"},
      {"string", [] { char v[8] = "a\"b"; ProcessString_TextFile("Str", v); }, "Str \"a\"b\"\n"},
      {"colour",
       [] {
         RGBColor_TextFile v{65535, 0, 40959};
         ProcessColor_TextFile("Col", v);
       },
       "Col 65535, 0, 40959\n"},
      {"indexed", [] { int16_t v = 7; ProcessIndexedInt16_TextFile("TraceX", v, 0); }, "TraceX0 7\n"},
  };
  for (const Case& c : kCases) {
    Write();
    c.write();
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c.name;
    EXPECT_EQ(image.bytes, c.line) << c.name;
  }
}

TEST_F(TextFileTest, BooleanFormsAndIndentation) {
  // Any value starting with t or T reads as true, "Tx" included, and blanks or tabs before the key
  // are skipped. "yes" is an encoding error with code -1.
  static const char* kLines[] = {"StoreOnExit t", "StoreOnExit true", "StoreOnExit  TRUE", "   StoreOnExit TRUE",
                                 "\t StoreOnExit Tx"};
  for (const char* line : kLines) {
    Read(std::string(line) + "\n");
    bool v = false;
    ProcessBool_TextFile("StoreOnExit", v);
    EXPECT_EQ(ErrorNumber_TextFile, 0) << line;
    EXPECT_TRUE(v) << line;
  }
  Read("StoreOnExit yes\n");
  bool v = false;
  ProcessBool_TextFile("StoreOnExit", v);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"StoreOnExit\": encoding error.");
}

TEST_F(TextFileTest, TabAfterKeyLeavesNoValue) {
  // The key still matches when a tab ends it, but the value after the tab is not taken, so the
  // lookup fails with "number not found".
  Read("StoreOnExit\tTRUE\n");
  bool v = false;
  ProcessBool_TextFile("StoreOnExit", v);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"StoreOnExit\": number not found.");
}

// A key must be the whole first word: the lines of longer keys that begin
// with it are not its own.
TEST_F(TextFileTest, KeysMatchWholeWords) {
  // Osci and FixedYmin1 are not found and their variables keep their old values. Each miss adds
  // one to ID_NotFound_TextFile and writes one notebook line but leaves ErrorNumber_TextFile at 0.
  // Index 10 does find its own line.
  Read("OsciLeft 5\nFixedYmin10  2.000000000E+00\nFixedYmin11  3.000000000E+00\n");
  int16_t osci = 99;
  ProcessInt16_TextFile("Osci", osci);
  EXPECT_EQ(osci, 99);
  double ymin1 = 7.0;
  ProcessIndexedLongReal_TextFile("FixedYmin", ymin1, 1);
  EXPECT_EQ(ymin1, 7.0);
  double ymin10 = 0.0;
  ProcessIndexedLongReal_TextFile("FixedYmin", ymin10, 10);
  EXPECT_EQ(ymin10, 2.0);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(ID_NotFound_TextFile, 2);
  ASSERT_EQ(g_notebook.size(), 2u);
  EXPECT_EQ(g_notebook[0], "\"Osci\" not found.");
  EXPECT_EQ(g_notebook[1], "\"FixedYmin1\" not found.");
}

TEST_F(TextFileTest, LookupWrapsOnceFromTheStart) {
  Read("A 1\nB 2\nC 3\n");
  // Asking for C first moves the search to the end. A and B are then found by wrapping to the
  // start, and none of the three counts as missing.
  int32_t c = 0, a = 0, b = 0;
  ProcessInt32_TextFile("C", c);
  ProcessInt32_TextFile("A", a);
  ProcessInt32_TextFile("B", b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(ID_NotFound_TextFile, 0);
}

// Once a key was missing, the following lookups may answer from what the
// first sweep saw; they must give exactly what a sweep gives: indented keys,
// keys after a tab, keys that only the second piece of an overlong line
// begins with, and words that stand later in a line.
TEST_F(TextFileTest, LookupsAfterAMissingKeyFindWhatASweepFinds) {
  // The piece is one character short of kLineSize_TextFile, so its line is read as two pieces and
  // the second one begins with "Split". "Dup" comes back as 5, 6, 5 because each lookup starts
  // after the last match and wraps. "Word" is never a first word, and "x" is not a whole first
  // word.
  const std::string piece(kLineSize_TextFile - 1, 'x');
  Read("A 1\n  \tIndented 2\nLater 3 Word\n" + piece + "Split 4\nDup 5\nDup 6\nTab\t7\nZ 8\n");
  struct Case {
    const char* key;
    bool found;
    int32_t value;
  };
  static const Case kCases[] = {
      {"Missing", false, -1}, {"Indented", true, 2}, {"Word", false, -1}, {"Split", true, 4},
      {"Dup", true, 5},       {"Dup", true, 6},      {"Dup", true, 5},    {"Later", true, 3},
      {"A", true, 1},         {"Z", true, 8},        {"x", false, -1},    {"Missing", false, -1},
  };
  int32_t missing = 0;
  for (const Case& c : kCases) {
    int32_t v = -1;
    ProcessInt32_TextFile(StrRef::FromC(c.key), v);
    missing += c.found ? 0 : 1;
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c.key << ErrorDescr_TextFile;
    EXPECT_EQ(v, c.value) << c.key;
    EXPECT_EQ(ID_NotFound_TextFile, missing) << c.key;
  }
  EXPECT_EQ(g_notebook.back(), "\"Missing\" not found.");
  int32_t v = -1;
  // After the sweep, the tab-separated line still gives "number not found", just as a lookup
  // without a miss does.
  ProcessInt32_TextFile("Tab", v);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"Tab\": number not found.");
}

TEST_F(TextFileTest, LineEndsReadAlike) {
  // LF, CR, CR LF and NUL each end a line, and the last line needs no terminator.
  const std::string kEnds[] = {"\n", "\r", "\r\n", std::string(1, '\0')};
  for (const std::string& end : kEnds) {
    Read("A 11" + end + "B  2.500000000E+00" + end + "C \"x y\"");
    int32_t a = 0;
    double b = 0;
    char c[8] = "";
    ProcessInt32_TextFile("A", a);
    ProcessLongReal_TextFile("B", b);
    ProcessString_TextFile("C", c);
    EXPECT_EQ(ErrorNumber_TextFile, 0);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 2.5);
    EXPECT_STREQ(c, "x y");
  }
}

TEST_F(TextFileTest, WrittenLineEndFollowsMode) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    Write();
    image.lineEndMode = mode;
    int32_t v = 1;
    ProcessInt32_TextFile("A", v);
    // Mode 0 writes CR, mode 1 writes CR LF and mode 2 writes LF.
    EXPECT_EQ(image.bytes, mode == 1 ? "A 1\r\n" : mode == 2 ? "A 1\n" : "A 1\r");
  }
}

// Every character, a blank and a string that fills its array included,
// returns from a written file.
TEST_F(TextFileTest, CharactersAndFullStringsRoundTrip) {
  for (int c = 0; c < 256; ++c) {
    // CR and LF are left to the next test. Every other byte, NUL, blank and quote included, comes
    // back after one write and one read.
    if (c == '\n' || c == '\r') continue;
    Write();
    char v = static_cast<char>(c);
    ProcessChar_TextFile("Ch", v);
    const std::string written = image.bytes;
    Read(written);
    char back = 'z';
    ProcessChar_TextFile("Ch", back);
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c;
    EXPECT_EQ(static_cast<unsigned char>(back), c) << written;
  }
  char full[8];
  // Eight characters with no NUL fill the array. They come back as eight bytes with no terminator,
  // while a shorter string comes back NUL-terminated.
  std::memcpy(full, "ABCDEFGH", 8);
  Write();
  ProcessString_TextFile("S", full);
  Read(image.bytes);
  char back[8] = "x";
  ProcessString_TextFile("S", back);
  EXPECT_EQ(std::memcmp(back, "ABCDEFGH", 8), 0);
  char shorter[8] = "";
  Read("S \"abc\"\n");
  ProcessString_TextFile("S", shorter);
  EXPECT_STREQ(shorter, "abc");
}

// A line end in a character variable (a version letter read from a damaged
// memory chip) is stored as NUL: the file and the keys after it stay readable.
TEST_F(TextFileTest, LineEndCharactersKeepTheFileReadable) {
  for (const char c : {'\r', '\n'}) {
    Write();
    char v = c;
    int32_t n = 5;
    ProcessChar_TextFile("Ch", v);
    ProcessInt32_TextFile("N", n);
    // Reading the written text back yields NUL for the line-end character, and N is still found
    // after it.
    Read(image.bytes);
    char back = 'z';
    n = 0;
    ProcessChar_TextFile("Ch", back);
    ProcessInt32_TextFile("N", n);
    EXPECT_EQ(ErrorNumber_TextFile, 0) << ErrorDescr_TextFile;
    EXPECT_EQ(back, '\0');
    EXPECT_EQ(n, 5);
  }
}

TEST_F(TextFileTest, StringWithoutOpeningQuoteEndsThePass) {
  Read("S abc\nT 1\n");
  char s[8] = "old";
  int32_t t = 0;
  // Without the opening quote the pass stops: s keeps "old", and the later key T is never read, so
  // t stays 0.
  ProcessString_TextFile("S", s);
  ProcessInt32_TextFile("T", t);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"S\": starting quotes not found.");
  EXPECT_STREQ(s, "old");
  EXPECT_EQ(t, 0);
}

TEST_F(TextFileTest, NumbersOutOfRange) {
  Read("U 65536\n");
  uint16_t u = 0;
  // 65536 does not fit in 16 bits, so the error is -1 and the variable is left at 65535. Set16
  // accepts the signed form, with -32768 giving 0x8000, and OrdOfChar keeps only the low byte, so
  // 300 gives 44.
  ProcessCard16_TextFile("U", u);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  EXPECT_EQ(u, 65535);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"U\": encoding error.");

  Read("S -32768\n");
  uint16_t set = 0;
  ProcessSet16_TextFile("S", set);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(set, 0x8000);

  Read("O 300\n");
  uint8_t o = 0;
  ProcessOrdOfChar_TextFile("O", o);
  EXPECT_EQ(o, 300 & 0xFF);
}

TEST_F(TextFileTest, RealsRoundTripWithinTenDigits) {
  // The tolerance is relative, 1e-9 of the value, to match ten written digits. For 0.0 the
  // tolerance is zero, so that value must come back exactly. NaN is checked separately because it
  // compares equal to nothing.
  const double values[] = {0.001, -1.0e-300, 6.02214076e23, 1.0 / 3.0, 0.0};
  for (double x : values) {
    Write();
    double v = x;
    ProcessLongReal_TextFile("R", v);
    Read(image.bytes);
    double back = 99.0;
    ProcessLongReal_TextFile("R", back);
    EXPECT_NEAR(back, x, std::fabs(x) * 1e-9) << image.bytes;
  }
  Write();
  double nan = std::nan("");
  ProcessLongReal_TextFile("R", nan);
  Read(image.bytes);
  double back = 0;
  ProcessLongReal_TextFile("R", back);
  EXPECT_TRUE(std::isnan(back));
}

TEST_F(TextFileTest, BinhexLinesAndRoundTrip) {
  uint8_t block[33];
  for (int i = 0; i < 33; ++i) block[i] = static_cast<uint8_t>(i * 37 + 250);
  Write();
  // 33 bytes take two lines, keyed GLPParams1 and GLPParams2, while 32 bytes fit on one line under
  // the plain key, so one line holds 32 bytes. Each byte becomes two characters from ' ' to '/',
  // one per nibble, low nibble first.
  ProcessBinhex_TextFile("GLPParams", block, 33);
  const std::string written = image.bytes;
  ASSERT_EQ(written.substr(0, 12), "GLPParams1 \"");
  EXPECT_NE(written.find("\nGLPParams2 \""), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
  for (char c : written.substr(written.find('"') + 1, 64)) {
    EXPECT_GE(c, ' ');
    EXPECT_LE(c, '/');
  }
  uint8_t back[33] = {};
  Read(written);
  ProcessBinhex_TextFile("GLPParams", back, 33);
  EXPECT_EQ(std::memcmp(back, block, 33), 0);

  Write();
  ProcessBinhex_TextFile("K", block, 32);
  EXPECT_EQ(image.bytes.substr(0, 3), "K \"");
  EXPECT_EQ(std::count(image.bytes.begin(), image.bytes.end(), '\n'), 1);

  // Byte 0x21: low nibble 1 -> '!', high nibble 2 -> '"'.
  Read("K \"!\"\"\n");
  uint8_t one = 0;
  ProcessBinhex_TextFile("K", &one, 1);
  EXPECT_EQ(one, 0x21);

  // A single character with no closing quote cannot fill two bytes, which is an encoding error.
  Read("K \"!\n");
  uint8_t two[2] = {};
  ProcessBinhex_TextFile("K", two, 2);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"K\": encoding error.");
}

TEST_F(TextFileTest, ByteArraysRoundTrip) {
  uint8_t array[40];
  for (int i = 0; i < 40; ++i) array[i] = static_cast<uint8_t>(255 - i * 3);
  Write();
  ProcessByteArray_TextFile("WindowSwitch", array, 40);
  // The first line carries index 1 and begins with 255, the array's first value.
  EXPECT_EQ(image.bytes.substr(0, 19), "WindowSwitch1  255,");
  uint8_t back[40] = {};
  Read(image.bytes);
  ProcessByteArray_TextFile("WindowSwitch", back, 40);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(std::memcmp(back, array, 40), 0);

  // Only two values for a three-byte array is an encoding error.
  Read("R  1,2\n");
  uint8_t three[3] = {9, 9, 9};
  ProcessByteArray_TextFile("R", three, 3);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"R\": encoding error.");
}

TEST_F(TextFileTest, LineChecksums) {
  // 1684234950 is the LineCRC of "abcde". The image checksum is the same for all three line ends.
  // A line starting with "CRC " is left out whatever its number, and the empty last line adds
  // nothing, while "x CRC 1" counts as an ordinary line.
  EXPECT_EQ(LineCRC_TextFile("abcde", 5), 1684234950u);
  for (const char* end : {"\n", "\r", "\r\n"}) {
    image.bytes = std::string("abc") + end + "abcde" + end + "CRC 12" + end + "" + end;
    EXPECT_EQ(ComputeCRC_TextFile(image), 1684260234u) << end;
  }
  image.bytes = "abc\nabcde\nCRC 999\n";
  EXPECT_EQ(ComputeCRC_TextFile(image), 1684260234u);
  image.bytes = "abc\nabcde\nx CRC 1\n";
  EXPECT_NE(ComputeCRC_TextFile(image), 1684260234u);
}

TEST_F(TextFileTest, ChecksumLineWrittenAndFound) {
  Write();
  int32_t a = 5;
  ProcessInt32_TextFile("A", a);
  int32_t stored = 0;
  uint32_t computed = 0;
  // On a write pass, ProcessCRC_TextFile sums the lines written so far and appends a CRC line with
  // that sum. For the single line "A 5", the sum equals that line's LineCRC.
  ASSERT_TRUE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(static_cast<uint32_t>(stored), computed);
  EXPECT_EQ(computed, LineCRC_TextFile("A 5", 3));
  EXPECT_EQ(image.bytes, "A 5\nCRC " + std::to_string(computed) + "\n");

  Read(image.bytes);
  int32_t readStored = 0;
  uint32_t readComputed = 0;
  // On a read pass, it returns both the stored number and a fresh sum over the lines.
  EXPECT_TRUE(ProcessCRC_TextFile(readStored, readComputed));
  EXPECT_EQ(readStored, stored);
  EXPECT_EQ(readComputed, computed);

  Read("A 5\nB 1\n");
  int32_t missing = 0;
  // Without a CRC line the call returns false and does not add to the not-found count.
  ProcessInt32_TextFile("Z", missing);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  EXPECT_FALSE(ProcessCRC_TextFile(readStored, readComputed));
  EXPECT_EQ(ID_NotFound_TextFile, 1);
}

TEST_F(TextFileTest, VeryLongLinesComeInPieces) {
  // The quoted text is longer than kLineSize_TextFile, so the line arrives in pieces. The
  // 16-character array is filled completely with no NUL, and the next key N is still read.
  std::string text(kLineSize_TextFile + 100, 'x');
  text = "K \"" + text + "\"\nN 3\n";
  Read(text);
  char s[16] = "";
  int32_t n = 0;
  ProcessString_TextFile("K", s);
  ProcessInt32_TextFile("N", n);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(std::string(s, 16), std::string(16, 'x'));
  EXPECT_EQ(n, 3);
}

// Number texts do not follow the user's locale.
TEST_F(TextFileTest, NumbersIgnoreTheLocale) {
  // The old locale is copied into a std::string because setlocale may overwrite the text it
  // returned. The test is skipped when the German locale, which uses a decimal comma, is not
  // installed.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  Write();
  double v = 1234.5;
  ProcessLongReal_TextFile("R", v);
  const std::string written = image.bytes;
  Read(written);
  double back = 0.0;
  ProcessLongReal_TextFile("R", back);
  // The locale is put back before the expectations are checked.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(written, "R  1.234500000E+03\n");
  EXPECT_EQ(back, 1234.5);
}

}  // namespace
