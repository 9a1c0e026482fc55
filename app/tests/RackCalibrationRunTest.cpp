// The "Calibrate" menu on the emulated rack of two boards, played as a
// user's macro plays it: in one run the calibration of both boards with the
// tests on, "Full Test" of "All" boards and "Save Protocol"; the records
// and C-fast tables the calibration stored, read back from the emulated
// EEPROM by the blocks' script; the reports read by the self-test's own
// reader; and a script whose answers, not its timed keys, answer every
// board's cable instructions, each answer in the log after its question.
#include "app/tests/AmplifierStart.h"
#include "app/tests/EepromBlocks.h"
#include "app/tests/PngProbe.h"
#include "hardware/Ymp5ModelEmu.h"
#include "platform/tests/RunCommand.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rackcalibrationrun {
namespace {

using amplifierstart::AmplifierStart;
using eepromblocks::EepromBlocks;

std::string Script(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/" + name; }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The status alert of a board as the log has it, up to the answer it took.
std::string StatusAlert(const std::string& log, int board) {
  const std::size_t at = log.find("Status of YMP16/2, " + std::to_string(board) + ". amplifier:");
  if (at == std::string::npos) return "";
  return log.substr(at, log.find(" -> item", at) - at);
}

// The status alert's part lines in a shot (the alert stands at (420, 310)):
// each line's last word, as the pixels of the 16 columns that end its ink;
// a line without ink gives an empty word.
struct Line {
  const char* name;
  int32_t top, bottom;
};
constexpr Line kPartLines[] = {{"Amplifier", 344, 358}, {"Probe", 360, 374}, {"Connections", 376, 390}};

std::string LastWord(const std::string& shot, const Line& line) {
  constexpr int32_t kLeft = 440, kRight = 800, kWord = 16;
  std::string columns;
  for (int32_t x = kLeft; x < kRight; ++x)
    columns += " " + std::to_string(x) + "," + std::to_string(line.top) + "," + std::to_string(x + 1) + "," +
               std::to_string(line.bottom);
  const std::vector<std::string> ink = PngProbe(shot, columns);
  int32_t end = 0;
  for (int32_t x = kLeft; x < kRight && std::size_t(x - kLeft + 1) < ink.size(); ++x)
    if (std::stoi(ink[x - kLeft + 1]) > 0) end = x + 1;
  if (end == 0) return "";
  const std::vector<std::string> word = PngProbe(shot, std::to_string(end - kWord) + "," + std::to_string(line.top) +
                                                           "," + std::to_string(end) + "," +
                                                           std::to_string(line.bottom));
  return word.size() == 2 ? word[1] : "";
}

// The groups of a report with a line marked FAILED.
std::vector<std::string> FailedGroups(const std::string& report) {
  std::vector<std::string> failed;
  std::string group;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ' && line.find("FAILED") == std::string::npos) group = line;
    if (line.find("FAILED") != std::string::npos && (failed.empty() || failed.back() != group))
      failed.push_back(group);
  }
  return failed;
}

// One answer of the script and the question it is meant for, as the log
// has the question's text; with a file name, the screen is shot into it
// as the answer is taken.
struct Answer {
  int item;
  std::string question;
  std::string shot = "";
};

std::string AnswerScript(const std::vector<Answer>& answers) {
  std::string script;
  for (const Answer& a : answers)
    script += (a.shot.empty() ? "answer " : "answer-shot " + a.shot + " ") + std::to_string(a.item) + "\n";
  return script;
}

// The log names each question of `answers` in their order, each with the
// item the script's answer gave.
void ExpectLogged(const std::string& log, const std::vector<Answer>& answers) {
  std::size_t at = 0;
  for (const Answer& a : answers) {
    const std::size_t asked = log.find(a.question, at);
    ASSERT_NE(asked, std::string::npos) << a.question << "\n" << log;
    at = log.find(" -> item ", asked);
    ASSERT_NE(at, std::string::npos) << a.question;
    EXPECT_EQ(log.substr(at, log.find('\n', at) - at), " -> item " + std::to_string(a.item)) << a.question;
  }
}

// The emulated rack of two boards, the nominal limits beside the
// configuration, and one macro in one run: "Calibrate" with the tests on
// ("All" boards, the bench freeing the probes and plugging the model circuit
// as asked) ends "Calibration successful." with both boards calibrated,
// their C-fast tables made and their pipette offsets measured; "Full Test"
// of "All" boards then tests what the calibration stored, each board's
// instructions answered by the script, and each board's status alert says
// "OK" for every part (the first board's shot and read by its pixels);
// "Save Protocol" writes both boards' reports, which the self-test's reader
// reads. The EEPROM then holds each board's record and table as the run
// stored them: their sums hold, the board's identity kept, the HF
// compensation found in place of the stocked one, the constants the
// calibration measures within 2 % of the emulated board's own, and tables
// with weights where the stocked ones had none. The log has every question
// with the answer it took, the script's in the script's order.
TEST_F(AmplifierStart, TheRackIsCalibratedTestedAndItsReportsSavedInOneRun) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::filesystem::path image = dir / "EmulatedEEPROM_KYV3200.bin";
  const std::map<std::string, std::string> stocked = EepromBlocks(image);
  ASSERT_EQ(stocked.count("scale0.sumMatches"), 1U);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + Script("y5test/tests/selftest_nominal.py") + " '" +
                         (dir / "Selftest_1x0.YMP").string() + "'")
                            .c_str()),
            0);
  // The questions in their order, up to the folder of the reports; the
  // first board's status alert is shot as it is answered, and the program's
  // end takes the defaults.
  std::vector<Answer> answers = {
      {3, "Cannot find Solution Base:"},
      {4, "Calibrate all or the active amplifier only:"},
      {4, "Please remove anything from ALL probes and shield ALL probe inputs (1. amplifier):"},
      {4, "the switch to the 10 MOhm position (1. amplifier)."},
      {4, "the switch to the 10 MOhm position (2. amplifier)."},
      {1, "Calibration successful."},
      {4, "Test all or the active amplifier only:"},
  };
  const std::string status = (dir / "status.png").string();
  for (int board : {1, 2}) {
    const std::string amplifier = "(" + std::to_string(board) + ". amplifier)";
    answers.insert(answers.end(),
                   {{4, "Please remove anything from ALL probes and shield ALL probe inputs " + amplifier + ":"},
                    {1, "ExternalTest"},
                    {4, "Connect: Dac-0 to Adc-0"},
                    {1, "Please, remove now all BNC-cables."},
                    {4, "the switch to the 0.5 GOhm position " + amplifier + "."},
                    {4, "the switch to the 10 MOhm position " + amplifier + "."},
                    {4, "Please remove anything from the probe and shield the probe input " + amplifier + ":"},
                    {1, "Status of YMP16/2, " + std::to_string(board) + ". amplifier:", board == 1 ? status : ""},
                    {1, "Amplifier re-initialized!"}});
  }
  answers.insert(answers.end(), {{4, "Write protocol(s) of all or active amplifier/probe only:"},
                                 {1, "Dialog 2100: Choose Cancel"}});
  ASSERT_EQ(Run("  @  Calibrate  \"Calibrate\"\n  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n",
                "--emulate-hardware", AnswerScript(answers)),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::string log = Read("QB_Log.txt");
  ASSERT_NO_FATAL_FAILURE(ExpectLogged(log, answers));

  // The calibration.
  EXPECT_NE(log.find("OK Calibration successful. -> item 1"), std::string::npos) << log;
  for (const char* board : {"1", "2"}) {
    const std::string name = std::string("YMP16/2, ") + board + ". amplifier: ";
    for (const char* step :
         {"Calibration successful!", "Generating CFast Table successful!", "Calibrating VpOffset successful."}) {
      EXPECT_NE(notebook.find(name + step), std::string::npos) << name << step << "\n" << notebook;
    }
  }
  EXPECT_EQ(Count(notebook, "Scale record saved.\nCFast Table saved."), 2U) << notebook;

  // The test of every board, and the status alert each ends with.
  EXPECT_EQ(log.find("-> Cancel (no more input)"), std::string::npos) << log;
  EXPECT_EQ(notebook.find("Aborted."), std::string::npos) << notebook;
  for (int board : {1, 2}) {
    SCOPED_TRACE(board);
    EXPECT_NE(notebook.find("Testing the YMP16/2, " + std::to_string(board) + ". amplifier ..."), std::string::npos);
    std::string said = "Status of YMP16/2, " + std::to_string(board) + ". amplifier:";
    for (const char* part : {"Amplifier", "Probe", "Connections"})
      said += std::string("\n    ") + part + ":     OK";
    EXPECT_EQ(StatusAlert(log, board).rfind(said, 0), 0U) << said << "\n" << StatusAlert(log, board);
  }
  // The first board's alert as the screen shows it: the title and each part
  // line inked, each line that says "OK" ending in the word the probe's
  // "OK" is drawn with, nothing below the lines but the OK switch.
  const std::vector<std::string> alert = PngProbe(status, "440,328,640,342 440,396,700,420 760,412,838,460");
  ASSERT_EQ(alert.size(), 4U);
  EXPECT_GT(std::stoi(alert[1]), 20) << "the title";
  EXPECT_EQ(std::stoi(alert[2]), 0) << "below the lines";
  EXPECT_GT(std::stoi(alert[3]), 20) << "the OK switch";
  const std::string ok = LastWord(status, kPartLines[1]);
  ASSERT_FALSE(ok.empty());
  for (const Line& line : kPartLines) EXPECT_EQ(LastWord(status, line), ok) << line.name;

  // The reports "Save Protocol" wrote.
  for (int board : {1, 2}) {
    SCOPED_TRACE(board);
    const std::filesystem::path file = dir / ("Selftest-" + std::to_string(board) + ".txt");
    const std::string written = Read(file.filename().string());
    EXPECT_TRUE(FailedGroups(written).empty()) << written;
    EXPECT_NE(written.find("No error conditions found."), std::string::npos) << written;
    const std::string report =
        RunCommand("/usr/bin/python3 " + Script("y5test/tests/selftest_file.py") + " report '" + file.string() +
                   "'; echo rc=$?");
    EXPECT_NE(report.find("TITLE YMP16 Serial # EMU001 - S,      " + std::to_string(board) + ". board\n"),
              std::string::npos)
        << report;
    for (const char* title : {"TITLE MuxTransfer\n", "TITLE HF Comp\n", "TITLE CFastTaus\n", "TITLE CMR\n"}) {
      EXPECT_NE(report.find(title), std::string::npos) << title << report;
    }
    EXPECT_TRUE(report.ends_with("rc=0")) << report;
  }

  // The EEPROM as the run left it, against the emulated boards (the rack's
  // model of seed 2).
  std::map<std::string, std::string> found = EepromBlocks(image);
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 2);
  for (int board : {0, 1}) {
    SCOPED_TRACE(board);
    const std::string scale = "scale" + std::to_string(board) + ".", cfast = "cfast" + std::to_string(board) + ".";
    EXPECT_EQ(found[scale + "sumMatches"], "1");
    EXPECT_EQ(found[cfast + "sumMatches"], "1");
    EXPECT_EQ(found[scale + "Tag"].rfind("YMP16/" + std::to_string(board) + "/0", 0), 0U) << found[scale + "Tag"];
    EXPECT_EQ(found[scale + "SerialNumber"], "EMU001");
    EXPECT_EQ(found[scale + "BoardVersion"], "S");
    EXPECT_EQ(found[scale + "tailZero"], "1");
    for (const char* range : {"1", "2"}) {
      for (const char* dac : {"HFCompDac", "GainTrimDac"}) {
        const std::string key = scale + "Range." + range + "." + dac;
        SCOPED_TRACE(key);
        ASSERT_FALSE(found[key].empty());
        EXPECT_NE(found[key], stocked.at("scale0.Range." + std::string(range) + "." + dac));
        EXPECT_GT(std::stoi(found[key]), 0);
        EXPECT_LT(std::stoi(found[key]), 4095);
      }
    }
    const Ymp5TruthEmu& t = model.truth[board];
    struct Constant {
      const char* key;
      double truth;
    };
    for (const Constant& c : {Constant{"kCFastAmp", 255 * t.currents.stimulusGain / t.cfast.amp1Dac},
                              Constant{"kGLeak", 4095 / (t.currents.gLeak * t.currents.feedback[1])}}) {
      const std::string key = scale + c.key;
      ASSERT_FALSE(found[key].empty()) << key;
      EXPECT_NEAR(std::stod(found[key]), c.truth, 0.02 * c.truth) << key;
    }
    EXPECT_EQ(found[cfast + "count"], "2307");
    for (const char* section : {"0", "1", "2"}) {
      const std::string key = cfast + "section." + section + ".nonZero";
      ASSERT_FALSE(found[key].empty()) << key;
      EXPECT_GT(std::stoi(found[key]), 0) << key;
      EXPECT_EQ(stocked.at(std::string("cfast0.section.") + section + ".nonZero"), "0") << key;
    }
  }
}

