// NSBundle: the main bundle and its identifier.
#include "foundation/NSBundle.h"

#include <mutex>

#include "foundation/NSDictionary.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// The identifier, never destroyed: threads that still run while the
// process exits (a download finishing, a send) may read it after static
// destructors have begun.
struct Identifier {
  std::mutex lock;
  Ref<NSString> value;  // guarded by lock
};
Identifier& mainIdentifier() {
  // C++ runs this initialiser once even when several threads arrive together, so they all share
  // the same lock.
  static Identifier* const shared = new Identifier();
  return *shared;
}

Ref<> mainBundle(Class, SEL) {
  return NSBundle::main();
}
Ref<> bundleIdentifier(NSBundle*, SEL) {
  return NSBundleMainBundleIdentifier();
}
Ref<> infoDictionary(NSBundle*, SEL) {
  // The identifier is read once into a local Ref, so the check and the dictionary agree even if
  // another thread clears it in between.
  Ref<NSString> bid = NSBundleMainBundleIdentifier();
  if (!bid) return NSDictionary::make();
  return NSDictionary::of({{"CFBundleIdentifier"_ns, bid}});
}
Ref<> objectForInfoDictionaryKey(NSBundle* self, SEL, id key) {
  // The selector argument is unused there, so nullptr will do. The result becomes an owning Ref
  // before info is released, so the object outlives the temporary dictionary.
  Ref<NSDictionary> info = ref_cast<NSDictionary>(infoDictionary(self, nullptr));
  return info->get(key);
}

}  // namespace

Class NSBundle::cls() {
  static Class c = foundation::classNamed("NSBundle");
  return c;
}

NSBundle* NSBundle::main() {
  static NSBundle* const b = [] {
    Ref<NSBundle> made = ref_cast<NSBundle>(class_createInstance(cls(), 0));
    objc_makeImmortal(made.get());
    // detach gives up the Ref's ownership without a release, which keeps the raw pointer valid
    // after the lambda returns.
    return made.detach();
  }();
  return b;
}

void NSBundleSetMainBundleIdentifier(const char* identifier) {
  Ref<NSString> next = identifier ? NSString::make(identifier) : Ref<NSString>();
  Identifier& shared = mainIdentifier();
  std::lock_guard<std::mutex> lock(shared.lock);
  // The old string moves into next, which was declared before the lock and so is destroyed after
  // it: the release runs with the mutex free.
  std::swap(shared.value, next);
}

Ref<NSString> NSBundleMainBundleIdentifier() {
  Identifier& shared = mainIdentifier();
  std::lock_guard<std::mutex> lock(shared.lock);
  // The copy is made while the lock is held, so the caller's reference survives a later change of
  // identifier.
  return shared.value;
}

void foundation::registerBundles() {
  ClassBuilder("NSBundle", "NSObject")
      .storage<NSBundle>()
      .classMethod<&mainBundle>("mainBundle", "@@:")
      .method<&bundleIdentifier>("bundleIdentifier", "@@:")
      .method<&infoDictionary>("infoDictionary", "@@:")
      .method<&objectForInfoDictionaryKey>("objectForInfoDictionaryKey:", "@@:@")
      .build();
}
