// A batch folder of its own for each test, the link's clock on a virtual
// time, the notebook lines caught, and a partner written by hand: the
// bytes of a block as the other program writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/Setup.h"

class RemoteTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:

  // The files of the folder.
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  // A complete block of a single-connection file: "+", the 8-digit number,
  // LF, the lines each with LF.
  static std::string Block(int number, const std::vector<std::string>& lines, char state = '+');
  // The lines of a complete block of the reply file.
  std::vector<std::string> Replies() const;
  // The notebook lines written since the test began (or since the last call).
  std::vector<std::string> TakeNotebook();
  bool NotebookHas(const std::string& text) const;

  // Starts our program as the receiver (polling) on the folder after the
  // partner's block 0; FALSE when the start failed.
  bool StartReceiver(bool polling = true);
  // The partner's next command block with these lines, then one poll.
  bool Send(int number, const std::vector<std::string>& lines);

  std::string folder;
  size_t taken = 0;
  // What the test may change of the configuration and the default folder.
  std::unique_ptr<SettingsRecord> settings;
  std::string directory;

  // The link's clock (TimeSeconds) and the notebook's lines.
  static double clock;
  static std::vector<std::string> notebook;
};
