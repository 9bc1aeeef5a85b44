// UIApplication: the one application object of the process, and its delegate.
//
//   Ref<> app = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
//   msgSend<void>(app, "setDelegate:"_sel, myDelegate);      // the host, at launch
//   Ref<> d = msgSend<Ref<>>(app, "delegate"_sel);
//
// Messages: class method sharedApplication ("@@:", always the same object);
// instance methods delegate ("@@:") and setDelegate: ("v@:@"). The application
// keeps its delegate alive: an app's delegate lives as long as the app.
//
// Hosts add their own methods to UIApplication (or to their delegate's class)
// as the real apps do.
//
// Threading: any thread may read or set the delegate.
#pragma once

#include <mutex>

#include "objc/message.h"

struct UIApplication : objc_object {
  mutable std::mutex lock;  // guards delegateObject
  Ref<> delegateObject;     // the app's delegate, owned; nil until the host sets one

  static Class cls();
  // The shared application (made on first use, never freed).
  static UIApplication* shared();
  Ref<> delegate() const;
  void setDelegate(id delegate);
};
