/*
 * Binds the shared simplex kernel to one float State and the exported step size. Init_Simplex must
 * precede the Next_Simplex calls of each minimisation, and a null params array makes Next and
 * Centroid do nothing.
 */
#include "numerics/Simplex.h"

#include "numerics/SimplexKernel.h"

float Stepsize_Simplex = static_cast<float>(0.1);

namespace {

simplexkernel::State<float> state;

}  // namespace

void Init_Simplex(int32_t m) { simplexkernel::Init(state, m, Stepsize_Simplex); }

void Next_Simplex(float* params, float residual) {
  if (params != nullptr) simplexkernel::Next(state, params, residual);
}

void Centroid_Simplex(float* params) {
  if (params != nullptr) simplexkernel::Centroid(state, params);
}

bool AbsConv_Simplex(float tolerance) { return simplexkernel::AbsConv(state, tolerance); }

bool RelConv_Simplex(float tolerance) { return simplexkernel::RelConv(state, tolerance); }
