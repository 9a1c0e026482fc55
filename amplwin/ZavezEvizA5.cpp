#include "amplwin/ZavezEvizA5.h"

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/ZavarAvudI3.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "y5/Y5Types.h"

#include <string>

char ProtocolButtonTexts_ZavezEvizA5[3][32] = {};

namespace {

using K = ItemKind;
using namespace ampl;

int32_t offset = 0;  // running vertical offset of the layout

enum Justify : uint8_t { L = 0, C = 1, R = 2 };

// The text attributes of one item: size, bold, baseline, justification and
// indent.
struct Font {
  int32_t size;
  bool bold;
  int32_t base;
  Justify justify;
  int32_t indent;
};

// Text, framed, error and board items are never recorded as macro lines,
// nor are the two steppers, the protocol buttons and the drag frame.
bool Recorded(int32_t item, K kind) {
  if (kind == K::Text || kind == K::FramedBool || kind == K::FramedNumber || kind == K::Drag2) return false;
  return item != kSetup && item != kOncell && item != kWholeCell && item != kDragFrame;
}

// One item; `bottom` is the layout's y of its lower edge before the offset.
void Define(int32_t item, K kind, const std::string& name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height, Font f) {
  FillItemField_ModDialogUt(Dialog_Ymp5Base, item, kind, StrRef(name), Recorded(item, kind), StrRef::FromC(text), x,
                            bottom + offset, width, height, f.indent, f.base, f.size, f.bold ? 1 : 0, f.justify, false,
                            0xFFFF, 0xFFFF, 0xFFFF);
}

bool Model(AmplifierModel model) { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(model); }

void ViewTabs() {
  Define(kMonitor, K::Pane, "Monitor", "Monitor", 3, 16, 65, 14, {10, false, 11, C, 0});
  Define(kTune, K::Pane, "Tune", "Tuning", 65, 16, 65, 14, {10, false, 11, C, 0});
  Define(kShowAll, K::Pane, "ShowAll", "Show All", 127, 16, 82, 14, {10, false, 11, C, 0});
}

void GainAndHolding() {
  if (!Rack_ZavezEvizA5() || Model(AmplifierModel::Ymp16Plus))
    Define(kClipping1, K::FramedBool, "Clipping1", "Clip", 71, 13, 26, 10, {9, false, 8, C, 0});
  Define(kGain, K::List, "Gain", "", 4, 32, 98, 16, {12, false, 12, C, 0});
  Define(kGainH, K::Text, "GainH", "Gain   ", 3, 34, 100, 32, {9, true, 10, L, 31});
  Define(kVHold, K::Drag, "VHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kIHold, K::Drag, "IHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kVHoldH, K::Text, "VHoldH", "V-membrane", 109, 34, 100, 32, {9, true, 10, C, 0});
  Dialog_Ymp5Base.Items[kIHold]->Visible = false;
}

void FillAmplItem(int32_t board, int32_t y) {
  const std::string n = std::to_string(board + 1);
  if (Rack_ZavezEvizA5()) {
    if (!Model(AmplifierModel::Ymp16Plus)) {
      Dialog_Ymp5Base.Items[kClipping1 + board]->Enabled = true;
      Define(kClipping1 + board, K::FramedBool, "Clipping" + n, "Clip", 56, y - 5, 26, 10, {9, false, 8, C, 0});
    }
    Define(kAmpl1 + board, K::Switch, "Ampl" + n, (n + ". Amplifier").c_str(), 3, y, 90, 16, {12, false, 12, C, 0});
    Define(kTestDacToStim1 + board, K::List, "TestDacToStim" + n, "", 93, y - 2, 115, 13, {9, false, 10, C, 0});
    offset += 15;
  }
  Define(kIpip1 + board, K::FramedNumber, "Ipip" + n, "", 4, y + 3, 67, 18, {16, true, 15, C, 0});
  Define(kVmon1 + board, K::FramedNumber, "Vmon" + n, "", 72, y + 3, 68, 18, {16, true, 15, C, 0});
  Define(kRmemb1 + board, K::FramedNumber, "Rmemb" + n, "", 141, y + 3, 67, 18, {16, true, 15, C, 0});
}

void BoardRows() {
  for (int32_t item = kClipping2; item <= kClipping1 + 7; ++item) Dialog_Ymp5Base.Items[item]->Enabled = false;
  FillAmplItem(0, 52);
  if (!Rack_ZavezEvizA5()) return;
  for (int32_t b = 1; b < Settings_Setup.AmplBoards && b < 8; ++b) {
    FillAmplItem(b, 74);
    offset += 22;
  }
}

const char* ButtonText(int32_t i, const char* fallback) {
  return ProtocolButtonTexts_ZavezEvizA5[i][0] != '\0' ? ProtocolButtonTexts_ZavezEvizA5[i] : fallback;
}

void CaptionsAndProtocolButtons() {
  Define(kIpipH, K::Text, "IpipH", "I-mon", 3, 67, 70, 11, {9, true, 9, C, 0});
  Define(kVmonH, K::Text, "VmonH", "V-mon", 72, 67, 70, 11, {9, true, 9, C, 0});
  Define(kRmembH, K::Text, "RmembH", "R-memb", 141, 67, 70, 11, {9, true, 9, C, 0});
  Define(kSetup, K::Button, "Setup", ButtonText(0, "SETUP"), 3, 85, 57, 16, {10, true, 12, C, 0});
  Define(kOncell, K::Button, "Oncell", ButtonText(1, "SEAL"), 64, 85, 57, 16, {10, true, 12, C, 0});
  Define(kWholeCell, K::Button, "WholeCell", ButtonText(2, "WHOLE-CELL"), 125, 85, 85, 16, {10, true, 12, C, 0});
}

void InputAndMode() {
  Define(kTestAdcH, K::Text, "TestAdcH", "Input ADC", 3, 102, 100, 30, {9, true, 10, C, 0});
  Define(kTestAdc, K::List, "TestAdc", "", 4, 100, 98, 14, {12, false, 11, C, 0});
  Define(kModeH, K::Text, "ModeH", "Recording Mode", 109, 102, 100, 30, {9, true, 10, C, 0});
  Define(kMode, K::List, "Mode", "", 110, 100, 98, 14, {12, false, 11, C, 0});
}

void TestZuzev() {
  Define(kZuzevOff, K::RadioButton, "ZuzevOff", "off", 5, 123, 60, 17, {10, true, 12, L, 1});
  Define(kZuzevOn, K::RadioButton, "ZuzevOn", "", 5, 138, 17, 16, {10, false, 11, L, 1});
  Define(kZuzevMode, K::List, "ZuzevMode", "", 23, 136, 40, 12, {10, true, 10, L, 2});
  Define(kNoiseOn, K::RadioButton, "NoiseOn", "noise", 5, 154, 60, 16, {10, true, 12, L, 1});
  Define(kZuzevAmpH, K::Text, "ZuzevAmpH", "Amplitude", 79, 136, 61, 13, {10, true, 10, C, 0});
  Define(kZuzevAmp, K::Drag, "ZuzevAmp", "", 79, 152, 57, 14, {10, false, 11, C, 0});
  Define(kZuzevDurH, K::Text, "ZuzevDurH", "Length", 150, 136, 57, 13, {10, true, 10, C, 0});
  Define(kZuzevDur, K::Drag, "ZuzevDur", "", 150, 152, 57, 14, {10, false, 11, C, 0});
  Define(kZuzevTrace, K::List, "ZuzevTrace", "", 150, 120, 57, 13, {10, false, 10, C, 0});
  Define(kZuzevH, K::Text, "ZuzevH", "Test Zided", 3, 156, 207, 52, {12, true, 14, C, 0});
}

void LiquidJunction() {
  Define(kLjuncH, K::Text, "LjuncH", "LJ", 3, 179, 64, 21, {10, true, 14, L, 2});
  Define(kLjunc, K::Drag, "Ljunc", "", 22, 175, 41, 14, {10, false, 11, C, 0});
  Define(kVzeroH, K::Text, "VzeroH", "Vo", 67, 179, 143, 21, {11, true, 14, L, 1});
  Define(kVzero, K::Drag, "Vzero", "", 86, 175, 41, 14, {10, false, 11, C, 0});
  Define(kAutoZero, K::Button, "AutoZero", "Auto", 135, 176, 34, 16, {12, false, 12, C, 0});
  Define(kSearchMode, K::Switch, "SearchMode", "Track", 171, 176, 36, 16, {12, false, 12, C, 0});
}

void CFast() {
  Define(kCFastTot, K::Drag, "CFastTot", "", 58, 198, 70, 14, {12, false, 11, C, 0});
  Define(kCFastTau, K::Drag, "CFastTau", "", 58, 217, 70, 14, {12, false, 11, C, 0});
  Define(kCFastH, K::Text, "CFastH", "C-fast", 3, 221, 207, 40, {14, true, 25, L, 1});
  Define(kCFast2, K::Drag2, "CFast2", "<>", 135, 208, 17, 16, {12, false, 11, C, 0});
  Define(kAutoCFast, K::Button, "AutoCFast", "Auto   ", 157, 208, 49, 16, {12, false, 12, C, 0});
  Define(kCFastError, K::FramedBool, "CFastError", "E", 192, 204, 9, 8, {6, false, 6, L, 2});
}

void CSlow() {
  const bool second = Settings_Setup.ShowCSlow2;
  const bool track = Settings_Setup.ShowCapTrack;
  const int32_t h = track ? 97 : 78;
  Define(kCSlowRangeH, K::Text, "CSlowRangeH", "Range", 6, 241, 49, 15, {9, true, 10, R, 1});
  Define(kCSlowRange, K::List, "CSlowRange", "", 58, 240, 70, 14, {12, false, 11, C, 0});
  Define(kCSlow, K::Drag, "CSlow", "", 58, 259, 70, 14, {12, false, 11, C, 0});
  if (second) {
    Define(kCSlowH, K::Text, "CSlowH", "C-slow", 3, 223 + h, 207, h, {14, true, 35, L, 1});
  } else {
    Define(kCSlowH, K::Text, "CSlowH", "C-slow", 3, 282, 207, 59, {14, true, 35, L, 1});
  }
  Define(kRSeriesH, K::Text, "RSeriesH", "R-series", 6, 279, 49, 15, {9, true, 11, R, 1});
  Define(kRSeries, K::Drag, "RSeries", "", 58, 278, 70, 14, {12, false, 11, C, 0});
  if (second) {
    Define(kSubtractCSlow2, K::CheckBox, "SubtractCSlow2", "Sub. Slow2", 134, 241, 72, 16, {10, false, 12, L, 1});
    Define(kCSlow2, K::Drag, "CSlow2", "", 136, 259, 70, 14, {12, false, 11, C, 0});
    Define(kRSeries2, K::Drag, "RSeries2", "", 136, 278, 70, 14, {12, false, 11, C, 0});
    Define(kGetCSlow2, K::Switch, "GetCSlow2", "Get Slow2", 136, 298, 70, 16, {12, false, 12, C, 0});
    Define(kCSlowAndRSeries, K::Drag2, "CSlowAndRSeries", "<>", 58, 298, 17, 16, {12, false, 11, C, 0});
    Define(kAutoCSlow, K::Button, "AutoCSlow", "Auto   ", 80, 298, 49, 16, {12, false, 12, C, 0});
    Define(kCSlowError, K::FramedBool, "CSlowError", "E", 115, 294, 9, 8, {6, false, 6, L, 2});
    if (track) {
      Define(kCapTrack, K::Switch, "CapTrack", "Cap Track", 58, 317, 72, 16, {12, false, 12, C, 0});
      Define(kDelayH, K::Text, "DelayH", "Delay", 135, 318, 32, 16, {9, false, 11, L, 3});
      Define(kDelay, K::Drag, "Delay", "", 166, 317, 39, 14, {10, false, 11, C, 0});
    }
    offset += h - 59;
    return;
  }
  Define(kCSlowAndRSeries, K::Drag2, "CSlowAndRSeries", "<>", 135, 279, 17, 16, {12, false, 11, C, 0});
  Define(kAutoCSlow, K::Button, "AutoCSlow", "Auto   ", 157, 279, 49, 16, {12, false, 12, C, 0});
  Define(kCSlowError, K::FramedBool, "CSlowError", "E", 192, 275, 9, 8, {6, false, 6, L, 2});
  if (track) {
    Define(kCapTrack, K::Switch, "CapTrack", "Cap Track", 135, 242, 72, 16, {12, false, 12, C, 0});
    Define(kDelayH, K::Text, "DelayH", "Delay", 135, 260, 32, 16, {9, false, 11, L, 3});
    Define(kDelay, K::Drag, "Delay", "", 166, 259, 39, 14, {10, false, 11, C, 0});
  }
}

void RsComp() {
  Define(kRsCompH, K::Text, "RsCompH", "Rs Comp", 3, 325, 207, 41, {10, true, 14, L, 3});
  Define(kRsComp, K::Drag, "RsComp", "", 58, 301, 52, 14, {12, false, 11, C, 0});
  Define(kRsMode, K::List, "RsMode", "", 117, 301, 52, 14, {12, false, 11, C, 0});
  Define(kAutoRsComp, K::Button, "AutoRsComp", "Auto", 174, 302, 34, 16, {12, false, 12, C, 0});
  Define(kRsOff, K::Button, "RsOff", "Off", 8, 321, 34, 16, {12, false, 12, C, 0});
  Define(kRsPredictOn, K::CheckBox, "RsPredictOn", "Prediction", 45, 321, 70, 16, {10, false, 11, L, 1});
  Define(kRsPrediction, K::Drag, "RsPrediction", "", 117, 321, 52, 14, {12, false, 11, C, 0});
}

void Filters() {
  Define(kFilter2H, K::Text, "Filter2H", "Filter2", 3, 328, 207, 21, {10, true, 15, L, 3});
  Define(kFilter2, K::Drag, "Filter2", "", 136, 325, 70, 14, {12, false, 11, C, 0});
  Define(kF2Response, K::List, "F2Response", "", 58, 325, 70, 14, {12, false, 11, C, 0});
  Define(kFilter1H, K::Text, "Filter1H", "Filter1", 3, 348, 207, 21, {10, true, 14, L, 3});
  Define(kFilter1, K::List, "Filter1", "", 58, 344, 149, 14, {12, false, 11, C, 0});
}

void LeakComp() {
  Define(kGLeakH, K::Text, "GLeakH", "Leak Comp", 3, 371, 207, 21, {10, true, 14, L, 4});
  Define(kGLeak, K::Drag, "GLeak", "", 75, 367, 52, 14, {12, false, 11, C, 0});
  Define(kAutoGLeak, K::Button, "AutoGLeak", "Auto", 134, 368, 34, 16, {12, false, 12, C, 0});
  Define(kTrackGLeak, K::Switch, "TrackGLeak", "Track", 170, 368, 36, 16, {12, false, 12, C, 0});
}

void StimFilterAndScale() {
  Define(kStimFilterH, K::Text, "StimFilterH", "Stim", 3, 394, 88, 21, {10, true, 14, L, 4});
  Define(kStimFilter, K::List, "StimFilter", "", 41, 390, 44, 14, {12, false, 11, C, 0});
  Define(kExtScaleH, K::Text, "ExtScaleH", "External", 90, 394, 120, 21, {10, true, 14, L, 5});
  Define(kExtScale, K::Drag, "ExtScale", "", 151, 390, 55, 14, {12, false, 11, C, 0});
}

int32_t Bottom(int32_t item) { return Dialog_Ymp5Base.Items[item]->Rect.bottom; }

void LowerBlock(bool sound) {
  const Y5State& s = State_Y5Types;
  if (s.HasBathSense && Settings_Setup.Elec3Mode) {
    Define(kElectrMode, K::List, "ElectrMode", "", 3, 410, 203, 14, {12, false, 11, C, 0});
    offset += 18;
  }
  Define(kZap, K::Button, "Zap", "Zap", 3, 412, 65, 16, {10, true, 12, C, 0});
  if (sound) Define(kSoundOn, K::Switch, "SoundOn", "Sound", 73, 412, 65, 16, {10, true, 12, C, 0});
  Define(kReset, K::Button, "Reset", "Reset", 142, 412, 65, 16, {10, true, 12, C, 0});
  offset -= 43;
  Define(kZapH, K::Text, "ZapH", "Zap", 3, 490, 207, 32, {14, true, 18, L, 5});
  Define(kZapAmpH, K::Text, "ZapAmpH", "Amplitude", 49, 471, 57, 13, {10, false, 10, C, 0});
  Define(kZapAmpl, K::Drag, "ZapAmpl", "", 49, 486, 57, 14, {10, false, 11, C, 0});
  Define(kZapDurH, K::Text, "ZapDurH", "Duration", 108, 471, 57, 13, {10, false, 10, C, 0});
  Define(kZapDur, K::Drag, "ZapDur", "", 108, 486, 57, 14, {10, false, 11, C, 0});
}

void RightColumn(bool sound) {
  offset = 16;
  if (State_Y5Types.HasTrueCC) {
    offset -= 18;
    Define(kLFVCVmemb, K::Drag, "LFVCVmemb", "", 215, 51, 94, 16, {12, false, 12, C, 0});
    Define(kLFVCVmembH, K::Text, "LFVCVmembH", "LFVC V-memb", 214, 53, 96, 32, {9, true, 10, C, 0});
    Define(kVmembToLFVCVmemb, K::Button, "VmembToLFVCVmemb", "<- V-memb", 313, 37, 56, 15, {9, false, 11, L, 3});
    Define(kVmonToLFVCVmemb, K::Button, "VmonToLFVCVmemb", "<- V-mon", 313, 51, 56, 15, {9, false, 11, L, 3});
    Define(kLFVCVmembTau, K::List, "LFVCVmembTau", "", 215, 70, 153, 14, {12, false, 11, C, 0});
    offset += 71;
  }
  Define(kSaveRpip, K::Button, "SaveRpip", "R-memb -> R-pip", 214, 19, 155, 16, {12, false, 12, C, 0});
  Define(kCCGain, K::List, "CCGain", "", 215, 36, 153, 14, {12, false, 11, C, 0});
  Define(kGentleSwitch, K::List, "GentleSwitch", "", 215, 55, 153, 14, {12, false, 11, C, 0});
  if (Model(AmplifierModel::Ymp5)) {
    Define(kCCSpeed, K::Switch, "CCSpeed", "CC Fast Speed", 214, 75, 88, 16, {10, true, 12, C, 0});
  } else {
    offset -= 18;
  }
  if (HasVmonX100_ZavezEvizA5()) {
    Define(kVmonX100, K::List, "VmonX100", "", 215, 92, 153, 14, {12, false, 11, C, 0});
    offset += 19;
  }
  if (Model(AmplifierModel::Ymp16Plus)) {
    Define(kAdcRangeH, K::Text, "AdcRangeH", "Range", 214, 96, 157, 19, {10, true, 13, L, 5});
    Define(kAdcRangeIndex, K::List, "AdcRangeIndex", "", 271, 93, 46, 14, {10, false, 10, C, 0});
    Define(kAdcRange, K::List, "AdcRange", "", 319, 93, 46, 14, {10, false, 10, C, 0});
    offset += 20;
  }
  Define(kLastVHold, K::Button, "LastVHold", "Last V-memb", 214, 93, 88, 16, {10, true, 12, C, 0});
  Define(kTestOverlay, K::Switch, "TestOverlay", "Overlay", 305, 93, 64, 16, {10, true, 12, C, 0});
  offset -= 36;
  Define(kListState, K::Button, "ListState", "List State", 214, 147, 88, 16, {10, true, 12, C, 0});
  Define(kOneZuzev, K::Button, "OneZuzev", "One Zided", 305, 147, 64, 16, {10, true, 12, C, 0});
  offset -= 48;
  Define(kIScaleH, K::Text, "IScaleH", "I-scale", 214, 216, 157, 19, {10, true, 13, L, 5});
  Define(kIScale, K::Drag, "IScale", "", 271, 213, 47, 14, {12, false, 11, C, 0});
  Define(kIOffset, K::Drag, "IOffset", "", 320, 213, 47, 14, {12, false, 11, C, 0});
  Define(kVScaleH, K::Text, "VScaleH", "V-scale", 214, 235, 157, 19, {10, true, 13, L, 5});
  Define(kVScale, K::Drag, "VScale", "", 271, 232, 47, 14, {12, false, 11, C, 0});
  Define(kVOffset, K::Drag, "VOffset", "", 320, 232, 47, 14, {12, false, 11, C, 0});
  offset += 106;
  if (sound) {
    Define(kSoundHz, K::Drag, "SoundHz", "", 297, 147, 70, 14, {12, false, 11, C, 0});
    Define(kSoundVol, K::Drag, "SoundVol", "", 297, 166, 70, 14, {12, false, 11, C, 0});
    Define(kSoundHzH, K::Text, "SoundHzH", "Hz/M\xBD", 237, 145, 58, 10, {9, false, 9, R, 2});
    Define(kSoundVolH, K::Text, "SoundVolH", "Volume", 257, 165, 38, 10, {9, false, 9, R, 2});
    Define(kSoundH, K::Text, "SoundH", "Sound", 214, 169, 157, 38, {12, true, 24, L, 3});
  } else {
    offset -= 40;
  }
}

}  // namespace

