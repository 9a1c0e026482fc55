/*
 * Exercises the settings file end to end: the fixture's Save stores the global record into an
 * in-memory image, Load hands edited text back to the reader, and each test checks the record, the
 * error text and the alerts that result. Files are edited with the line helpers, and an edited
 * file then needs either a CRC line of 0 or the sum Resum recomputes. Load clears defaultsLoaded
 * first, so a test sees whether this load fell back to defaults.
 */
#include "settings/SetupFile.h"

#include "base/IOBase.h"

#include "settings/SetupDefaults.h"
#include "settings/SetupMain.h"
#include "settings/tests/SetupTestSupport.h"

#include <cstring>

using namespace setup_test;

namespace {

class SetupFileTest : public SetupTest {
 protected:
  // The record as a file image, header set as a save sets it.
  std::string Save() {
    // The header is reset before each save and NeverStored cleared, so two saves of one record
    // give equal images and the layout test can expect a FALSE line.
    InitHeader_42(Settings_Setup);
    Settings_Setup.NeverStored = false;
    TextImage_TextFile image;
    // A failed save is reported with the pass's error text, but the image is returned anyway.
    EXPECT_TRUE(Save_SetupFile(image)) << ErrorDescr_TextFile;
    return image.bytes;
  }

  bool Load(const std::string& text) {
    TextImage_TextFile image;
    image.bytes = text;
    // Cleared here so that only this load can set it.
    defaultsLoaded = false;
    return Read_SetupFile(StrRef::FromC(settingsPath.c_str()), image, defaultsLoaded);
  }

  // Sets the CRC line so that the file passes the checksum rule again.
  static std::string Resum(const std::string& text) {
    TextImage_TextFile image;
    // ComputeCRC_TextFile skips every line starting with CRC, so the stale value does not enter
    // the sum, and writing the new value over it keeps the file consistent.
    image.bytes = text;
    return ReplaceLine(text, "CRC", "CRC " + std::to_string(ComputeCRC_TextFile(image)));
  }

  bool defaultsLoaded = false;
};

// Gives fields values that stress their text forms: a colour at 65535, negative small integers, a
// blank char, a tab separator, bit 15 of a 16-bit set, texts with quotes and blanks, a name
// filling its array without a NUL, and byte blocks long enough to need numbered lines.
void Perturb(SettingsRecord& s) {
  s.NextMaxSamplePoints = 123456;
  s.MaxStimTraces = 7;
  s.StoreOnExit = false;
  s.ShownTraces = 12;
  SetColor_34(s.HardRGB, 1, 2, 3);
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) {
    SetColor_34(s.TraceRGB[i], static_cast<uint16_t>(i * 100), static_cast<uint16_t>(i * 200),
                static_cast<uint16_t>(65535 - i));
    SetColor_34(s.DimmedTraceRGB[i], static_cast<uint16_t>(i), 7, 9);
    s.FixedYmin[i] = i * 0.25 - 3.0;
    s.FixedYmax[i] = 1.5e-9 * i;
    s.DispGain[i] = 2.0 + i;
    s.AutoGain[i] = 0.5 + i;
    s.DigBandwidth[i] = 1000.0 * i;
    s.DrawKind[i] = static_cast<uint16_t>(i * 1777);
    s.TcEnumerator[i] = static_cast<int16_t>(-i);
    s.TcKind[i] = static_cast<int8_t>(i % 7);
  }
  s.FrameWDescr = {10, 20, 300, 400, 3, 12};
  s.NotebookWDescr = {60, 5, 160, 500, 22, 10};
  s.OsciTop = 77;
  s.TreeShow = false;
  s.Tracing = 200;
  s.AmplVersion = 'C';
  s.ActiveAmpl = 5;
  s.OldAmpl = 8;
  s.ADBoard = 3;
  s.ADBoardNo = 5;
  for (int32_t i = 0; i < 16; ++i) s.AdcInputRanges[i] = static_cast<uint8_t>(i * 16);
  s.ZapDur = 2.5e-5;
  s.NextExpNumber = 42;
  s.HoldOut = -1;
  s.VCStimScale = 0.125;
  // A bare blank would leave its line without a value, so it has to be written in quotes; the
  // script test below expects " " for it.
  s.LastY5 = ' ';
  s.BatchCommKind = 2;
  s.FileFlush = -3;
  s.ASCIISeparator[0] = '\t';
  s.ASCIISeparator[1] = '\0';
  s.LineEndMode = 1;
  // With bit 15 set, 0x8001 does not fit a signed 16-bit number, so this checks that the top bit
  // survives the round trip.
  s.Graph3D = 0x8001;
  s.EndTime = 12.5;
  s.OnlineSweeps = 77;
  Assign_Strings(s.CommonPath, "/data/common/");
  Assign_Strings(s.DataFile, "/data/exp/Cell 1.dat");
  s.ShowAdcs = 0x00F0;
  // Quotes inside a text must be kept, since only the quote that ends the line closes it.
  Assign_Strings(s.SerialString, "hello, \"world\"");
  Assign_Strings(s.DacTheo[2].name, "Stim");
  Assign_Strings(s.DacTheo[2].text, "2*x+1");
  s.DacTheo[2].mode = 2;
  s.DacTheo[2].scale = 0.5;
  Assign_Strings(s.AdcTheo[5].name, "Imon2");
  Assign_Strings(s.AdcTheo[5].text, "table.txt");
  s.AdcTheo[5].factor = 3.0;
  s.AdcTheo[5].shown = true;
  s.AdcTheo[5].source = 17;
  s.AdcTheo[5].defaultValue = 0.75;
  s.AdcTheo[5].value = 0.75;
  s.UserParam[9].defaultValue = -4.0;
  s.UserParam[9].value = -4.0;
  for (int32_t i = 0; i < 256; ++i) s.WindowSwitch[i] = static_cast<uint8_t>(255 - i);
  std::memset(s.Username, 'u', sizeof s.Username);  // fills its array: no NUL
  s.PrinterParams.leftMargin = 0.12;
  s.PrinterParams.printFrame = false;
  s.PrinterParams.rows = 4;
  Assign_Strings(s.TestSeries[3], "IV curve");
  Assign_Strings(s.NameDescr, "[USER]_[DATE1]");
  s.Value[31] = 6.25;
  Assign_Strings(s.ValueName[31], "Last");
  s.SolTop = 99;
  s.IntSols[7] = -8;
  s.ExtSols[0] = 123;
  s.MinWaitTime = 0.25;
  Assign_Strings(s.AmplProtName[23], "Protocol \"23\"");
  Assign_Strings(s.TBufEquation[1], "T1-T2");
  s.TBufFactor[3] = 2.0;
  // As a block of 2048 bytes it spans 2048/32 = 64 numbered lines, which is why the layout test
  // looks for GLPParams64.
  for (int32_t i = 0; i < 2048; ++i) s.GLPParams[i] = static_cast<uint8_t>(i * 7);
}

