// PNGs made by another encoder, in every colour type, decode to the RGBA that
// they stand for.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <vector>

#include "png_test_pictures.h"
#include "uikit/png_codec.h"

namespace {

using uikit::Pixels;
using uikit_test::noise;

// Has libpng write small pictures in six formats and checks that `decodePNG` turns each into the
// right RGBA pixels. A `Case` pairs a generator for the file's raw rows with a function for the
// pixels expected back; both work from the same `noise` or palette formula, so the expected values
// owe nothing to either codec. The test builds the rows, `writeWithLibpng` turns them into a file
// whose bytes gather in a `Written`, and the decoded picture is compared pixel by pixel.
struct Written {
  std::vector<uint8_t> bytes;
};

// libpng hands over its output in pieces, in file order, so each is appended. The io pointer is
// the `&out` registered with `png_set_write_fn`.
void writeToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Written*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + n);
}
// The bytes are already in the vector, so there is nothing to flush. A null pointer here would
// select libpng's default flush, which takes the io pointer for a `FILE*`.
void flushNothing(png_structp) {}

// A PNG written by libpng: `rows` holds the raw rows in the file's own format.
struct Foreign {
  int colourType;                      // PNG_COLOR_TYPE_...
  int bitDepth;                        // bits per sample
  // With either value the caller supplies whole rows from top to bottom; libpng splits them into
  // passes itself.
  int interlace;                       // PNG_INTERLACE_NONE or PNG_INTERLACE_ADAM7
  std::vector<png_color> palette;      // for palette images
  // Entry i is the alpha of palette colour i. The list may be shorter than the palette; the
  // colours left over are opaque.
  std::vector<png_byte> paletteAlpha;  // tRNS entries for palette images
};

std::vector<uint8_t> writeWithLibpng(const Foreign& f, uint32_t w, uint32_t h,
                                     std::vector<std::vector<png_byte>> rows) {
  Written out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given, so libpng reports a failure by jumping back to this point. The
  // empty result then fails the test's `ASSERT_FALSE(png.empty())`.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, writeToVector, flushNothing);
  png_set_IHDR(png, info, w, h, f.bitDepth, f.colourType, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) {
    png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  }
  if (!f.paletteAlpha.empty()) {
    png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                 nullptr);
  }
  std::vector<png_bytep> pointers;
  // The pointers refer into `rows`, which must stay alive and unresized until `png_write_png`
  // returns.
  for (auto& r : rows) pointers.push_back(r.data());
  png_set_rows(png, info, pointers.data());
  // Writes header, palette, transparency, pixels and end in one call from what `info` holds, so
  // every setter has to come before it. The identity transform leaves the rows as they were given,
  // including the byte order of 16-bit samples.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

struct Case {
  const char* name;  // the file's format
  Foreign format;    // how libpng writes it
  uint32_t w, h;     // its size
  // The file's raw row y, and the RGBA pixel (x, y) that it must decode to.
  std::function<std::vector<png_byte>(uint32_t w, uint32_t y)> row;
  // Always 8-bit RGBA, whatever the file's own format.
  std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)> expected;
};

