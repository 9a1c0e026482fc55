// The amplifier pane of the Parameters window and the amplifier-state line of
// its listings for the state layout of the Kelo40 amplifier: the rows 756 to
// 858 read from the stored 400-byte state block of a series (state 1), and
// their texts.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

int32_t GetItems_Show_Kelo();
void FillAmplItems_Show_Kelo(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillAmplDragItems_Show_Kelo();
void SetDefaultFlags_Show_Kelo();
void EnableItems_Show_Kelo(bool enabled);
// Shows state 1 of the series; TRUE when it was a state of the Kelo40 layout.
bool AmplTarget_Show_Kelo(TreeNode series, TreeNode trace, int32_t level);
void DecodeAmplIndex_Show_Kelo(TreeNode series, TreeNode trace, StrVar text);
bool OutputAmplState_Show_Kelo(TreeNode series, TreeNode trace);

// The fields of a stored Kelo40 state that the pane and the listing show,
// read from the block at their stored places.
struct KeloView_Show_Kelo {
  char marker[9] = {};
  char calibrationDate[17] = {};
  char serialNumber[9] = {};
  char amplifierName[9] = {};
  char boardVersion = 0;
  char serialSuffix = 0;
  bool tuneMode = false, highVoltage = false;
  uint8_t voltageClamp = 0, clampCtrlMode = 0, compCtrlMode = 0;
  bool vpelReady = false, vcelReady = false, rpelReady = false, rcelReady = false, rcompReady = false;
  double stimFilterTau = 0, vpelOffset = 0, vcelOffset = 0, icelOffset = 0, vcompOffset = 0, icompOffset = 0;
  double piClampCtrlOffset = 0, clampCtrlGain = 0, clampCtrlTau = 0;
  double piCompCtrlOffset = 0, compCtrlGain = 0, compCtrlTau = 0, compScale = 0;
  double currentFilter = 0, gain = 0, rpel = 0, rcel = 0, rcomp = 0, vHold = 0, iHold = 0;
};
// `block` is a whole state block as the tree holds it (its byte-order flag
// included).
KeloView_Show_Kelo Read_Show_Kelo(const uint8_t* block);

bool Is_KeloState_12(const uint8_t* block);
void DecodeAmplName_14(const uint8_t* block, StrVar text);
// With a trace its recording mode's name; without one the state's own mode.
void Decode_KeloMode_16(const KeloView_Show_Kelo& state, bool noTrace, uint8_t recordingMode, StrVar text);
void DecodeReady_17(bool ready, StrVar text);
void DecodeClampCtrlMode_19(uint8_t mode, StrVar text);
void DecodeCompCtrlMode_21(uint8_t mode, StrVar text);
void DecodeSerialNo_13(const KeloView_Show_Kelo& state, StrVar text);
