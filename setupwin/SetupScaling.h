// The I/O Control pane's scaling: where each parameter channel takes its
// value (an AD channel through a factor and offset or a lookup table, a
// fixed value, the amplifier), the check that no AD channel feeds two
// channels, the scale buttons and their dialogs, the DA channels' factor,
// lookup table or equation, and the scaling listing in the notebook.
#pragma once

#include <cstdint>
#include <string>

#include "settings/Setup.h"

// The record behind the parameter row whose first item is `row` (148, 152 the
// chosen AD channel, ... 236); nullptr for other items.
ParamChannelRecord* RowRecord_SetupScaling(int32_t row);

// The first AD channel that two channels read, or -1.
int32_t FirstUsedTwice_SetupScaling(const SettingsRecord& s);
// FALSE after "AD-n is already used!" when a channel is read twice.
bool SourceAdcIsFree_24();
// The source of a row changed to `source`; FALSE when refused (the source
// stays as it was).
bool SetParamsSource_111(int32_t row, uint8_t source);
// Row 152: a channel never reads itself.
bool CheckAdcTheoSource_115(uint8_t source);

// The scaling dialog shows the offset in the source channel's own units:
// offset x units per volt x factor. Typed entries are taken by
// TakeScale_SetupScaling: nullptr when accepted (the stored offset set),
// otherwise the message that refuses them.
double ShownOffset_SetupScaling(double offset, double factor, double unitsPerVolt);
const char* TakeScale_SetupScaling(double factor, double shownOffset, double unitsPerVolt, double& offset);
// The factor and offset texts as typed into the scaling dialog.
const char* TakeScaleTexts_SetupScaling(const std::string& factor, const std::string& offset, double unitsPerVolt,
                                        double& factorValue, double& offsetValue);
// A lookup table's file name or a DA equation as typed: nullptr when it can
// be taken, otherwise why not.
const char* CheckTableName_SetupScaling(const std::string& name);
const char* CheckEquation_SetupScaling(const std::string& equation, std::string& error);

// The scale button of a row: factor and offset or a lookup table.
void ScaleItem_113(const char* label, ParamChannelRecord& r, int32_t row);
void ChangeIGainLookup_78();
// The DA channel's scaling: equation, lookup table or factor.
void SetDacScale_64();
// The chosen DA channel's scaling applied at once (equation editor's Done).
void TerminateSetDacScale_62();
void ShowHideScalingIcons_67(bool clear);

// The notebook lines of the listing and the listing itself.
std::string ParamScalingLine_SetupScaling(const ParamChannelRecord& r, bool adRecord);
std::string DacScalingLine_SetupScaling(const DacChannelRecord& d);
void ListScaling_52();

// Binds the parameter rows, their scale buttons, the AD and DA choices and
// the listing button; the mirrors are refreshed at every activation.
void BindScaling_SetupScaling();
void UpdateMirrors_SetupScaling();
