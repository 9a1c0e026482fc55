// A compiled expression evaluated over a block of samples: trace math
// computes one formula at every sample of a trace. Evaluate_ParserBlock gives
// each sample the value and the failure Evaluate_ParserProgram gives it, but
// runs each instruction over a column of samples, so that choosing an
// instruction costs once a column instead of once a sample. The sample's
// bound values come from columns; programs that call procedures, and samples
// whose array index is outside the array, are evaluated one by one.
#pragma once

#include "base/BaseTypes.h"
#include "numerics/ParserProgram.h"

#include <cstdint>

// Samples a column holds; programs with a deep stack run in shorter columns.
constexpr int32_t Length_ParserBlock = 1024;

// The values, sample by sample, of the 64-bit real this many bytes into the
// extension data.
struct ParserColumn {
  int32_t offset = -1;
  const double* values = nullptr;
};

struct ParserBlock {
  int32_t count = 0;  // samples
  const ParserColumn* columns = nullptr;
  int32_t columnCount = 0;
  // The 32-bit index this many bytes into the extension data (-1: none) is
  // first + k at sample k; first + count - 1 fits it.
  int32_t indexOffset = -1;
  int32_t first = 0;
};

// results[k], k < block.count, is what Evaluate_ParserProgram gives with
// every column's value k at its offset in the extension data and the index
// set to first + k; results do not overlap the columns. TRUE with done =
// count, or FALSE at the first sample that fails: done is its number, its
// result NaN, errorText its message; results before it are given. A program
// that did not compile, or that reads bound values without extension data,
// fails before any sample ("Error parsing"). The data's fields of the columns
// and of the index may be left with any sample's values.
bool Evaluate_ParserBlock(const ParserProgram& program, const ParserBlock& block, double* results, int32_t& done,
                          StrVar errorText, void* extensionData);
