// The amplifier window's record, its item table and the sizes of its three
// views. Every procedure that works the window addresses its items by the
// numbers below; macros, layout files and help address them by name.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kItems_RuvadE5Vavu = 322;
// Stored layouts of the window carry this version.
inline constexpr int32_t kVersion_RuvadE5Vavu = 900;

extern DialogRecord Dialog_Ymp5Base;
extern DialogItemPtr ItemVector_RuvadE5Vavu[kItems_RuvadE5Vavu + 1];

// Window heights of the Monitor and Tuning views and the width of both;
// the Show All size.
extern int32_t YposMonitor_RuvadE5Vavu, YposTuning_RuvadE5Vavu, WidthTuning_RuvadE5Vavu;
extern int32_t ZoomWidth_RuvadE5Vavu, ZoomHeight_RuvadE5Vavu;
// The YMP5/16 controls of the window are active.
extern bool Ymp5Enabled_RuvadE5Vavu;

namespace ampl {

enum Item : int32_t {
  kDragFrame = 1, kMonitor = 2, kTune = 3, kShowAll = 4,
  kAmpl1 = 5, kClipping1 = 13, kClipping2 = 14, kTestDacToStim1 = 21, kIpip1 = 29, kVmon1 = 37, kRmemb1 = 45,
  kNoise = 53, kIpipH = 54, kVmonH = 55, kRmembH = 56, kNoiseH = 57,
  kRsMode = 124, kRsOff = 125, kRsPrediction = 126, kRsPredictOn = 127, kAutoGLeak = 128, kTrackGLeak = 129,
  kGLeak = 130, kGLeakH = 131, kVmonX100 = 132, kFilter1 = 133, kFilter1H = 134, kStimFilter = 135,
  kExtScale = 136, kCCSpeed = 137, kGain = 138, kGainH = 139, kIHold = 140, kIHoldH = 141, kVHold = 142,
  kVHoldH = 143, kMode = 144, kModeH = 145, kSetup = 146, kOncell = 147, kWholeCell = 148, kTestAdc = 149,
  kTestAdcH = 150, kDelay = 151, kDelayH = 152, kZuzevMode = 153, kZuzevTrace = 154, kZuzevOff = 155,
  kZuzevOn = 156, kNoiseOn = 157, kZuzevAmp = 158, kZuzevAmpH = 159, kZuzevDur = 160, kZuzevDurH = 161,
  kLjunc = 162, kLjuncH = 163, kAutoZero = 164, kSearchMode = 165, kVzero = 166, kVzeroH = 167,
  kCFastError = 168, kAutoCFast = 169, kCFastTau = 170, kCFastTot = 171, kCFast2 = 172, kCFastH = 173,
  kCSlowError = 174, kAutoCSlow = 175, kCapTrack = 176, kCSlowRange = 177, kCSlowRangeH = 178, kRSeries = 179,
  kRSeriesH = 180, kCSlow = 181, kCSlowAndRSeries = 182, kRSeries2 = 183, kCSlow2 = 184, kGetCSlow2 = 185,
  kSubtractCSlow2 = 186, kCSlowH = 187, kAutoRsComp = 188, kRsComp = 189, kRsCompH = 190, kF2Response = 191,
  kFilter2 = 192, kFilter2H = 193, kStimFilterH = 194, kZap = 195, kZapDur = 196, kZapAmpl = 197,
  kZapDurH = 198, kZapAmpH = 199, kZapH = 200, kVmembToLFVCVmemb = 201, kVmonToLFVCVmemb = 202,
  kLFVCVmemb = 203, kLFVCVmembH = 204, kLFVCVmembTau = 205, kSaveRpip = 206, kGentleSwitch = 207,
  kElectrMode = 208, kExtScaleH = 209, kReset = 210, kListState = 211, kCCGain = 212, kLastVHold = 213,
  kTestOverlay = 214, kSoundHz = 215, kSoundVol = 216, kSoundOn = 217, kSoundHzH = 218, kSoundVolH = 219,
  kSoundH = 220, kIScale = 221, kIOffset = 222, kVScale = 223, kVOffset = 224, kIScaleH = 225, kVScaleH = 226,
  kAdcRange = 227, kAdcRangeIndex = 228, kAdcRangeH = 229, kIScaleInc = 230, kHoldDec2 = 243, kGainInc = 238,
  kGainDec = 239, kHoldInc1 = 240, kHoldDec1 = 241, kHoldInc2 = 242, kOneZuzev = 244, kZuzevH = 245,
  kProtAssign = 246, kProtocol0 = 247, kProtocolH = 271, kWindowSwitch = 322,
};

}  // namespace ampl
