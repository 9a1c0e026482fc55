/*
 * Lays out the amplifier window's items in the shared dialog record for three builds: FillY5Dialog
 * for the YMP5/16, FillKeloShared for the items the Kelo40 shares with it, and FillY3Dialog for
 * the other amplifiers, either as a panel or as the YMP400 soft panel. Each section places its
 * items at fixed layout coordinates, and Define adds the file-wide running `offset` to every
 * bottom edge. A section that is left out, or that grows, moves what follows by changing `offset`,
 * so the order of the calls is the layout. The builds also set the monitor and tuning positions
 * and width read elsewhere, and end with the service pane and the drag frame.
 */
#include "amplwin/ZavezEvizA5.h"

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/Ymp400Debug.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/ZavarAvudI3.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "tree/RunState.h"
#include "y5/Y5Types.h"

#include <string>

// Three custom texts for the Setup, Oncell and WholeCell buttons; an empty text keeps the button's
// default.
char ProtocolButtonTexts_ZavezEvizA5[3][32] = {};

namespace {

using K = ItemKind;
using namespace ampl;

int32_t offset = 0;  // running vertical offset of the layout
bool panel = false;  // the panel of the amplifiers other than the YMP5/16 is laid out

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
// In the panel every control is recorded, framed or not, but the clipping
// flag and the monitor values.
bool Recorded(int32_t item, K kind) {
  if (panel)
    return kind != K::Text && item != kClipping1 && item != kIpip1 && item != kVmon1 && item != kRmemb1 &&
           item != kNoise && item != kSetup && item != kOncell && item != kWholeCell && item != kDragFrame;
  if (kind == K::Text || kind == K::FramedBool || kind == K::FramedNumber || kind == K::Drag2) return false;
  return item != kSetup && item != kOncell && item != kWholeCell && item != kDragFrame;
}

// One item; `bottom` is the layout's y of its lower edge before the offset.
void Define(int32_t item, K kind, const std::string& name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height, Font f) {
  // The running offset is added here, so each section's coordinates stay those of its own layout.
  FillItemField_ModDialogUt(Dialog_Ymp5Base, item, kind, StrRef(name), Recorded(item, kind), StrRef::FromC(text), x,
                            bottom + offset, width, height, f.indent, f.base, f.size, f.bold ? 1 : 0, f.justify, false,
                            0xFFFF, 0xFFFF, 0xFFFF);
}

// Compares against the active model in the setup, not against the amplifier kind.
bool Model(AmplifierModel model) { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(model); }

void ViewTabs() {
  Define(kMonitor, K::Pane, "Monitor", "Monitor", 3, 16, 65, 14, {10, false, 11, C, 0});
  Define(kTune, K::Pane, "Tune", "Tuning", 65, 16, 65, 14, {10, false, 11, C, 0});
  Define(kShowAll, K::Pane, "ShowAll", "Show All", 127, 16, 82, 14, {10, false, 11, C, 0});
}

void GainAndHolding() {
  // With a single board, or on a YMP16Plus, the first clipping flag sits here; on other racks
  // FillAmplItem places one flag per board row.
  if (!Rack_ZavezEvizA5() || Model(AmplifierModel::Ymp16Plus))
    Define(kClipping1, K::FramedBool, "Clipping1", "Clip", 71, 13, 26, 10, {9, false, 8, C, 0});
  Define(kGain, K::List, "Gain", "", 4, 32, 98, 16, {12, false, 12, C, 0});
  Define(kGainH, K::Text, "GainH", "Gain   ", 3, 34, 100, 32, {9, true, 10, L, 31});
  Define(kVHold, K::Drag, "VHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kIHold, K::Drag, "IHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kVHoldH, K::Text, "VHoldH", "V-membrane", 109, 34, 100, 32, {9, true, 10, C, 0});
  // Shares VHold's rectangle and starts hidden.
  Dialog_Ymp5Base.Items[kIHold]->Visible = false;
}

// In a rack each board gets a clipping flag (but on a YMP16Plus), a switch and a test-DAC list,
// and `offset` grows by 15 so that the board's monitor values sit under its row; the monitor
// values are placed for every board.
void FillAmplItem(int32_t board, int32_t y) {
  const std::string n = std::to_string(board + 1);
  if (Rack_ZavezEvizA5()) {
    if (!Model(AmplifierModel::Ymp16Plus)) {
      // Re-enabled before it is defined, since BoardRows disables flags 2 to 8 first.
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
  // Clears flags 2 to 8 so that only the flags of the boards placed below stay enabled.
  for (int32_t item = kClipping2; item <= kClipping1 + 7; ++item) Dialog_Ymp5Base.Items[item]->Enabled = false;
  FillAmplItem(0, 52);
  if (!Rack_ZavezEvizA5()) return;
  // Boards after the first, up to the eighth. With `offset` at 17 on entry, board 0's switch ends
  // at 69 and board 1's at 106; each later board's row ends 37 lower (15 from FillAmplItem plus 22
  // here).
  for (int32_t b = 1; b < Settings_Setup.AmplBoards && b < 8; ++b) {
    FillAmplItem(b, 74);
    offset += 22;
  }
}

const char* ButtonText(int32_t i, const char* fallback) {
  // The first character decides: an empty text gives the fallback.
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
  // The second C-slow column makes the frame taller: 78, or 97 with capacitance tracking, in place
  // of 59.
  const bool second = Settings_Setup.ShowCSlow2;
  const bool track = Settings_Setup.ShowCapTrack;
  const int32_t h = track ? 97 : 78;
  Define(kCSlowRangeH, K::Text, "CSlowRangeH", "Range", 6, 241, 49, 15, {9, true, 10, R, 1});
  Define(kCSlowRange, K::List, "CSlowRange", "", 58, 240, 70, 14, {12, false, 11, C, 0});
  Define(kCSlow, K::Drag, "CSlow", "", 58, 259, 70, 14, {12, false, 11, C, 0});
  if (second) {
    // The frame's bottom follows its height: with tracking it ends at 223 + 97 = 320 and is 97
    // high.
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
    // Everything below moves by the extra height: 19 without tracking, 38 with it.
    offset += h - 59;
    return;
  }
  Define(kCSlowAndRSeries, K::Drag2, "CSlowAndRSeries", "<>", 135, 279, 17, 16, {12, false, 11, C, 0});
  Define(kAutoCSlow, K::Button, "AutoCSlow", "Auto   ", 157, 279, 49, 16, {12, false, 12, C, 0});
  Define(kCSlowError, K::FramedBool, "CSlowError", "E", 192, 275, 9, 8, {6, false, 6, L, 2});
  // With a single column, the tracking items sit right of the range and C-slow rows.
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

// Read after Define, so the bottom edge already includes the offset in force when the item was
// placed.
int32_t Bottom(int32_t item) { return Dialog_Ymp5Base.Items[item]->Rect.bottom; }

void LowerBlock(bool sound) {
  const Y5State& s = State_Y5Types;
  // The electrode-mode list appears only when the board senses the bath and the setup asks for it,
  // and it pushes the buttons 18 lower.
  if (s.HasBathSense && Settings_Setup.Elec3Mode) {
    Define(kElectrMode, K::List, "ElectrMode", "", 3, 410, 203, 14, {12, false, 11, C, 0});
    offset += 18;
  }
  Define(kZap, K::Button, "Zap", "Zap", 3, 412, 65, 16, {10, true, 12, C, 0});
  if (sound) Define(kSoundOn, K::Switch, "SoundOn", "Sound", 73, 412, 65, 16, {10, true, 12, C, 0});
  Define(kReset, K::Button, "Reset", "Reset", 142, 412, 65, 16, {10, true, 12, C, 0});
  // Brings the zap frame's layout coordinates, which start at 471, back up under the buttons.
  offset -= 43;
  Define(kZapH, K::Text, "ZapH", "Zap", 3, 490, 207, 32, {14, true, 18, L, 5});
  Define(kZapAmpH, K::Text, "ZapAmpH", "Amplitude", 49, 471, 57, 13, {10, false, 10, C, 0});
  Define(kZapAmpl, K::Drag, "ZapAmpl", "", 49, 486, 57, 14, {10, false, 11, C, 0});
  Define(kZapDurH, K::Text, "ZapDurH", "Duration", 108, 471, 57, 13, {10, false, 10, C, 0});
  Define(kZapDur, K::Drag, "ZapDur", "", 108, 486, 57, 14, {10, false, 11, C, 0});
}

void RightColumn(bool sound) {
  // The right column runs its own offset chain from 16, whatever the left column ended with.
  offset = 16;
  if (State_Y5Types.HasTrueCC) {
    // With a true current clamp the LFVC block comes first and moves the rest of the column down
    // by 53 in total (-18 then +71).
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
    // Without the CC speed switch its row is closed up.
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
  // The next pairs of rows are closed up against the rows above them.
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
  // Gives back the space closed up above, so the sound block lands under the scaling rows.
  offset += 106;
  if (sound) {
    Define(kSoundHz, K::Drag, "SoundHz", "", 297, 147, 70, 14, {12, false, 11, C, 0});
    Define(kSoundVol, K::Drag, "SoundVol", "", 297, 166, 70, 14, {12, false, 11, C, 0});
    Define(kSoundHzH, K::Text, "SoundHzH", "Hz/M\xBD", 237, 145, 58, 10, {9, false, 9, R, 2});
    Define(kSoundVolH, K::Text, "SoundVolH", "Volume", 257, 165, 38, 10, {9, false, 9, R, 2});
    Define(kSoundH, K::Text, "SoundH", "Sound", 214, 169, 157, 38, {12, true, 24, L, 3});
  } else {
    // Without sound the 40 pixels of the sound block are taken out.
    offset -= 40;
  }
}

}  // namespace

// The board hooks decide when they offer a test; without one, more than one board in the setup
// counts as a rack.
bool Rack_ZavezEvizA5() {
  const BoardHooks_Ymp5n hooks = CurrentBoardHooks_Ymp5n();
  return hooks.isYmp5N != nullptr ? hooks.isYmp5N() : Settings_Setup.AmplBoards > 1;
}

bool HasVmonX100_ZavezEvizA5() {
  // The Kelo40 never gets the monitor range list, whatever the board state says.
  return Kind_Amplifier() != AmplifierKind::Kelo40 && State_Y5Types.HasVmonX100;
}

void FillY5Dialog_ZavezEvizA5() {
  // Read once, so that LowerBlock and RightColumn agree on whether the sound items are there.
  const bool sound = ShowSound_SetupProcs();
  const SettingsRecord& s = Settings_Setup;
  offset = 0;
  // Selects the YMP5/16 recording rules in Recorded for this build.
  panel = false;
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
    // With compensation items hidden, C-fast, C-slow and Rs comp all go, and their 126 pixels with
    // them.
    offset -= 126;
  } else {
    CFast();
    CSlow();
    if (HasRefGainTrim_Y5Panel()) {
      // A board with a reference-gain trim has no Rs comp row here, and the layout closes up by
      // 22; otherwise the row is placed and the next section moves 20 lower.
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
  // Taken before the lower block and the right column, from the bottom of the monitor captions and
  // of the filter-2 frame.
  YposMonitor_RuvadE5Vavu = Bottom(kRmembH);
  YposTuning_RuvadE5Vavu = Bottom(kFilter2H) + 1;
  WidthTuning_RuvadE5Vavu = 212;
  LowerBlock(sound);
  RightColumn(sound);
  Define(kWindowSwitch, ItemKind::List, "WindowSwitch", "", -367, 186, 153, 14, {10, false, 11, C, 0});
  // The protocol frame starts 4 pixels below the window-switch list.
  FillProtocolItems_ZavarAvudI3(214, Bottom(kWindowSwitch) + 4);
  // The frame marks where the service pane ends (or would end).
  offset = 0;
  int32_t y = 36;
  FillDialog_Ymp5Debug(395, y);
  // FillDialog_Ymp5Debug leaves y at 36 when the pane is off, so the frame then stands at the
  // pane's top edge.
  Define(kDragFrame, ItemKind::User, "DragFrame", "", 440, y, 77, 16, {12, false, 13, L, 3});
}

// Builds only the top of the window (tabs, gain and holding, board row, monitor, buttons, input
// ADC and test block) plus the list-state button and sound items on the right.
int32_t FillKeloShared_ZavezEvizA5() {
  offset = 0;
  panel = false;
  ViewTabs();
  offset += 17;
  // The Kelo40's high-voltage light stands where the clipping flag would.
  Define(kGainH, K::Text, "GainH", "Gain   ", 3, 34, 100, 32, {9, true, 10, L, 31});
  Define(kVHold, K::Drag, "VHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kIHold, K::Drag, "IHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kVHoldH, K::Text, "VHoldH", "V-membrane", 109, 34, 100, 32, {9, true, 10, C, 0});
  Dialog_Ymp5Base.Items[kIHold]->Visible = false;
  FillAmplItem(0, 52);
  Define(kIpipH, K::Text, "IpipH", "I-mon", 3, 67, 70, 11, {9, true, 9, C, 0});
  Define(kVmonH, K::Text, "VmonH", "V-mon", 72, 67, 70, 11, {9, true, 9, C, 0});
  Define(kRmembH, K::Text, "RmembH", "R-memb", 141, 67, 70, 11, {9, true, 9, C, 0});
  Define(kSetup, K::Button, "Setup", "Set-up", 3, 85, 57, 16, {10, true, 12, C, 0});
  Define(kOncell, K::Button, "Oncell", "New Cell", 64, 85, 57, 16, {10, true, 12, C, 0});
  Define(kWholeCell, K::Button, "WholeCell", "Zero Offsets", 125, 85, 85, 16, {10, true, 12, C, 0});
  offset += 15;
  Define(kTestAdcH, K::Text, "TestAdcH", "Input ADC", 3, 102, 100, 30, {9, true, 10, C, 0});
  Define(kTestAdc, K::List, "TestAdc", "", 4, 100, 98, 14, {12, false, 11, C, 0});
  TestZuzev();
  const int32_t zuzevBottom = Bottom(kZuzevH);
  // The right column uses coordinates without the left column's offset.
  offset = 0;
  Define(kListState, K::Button, "ListState", "List State", 214, 100, 88, 16, {10, true, 12, C, 0});
  if (ShowSound_SetupProcs()) {
    Define(kSoundHz, K::Drag, "SoundHz", "", 297, 128, 70, 14, {12, false, 11, C, 0});
    Define(kSoundVol, K::Drag, "SoundVol", "", 297, 147, 70, 14, {12, false, 11, C, 0});
    Define(kSoundHzH, K::Text, "SoundHzH", "Hz/M\xBD", 237, 126, 58, 10, {9, false, 9, R, 2});
    Define(kSoundVolH, K::Text, "SoundVolH", "Volume", 257, 146, 38, 10, {9, false, 9, R, 2});
    Define(kSoundH, K::Text, "SoundH", "Sound", 214, 150, 157, 38, {12, true, 24, L, 3});
  }
  // The test frame's bottom edge less 154.
  return zuzevBottom - 154;
}

namespace {

// What the panel of the amplifiers other than the YMP5/16 is built for,
// read once per build.
struct Panel {
  // Panel fields are filled by ReadPanel once per build.
  bool ymp4 = false;    // the YMP4 family: YMP4 and OVZ4
  bool ymp400 = false;
  bool remote = false;  // the remote-controlled model
  bool ovz4 = false;
  bool sound = false;
  bool hideComp = false;
  K value = K::Drag;  // a local amplifier's front panel sets its values and lists:
  K list = K::List;   // the window only shows them
};

Panel ReadPanel() {
  const SettingsRecord& s = Settings_Setup;
  Panel p;
  p.ymp4 = Kind_Amplifier() == AmplifierKind::Ymp4;
  p.ymp400 = Kind_Amplifier() == AmplifierKind::Ymp400;
  p.remote = Model(AmplifierModel::Ymp4Remote);
  // The OVZ4 has no CC speed switch; Ymp4Switches tests this flag.
  p.ovz4 = p.ymp4 && Ymp4Kind_Y5Base(s.AmplVersion) == 3;
  p.hideComp = s.HideCompItems;
  // On the local model only the display kinds change; every other field keeps its default.
  if (Model(AmplifierModel::Ymp4Local)) {
    p.value = K::FramedNumber;
    p.list = K::FramedList;
  }
  return p;
}

void PanelGainAndHolding(const Panel& p) {
  // The gain item's kind follows the gain source of the setup.
  Define(kGain, GainItemKind_ZavezEvizA5(Settings_Setup.IGain.source), "Gain", "", 4, 32, 98, 16,
         {12, false, 12, C, 0});
  Define(kGainH, K::Text, "GainH", "Gain", 3, 32, 100, 30, {9, true, 10, C, 0});
  // Only the YMP400 shows a clipping flag in the panel.
  if (p.ymp400) Define(kClipping1, K::FramedBool, "Clipping1", "Clip", 71, 13, 26, 10, {9, false, 8, C, 0});
  Define(kVHold, K::Drag, "VHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kIHold, K::Drag, "IHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kVHoldH, K::Text, "VHoldH", "V-membrane", 109, 32, 100, 30, {9, true, 9, C, 0});
  Dialog_Ymp5Base.Items[kIHold]->Visible = false;
}

void PanelMonitor() {
  Define(kIpip1, K::FramedNumber, "Ipip1", "", 4, 53, 67, 18, {16, true, 15, C, 0});
  Define(kVmon1, K::FramedNumber, "Vmon1", "", 72, 53, 68, 18, {16, true, 15, C, 0});
  Define(kRmemb1, K::FramedNumber, "Rmemb1", "", 141, 53, 67, 18, {16, true, 15, C, 0});
  Define(kIpipH, K::Text, "IpipH", "I-mon", 3, 66, 70, 11, {9, true, 9, C, 0});
  Define(kVmonH, K::Text, "VmonH", "V-mon", 72, 66, 70, 11, {9, true, 9, C, 0});
  Define(kRmembH, K::Text, "RmembH", "R-memb", 141, 66, 70, 11, {9, true, 9, C, 0});
  Define(kSetup, K::Button, "Setup", ButtonText(0, "SETUP"), 3, 84, 57, 16, {10, true, 12, C, 0});
  Define(kOncell, K::Button, "Oncell", ButtonText(1, "SEAL"), 64, 84, 57, 16, {10, true, 12, C, 0});
  Define(kWholeCell, K::Button, "WholeCell", ButtonText(2, "WHOLE-CELL"), 125, 84, 85, 16, {10, true, 12, C, 0});
}

void PanelInputAndMode(const Panel& p) {
  Define(kTestAdcH, K::Text, "TestAdcH", "Input ADC", 3, 98, 100, 30, {9, true, 10, C, 0});
  Define(kTestAdc, K::List, "TestAdc", "", 4, 96, 98, 14, {12, false, 11, C, 0});
  Define(kModeH, K::Text, "ModeH", "Recording Mode", 109, 98, 100, 30, {9, true, 10, C, 0});
  Define(kMode, p.list, "Mode", "", 110, 96, 98, 14, {12, false, 11, C, 0});
}

void PanelTestZuzev() {
  Define(kZuzevOff, K::RadioButton, "ZuzevOff", "off", 5, 123, 60, 17, {10, true, 12, L, 1});
  Define(kZuzevOn, K::RadioButton, "ZuzevOn", "", 5, 138, 17, 16, {10, true, 11, L, 1});
  Define(kZuzevMode, K::List, "ZuzevMode", "", 23, 136, 40, 12, {10, true, 10, L, 2});
  Define(kNoiseOn, K::RadioButton, "NoiseOn", "noise", 5, 154, 60, 16, {10, true, 12, L, 1});
  Define(kZuzevAmpH, K::Text, "ZuzevAmpH", "Amplitude", 79, 136, 61, 13, {10, true, 10, L, 1});
  Define(kZuzevAmp, K::Drag, "ZuzevAmp", "", 79, 152, 57, 14, {10, false, 11, C, 0});
  Define(kZuzevDurH, K::Text, "ZuzevDurH", "Length", 150, 136, 57, 13, {10, true, 10, L, 9});
  Define(kZuzevDur, K::Drag, "ZuzevDur", "", 150, 152, 57, 14, {10, false, 11, C, 0});
  Define(kZuzevTrace, K::List, "ZuzevTrace", "", 150, 120, 57, 13, {10, false, 10, C, 0});
  Define(kZuzevH, K::Text, "ZuzevH", "Test Zided", 3, 156, 207, 52, {12, true, 14, C, 0});
}

void PanelLiquidJunction() {
  Define(kLjuncH, K::Text, "LjuncH", "LJ", 3, 173, 73, 21, {10, true, 14, L, 2});
  Define(kLjunc, K::Drag, "Ljunc", "", 24, 169, 48, 14, {10, false, 11, C, 0});
  Define(kVzeroH, K::Text, "VzeroH", "Vo", 80, 173, 130, 21, {11, true, 14, L, 1});
  Define(kVzero, K::Drag, "Vzero", "", 102, 169, 48, 14, {10, false, 11, C, 0});
  Define(kAutoZero, K::Button, "AutoZero", "Auto", 157, 170, 49, 16, {12, false, 12, C, 0});
}

void ZeroTracking() {
  Define(kSearchMode, K::Switch, "SearchMode", "Zero Tracking", 5, 192, 99, 16, {10, true, 12, C, 0});
}

// The YMP400's compensation; the soft panel frames its headings closer.
void Ymp400Compensation(const Panel& p, int32_t frameIndent) {
  Define(kCFastTot, p.value, "CFastTot", "", 58, 198, 70, 14, {12, false, 11, C, 0});
  Define(kCFastTau, p.value, "CFastTau", "", 58, 217, 70, 14, {12, false, 11, C, 0});
  Define(kCFastH, K::Text, "CFastH", "C-fast", 3, 221, 207, 40, {14, true, 25, L, frameIndent});
  if (p.remote) Define(kAutoCFast, K::Button, "AutoCFast", "Auto", 135, 208, 71, 16, {12, false, 12, C, 0});
  Define(kCSlowRangeH, K::Text, "CSlowRangeH", "Range", 6, 241, 49, 15, {9, true, 10, R, 1});
  Define(kCSlowRange, p.list, "CSlowRange", "", 58, 240, 70, 14, {12, false, 11, C, 0});
  Define(kCSlow, p.value, "CSlow", "", 58, 259, 70, 14, {12, false, 11, C, 0});
  Define(kCSlowH, K::Text, "CSlowH", "C-slow", 3, 282, 207, 59, {14, true, 35, L, frameIndent});
  Define(kRSeriesH, K::Text, "RSeriesH", "R-series", 6, 279, 49, 15, {9, true, 11, R, 1});
  Define(kRSeries, p.value, "RSeries", "", 58, 278, 70, 14, {12, false, 11, C, 0});
  if (p.remote) Define(kAutoCSlow, K::Button, "AutoCSlow", "Auto", 135, 260, 71, 16, {12, false, 12, C, 0});
  Define(kRsCompH, K::Text, "RsCompH", "Rs Comp", 3, 305, 207, 21, {10, true, 14, L, 3});
  Define(kRsMode, p.list, "RsMode", "", 58, 301, 70, 14, {12, false, 11, C, 0});
  Define(kRsComp, p.value, "RsComp", "", 137, 301, 70, 14, {12, false, 11, C, 0});
}

void Ymp4Switches(const Panel& p) {
  // The remote model can switch them; the others only show the state.
  const K kind = p.remote ? K::Switch : K::FramedBool;
  if (!p.ovz4) Define(kCCSpeed, kind, "CCSpeed", "CC Fast Speed", 5, 191, 99, 16, {10, true, 12, C, 0});
  Define(kSearchMode, kind, "SearchMode", "Search Mode", 108, 191, 99, 16, {10, true, 12, C, 0});
}

void Ymp4Filters(const Panel& p, bool bold) {
  Define(kStimFilterH, K::Text, "StimFilterH", "StimFilt.", 3, 214, 102, 21, {10, true, 14, L, 2});
  Define(kStimFilter, p.list, "StimFilter", "", 62, 210, 39, 14, {10, bold, 11, C, 0});
  Define(kFilter2H, K::Text, "Filter2H", "Filter", 109, 214, 102, 21, {10, true, 14, L, 3});
  Define(kFilter2, p.list, "Filter2", "", 150, 210, 57, 14, {10, bold, 11, C, 0});
}

void PanelButtonsAndZap(const Panel& p) {
  Define(kZap, K::Button, "Zap", "Zap", 6, 191, 47, 16, {10, true, 12, C, 0});
  if (p.sound) Define(kSoundOn, K::Switch, "SoundOn", "Sound", 57, 191, 47, 16, {10, true, 12, C, 0});
  if (p.ymp400 && p.remote) Define(kReset, K::Button, "Reset", "Reset", 108, 191, 47, 16, {10, true, 12, C, 0});
  // The zap block's position is fixed per build: 272 for the other amplifiers, 275 for the YMP400
  // with compensation hidden, 401 with it. For 401 the frame ends at 435.
  const int32_t v = !p.ymp400 ? 272 : p.hideComp ? 275 : 401;
  // Reset so that the zap block uses those coordinates as they stand, whatever offset the sections
  // above left.
  offset = 0;
  Define(kZapH, K::Text, "ZapH", "Zap", 3, v + 34, 207, 32, {14, true, 18, L, 5});
  Define(kZapAmpH, K::Text, "ZapAmpH", "Amplitude", 49, v + 15, 57, 13, {10, false, 10, C, 0});
  Define(kZapAmpl, K::Drag, "ZapAmpl", "", 49, v + 30, 57, 14, {10, false, 11, C, 0});
  Define(kZapDurH, K::Text, "ZapDurH", "Duration", 108, v + 15, 57, 13, {10, false, 10, C, 0});
  Define(kZapDur, K::Drag, "ZapDur", "", 108, v + 30, 57, 14, {10, false, 11, C, 0});
}

void Ymp400LowFrequencyClamp(const Panel& p) {
  Define(kLFVCVmemb, p.value, "LFVCVmemb", "", 215, 50, 94, 16, {12, false, 12, C, 0});
  Define(kLFVCVmembH, K::Text, "LFVCVmembH", "LFVC V-memb", 214, 50, 96, 30, {9, true, 10, C, 0});
  if (p.remote) {
    Define(kVmembToLFVCVmemb, K::Button, "VmembToLFVCVmemb", "<- V-memb", 313, 36, 56, 15, {9, false, 11, L, 3});
    Define(kVmonToLFVCVmemb, K::Button, "VmonToLFVCVmemb", "<- V-mon", 313, 50, 56, 15, {9, false, 11, L, 3});
  }
  Define(kLFVCVmembTau, p.list, "LFVCVmembTau", "", 215, 69, 153, 14, {12, false, 11, C, 0});
}

void PanelRightColumn(const Panel& p) {
  // The right column starts its own chain at 17; for the YMP400 the LFVC block is placed at -1 and
  // the rest moves 71 lower, from 70.
  offset = 17;
  if (p.ymp400) {
    offset = -1;
    Ymp400LowFrequencyClamp(p);
    offset += 71;
  }
  Define(kSaveRpip, K::Button, "SaveRpip", "R-memb -> R-pip", 214, 18, 155, 16, {12, false, 12, C, 0});
  // Closes up the row where the other layouts have the CC gain list.
  offset -= 18;
  Define(kTestOverlay, K::Switch, "TestOverlay", "Overlay", 214, 54, 88, 16, {10, true, 12, C, 0});
  Define(kOneZuzev, K::Button, "OneZuzev", "One Zided", 305, 54, 64, 16, {10, true, 12, C, 0});
  Define(kIScaleH, K::Text, "IScaleH", "I-scale", 214, 75, 157, 19, {10, true, 13, L, 5});
  Define(kIScale, K::Drag, "IScale", "", 271, 72, 47, 14, {12, false, 11, C, 0});
  Define(kIOffset, K::Drag, "IOffset", "", 320, 72, 47, 14, {12, false, 11, C, 0});
  Define(kVScaleH, K::Text, "VScaleH", "V-scale", 214, 94, 157, 19, {10, true, 13, L, 5});
  Define(kVScale, K::Drag, "VScale", "", 271, 91, 47, 14, {12, false, 11, C, 0});
  Define(kVOffset, K::Drag, "VOffset", "", 320, 91, 47, 14, {12, false, 11, C, 0});
  if (p.sound) {
    Define(kSoundHz, K::Drag, "SoundHz", "", 297, 112, 70, 14, {12, false, 11, C, 0});
    Define(kSoundVol, K::Drag, "SoundVol", "", 297, 131, 70, 14, {12, false, 11, C, 0});
    Define(kSoundHzH, K::Text, "SoundHzH", "Hz/M\xBD", 215, 108, 80, 10, {9, false, 9, R, 2});
    Define(kSoundVolH, K::Text, "SoundVolH", "Volume", 215, 132, 81, 10, {9, false, 9, R, 2});
    Define(kSoundH, K::Text, "SoundH", "Sound", 214, 134, 157, 38, {12, true, 24, L, 3});
    // With sound the range row and window switch move 42 lower.
    offset += 42;
  }
  // Only the JVT23 interface has the ADC range row, which adds 24.
  if (Settings_Setup.ADBoard == static_cast<uint8_t>(InterfaceType::Jvt23)) {
    Define(kAdcRangeH, K::Text, "AdcRangeH", "Range", 214, 114, 157, 20, {10, true, 13, L, 5});
    Define(kAdcRangeIndex, K::List, "AdcRangeIndex", "", 271, 110, 42, 14, {10, false, 10, C, 0});
    Define(kAdcRange, K::List, "AdcRange", "", 314, 110, 54, 14, {10, false, 10, C, 0});
    offset += 24;
  }
  Define(kWindowSwitch, K::List, "WindowSwitch", "", -368, 108, 152, 14, {10, false, 11, C, 0});
}

// The YMP400 run without an acquisition interface: only what its own link
// reads and sets.
void Ymp400SoftPanel(const Panel& p) {
  // Its own coordinates from the top edge: the monitor row first, then holding, gain and LFVC,
  // mode and Vo, each block moved down by the offset it adds.
  offset = 0;
  Define(kVmonH, K::Text, "VmonH", "V-mon", 3, 12, 70, 11, {9, true, 9, C, 0});
  Define(kIpipH, K::Text, "IpipH", "I-mon", 72, 12, 70, 11, {9, true, 9, C, 0});
  Define(kNoiseH, K::Text, "NoiseH", "Noise", 141, 12, 69, 11, {9, true, 9, C, 0});
  Define(kVmon1, K::FramedNumber, "Vmon1", "", 4, 31, 68, 18, {14, false, 14, C, 0});
  Define(kIpip1, K::FramedNumber, "Ipip1", "", 73, 31, 68, 18, {14, false, 14, C, 0});
  Define(kNoise, K::FramedNumber, "Noise", "", 142, 31, 67, 18, {14, false, 14, C, 0});
  offset += 36;
  Define(kVHoldH, K::Text, "VHoldH", "V-membrane", 3, 32, 100, 30, {9, true, 9, C, 0});
  Define(kVHold, p.value, "VHold", "", 4, 32, 98, 16, {12, false, 12, C, 0});
  Define(kIHoldH, K::Text, "IHoldH", "I-membrane", 109, 32, 100, 30, {9, true, 9, C, 0});
  Define(kIHold, p.value, "IHold", "", 110, 32, 98, 16, {12, false, 12, C, 0});
  Define(kGainH, K::Text, "GainH", "Gain", 3, 66, 100, 30, {9, true, 10, C, 0});
  Define(kGain, p.list, "Gain", "", 4, 66, 98, 16, {12, false, 12, C, 0});
  Define(kClipping1, K::FramedBool, "Clipping1", "Clip", 71, 47, 26, 10, {9, false, 8, C, 0});
  Define(kLFVCVmembH, K::Text, "LFVCVmembH", "LFVC V-memb", 109, 66, 100, 30, {9, true, 10, C, 0});
  Define(kLFVCVmemb, p.value, "LFVCVmemb", "", 110, 66, 98, 16, {12, false, 12, C, 0});
  Define(kModeH, K::Text, "ModeH", "Recording Mode", 3, 101, 100, 30, {9, true, 10, C, 0});
  Define(kMode, p.list, "Mode", "", 4, 99, 98, 14, {12, false, 11, C, 0});
  if (p.remote) Define(kReset, K::Button, "Reset", "Reset", 135, 94, 71, 16, {12, false, 12, C, 0});
  offset += 50;
  Define(kVzeroH, K::Text, "VzeroH", "Vo", 3, 75, 207, 21, {11, true, 14, L, 1});
  Define(kVzero, p.value, "Vzero", "", 58, 71, 70, 14, {12, false, 11, C, 0});
  if (p.remote) Define(kAutoZero, K::Button, "AutoZero", "Auto", 135, 72, 71, 16, {12, false, 12, C, 0});
  // Moves the compensation block up: the offset goes from 86 to -18, so C-fast's total ends at 198
  // - 18 = 180.
  offset -= 104;
  Ymp400Compensation(p, 1);
  // Brings the filters under the compensation block: offset 96 puts them at 214 + 96 = 310.
  offset += 114;
  Ymp4Filters(p, false);
  offset = 0;
  int32_t y = 36;
  // The service pane stands left at the soft panel's edge, right of the narrower column.
  FillDialog_Ymp400Debug(kSoftPanelLeft_Ymp400Debug, y);
  Define(kDragFrame, K::User, "DragFrame", "", kSoftPanelLeft_Ymp400Debug, y, 77, 16, {12, false, 13, L, 3});
  YposMonitor_RuvadE5Vavu = Bottom(kFilter2H) + 2;
  YposTuning_RuvadE5Vavu = YposMonitor_RuvadE5Vavu;
  // The soft panel has no view without its service pane: every view shows
  // it when it is there.
  WidthTuning_RuvadE5Vavu = WindowWidth_Ymp400Debug(true, 212);
}

}  // namespace

ItemKind GainItemKind_ZavezEvizA5(uint8_t source) {
  // Source 17 gives a list (framed and only shown on the local model) and source 16 a drag field;
  // every other source only shows a number.
  if (source == 17) return Model(AmplifierModel::Ymp4Local) ? ItemKind::FramedList : ItemKind::List;
  if (source == 16) return ItemKind::Drag;
  return ItemKind::FramedNumber;
}

void FillY3Dialog_ZavezEvizA5() {
  // Selects the panel's recording rules in Recorded; the soft panel uses them too.
  panel = true;
  Panel p = ReadPanel();
  if (SoftPanel_RozudO5Zida()) {
    // The soft panel is built before p.sound is read, so it never has sound items.
    Ymp400SoftPanel(p);
    return;
  }
  p.sound = ShowSound_SetupProcs();
  offset = 0;
  ViewTabs();
  offset += 17;
  PanelGainAndHolding(p);
  offset += 2;
  PanelMonitor();
  offset += 17;
  PanelInputAndMode(p);
  offset -= 4;
  PanelTestZuzev();
  offset += 6;
  PanelLiquidJunction();
  // The YMP400 gets zero tracking and, unless hidden, its compensation block, 114 pixels high
  // after 15 of space.
  if (p.ymp400) {
    ZeroTracking();
    if (p.hideComp) {
      offset += 2;
    } else {
      offset += 15;
      Ymp400Compensation(p, 3);
      offset += 114;
    }
  } else if (p.ymp4) {
    Ymp4Switches(p);
  }
  // The YMP4 family and the YMP400 get both filter lists; the other amplifiers get zero tracking
  // and only a stimulus filter, whose frame takes the filter-2 caption's item.
  if (p.ymp4 || p.ymp400) {
    Ymp4Filters(p, true);
    offset -= 1;
  } else {
    ZeroTracking();
    Define(kFilter2H, K::Text, "Filter2H", "StimFilter", 3, 216, 207, 21, {10, true, 14, L, 4});
    Define(kStimFilter, K::List, "StimFilter", "", 73, 212, 47, 14, {10, true, 11, C, 0});
  }
  offset += 43;
  PanelButtonsAndZap(p);
  PanelRightColumn(p);
  // The protocol frame's top follows the right column's final offset.
  FillProtocolItems_ZavarAvudI3(214, offset + 111);
  // The frame marks where the service pane ends (or would end).
  offset = 0;
  int32_t y = 36;
  // The pane and the frame are placed in window coordinates at the panel's pane edge.
  FillDialog_Ymp400Debug(kPanelLeft_Ymp400Debug, y);
  Define(kDragFrame, K::User, "DragFrame", "", 440, y, 77, 16, {12, false, 13, L, 3});
  YposMonitor_RuvadE5Vavu = Bottom(kRmembH);
  // Filter2H exists in every panel build: it frames either filter 2 or the stimulus filter.
  YposTuning_RuvadE5Vavu = Bottom(kFilter2H);
  WidthTuning_RuvadE5Vavu = 212;
}