TEST_F(SetupFileTest, RecordRoundTripsFieldByField) {
  Perturb(Settings_Setup);
  // Copied before Save, which changes the header (NeverStored at least), so the comparisons use
  // the values Perturb set.
  const SettingsRecord written = Settings_Setup;
  const std::string image = Save();

  // The record is reinitialised before the load, so each value checked below has to come from the
  // file.
  InitSettings_SetupProcs(false);
  ASSERT_TRUE(Load(image)) << ErrorDescr_TextFile;
  const SettingsRecord& r = Settings_Setup;
  // 949 comes from the save's header, not from Perturb.
  EXPECT_EQ(r.FileVersion, 949);
  EXPECT_EQ(r.NextMaxSamplePoints, 123456);
  EXPECT_EQ(r.MaxStimTraces, 7);
  EXPECT_FALSE(r.StoreOnExit);
  EXPECT_EQ(r.ShownTraces, 12);
  EXPECT_EQ(r.HardRGB, written.HardRGB);
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) {
    EXPECT_EQ(r.TraceRGB[i], written.TraceRGB[i]) << i;
    EXPECT_EQ(r.DimmedTraceRGB[i], written.DimmedTraceRGB[i]) << i;
    EXPECT_EQ(r.FixedYmin[i], written.FixedYmin[i]) << i;
    EXPECT_EQ(r.FixedYmax[i], written.FixedYmax[i]) << i;
    EXPECT_EQ(r.DispGain[i], written.DispGain[i]) << i;
    EXPECT_EQ(r.AutoGain[i], written.AutoGain[i]) << i;
    EXPECT_EQ(r.DigBandwidth[i], written.DigBandwidth[i]) << i;
    EXPECT_EQ(r.DrawKind[i], written.DrawKind[i]) << i;
    EXPECT_EQ(r.TcEnumerator[i], written.TcEnumerator[i]) << i;
    EXPECT_EQ(r.TcKind[i], written.TcKind[i]) << i;
  }
  EXPECT_EQ(std::memcmp(&r.FrameWDescr, &written.FrameWDescr, sizeof r.FrameWDescr), 0);
  EXPECT_EQ(std::memcmp(&r.NotebookWDescr, &written.NotebookWDescr, sizeof r.NotebookWDescr), 0);
  EXPECT_EQ(r.OsciTop, 77);
  EXPECT_FALSE(r.TreeShow);
  EXPECT_EQ(r.Tracing, 200);
  EXPECT_EQ(r.AmplVersion, 'C');
  EXPECT_EQ(r.ActiveAmpl, 5);
  EXPECT_EQ(r.OldAmpl, 8);
  EXPECT_EQ(r.ADBoard, 3);
  EXPECT_EQ(r.ADBoardNo, 5);
  EXPECT_EQ(std::memcmp(r.AdcInputRanges, written.AdcInputRanges, 16), 0);
  EXPECT_EQ(r.ZapDur, 2.5e-5);
  EXPECT_EQ(r.NextExpNumber, 42);
  EXPECT_EQ(r.HoldOut, -1);
  EXPECT_EQ(r.VCStimScale, 0.125);
  EXPECT_EQ(r.LastY5, ' ');
  EXPECT_EQ(r.BatchCommKind, 2);
  EXPECT_EQ(r.FileFlush, -3);
  EXPECT_EQ(r.ASCIISeparator[0], '\t');
  EXPECT_EQ(r.ASCIISeparator[1], '\0');
  EXPECT_EQ(r.LineEndMode, 1);
  EXPECT_EQ(r.Graph3D, 0x8001);
  EXPECT_EQ(r.EndTime, 12.5);
  EXPECT_EQ(r.OnlineSweeps, 77);
  EXPECT_STREQ(r.CommonPath, "/data/common/");
  EXPECT_STREQ(r.DataFile, "/data/exp/Cell 1.dat");
  EXPECT_EQ(r.ShowAdcs, 0x00F0);
  EXPECT_STREQ(r.SerialString, "hello, \"world\"");
  EXPECT_STREQ(r.DacTheo[2].name, "Stim");
  EXPECT_STREQ(r.DacTheo[2].text, "2*x+1");
  EXPECT_EQ(r.DacTheo[2].mode, 2);
  EXPECT_EQ(r.DacTheo[2].scale, 0.5);
  EXPECT_STREQ(r.AdcTheo[5].name, "Imon2");
  EXPECT_STREQ(r.AdcTheo[5].text, "table.txt");
  EXPECT_EQ(r.AdcTheo[5].factor, 3.0);
  EXPECT_TRUE(r.AdcTheo[5].shown);
  EXPECT_EQ(r.AdcTheo[5].source, 17);
  EXPECT_EQ(r.AdcTheo[5].value, 0.75);
  EXPECT_EQ(r.UserParam[9].value, -4.0);
  EXPECT_EQ(std::memcmp(r.WindowSwitch, written.WindowSwitch, 256), 0);
  // memcmp rather than a string compare: Username has no NUL, and a text filling its whole array
  // must still come back.
  EXPECT_EQ(std::memcmp(r.Username, written.Username, sizeof r.Username), 0);
  EXPECT_EQ(r.PrinterParams.leftMargin, 0.12);
  EXPECT_FALSE(r.PrinterParams.printFrame);
  EXPECT_EQ(r.PrinterParams.rows, 4);
  EXPECT_STREQ(r.TestSeries[3], "IV curve");
  EXPECT_STREQ(r.NameDescr, "[USER]_[DATE1]");
  EXPECT_EQ(r.Value[31], 6.25);
  EXPECT_STREQ(r.ValueName[31], "Last");
  EXPECT_EQ(r.SolTop, 99);
  EXPECT_EQ(r.IntSols[7], -8);
  EXPECT_EQ(r.ExtSols[0], 123);
  EXPECT_EQ(r.MinWaitTime, 0.25);
  EXPECT_STREQ(r.AmplProtName[23], "Protocol \"23\"");
  EXPECT_STREQ(r.TBufEquation[1], "T1-T2");
  EXPECT_EQ(r.TBufFactor[3], 2.0);
  EXPECT_EQ(std::memcmp(r.GLPParams, written.GLPParams, 2048), 0);
  // A second save of the loaded record must repeat the first image byte for byte, CRC line
  // included.
  EXPECT_EQ(Save(), image);
}

