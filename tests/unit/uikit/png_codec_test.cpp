// The PNG codec: every picture comes back exactly, and nothing that is not a
// whole, intact PNG decodes.
#include "uikit/png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "png_test_pictures.h"
#include "uikit/artwork_generator.h"

namespace {

using uikit::Pixels;
using uikit_test::noise;
using uikit_test::paint;

struct PictureCase {
  const char* name;  // what the picture exercises
  Pixels pixels;     // the picture
};

std::vector<PictureCase> pictures() {
  return {
      // Flat pictures: long runs that compress to almost nothing.
      {"flat opaque red 64x64",
       paint(64, 64,
             [](auto, auto, int c) { return static_cast<uint8_t>(c == 0 || c == 3 ? 255 : 0); })},
      {"all zero 16x16", Pixels(16, 16)},
      {"all 255 16x16", paint(16, 16, [](auto, auto, int) { return uint8_t{255}; })},
      // Noise: no filter predicts it, every byte value occurs.
      {"noise 97x61", paint(97, 61, noise)},
      // Gradients: what the row filter is chosen for.
      {"horizontal gradient 256x4",
       paint(256, 4,
             [](uint32_t x, auto, int c) { return static_cast<uint8_t>(c == 3 ? 255 : x); })},
      {"vertical gradient 4x256",
       paint(4, 256,
             [](auto, uint32_t y, int c) { return static_cast<uint8_t>(c == 3 ? 255 : 255 - y); })},
      {"diagonal wrapping gradient 300x200", paint(300, 200,
                                                   [](uint32_t x, uint32_t y, int c) {
                                                     return static_cast<uint8_t>(
                                                         (x * 3 + y * 5 + c * 40) & 0xff);
                                                   })},
      // Odd sizes: single pixels and single rows or columns.
      {"1x1", paint(1, 1, [](auto, auto, int c) { return static_cast<uint8_t>(10 + c); })},
      {"1x300", paint(1, 300, noise)},
      {"300x1", paint(300, 1, noise)},
      {"2x3", paint(2, 3, noise)},
      // Transparency: colour under alpha 0 must survive (pixels are not premultiplied).
      {"alpha ramp 256x2", paint(256, 2,
                                 [](uint32_t x, uint32_t y, int c) {
                                   return static_cast<uint8_t>(c == 3 ? x : (y ? 200 : 30) + c);
                                 })},
      {"colour under full transparency", paint(8, 8,
                                               [](uint32_t x, uint32_t y, int c) {
                                                 return static_cast<uint8_t>(
                                                     c == 3 ? 0 : noise(x, y, c));
                                               })},
      {"noisy alpha 33x33", paint(33, 33, noise)},
      // What host stand-ins draw.
      {"artwork 180x180", uikit::generateArtworkPixels("Blue in Green|Miles Davis", 180, 180)},
      {"artwork 61x17", uikit::generateArtworkPixels("So What", 61, 17)},
  };
}

TEST(PngCodec, EveryPictureDecodesToExactlyTheSamePixels) {
  for (const PictureCase& row : pictures()) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> png = uikit::encodePNG(row.pixels);
    ASSERT_FALSE(png.empty());
    std::optional<Pixels> back = uikit::decodePNG(png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, row.pixels.width);
    EXPECT_EQ(back->height, row.pixels.height);
    EXPECT_TRUE(back->rgba == row.pixels.rgba);
  }
}

TEST(PngCodec, EncodingIsStableAndSmallerThanRawForSmoothPictures) {
  // The same picture always gives the same bytes (artwork can be compared as data).
  Pixels art = uikit::generateArtworkPixels("Naima", 180, 180);
  EXPECT_EQ(uikit::encodePNG(art), uikit::encodePNG(art));
  // A flat picture compresses to a tiny fraction of its raw size.
  Pixels flat(200, 200);
  EXPECT_LT(uikit::encodePNG(flat).size(), flat.rgba.size() / 50);
  // Artwork with fine grain still compresses.
  EXPECT_LT(uikit::encodePNG(art).size(), art.rgba.size() * 3 / 4);
}

