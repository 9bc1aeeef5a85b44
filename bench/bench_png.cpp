// Encoding artwork as PNG, as adapters do on the app's own thread: our
// encoder against libpng at its default settings, on the same 180x180 cover.
// Each benchmark first decodes its output once and stops with an error when
// the pixels that come back are not exactly the ones encoded.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <vector>

#include "foundation/NSData.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"
#include "uikit/png_codec.h"

namespace {

Ref<UIImage> artwork180() {
  static Ref<UIImage> img = uikit::makeArtwork("Blue in Green|Miles Davis", 180, 180, 2.0);
  return img;
}

// False (and the benchmark skipped with an error) unless `png` decodes to `pixels`.
bool decodesBackTo(benchmark::State& state, std::span<const uint8_t> png,
                   const uikit::Pixels& pixels) {
  std::optional<uikit::Pixels> back = uikit::decodePNG(png);
  if (!back || !(*back == pixels)) {
    state.SkipWithError("the PNG does not decode to the pixels encoded");
    return false;
  }
  return true;
}

void BM_PNGEncode180(benchmark::State& state) {
  Ref<UIImage> img = artwork180();
  Ref<NSData> first = UIImagePNGRepresentation(img);
  if (!first || !decodesBackTo(state, first->span(), img->pixels())) return;
  for (auto _ : state) {
    Ref<NSData> png = UIImagePNGRepresentation(img);
    benchmark::DoNotOptimize(png.get());
  }
  state.counters["bytes"] = static_cast<double>(first->length());
}
BENCHMARK(BM_PNGEncode180);

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flushNothing(png_structp) {}

// libpng with nothing changed: zlib's default level and its adaptive filters.
std::vector<uint8_t> encodeWithLibpngDefaults(const uikit::Pixels& p) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, p.at(0, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_PNGEncodeLibpngDefault180(benchmark::State& state) {
  const uikit::Pixels& pixels = artwork180()->pixels();
  std::vector<uint8_t> first = encodeWithLibpngDefaults(pixels);
  if (!decodesBackTo(state, first, pixels)) return;
  for (auto _ : state) {
    std::vector<uint8_t> png = encodeWithLibpngDefaults(pixels);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(first.size());
}
BENCHMARK(BM_PNGEncodeLibpngDefault180);

// imageWithData: on the same cover, as the receiver checks artwork.
void BM_PNGDecode180(benchmark::State& state) {
  Ref<NSData> png = UIImagePNGRepresentation(artwork180());
  if (!png || !decodesBackTo(state, png->span(), artwork180()->pixels())) return;
  for (auto _ : state) {
    Ref<UIImage> img = UIImage::fromPNG(png->data(), png->length());
    benchmark::DoNotOptimize(img.get());
  }
}
BENCHMARK(BM_PNGDecode180);

// Drawing one cover, as host stand-ins do for every track they show.
void BM_ArtworkGenerate180(benchmark::State& state) {
  for (auto _ : state) {
    uikit::Pixels p = uikit::generateArtworkPixels("Blue in Green|Miles Davis", 180, 180);
    benchmark::DoNotOptimize(p.rgba.data());
  }
}
BENCHMARK(BM_ArtworkGenerate180);

}  // namespace
