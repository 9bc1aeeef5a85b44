// The UIScreen class.
#include "uikit/UIScreen.h"

#include <cmath>

#include "load_order.h"
#include "objc/class_builder.h"

namespace {

// Publishes one screen object to the runtime and keeps its scale. The class is registered at load
// time, while main() creates the instance on first request. The scale is an atomic, so reading or
// setting it takes no lock.
Ref<> mainScreen(Class, SEL) {
  return reinterpret_cast<id>(UIScreen::main());
}
double scaleOf(UIScreen* self, SEL) {
  return self->scale();
}
void setScaleOf(UIScreen* self, SEL, double scale) {
  self->setScale(scale);
}

Class registerClass() {
  if (Class existing = objc_getClass("UIScreen")) return existing;
  return ClassBuilder("UIScreen", "NSObject")
      .storage<UIScreen>()
      .classMethod<&mainScreen>("mainScreen", "@@:")
      .method<&scaleOf>("scale", "d@:")
      .method<&setScaleOf>("setScale:", "v@:d")
      .build();
}

__attribute__((constructor(PLATFORM_LOAD_UIKIT))) void load() {
  UIScreen::cls();
}

}  // namespace

Class UIScreen::cls() {
  static Class cls = registerClass();
  return cls;
}

UIScreen* UIScreen::main() {
  static UIScreen* const screen = [] {
    Ref<> obj = class_createInstance(cls(), 0);
    objc_makeImmortal(obj);
    return reinterpret_cast<UIScreen*>(obj.detach());
  }();
  return screen;
}

void UIScreen::setScale(double scale) {
  // NaN fails the comparison and infinity fails isfinite(), leaving the previous scale in place.
  // Relaxed order is enough because the store publishes no other data.
  if (scale > 0 && std::isfinite(scale)) screenScale.store(scale, std::memory_order_relaxed);
}
