// The user info of a received distributed notification as Foundation
// objects, read straight from the signal it came in when it is still there,
// or built from the message's dictionary.
//
//   Ref<NSDictionary> info = notifications::userInfoObjects(message);
//   if (!info) ...   // the signal's user info does not decode: drop the message
#pragma once

#include "bus/transport.h"
#include "foundation/NSDictionary.h"

namespace notifications {

// An immutable dictionary of immutable objects; nil when the user info left
// in the received signal is malformed. On the delivery thread only.
Ref<NSDictionary> userInfoObjects(const bus::Message& message);

}  // namespace notifications
