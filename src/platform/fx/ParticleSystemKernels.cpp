#include "platform/fx/ParticleSystemKernels.h"

#include <algorithm>

#include "platform/fx/Rng.h"

namespace glimora::fx::kernels {
namespace {

// The lanes unpacked into restrict-qualified parameters: GCC proves nothing about the fields of
// a struct, and without the promise it will not vectorise.
//
// MOVED has a bit per axis (x 1, y 2, z 4) whose velocity changes this frame. An axis without
// acceleration keeps its velocity, and the step does not write it back: stores are what bounds
// these loops, and gravity alone leaves two of the three axes alone. (Adding a zero would only
// have turned a velocity of -0 into +0.)
template <unsigned MOVED>
std::uint32_t constantLoop(std::size_t n, float dt, float ax, float ay, float az, float hx,
                           float hy, float hz, float* __restrict__ px, float* __restrict__ py,
                           float* __restrict__ pz, float* __restrict__ vx, float* __restrict__ vy,
                           float* __restrict__ vz, float* __restrict__ age,
                           const float* __restrict__ life) {
  std::uint32_t dead = 0;
  for (std::size_t i = 0; i < n; ++i) {
    px[i] += (vx[i] + hx) * dt;
    py[i] += (vy[i] + hy) * dt;
    pz[i] += (vz[i] + hz) * dt;
    if constexpr ((MOVED & 1u) != 0) vx[i] += ax;
    if constexpr ((MOVED & 2u) != 0) vy[i] += ay;
    if constexpr ((MOVED & 4u) != 0) vz[i] += az;
    age[i] += dt;
    dead += age[i] >= life[i] ? 1u : 0u;
  }
  return dead;
}

// One loop per combination, so that none carries a test per particle for another. With a
// per-particle acceleration every axis moves (MOVED 7).
template <bool ACCELERATION, bool VELOCITY, unsigned MOVED>
std::uint32_t varyingLoop(std::size_t n, float dt, float Ax, float Ay, float Az, float Wx, float Wy,
                          float Wz, const float* __restrict__ dax, const float* __restrict__ day,
                          const float* __restrict__ daz, const float* __restrict__ dwx,
                          const float* __restrict__ dwy, const float* __restrict__ dwz,
                          float* __restrict__ px, float* __restrict__ py, float* __restrict__ pz,
                          float* __restrict__ vx, float* __restrict__ vy, float* __restrict__ vz,
                          float* __restrict__ age, const float* __restrict__ life) {
  std::uint32_t dead = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float ax = Ax, ay = Ay, az = Az, wx = Wx, wy = Wy, wz = Wz;
    if constexpr (ACCELERATION) {
      ax += dax[i];
      ay += day[i];
      az += daz[i];
    }
    if constexpr (VELOCITY) {
      wx += dwx[i];
      wy += dwy[i];
      wz += dwz[i];
    }
    px[i] += (vx[i] + 0.5f * ax * dt + wx) * dt;
    py[i] += (vy[i] + 0.5f * ay * dt + wy) * dt;
    pz[i] += (vz[i] + 0.5f * az * dt + wz) * dt;
    if constexpr ((MOVED & 1u) != 0) vx[i] += ax * dt;
    if constexpr ((MOVED & 2u) != 0) vy[i] += ay * dt;
    if constexpr ((MOVED & 4u) != 0) vz[i] += az * dt;
    age[i] += dt;
    dead += age[i] >= life[i] ? 1u : 0u;
  }
  return dead;
}

using ConstantLoop = decltype(&constantLoop<7>);
constexpr ConstantLoop CONSTANT_LOOPS[8] = {&constantLoop<0>, &constantLoop<1>, &constantLoop<2>,
                                            &constantLoop<3>, &constantLoop<4>, &constantLoop<5>,
                                            &constantLoop<6>, &constantLoop<7>};

using VaryingLoop = decltype(&varyingLoop<true, true, 7>);
constexpr VaryingLoop VELOCITY_LOOPS[8] = {
    &varyingLoop<false, true, 0>, &varyingLoop<false, true, 1>, &varyingLoop<false, true, 2>,
    &varyingLoop<false, true, 3>, &varyingLoop<false, true, 4>, &varyingLoop<false, true, 5>,
    &varyingLoop<false, true, 6>, &varyingLoop<false, true, 7>};

// The axes whose velocity a constant acceleration (already times dt) changes.
unsigned moved(float ax, float ay, float az) {
  return (ax != 0.0f ? 1u : 0u) | (ay != 0.0f ? 2u : 0u) | (az != 0.0f ? 4u : 0u);
}

}  // namespace

std::uint32_t stepConstant(std::size_t n, float dt, const float (&a)[3], const float (&w)[3],
                           const Lanes& l) {
  const float ax = a[0] * dt, ay = a[1] * dt, az = a[2] * dt;
  const float hx = 0.5f * ax + w[0], hy = 0.5f * ay + w[1], hz = 0.5f * az + w[2];
  return CONSTANT_LOOPS[moved(ax, ay, az)](n, dt, ax, ay, az, hx, hy, hz, l.px, l.py, l.pz, l.vx,
                                           l.vy, l.vz, l.age, l.life);
}

std::uint32_t stepVarying(std::size_t n, float dt, const float (&A)[3], const float (&W)[3],
                          const float* const* da, const float* const* dw, const Lanes& l) {
  static const float* const none[3] = {nullptr, nullptr, nullptr};
  const float* const* a = da ? da : none;
  const float* const* w = dw ? dw : none;
  VaryingLoop loop = &varyingLoop<true, true, 7>;
  if (!dw) {
    loop = &varyingLoop<true, false, 7>;
  } else if (!da) {
    loop = VELOCITY_LOOPS[moved(A[0] * dt, A[1] * dt, A[2] * dt)];
  }
  return loop(n, dt, A[0], A[1], A[2], W[0], W[1], W[2], a[0], a[1], a[2], w[0], w[1], w[2], l.px,
              l.py, l.pz, l.vx, l.vy, l.vz, l.age, l.life);
}

void lifeFraction(std::size_t n, const float* __restrict__ age, const float* __restrict__ life,
                  float* __restrict__ t) {
  // The quotient is worked out for every particle (a lifetime of 0 gives one that is not
  // used), so the loop has no branch.
  for (std::size_t i = 0; i < n; ++i) {
    const float q = age[i] / life[i];
    t[i] = life[i] > 0.0f ? std::min(q, 1.0f) : 1.0f;
  }
}

void curveAt(std::size_t n, const float* __restrict__ t, const float* __restrict__ table,
             int segments, float* __restrict__ out) {
  const float s = static_cast<float>(segments);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = t[i] * s;
    const int k = std::min(static_cast<int>(x), segments - 1);
    out[i] = table[k] + (table[k + 1] - table[k]) * (x - static_cast<float>(k));
  }
}

void randomBetween(std::size_t n, const std::uint32_t* __restrict__ seed, std::uint32_t salt,
                   float min, float max, float* __restrict__ out) {
  const float range = max - min;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = min + range * unitFromSeed(seed[i], salt);
}

void scaled(std::size_t n, float c, const float* __restrict__ in, float* __restrict__ out) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = c * in[i];
}

void addScaled(std::size_t n, float c, const float* __restrict__ in, float* __restrict__ out) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] += c * in[i];
}

}  // namespace glimora::fx::kernels
