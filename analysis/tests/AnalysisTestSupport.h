// What the analysis tests share: a fixture that captures the notebook,
// answers modal questions from a queue, configures 32 plain traces and
// releases the pool afterwards; a scratch folder; the independent ".onl"
// reader and writer in Python.
#pragma once

#include "analysis/OnlineBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TempFolder_Analysis {
  TempFolder_Analysis();
  ~TempFolder_Analysis();
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// Runs analysis/tests/onl_file.py with the arguments; what it printed.
std::string RunPython_Analysis(const std::string& arguments);

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static bool Noted(const std::string& line);
  // A pool with one method of count Extremum functions under the root.
  static void MakePool(int32_t functions);
  static AnalysisFunctionRecord& Function(int32_t n);
  static AnalysisMethodRecord& Method(int32_t n);
  static void SetPath(char (&field)[256], const std::string& path);

  static std::vector<std::string> notebook;
  TempFolder_Analysis dir;
};
