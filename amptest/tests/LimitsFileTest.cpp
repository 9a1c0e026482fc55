/*
 * Writes limits files into the fixture's temporary folder and reads them back through the record
 * readers. It checks the limits each text gives, the handling of overlong lines and of the file's
 * end, and FindString's position. It also checks the calibration factors chosen by board type and
 * the alert shown when a section is missing.
 */
#include <string>

#include "amptest/Protocol.h"
#include "amptest/tests/ReportFixture.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "shell/tests/AlertFixture.h"

namespace {

using LimitsFile = ReportFixture;

TEST_F(LimitsFile, RecordReadersTakeOneLineEach) {
  // The first line ends in CR LF and the second in CR alone; every ending separates lines.
  WriteFile("limits.YMP",
            "Gain 1 # 0.01 Offset 0 # 5 Noise 0 / 0.2\r\n"
            "Dac 2048 # 100 Offset < 2 Noise < 0.5\r"
            "Min < 10000 Max > 9000 Offset 0 # 20 Noise 0 / 1\n"
            "Fo 3000 # 10% Q 0.7 # 0.1\n"
            "Amp 1 # 0.1 y1 0 # 0.2 y2 0.5 # 0.2 y3 1 # 0.2\n"
            "Tau 20 # 10% Amp 1 # 0.5 Base 0 # 0.1\n"
            "Fo 10 # 1 Q0.7 # 0.1\n");
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(Path("limits.YMP"))));
  TestTransfer t;
  ASSERT_TRUE(ReadTransfer_Protocol(t));
  // "1 # 0.01" gives 0.99 to 1.01.
  EXPECT_NEAR(t.gain.min, 0.99, 1e-12);
  EXPECT_NEAR(t.offset.max, 0.005, 1e-12);
  // The upper limit of "0 / 0.2", scaled by 0.001.
  EXPECT_NEAR(t.noise.max, 0.0002, 1e-12);
  TestOffsetDac d;
  d.flag = 1;
  ASSERT_TRUE(ReadOffsetDac_Protocol(d));
  EXPECT_EQ(d.flag, 0);
  // 2048 less the tolerance of 100.
  EXPECT_NEAR(d.dac.min, 1948, 1e-9);
  EXPECT_NEAR(d.noise.min, -0.0005, 1e-12);
  TestSpan s;
  ASSERT_TRUE(ReadSpan_Protocol(s));
  EXPECT_NEAR(s.min.min, -10, 1e-12);
  // "> 9000" scaled by 0.001 sets only min; max keeps the preset 1e20.
  EXPECT_NEAR(s.max.min, 9, 1e-12);
  EXPECT_EQ(s.max.max, 1e20);
  EXPECT_NEAR(s.offset.max, 0.02, 1e-12);
  TestFQ f;
  ASSERT_TRUE(ReadFQ_Protocol(f));
  EXPECT_NEAR(f.q.min, 0.6, 1e-12);
  TestRiseTime r;
  ASSERT_TRUE(ReadRisetime_Protocol(r));
  EXPECT_NEAR(r.y3.min, 0.8, 1e-12);
  TestExponential e;
  ASSERT_TRUE(ReadExponential_Protocol(e));
  // 20 times 1e-6, less 10%.
  EXPECT_NEAR(e.tau.min, 18e-6, 1e-15);
  EXPECT_NEAR(e.tau.max, 22e-6, 1e-15);
  // "Q " is searched with its blank: a Q written against its number is absent.
  EXPECT_FALSE(ReadFQ_Protocol(f));
  // Fo was read before the Q search failed, so it holds 10 less 1 while q keeps its preset.
  EXPECT_NEAR(f.fo.min, 9, 1e-12);
  EXPECT_EQ(f.q.min, -1e20);
  // A missing label is not a file error.
  EXPECT_FALSE(FileError_Protocol);
  // The end of the file: FALSE and a file error.
  EXPECT_FALSE(ReadTransfer_Protocol(t));
  EXPECT_TRUE(FileError_Protocol);
  // The preset happens before the read fails.
  EXPECT_EQ(t.gain.min, -1e20);
  CloseInFile_Protocol();
}