// "Full Test" of "All" boards with the tests switched off, played by a
// script of answers alone: a script cannot time a key to a board's cable
// instructions (a key due while the board before is tested goes to that
// test), so each board's instructions take the script's next answer, as
// the alerts do, in the order a run without answers logs the questions.
// Both boards are tested, none cancelled, and both reports are written.
// The log has each question with the answer the script gave it.
TEST_F(AmplifierStart, AScriptsAnswersConfirmEveryBoardsCableInstructions) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  ASSERT_EQ(std::system(("/usr/bin/python3 " + Script("y5test/tests/selftest_file.py") + " write '" +
                         (dir / "Selftest_1x0.YMP").string() + "' --bits 16382 > /dev/null")
                            .c_str()),
            0);
  std::ofstream(dir / "YmpTest.Off", std::ios::binary) << "";
  // The answers in the order the questions come: a new solution base,
  // "All", Continue, Done, OK, OK, OK, Continue, Done.
  const std::vector<Answer> answers = {
      {3, "Cannot find Solution Base:"},
      {4, "Test all or the active amplifier only:"},
      {4, "Please remove anything from ALL probes and shield ALL probe inputs (1. amplifier):"},
      {1, "ExternalTest"},
      {1, "Please, remove now all BNC-cables."},
      {1, "Status of YMP16/2, 1. amplifier:"},
      {1, "Amplifier re-initialized!"},
      {4, "Please remove anything from ALL probes and shield ALL probe inputs (2. amplifier):"},
      {1, "ExternalTest"},
  };
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n", "--emulate-hardware",
                AnswerScript(answers)),
            0)
      << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  ASSERT_NO_FATAL_FAILURE(ExpectLogged(log, answers));
  EXPECT_EQ(Count(log, "ExternalTest -> item 1\n"), 2U) << log;
  EXPECT_EQ(log.find("-> Cancel (no more input)"), std::string::npos) << log;
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Testing the YMP16/2, 2. amplifier ..."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Aborted."), std::string::npos) << notebook;
  // The second board's status alert came after the last answer.
  EXPECT_EQ(StatusAlert(log, 2),
            "Status of YMP16/2, 2. amplifier:\n    Amplifier:     skipped\n    Probe:     skipped\n"
            "    Connections:     skipped")
      << log;
  for (const char* board : {"1", "2"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("Selftest-") + board + ".txt"))) << board;
  }
}

