// Default values of the configuration record: the whole record by run kind,
// the channel and parameter tables, colours, fonts and window places. The
// defaults are applied at start and before every file is read, so a key
// missing from a file keeps the value given here.
#pragma once

#include "base/BaseTypes.h"
#include "settings/Setup.h"

#include <cstdint>

// keepHardware keeps the interface, amplifier and board fields, the current
// gain and bandwidth channels and every field no default touches.
void InitSettings_SetupProcs(bool keepHardware);
void InitAdcAndDac_SetupProcs(bool clearTables);
void InitParams_SetupProcs(bool keepGainAndBandwidth);
void InitIORec_SetupProcs();

void InitHeader_42(SettingsRecord& s);
void InitColors_35(SettingsRecord& s);
void InitFonts_38(SettingsRecord& s);
void InitWindowsPos_41(SettingsRecord& s);
void InitNotebookWDescr_39(SettingsRecord& s);
void InitPathAndNames_29(SettingsRecord& s);
void ResetFrame_40(SettingsRecord& s);
void SetColor_34(RGBColor_Setup& colour, uint16_t red, uint16_t green, uint16_t blue);

void FillParameter_36(ParamChannelRecord& record, StrRef name, bool shown, double defaultValue, StrRef unit,
                      bool clearText);
void FillDac_37(DacChannelRecord& record, StrRef name, StrRef unit);

// The name of an amplifier model for a board version letter, and of an
// interface type ("???" appended for an unknown type).
void AmplifierName_Setup(uint8_t model, char version, StrVar name);
void InterfaceName_Setup(uint8_t type, StrVar name);
// Old amplifier numbering to the present one (lock-in settings use it).
void FixAmplifierKind_SetupFile(uint8_t& model);

inline constexpr double kNeverShown_Setup = -1.797693134862314E+308;
