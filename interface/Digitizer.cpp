/*
 * Defines the force-redraw marker and the one shared channel record.
 */
#include "interface/Digitizer.h"

#include <bit>

const double kForceRedraw_Digitizer = std::bit_cast<double>(uint64_t{0xFFEFFFFFFFFFFFF6u});

DigitizerChannels IO_Digitizer{};
