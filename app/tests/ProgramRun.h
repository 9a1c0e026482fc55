// A test that starts the built program in a configured folder of its own
// and reads back what it left there: the stimulus tree's codec registered so
// that its data file opens with the pool's records, its text files read with
// their line ends made '\n', and the data file it wrote found by its ending.
#pragma once

#include "app/tests/RunFolder.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/TreeTools.h"

#include <filesystem>
#include <string>

namespace programrun {

class ProgramRunTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
  }
  // The stimulus codec goes with this fixture: a data set of a later test
  // must not get a stimulus tree it does not expect.
  void TearDown() override {
    FileIOTest::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  // Plays the macro file `macro` in the folder `run` with the program's
  // `options`, the notebook saved to notebook.txt and the output to out.txt;
  // the exit status, -1 when the program did not exit.
  static int Run(const std::filesystem::path& run, const std::string& options, const std::string& macro) {
    return RunMacro(run, options, macro);
  }

  // A file's bytes as they are.
  static std::string ReadBytes(const std::filesystem::path& p) { return programrun::ReadBytes(p); }

  // A text file the program left, its line ends made '\n'.
  static std::string Read(const std::filesystem::path& p) {
    std::string text = ReadBytes(p);
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  // The data file the program left in `run`; empty when there is none.
  static std::filesystem::path DataFile(const std::filesystem::path& run) { return FindDataFile(run); }
};

}  // namespace programrun