TEST_F(SetupFileTest, FileLayout) {
  const std::string image = Save();
  // The first 28 bytes are the 27-character header line and its LF.
  EXPECT_EQ(image.substr(0, 28), "CONFIGURATION \"Quillbrooke\"\n");
  EXPECT_NE(image.find("\nFileVersion 949\n"), std::string::npos);
  // Two blanks before FALSE: BeginLine_TextFile puts one after the key, and the bool form writes "
  // FALSE" with its own.
  EXPECT_NE(image.find("\nNeverStored  FALSE\nFileOS 2\nShownTraces 16\n"), std::string::npos);
  EXPECT_NE(image.find("\nActiveAmpl \"Undefined\"\n"), std::string::npos);
  EXPECT_NE(image.find("\nADBoard \"JVT-21\"\n"), std::string::npos);
  EXPECT_NE(image.find("\nASCIISeparator \",\", \" \"\n"), std::string::npos);
  EXPECT_NE(image.find("\nTraceRGB36 "), std::string::npos);
  // Keys count from 1 while the array counts from 0: DacTheo[0], named Dac-0, is stored as
  // DacTheo1, and its real numbers carry a leading blank.
  EXPECT_NE(image.find("\nDacTheo1 \"Dac-0\", \"V\",  1.000000000E+00,  0.000000000E+00, 0, \"\"\n"),
            std::string::npos);
  EXPECT_NE(image.find("\nGLPParams64 \""), std::string::npos);
  const std::size_t crc = image.rfind("\nCRC ");
  ASSERT_NE(crc, std::string::npos);
  // The CRC line must be last: the first LF after it is the image's final byte.
  EXPECT_EQ(image.find('\n', crc + 1), image.size() - 1);
}

