// The per-app gate: is this the app an adapter is for, and is it switched on?
#include "client/client_internal.h"
#include "foundation/Foundation.h"

namespace client {

Ref<NSString> hostBundleIdentifier() {
  Ref<> bundle = msgSend<Ref<>>(objc_getClass("NSBundle"), "mainBundle"_sel);
  return msgSend<Ref<NSString>>(bundle, "bundleIdentifier"_sel);
}

Ref<NSString> preferencesPath() {
  return NSStringWithFormat("/var/mobile/Library/Preferences/%@.plist", programIdentifier());
}

BOOL isClientEnabled(NSString* name, NSString* host) {
  // Exact and case-sensitive; a nil name or host never matches. The file is
  // read only for the app that matches.
  if (!msgSend<BOOL>(name, "isEqualToString:"_sel, host)) return NO;
  Ref<> preferences =
      msgSend<Ref<>>(NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel, preferencesPath());
  Ref<> value = msgSend<Ref<>>(preferences, "objectForKey:"_sel, host);
  if (!value) return YES;
  // Any value that answers boolValue (a boolean number, a string) counts;
  // one that does not (data, a date, a container) cannot say NO.
  if (!msgSend<BOOL>(value, "respondsToSelector:"_sel, "boolValue"_sel)) return YES;
  return msgSend<BOOL>(value, "boolValue"_sel);
}

}  // namespace client

extern "C" BOOL shouldInitClient(NSString* bundleIdentifier) {
  return client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    return client::isClientEnabled(bundleIdentifier, host);
  });
}
