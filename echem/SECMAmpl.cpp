/*
 * Connects the SECM scans to the amplifier and the stimulus pool. MeasureModeSource_SECMAmpl and
 * BuildInstruction_SECMAmpl turn a measure mode (0 to 7) into an input, a unit and a build
 * instruction. RecordMode writes both into a channel record and, with a YMP5/16, moves modes 0 to
 * 3 onto the probe's own monitor inputs. BuildSequence_SECMAmpl builds a pool sequence with one
 * channel per recorded signal. Gains come from the YMP5/16 probe state when there is one,
 * otherwise from the digitizer's input scaling, and TakeGains_SECMAmpl copies all four into the
 * board's table.
 */
#include "echem/SECMAmpl.h"

#include "amplifier/Amplifier.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMSettings.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"

#include <numbers>

double ElectrodeArea_SECMAmpl = 0.0;

namespace {

double InputScale(int32_t channel) {
  // A channel outside the digitizer's table, negative ones included, scales by 1.0 instead of
  // being read out of bounds.
  if (channel < 0 || channel >= kAdChannels_Digitizer) return 1.0;
  return IO_Digitizer.ad[channel].scale;
}

// The stored state of a YMP5/16 probe (0 disk, 1 ring); none with another
// amplifier.
const Y5State* ProbeState(int32_t probe) {
  return Kind_Amplifier() == AmplifierKind::Ymp5n ? GetStateAdr_Y5Select(probe) : nullptr;
}

double CurrentGain(int32_t probe) {
  const Y5State* s = ProbeState(probe);
  // A YMP5/16 probe state supplies its real current gain; otherwise, or when the state is missing,
  // the setup's current input scaling is used.
  return s != nullptr ? s->RealCurrentGain : InputScale(Settings_Setup.CurrentIn);
}

// A probe without a voltage-monitor gain keeps the input's scaling rather
// than dividing by zero.
double VoltageScale(int32_t probe) {
  const Y5State* s = ProbeState(probe);
  return s != nullptr && s->VmonFactor != 0.0 ? 1.0 / s->VmonFactor : InputScale(Settings_Setup.VoltageIn);
}

// The probe a measure mode records from: the disk for modes 0 and 2, the
// ring for 1 and 3, the active probe for the board's modes.
int32_t ProbeOfMode(int32_t mode) {
  if (mode >= 0 && mode <= 3) return mode % 2;
  return ActiveBoard_Y5Base;
}

// The mode's input, unit and build instruction on a channel; a YMP5/16 probe
// records on its own monitor inputs (a probe without a state keeps the
// channel's input).
void RecordMode(int32_t mode, StimChannelRecord& c) {
  // The channel as it was before the mode's source overwrote it; it is restored when a YMP5/16
  // probe has no state.
  const int16_t kept = c.adcChannel;
  uint8_t kind = 0;
  if (!MeasureModeSource_SECMAmpl(mode, kind, c.adcChannel, c.adcUnit)) return;
  c.adcInputKind = kind;
  if (mode <= 3 && Kind_Amplifier() == AmplifierKind::Ymp5n) {
    const Y5State* s = GetStateAdr_Y5Select(ProbeOfMode(mode));
    // Current modes (0, 1) take the probe's current monitor and voltage modes (2, 3) its voltage
    // monitor; modes 4 to 7 keep channels 81 to 84.
    c.adcChannel = s == nullptr ? kept : (mode <= 1 ? s->ImonAdc : s->VmonAdc);
  }
  BuildInstruction_SECMAmpl(mode, c.buildInstruction);
}

TreeNode NewPoolSequence(StrRef name) {
  // Fails without a pool tree. A channel or segment that cannot be created deletes the half-built
  // sequence, so a nullptr result leaves nothing in the pool.
  if (PgfPoolTree_PgfBase == nullptr || PgfPoolRoot_PgfBase == nullptr) return nullptr;
  TreeNode sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  if (sequence == nullptr) return nullptr;
  FillDefaultStimulation_PgfPool(AsStimulation_Stim(sequence), name);
  TreeNode channel = Create_Tree(PgfPoolTree_PgfBase, sequence);
  TreeNode segment = channel == nullptr ? nullptr : Create_Tree(PgfPoolTree_PgfBase, channel);
  if (segment == nullptr) {
    Delete_Tree(PgfPoolTree_PgfBase, sequence);
    return nullptr;
  }
  FillDefaultChannel_PgfPool(AsChannel_Stim(channel));
  FillDefaultStimSegment_PgfPool(AsStimulation_Stim(sequence), AsSegment_Stim(segment));
  return sequence;
}

TreeNode Abandon(TreeNode sequence) {
  Delete_Tree(PgfPoolTree_PgfBase, sequence);
  return nullptr;
}

}  // namespace

