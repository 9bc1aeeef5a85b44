// The PNG encoder (own container writer over libdeflate) and decoder (libspng).
#include "uikit/png_codec.h"

#include <libdeflate.h>
#include <spng.h>

#include <cstring>
#include <memory>

namespace uikit {
namespace {

// ---------------------------------------------------------------------------
// Encoding

// DEFLATE level: libdeflate's level 1 encodes a 180x180 cover about ten times
// faster than libpng's defaults, for a file about a tenth larger.
constexpr int kDeflateLevel = 1;
// Every row uses the Sub filter (each byte minus the same channel of the pixel
// to its left): smooth gradients turn into runs of small numbers, it costs one
// subtraction per byte, and it needs nothing from the row above.
constexpr uint8_t kRowFilterSub = 1;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: making one costs more than compressing artwork.
libdeflate_compressor* threadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  return compressor.get();
}

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The filtered image data: each row is its filter byte and the filtered bytes.
std::vector<uint8_t> filterRows(const Pixels& pixels) {
  const size_t row = pixels.rowBytes();
  std::vector<uint8_t> out((row + 1) * pixels.height);
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* src = pixels.at(0, y);
    uint8_t* dst = out.data() + y * (row + 1);
    dst[0] = kRowFilterSub;
    ++dst;
    std::memcpy(dst, src, row < 4 ? row : 4);
    for (size_t i = 4; i < row; ++i) dst[i] = static_cast<uint8_t>(src[i] - src[i - 4]);
  }
  return out;
}

// The largest length of a chunk, and of a picture's side.
constexpr uint32_t kMaxChunkLength = 0x7fffffff;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The IEND chunk: no data, so always the same twelve bytes.
constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

// ---------------------------------------------------------------------------
// Decoding

struct SpngDeleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

}  // namespace

std::vector<uint8_t> encodePNG(const Pixels& pixels) {
  if (pixels.width == 0 || pixels.height == 0 || pixels.width > kMaxChunkLength ||
      pixels.height > kMaxChunkLength ||
      pixels.rgba.size() != size_t{pixels.width} * pixels.height * 4) {
    return {};
  }
  const std::vector<uint8_t> filtered = filterRows(pixels);
  libdeflate_compressor* compressor = threadCompressor();
  if (!compressor) return {};

  // Signature, IHDR (12 + 13), then the IDAT chunk's length and type, and the
  // compressed stream written in place behind them.
  constexpr size_t kIdatData = sizeof kSignature + 25 + 8;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
  std::vector<uint8_t> out(kIdatData + bound + 4 + 12);
  uint8_t* p = out.data();
  std::memcpy(p, kSignature, sizeof kSignature);

  uint8_t* ihdr = p + sizeof kSignature;
  putU32(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  putU32(ihdr + 8, pixels.width);
  putU32(ihdr + 12, pixels.height);
  ihdr[16] = 8;  // bits per channel
  ihdr[17] = 6;  // colour type: RGB with alpha
  ihdr[18] = 0;  // compression: DEFLATE
  ihdr[19] = 0;  // filter method: the five adaptive filters
  ihdr[20] = 0;  // no interlacing
  putU32(ihdr + 21, libdeflate_crc32(0, ihdr + 4, 17));

  const size_t idatLen =
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), p + kIdatData, bound);
  if (idatLen == 0 || idatLen > kMaxChunkLength) return {};
  uint8_t* idat = p + kIdatData - 8;
  putU32(idat, static_cast<uint32_t>(idatLen));
  std::memcpy(idat + 4, "IDAT", 4);
  putU32(idat + 8 + idatLen, libdeflate_crc32(0, idat + 4, 4 + idatLen));

  uint8_t* iend = idat + 12 + idatLen;
  std::memcpy(iend, kEnd, sizeof kEnd);
  out.resize(static_cast<size_t>(iend + sizeof kEnd - p));
  return out;
}

std::optional<Pixels> decodePNG(std::span<const uint8_t> png) {
  if (png.size() < sizeof kSignature) return std::nullopt;
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  // Checksums are checked on every chunk, ancillary ones included: a damaged
  // file is refused, not half-read.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(ctx.get(), 1u << 16, 1u << 16);
  spng_set_chunk_limits(ctx.get(), png.size(), png.size());
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return std::nullopt;

  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  if (uint64_t{ihdr.width} * ihdr.height > kMaxDecodedPixels) return std::nullopt;
  size_t len = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &len) != 0) return std::nullopt;
  Pixels out(ihdr.width, ihdr.height);
  if (len != out.rgba.size()) return std::nullopt;
  if (spng_decode_image(ctx.get(), out.rgba.data(), len, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  // The image data ends where its DEFLATE stream ends; the chunks after it
  // (the last IDAT's checksum, IEND) are read here, and the file must end with
  // a whole IEND chunk, so a cut-off file is refused.
  if (spng_decode_chunks(ctx.get()) != 0) return std::nullopt;
  if (png.size() < sizeof kEnd ||
      std::memcmp(png.data() + png.size() - sizeof kEnd, kEnd, sizeof kEnd) != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace uikit
