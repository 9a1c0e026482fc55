// The DA sample templates of one sweep: for every output channel the main
// zuzev, the leak zuzev and the mirrored alternate leak zuzev, in DA units
// ready for the interface, with the holding in DA units before and after.
// Buffers are allocated once and kept; a sweep whose templates are unchanged
// is not computed again (ValidSeq_StimGen).
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

// Slots by DA number 0..13; the digital output word uses slot 8.
constexpr int32_t Slots_StimGen = 14;
constexpr int32_t DigitalSlot_StimGen = 8;
constexpr int32_t MaxLookup_StimGen = 60;

struct Slot_StimGen {
  int16_t* main = nullptr;     // the main zuzev of this sweep, or nullptr
  int16_t* leak = nullptr;
  int16_t* altLeak = nullptr;  // mirrored leak pulses, or nullptr
  double holding = 0.0;        // the channel's holding in this sweep
  double lastAmplitude = 0.0;  // in the channel's unit
};

// The lookup table of one DA's scaling: pairs of threshold and value, the
// highest threshold first.
struct DacLookup_StimGen {
  int32_t count = 0;
  double threshold[MaxLookup_StimGen] = {};
  double value[MaxLookup_StimGen] = {};
};

extern Slot_StimGen SlotTable_StimGen[Slots_StimGen];
extern int16_t HoldDacUnits_StimGen[Slots_StimGen];
extern int16_t LeakHoldDacUnits_StimGen[Slots_StimGen];
extern int32_t AfterStimPoints_StimGen;
extern double ImmediateLimit_StimGen;
extern TreeNode LastGeneratedSeq_StimGen;
extern double ActualParams_StimGen[ParamsPerBank_Stim];
// The DA lookup tables the default table procedure reads.
extern DacLookup_StimGen DacTables_StimGen[8];

// Installed by the program from the amplifier subsystem: the amplifier's
// stimulus factor and offset of a DA (FALSE when it gives none: the
// interface's DA units per volt hold) and the value of a DA's lookup table
// at x (FALSE when the DA has no valid table: the value is 0). The defaults
// give no stimulus factor and read DacTables_StimGen.
// A recording-mode switch inside a sweep: `modeSwitch` rewrites `length`
// digital words so that the amplifier switches to voltage clamp
// (`toVoltageClamp`) or current clamp at sample `switchIndex` (FALSE with
// the reason in `error`; the default refuses: no amplifier that can switch),
// `ccMultiplier` is the current-clamp multiplier of a DA (default 1).
// `segmentAmplitude` gives a segment's level in sweep n, so that a probe's
// own parameter bank can stand in for bank 0 (default: the segment's own
// level, `SegmentTemplateVoltage_StimDecode`).
// `chirpTemplate` writes the unit-amplitude chirp of a chirp segment lasting
// `duration` seconds in sweep n into values[0..points) and may write a
// pre-chirp of at most `before` samples in front of it (values[-1] back);
// it returns the samples written in front. The template is the level plus
// the channel's chirp amplitude times these values (default: all zeros, so
// a program without chirps outputs the level).
// A "use for Wavelength" channel drives the fluorescence light source:
// `wavelengthToOutput` turns each of its values (a wavelength, or a filter
// position) into the volts of a monochromator or the digital word of a filter
// changer, and `restingWavelength` is the light source's resting value, the
// holding of such an analogue channel. Defaults: the value unchanged and the
// DA's present holding (a program without a light source).
struct Hooks_StimGen {
  bool (*stimFactor)(int32_t dac, double& factor, double& offset);
  bool (*dacTable)(int32_t dac, double x, double& value);
  bool (*modeSwitch)(bool toVoltageClamp, int16_t* words, int32_t switchIndex, int32_t length, StrVar error);
  double (*ccMultiplier)(int32_t dac);
  double (*segmentAmplitude)(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment, double x,
                             bool carry);
  int64_t (*chirpTemplate)(TreeNode stimulation, TreeNode channel, TreeNode segment, int32_t n, double duration,
                           float* values, int64_t points, int64_t before);
  double (*wavelengthToOutput)(double wavelength);
  double (*restingWavelength)(int32_t dac);
};
void InstallHooks_StimGen(const Hooks_StimGen& hooks);
// The hooks in force, so that one subsystem can set its own fields.
Hooks_StimGen InstalledHooks_StimGen();

// The holding a channel starts from, installed by the program from the
// probe selector and the gap-free stream: `probeHolding` is the holding of
// a stimulus-scaled channel the amplifier scales (default: its DA's
// present holding); `setSourceHolding` makes the channel's holding the one
// its probe keeps, TRUE when it did (default: FALSE, nothing changes);
// `gapFreeRunning` tells that a gap-free stream runs (default: FALSE).
struct HoldingHooks_StimGen {
  double (*probeHolding)(TreeNode stimulation, TreeNode channel);
  bool (*setSourceHolding)(TreeNode stimulation, TreeNode channel, double& holding);
  bool (*gapFreeRunning)();
};
void InstallHoldingHooks_StimGen(const HoldingHooks_StimGen& hooks);

void InitModule_StimGen();
void Shutdown_StimGen();

// All templates of sweep n; total and leakPoints are the samples of the main
// and leak templates. switchSegment (not 0) names the segment where the
// recording mode switches, switchChannel the channel rescaled there, and
// holdFromAmpl FALSE takes the amplifier's stimulus scaling anew each sweep
// (else it is taken in sweep 1). At the switch segment the digital word
// template gets the amplifier's switch words, and the analogue template of
// DA switchChannel is rescaled from there by the current-clamp multiplier.
bool Stimulus_StimGen(TreeNode stimulation, int32_t n, int32_t& total, int32_t& leakPoints,
                      int32_t switchSegment, int32_t switchChannel, bool holdFromAmpl);
bool ValidSeq_StimGen(TreeNode stimulation, int32_t n);
void InvalidateSeq_StimGen();
void Reset_StimGen();

double ScaledDacValue_StimGen(double x, int32_t dac, bool enabled);
// The holding a channel puts out now: a stimulus-scaled analogue channel
// whose DA the amplifier scales takes it from the probe selector, others from
// their output (the digital word, the DA's holding for DA 0..7, else 0; a
// light source's analogue channel its resting value).
// From sweep 2 on the channel's own holding stays when its probe keeps it or
// a gap-free stream runs: the stream was built from it.
double PresentHolding_StimGen(TreeNode stimulation, TreeNode channel, int32_t n);
// Fills the channel counts and delays of the sequence; minInterval is the
// interface's shortest sample interval for them. The physical channel count.
int32_t GetChannelInfo_StimGen(TreeNode stimulation, bool keepInterval, double& minInterval);
double NearestSampleInterval_StimGen(TreeNode stimulation);
bool ImmediateMode_StimGen(double length, bool interactive);
// The recorded leak response of hardware leak compensation, amperes; as long
// as a template buffer. nullptr when it cannot be had.
float* GetHardLeakBuffer_StimGen();
int64_t HardLeakBufferSamples_StimGen();
