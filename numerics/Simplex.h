// Nelder-Mead simplex minimisation of up to 19 parameters in 32-bit reals,
// driven by reverse communication: the caller evaluates a residual at the
// values handed out and passes them back unchanged with it. One minimisation
// at a time (module state); main thread only.
#pragma once

#include <cstdint>

// Size of the starting simplex relative to the parameter values; below 1e-8
// it is replaced by 0.1 at the next Init.
extern float Stepsize_Simplex;

// m is held to 1..19.
void Init_Simplex(int32_t m);
// Takes in the residual of the values in params and writes the next values to
// evaluate into params (the first m elements).
void Next_Simplex(float* params, float residual);
// The mean of all vertices: the estimate to use when the caller stops.
void Centroid_Simplex(float* params);
// TRUE only right after a call that began an iteration, when the spread of the
// residuals (absolute, or relative to the best) is below tolerance.
bool AbsConv_Simplex(float tolerance);
bool RelConv_Simplex(float tolerance);