TEST_F(SetupFileTest, HandEditFailsChecksumUnlessZero) {
  const std::string image = Save();
  // Changing one value breaks the stored sum.
  const std::string edited = ReplaceLine(image, "MaxFileBytes", "MaxFileBytes 1000");
  EXPECT_FALSE(Load(edited));
  EXPECT_STREQ(ErrorDescr_TextFile, "CRC error in Configuration file.");
  EXPECT_TRUE(HasAlert("Error loading Configuration:\n\nCRC error in Configuration file."));
  // A checksum failure still leaves the defaults loaded, unlike the refusals tested below.
  EXPECT_TRUE(defaultsLoaded);

  // A CRC of 0 switches the check off and the edited value is taken; a recomputed sum is accepted
  // too.
  ASSERT_TRUE(Load(ReplaceLine(edited, "CRC", "CRC 0")));
  EXPECT_EQ(Settings_Setup.MaxFileBytes, 1000);
  ASSERT_TRUE(Load(Resum(edited)));
}

TEST_F(SetupFileTest, OtherByteOrderAcceptedWhateverItsChecksum) {
  const std::string image = Save();
  const bool little = Settings_Setup.IsLittleEndian;
  // Flipping the byte-order flag and planting an arbitrary sum still loads, but the same file is
  // refused once glp is set.
  std::string other = ReplaceLine(image, "IsLittleEndian", little ? "IsLittleEndian  FALSE" : "IsLittleEndian  TRUE");
  other = ReplaceLine(other, "CRC", "CRC 12345");
  EXPECT_TRUE(Load(other)) << ErrorDescr_TextFile;
  Context_SetupProcs.glp = true;
  EXPECT_FALSE(Load(other));
}

TEST_F(SetupFileTest, HeaderKeys) {
  const std::string image = Save();
  // A file without "FileOS" is taken as one of this platform.
  EXPECT_TRUE(Load(Resum(RemoveLine(image, "FileOS"))));
  EXPECT_EQ(Settings_Setup.FileOS, 2);

  g_alerts.clear();
  // Unlike other keys, a missing NeverStored fails the load, does not fall back to defaults and
  // raises exactly one alert.
  EXPECT_FALSE(Load(Resum(RemoveLine(image, "NeverStored"))));
  EXPECT_FALSE(defaultsLoaded);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(g_alerts[0], "Error loading Configuration:\n\n\"NeverStored\" not found.");
}

TEST_F(SetupFileTest, MissingKeysAreCountedAsNew) {
  std::string text = Save();
  text = RemoveLine(text, "ZapDur");
  text = RemoveLine(text, "TestTrace");
  text = RemoveLine(text, "ShowDacs");
  // CRC 0, because the removed lines change the sum.
  text = ReplaceLine(text, "CRC", "CRC 0");
  ASSERT_TRUE(Load(text));
  // Each key missing from the file is counted as a new parameter and keeps its default, as
  // ZapDur's 0.0001 shows.
  EXPECT_TRUE(HasNotebook("Configuration file successfully loaded, 3 new parameter(s) added."));
  EXPECT_EQ(Settings_Setup.ZapDur, 0.0001);

  Context_SetupProcs.glp = true;
  g_alerts.clear();
  // Under glp the same file, now with a correct sum, fails, and the alert names ShowDacs.
  EXPECT_FALSE(Load(Resum(text)));
  EXPECT_TRUE(HasAlert("Error loading Configuration:\n\n\"ShowDacs\" not found.")) << g_alerts.front();
}

