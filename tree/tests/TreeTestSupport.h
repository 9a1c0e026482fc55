// Helpers shared by the tree tests: a scratch folder, whole-file bytes, the
// independent Python reader, and a capture of the notebook lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string ScratchDir_TreeTest();
void RemoveScratch_TreeTest(const std::string& dir);
std::vector<uint8_t> ReadBytes_TreeTest(const std::string& path);
void WriteBytes_TreeTest(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs tree/tests/<script> with the arguments under /usr/bin/python3 and
// returns what it printed.
std::string RunPython_TreeTest(const std::string& script, const std::string& arguments);

// Collects notebook lines and answers questions from a queue while alive.
struct NotebookCapture_TreeTest {
  NotebookCapture_TreeTest();
  ~NotebookCapture_TreeTest();
  std::vector<std::string> lines;
  std::vector<std::string> alertLines;
  std::vector<std::string> questions;
  std::vector<bool> questionDefaults;
  std::vector<bool> answers;  // consumed front first; empty = the default button
  std::vector<std::string> alerts;
  int beeps = 0;
};