TEST_F(LimitsFile, OverlongLineIsRefusedNotSplit) {
  // Cut at 127 characters the line would end in "Offset 0 # 5" and the next
  // read would start with "0": a tolerance of 5 mV instead of 50.
  std::string line = "Gain 1 # 0.01";
  // The padding puts "Offset" at index 115, so a cut after 127 characters would fall inside "50".
  line.resize(115, ' ');
  line += "Offset 0 # 50 Noise 0 / 1";
  ASSERT_EQ(line.substr(115, 12), "Offset 0 # 5");
  WriteFile("long.YMP", line + "\nGain 2 # 1 Offset 0 # 1 Noise 0 / 1\n");
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(Path("long.YMP"))));
  TestTransfer t;
  // The long line is read as an empty one, so "Gain" is not found and offset keeps its preset.
  EXPECT_FALSE(ReadTransfer_Protocol(t));
  EXPECT_EQ(t.offset.max, 1e20);
  EXPECT_NE(Notebook_ReportFixture.find("longer than 127 characters"), std::string::npos);
  // The line after it is read whole.
  ASSERT_TRUE(ReadTransfer_Protocol(t));
  EXPECT_NEAR(t.gain.max, 3, 1e-12);
  CloseInFile_Protocol();
}

TEST_F(LimitsFile, FindStringSearchesOnAcrossLines) {
  WriteFile("find.YMP", "first\nsecond line HFCal: here\nthird\n");
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(Path("find.YMP"))));
  FindString_Protocol("HFCal:");
  // "HFCal:" begins at 12 on the second line, and 12 plus 6 gives 18.
  EXPECT_EQ(InPosition_Protocol, 18);
  FindString_Protocol("absent");
  EXPECT_EQ(InPosition_Protocol, -1);
  // Searching past the last line sets the file error.
  EXPECT_TRUE(FileError_Protocol);
  CloseInFile_Protocol();
}

TEST_F(LimitsFile, CalibFactorsOfTheInterfaceAndThePositionKept) {
  WriteFile("calib.YMP",
            "Gain 1 # 0.1\n"
            "KYV44-Calib: DA-AD_Delay 9 InFilterTau 9 OutFilterTau 9 SampleCorr 9\n"
            "JVT23-Calib: DA-AD_Delay 1.5E-6\n"
            "InFilterTau 2e-6 OutFilterTau 3e-6\n"
            "Gain 2 # 0.1\n");
  // The assertion ties argument 1 to Jvt23, whose section this file holds after a KYV44 one.
  ASSERT_EQ(SetBoardType_JVT(1), InterfaceState::Closed);
  ASSERT_EQ(GetBoardType_JVT(), InterfaceType::Jvt23);
  // No SampleCorr follows the JVT23 header, so this value must survive.
  SampleCorrection_ADMeasure = 0.25;
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(Path("calib.YMP"))));
  TestValue g;
  ASSERT_TRUE(ReadGain_Protocol(g, true));
  ReadCalibFactors_Protocol();
  // The first three names are found across two lines, since each search reads on.
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, 1.5e-6);
  EXPECT_DOUBLE_EQ(InputFilterTau_ADMeasure, 2e-6);
  EXPECT_DOUBLE_EQ(OutputFilterTau_ADMeasure, 3e-6);
  EXPECT_EQ(SampleCorrection_ADMeasure, 0.25);
  // Running into the end of the file while searching is no error, and reading
  // goes on behind the first line.
  EXPECT_FALSE(FileError_Protocol);
  ASSERT_TRUE(ReadLine_Protocol());
  // The file position is back behind the Gain line, so the next line read is the KYV44 one.
  EXPECT_EQ(std::string(InLine_Protocol).substr(0, 12), "KYV44-Calib:");
  CloseInFile_Protocol();
  SetBoardType_JVT(4);
}

class LimitsFileAlert : public AlertFixture {};

TEST_F(LimitsFileAlert, MissingSectionAlertsAndClosesTheFile) {
  char pattern[] = "/tmp/amptest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/x.YMP";
  { std::ofstream(path) << "nothing here\n"; }
  InitModule_Protocol();
  ASSERT_TRUE(OpenInFile_Protocol(StrRef(path)));
  Answer(1);
  // "CFast Table:" is absent, so the search runs off the end and the alert follows.
  EXPECT_FALSE(FindBeginning_Protocol("CFast Table:", "ERROR (1) reading range file."));
  EXPECT_TRUE(FileError_Protocol);
  ASSERT_FALSE(Asked_Responder().empty());
  bool shown = false;
  for (const std::string& t : Last().texts) shown = shown || t == "ERROR (1) reading range file.";
  EXPECT_TRUE(shown);
  // FindBeginning_Protocol closed the file after the alert.
  EXPECT_FALSE(InFile_Protocol().open);
  std::filesystem::remove_all(pattern);
}

}  // namespace