TEST_F(SetupFileTest, ForeignFilesRefused) {
  struct Case {
    std::string bytes;
    std::string alert;
  };
  // The length argument keeps the embedded NULs; built from the literal alone, the string would
  // end after the name.
  std::string binary("Quillbrooke\0\0\0\0\0", 16);
  binary.append(40, '\x01');
  // Four refusals: an old binary header, 200 bytes that are not text, a text header with a
  // different name, and a header cut off after six characters, which gives read error -39.
  const Case cases[] = {
      {binary, "This is an old binary Configuration file. It can be converted with version 2x40!"},
      {std::string(200, '\xA5'), "File \"Quillbrooke.set\" is not a correct Configuration file!"},
      {"CONFIGURATION \"Otherbrooke\"\nFileVersion 949\nNextMBBufferSize 16\nIsLittleEndian  TRUE\n"
       "NeverStored  FALSE\n",
       "File \"Quillbrooke.set\" is not a correct"},
      {"CONFIG", "Error reading Configuration Header -39"},
  };
  for (const Case& c : cases) {
    g_alerts.clear();
    EXPECT_FALSE(Load(c.bytes));
    EXPECT_FALSE(defaultsLoaded);
    EXPECT_TRUE(HasAlert(c.alert)) << c.alert;
    // Even a refused file leaves the settings path recorded in the context.
    EXPECT_STREQ(Context_SetupProcs.settingsFile, settingsPath.c_str());
  }
}

// A pass that stops at an error is a failed reading, not a success.
TEST_F(SetupFileTest, FailedPassIsReportedAsFailure) {
  // An unknown amplifier name stops the pass: the load fails, the amplifier becomes
  // kNoAmplifier_Setup, the edited NextExpNumber 77 is not taken (the record holds 1), and no
  // success note is written.
  std::string text = ReplaceLine(Save(), "ActiveAmpl", "ActiveAmpl \"YMP99\"");
  text = ReplaceLine(text, "NextExpNumber", "NextExpNumber 77");
  EXPECT_FALSE(Load(Resum(text)));
  EXPECT_STREQ(ErrorDescr_TextFile, "\"ActiveAmpl\": Amplifier incorrect.");
  EXPECT_EQ(Settings_Setup.ActiveAmpl, kNoAmplifier_Setup);
  EXPECT_EQ(Settings_Setup.NextExpNumber, 1);
  EXPECT_FALSE(HasNotebook("successfully loaded"));
}

TEST_F(SetupFileTest, NamesOfAmplifiersAndInterfaces) {
  const std::string image = Save();
  // Amplifier and board names are looked up from their text, a lower-case amplifier name included,
  // and an unknown board name fails the load.
  ASSERT_TRUE(Load(Resum(ReplaceLine(image, "ActiveAmpl", "ActiveAmpl \"ymp16\""))));
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 3);
  ASSERT_TRUE(Load(Resum(ReplaceLine(image, "ADBoard", "ADBoard \"no ad-board\""))));
  EXPECT_EQ(Settings_Setup.ADBoard, 4);
  EXPECT_FALSE(Load(Resum(ReplaceLine(image, "ADBoard", "ADBoard \"JVT-99\""))));
  EXPECT_STREQ(ErrorDescr_TextFile, "\"ADBoard\": ADBoard incorrect.");

  struct Row {
    uint8_t model;
    char version;
    const char* name;
  };
  // Each row gives a name, the version letter handed in and the model the lookup must return.
  static const Row kRows[] = {{0, 0, "Kelo40"},          {5, 'D', "OVZ4_Remote"}, {6, 'C', "YMP400_Local"},
                              {5, 'B', "YMP4_Remote"},   {8, 0, "Axon200B"},      {10, 0, "Undefined"},
                              {9, 0, "Amplifier"}};
  for (const Row& row : kRows) {
    uint8_t model = 99;
    EXPECT_TRUE(NameToAmplifier_SetupFile(StrRef::FromC(row.name), row.version, model)) << row.name;
    EXPECT_EQ(model, row.model) << row.name;
  }
}

// A missing "ADBoard" or "ActiveAmpl" line keeps the value in force.
TEST_F(SetupFileTest, MissingHardwareKeysKeepTheirValues) {
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.ADBoard = 2;
  std::string text = RemoveLine(RemoveLine(Save(), "ActiveAmpl"), "ADBoard");
  text = ReplaceLine(text, "CRC", "CRC 0");
  // The two readers run on their own in a fresh read pass, and the values are set again after the
  // header reset, so only the readers can change them.
  InitHeader_42(Settings_Setup);
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.ADBoard = 2;
  ProcessAmplifier_21("ActiveAmpl", Settings_Setup.ActiveAmpl, Settings_Setup.AmplVersion);
  ProcessADBoard_22("ADBoard", Settings_Setup.ADBoard);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  // Two not-found lookups are counted, no error is raised, and both values are kept.
  EXPECT_EQ(ID_NotFound_TextFile, 2);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 4);
  EXPECT_EQ(Settings_Setup.ADBoard, 2);
}

