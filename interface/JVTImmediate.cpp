// Setting outputs and reading inputs one value at a time, zeroing all
// outputs, clipping flags, the second amplifier port and rack serial numbers.
// On the JVT21 and JVT23 an immediate operation is a tiny one-shot; the
// KYV3200 has direct single-value calls. Either way a running acquisition
// is stopped first.
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"
#include "interface/Kyv44Tools.h"

#include "base/Strings.h"
#include "base/TermIO.h"

#include <algorithm>
#include <cstdio>

namespace {

// Only the JVT21 and JVT23, the two that share the one-flag clipping query and the one-shot path.
bool IsJvt(InterfaceType type) {
  return type == InterfaceType::Jvt21 || type == InterfaceType::Jvt23;
}

// The interfaces whose immediate operations are tiny one-shots.
bool IsOneShot(InterfaceType type) {
  return IsJvt(type) || type == InterfaceType::Kyv44;
}

bool IsClosed() {
  return facade_JVT.state == InterfaceState::Closed;
}

// Runs a 17-sample one-shot at 10 µs per sample with no output, then averages every sample but the
// first.
int32_t SampleMean(int32_t adc) {
  int16_t samples[17] = {};
  double interval = 1e-5;
  DoStimAndSample_JVT(0, adc, 0, true, interval, nullptr, samples, 0, 17);
  return Mean16Of17_JVT(samples);
}

}  // namespace

// The first conversion after a channel change is not trusted.
int32_t Mean16Of17_JVT(const int16_t* samples) {
  // Integer division truncates toward zero: a sum of -17 gives -1, not -2.
  int32_t sum = 0;
  for (int32_t i = 1; i < 17; ++i) sum += samples[i];
  return sum / 16;
}

void InhibitFlush_JVT() {
  facade_JVT.callFlush = false;
}

void SetDac_JVT(int32_t dac, int16_t code) {
  JvtFacadeState& f = facade_JVT;
  // Only channels 0 to 13 are accepted; any other channel, or a closed interface, is ignored
  // without a report.
  if (IsClosed() || dac < 0 || dac > 13) return;
  FlushCache_JVT();
  if (f.type == InterfaceType::Kyv3200) {
    ForceHalt_JVT();
    f.lastResult = Kyv3200_SetDac(f.device, FrameworkOutput_JVT(dac), code);
    if (f.lastResult != 0) ReportError_JVT();
  } else if (f.type == InterfaceType::Kyv44) {
    // The KYV44 one-shot writes eight samples of the same code at the shortest interval.
    int16_t codes[8];
    std::fill(std::begin(codes), std::end(codes), code);
    double interval = MinSamplingTime_JVTBase;
    Stim_JVT(dac, interval, codes, 8);
  } else if (IsJvt(f.type)) {
    double interval = MinSamplingTime_JVTBase;
    // On the JVT21 and JVT23, a one-sample one-shot with DAC output on sets the channel.
    DoStimAndSample_JVT(dac, 0, kDacOutput_JVT, false, interval, &code, nullptr, 1, 0);
  }
}

void SetDacReal_JVT(int32_t dac, double volts) {
  SetDac_JVT(dac, static_cast<int16_t>(VoltsToDacUnits_JVT(dac, volts)));
}

void Stim_JVT(int32_t dac, double& interval, const int16_t* samples, int32_t count) {
  DoStimAndSample_JVT(dac, 0, kDacOutput_JVT, false, interval, samples, nullptr, count, 0);
}

void Sample_JVT(int32_t adc, double& interval, int16_t* samples, int32_t count) {
  DoStimAndSample_JVT(0, adc, 0, true, interval, nullptr, samples, 0, count);
}

int32_t ReadAdc_JVT(int32_t adc) {
  JvtFacadeState& f = facade_JVT;
  if (IsClosed()) return 0;
  FlushCache_JVT();
  // The KYV3200 is halted before its direct read; on a framework error the error is reported and
  // the result is 0.
  if (f.type == InterfaceType::Kyv3200) {
    ForceHalt_JVT();
    int32_t value = 0;
    f.lastResult = Kyv3200_ReadAdc(f.device, FrameworkInput_JVT(adc), value);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return 0;
    }
    return value;
  }
  // One-shot types return the 16-sample mean; any other type, including None, reads 0.
  return IsOneShot(f.type) ? SampleMean(adc) : 0;
}

double ReadAdcReal_JVT(int32_t adc) {
  return AdcUnitsToVolts_JVT(adc, ReadAdc_JVT(adc));
}

