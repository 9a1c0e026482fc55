/*
 * Tests the terminal output module. Written pieces go to the notebook hooks at once but reach the
 * /Shell/List text buffer as one record only when the line ends. Each hook appends a tag to
 * `screen`, so tests compare the exact sequence of terminal calls, beeps included. The fixture
 * builds the buffer tree, caps the list at 20000 records and installs the hooks and beep
 * procedure, and TearDown removes them again.
 */
#include "base/TermIO.h"

#include "base/BufferText.h"
#include "base/SysCalls.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace {

// Every call the notebook terminal received, in order, with the beeps.
std::vector<std::string> screen;

// Each hook records only its kind and text, so the expected vectors read as the order of terminal
// calls.
void StartLine() { screen.emplace_back("startLine"); }
void Write(StrRef text) { screen.emplace_back("write:" + std::string(text.view())); }
void Highlight(bool on) { screen.emplace_back(on ? "highlight:on" : "highlight:off"); }
void Erase() { screen.emplace_back("erase"); }
void Update() { screen.emplace_back("update"); }
void Beep(int16_t) { screen.emplace_back("beep"); }

class TermIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The buffer module must be up before "/Shell" is created, and the parent before
    // "/Shell/List".
    InitModule_Buffer();
    Create_Buffer("/Shell", BufferOrganization::Directory);
    list = Create_Buffer("/Shell/List", BufferOrganization::Text);
    SetMaxRecords_BufferText(list, 20000);
    InitModule_TermIO();
    InstallNotebookHooks_TermIO({StartLine, Write, Highlight, Erase, Update});
    InstallBeepProc_SysCalls(Beep);
    // Cleared last, so nothing the setup wrote counts toward a test's expectations.
    screen.clear();
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    InstallBeepProc_SysCalls(nullptr);
    Shutdown_Buffer();
  }
  // Records are numbered from 1. The 300-char array holds any record, since stored records are cut
  // to 255 characters.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(list); ++n) {
      char line[300];
      Get_BufferText(list, n, line);
      out.emplace_back(line);
    }
    return out;
  }
  using Texts = std::vector<std::string>;
  TextBuffer list = nullptr;
};

// The first piece opens a notebook line (startLine) and each piece is shown at once. The buffer
// gets the joined "aa" only on WriteLn.
TEST_F(TermIOTest, PiecesMakeOneRecord) {
  WriteString_TermIO("a");
  WriteString_TermIO("a");
  EXPECT_TRUE(Records().empty());
  WriteLn_TermIO();
  EXPECT_EQ(Records(), Texts{"aa"});
  EXPECT_EQ(screen, (Texts{"startLine", "write:a", "write:a"}));
  EXPECT_TRUE(Written_TermIO);
}

// A second line end with nothing pending stores an empty record. On screen it shows only as a new
// line.
TEST_F(TermIOTest, SecondLineEndStoresAnEmptyRecordAndScrolls) {
  WriteLine_TermIO("x");
  screen.clear();
  WriteLn_TermIO();
  EXPECT_EQ(Records(), (Texts{"x", ""}));
  EXPECT_EQ(screen, Texts{"startLine"});
}

// The unfinished "unfinished" is stored as its own record before the alert. The alert is written
// between highlight on and off, and the beep comes after.
TEST_F(TermIOTest, AlertLineIsHighlightedInTheNotebookThenBeeps) {
  WriteString_TermIO("unfinished");
  screen.clear();
  WriteAlertLine_TermIO(" ## trouble ## ");
  EXPECT_EQ(Records(), (Texts{"unfinished", " ## trouble ## "}));
  EXPECT_EQ(screen, (Texts{"highlight:on", "startLine", "write: ## trouble ## ", "highlight:off", "beep"}));
}

// Flush stores pending text as a record and clears Written_TermIO. A second Flush with nothing
// pending adds no record.
TEST_F(TermIOTest, FlushStartsANewLineAndRecord) {
  WriteString_TermIO("part");
  Flush_TermIO();
  EXPECT_FALSE(Written_TermIO);
  WriteString_TermIO("rest");
  WriteLn_TermIO();
  EXPECT_EQ(Records(), (Texts{"part", "rest"}));
  Flush_TermIO();
  EXPECT_EQ(Records().size(), 2u) << "nothing unfinished, nothing stored";
}

// The screen gets all 300 characters, at screen index 1 after startLine, while the record keeps
// the first 255.
TEST_F(TermIOTest, LongLinesAreShownWholeButStoredCut) {
  const std::string text(300, 'L');
  WriteLine_TermIO(std::string_view(text));
  EXPECT_EQ(Records(), Texts{text.substr(0, 255)});
  EXPECT_EQ(screen.at(1), "write:" + text);
}

// The separator is 4 + 60 + 4 = 68 characters. An empty record precedes it, and erase is the last
// screen call.
TEST_F(TermIOTest, ClearScreenKeepsTheTextAndAddsASeparator) {
  WriteLine_TermIO("before");
  ClearScreen_TermIO();
  const std::string separator = " (* " + std::string(60, '-') + " *) ";
  ASSERT_EQ(separator.size(), 68u);
  EXPECT_EQ(Records(), (Texts{"before", "", separator}));
  EXPECT_EQ(screen.back(), "erase");
}

