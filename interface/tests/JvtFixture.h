// A facade on the emulated framework, in a scratch folder of its own, with
// the notebook's lines collected.
#pragma once

#include "interface/ADTimerTask.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JVTDebug.h"
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"

#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace jvttest {

inline std::vector<std::string>& Notebook() {
  static std::vector<std::string> lines;
  return lines;
}

inline void NotebookWrite(StrRef text) {
  if (Notebook().empty()) Notebook().emplace_back();
  Notebook().back() += std::string(text.view());
}

inline void NotebookStartLine() {
  Notebook().emplace_back();
}

inline bool NotebookHas(const std::string& text) {
  for (const std::string& line : Notebook()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A request on the DAC output, stimulus and input of the same length. The
// lists and data arrays stay the caller's and must outlive the acquisition.
inline StimAndSampleRequest SampleRequest(int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                                          const int16_t* adcList, const int16_t* const* dacData,
                                          int16_t* const* adcData, int32_t samples) {
  StimAndSampleRequest r;
  r.dacCount = dacCount;
  r.adcCount = adcCount;
  r.dacSamples = samples;
  r.adcSamples = samples;
  r.flags = kDacOutput_JVT;
  r.dacList = dacList;
  r.adcList = adcList;
  r.dacData = dacData;
  r.adcData = adcData;
  return r;
}

class JvtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // a parameterised test's name
    folder_ = std::filesystem::temp_directory_path() / ("qb_interface_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(SetDirectory_IOBase(StrRef(folder_.string())), 0);
    Notebook().clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = NotebookStartLine;
    hooks.write = NotebookWrite;
    InstallNotebookHooks_TermIO(hooks);
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
  }

  void TearDown() override {
    // Shutting down zeroes the outputs with a one-shot, which waits for time
    // to move.
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    Shutdown_JVT();
    InstallFifoProcs_ADTimerTask({});
    InstallNotebookHooks_TermIO({});
    SetFramework_JvtBinding(nullptr);
    Reset_JvtEmu();
    std::filesystem::remove_all(folder_);
  }

  void Switch(const std::string& name, const std::string& firstLine = "") {
    std::ofstream(folder_ / name) << firstLine << "\n";
  }

  // Initialises the interface on an emulated device of `type`. One-shots
  // wait for data, so time moves with every emulated call (stepped clock).
  bool Init(InterfaceType type, int32_t racks = 1) {
    const JvtEmuFamily family = static_cast<JvtEmuFamily>(static_cast<int32_t>(type));
    if (type <= InterfaceType::Kyv3200) device_ = AddDevice_JvtEmu(family, 0, racks);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    return InitInterface_JVT(static_cast<int32_t>(type));
  }

  std::string ErrorText() const { return std::string(StrRef(ErrorText_JVTBase).view()); }

  std::filesystem::path folder_;
  int32_t device_ = -1;
};

}  // namespace jvttest
