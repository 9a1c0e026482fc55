// A data file on the headless display for the exporters: series of sweeps
// whose traces are stored and released (so every export reads them back
// through the display), the Oscilloscope open, alerts off and the output
// path handed in the way protocol events hand it.
#pragma once

#include "display/tests/DisplayFixture.h"
#include "export/ExpBase.h"
#include "export/Export.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

class ExportFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    InitAllModules_Export();
    InstallHooks_ExpBase(Hooks_ExpBase{});
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    SettingsRecord& s = Settings_Setup;
    s.ExportSweep = true;
    s.ExportOnline = 0;
    s.ExportStimulus = false;
    s.ExportTime = 0;
    std::memcpy(s.ASCIISeparator, ", ", 3);
    s.ASCIIHeaders = true;
    s.ScientUnits = true;
    s.StartTime = 0;
    s.EndTime = 1;
    s.FixedXWidth = false;
    s.OverlayTraces = true;
    State_StimBase.alertsAllowed = false;
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    OpenOscilloscope();
  }
  void TearDown() override {
    State_StimBase.alertsAllowed = true;
    State_StimBase.markedOnly = State_StimBase.markedOverride = false;
    InitAllModules_Export();
    Reset_Responder();
    DisplayFixture::TearDown();
  }

  // Exports target into dir + name in the given format.
  void ExportTo(TreeNode target, ExportFormat format, const std::string& name) {
    Settings_Setup.ExportTarget = int8_t(format);
    std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s%s", dir.c_str(), name.c_str());
    State_ExpBase.IsProtExport = true;
    State_ExpBase.AutoOverwrite = true;
    DoExportOf_Export(target);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a reader script of this folder's tests; its printed output.
  static std::string RunReader(const std::string& command) {
    const std::string line = command + " 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return "popen failed";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    if (status != 0) out += "\nexit " + std::to_string(status);
    return out;
  }
  static std::string Script(const char* name) { return std::string(QB_SOURCE_DIR) + "/export/tests/" + name; }

  // A series of sweeps, each with traces of the given lengths; trace k of
  // sweep w holds w * 100 + k * 10 + i / 1000.
  TreeNode SeriesOf(int32_t sweeps, const std::vector<int32_t>& lengths, double dt = 1e-4) {
    int32_t longest = 0;
    for (int32_t n : lengths) longest = std::max(longest, n);
    TreeNode series = NewSeries(longest * dt);
    for (int32_t w = 1; w <= sweeps; ++w) {
      TreeNode sweep = NewSweep(series);
      for (std::size_t k = 0; k < lengths.size(); ++k) {
        const int32_t n = lengths[k];
        NewTrace(sweep, Samples(n, [&](int32_t i) { return w * 100 + int32_t(k + 1) * 10 + i / 1000.0; }),
                 int32_t(k + 1), 2, dt);
      }
    }
    return series;
  }
};
