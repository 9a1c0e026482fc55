// The YMP400's command lines made from the amplifier window's values, and
// the window positions made from what the unit reports. The window itself is
// above this folder: each maker takes the item's value and gives the line
// (FALSE: no line for this value). Reals go out in E-notation of ten
// characters. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Gain list positions 0-5, 7-12 and 14-19 (6 and 13 are separators). A
// separator or a position outside the list gives no line, so that a wrong
// position never selects the highest gain.
bool GainCommand_Ymp400Commands(int32_t position, StrVar line);
// The gain of a list position in mV/pA; 0 for separators and outside.
double GainOfPosition_Ymp400Commands(int32_t position);
// "set_filter" and the bandwidth to the nearest integer.
void FilterCommand_Ymp400Commands(double hz, StrVar line);
// Positions 0 to 6 of the recording-mode list: "vc" to "lfvc1".
bool AmplModeCommand_Ymp400Commands(int32_t position, StrVar line);
// The program's recording mode (4 current clamp) and the LFVC list.
bool ModeCommand_Ymp400Commands(int32_t recordingMode, int32_t lfvcPosition, StrVar line);
// The LFVC list only in current clamp.
bool LfvcModeCommand_Ymp400Commands(int32_t recordingMode, int32_t lfvcPosition, StrVar line);
void ExtStimCommand_Ymp400Commands(int32_t position, bool noInterface, StrVar line);
void CSlowRangeCommand_Ymp400Commands(int32_t position, StrVar line);
void RsRangeCommand_Ymp400Commands(int32_t position, StrVar line);
// `word` and the value in E-notation ("set_cfast", "set_vhold", ...).
void RealCommand_Ymp400Commands(StrRef word, double value, StrVar line);
// I-hold is entered in nA and sent in A; Rs compensation is a fraction sent
// in percent.
void IHoldCommand_Ymp400Commands(double nanoAmperes, StrVar line);
void RsCompCommand_Ymp400Commands(double fraction, StrVar line);

// Window positions of reported values.
int32_t DecodeFilter_Ymp400Commands(double hz);
int32_t CSlowRangePosition_Ymp400Commands(double farad);
int32_t RsRangePosition_Ymp400Commands(double seconds);
// 0.201 mV/pA and below is the low-gain range.
bool IsLowGain_Ymp400Commands(double gain);
// The current-clamp stimulus scale of the gain range.
double CCStimScale_Ymp400Commands(double gain);