TEST(PngForeign, EveryColourTypeDecodesToItsRgba) {
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  const Case kCases[] = {
      {"grey 8-bit",
       {PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {}, {}},
       13,
       5,
       [](uint32_t w, uint32_t y) {
         std::vector<png_byte> r(w);
         for (uint32_t x = 0; x < w; ++x) r[x] = noise(x, y, 0);
         return r;
       },
       [](uint32_t x, uint32_t y) {
         // One grey sample fills red, green and blue; a file without alpha decodes as opaque.
         uint8_t g = noise(x, y, 0);
         return std::array<uint8_t, 4>{g, g, g, 255};
       }},
      {"grey with alpha",
       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, {}, {}},
       7,
       9,
       [](uint32_t w, uint32_t y) {
         std::vector<png_byte> r(w * 2);
         for (uint32_t x = 0; x < w; ++x) {
           r[2 * x] = noise(x, y, 0);
           // Alpha uses noise channel 3, so it differs from the grey and swapped samples would
           // show.
           r[2 * x + 1] = noise(x, y, 3);
         }
         return r;
       },
       [](uint32_t x, uint32_t y) {
         uint8_t g = noise(x, y, 0);
         return std::array<uint8_t, 4>{g, g, g, noise(x, y, 3)};
       }},
      {"RGB",
       {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, {}, {}},
       11,
       3,
       [](uint32_t w, uint32_t y) {
         std::vector<png_byte> r(w * 3);
         for (uint32_t x = 0; x < w; ++x) {
           for (int c = 0; c < 3; ++c) r[3 * x + c] = noise(x, y, c);
         }
         return r;
       },
       [](uint32_t x, uint32_t y) {
         return std::array<uint8_t, 4>{noise(x, y, 0), noise(x, y, 1), noise(x, y, 2), 255};
       }},
      {"palette with transparency",
       {PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, palette, {255, 128, 0}},
       6,
       6,
       [](uint32_t w, uint32_t y) {
         std::vector<png_byte> r(w);
         // The row holds indices, not colours. The diagonal pattern uses all four palette entries,
         // including the last, which has no alpha of its own.
         for (uint32_t x = 0; x < w; ++x) r[x] = static_cast<png_byte>((x + y) % 4);
         return r;
       },
       [&palette](uint32_t x, uint32_t y) {
         // The pixel (1, 2) has index 3 and so must become {9, 8, 7, 255}.
         const uint8_t alpha[4] = {255, 128, 0, 255};  // no tRNS entry: opaque
         const png_color& c = palette[(x + y) % 4];
         return std::array<uint8_t, 4>{c.red, c.green, c.blue, alpha[(x + y) % 4]};
       }},
      {"RGBA 16-bit",
       {PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE, {}, {}},
       5,
       4,
       [](uint32_t w, uint32_t y) {
         std::vector<png_byte> r(w * 8);
         for (uint32_t x = 0; x < w; ++x) {
           for (int c = 0; c < 4; ++c) {
             // PNG stores 16-bit samples with the high byte first. Channel 2 of pixel 1 therefore
             // sits at bytes 12 and 13 of the row. The low byte comes from a different noise
             // channel, so a decoder that picked it instead would fail.
             r[8 * x + 2 * c] = noise(x, y, c);          // high byte
             r[8 * x + 2 * c + 1] = noise(x, y, c + 4);  // low byte, dropped
           }
         }
         return r;
       },
       [](uint32_t x, uint32_t y) {
         return std::array<uint8_t, 4>{noise(x, y, 0), noise(x, y, 1), noise(x, y, 2),
                                       noise(x, y, 3)};
       }},
      {"RGBA interlaced",
       {PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, {}, {}},
       19,
       23,
       [](uint32_t w, uint32_t y) {
         // These are ordinary full rows. Adam7 works in 8x8 tiles, and 19x23 is a multiple of 8 in
         // neither direction, so the tiles at the right and bottom edges are incomplete.
         std::vector<png_byte> r(w * 4);
         for (uint32_t x = 0; x < w; ++x) {
           for (int c = 0; c < 4; ++c) r[4 * x + c] = noise(x, y, c);
         }
         return r;
       },
       [](uint32_t x, uint32_t y) {
         return std::array<uint8_t, 4>{noise(x, y, 0), noise(x, y, 1), noise(x, y, 2),
                                       noise(x, y, 3)};
       }},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<std::vector<png_byte>> rows;
    for (uint32_t y = 0; y < row.h; ++y) rows.push_back(row.row(row.w, y));
    std::vector<uint8_t> png = writeWithLibpng(row.format, row.w, row.h, std::move(rows));
    ASSERT_FALSE(png.empty());
    std::optional<Pixels> got = uikit::decodePNG(png);
    ASSERT_TRUE(got.has_value());
    // The size must match before the loops below, which index the decoded picture by the expected
    // width and height.
    ASSERT_EQ(got->width, row.w);
    ASSERT_EQ(got->height, row.h);
    int wrong = 0;
    for (uint32_t y = 0; y < row.h; ++y) {
      for (uint32_t x = 0; x < row.w; ++x) {
        std::array<uint8_t, 4> want = row.expected(x, y);
        // `wrong` goes up only on a mismatch, because `&&` skips it otherwise. Five bad pixels
        // give three named failures and a final count of 5, which keeps a wholly wrong picture
        // from flooding the log.
        if (std::memcmp(got->at(x, y), want.data(), 4) != 0 && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
