// UIScreen: the device's main screen and its scale (pixels per point).
//
//   Ref<> screen = msgSend<Ref<>>(objc_getClass("UIScreen"), "mainScreen"_sel);
//   double s = msgSend<double>(screen, "scale"_sel);          // 2.0 until set
//   UIScreen::main()->setScale(3.0);                         // the host, at launch
//
// Messages: class method mainScreen ("@@:", always the same object); instance
// methods scale ("d@:") and setScale: ("v@:d", for hosts; a scale that is not
// a positive number is ignored).
//
// Threading: any thread may read or set the scale.
#pragma once

#include <atomic>

#include "objc/message.h"

struct UIScreen : objc_object {
  // The scale of a screen whose host set none: that of most phones.
  static constexpr double kDefaultScale = 2.0;
  std::atomic<double> screenScale{kDefaultScale};  // pixels per point

  static Class cls();
  // The main screen (made on first use, never freed).
  static UIScreen* main();
  double scale() const { return screenScale.load(std::memory_order_relaxed); }
  // Ignored unless the scale is a positive, finite number.
  void setScale(double scale);
};
