// UIImage: an immutable picture of RGBA pixels with a scale, and its PNG form.
//
//   Ref<UIImage> img = UIImage::make(std::move(pixels), 2.0);    // 180x180 px = 90x90 pt
//   CGSize pt = msgSend<CGSize>(img, "size"_sel);                 // {90, 90}
//   Ref<NSData> png = UIImagePNGRepresentation(img);              // real PNG bytes
//   Ref<UIImage> back = msgSend<Ref<UIImage>>(objc_getClass("UIImage"),
//                                             "imageWithData:"_sel, png);
//   back->pixels() == img->pixels();                              // true
//
// Messages: class methods imageWithData: and imageWithData:scale: (nil for nil
// data or data that is not a valid PNG); instance methods size ({CGSize=dd},
// in points: pixels divided by the scale) and scale ("d@:").
//
// Hosts may add their own class methods to UIImage (a placeholder maker, say):
// it is an ordinary runtime class.
//
// Threading: images never change after they are made, so any thread may use one.
#pragma once

#include "objc/message.h"
#include "uikit/pixels.h"

struct NSData;

struct UIImage : objc_object {
  uikit::Pixels bitmap;   // the picture, width x height pixels
  double imageScale = 1;  // pixels per point

  static Class cls();
  // An image of these pixels; nil when there are none or the scale is not
  // a positive number.
  static Ref<UIImage> make(uikit::Pixels pixels, double scale = 1.0);
  // The image of a PNG, or nil when the bytes are not a valid PNG.
  static Ref<UIImage> fromPNG(const uint8_t* bytes, size_t length, double scale = 1.0);

  const uikit::Pixels& pixels() const { return bitmap; }
  uint32_t pixelWidth() const { return bitmap.width; }
  uint32_t pixelHeight() const { return bitmap.height; }
  double scale() const { return imageScale; }
  CGSize size() const { return CGSize{bitmap.width / imageScale, bitmap.height / imageScale}; }
};

// The PNG bytes of an image; nil for nil or for an object that is not a UIImage.
Ref<NSData> UIImagePNGRepresentation(id image);