uint16_t ReadDigital_JVT(int32_t adc) {
  JvtFacadeState& f = facade_JVT;
  if (IsClosed()) return 0;
  FlushCache_JVT();
  if (f.type == InterfaceType::Kyv3200) {
    ForceHalt_JVT();
    int32_t value = 0;
    f.lastResult = Kyv3200_ReadAdc(f.device, FrameworkInput_JVT(adc), value);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return 0;
    }
    return static_cast<uint16_t>(value);
  }
  if (!IsOneShot(f.type)) return 0;
  int16_t sample = 0;
  double interval = 1e-5;
  // This takes one raw sample rather than a mean, since a bit pattern must not be averaged; its
  // bits are reinterpreted as unsigned.
  DoStimAndSample_JVT(0, adc, 0, true, interval, nullptr, &sample, 0, 1);
  return static_cast<uint16_t>(sample);
}

uint16_t ReadDigitalIO_JVT() {
  // While closed, this returns the last word written to channel 8 instead of reading input 16.
  return IsClosed() ? DigitalOutState_JVTBase : ReadDigital_JVT(16);
}

void SetDigital_JVT(int32_t dac, uint16_t word) {
  JvtFacadeState& f = facade_JVT;
  // Channel 8's word is remembered before the closed check, so GetDigitalOutState_JVT follows it
  // even with no interface open.
  if (dac == 8) DigitalOutState_JVTBase = word;
  if (IsClosed()) return;
  FlushCache_JVT();
  if (f.type == InterfaceType::Kyv3200) {
    ForceHalt_JVT();
    // Channels 9, 11 and 12 go to their own framework outputs; every other channel, 8 included, is
    // written to the user port.
    const int32_t port = dac == 9 || dac == 11 || dac == 12 ? FrameworkOutput_JVT(dac) : f.outUserPort;
    f.lastResult = Kyv3200_SetDac(f.device, port, static_cast<int16_t>(word));
    if (f.lastResult != 0) ReportError_JVT();
  } else if (IsOneShot(f.type)) {
    // One-shot types send the word as a DAC code with its bits reinterpreted as int16, so
    // SetDac_JVT's limit of channels 0 to 13 applies.
    SetDac_JVT(dac, static_cast<int16_t>(word));
  }
}

void SetDigValue_JVT(uint16_t word) {
  SetDigital_JVT(8, word);
}

uint16_t GetDigitalOutState_JVT() {
  return DigitalOutState_JVTBase;
}

bool ZeroDacs_JVT() {
  JvtFacadeState& f = facade_JVT;
  // This is reset before the closed check, so the remembered digital state is cleared even with no
  // interface open.
  DigitalOutState_JVTBase = 0;
  double interval = MinSamplingTime_JVTBase;
  const int32_t N = std::clamp(NumberDacChannels_JVTBase, 0, 8);
  int16_t list[kDacChannels_JVTBase] = {};
  int16_t values[kDacChannels_JVTBase] = {};
  const int16_t* data[kDacChannels_JVTBase] = {};
  // The list is the N analog channels followed by digital channels 8 to 13; with N = 8 that is
  // 0..7 then 8..13. Every value is 0 except those of channels 9 and 11, which are 0x4000.
  for (int32_t i = 0; i < N; ++i) list[i] = static_cast<int16_t>(i);
  for (int32_t i = 0; i < 6; ++i) list[N + i] = static_cast<int16_t>(8 + i);
  values[N + 1] = 0x4000;
  values[N + 3] = 0x4000;
  for (int32_t i = 0; i < N + 6; ++i) data[i] = &values[i];
  // The entry count decides how much of the list is written. By default that is the analog
  // channels plus 8 and 9. The JVT21 stops at 8, writes 0x4000 there and records it as the digital
  // state. A KYV3200 with several units goes on to channel 11.
  int32_t entries = N + 2;
  if (f.type == InterfaceType::Jvt21) {
    entries = N + 1;
    values[N] = 0x4000;
    DigitalOutState_JVTBase = 0x4000;
  } else if (f.type == InterfaceType::Kyv3200 && f.activeUnits > 1) {
    entries = N + 4;
  }
  if (IsClosed()) return false;
  if (f.type == InterfaceType::Kyv44) {
    // Channels 9 and 11 are the amplifier ports of the two units.
    const bool two = f.activeUnits > 1;
    // Two units write all six digital channels, while one unit stops at channel 10. The one-shot
    // also samples input 0 and, with two units, the first input of the upper half of the ADC
    // channels.
    entries = two ? N + 6 : N + 3;
    values[N + 1] = 0x4000;
    values[N + 3] = two ? 0x4000 : 0;
    const int16_t adcList[2] = {0, static_cast<int16_t>(NumberAdcChannels_JVTBase / 2)};
    int16_t samples[2] = {};
    int16_t* adcData[2] = {&samples[0], &samples[1]};
    return PolyStimAndSample_JVT(entries, two ? 2 : 1, 1, 1, kDacOutput_JVT, list, adcList, interval, data, adcData);
  }
  const int16_t adcList[1] = {0};
  // Other types write their entries without sampling.
  return PolyStimAndSample_JVT(entries, 0, 1, 0, kDacOutput_JVT, list, adcList, interval, data, nullptr);
}

