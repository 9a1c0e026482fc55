// The main section of the settings file: every key of the configuration
// record in one fixed order, read or written inside a pass that the settings
// file has opened, with the section's own value forms (amplifier and
// interface by name, window places, paths, channel lines, the separator).
#pragma once

#include "base/BaseTypes.h"
#include "settings/Setup.h"

#include <cstdint>

// TRUE when no error is pending at its end.
bool ProcessMain_24(bool toDisk);

bool NameToAmplifier_SetupFile(StrRef name, char version, uint8_t& model);

// The section's value forms, usable by other sections of the same pass.
void ProcessAmplifier_21(StrRef key, uint8_t& model, char version);
void ProcessADBoard_22(StrRef key, uint8_t& type);
void ProcessASCIISeparator_20(StrRef key, char (&separator)[4]);
void ProcessPath_10(StrRef key, StrVar path);
void ProcessWDescr_11(StrRef key, WindowDescriptor& descriptor, bool adjustTop);
void ProcessWindowTop_8(StrRef key, int16_t& top);
int16_t FixedWindowTop_7(int16_t top);
void ProcessPrinterParams_12(StrRef key, PrintLayout& layout);
void ProcessIndexedDac_15(StrRef key, DacChannelRecord& record, int32_t index);
void ProcessDac_14(StrRef key, DacChannelRecord& record);
void ProcessIndexedParam_17(StrRef key, ParamChannelRecord& record, int32_t index);
void ProcessParam_16(StrRef key, ParamChannelRecord& record);
bool GetNextString_13(StrRef key, StrVar text, int32_t& pos);
