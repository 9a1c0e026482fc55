// A scratch world for the version-8 tests: a temporary folder with the
// fixtures of the independent writer in either byte order, the codecs of both
// formats initialised, notebook lines, alerts and questions captured, and
// scripted answers for the questions.
#pragma once

#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct Capture_V8Test {
  std::vector<std::string> lines;       // notebook text, one entry per write
  std::vector<std::string> alertLines;  // highlighted notebook lines
  std::vector<std::string> alerts;      // OK alerts, questions and choices
  std::vector<bool> yesDefaults;        // default button of each Yes/No question
  std::deque<bool> yesNo;               // answers; empty = the default button
  std::deque<int32_t> choices;          // answers; empty = the default button
  bool Saw(const std::string& text) const;
};

class V8Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir + name; }
  // Writes the fixtures of one byte order ('<' or '>') into a sub-folder and
  // returns its path with a trailing "/".
  std::string Fixtures(char order);
  // Loads a tree file with the given definition; root null on failure.
  static int32_t Load(const std::string& path, Tree tree, TreeNode& root);

  Capture_V8Test cap;
  std::string dir;
  std::vector<uint64_t> scratch;
};

// A fixture that owns one loaded version-8 tree and frees it after the test.
class V8TreeTest : public V8Test {
 protected:
  void TearDown() override {
    Shutdown_Tree(tree);
    V8Test::TearDown();
  }
  // Loads the file into a fresh tree made by the given definition.
  int32_t LoadWith(Tree (*define)(), const std::string& path) {
    Shutdown_Tree(tree);
    tree = define();
    return Load(path, tree, root);
  }

  Tree tree = nullptr;
  TreeNode root = nullptr;
};

extern Capture_V8Test* Captured_V8Test;

struct PulsedTrace;
// The first samples of a trace as stored in a ".dat" file, read in the byte
// order its DataKind names (int16, or real32 for format 2).
std::vector<double> ReadSamples_V8Test(const std::string& dat, const PulsedTrace& trace, int32_t count);
// Runs a Python script of the tests folder and returns what it printed.
std::string RunPython_V8Test(const std::string& script, const std::string& arguments);
