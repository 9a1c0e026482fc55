// A protocol pool for the tests: the pool tree defined fresh, the notebook
// lines and alerts of the tree folder's hooks caught, a temporary folder.
#pragma once

#include "protocol/ProtTree.h"

#include <string>
#include <vector>

struct TestPool_Prot {
  TestPool_Prot();
  ~TestPool_Prot();
  TestPool_Prot(const TestPool_Prot&) = delete;
  TestPool_Prot& operator=(const TestPool_Prot&) = delete;

  TreeNode AddProtocol(const std::string& name);
  ProtocolEventRecord& AddEvent(TreeNode protocol, ProtocolEventKind kind, int16_t level = 0, double delay = 0.0);
  TreeNode Protocol(int32_t i) const { return Get_Tree(ProtocolRoot(), i); }
  ProtocolEventRecord& Event(TreeNode protocol, int32_t index) const {
    return *AsEvent_ProtTree(Get_Tree(protocol, index + 1));
  }
  TreeNode ProtocolRoot() const;
  std::string Path(const std::string& name) const { return folder + "/" + name; }

  std::string folder;
};

// What the protocol modules wrote through the tree folder's hooks.
extern std::vector<std::string> Notebook_ProtTest;
extern std::vector<std::string> Alerts_ProtTest;

std::string ReadFile_ProtTest(const std::string& path);
void WriteFile_ProtTest(const std::string& path, const std::string& bytes);
// Runs protocol/tests/pro_file.py with the arguments; what it printed.
std::string RunPython_ProtTest(const std::string& arguments);
// The pool below the root in the shape pro_file.py prints it.
std::string Describe_ProtTest(TreeNode root);
