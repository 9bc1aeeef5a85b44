// The deterministic artwork generator.
#include "uikit/artwork_generator.h"

#include <algorithm>
#include <array>

#include "uikit/UIImage.h"

namespace uikit {
namespace {

// FNV-1a: the seed string to 64 bits.
uint64_t hashSeed(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// splitmix64: a small, well-mixed generator whose sequence is fixed by its seed.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }
};

using Rgb = std::array<int, 3>;

Rgb randomColour(Rng& rng) {
  return {static_cast<int>(rng.below(256)), static_cast<int>(rng.below(256)),
          static_cast<int>(rng.below(256))};
}

// a + (b - a) * t / 255 for each channel.
Rgb mix(const Rgb& a, const Rgb& b, int t) {
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * t / 255;
  return out;
}

int luminance(const Rgb& c) {
  return (c[0] * 299 + c[1] * 587 + c[2] * 114) / 1000;
}

void put(Pixels& p, uint32_t x, uint32_t y, const Rgb& c) {
  uint8_t* px = p.at(x, y);
  for (int i = 0; i < 3; ++i) px[i] = static_cast<uint8_t>(std::clamp(c[i], 0, 255));
  px[3] = 255;
}

// Fills a rectangle, clipped to the picture.
void fillRect(Pixels& p, int64_t x0, int64_t y0, int64_t w, int64_t h, const Rgb& c) {
  int64_t x1 = std::min<int64_t>(x0 + w, p.width), y1 = std::min<int64_t>(y0 + h, p.height);
  for (int64_t y = std::max<int64_t>(y0, 0); y < y1; ++y) {
    for (int64_t x = std::max<int64_t>(x0, 0); x < x1; ++x) {
      put(p, static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
    }
  }
}

void drawGradientAndDisc(Pixels& p, Rng& rng) {
  const Rgb from = randomColour(rng), to = randomColour(rng), disc = randomColour(rng);
  const int64_t w = p.width, h = p.height;
  // The gradient runs along a direction chosen by the seed.
  const int64_t dx = 1 + rng.below(8), dy = 1 + rng.below(8);
  const int64_t span = std::max<int64_t>(1, dx * (w - 1) + dy * (h - 1));
  // The disc: centre and radius in sixteenths of the picture.
  const int64_t cx = w * (3 + rng.below(11)) / 16, cy = h * (3 + rng.below(11)) / 16;
  const int64_t r = std::max<int64_t>(1, std::min(w, h) * (3 + rng.below(4)) / 16);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      Rgb c = mix(from, to, static_cast<int>((dx * x + dy * y) * 255 / span));
      const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= r * r) c = mix(disc, c, static_cast<int>(d2 * 200 / (r * r)));
      put(p, static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
    }
  }
}

// Rows of "glyphs" near the bottom: each glyph is a few one- or two-pixel
// strokes in a small cell, like a title printed on a cover.
void drawTextStrokes(Pixels& p, Rng& rng) {
  const int64_t w = p.width, h = p.height;
  const int64_t cell = std::max<int64_t>(3, h / 18);
  const int64_t stroke = std::max<int64_t>(1, cell / 6);
  const int lines = 1 + static_cast<int>(rng.below(3));
  const Rgb ink = luminance(Rgb{p.at(0, p.height - 1)[0], p.at(0, p.height - 1)[1],
                                p.at(0, p.height - 1)[2]}) > 127
                      ? Rgb{16, 16, 24}
                      : Rgb{240, 240, 232};
  int64_t y0 = h - (lines + 1) * cell * 3 / 2;
  for (int line = 0; line < lines; ++line, y0 += cell * 3 / 2) {
    int64_t x = w / 12;
    const int64_t end =
        w - w / 12 - static_cast<int64_t>(rng.below(static_cast<uint32_t>(w / 3 + 1)));
    while (x + cell <= end) {
      if (rng.below(6) == 0) {  // a space between words
        x += cell;
        continue;
      }
      const uint64_t shape = rng.next();
      const int64_t gw = cell * 2 / 3;
      if (shape & 1) fillRect(p, x, y0, stroke, cell, ink);                   // left stem
      if (shape & 2) fillRect(p, x + gw - stroke, y0, stroke, cell, ink);     // right stem
      if (shape & 4) fillRect(p, x, y0, gw, stroke, ink);                     // top bar
      if (shape & 8) fillRect(p, x, y0 + cell / 2, gw, stroke, ink);          // middle bar
      if (shape & 16) fillRect(p, x, y0 + cell - stroke, gw, stroke, ink);    // bottom bar
      if ((shape & 31) == 0) fillRect(p, x + gw / 2, y0, stroke, cell, ink);  // a lone stroke
      x += gw + stroke + 1;
    }
  }
}

// Fine grain: every channel moves by up to 6 either way, from the seed.
void addGrain(Pixels& p, Rng& rng) {
  uint64_t bits = 0;
  int left = 0;
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    if ((i & 3) == 3) continue;  // alpha stays opaque
    if (left == 0) {
      bits = rng.next();
      left = 16;
    }
    const int delta = static_cast<int>(bits & 15) % 13 - 6;
    bits >>= 4;
    --left;
    p.rgba[i] = static_cast<uint8_t>(std::clamp(p.rgba[i] + delta, 0, 255));
  }
}

}  // namespace

Pixels generateArtworkPixels(std::string_view seed, uint32_t width, uint32_t height) {
  Pixels p(std::max(width, 1u), std::max(height, 1u));
  Rng rng{hashSeed(seed)};
  drawGradientAndDisc(p, rng);
  drawTextStrokes(p, rng);
  addGrain(p, rng);
  return p;
}

Ref<UIImage> makeArtwork(std::string_view seed, uint32_t width, uint32_t height, double scale) {
  return UIImage::make(generateArtworkPixels(seed, width, height), scale);
}

}  // namespace uikit
