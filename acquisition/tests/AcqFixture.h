// The acquisition's tests: a small data heap and sample limits, a stimulus
// pool built in memory, and the notebook's lines and the modal alerts
// collected.
#pragma once

#include "acquisition/ContAlloc.h"
#include "acquisition/TempBuffer.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "platform/Responder.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace acqtest {

inline std::vector<std::string>& Notebook() {
  static std::vector<std::string> lines;
  return lines;
}

inline void StartLine() { Notebook().emplace_back(); }
inline void Write(StrRef text) {
  if (Notebook().empty()) Notebook().emplace_back();
  Notebook().back() += std::string(text.view());
}

// Notebook lines go into Notebook() from now on, which starts empty.
inline void CaptureNotebook() {
  Notebook().clear();
  NotebookHooks_TermIO hooks{};
  hooks.startLine = StartLine;
  hooks.write = Write;
  InstallNotebookHooks_TermIO(hooks);
}

inline bool NotebookHas(const std::string& text) {
  for (const std::string& l : Notebook()) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

// The Oscilloscope's trace list as a fresh configuration has it: 16 trace
// counts, none of them bound to a kind of trace, so that each trace of a
// sweep finds its place by its stored number.
inline int32_t FreshTraceList(StrRef key, int32_t) { return key.view() == "ShownTraces" ? 16 : 0; }
inline void InstallTraceList(bool fresh) {
  Services_DialogUt services{};
  if (fresh) services.setupValue = FreshTraceList;
  InstallServices_DialogUt(services);
}

// The texts of the modal alerts shown so far.
inline std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) texts.push_back(t);
  }
  return texts;
}

inline bool AlertShown(const std::string& text) {
  for (const std::string& t : Alerts()) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

class AcqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureNotebook();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    savedHeap_ = State_StimBase.dataBufferHeap;
    savedScratch_ = State_StimBase.scratchVector;
    savedScratchBytes_ = State_StimBase.scratchBytes;
    scratch_.assign(1 << 16, 0.0);
    State_StimBase.scratchVector = scratch_.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch_.size() * sizeof(double));
    static BufferHandle heap = Create_Buffer("/AcqTestHeap", BufferOrganization::Heap);
    State_StimBase.dataBufferHeap = heap;
    State_StimBase.maxSamplePoints = 1000;
    State_StimBase.maxStimPoints = 2000;
    State_StimBase.maxStimTraces = 5;
    InitModule_ContAlloc();
    InitModule_TempBuffer();
  }
  void TearDown() override {
    DeallocateTraceAndAdcBuffers_ContAlloc();
    Shutdown_TempBuffer();
    InstallMemoryAlert_ContAlloc(nullptr);
    InstallNotebookHooks_TermIO({});
    Reset_Responder();
    State_StimBase.dataBufferHeap = savedHeap_;
    State_StimBase.scratchVector = savedScratch_;
    State_StimBase.scratchBytes = savedScratchBytes_;
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.maxStimPoints = 2000000;
  }

  BufferHandle savedHeap_ = nullptr;
  void* savedScratch_ = nullptr;
  int32_t savedScratchBytes_ = 0;
  std::vector<double> scratch_;
};

}  // namespace acqtest
