// The Musi app's delegate and the view controllers between it and the
// playback session: window, root, main and now-playing controllers.
#include "hosts/musi/classes.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace musi {
namespace {

// Each link of the chain holds the next one.
struct Link : objc_object {
  Ref<> next;
};

Ref<> nextLink(Link* self, SEL) {
  return self->next;
}

// The chain from the app delegate: class and the selector that leads on.
struct Hop {
  const char* className;
  const char* selector;
};
constexpr Hop kChain[] = {
    {"MusiAppDelegate", "window"},
    {"MusiWindow", "rootViewController"},
    {"MusiRootViewController", "mainViewController"},
    {"MusiMainViewController", "nowPlayingViewController"},
    {"MusiNowPlayingViewController", "session"},
};

}  // namespace

Class appDelegateClass() {
  return objc::namedClass<"MusiAppDelegate">();
}

void registerAppDelegateClasses() {
  for (const Hop& hop : kChain) {
    ClassBuilder(hop.className, "NSObject")
        .storage<Link>()
        .method<&nextLink>(hop.selector, "@@:")
        .build();
  }
}

Ref<> makeAppDelegate(id session) {
  Ref<> next(session);
  for (size_t i = std::size(kChain); i-- > 0;) {
    Ref<Link> link = ref_cast<Link>(class_createInstance(objc_getClass(kChain[i].className), 0));
    link->next = next;
    next = link;
  }
  return next;
}

}  // namespace musi
