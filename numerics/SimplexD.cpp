/*
 * Does what Simplex.cpp does, in 64 bits: one double State and step size feed the same kernel.
 * Init_SimplexD starts each minimisation, and Next_SimplexD and Centroid_SimplexD ignore a null
 * params array.
 */
#include "numerics/SimplexD.h"

#include "numerics/SimplexKernel.h"

double Stepsize_SimplexD = static_cast<double>(0.1);

namespace {

simplexkernel::State<double> state;

}  // namespace

void Init_SimplexD(int32_t m) { simplexkernel::Init(state, m, Stepsize_SimplexD); }

void Next_SimplexD(double* params, double residual) {
  if (params != nullptr) simplexkernel::Next(state, params, residual);
}

void Centroid_SimplexD(double* params) {
  if (params != nullptr) simplexkernel::Centroid(state, params);
}

bool AbsConv_SimplexD(double tolerance) { return simplexkernel::AbsConv(state, tolerance); }

bool RelConv_SimplexD(double tolerance) { return simplexkernel::RelConv(state, tolerance); }
