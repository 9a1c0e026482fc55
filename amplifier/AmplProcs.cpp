#include "amplifier/AmplProcs.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "interface/Digitizer.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>

namespace {

ReadoutHooks_AmplProcs hooks;
double lastRefresh = -1e300;

constexpr int32_t kLevelSamples = 16;

double Now() {
  const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
  return driver.now != nullptr ? driver.now() : GetTime_VexaBoards();
}

// The amplifier window's item that shows the level of `adc` for a trace of
// `board` (from 1; 0 when the trace belongs to no YMP5/16 board), or 0.
int32_t ReadoutItem(int32_t adc, int32_t board) {
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  Y5BoardView view;
  if (board >= 1 && boards.board != nullptr && boards.board(board - 1, view)) {
    if (adc == view.imon) return kBoardImonItem_AmplProcs + board;
    if (adc == view.vmon) return kBoardVmonItem_AmplProcs + board;
    return 0;
  }
  if (adc == Settings_Setup.CurrentIn) return kCurrentInItem_AmplProcs;
  if (adc == Settings_Setup.VoltageIn) return kVoltageInItem_AmplProcs;
  return 0;
}

bool Breaks(uint8_t mode, double level, double baseline, const float* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(samples[i]) - baseline;
    switch (mode) {
      case 1:
        if (d > level) return true;
        break;
      case 2:
        if (d < level) return true;
        break;
      case 3:
        if (std::fabs(d) > level) return true;
        break;
      default: return false;
    }
  }
  return false;
}

}  // namespace

void InstallReadoutHooks_AmplProcs(const ReadoutHooks_AmplProcs& h) { hooks = h; }

void ResetRefresh_AmplProcs() { lastRefresh = -1e300; }

bool ProcessData_AmplProcs(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                           int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone) {
  refreshDone = false;
  const auto kind = static_cast<AdcInputKind>(channel.adcInputKind);
  if (samples == nullptr || count <= 0 || kind == AdcInputKind::None) return true;

  const int32_t n = std::min(count, kLevelSamples);
  double sum = 0.0;
  for (int32_t i = count - n; i < count; ++i) sum += samples[i];
  double level = sum / n;

  if (refreshRequest) {
    refreshRequest = false;
    const double now = Now();
    refreshDone = now - lastRefresh >= GetAmplSettings_AmplInit().rmembDelay;
    if (refreshDone && rememberTime) lastRefresh = now;
  }

  const int32_t adc = channel.adcChannel;
  if (kind == AdcInputKind::Analog && adc >= 0 && adc < kAdChannels_Digitizer) {
    const DigitizerChannel& d = IO_Digitizer.ad[adc];
    if (d.scale != 0.0) AdcVolts_Amplifier[adc] = level / d.scale - d.offset;
    if (refreshDone && hooks.redrawAdc != nullptr) hooks.redrawAdc(adc);
    const int32_t item = ReadoutItem(adc, static_cast<int32_t>(trace.amplIndex));
    if (item != 0 && hooks.setReadout != nullptr) hooks.setReadout(item, level, refreshDone);
  } else if ((kind == AdcInputKind::DigitalWord || kind == AdcInputKind::DigitalBit) && refreshDone &&
             hooks.redrawDigital != nullptr) {
    hooks.redrawDigital(static_cast<int32_t>(std::lround(level)));
  }

  if (!continuous && trace.zeroOffset != 0.0) level = trace.zeroOffset;
  const double baseline = channel.leakOn && Settings_Setup.SubtractLeak ? level : 0.0;
  return !Breaks(channel.breakMode, channel.breakLevel, baseline, samples, count);
}

bool ProcessData_Ymp5n(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                       int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone) {
  return ProcessData_AmplProcs(channel, trace, samples, count, rememberTime, continuous, refreshRequest,
                               refreshDone);
}
