// UIImage as product and host code use it: through messages, and through
// UIImagePNGRepresentation and imageWithData:.
#include "uikit/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Foundation.h"
#include "png_test_pictures.h"
#include "uikit/artwork_generator.h"
#include "uikit/png_codec.h"

namespace {

using uikit::Pixels;
using uikit_test::noise;
using uikit_test::paint;

// Exercises `UIImage` from creation to PNG and back, partly through messages looked up by selector
// and partly through direct C++ calls. Images are made from pixels and a scale, turned into PNG
// data, and read back by `imageWithData:` with or without a scale. Unusable input must give nil at
// each of these steps. The last test adds a class method at run time and calls it like a built-in
// one.
Class imageClass() {
  return objc_getClass("UIImage");
}

// Takes a plain `id` so that tests can also pass nil or an object of the wrong class.
Ref<UIImage> imageWithData(id data) {
  return msgSend<Ref<UIImage>>(imageClass(), "imageWithData:"_sel, data);
}

TEST(UIImage, SizeIsInPointsAndScaleIsAsMade) {
  struct Case {
    const char* name;  // the image
    uint32_t w, h;     // its pixels
    double scale;      // its scale
    // Pixels divided by scale, without rounding: 180x120 at scale 2 is 90x60, and 7 pixels at
    // scale 3 are 7/3 points.
    CGSize points;     // what `size` answers
  } kCases[] = {
      {"scale 1", 180, 180, 1.0, {180, 180}},
      {"retina", 180, 120, 2.0, {90, 60}},
      {"scale 3, odd pixels", 100, 7, 3.0, {100.0 / 3, 7.0 / 3}},
      {"one pixel at scale 2", 1, 1, 2.0, {0.5, 0.5}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<UIImage> img = UIImage::make(paint(row.w, row.h, noise), row.scale);
    ASSERT_TRUE(img);
    CGSize size = msgSend<CGSize>(img, "size"_sel);
    EXPECT_DOUBLE_EQ(size.width, row.points.width);
    EXPECT_DOUBLE_EQ(size.height, row.points.height);
    EXPECT_DOUBLE_EQ(msgSend<double>(img, "scale"_sel), row.scale);
    // The scale changes only the size in points; the pixel counts stay as given.
    EXPECT_EQ(img->pixelWidth(), row.w);
    EXPECT_EQ(img->pixelHeight(), row.h);
  }
}

TEST(UIImage, NoImageIsMadeFromNoPixelsOrABadScale) {
  struct Case {
    const char* name;  // what is wrong
    Pixels pixels;     // the pixels given
    double scale;      // the scale given
  } kCases[] = {
      {"no pixels", Pixels(0, 0), 1.0},
      {"zero width", Pixels(0, 3), 1.0},
      {"bytes missing",
       [] {
         Pixels p(2, 2);
         // Leaves 15 bytes where 2 x 2 pixels of 4 channels need 16, while width and height still
         // claim the full picture.
         p.rgba.pop_back();
         return p;
       }(),
       1.0},
      {"zero scale", Pixels(2, 2), 0.0},
      {"negative scale", Pixels(2, 2), -2.0},
      {"NaN scale", Pixels(2, 2), std::nan("")},
      {"infinite scale", Pixels(2, 2), std::numeric_limits<double>::infinity()},
  };
  // The bad scales come with a valid 2x2 picture, so only the scale can be the reason for refusal.
  // NaN has its own row because it compares false with everything, so a plain `scale <= 0` test
  // would let it through.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(UIImage::make(row.pixels, row.scale));
  }
}

TEST(UIImage, PngRepresentationDecodesBackToTheSamePixels) {
  struct Case {
    const char* name;  // the image
    Pixels pixels;     // its pixels
  } kCases[] = {
      {"artwork", uikit::generateArtworkPixels("Giant Steps|John Coltrane", 180, 180)},
      {"noise with alpha", paint(31, 29, noise)},
      {"1x1", paint(1, 1, noise)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Made at scale 2 so that the scale of 1 read back below shows that the PNG does not carry it.
    Ref<UIImage> img = UIImage::make(row.pixels, 2.0);
    Ref<NSData> png = UIImagePNGRepresentation(img);
    ASSERT_TRUE(png);
    // The bytes are a real PNG...
    ASSERT_GE(png->length(), 8u);
    // A PNG starts with an 8-byte signature whose second byte is the letter P; the length check
    // above keeps this index in range.
    EXPECT_EQ(png->data()[1], 'P');
    // Decoding the bytes directly first separates a fault in the encoding from one in
    // `imageWithData:`.
    std::optional<Pixels> decoded = uikit::decodePNG(png->span());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == row.pixels);
    // ...and imageWithData: reads them back as an image of scale 1.
    Ref<UIImage> back = imageWithData(png);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->pixels() == row.pixels);
    EXPECT_DOUBLE_EQ(back->scale(), 1.0);
  }
}