TEST_F(SetupFileTest, OlderFilesCountFromOne) {
  std::string text = Save();
  // In an older file version, keys TraceRGB1 and TraceRGB18 land on entries 0 and 33, and entries
  // 17 to 32 keep their default colours. Value1 and DacTheo1 fill the first entries, and a DacTheo
  // line with only four fields loads.
  text = ReplaceLine(text, "FileVersion", "FileVersion 931");
  text = ReplaceLine(text, "TraceRGB1", "TraceRGB1 1, 2, 3");
  text = ReplaceLine(text, "TraceRGB18", "TraceRGB18 4, 5, 6");
  text = ReplaceLine(text, "Value1", "Value1  7.000000000E+00");
  text = ReplaceLine(text, "DacTheo1", "DacTheo1 \"First\", \"V\", 1.0, 0.0");
  ASSERT_TRUE(Load(ReplaceLine(text, "CRC", "CRC 0"))) << ErrorDescr_TextFile;
  const SettingsRecord& s = Settings_Setup;
  EXPECT_EQ(s.TraceRGB[0], (RGBColor_Setup{1, 2, 3}));
  EXPECT_EQ(s.TraceRGB[33], (RGBColor_Setup{4, 5, 6}));
  SettingsRecord defaults = s;
  InitColors_35(defaults);
  for (int32_t i = 17; i <= 32; ++i) EXPECT_EQ(s.TraceRGB[i], defaults.TraceRGB[i]) << i;
  EXPECT_EQ(s.Value[0], 7.0);
  EXPECT_STREQ(s.DacTheo[0].name, "First");
  EXPECT_EQ(s.WindowSwitch[78], 3);
  EXPECT_EQ(s.WindowSwitch[79], 0);
}

TEST_F(SetupFileTest, SeparatorTokens) {
  Settings_Setup.ASCIISeparator[0] = '\t';
  Settings_Setup.ASCIISeparator[1] = '\0';
  const std::string image = Save();
  // A tab is written as the token HT and a NUL as an empty quoted text; the tokens CR and LF read
  // back as those characters, and an unquoted other character fails.
  EXPECT_NE(image.find("\nASCIISeparator HT, \"\"\n"), std::string::npos);
  Settings_Setup.ASCIISeparator[0] = 'x';
  ASSERT_TRUE(Load(image));
  EXPECT_EQ(Settings_Setup.ASCIISeparator[0], '\t');
  EXPECT_EQ(Settings_Setup.ASCIISeparator[1], '\0');
  ASSERT_TRUE(Load(Resum(ReplaceLine(image, "ASCIISeparator", "ASCIISeparator CR, LF"))));
  EXPECT_EQ(Settings_Setup.ASCIISeparator[0], '\r');
  EXPECT_EQ(Settings_Setup.ASCIISeparator[1], '\n');
  EXPECT_FALSE(Load(Resum(ReplaceLine(image, "ASCIISeparator", "ASCIISeparator ;"))));
  EXPECT_STREQ(ErrorDescr_TextFile, "\"ASCIISeparator\": starting quotes not found.");
}

TEST_F(SetupFileTest, OutOfRangeCountsCorrected) {
  std::string text = Save();
  // Values beyond their range are corrected on loading: ADBoardNo 9 becomes 3, FixedProtocols 50
  // becomes 39, a zero AutoGain4 becomes 1 while AutoGain33 keeps 0, and an empty ValueName5 gets
  // the name Value-6. AmplProtocols -1 stays as it is.
  text = ReplaceLine(text, "ADBoardNo", "ADBoardNo 9");
  text = ReplaceLine(text, "FixedProtocols", "FixedProtocols 50");
  text = ReplaceLine(text, "AmplProtocols", "AmplProtocols -1");
  text = ReplaceLine(text, "AutoGain4", "AutoGain4  0.000000000E+00");
  text = ReplaceLine(text, "AutoGain33", "AutoGain33  0.000000000E+00");
  text = ReplaceLine(text, "ValueName5", "ValueName5 \"\"");
  ASSERT_TRUE(Load(Resum(text)));
  const SettingsRecord& s = Settings_Setup;
  EXPECT_EQ(s.ADBoardNo, 3);
  EXPECT_EQ(s.FixedProtocols, 39);
  EXPECT_EQ(s.AmplProtocols, -1);
  EXPECT_EQ(s.AutoGain[4], 1.0);
  EXPECT_EQ(s.AutoGain[33], 0.0);
  EXPECT_STREQ(s.ValueName[5], "Value-6");
}

TEST_F(SetupFileTest, ShowPgfLeaksByRunKind) {
  // ShowPgfLeaks is written only when programKind is 2; with kind 3 the line is absent, and a load
  // leaves the flag false even after it was set true.
  EXPECT_EQ(Save().find("ShowPgfLeaks"), std::string::npos);
  Context_SetupProcs.programKind = 2;
  EXPECT_NE(Save().find("\nShowPgfLeaks "), std::string::npos);
  Context_SetupProcs.programKind = 3;
  InitSettings_SetupProcs(false);
  const std::string image = Save();
  EXPECT_EQ(image.find("ShowPgfLeaks"), std::string::npos);
  Settings_Setup.ShowPgfLeaks = true;
  ASSERT_TRUE(Load(image));
  EXPECT_FALSE(Settings_Setup.ShowPgfLeaks);
}

