// Unsaved edits of the pools in the running program: quitting with an edited
// stimulus pool, analysis or protocol pool asks about each, and "Load" in the
// Zided Generator asks about an edited stimulus pool; the answers are
// scripted and the files left behind are read by the pools' own independent
// readers.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RunFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class UnsavedPoolsRun : public programrun::RunFolderTest {
 protected:
  // SetUp copies the configured start into the run folder and writes a one-entry macros file. The
  // protocols case and the File-menu test append that file, and its name "Stored" and its line "N
  // Store  TRUE" are what the protocol reader is later searched for.
  void SetUp() override {
    RunFolderTest::SetUp();
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
    std::ofstream(run / "macros.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                           "  1: Stored;\n"
                                                           "  N  Store  TRUE\n";
  }
  // Plays `macro` with the modal questions answered by `answers`.
  int Play(const std::string& macro, const std::string& answers) const {
    // The answers file is rewritten on each call, so every run reads only its own answers; they
    // are listed in the order the program puts its questions.
    std::ofstream(run / "answers.txt", std::ios::binary) << answers;
    // The macro is sent with the same header that macros.mac carries, its lines separated by
    // carriage returns; the returned value is what the tests compare with 0.
    return programrun::RunMacro(run, "--script " + (run / "answers.txt").string(), "MACRO-FILE 900\r" + macro);
  }
  std::string Dump(const std::string& reader, const fs::path& file) const {
    // The protocol reader is driven by its "read" command and the stimulus and analysis readers by
    // "dump"; the choice goes by the reader's path alone.
    const char* command = reader.find("pro_file") != std::string::npos ? " read " : " dump ";
    return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/" + reader + command + file.string());
  }
  std::string Path(const char* name) const { return (run / name).string(); }
};

constexpr char kQuit[] = "  @  File  \"Quit\"\r";
constexpr char kEditSequence[] = "  @  Windows  \"Zided Generator\"\r  PgfEditor  SweepNo  3\r";
constexpr char kEditAnalysis[] = "  @  Windows  \"Analysis\"\r  A  Name  \"Ramp IV\"\r";
constexpr char kAppendMacros[] = "  @  Protocols  \"Append Macros File\"\r";
// The quit question answered "Exit": nothing but what the pool questions save.
constexpr char kExit[] = "answer 3\n";
constexpr char kSave[] = "answer 2\n";
constexpr char kCancel[] = "answer 4\n";

TEST_F(UnsavedPoolsRun, QuittingSavesEachEditedPoolTheUserChoosesToSave) {
  struct Case {
    const char* what;
    std::string macro, answers, file, reader, expected;
  };
  // Each case answers Exit at the quit question, Save at the pool question, then gives the path
  // for the file dialog; the protocols case first answers the Append Macros File dialog with
  // macros.mac.
  const Case cases[] = {
      {"stimulus pool", kEditSequence, std::string(kExit) + kSave + "answer 1 " + Path("kept.pgf") + "\n",
       "kept.pgf", "stimulus/tests/pgf_file.py", "seq 1 NumberSweeps 3\n"},
      {"analysis", kEditAnalysis, std::string(kExit) + kSave + "answer 1 " + Path("kept.onl") + "\n", "kept.onl",
       "analysis/tests/onl_file.py", "method 1 Name Ramp IV\n"},
      {"protocols", kAppendMacros,
       "answer 1 " + Path("macros.mac") + "\n" + kExit + kSave + "answer 1 " + Path("kept.pro") + "\n", "kept.pro",
       "protocol/tests/pro_file.py", "Stored"},
  };
  // The cases share one run folder and start one program each; their file names differ, so a file
  // left by an earlier case cannot satisfy a later check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Play(c.macro + kQuit, c.answers), 0) << Read(run / "out.txt");
    ASSERT_TRUE(fs::exists(run / c.file)) << Read(run / "notebook.txt");
    const std::string dump = Dump(c.reader, run / c.file);
    EXPECT_NE(dump.find(c.expected), std::string::npos) << dump.substr(0, 2000);
  }
}

// "Cancel" keeps the program running with the edits: a second quit saves
// them.
TEST_F(UnsavedPoolsRun, CancelAtAPoolQuestionKeepsTheProgramRunning) {
  // The first quit is answered Exit and then Cancel at the pool question; the second quit,
  // answered Exit, Save and a path, is what writes kept.pgf.
  ASSERT_EQ(Play(std::string(kEditSequence) + kQuit + kQuit,
                 std::string(kExit) + kCancel + kExit + kSave + "answer 1 " + Path("kept.pgf") + "\n"),
            0);
  ASSERT_TRUE(fs::exists(run / "kept.pgf")) << Read(run / "notebook.txt");
  const std::string dump = Dump("stimulus/tests/pgf_file.py", run / "kept.pgf");
  EXPECT_NE(dump.find("seq 1 NumberSweeps 3\n"), std::string::npos) << dump.substr(0, 2000);
}

TEST_F(UnsavedPoolsRun, LoadInTheGeneratorAsksToSaveTheEditedPool) {
  // No quit here: Load puts the pool question itself, so the answers open with Save and the path,
  // and the last answer goes to the question that follows.
  ASSERT_EQ(Play(std::string(kEditSequence) + "  PgfEditor  Load  TRUE\r",
                 std::string(kSave) + "answer 1 " + Path("kept.pgf") + "\n" + "answer 2\n"),
            0)
      << Read(run / "out.txt");
  ASSERT_TRUE(fs::exists(run / "kept.pgf")) << Read(run / "notebook.txt");
  const std::string dump = Dump("stimulus/tests/pgf_file.py", run / "kept.pgf");
  EXPECT_NE(dump.find("seq 1 NumberSweeps 3\n"), std::string::npos) << dump.substr(0, 2000);
}

TEST_F(UnsavedPoolsRun, TheFileMenuSavesProtocolsMadeFromMacros) {
  // The first path answers Append Macros File, the second the File menu's save dialog.
  ASSERT_EQ(Play(std::string(kAppendMacros) + "  @  File  \"Save Protocols File\"\r",
                 "answer 1 " + Path("macros.mac") + "\nanswer 1 " + Path("saved.pro") + "\n"),
            0)
      << Read(run / "out.txt");
  ASSERT_TRUE(fs::exists(run / "saved.pro")) << Read(run / "notebook.txt");
  const std::string dump = Dump("protocol/tests/pro_file.py", run / "saved.pro");
  EXPECT_NE(dump.find("Stored"), std::string::npos) << dump.substr(0, 2000);
  // The saved protocol keeps the macro's line as well as its name.
  EXPECT_NE(dump.find("N  Store  TRUE"), std::string::npos) << dump.substr(0, 2000);
}

}  // namespace
