// CoreFoundation's Darwin notify center: Darwin notifications (the names of
// notify.h, one namespace for both) delivered to C callbacks.
//
//   static void changed(CFNotificationCenterRef, void* observer, CFStringRef name,
//                       const void* object, CFDictionaryRef userInfo) { ... }
//   CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), self, changed,
//                                   CFSTR("se.example.changed"), nullptr,
//                                   CFNotificationSuspensionBehaviorDeliverImmediately);
//
// The CF types are toll-free bridged to Foundation's: a CFStringRef is a
// `const NSString*` and a CFDictionaryRef a `const NSDictionary*`, so an
// NSString (or a Ref<NSString>) can be passed where a CFStringRef is asked
// for. The center never retains or reads the observer pointer: it is handed
// back to the callback and is the key for removal.
//
// Threading: callbacks run on the main queue, so only while the main loop
// runs (dispatch.h). Object, user info and suspension behaviour are ignored;
// a callback gets a null object and a null user info.
#pragma once

#include <cstdint>

#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"

struct __CFNotificationCenter;
using CFNotificationCenterRef = __CFNotificationCenter*;
using CFStringRef = const NSString*;
using CFDictionaryRef = const NSDictionary*;
using Boolean = unsigned char;
using CFIndex = long;

using CFNotificationCallback = void (*)(CFNotificationCenterRef center, void* observer,
                                        CFStringRef name, const void* object,
                                        CFDictionaryRef userInfo);

enum CFNotificationSuspensionBehavior : CFIndex {
  CFNotificationSuspensionBehaviorDrop = 1,
  CFNotificationSuspensionBehaviorCoalesce = 2,
  CFNotificationSuspensionBehaviorHold = 3,
  CFNotificationSuspensionBehaviorDeliverImmediately = 4,
};

// A constant string, made once per literal: CFSTR("name").
#define CFSTR(text) (static_cast<CFStringRef>(text##_ns))

// The process's Darwin center; the same value on every call.
CFNotificationCenterRef CFNotificationCenterGetDarwinNotifyCenter();

// Calls callBack on the main queue for notifications of name: at most one
// call waits at a time, and notifications that arrive while it waits are
// folded into it (one that arrives while it runs gets a call of its own). A null
// name (which only other centers accept) or a null callback adds nothing.
// Adding the same observer, callback and name twice makes two entries.
void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callBack, CFStringRef name,
                                     const void* object,
                                     CFNotificationSuspensionBehavior suspensionBehavior);

// Removes every entry of observer for name (every name when name is null).
// A null observer removes nothing. Once it returns, the removed callbacks
// do not run again.
void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        CFStringRef name, const void* object);
void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer);

// Posts name as a Darwin notification (as notify_post does). Object, user
// info and deliverImmediately are ignored; a null name posts nothing.
void CFNotificationCenterPostNotification(CFNotificationCenterRef center, CFStringRef name,
                                          const void* object, CFDictionaryRef userInfo,
                                          Boolean deliverImmediately);
