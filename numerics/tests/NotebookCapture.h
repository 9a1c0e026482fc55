// Test helper: gives the console a notebook text buffer and reads back the
// lines the numerical library wrote to it.
#pragma once

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/TermIO.h"

#include <string>
#include <vector>

class NotebookCapture {
 public:
  NotebookCapture() {
    InitModule_Buffer();
    InitModule_TermIO();
    Create_Buffer("/Shell", BufferOrganization::Directory);
    list_ = Create_Buffer("/Shell/List", BufferOrganization::Text);
  }
  ~NotebookCapture() { Shutdown_Buffer(); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(list_); ++n) {
      char line[512];
      Get_BufferText(list_, n, line);
      out.emplace_back(line);
    }
    return out;
  }
  std::string All() const {
    std::string s;
    for (const std::string& l : Lines()) s += l + "\n";
    return s;
  }
  void Clear() { Remove_BufferText(list_, 1, RecordCount_BufferText(list_)); }

 private:
  TextBuffer list_ = nullptr;
};
