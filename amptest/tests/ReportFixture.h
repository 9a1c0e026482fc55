// A temporary folder, the notebook's text caught as it is written, test
// output on, and the report writer and test flags freshly reset.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"

inline std::string Notebook_ReportFixture;

class ReportFixture : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/amptest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    Notebook_ReportFixture.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { Notebook_ReportFixture += '\n'; };
    hooks.write = [](StrRef text) { Notebook_ReportFixture += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    InitModule_Protocol();
    InitModule_TestBase();
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override {
    InitModule_Protocol();
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const char* name) const { return (folder_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const char* name, const std::string& text) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }
  // A report of the given writers' lines into a file, read back whole.
  template <typename Body>
  std::string Report(Body body) {
    const std::string path = Path("report.txt");
    TestErrors_Protocol = 0;
    Buffering_Protocol = true;
    EXPECT_TRUE(OpenOutFile_Protocol(StrRef(path)));
    body();
    CloseOutFile_Protocol();
    Buffering_Protocol = false;
    return Read(path);
  }

  std::filesystem::path folder_;
};
