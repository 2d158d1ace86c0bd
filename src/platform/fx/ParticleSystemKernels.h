// The inner loops of a particle system's frame, one pass each over the structure of arrays.
//
// They live in a file of their own, which the build compiles with GCC's full vectoriser cost
// model (src/CMakeLists.txt): the default at -O2 only takes loops whose trip count is known, so
// a plain loop over the live particles would stay scalar. Every array parameter is
// restrict-qualified (no two overlap), which is what lets the compiler keep four or more
// particles in one register. Vector and scalar code round alike (nothing is reassociated or
// contracted), so a particle moves the same wherever it falls in the arrays.
//
// Internal to the effects layer (ParticleSystem.cpp is its only user).
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimora::fx::kernels {

// The arrays a step writes, and the lifetimes it compares the new ages with.
struct Lanes {
  float *px, *py, *pz, *vx, *vy, *vz, *age;
  const float* life;
};

// The same acceleration `a` and extra velocity `w` for every particle:
// p += (v + (a·dt/2 + w))·dt, v += a·dt, age += dt. Returns how many reached their lifetime.
std::uint32_t stepConstant(std::size_t n, float dt, const float (&a)[3], const float (&w)[3],
                           const Lanes& lanes);

// As stepConstant with a per-particle part added to the acceleration (`da`, three arrays of n,
// or null) and to the extra velocity (`dw`, likewise): a = A + da[i], w = W + dw[i], then
// p += (v + a·dt/2 + w)·dt in that order, as the step of a single particle does. At least one
// of the two is set.
std::uint32_t stepVarying(std::size_t n, float dt, const float (&A)[3], const float (&W)[3],
                          const float* const* da, const float* const* dw, const Lanes& lanes);

// t[i] = age / lifetime, at most 1 (1 for a lifetime of 0).
void lifeFraction(std::size_t n, const float* age, const float* life, float* t);

// out[i] = the piecewise linear table (segments + 1 values over 0..1) at t[i].
void curveAt(std::size_t n, const float* t, const float* table, int segments, float* out);

// out[i] = min + (max - min)·u, u the particle's uniform draw for `salt` (unitFromSeed).
void randomBetween(std::size_t n, const std::uint32_t* seed, std::uint32_t salt, float min,
                   float max, float* out);

// out[i] = c·in[i] (first term of a sum) or out[i] += c·in[i].
void scaled(std::size_t n, float c, const float* in, float* out);
void addScaled(std::size_t n, float c, const float* in, float* out);

}  // namespace glimora::fx::kernels