uint32_t ReadClippingAndClear_JVT() {
  JvtFacadeState& f = facade_JVT;
  if (IsClosed()) return 0;
  FlushCache_JVT();
  uint32_t bits = 0;
  if (IsJvt(f.type)) {
    int32_t flag = 0;
    f.lastResult = f.type == InterfaceType::Jvt21 ? Kyv21_IsClipping(f.device, &flag)
                                                  : Kyv23_IsClipping(f.device, &flag);
    // The JVT21 and JVT23 have a single clip flag, returned as bit 0.
    if (f.lastResult == 0 && flag != 0) bits = 1;
  } else if (f.type == InterfaceType::Kyv3200) {
    int32_t word = 0;
    f.lastResult = Kyv3200_GetClipping(f.device, word);
    if (f.lastResult == 0) {
      const uint32_t w = static_cast<uint32_t>(word);
      // Clipping bits 0-3 and 16-19 are packed into bits 0-7: a word of 0x00030005 gives 0x35.
      bits = (w & 0xF) | (((w >> 16) & 0xF) << 4);
    }
  } else if (f.type == InterfaceType::Kyv44) {
    uint16_t mask = 0;
    f.lastResult = ReadClippingAndClear_Kyv44Interface(mask);
    bits = mask;
  }
  // On an error the result stays 0 and the error is reported.
  if (f.lastResult != 0) ReportError_JVT();
  return bits;
}

void SetSecondYmpPort_JVT(bool on) {
  // The running acquisition was laid out for the port it started with.
  if (facade_JVT.state == InterfaceState::Acquiring) return;
  // Pending commands belong to the port that was selected when they were made.
  if (on != facade_JVT.secondPort) FlushCache_JVT();
  facade_JVT.secondPort = on;
}

int32_t GetActiveUnits_JVT() {
  return facade_JVT.activeUnits;
}

void ResetUSB_JVT() {
  JvtFacadeState& f = facade_JVT;
  if (f.type != InterfaceType::Kyv44 || IsClosed()) return;
  // Halted and flushed before the reset; if the reset fails, the interface is shut down unless
  // reporting the error already closed it.
  ForceHalt_JVT();
  FlushCache_JVT();
  f.lastResult = ResetUSB_Kyv44Interface();
  if (f.lastResult == 0) return;
  ReportError_JVT();
  if (!IsClosed()) Shutdown_JVT();
}

void JoinUnits_JVT() {
  if (facade_JVT.type == InterfaceType::Kyv44) {
    bool aborted = false;
    // Whether the join was aborted is not passed on to the caller.
    DoJoinUnits_Kyv44Tools(aborted, false);
    return;
  }
  WriteString_TermIO("\"Join Units\" is not supported by this interface");
  WriteLn_TermIO();
}

void SplitUnits_JVT() {
  if (facade_JVT.type == InterfaceType::Kyv44) {
    DoSplitUnits_Kyv44Tools(false);
    return;
  }
  WriteString_TermIO("\"Split Units\" is not supported by this interface");
  WriteLn_TermIO();
}

bool GetJVT3200SerialNumber_JVT(bool rack2, StrVar text) {
  const JvtFacadeState& f = facade_JVT;
  Clear_Strings(text);
  // The text is cleared first, so it is empty whenever false is returned; false comes back when
  // the chosen rack's flag is set.
  if (rack2 ? f.rack2IsKyv3200 : f.rack1IsKyv3200) return false;
  const uint32_t serial = (rack2 ? f.slaveSerial : f.masterSerial) % 1000000u;
  char digits[16];
  // Only the last six digits are kept, right-aligned with spaces: 1234567 gives "234567" and 1234
  // gives "  1234".
  std::snprintf(digits, sizeof digits, "%6u", serial);
  Assign_Strings(text, digits);
  return true;
}