// Each case writes one value and ends the line. Examples: a width narrower than the digits does
// not cut hex 1234; set16 with width 4 shows the low 4 bits of 0x5 as 0101; 3599.9996 s rounds up
// to 01:00:00.000; a real that does not fit fills its width with '*'; width 0 prints nothing.
TEST_F(TermIOTest, NumberWriters) {
  struct Case {
    const char* name;
    void (*write)();
    const char* text;
  } cases[] = {
      {"bool true", [] { WriteBoolean_TermIO(true); }, " TRUE"},
      {"bool false", [] { WriteBoolean_TermIO(false); }, "FALSE"},
      {"hex narrow", [] { WriteHex_TermIO(0x1234, 2); }, "1234"},
      {"hex wide", [] { WriteHex_TermIO(0x1234, 6); }, "  1234"},
      {"hex zero", [] { WriteHex_TermIO(0, 0); }, "0"},
      {"int", [] { WriteInt_TermIO(-42, 5); }, "  -42"},
      {"card", [] { WriteCard_TermIO(4000000000u, 0); }, "4000000000"},
      {"address", [] { WriteAddress_TermIO(reinterpret_cast<const void*>(uintptr_t{5000000000}), 12); },
       "  5000000000"},
      {"real too narrow", [] { WriteReal_TermIO(1.5, 9, 3); }, "*********"},
      {"real no width", [] { WriteReal_TermIO(1.5, 0, 3); }, ""},
      {"set16", [] { WriteSet16_TermIO(0x5, 4); }, "0101"},
      {"set32", [] { WriteSet32_TermIO(0x80000001u, 32); }, "10000000000000000000000000000001"},
      {"time", [] { WriteTime_TermIO(3599.9996); }, "01:00:00.000"},
      {"date", [] { WriteDate_TermIO(0.0); }, "1990/01/01 00:00:00.000"},
      // Widths at the ends of the int32 range once overflowed the field sums.
      {"real min width", [] { WriteReal_TermIO(1.5, std::numeric_limits<int32_t>::min(), 3); }, ""},
      {"real max digits", [] { WriteReal_TermIO(1.5, 12, std::numeric_limits<int32_t>::max()); }, "************"},
      {"engineering min width",
       [] { WriteEngineering_TermIO(1234.5, std::numeric_limits<int32_t>::min(), 8); }, " 1.2345k"},
      {"address min width",
       [] { WriteAddress_TermIO(reinterpret_cast<const void*>(uintptr_t{42}), std::numeric_limits<int32_t>::min()); },
       "42"},
  };
  // Before each case the module is re-initialised and Create_Buffer is called on the list path, so
  // each case is expected to leave exactly one record.
  for (const Case& c : cases) {
    InitModule_TermIO();
    Create_Buffer("/Shell/List", BufferOrganization::Text);
    c.write();
    WriteLn_TermIO();
    EXPECT_EQ(Records(), Texts{c.text}) << c.name;
  }
}

// 1234.5678 is written in exponent form (E+03) and must fill exactly 10 or 20 characters, with 3
// or 10 digits.
TEST_F(TermIOTest, RealsFillTheirWidth) {
  for (int32_t width : {10, 20}) {
    const int32_t digits = width == 10 ? 3 : 10;
    Create_Buffer("/Shell/List", BufferOrganization::Text);
    WriteReal_TermIO(1234.5678, width, digits);
    WriteLn_TermIO();
    const std::string line = Records().at(0);
    EXPECT_EQ(line.size(), static_cast<std::size_t>(width)) << line;
    EXPECT_NE(line.find("E+03"), std::string::npos) << line;
  }
  Create_Buffer("/Shell/List", BufferOrganization::Text);
  // 0.0015 in engineering form at width 12 must start with four spaces of padding.
  WriteEngineering_TermIO(0.0015, 12, 8);
  WriteLn_TermIO();
  const std::string line = Records().at(0);
  EXPECT_EQ(line.substr(0, 4), "    ") << line;
  EXPECT_EQ(line.size(), 12u) << line;
}

// With the list buffer deleted, and then with no hooks, writes and updates must neither fail nor
// create the buffer again.
TEST_F(TermIOTest, OutputWithoutTheNotebookBufferGoesNowhereSafely) {
  BufferHandle l = list;
  Delete_Buffer(l);
  WriteLine_TermIO("lost");
  InstallNotebookHooks_TermIO({});
  WriteLine_TermIO("quiet");
  ForceUpdate_TermIO();
  EXPECT_EQ(Lookup_Buffer("/Shell/List"), nullptr);
}

TEST_F(TermIOTest, NotebookKeepsItsLast20000Lines) {
  // 20005 lines against the 20000-record cap: the first five are dropped, so "6" is first and
  // "20005" last.
  for (int i = 1; i <= 20005; ++i) WriteLine_TermIO(StrRef::FromC(std::to_string(i).c_str()));
  const Texts records = Records();
  ASSERT_EQ(records.size(), 20000u);
  EXPECT_EQ(records.front(), "6");
  EXPECT_EQ(records.back(), "20005");
}

}  // namespace
