// The event markers of the open data file: adding in time order, reading,
// changing and deleting by 0-based index, finding markers inside a time span,
// the one-line text of a marker, and the listing (optionally interleaved with
// the series) to the notebook or a text buffer.
#pragma once

#include "base/BaseTypes.h"
#include "base/BufferText.h"
#include "tree/Tree.h"

#include <cstdint>

void FillDefaultRoot_MarkerProcs(TreeNode root);
int32_t GetEntries_MarkerProcs();
double GetMarkerTime_MarkerProcs(int32_t index);
bool AddMarker_MarkerProcs(uint8_t kind, int32_t number, double time, StrRef text, int32_t& index, StrVar message);
void DeleteMarker_MarkerProcs(int32_t index);
bool GetMarkerInfo_MarkerProcs(int32_t index, double& time, int32_t& number, uint8_t& kind, StrVar text);
bool SetMarkerInfo_MarkerProcs(int32_t index, double time, int32_t number, uint8_t kind, StrRef text);
bool GetMarkerByTime_MarkerProcs(double from, double to, bool next, bool acceptNearest, int32_t& index);
bool GetMarkerText_MarkerProcs(int32_t index, StrVar text);
// To the text buffer (one line each), or to the notebook when it is null.
void ListToNotebook_MarkerProcs(TextBuffer buffer, bool markersOnly);
void TestTimeConversion_MarkerProcs(double time);

// Adds the markers found in the sweep and trace records of an older file,
// once the marker tree of the data file is in place; failures are written as
// notebook alert lines. Empties the list.
void AddConvertedMarkers_MarkerProcs();

// Where event lines go when "WriteEvents" is on: the protocol interpreter's
// event writer once it is installed, the notebook before.
void InstallEventWriter_MarkerProcs(void (*writeEvent)(StrRef line));