TEST_F(SetupFileTest, ChannelLines) {
  struct Case {
    const char* line;
    bool ok;
    uint8_t mode;
    const char* text;
    double scale;
    const char* error;
  };
  // Optional fields after the two numbers choose the channel's mode: a lone text gives mode 1, a
  // number and a text give that mode, and mode 1 with an empty text falls back to 0. A mode
  // without its text fails, and so do too few numbers; a 32-character name overflows while 31
  // characters fit.
  static const Case kCases[] = {
      {"DacTheo1 \"Vout\", \"mV\",  2.000000000E+00,  1.000000000E-01", true, 0, "", 2.0, ""},
      {"DacTheo1 \"Vout\", \"mV\", 2.0, 0.1, \"lut.txt\"", true, 1, "lut.txt", 2.0, ""},
      {"DacTheo1 \"Vout\", \"mV\", 2.0, 0.1, 2, \"x*2\"", true, 2, "x*2", 2.0, ""},
      {"DacTheo1 \"Vout\", \"mV\", 2.0, 0.1, 1, \"\"", true, 0, "", 2.0, ""},
      {"DacTheo1 \"Vout\", \"mV\", 2.0, 0.1, 2", false, 0, "", 0, "\"DacTheo1\": starting quotes not found."},
      {"DacTheo1 \"Vout\", \"mV\", 2.0", false, 0, "", 0, "\"DacTheo1\": encoding error."},
      {"DacTheo1 \"0123456789012345678901234567890\", \"V\", 3.0, 0", true, 0, "", 3.0, ""},
      {"DacTheo1 \"01234567890123456789012345678901\", \"V\", 1, 0", false, 0, "", 0,
       "\"DacTheo1\": input buffer overflow."},
  };
  const std::string image = Save();
  for (const Case& c : kCases) {
    EXPECT_EQ(Load(Resum(ReplaceLine(image, "DacTheo1", c.line))), c.ok) << c.line << ErrorDescr_TextFile;
    if (c.ok) {
      EXPECT_EQ(Settings_Setup.DacTheo[0].mode, c.mode) << c.line;
      EXPECT_STREQ(Settings_Setup.DacTheo[0].text, c.text) << c.line;
      EXPECT_EQ(Settings_Setup.DacTheo[0].scale, c.scale) << c.line;
    } else {
      EXPECT_STREQ(ErrorDescr_TextFile, c.error) << c.line;
    }
  }
  // A name of 31 characters is written and read back unchanged.
  Assign_Strings(Settings_Setup.AdcTheo[0].name, "0123456789012345678901234567890");
  const std::string longName = Save();
  ASSERT_TRUE(Load(longName));
  EXPECT_STREQ(Settings_Setup.AdcTheo[0].name, "0123456789012345678901234567890");
}

// A quote or a line end typed into a channel's name, unit or text would end
// the field or the line early, and the next start would lose the whole file.
// They are stored as an apostrophe and a blank; everything else loads.
TEST_F(SetupFileTest, ChannelTextsWithQuotesLoadAgain) {
  SettingsRecord& s = Settings_Setup;
  Assign_Strings(s.DacTheo[1].name, "Vout \"A\"");
  Assign_Strings(s.DacTheo[1].text, "lut\"1\".txt");
  s.DacTheo[1].mode = 1;
  Assign_Strings(s.AdcTheo[2].unit, "p\"A");
  Assign_Strings(s.UserParam[0].text, "a\rb\nc");
  Assign_Strings(s.IGain.name, "\"");
  // TestSeries lies after the channel lines, so its value shows the file did not end early.
  Assign_Strings(s.TestSeries[0], "after the channels");
  const std::string image = Save();

  InitSettings_SetupProcs(false);
  ASSERT_TRUE(Load(image)) << ErrorDescr_TextFile;
  EXPECT_STREQ(s.DacTheo[1].name, "Vout 'A'");
  EXPECT_STREQ(s.DacTheo[1].text, "lut'1'.txt");
  EXPECT_EQ(s.DacTheo[1].mode, 1);
  EXPECT_STREQ(s.AdcTheo[2].unit, "p'A");
  EXPECT_STREQ(s.UserParam[0].text, "a b c");
  EXPECT_STREQ(s.IGain.name, "'");
  EXPECT_STREQ(s.TestSeries[0], "after the channels");
}

