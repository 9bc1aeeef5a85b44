// NSNotification: a name, the object that posted it, and an optional user info.
//
//   Ref<NSNotification> n = NSNotification::make("songChanged"_ns, player, nil);
//   Ref<> info = msgSend<Ref<>>(n, "userInfo"_sel);
//
// Messages: notificationWithName:object: and notificationWithName:object:userInfo:
// (class), initWithName:object:userInfo:, name, object, userInfo, description.
// Immutable: any thread may read one.
#pragma once

#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"

struct NSNotification : objc_object {
  Ref<NSString> name;  // a copy of the name given
  Ref<> object;        // the sender, or nil
  Ref<> userInfo;      // an NSDictionary, or nil

  static Class cls();
  static Ref<NSNotification> make(id name, id object, id userInfo);
};
