// NSBundle: the running program's main bundle. A host process names its
// bundle identifier before the injected libraries load; it is read afresh
// on every bundleIdentifier message.
//
//   NSBundleSetMainBundleIdentifier("com.anghami.anghami");   // the host, at start
//   Ref<NSBundle> main = msgSend<Ref<NSBundle>>(NSBundle::cls(), "mainBundle"_sel);
//   Ref<NSString> bid = msgSend<Ref<NSString>>(main, "bundleIdentifier"_sel);
//
// Messages: mainBundle (one shared object), bundleIdentifier (nil until set),
// infoDictionary ({CFBundleIdentifier = ...}, empty until set),
// objectForInfoDictionaryKey:.
//
// Threading: the identifier may be set and read from any thread.
#pragma once

#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "objc/message.h"

struct NSBundle : objc_object {
  static Class cls();
  static NSBundle* main();
};

// Sets (or, with nullptr, clears) the main bundle's identifier.
void NSBundleSetMainBundleIdentifier(const char* identifier);
// The current identifier, or nil.
Ref<NSString> NSBundleMainBundleIdentifier();
