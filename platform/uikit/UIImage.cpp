// The UIImage class and UIImagePNGRepresentation.
#include "uikit/UIImage.h"

#include <cmath>

#include "foundation/NSData.h"
#include "load_order.h"
#include "objc/class_builder.h"
#include "uikit/png_codec.h"

namespace {

// Builds images from pixels and converts them to and from PNG. Both class messages go through
// fromPNG(), which decodes the bytes and hands the pixels to make(), where dimensions and scale
// are checked. A failed check on that path gives nil, so callers never receive a half-filled
// image.
CGSize sizeOf(UIImage* self, SEL) {
  return self->size();
}
double scaleOf(UIImage* self, SEL) {
  return self->scale();
}

Ref<UIImage> imageWithDataScale(Class, SEL, id data, double scale) {
  NSData* d = ns_cast<NSData>(data);
  if (!d) return nil;
  return UIImage::fromPNG(d->data(), d->length(), scale);
}
Ref<UIImage> imageWithData(Class cls, SEL sel, id data) {
  return imageWithDataScale(cls, sel, data, 1.0);
}

Class registerClass() {
  if (Class existing = objc_getClass("UIImage")) return existing;
  return ClassBuilder("UIImage", "NSObject")
      .storage<UIImage>()
      .classMethod<&imageWithData>("imageWithData:", "@@:@")
      .classMethod<&imageWithDataScale>("imageWithData:scale:", "@@:@d")
      .method<&sizeOf>("size", "{CGSize=dd}@:")
      .method<&scaleOf>("scale", "d@:")
      .build();
}

__attribute__((constructor(PLATFORM_LOAD_UIKIT))) void load() {
  UIImage::cls();
}

}  // namespace

Class UIImage::cls() {
  static Class cls = registerClass();
  return cls;
}

Ref<UIImage> UIImage::make(uikit::Pixels pixels, double scale) {
  // Widening to size_t first keeps the product out of 32-bit arithmetic, where 65536 x 65536 would
  // wrap to 0. A 180 x 180 picture must bring exactly 129600 bytes.
  if (pixels.width == 0 || pixels.height == 0 ||
      pixels.rgba.size() != size_t{pixels.width} * pixels.height * 4) {
    return nil;
  }
  // Written as !(scale > 0) so that NaN is refused along with zero and negatives; size() divides
  // by this value.
  if (!(scale > 0) || !std::isfinite(scale)) return nil;
  auto img = ref_cast<UIImage>(class_createInstance(cls(), 0));
  img->bitmap = std::move(pixels);
  img->imageScale = scale;
  return img;
}

Ref<UIImage> UIImage::fromPNG(const uint8_t* bytes, size_t length, double scale) {
  if (!bytes) return nil;
  std::optional<uikit::Pixels> pixels = uikit::decodePNG({bytes, length});
  if (!pixels) return nil;
  return make(std::move(*pixels), scale);
}

Ref<NSData> UIImagePNGRepresentation(id image) {
  // The class check has to come before the static_cast below, which verifies nothing at run time.
  if (!image || !foundation::isKindOf(image, UIImage::cls())) return nil;
  std::vector<uint8_t> png = uikit::encodePNG(static_cast<UIImage*>(image)->pixels());
  if (png.empty()) return nil;
  return NSData::make(std::move(png));
}
