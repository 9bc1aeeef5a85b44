// PNG encoding and decoding of RGBA pictures.
//
//   std::vector<uint8_t> png = uikit::encodePNG(pixels);
//   std::optional<uikit::Pixels> back = uikit::decodePNG(png);   // == pixels
//
// The encoder is built for speed on the caller's thread (artwork is often
// encoded inside an app's own callbacks): one fixed row filter and a fast
// DEFLATE, at some cost in size. Its output is an ordinary 8-bit RGBA PNG that
// any decoder reads back to exactly the same pixels.
//
// The decoder takes any valid PNG (every colour type and bit depth) and gives
// 8-bit RGBA. It never trusts its input: anything that is not a complete,
// well-formed PNG with intact checksums, ending with its IEND chunk, gives
// nullopt, and so does a picture whose size exceeds kMaxDecodedPixels.
//
// Threading: both functions may be called from any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "uikit/pixels.h"

namespace uikit {

// The largest picture the decoder accepts, in pixels (256 MiB of RGBA).
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 26;

// The PNG bytes of a picture. A picture with no pixels gives an empty vector:
// PNG has no zero-sized images.
std::vector<uint8_t> encodePNG(const Pixels& pixels);

// The pixels of a PNG, or nullopt when the bytes are not a valid PNG.
std::optional<Pixels> decodePNG(std::span<const uint8_t> png);

}  // namespace uikit
