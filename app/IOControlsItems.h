// What the I/O Control window's layout and its data procedures share inside
// the module.
#pragma once

#include "settings/Setup.h"

#include <cstdint>

namespace iocontrols {

// The values the window's own items show.
extern double dacVolts[8];
extern uint16_t bitsOut;
extern int32_t wordOut;
extern double gainField;
extern int32_t lastShownIn, lastShownOut;
extern uint16_t lowMask;
extern bool singleBitEnabled;
extern uint8_t solAmpl;  // the amplifier choice, from 0

bool IsOpen();
bool AnalysisOnly();
bool AmplOnly();
uint8_t RunKind();
int32_t DacCount();
int32_t AdcCount();
void Redraw(int32_t item);
bool Defined(int32_t item);
bool Tracking();

// One recorded parameter row: its channel, first item and name by run kind.
struct ParamRow {
  ParamChannelRecord* channel;
  int32_t item;
  const char* name;
  const char* nameKind2;  // nullptr: the row does not exist in run kind 2
  bool kinds01;           // exists in run kinds 0 and 1
};
// The rows after the AD scales, current gain and user rows, in their order
// in the window.
int32_t AmplifierRows(ParamRow* rows);

// The solution popups' parts of the layout.
void ResetSolutionEntries();
void CreateSolutionList_70(int32_t item);
uint8_t* SolutionChoice(int32_t item);
void SelectSolutionsOfAmplifier();
void SetIntSolList_109();
void SetExtSolList_110();
void CheckIntSol_107();
void CheckExtSol_108();

// The gain field from the channel, and back.
void ConvertIGain();
void DoUpdateLimits();

}  // namespace iocontrols