TEST(UIImage, ImageWithDataScaleKeepsTheScale) {
  // The source has scale 1, so the 15x10 points expected below can only come from the scale of 2
  // in the message.
  Ref<UIImage> img = UIImage::make(paint(30, 20, noise), 1.0);
  Ref<NSData> png = UIImagePNGRepresentation(img);
  Ref<UIImage> back = msgSend<Ref<UIImage>>(imageClass(), "imageWithData:scale:"_sel, png, 2.0);
  ASSERT_TRUE(back);
  EXPECT_EQ(msgSend<CGSize>(back, "size"_sel), CGSizeMake(15, 10));
  EXPECT_TRUE(back->pixels() == img->pixels());
}

TEST(UIImage, PngRepresentationOfNothingOrANonImageIsNil) {
  EXPECT_FALSE(UIImagePNGRepresentation(nil));
  // A real object of an unrelated class, as opposed to nil.
  Ref<> notAnImage = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  EXPECT_FALSE(UIImagePNGRepresentation(notAnImage));
  EXPECT_FALSE(UIImagePNGRepresentation(NSString::make("a picture")));
}

TEST(UIImage, ImageWithDataIsNilForAnythingButAValidPng) {
  std::vector<uint8_t> good = uikit::encodePNG(paint(12, 12, noise));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> damaged = good;
  // The signature takes 8 bytes and the IHDR chunk 25, so offset 40 is the last letter of the next
  // chunk's type. The chunk's checksum covers its type, so it no longer matches either.
  damaged[40] ^= 0xff;
  const std::string text = "GIF89a, or rather not";
  struct Case {
    const char* name;  // the argument
    // Untyped, because the rows hold nil, data and a string.
    Ref<> data;        // what imageWithData: is given
  } kCases[] = {
      {"nil", nil},
      {"empty data", NSData::make(std::vector<uint8_t>{})},
      {"garbage", NSData::make(text.data(), text.size())},
      {"truncated PNG", NSData::make(truncated)},
      {"damaged PNG", NSData::make(damaged)},
      {"a string, not data", NSString::make("\x89PNG")},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(imageWithData(row.data));
  }
  // The same bytes undamaged do give an image.
  EXPECT_TRUE(imageWithData(NSData::make(good)));
}

// A host's placeholder maker.
Ref<UIImage> placeholder(Class, SEL, long) {
  // The argument is ignored, so the picture is 4x4 whatever size is asked for.
  return UIImage::make(Pixels(4, 4), 1.0);
}

TEST(UIImage, HostsMayAddClassMethodsToUIImage) {
  // Class methods live on the metaclass, which is what `object_getClass` returns for a class. The
  // encoding `@@:q` describes `placeholder`: an object returned, then receiver, selector and one
  // 64-bit integer.
  ASSERT_TRUE(addMethod<&placeholder>(object_getClass(reinterpret_cast<id>(imageClass())),
                                      sel_registerName("testPlaceholderWithSize:"), "@@:q"));
  // The argument is written `0L` because the implementation takes a `long`; a message send has to
  // pass the type that the method expects.
  Ref<UIImage> img =
      msgSend<Ref<UIImage>>(imageClass(), sel_registerName("testPlaceholderWithSize:"), 0L);
  ASSERT_TRUE(img);
  EXPECT_EQ(msgSend<CGSize>(img, "size"_sel), CGSizeMake(4, 4));
}

}  // namespace
