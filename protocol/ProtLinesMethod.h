// The items of the events that hand a whole measurement or instrument
// command to another part of the program: Murovelde (the scanning
// microscope), SqrVoltamm, OCP, CV and EIS (the electrochemical methods),
// Thales_EIS and Thales (the outside electrochemistry workstation), and their
// defaults. The methods store the lines of SqrVoltamm, OCP, CV and EIS with
// each acquired series and read them back into the event they were given, so
// a reader changes only the fields its line names (plus the few it forces).
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsMethodKind_ProtLinesMethod(int32_t kind);
// Never refuses a line.
bool ReadItems_ProtLinesMethod(ItemLine_ProtItems& items);
// A Murovelde scan that always returns to its start sets the event's
// go-back flag, no scan clears it.
void WriteItems_ProtLinesMethod(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesMethod(ProtocolEventRecord& event);
