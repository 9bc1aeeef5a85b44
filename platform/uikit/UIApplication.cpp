// The UIApplication class.
#include "uikit/UIApplication.h"

#include "load_order.h"
#include "objc/class_builder.h"

namespace {

// Registers a runtime class at load time and serves its single instance. Messages arrive at the
// free functions, which forward to the C++ methods. Both delegate accessors take the instance's
// mutex, so threads may read and replace the delegate concurrently.
Ref<> sharedApplication(Class, SEL) {
  return reinterpret_cast<id>(UIApplication::shared());
}
Ref<> delegateOf(UIApplication* self, SEL) {
  return self->delegate();
}
void setDelegateOf(UIApplication* self, SEL, id delegate) {
  self->setDelegate(delegate);
}

Class registerClass() {
  if (Class existing = objc_getClass("UIApplication")) return existing;
  return ClassBuilder("UIApplication", "NSObject")
      .storage<UIApplication>()
      .classMethod<&sharedApplication>("sharedApplication", "@@:")
      .method<&delegateOf>("delegate", "@@:")
      .method<&setDelegateOf>("setDelegate:", "v@:@")
      .build();
}

__attribute__((constructor(PLATFORM_LOAD_UIKIT))) void load() {
  UIApplication::cls();
}

}  // namespace

Class UIApplication::cls() {
  static Class cls = registerClass();
  return cls;
}

UIApplication* UIApplication::shared() {
  static UIApplication* const app = [] {
    Ref<> obj = class_createInstance(cls(), 0);
    objc_makeImmortal(obj);
    return reinterpret_cast<UIApplication*>(obj.detach());
  }();
  return app;
}

Ref<> UIApplication::delegate() const {
  // The copy is made under the lock, so a concurrent setDelegate() cannot release the object
  // first.
  std::lock_guard<std::mutex> hold(lock);
  return delegateObject;
}

void UIApplication::setDelegate(id delegate) {
  // Declared before the inner block so that it outlives the guard: the mutex is not recursive, and
  // a dealloc calling delegate() under it would deadlock.
  Ref<> old;
  {
    std::lock_guard<std::mutex> hold(lock);
    old = std::exchange(delegateObject, Ref<>(delegate));
  }
  // `old` is released here, outside the lock: its dealloc may message the app.
}
