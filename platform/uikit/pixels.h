// A picture as plain bytes: what a UIImage holds and what the PNG codec reads
// and writes.
//
//   uikit::Pixels p(2, 1);          // 2x1, every byte zero (transparent black)
//   p.at(1, 0)[0] = 255;            // the second pixel's red channel
//
// Pixels are RGBA, 8 bits per channel, not premultiplied, row after row from
// the top, with no padding (a row is width * 4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace uikit {

struct Pixels {
  uint32_t width = 0;         // in pixels
  uint32_t height = 0;        // in pixels
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Pixels() = default;
  Pixels(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t{w} * h * 4) {}

  size_t rowBytes() const { return size_t{width} * 4; }
  uint8_t* at(uint32_t x, uint32_t y) { return rgba.data() + y * rowBytes() + size_t{x} * 4; }
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return rgba.data() + y * rowBytes() + size_t{x} * 4;
  }
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

}  // namespace uikit
