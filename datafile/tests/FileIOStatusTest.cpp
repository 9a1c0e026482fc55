/*
 * Tests the status checks around data files. The checks covered are file access while acquiring,
 * the read-only flags of the pool files, tree versions read from bytes patched into a written
 * file, how names in hidden folders are written, and the extension and replace rules of the file
 * dialog. The dialog's answers come from the files and choices scripted in cap. The tests also
 * cover an update refused during acquisition and the one-time move of old solution numbers into
 * the traces. Each test changes the global State_StimBase and Settings_Setup and sets back the
 * fields it touched before it ends.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <cstring>
#include <algorithm>
#include <fstream>

namespace {

using StatusTest = FileIOTest;

// Overwrites bytes in place: opening for both input and output keeps the rest of the file and its
// size. Nothing is checked, so on a missing file nothing is written.
void Poke(const std::string& path, std::streamoff at, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Acquiring refuses access unless the run status is Quit; a running task refuses access as well.
TEST_F(StatusTest, FileAccessIsRefusedWhileAcquiringUnlessQuitting) {
  EXPECT_TRUE(FileAccessAllowed_FileIO());
  State_StimBase.acquiring = true;
  EXPECT_FALSE(FileAccessAllowed_FileIO());
  EXPECT_EQ(cap.alertLines.back(), "Cannot access files: still acquiring or busy... ");
  State_StimBase.runStatus = RunStatus::Quit;
  EXPECT_TRUE(FileAccessAllowed_FileIO());
  State_StimBase.acquiring = false;
  State_StimBase.runStatus = RunStatus::Run;
  State_StimBase.taskRunning = true;
  EXPECT_FALSE(FileAccessAllowed_FileIO());
}

TEST_F(StatusTest, ReadOnlyFlagsOfPoolFiles) {
  std::ofstream(Path("pool.pgf")) << "x";
  std::ofstream(Path("prot.pro")) << "x";
  struct Row {
    const char* pgf;
    const char* protocol;
    bool settingsReadOnly;
    bool pgfReadOnly;
    bool protocolReadOnly;
  };
  // A missing pgf file is read-only even when the settings are writable, while a missing protocol
  // file is not. Read-only settings make both flags true, except that an empty protocol path keeps
  // the protocol flag false.
  const Row rows[] = {
      {"missing.pgf", "missing.pro", false, true, false},
      {"pool.pgf", "prot.pro", false, false, false},
      {"pool.pgf", "prot.pro", true, true, true},
      {"pool.pgf", "", true, true, false},
  };
  for (const Row& r : rows) {
    Put_FilePaths(Settings_Setup.PgfFile, Path(r.pgf));
    Put_FilePaths(Settings_Setup.ProtocolFile, *r.protocol ? Path(r.protocol) : std::string());
    State_StimBase.settingsReadOnly = r.settingsReadOnly;
    PgfReadOnly_FileIO();
    ProtReadOnly_FileIO();
    EXPECT_EQ(State_StimBase.stimPoolReadOnly, r.pgfReadOnly) << r.pgf << r.settingsReadOnly;
    EXPECT_EQ(State_StimBase.protocolReadOnly, r.protocolReadOnly) << r.protocol << r.settingsReadOnly;
  }
  State_StimBase.settingsReadOnly = false;
  Settings_Setup.PgfFile[0] = Settings_Setup.ProtocolFile[0] = '\0';
}

// Separate files, not a bundle, so the stimulus tree sits in its own "Cell.pgf" that can be
// patched.
TEST_F(StatusTest, TreeVersionsOfSeparateFiles) {
  Settings_Setup.UseBundle = false;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(NewSeries(), 1, 10, 0.0f);
  CloseFiles_FileIO(true);
  bool old = true;
  EXPECT_TRUE(CheckTreeVersions_FileIO(StrRef(Path("Cell.dat")), old, true));
  EXPECT_FALSE(old);
  // The stimulus root follows the frame: magic, level count, four sizes.
  const std::streamoff pgfRoot = 4 + 4 + 4 * 4;
  // The root starts at 4 + 4 + 16 = 24 bytes. Writing version 9 there makes the pul and pgf
  // versions differ.
  Poke(Path("Cell.pgf"), pgfRoot, {9, 0, 0, 0});
  EXPECT_EQ(ReadVersion_FileIO(StrRef(Path("Cell.pgf")), true), 9);
  EXPECT_FALSE(CheckTreeVersions_FileIO(StrRef(Path("Cell.dat")), old, false));
  EXPECT_EQ(cap.alerts.back(), "\"pul\"-file and \"pgf\"-file have different versions!");
  // A word that is no version read as 32 bits: its first 16 bits are.
  Poke(Path("Cell.pgf"), pgfRoot, {8, 0, 0xFF, 0x7F});
  // The bytes 08 00 FF 7F read as a little-endian 32-bit word give 0x7FFF0008. With the flag true
  // the reader falls back to the low 16 bits, 8. A missing file gives -1 and an error line.
  EXPECT_EQ(ReadVersion_FileIO(StrRef(Path("Cell.pgf")), true), 8);
  EXPECT_EQ(ReadVersion_FileIO(StrRef(Path("Cell.pgf")), false), 0x7FFF0008);
  EXPECT_EQ(ReadVersion_FileIO(StrRef(Path("None.pgf")), true), -1);
  EXPECT_TRUE(cap.Saw("Error opening \"None.pgf\": "));
}

// A path inside a hidden folder is written as its bare file name, and a path that ends at the
// hidden folder itself as "HIDDEN". Each WriteLine_FileIO ends one captured line.
TEST_F(StatusTest, FileNamesInHiddenFoldersShowOnlyTheName) {
  WriteFileName_FileIO("/data/Private$/Cell.dat");
  WriteLine_FileIO("");
  WriteFileName_FileIO("/data/Private$/");
  WriteLine_FileIO("");
  WriteFileName_FileIO("/data/Open/Cell.dat");
  WriteLine_FileIO("");
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0], "Cell.dat");
  EXPECT_EQ(cap.lines[1], "HIDDEN");
  EXPECT_EQ(cap.lines[2], "/data/Open/Cell.dat");
}

TEST_F(StatusTest, FileDialogExtensionRules) {
  struct Row {
    const char* typed;
    int32_t mode;
    bool ok;
    const char* result;
  };
  std::ofstream(Path("Old.dat")) << "x";
  // In mode 2 a name typed without an extension gets ".dat", and ".DAT" is accepted as typed. A
  // wrong extension is refused in modes 2 and 4. For an existing file, cancelling the replace
  // question refuses the name, and the count of 3 below shows the question is asked for the last
  // three rows, mode 0 included.
  const Row rows[] = {
      {"Cell", 2, true, "Cell.dat"},
      {"Cell.DAT", 2, true, "Cell.DAT"},
      {"Cell.txt", 2, false, ""},
      {"Cell.txt", 4, false, ""},
      {"Old", 2, false, ""},  // "Replace existing" answered with Cancel
      {"Old.dat", 2, false, ""},  // the same when typed with its extension
      {"Old.dat", 0, false, ""},  // and in the chooser of another path for a tree
  };
  for (const Row& r : rows) {
    // The file picker returns the scripted path; the buffer is seeded with a default name each
    // time.
    cap.chosenFiles = {Path(r.typed)};
    char path[256] = {};
    Put_FilePaths(path, Path("Default.dat"));
    EXPECT_EQ(DoSelectFile_64(path, "data file", ".dat", r.mode, false, false), r.ok) << r.typed;
    if (r.ok) {
      EXPECT_EQ(std::string(path), Path(r.result));
    }
  }
  EXPECT_TRUE(cap.Saw("The file \"Cell.txt\" has the wrong extension.\rEnter no extension or \".dat\" !"));
  EXPECT_TRUE(cap.Saw("Replace existing \"" + Path("Old.dat") + "\" ?"));
  EXPECT_EQ(cap.filePrompts.front(), "Select new data file:");
  // The fourth prompt comes from the row in mode 4, which asks for an existing file.
  EXPECT_EQ(cap.filePrompts[3], "Select existing data file:");
  EXPECT_EQ(std::count_if(cap.alerts.begin(), cap.alerts.end(),
                          [&](const std::string& a) { return a == "Replace existing \"" + Path("Old.dat") + "\" ?"; }),
            3);
  // Replace confirmed.
  cap.chosenFiles = {Path("Old")};
  // Choice 3 confirms the replace question, so the existing file is accepted.
  cap.choices = {3};
  char path[256] = {};
  EXPECT_TRUE(DoSelectFile_64(path, "data file", ".dat", 2, false, false));
  // Not replaceable at all under audit rules.
  cap.chosenFiles = {Path("Old.dat")};
  // With the fifth argument true an existing file cannot be replaced at all; it is refused with an
  // alert rather than a question.
  EXPECT_FALSE(DoSelectFile_64(path, "data file", ".dat", 2, true, false));
  EXPECT_TRUE(cap.Saw("Existing file cannot be deleted:\r\"" + Path("Old.dat") + "\""));
  // Cancelled.
  EXPECT_FALSE(SelectFile_FileIO(path, "data file", ".dat", 5, false));
  // Mode 5 asks for a read-only file.
  EXPECT_EQ(cap.filePrompts.back(), "Select 'read-only' data file:");
}

// The size of "Cell.pul" is taken before a second series is added. While acquiring, the update is
// refused and the size stays the same; after acquisition it is stored and the file grows.
TEST_F(StatusTest, UpdateWhileAcquiringStoresNothing) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 10, 0.0f);
  std::ifstream before(Path("Cell.pul"), std::ios::binary | std::ios::ate);
  const auto size = before.tellg();
  TreeNode second = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(h().pulsedTree, Get_Tree(h().pulsedRoot, 1), second, 0));
  State_StimBase.acquiring = true;
  DoUpdate_FileIO();
  State_StimBase.acquiring = false;
  EXPECT_EQ(cap.alertLines.back(), "File cannot be updated while acquiring! ");
  std::ifstream after(Path("Cell.pul"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(after.tellg(), size);
  DoUpdate_FileIO();
  std::ifstream stored(Path("Cell.pul"), std::ios::binary | std::ios::ate);
  EXPECT_GT(stored.tellg(), size);
}

TEST_F(StatusTest, OldSolutionNumbersMoveIntoTheTracesOnce) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  TreeNode sweep = AcquireSweep(series, 2, 10, 0.0f);
  auto& root = *static_cast<PulsedRoot*>(h().pulsedRoot);
  // Bit 1 of conversionFlags is cleared so that the repair runs.
  root.conversionFlags &= static_cast<uint16_t>(~1u);
  auto& sw = *static_cast<PulsedSweep*>(sweep);
  sw.oldIntSolution = 4;
  sw.oldExtSolution = 5;
  TreeNode amplSeries = GetSeries_AmplTree(static_cast<PulsedSeries*>(series)->amplStateRef);
  ASSERT_NE(amplSeries, nullptr);
  TreeNode state = Create_Tree(h().amplTree, amplSeries);
  auto& st = *static_cast<AmplTreeState*>(state);
  st.stateFlag = 2;
  st.oldIntSolution = 7;
  st.oldExtSolution = 8;
  // Trace 1 keeps amplifier index 1, the state just created, and takes its 7 and 8. Trace 2 points
  // at index 2, has no state there, and falls back to the sweep's 4 and 5.
  static_cast<PulsedTrace*>(Get_Tree(sweep, 2))->amplIndex = 2;
  FixTraceSolutions_FileIO();
  const auto& t1 = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  const auto& t2 = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
  EXPECT_EQ(t1.intSolution, 7);  // amplifier index 1 is the first state
  EXPECT_EQ(t1.extSolution, 8);
  EXPECT_EQ(t2.intSolution, 4);
  EXPECT_EQ(t2.extSolution, 5);
  // Afterwards the sweep's old number is cleared, the state flag goes from 2 to 1, and bit 1 is
  // set. A second call therefore ignores the new value of 99.
  EXPECT_EQ(sw.oldIntSolution, 0);
  EXPECT_EQ(st.stateFlag, 1);
  EXPECT_EQ(root.conversionFlags & 1u, 1u);
  sw.oldIntSolution = 99;
  FixTraceSolutions_FileIO();
  EXPECT_EQ(t2.intSolution, 4);
}

}  // namespace