TEST_F(SetupFileTest, ParameterLines) {
  const std::string image = Save();
  Settings_Setup.Temperature.value = 99.0;
  // This line sets both the value and its default to 350, the unit to K and shown to false.
  ASSERT_TRUE(Load(Resum(ReplaceLine(
      image, "Temperature", "Temperature \"\", \"T\", \"K\", 1.0, 0.0, 3.5E+02, 2, 16"))));
  EXPECT_EQ(Settings_Setup.Temperature.value, 350.0);
  EXPECT_EQ(Settings_Setup.Temperature.defaultValue, 350.0);
  EXPECT_FALSE(Settings_Setup.Temperature.shown);
  EXPECT_STREQ(Settings_Setup.Temperature.unit, "K");
}

TEST_F(SetupFileTest, WindowTopsOfTheOtherPlatform) {
  Settings_Setup.OsciTop = 60;
  Settings_Setup.CtrlTop = 0;
  Settings_Setup.FrameWDescr.top = 60;
  Settings_Setup.NotebookWDescr.top = 60;
  const std::string image = Save();
  ASSERT_TRUE(Load(image));
  EXPECT_EQ(Settings_Setup.OsciTop, 60);
  // A file marked FileOS 1 moves OsciTop and the notebook top from 60 to 74, while CtrlTop and the
  // frame top stay as they are.
  ASSERT_TRUE(Load(Resum(ReplaceLine(image, "FileOS", "FileOS 1"))));
  EXPECT_EQ(Settings_Setup.OsciTop, 74);
  EXPECT_EQ(Settings_Setup.CtrlTop, 0);
  EXPECT_EQ(Settings_Setup.FrameWDescr.top, 60);
  EXPECT_EQ(Settings_Setup.NotebookWDescr.top, 74);
}

TEST_F(SetupFileTest, MalformedWindowAndPrinterLines) {
  const std::string image = Save();
  // Five numbers where the window line was saved with six is an encoding error; the printer line
  // with eight fields loads with printFrame false and printComment true.
  EXPECT_FALSE(Load(Resum(ReplaceLine(image, "NotebookWDescr", "NotebookWDescr 1, 2, 3, 4, 5"))));
  EXPECT_STREQ(ErrorDescr_TextFile, "\"NotebookWDescr\": encoding error.");
  ASSERT_TRUE(Load(Resum(ReplaceLine(image, "PrinterParams",
                                     "PrinterParams  1.00E-01,  4.00E-02,  2.00E-02,  4.00E-02, 3, 1, 2, 1"))));
  EXPECT_FALSE(Settings_Setup.PrinterParams.printFrame);
  EXPECT_TRUE(Settings_Setup.PrinterParams.printComment);
}

TEST_F(SetupFileTest, ReadBatchPathNeedsABatchKind) {
  Settings_Setup.BatchCommKind = 0;
  Assign_Strings(Settings_Setup.BatchCommPath, "/remote/");
  WriteWhole(settingsPath, Save());
  InitSettings_SetupProcs(false);
  // With BatchCommKind 0 the batch path is not read from disk and the path in memory stays; with
  // kind 1 the read succeeds.
  EXPECT_FALSE(ReadBatchPath_SetupFile(StrRef::FromC(settingsPath.c_str())));
  EXPECT_STREQ(Settings_Setup.BatchCommPath, "/remote/");

  Settings_Setup.BatchCommKind = 1;
  WriteWhole(settingsPath, Save());
  InitSettings_SetupProcs(false);
  EXPECT_TRUE(ReadBatchPath_SetupFile(StrRef::FromC(settingsPath.c_str())));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
}

}  // namespace

namespace {

// A reader written from the file layout alone reads what the program stored,
// with either line end, and recomputes the same checksum.
TEST_F(SetupFileTest, PythonReaderAgrees) {
  // For LF and then CR LF line ends, the file is stored on disk, and an external Python script
  // must read the listed key=value pairs and agree with the checksum.
  for (LineEndMode mode : {2, 1}) {
    LineEndMode_IOBase = mode;
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.NextExpNumber = 42;
    Settings_Setup.LastY5 = ' ';
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                                "/settings/tests/check_set_file.py set '" + settingsPath +
                                "' 'NextExpNumber=42' 'ActiveAmpl=\"YMP16\"' 'StoreOnExit=TRUE' "
                                "'ZapDur=1.000000000E-04' 'TraceRGB2=65535, 0, 0' 'LastY5=\" \"' "
                                "'ADBoard=\"JVT-21\"' 'NeverStored=FALSE'";
    EXPECT_EQ(std::system(command.c_str()), 0) << mode;
    // With CR LF, the first pair ends the 27-character header line at offset 27; with LF there is
    // no CR anywhere.
    EXPECT_EQ(ReadWhole(settingsPath).find(mode == 1 ? "\r\n" : "\r"), mode == 1 ? 27u : std::string::npos);
  }
  // The global line end mode is set back for the tests that follow.
  LineEndMode_IOBase = 2;
}

}  // namespace
