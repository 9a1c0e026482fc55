// The texts of the Parameters listings: blank filling, separators, quotes,
// clipboard lines, integer widths, file offsets, data kinds, solutions and
// the decoder tables.
#include "export/ExpBase.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/tests/ReplayFixture.h"

#include <cstring>

namespace {

class ParamsFormat : public ReplayFixture {
 protected:
  void SetUp() override {
    ReplayFixture::SetUp();
    InitModule_ShowPulsedBase();
    InvalidateLayout_ShowPulsedFill();
    InstallHooks_ShowPulsedProcs(Hooks_ShowPulsedProcs{});
    std::strcpy(Settings_Setup.ASCIISeparator, ", ");
    Settings_Setup.NotebookDigits = 9;
    ProgramKind_StimBase = 0;
    State_ExpBase.Work.clear();
  }
  void TearDown() override {
    InstallHooks_ShowPulsedProcs(Hooks_ShowPulsedProcs{});
    InitModule_ShowPulsedBase();
    State_ExpBase.Work.clear();
    ReplayFixture::TearDown();
  }
  static std::string& Line() { return State_ExpBase.Work; }
  static void Flag(int32_t p, bool on = true) { SetFlag_ShowPulsedBase(p, on); }
};

struct FillCase {
  const char* text;
  bool quoted;
  bool second;
};

TEST_F(ParamsFormat, AFieldIsRightAlignedInItsWidthBehindTheSeparator) {
  const FillCase cases[] = {
      {"abc", false, true},
      {"abc", true, true},
      {"abcdefghijklmnopqrst", false, true},
      {"abc", false, false},
  };
  // The field width is 16: 13 blanks plus abc, or 11 blanks plus the five characters of "abc". A
  // 20-character text is not cut, and an empty line gets no separator before its first field.
  const std::string expected[] = {
      "x, " + std::string(13, ' ') + "abc",
      "x, " + std::string(11, ' ') + "\"abc\"",
      "x, abcdefghijklmnopqrst",
      std::string(13, ' ') + "abc",
  };
  Flag(63);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Line() = cases[i].second ? "x" : "";
    FillupAndConcat_ShowPulsedProcs(63, StrRef::FromC(cases[i].text), cases[i].quoted);
    EXPECT_EQ(Line(), expected[i]) << i;
  }
}

TEST_F(ParamsFormat, AnUnflaggedFieldAddsNothingAndALineEndFlagWritesTheLine) {
  Line() = "x";
  // Flag 66 is off, so nothing is added. Once 66 and 67 are on, the field is added and the
  // finished line goes to the notebook and is emptied.
  FillupAndConcat_ShowPulsedProcs(66, "abc", false);
  EXPECT_EQ(Line(), "x");
  Flag(66);
  Flag(67);
  FillupAndConcat_ShowPulsedProcs(66, "abc", false);
  EXPECT_EQ(Line(), "") << "the line ended after the field";
  EXPECT_TRUE(NotebookHas("x, " + std::string(13, ' ') + "abc"));
}

TEST_F(ParamsFormat, OnTheClipboardAFieldIsALineOfTitleColonTabAndValue) {
  PasteBuffer_ShowPulsedBase = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  WriteToClip_ShowPulsedBase = true;
  // MinStringLength 3 leaves the value unpadded. Item 144 is titled Label, and the quotes stay on
  // the clipboard line.
  MinStringLength_ShowPulsedBase = 3;
  Flag(144);
  FillupAndConcat_ShowPulsedProcs(144, "abc", true);
  ASSERT_EQ(RecordCount_BufferText(PasteBuffer_ShowPulsedBase), 1);
  char line[80];
  Get_BufferText(PasteBuffer_ShowPulsedBase, 1, line);
  EXPECT_STREQ(line, "Label:\t\"abc\"");
  WriteToClip_ShowPulsedBase = false;
}

struct WidthCase {
  int16_t digits;
  int32_t value;
  const char* text;
};

