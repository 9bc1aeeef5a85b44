#include "adapters/framework/step.h"

#include <cstdio>
#include <string>

#include "objc/message.h"

#include "substrate/substrate.h"

namespace adapters {

namespace {

void installProperty(Class cls, const Step& s) {
  // Property encodings are made from the type code: "%s@:" and "v@:%s".
  const std::string getterTypes = std::string(s.types) + "@:";
  const std::string setterTypes = std::string("v@:") + s.types;
  class_addMethod(cls, sel_registerName(s.selector), s.imp, getterTypes.c_str());
  class_addMethod(cls, sel_registerName(s.setter), s.setterImp, setterTypes.c_str());
}

void installHook(Class cls, const Step& s) {
  SEL sel = sel_registerName(s.selector);
  // A method whose types differ from the hook's would have its arguments
  // read as the wrong types: such a method is left alone.
  Method m = class_getInstanceMethod(cls, sel);
  if (m && !objc::encodingsMatch(method_getTypeEncoding(m), s.types)) {
#ifndef NDEBUG
    std::fprintf(stderr, "adapters: not hooking -[%s %s]: declared \"%s\", hook expects \"%s\"\n",
                 s.className, s.selector, method_getTypeEncoding(m), s.types);
#endif
    return;
  }
  MSHookMessageEx(cls, sel, s.imp, s.previous);
}

}  // namespace

void install(std::initializer_list<Step> steps) {
  for (const Step& s : steps) {
    // A class the app lacks gives nil: the hooking facility and the runtime
    // then change nothing, and the adapter stays without effect.
    Class cls = objc_getClass(s.className);
    switch (s.kind) {
      case Step::Kind::kHook:
        installHook(cls, s);
        break;
      case Step::Kind::kMethod:
        class_addMethod(cls, sel_registerName(s.selector), s.imp, s.types);
        break;
      case Step::Kind::kProperty:
        installProperty(cls, s);
        break;
    }
  }
}

}  // namespace adapters
