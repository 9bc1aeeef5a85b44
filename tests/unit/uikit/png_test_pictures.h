// Pictures that PNG tests encode: each exercises a different part of the
// codec (flat areas, noise, gradients, odd sizes, transparency).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uikit/pixels.h"

namespace uikit_test {

// A picture whose every channel is f(x, y, channel).
inline uikit::Pixels paint(uint32_t w, uint32_t h,
                           const std::function<uint8_t(uint32_t, uint32_t, int)>& f) {
  uikit::Pixels p(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) p.at(x, y)[c] = f(x, y, c);
    }
  }
  return p;
}

// Deterministic bytes that no filter can predict.
inline uint8_t noise(uint32_t x, uint32_t y, int c) {
  uint32_t v = x * 0x9e3779b1u ^ y * 0x85ebca6bu ^ static_cast<uint32_t>(c) * 0xc2b2ae35u;
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  return static_cast<uint8_t>(v);
}

}  // namespace uikit_test
