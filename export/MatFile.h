// MATLAB Level-5 MAT-files: the 128-byte header and two-dimensional
// matrices of 8-byte reals, each under a name, written through the shared
// export file and a write buffer. The trace matrix is time, samples and
// optionally the stimulus, one row per exported sample.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <string_view>

// Creates the file and writes the header; FALSE when it cannot be created.
bool Open_MatFile(StrRef path);
// The element's fields up to the data tag; the caller then appends exactly
// rows × columns values, column after column.
void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, std::string_view name);
void AppendLongReal_MatFile(double value);
void WriteScratch_MatFile();
// A file whose writing failed is dropped (FALSE); one that cannot be closed
// or named is dropped with "Closing MATH file".
bool Close_MatFile();
// A trace as an m × 2 (or × 3 with "ExportStimulus") matrix; every column
// holds m values even when the display's pages end early (NaN fills).
bool WriteTrace_MatFile(std::string_view name, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
// TRUE after a failed write: nothing more is written.
bool Failed_MatFile();

// A matrix of the samples alone: X from base in steps of interval, then the
// values; FALSE after a failed write.
bool WriteSamples_MatFile(std::string_view name, double base, double interval, const float* data, int32_t m);
// The name, or when a matrix of this file already has it, the name with
// "_2", "_3", ... (cut to make room): readers keep one matrix per name.
std::string UniqueName_MatFile(std::string_view name);

// A legal matrix name of at most 32 characters: a letter first, then
// letters, digits and underscores.
std::string MatName_MatFile(std::string_view text);
