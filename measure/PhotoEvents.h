// The protocol's "Photometry" event (resting value, wavelength or filter
// position, filter-wheel speed, shutter) and its "Pagemir" camera event
// (exposure, binning, snapshot format, frame rate and the camera actions).
#pragma once

#include "protocol/ProtPayload.h"

#include <cstdint>
#include <string>

void ExecuteEvent_Photometry(const PhotometryPayload& event);
void ExecutePagmEvent_Photometry(const PagemirPayload& event);
// The protocol hooks' form: the payload's bytes; always TRUE (the events
// report no failure).
bool PhotometryEvent_Photometry(const uint8_t* payload, std::string& message);
bool PagemirEvent_Photometry(const uint8_t* payload, std::string& message);