TEST_F(ParamsFormat, IntegerWidthsFollowNotebookDigits) {
  const WidthCase cases[] = {
      {9, 7, "    7"},         {9, 12345, "    12345"}, {9, 1234567890, "  1234567890"},
      {9, -5, "   -5"},        {6, 7, " 7"},            {6, 123, "   123"},
      {6, 1234567, "1234567"},
  };
  Flag(69);
  for (const WidthCase& c : cases) {
    Settings_Setup.NotebookDigits = c.digits;
    // MinStringLength is cleared each time so the width comes from NotebookDigits alone. With 9
    // digits, 7 takes five characters and 1234567890 twelve; with 6 digits, 7 takes two. A wider
    // number is never cut.
    MinStringLength_ShowPulsedBase = 0;
    Line().clear();
    char text[32];
    DecodeInt_ShowPulsedProcs(69, c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST_F(ParamsFormat, ATemporaryFileOffsetCarriesItsMark) {
  char text[32];
  // The true argument marks the offset as temporary, so -temp follows the padded number.
  DecodeFileOffset_ShowPulsedProcs(504, 5120, true, text);
  EXPECT_STREQ(text, " 5120-temp");
}

bool LockInName(const PulsedTrace&, StrVar name) {
  Assign_Strings(name, "LockIn-Cm");
  return true;
}

TEST_F(ParamsFormat, TheDataKindNamesChannelMonitorAndByteOrder) {
  PulsedTrace t{};
  t.adcMode = 1;
  t.adChannel = 1;  // the recording channel, not the input
  t.sourceNumber = 2;
  t.dataKind = CurrentMon_DataKind;
  // Stored in the byte order this machine does not use.
  if (!SwapTrace_DataFile(t)) t.dataKind ^= LittleEndian_DataKind;
  char text[64];
  DecodeDataKind_ShowPulsedProcs(t, text);
  EXPECT_STREQ(text, "Adc2-Imon_Swap");

  PulsedTrace v{};
  v.dataKind = Virtual_DataKind | CurrentMon_DataKind;
  // The opposite check makes v native, so its text has no _Swap. Without a hook a virtual trace
  // reads Virtual, and a virtualName hook supplies the whole name.
  if (SwapTrace_DataFile(v)) v.dataKind ^= LittleEndian_DataKind;
  DecodeDataKind_ShowPulsedProcs(v, text);
  EXPECT_STREQ(text, "Virtual");
  Hooks_ShowPulsedProcs hooks{};
  hooks.virtualName = LockInName;
  InstallHooks_ShowPulsedProcs(hooks);
  DecodeDataKind_ShowPulsedProcs(v, text);
  EXPECT_STREQ(text, "LockIn-Cm") << "no -Imon for a virtual trace";

  PulsedTrace leak = t;
  // A copy of t keeps its foreign byte order. With the leak bit set, the text is Leak with the
  // swap mark, and neither channel nor monitor is named.
  leak.dataKind = uint16_t(leak.dataKind | Leak_DataKind | VoltageMon_DataKind);
  DecodeDataKind_ShowPulsedProcs(leak, text);
  EXPECT_STREQ(text, "Leak_Swap");
}

TEST_F(ParamsFormat, ASolutionWithoutNameIsWrittenAsItsNumber) {
  PulsedTrace t{};
  t.intSolution = 17;
  Flag(489);
  char text[80];
  Line() = "x";
  // With no name, 17 is written unquoted in the 16-wide field (14 blanks). With a name the text is
  // quoted: 11 blanks plus five characters.
  DecodeSolution_ShowPulsedProcs(489, t, true, text);
  EXPECT_EQ(Line(), "x, " + std::string(14, ' ') + "17") << "width 5, unquoted, in the field width";
  std::strcpy(t.intSolutionName, "KCl");
  Line() = "x";
  DecodeSolution_ShowPulsedProcs(489, t, true, text);
  EXPECT_EQ(Line(), "x, " + std::string(11, ' ') + "\"KCl\"");
}

struct DecoderCase {
  void (*decode)(uint8_t, StrVar);
  uint8_t value;
  const char* text;
};

TEST_F(ParamsFormat, TheDecoderTablesGiveTheirTextsAndTheirLastRowForAnyOther) {
  // A value past a table's end gives that table's last row: ------- or unknown.
  const DecoderCase cases[] = {
      {DecodeMode_ShowPulsed, 0, "In-Out"},        {DecodeMode_ShowPulsed, 3, "Whole-Cell"},
      {DecodeMode_ShowPulsed, 4, "C-Clamp"},       {DecodeMode_ShowPulsed, 9, "-------"},
      {DecodeDataFormat_18, 0, "2-byte integer"},  {DecodeDataFormat_18, 3, "8-byte real"},
      {DecodeDataFormat_18, 4, "-------"},         {DecodeOperationMode_22, 4, "SVET"},
      {DecodeOperationMode_22, 5, "unknown"},      {DecodeRegulationInput_23, 5, "SF Phase"},
      {DecodeRegulationInput_23, 6, "unknown"},
  };
  for (const DecoderCase& c : cases) {
    char text[40] = "";
    c.decode(c.value, StrVar(text));
    EXPECT_STREQ(text, c.text) << int(c.value);
  }
  // Program kind 2 switches the mode table. 3 reads Potentiostatic, and 0, which reads In-Out
  // under kind 0, reads -------.
  ProgramKind_StimBase = 2;
  char text[40];
  DecodeMode_ShowPulsed(3, text);
  EXPECT_STREQ(text, "Potentiostatic");
  DecodeMode_ShowPulsed(0, text);
  EXPECT_STREQ(text, "-------");
  ProgramKind_StimBase = 0;
  // The mode is read from byte 4 of the scan block and the axis from byte 5. The table has gaps: 9
  // and 12 read unknown between the named 10 and 17.
  uint8_t scan[96] = {};
  const std::pair<uint8_t, const char*> modes[] = {{0, "no scan"}, {9, "unknown"}, {10, "SF-Spectra"},
                                                   {12, "unknown"}, {17, "Z-Tracking 3D"}, {18, "unknown"}};
  for (auto [mode, name] : modes) {
    scan[4] = mode;
    DecodeScanMode_20(scan, text);
    EXPECT_STREQ(text, name) << int(mode);
  }
  scan[5] = 5;
  DecodeScanAxis_21(scan, text);
  EXPECT_STREQ(text, "SF Frequency");
}

}  // namespace
