// Bringing a Kelo40 into service: the interface it is attached to opened and
// routed, the default calibration and state, the registers started, the
// amplifier descriptor and calibration record read from its EEPROM, and the
// state loaded into the hardware. Also resets the driver's modules.
#pragma once

#include "base/BaseTypes.h"
#include "kelo/KeScale.h"

#include <cstdint>

// Version letters the driver accepts in a descriptor.
extern char KnownVersions_KeInit[129];

enum class KeInitResult : uint8_t { Ok = 0, InterfaceFailed = 1, DescriptorFailed = 2, ScaleFailed = 3 };

void InitAllModules_KeInit();
bool KnownVersion_KeInit(char letter);
// Checks a descriptor as read and, only when it is accepted, takes over its
// identity, channels and headstage constants; a rejected descriptor changes
// neither state nor constants.
bool TakeOverAmplDescr_KeInit(const KeAmplDescr& descr, StrVar message);
// Without hardware only the software side is set up and the result is Ok.
// Always ends with a state loaded into the hardware.
KeInitResult InitDevice_KeInit(bool withHardware, bool active, StrVar message);
