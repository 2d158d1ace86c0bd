// Measures of recorded or generated sound for tests: peak, full-scale runs, RMS level,
// spectral centroid and band energy, and the strongest frequency. Samples are mono or
// interleaved; the spectral measures take mono.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace glimora::testing {

inline double dbfs(double level) {
  return 20.0 * std::log10(std::max(level, 1e-12));
}

inline float peakOf(std::span<const float> s) {
  float p = 0.0f;
  for (float v : s)
    p = std::max(p, std::abs(v));
  return p;
}

inline double rmsOf(std::span<const float> s) {
  double sum = 0.0;
  for (float v : s)
    sum += double(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

// The longest run of consecutive samples at full scale (what a 16-bit file clips to).
inline std::size_t longestFullScaleRun(std::span<const float> s, float full = 32767.0f / 32768.0f) {
  std::size_t run = 0, longest = 0;
  for (float v : s) {
    run = std::abs(v) >= full ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The power spectrum of `s`, averaged over half-overlapping Hann windows of `n` (a power of
// two) frames; bin k is k * rate / n Hz.
inline std::vector<double> powerSpectrum(std::span<const float> s, std::size_t n = 4096) {
  std::vector<double> power(n / 2, 0.0);
  std::vector<std::complex<double>> z(n);
  for (std::size_t at = 0; at + n <= s.size(); at += n / 2) {
    for (std::size_t k = 0; k < n; ++k)
      z[k] = s[at + k] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(k) / double(n)));
    for (std::size_t i = 1, j = 0; i < n; ++i) {
      std::size_t bit = n >> 1;
      for (; j & bit; bit >>= 1)
        j ^= bit;
      j ^= bit;
      if (i < j) std::swap(z[i], z[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
      const double angle = -2.0 * std::numbers::pi / double(len);
      const std::complex<double> step(std::cos(angle), std::sin(angle));
      for (std::size_t i = 0; i < n; i += len) {
        std::complex<double> w(1.0);
        for (std::size_t j = 0; j < len / 2; ++j) {
          const auto u = z[i + j], v = z[i + j + len / 2] * w;
          z[i + j] = u + v;
          z[i + j + len / 2] = u - v;
          w *= step;
        }
      }
    }
    for (std::size_t k = 0; k < n / 2; ++k)
      power[k] += std::norm(z[k]);
  }
  return power;
}

inline double spectralCentroid(std::span<const float> s, int rate) {
  const auto p = powerSpectrum(s);
  const double binHz = double(rate) / double(2 * p.size());
  double num = 0.0, den = 0.0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    num += double(k) * binHz * p[k];
    den += p[k];
  }
  return den > 0.0 ? num / den : 0.0;
}

// The share of the power between `loHz` and `hiHz`.
inline double bandShare(std::span<const float> s, int rate, double loHz, double hiHz) {
  const auto p = powerSpectrum(s);
  const double binHz = double(rate) / double(2 * p.size());
  double in = 0.0, all = 0.0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double hz = double(k) * binHz;
    all += p[k];
    if (hz >= loHz && hz < hiHz) in += p[k];
  }
  return all > 0.0 ? in / all : 0.0;
}

inline double strongestFrequency(std::span<const float> s, int rate) {
  const auto p = powerSpectrum(s, 2048);
  const auto k = std::max_element(p.begin() + 1, p.end()) - p.begin();
  return double(k) * double(rate) / double(2 * p.size());
}

}  // namespace glimora::testing
