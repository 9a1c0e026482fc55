// Test helper: the lines written to the notebook while alive, alert lines
// (highlighted) kept apart as well.
#pragma once

#include "base/TermIO.h"

#include <string>
#include <vector>

class NotebookLines {
 public:
  NotebookLines() {
    current_ = this;
    WriteLn_TermIO();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { current_->pending_ = true; };
    hooks.write = [](StrRef text) {
      if (current_->pending_ || current_->lines.empty()) {
        current_->lines.emplace_back();
        current_->pending_ = false;
        if (current_->highlighted_) current_->alerts.emplace_back();
      }
      current_->lines.back().append(text.view());
      if (current_->highlighted_) current_->alerts.back().append(text.view());
    };
    hooks.highlight = [](bool on) { current_->highlighted_ = on; };
    InstallNotebookHooks_TermIO(hooks);
  }
  ~NotebookLines() {
    InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
    current_ = nullptr;
  }
  NotebookLines(const NotebookLines&) = delete;
  NotebookLines& operator=(const NotebookLines&) = delete;

  std::vector<std::string> lines;
  std::vector<std::string> alerts;

 private:
  static inline NotebookLines* current_ = nullptr;
  bool pending_ = true;
  bool highlighted_ = false;
};