// "Calibrate" on the rack whose temporary record cannot be written (a
// folder stands where its file would go: the tests may run with rights that
// ignore a folder's write protection): after the question of which boards,
// the alert names the file, and the run stops there, before the probes are
// asked for and before anything is calibrated or written; the EEPROM keeps
// its bytes.
TEST_F(AmplifierStart, ATemporaryRecordThatCannotBeWrittenStopsTheCalibrationFirst) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::filesystem::path blocked = dir / "SCALE-EMU001.YMP_temp";
  std::filesystem::create_directory(blocked);
  // A start of the rack stocks the second board's blocks; the EEPROM as a
  // start leaves it.
  ASSERT_EQ(Run("", "--emulate-hardware", ""), 0) << Read("out.txt");
  const std::string before = Read("EmulatedEEPROM_KYV3200.bin");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(Run("  @  Calibrate  \"Calibrate\"\n", "--emulate-hardware", ""), 0) << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  const std::size_t asked = log.find("Calibrate all or the active amplifier only:");
  const std::size_t alert = log.find("Error creating temporary file,\nwrite access failed:\n\n" + blocked.string());
  ASSERT_NE(asked, std::string::npos) << log;
  ASSERT_NE(alert, std::string::npos) << log;
  EXPECT_LT(asked, alert);
  EXPECT_EQ(log.find("Please remove anything from"), std::string::npos) << log;
  EXPECT_EQ(log.find("Calibration successful."), std::string::npos) << log;
  EXPECT_EQ(Read("notebook.txt").find("Calibrating"), std::string::npos) << Read("notebook.txt");
  EXPECT_TRUE(Read("EmulatedEEPROM_KYV3200.bin") == before) << "the EEPROM was written";
  EXPECT_TRUE(std::filesystem::is_empty(blocked));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("SCALE", 0) == 0, entry.path() == blocked) << entry.path();
  }
}

}  // namespace
}  // namespace rackcalibrationrun
