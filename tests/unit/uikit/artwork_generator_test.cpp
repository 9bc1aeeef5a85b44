// The artwork generator: one picture per seed, the same every time, with the
// detail of a real cover.
#include "uikit/artwork_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "uikit/UIImage.h"
#include "uikit/png_codec.h"

namespace {

using uikit::generateArtworkPixels;
using uikit::Pixels;

// The share of bytes (alpha included) in which two same-sized pictures differ.
double differingShare(const Pixels& a, const Pixels& b) {
  size_t diff = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) diff += a.rgba[i] != b.rgba[i];
  return static_cast<double>(diff) / a.rgba.size();
}

TEST(ArtworkGenerator, TheSameSeedAndSizeGiveTheSamePicture) {
  struct Case {
    const char* seed;  // the track
    uint32_t w, h;     // the size
  } kCases[] = {
      {"Blue in Green|Miles Davis", 180, 180},
      {"", 60, 60},
      {"Ünïcödé títle|Ärtist", 37, 91},
      {"tiny", 1, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.seed);
    Pixels a = generateArtworkPixels(row.seed, row.w, row.h);
    Pixels b = generateArtworkPixels(row.seed, row.w, row.h);
    EXPECT_EQ(a.width, row.w);
    EXPECT_EQ(a.height, row.h);
    EXPECT_TRUE(a == b);
  }
}

TEST(ArtworkGenerator, DifferentSeedsGiveClearlyDifferentPictures) {
  const char* kSeeds[] = {"Track 1|Artist", "Track 2|Artist", "Track 1|Artist ", "track 1|artist",
                          "So What|Miles Davis"};
  std::vector<Pixels> pictures;
  for (const char* s : kSeeds) pictures.push_back(generateArtworkPixels(s, 120, 120));
  for (size_t i = 0; i < pictures.size(); ++i) {
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      SCOPED_TRACE(std::string(kSeeds[i]) + " vs " + kSeeds[j]);
      EXPECT_GT(differingShare(pictures[i], pictures[j]), 0.5);
    }
  }
}

TEST(ArtworkGenerator, PicturesAreOpaqueAndFinelyDetailed) {
  Pixels p = generateArtworkPixels("Naima|John Coltrane", 180, 180);
  std::set<uint32_t> colours;
  size_t neighbourChanges = 0;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      ASSERT_EQ(px[3], 255) << "at " << x << "," << y;
      colours.insert(uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2]);
      if (x > 0 && std::memcmp(px, p.at(x - 1, y), 3) != 0) ++neighbourChanges;
    }
  }
  // Grain over gradients: thousands of colours, and most neighbours differ.
  EXPECT_GT(colours.size(), 5000u);
  EXPECT_GT(neighbourChanges, size_t{p.width - 1} * p.height * 8 / 10);
}

TEST(ArtworkGenerator, MakeArtworkGivesAnImageOfThoseExactPixels) {
  Ref<UIImage> img = uikit::makeArtwork("Alabama|John Coltrane", 120, 90, 3.0);
  ASSERT_TRUE(img);
  EXPECT_TRUE(img->pixels() == generateArtworkPixels("Alabama|John Coltrane", 120, 90));
  EXPECT_EQ(msgSend<CGSize>(img, "size"_sel), CGSizeMake(40, 30));
  // A picture's PNG identifies its track: it decodes to that track's picture only.
  std::optional<Pixels> decoded = uikit::decodePNG(uikit::encodePNG(img->pixels()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == generateArtworkPixels("Alabama|John Coltrane", 120, 90));
  EXPECT_FALSE(*decoded == generateArtworkPixels("Alabama|John Coltrane!", 120, 90));
}

}  // namespace