bool Rack_ZavezEvizA5() {
  const BoardHooks_Ymp5n hooks = CurrentBoardHooks_Ymp5n();
  return hooks.isYmp5N != nullptr ? hooks.isYmp5N() : Settings_Setup.AmplBoards > 1;
}

bool HasVmonX100_ZavezEvizA5() {
  return Kind_Amplifier() != AmplifierKind::Kelo40 && State_Y5Types.HasVmonX100;
}

void FillY5Dialog_ZavezEvizA5() {
  const bool sound = ShowSound_SetupProcs();
  const SettingsRecord& s = Settings_Setup;
  offset = 0;
  ViewTabs();
  offset += 17;
  GainAndHolding();
  BoardRows();
  CaptionsAndProtocolButtons();
  offset += 15;
  InputAndMode();
  TestZuzev();
  LiquidJunction();
  if (s.HideCompItems) {
    offset -= 126;
  } else {
    CFast();
    CSlow();
    if (HasRefGainTrim_Y5Panel()) {
      offset -= 22;
    } else {
      RsComp();
      offset += 20;
    }
  }
  Filters();
  if (s.HideCompItems) {
    offset -= 23;
  } else {
    LeakComp();
  }
  StimFilterAndScale();
  YposMonitor_RuvadE5Vavu = Bottom(kRmembH);
  YposTuning_RuvadE5Vavu = Bottom(kFilter2H) + 1;
  WidthTuning_RuvadE5Vavu = 212;
  LowerBlock(sound);
  RightColumn(sound);
  Define(kWindowSwitch, ItemKind::List, "WindowSwitch", "", -367, 186, 153, 14, {10, false, 11, C, 0});
  FillProtocolItems_ZavarAvudI3(214, Bottom(kWindowSwitch) + 4);
  // The debug pane is not part of this window: the frame marks where it
  // would end.
  offset = 0;
  Define(kDragFrame, ItemKind::User, "DragFrame", "", 440, 36, 77, 16, {12, false, 13, L, 3});
}