TreeNode BuildSequence_SECMAmpl(const ScanSequenceRequest_SECMAmpl& request) {
  uint8_t clampMode = State_Amplifier.recordingMode == RecordingMode::CClamp ? 2 : 1;
  int16_t dac = Settings_Setup.HoldOut;
  if (Kind_Amplifier() == AmplifierKind::Ymp5n) {
    const Y5State* probe = GetStateAdr_Y5Select(ProbeOfMode(request.mode));
    // Fails before anything is put in the pool.
    if (probe == nullptr) return nullptr;
    clampMode = probe->Mode == static_cast<uint8_t>(Y5ClampMode::CurrentClamp) ? 2 : 1;
    dac = probe->StimDac;
  }
  TreeNode sequence = NewPoolSequence(StrRef(request.sequenceName));
  if (sequence == nullptr) return nullptr;
  StimulationRecord& stimulation = *AsStimulation_Stim(sequence);
  stimulation.sampleInterval = request.sampleInterval;
  stimulation.numberSweeps = request.sweeps;
  stimulation.numberLeaks = 0;
  Assign_Strings(stimulation.analysisName, StrRef(request.methodName));

  TreeNode firstNode = Child_Stim(sequence, 1);
  StimChannelRecord& first = *AsChannel_Stim(firstNode);
  RecordMode(request.mode, first);
  first.amplMode = clampMode;
  first.dacChannel = dac;
  first.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  first.stimFlags = 1;
  first.compression = 1;
  first.zeroSegment = 0;
  StimSegmentRecord& segment = *AsSegment_Stim(Child_Stim(firstNode, 1));
  segment.voltageSource = 1;
  // One segment spans one line. For example, 200 points at 0.01 s give 2 s, which
  // ExecAndDelete_SECMAq turns back into 200 points by rounding duration / interval.
  segment.duration = request.points * request.sampleInterval;

  for (int32_t i = 2; i <= request.channels; ++i) {
    if (i > 3) {
      OK_Alert("SECM: undefined input_mode!");
      return Abandon(sequence);
    }
    // The new channel is copied from the one before it into position i, and its record is then
    // overwritten with the first channel's.
    if (!Copy_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, i - 1), sequence, i)) return Abandon(sequence);
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, i));
    c = first;
    // Inputs are counted from 1, so input 3 means mode 2. Input 0 gives mode -1, which RecordMode
    // ignores, so that channel keeps the first channel's input and unit.
    const int32_t mode = (i == 2 ? request.secondInput : request.thirdInput) - 1;
    RecordMode(mode, c);
    // Only the first channel drives the stimulus; the others only record.
    c.dacChannel = 0;
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    c.stimFlags = 0;
  }
  return sequence;
}

bool MeasureModeSource_SECMAmpl(int32_t mode, uint8_t& sourceKind, int16_t& channel, StrVar unit) {
  static constexpr const char* kUnits[8] = {"A", "A", "V", "V", "V", "\xA1", "m", "V"};
  if (mode < 0 || mode > 7) return false;
  if (mode <= 3) {
    sourceKind = 1;
    channel = mode <= 1 ? Settings_Setup.CurrentIn : Settings_Setup.VoltageIn;
  } else {
    sourceKind = 4;
    // For example, mode 6 maps to channel 83.
    channel = static_cast<int16_t>(81 + mode - 4);
  }
  Assign_Strings(unit, StrRef::FromC(kUnits[mode]));
  return true;
}

void BuildInstruction_SECMAmpl(int32_t mode, StrVar instruction) {
  uint8_t kind = 0;
  int32_t index = 0, code = 0;
  if (!measure_mode_to_tcount_SECMGlobal(mode, kind, index, code)) return;
  char name[33] = "";
  TcKind_to_String_DialogUt(kind, index, name);
  char count[16] = "";
  Integer_Decode(code, count, 0);
  // The result reads ;tcount=<count>,Name="<name>", with ,Yrange=10 appended for mode 4 and
  // ,Yrange=180 for mode 5.
  char text[160] = ";tcount=";
  Concat_Strings(text, count);
  Concat_Strings(text, ",Name=\"");
  Concat_Strings(text, name);
  Concat_Strings(text, "\"");
  if (mode == 4) Concat_Strings(text, ",Yrange=10");
  if (mode == 5) Concat_Strings(text, ",Yrange=180");
  Assign_Strings(instruction, text);
}

bool CheckAmplifierMode_SECMAmpl() { return true; }

void SetElectrodeArea_SECMAmpl() {
  // The radius is the diameter times 100, halved, and the area is π r². A diameter of 0.0025 gives
  // r = 0.125 and an area of about 0.0491.
  const double r = SECMSettings_SECMGlobal.tipDiameter * 100.0 / 2.0;
  ElectrodeArea_SECMAmpl = std::numbers::pi * r * r;
}

double GetIGainDisk_SECMAmpl() { return CurrentGain(0); }
double GetIGainRing_SECMAmpl() { return CurrentGain(1); }
double GetVScaleDisk_SECMAmpl() { return VoltageScale(0); }
double GetVScaleRing_SECMAmpl() { return VoltageScale(1); }

void TakeGains_SECMAmpl() {
  // The table's order is disk current, ring current, disk voltage, ring voltage.
  Gains_SECMGlobal.gain[0] = GetIGainDisk_SECMAmpl();
  Gains_SECMGlobal.gain[1] = GetIGainRing_SECMAmpl();
  Gains_SECMGlobal.gain[2] = GetVScaleDisk_SECMAmpl();
  Gains_SECMGlobal.gain[3] = GetVScaleRing_SECMAmpl();
}
