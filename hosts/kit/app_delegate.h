// The delegate a simulated app gives the shared UIApplication. The app's
// driver holds it, installs it at the app's start, and takes it back when the
// driver goes, unless another app's delegate has taken its place meanwhile
// (so that one process can run one app after another).
//
//   hosts::AppDelegate delegate_{makeAppDelegate(session_)};
//   delegate_.install();          // [UIApplication sharedApplication].delegate = it
#pragma once

#include "objc/message.h"
#include "objc/objc.h"
#include "uikit/UIApplication.h"

namespace hosts {

class AppDelegate {
 public:
  explicit AppDelegate(Ref<> delegate) : delegate_(std::move(delegate)) {}
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;
  ~AppDelegate() {
    if (UIApplication::shared()->delegate().get() == delegate_.get())
      UIApplication::shared()->setDelegate(nil);
  }

  // Makes it the shared application's delegate, through setDelegate: (so
  // that a hook on it runs).
  void install() const {
    msgSend<void>(UIApplication::shared(), "setDelegate:"_sel, delegate_.get());
  }
  id get() const { return delegate_; }

 private:
  Ref<> delegate_;
};

}  // namespace hosts
