// What the parts of the Igor export share and nobody else uses: the state of
// one export and the writers of names, waves, scaling and graph commands.
// Every line is built in the work line and written by AddWork_ExpASCII.
#pragma once

#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <string_view>

struct IgorExportState {
  bool OneTracePerWave = false;  // full sweep with "IgorOneGraph": one wave over all pages
  int32_t GraphIndex = 0;        // graphs placed into layouts in this export
  int32_t WindowCounter = 0;     // windows created in this export
  bool UseGBLoad = false;        // raw-data access
  std::string IgorPath;          // Igor's symbolic path of the load commands
  std::string WaveFolder;        // where the binary wave files go ("_Waves", with its separator)
  int32_t RelevantTrace = 0;     // trace position of the raster export
};
extern IgorExportState State_ExpIgor;

// Writes the text as one line.
void AddText_ExpIgor(std::string text);

// Names: the target identifier to a level, the wave name (name rule) and the
// graph title, with the page suffix when asked for.
std::string MakeWaveName_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level,
                                 bool withPage);
std::string MakeWaveTitle_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level,
                                  bool withPage);
std::string DataFileBody_ExpIgor();

// The samples of one wave, by the three ways of the export.
bool WriteTraceAsASCII_ExpIgor(std::string_view wave, const float* samples, int32_t first, int32_t count,
                               bool withHead, bool withEnd);
bool WriteBinaryWave_ExpIgor(std::string_view wave, TreeNode trace, const float* samples, int32_t first,
                             int32_t count, bool append);
bool WriteUsingGBLoad_ExpIgor(std::string_view wave, TreeNode sweep, TreeNode trace, int32_t first, int32_t count);

// Scaling and the graph commands of a wave; marker tags; stimulus waves.
void PutWaveEnd_ExpIgor(std::string_view wave, std::string_view graph, std::string_view title, TreeNode series,
                        TreeNode sweep, TreeNode trace, int32_t first, bool newGraph, bool leftAxis, bool rightAxis);
void AddMarkers_ExpIgor(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
void AddPotential_ExpIgor(std::string_view base, TreeNode sweep, TreeNode trace);
// The same with the sweep's stimulation given.
void AddStimulusWaves_ExpIgor(std::string_view base, TreeNode sweep, TreeNode trace, TreeNode stimulation);
bool ExportTraceBuffers_ExpIgor();

// Graph commands.
void AppendDisplayCommand_ExpIgor(std::string_view wave, std::string_view graph, std::string_view title,
                                  TreeNode series, TreeNode trace, double timeBase, bool newGraph, bool leftAxis,
                                  bool rightAxis);
void DecodeScaling_ExpIgor(int32_t traceCount, double timeBase, bool rightAxis);
void AppendTraceBufferMacros_ExpIgor(std::string_view graph);
// A parametric pair: Y against X in a graph of its own (or the sweep's).
void AppendParametricGraph_ExpIgor(std::string_view xWave, std::string_view yWave, std::string_view graph,
                                   std::string_view title, TreeNode yTrace, bool graphMade);

// The trace-buffer wave of a buffer's trace record: file body, "_" and its label.
std::string BufferWaveName_ExpIgor(TreeNode bufferTrace);

// The fields of a series' scan record the matrix exports use: the column
// and line spacing (metres) and the point's column and row.
struct ScanFields_ExpIgor {
  double xStep = 0, yStep = 0;
  int32_t column = 0, row = 0;
};
ScanFields_ExpIgor ReadScanFields_ExpIgor(TreeNode series);

// The matrix of a scan: columns and rows from the group's width and height
// and the steps; FALSE for a step or size that gives no matrix or one too
// large to hold 16 of in memory.
bool MatrixGeometry_ExpIgor(double width, double height, double xStep, double yStep, int32_t& columns,
                            int32_t& rows);
// Stores the values of one point as value j of matrix j; FALSE (nothing
// stored) for a point outside the matrix.
bool StorePoint_ExpIgor(double* block, int32_t columns, int32_t rows, int32_t column, int32_t row,
                        const double* values, int32_t count);
