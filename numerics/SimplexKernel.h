// The Nelder-Mead simplex shared by the 32-bit and the 64-bit minimiser
// modules. Private to numerics/: only Simplex.cpp and SimplexD.cpp include it.
// All arithmetic is done in 64 bits; vertices and residuals are stored in T.
#pragma once

#include <cmath>
#include <cstdint>

namespace simplexkernel {

// vertex holds m + 1 vertices of m parameters each, so 20 rows allow m up to 19.
constexpr int32_t kMaxVertices = 20;

template <typename T>
struct State {
  int32_t m = 1;
  T vertex[kMaxVertices][kMaxVertices] = {};
  T residual[kMaxVertices] = {};
  double centroid[kMaxVertices] = {};
  int32_t best = 0;
  int32_t worst = 0;
  T bestResidual = 0;
  T worstResidual = 0;
  // phase names the point the next residual belongs to: 1 the first values, 2 a starting vertex, 3
  // a reflection, 4 an expansion, 5 a contraction, 6 a shrunk vertex. counter is the vertex being
  // built or shrunk.
  int32_t phase = 1;
  int32_t counter = 0;
  bool convergenceCheck = false;
  // px is the relative offset along the parameter that a starting vertex moves in, and qx the
  // offset along all the others.
  double px = 0.0;
  double qx = 0.0;
};

template <typename T>
void Init(State<T>& s, int32_t m, T& stepsize) {
  // The vertex arrays hold 20 vertices: at most 19 parameters.
  s.m = m < 1 ? 1 : (m > kMaxVertices - 1 ? kMaxVertices - 1 : m);
  if (!(stepsize >= static_cast<T>(1e-8))) stepsize = static_cast<T>(0.1);
  const double step = stepsize;
  const double root = std::sqrt(static_cast<double>(s.m + 1));
  // For m = 2 and step 0.1: root ≈ 1.732, px ≈ 0.2732/2.8284 ≈ 0.0966 and qx ≈ 0.0732/2.8284 ≈
  // 0.0259.
  s.px = step * (root + s.m - 1.0) / (s.m * 1.414213);
  s.qx = step * (root - 1.0) / (s.m * 1.414213);
  s.phase = 1;
  s.counter = 0;
  s.best = 0;
  s.worst = 0;
  s.convergenceCheck = false;
}

// Vertex k is vertex 0 plus relative offsets of the values passed in.
template <typename T>
void BuildVertex(State<T>& s, int32_t k, T* params) {
  for (int32_t j = 0; j < s.m; ++j) {
    // Offsets scale with the values passed in, which in phase 2 are those of the previous vertex.
    // A parameter at 0 gets no offset and stays 0 in every starting vertex.
    double offset = (j == k - 1 ? s.px : s.qx) * static_cast<double>(params[j]);
    s.vertex[k][j] = static_cast<T>(static_cast<double>(s.vertex[0][j]) + offset);
  }
  for (int32_t j = 0; j < s.m; ++j) params[j] = s.vertex[k][j];
}

template <typename T>
void BeginIteration(State<T>& s, T* params) {
  // The scan starts from the previous best and worst indices, and ties keep them.
  for (int32_t k = 0; k <= s.m; ++k) {
    if (s.residual[k] < s.residual[s.best]) s.best = k;
    if (s.residual[k] > s.residual[s.worst]) s.worst = k;
  }
  s.bestResidual = s.residual[s.best];
  s.worstResidual = s.residual[s.worst];
  for (int32_t j = 0; j < s.m; ++j) {
    double sum = 0.0;
    for (int32_t k = 0; k <= s.m; ++k) {
      if (k != s.worst) sum += static_cast<double>(s.vertex[k][j]);
    }
    s.centroid[j] = sum / s.m;
  }
  for (int32_t j = 0; j < s.m; ++j) {
    // Reflection of the worst vertex through the centroid of the others, with coefficient 1:
    // centroid 1 and worst 0 give 2.
    params[j] = static_cast<T>(s.centroid[j] + 1.0 * (s.centroid[j] - static_cast<double>(s.vertex[s.worst][j])));
  }
  s.phase = 3;
  s.convergenceCheck = true;
}

template <typename T>
void Accept(State<T>& s, const T* params, T r) {
  for (int32_t j = 0; j < s.m; ++j) s.vertex[s.worst][j] = params[j];
  s.residual[s.worst] = r;
}

template <typename T>
void Shrink(State<T>& s, int32_t k, T* params) {
  for (int32_t j = 0; j < s.m; ++j) {
    s.vertex[k][j] =
        static_cast<T>(0.5 * (static_cast<double>(s.vertex[k][j]) + static_cast<double>(s.vertex[s.best][j])));
    params[j] = s.vertex[k][j];
  }
  s.counter = k;
  s.phase = 6;
}

template <typename T>
void Next(State<T>& s, T* params, T r) {
  s.convergenceCheck = false;
  switch (s.phase) {
    case 1:
      for (int32_t j = 0; j < s.m; ++j) s.vertex[0][j] = params[j];
      s.residual[0] = r;
      s.counter = 1;
      BuildVertex(s, 1, params);
      s.phase = 2;
      break;
    case 2:
      s.residual[s.counter] = r;
      if (s.counter < s.m) {
        ++s.counter;
        BuildVertex(s, s.counter, params);
      } else {
        s.best = 0;
        s.worst = 0;
        BeginIteration(s, params);
      }
      break;
    case 3:
      // A reflection at least as good as the best is stored in the worst slot and pushed as far
      // again, to 2·p - c: centroid 1 and reflection 2 give 3.
      if (r <= s.bestResidual) {
        Accept(s, params, r);
        for (int32_t j = 0; j < s.m; ++j) {
          params[j] = static_cast<T>(2.0 * static_cast<double>(params[j]) - s.centroid[j]);
        }
        s.phase = 4;
      } else if (r < s.worstResidual) {
        Accept(s, params, r);
        BeginIteration(s, params);
      } else {
        // A reflection no better than the worst is dropped, and the point halfway between the
        // worst vertex and the centroid is tried instead.
        for (int32_t j = 0; j < s.m; ++j) {
          params[j] = static_cast<T>(0.5 * static_cast<double>(s.vertex[s.worst][j]) + 0.5 * s.centroid[j]);
        }
        s.phase = 5;
      }
      break;
    case 4:
      // Accept writes to the slot that holds the reflection, so the expansion replaces it only
      // when it is below the old best.
      if (r < s.bestResidual) Accept(s, params, r);
      BeginIteration(s, params);
      break;
    case 5:
      if (r < s.worstResidual) {
        Accept(s, params, r);
        BeginIteration(s, params);
      } else {
        // A failed contraction moves every vertex halfway toward the best, one evaluation each,
        // starting at vertex 0.
        Shrink(s, 0, params);
      }
      break;
    default:
      s.residual[s.counter] = r;
      if (s.counter < s.m) {
        Shrink(s, s.counter + 1, params);
      } else {
        BeginIteration(s, params);
      }
      break;
  }
}

template <typename T>
void Centroid(const State<T>& s, T* params) {
  // Unlike s.centroid, this mean includes the worst vertex.
  for (int32_t j = 0; j < s.m; ++j) {
    double sum = 0.0;
    for (int32_t k = 0; k <= s.m; ++k) sum += static_cast<double>(s.vertex[k][j]);
    params[j] = static_cast<T>(sum / (s.m + 1));
  }
}

template <typename T>
bool AbsConv(const State<T>& s, T tolerance) {
  return s.convergenceCheck && tolerance > s.worstResidual - s.bestResidual;
}

template <typename T>
bool RelConv(const State<T>& s, T tolerance) {
  // With a best residual of 0 the quotient is infinite or NaN, and the test is false.
  return s.convergenceCheck && tolerance > std::fabs((s.worstResidual - s.bestResidual) / s.bestResidual);
}

}  // namespace simplexkernel
