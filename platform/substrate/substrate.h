// The hooking facility: replaces an instance method of a class and hands
// back the implementation it replaced, which the hook calls through.
//
//   static IMP orig = nullptr;
//   static void hooked(id self, SEL cmd, long long i) {
//     objc::callImp<void>(orig, self, cmd, i);   // the app's own work
//     ...                                        // then ours
//   }
//   MSHookMessageEx(cls, "setIndex:"_sel, objc::imp<&hooked>(), &orig);
//
// - The class defines the method itself: the replacement becomes its
//   implementation and the previous one is stored in *result.
// - Only a superclass defines it: an override is added to this class (the
//   superclass is untouched) and the superclass's implementation is stored.
// - A nil class, or a selector that the class does not answer: nothing
//   changes and *result is left as it was, so a hook whose slot stayed null
//   knows there is nothing to call.
// For class methods pass the metaclass. Safe to call from any thread.
#pragma once

#include "objc/objc.h"

void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* result);
