// The amplifier pane of the Parameters window and the amplifier-state lines
// of its listings for the state layout of the YMP5 and YMP16 amplifiers: the
// rows 756 to 867, the texts of the stored settings, and one listing line
// per stored state.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"
#include "y5/Y5Types.h"

#include <cstdint>

int32_t GetItems_ShowYmp();
void FillAmplItems_ShowYmp(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillAmplDragItems_ShowYmp();
void SetDefaultFlags_ShowYmp();
void EnableItems_ShowYmp(bool enabled);
// Shows the state of the target; TRUE when it was a state of the YMP layout.
bool AmplTarget_ShowYmp(TreeNode series, TreeNode trace, int32_t level);
void DecodeAmplIndex_ShowYmp(TreeNode series, TreeNode trace, StrVar text);
bool OutputAmplState_ShowYmp(TreeNode series, TreeNode trace, bool titles, bool allStates);
// One line, with titles, for the amplifier's present state (State_Y5Types)
// in the present recording mode, to the notebook.
void ListState_ShowYmp();
// That line on the clipboard, through the paste buffer "Edit.Paste".
void ToClipboard_ShowYmp();

// The texts of the stored settings.
bool IsYmp16State_31(const uint8_t* block);
void DecodeFilter1_22(const Y5State& state, StrVar text);
void DecodeF2Response_23(uint8_t response, StrVar text);
void DecodeCSlowRange_16(uint8_t range, StrVar text);
void DecodeCCGain_17(uint8_t gain, StrVar text);
void DecodeCCTrackTau_18(uint8_t tau, StrVar text);
void DecodeVmonScale_25(const Y5State& state, StrVar text);
void DecodeStimScale_26(const Y5State& state, StrVar text);
void DecodeLockInMode_27(uint8_t mode, StrVar text);
void DecodeLockInCal_28(uint8_t calibration, StrVar text);
void DecodeSerialNo_11(const Y5State& state, StrVar text);
void DecodeYmpKind_14(const Y5State& state, StrVar text);
// With a trace its recording mode decides between "C-Clamp" and "V-Clamp".
void DecodeClampMode_15(const Y5State& state, bool withTrace, uint8_t recordingMode, StrVar text);
double GetHold_29(const Y5State& state);
double GetFilter2_24(const Y5State& state);