TEST(PngCodec, SeveralThreadsMayEncodeAndDecodeAtOnce) {
  // Adapters encode on whichever thread the app calls back on.
  constexpr int kThreads = 4;
  std::vector<Pixels> pictures;
  for (int t = 0; t < kThreads; ++t) {
    pictures.push_back(uikit::generateArtworkPixels("track " + std::to_string(t), 90, 90));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::optional<Pixels> back = uikit::decodePNG(uikit::encodePNG(pictures[t]));
        if (!back || !(*back == pictures[t])) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(PngCodec, PicturesWithoutPixelsHaveNoPng) {
  struct Case {
    const char* name;  // what is wrong with the picture
    Pixels pixels;     // the picture
  } kCases[] = {
      {"zero width", Pixels(0, 5)},
      {"zero height", Pixels(5, 0)},
      {"bytes missing",
       [] {
         Pixels p(4, 4);
         p.rgba.resize(10);
         return p;
       }()},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(uikit::encodePNG(row.pixels).empty());
  }
}

// Chunk editing for the damaged-file cases.
uint32_t readU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
void writeU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Recomputes the CRC of the chunk starting at `at`, so that only the change
// made to its contents is wrong.
void fixCrc(std::vector<uint8_t>& b, size_t at) {
  uint32_t len = readU32(b, at);
  uLong crc = crc32(0, b.data() + at + 4, 4 + len);
  writeU32(b, at + 8 + len, static_cast<uint32_t>(crc));
}
constexpr size_t kIhdr = 8;              // offset of the IHDR chunk
constexpr size_t kIhdrData = kIhdr + 8;  // offset of its data
constexpr size_t kIdat = kIhdr + 25;     // offset of the (single) IDAT chunk

TEST(PngCodec, AnythingButAWholeIntactPngDoesNotDecode) {
  const Pixels picture = paint(40, 30, noise);
  const std::vector<uint8_t> good = uikit::encodePNG(picture);
  ASSERT_TRUE(uikit::decodePNG(good).has_value());
  const uint32_t idatLen = readU32(good, kIdat);

  using Edit = std::function<std::vector<uint8_t>(std::vector<uint8_t>)>;
  auto cut = [](size_t n) {
    return Edit([n](auto b) {
      b.resize(n);
      return b;
    });
  };
  auto cutEnd = [](size_t n) {
    return Edit([n](auto b) {
      b.resize(b.size() - n);
      return b;
    });
  };
  struct Case {
    const char* name;  // the damage
    Edit edit;         // made to a good PNG
  } kCases[] = {
      // No PNG at all.
      {"empty", [](auto) { return std::vector<uint8_t>{}; }},
      {"text",
       [](auto) {
         std::string s = "this is certainly not a picture";
         return std::vector<uint8_t>(s.begin(), s.end());
       }},
      {"noise bytes",
       [](auto b) {
         for (size_t i = 0; i < b.size(); ++i) b[i] = noise(static_cast<uint32_t>(i), 7, 1);
         return b;
       }},
      {"signature only", cut(8)},
      {"signature damaged",
       [](auto b) {
         b[1] = 'Q';
         return b;
       }},
      // Cut off at every stage.
      {"half a signature", cut(4)},
      {"inside IHDR", cut(kIhdr + 12)},
      {"after IHDR", cut(kIdat)},
      {"inside IDAT data", cut(kIdat + 8 + idatLen / 2)},
      {"IDAT checksum missing", cutEnd(12 + 4)},
      {"IEND missing", cutEnd(12)},
      {"IEND half there", cutEnd(6)},
      {"IEND checksum's last byte missing", cutEnd(1)},
      // Damaged contents.
      {"IHDR checksum wrong",
       [](auto b) {
         b[kIhdr + 8 + 13] ^= 1;
         return b;
       }},
      {"IDAT checksum wrong",
       [&](auto b) {
         b[kIdat + 8 + idatLen] ^= 0x80;
         return b;
       }},
      {"compressed data damaged, checksum recomputed",
       [&](auto b) {
         b[kIdat + 8 + idatLen / 2] ^= 0x5a;
         fixCrc(b, kIdat);
         return b;
       }},
      {"zero width",
       [](auto b) {
         writeU32(b, kIhdrData, 0);
         fixCrc(b, kIhdr);
         return b;
       }},
      {"bit depth 7",
       [](auto b) {
         b[kIhdrData + 8] = 7;
         fixCrc(b, kIhdr);
         return b;
       }},
      {"unknown colour type",
       [](auto b) {
         b[kIhdrData + 9] = 5;
         fixCrc(b, kIhdr);
         return b;
       }},
      {"taller than its data",
       [](auto b) {
         writeU32(b, kIhdrData + 4, 31);
         fixCrc(b, kIhdr);
         return b;
       }},
      // A header promising a picture far beyond any artwork: refused before
      // anything of that size is allocated.
      {"60000x60000 header",
       [](auto b) {
         writeU32(b, kIhdrData, 60000);
         writeU32(b, kIhdrData + 4, 60000);
         fixCrc(b, kIhdr);
         return b;
       }},
      {"trailing bytes after IEND",
       [](auto b) {
         b.push_back(0);
         return b;
       }},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bad = row.edit(good);
    EXPECT_FALSE(uikit::decodePNG(bad).has_value());
  }
}

TEST(PngCodec, NoShorterPrefixOfAPngDecodes) {
  const std::vector<uint8_t> png = uikit::encodePNG(paint(9, 7, noise));
  for (size_t n = 0; n < png.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(uikit::decodePNG({png.data(), n}).has_value());
  }
}

}  // namespace
