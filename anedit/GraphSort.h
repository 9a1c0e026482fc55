// Sorting a graph's points by X before they are stored as a trace pair.
#pragma once

#include <cstdint>

// Ascending X, each Y moving with its X; points of equal X keep their order.
// A NaN X stays where it is and the points on either side of it are sorted
// apart, as a point never moves past one it does not compare below.
void SortData_21(float* x, float* y, int32_t count);
