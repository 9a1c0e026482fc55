// The Igor Pro export: the ".itx" text file of the current target with its
// waves (loaded from the data file, from binary wave files in a "_Waves"
// folder beside it, or written as text), their scaling, graphs, layouts,
// marker tags and stimulus waves; the graph commands the analysis export
// shares; and the matrix waves of scanning-microscope series and groups.
#pragma once

#include "settings/TextFile.h"

#include <cstdint>
#include <string>
#include <string_view>

void InitModule_ExpIgor();

// The exporter of format 1.
void DoExport_ExpIgor();

// Appends the next new window's position "/W=(l,t,r,b) " to the work line.
void NextWindowPos_ExpIgor();
// Places the named graph on the current layout page ("IgorLayout" only).
void MoveToLayout_ExpIgor(std::string_view graphName, int32_t graphNumber, bool frame);
// Writes the "X ModifyGraph" line of a wave's line mode, marker and colour.
void AppendMarkerAndColor_ExpIgor(std::string_view wave, int32_t markerKind, const RGBColor_TextFile& color,
                                  int32_t markerSize, bool lines, bool markers, int32_t points);
// A real as every Igor line writes it: ten significant digits in E-notation,
// right-aligned in 16 characters.
void AppendReal_ExpIgor(std::string& line, double value);

// The scanning-microscope exports: the series at the Replay selection as
// one matrix per trace position (lines = sweeps), and the group at the
// selection as one matrix per analysis value (columns x rows of the scan).
// FALSE when nothing or not everything was written.
bool ExportSeries2Dim_ExpIgor();
bool ExportMatrix2Dim_ExpIgor();
