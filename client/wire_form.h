// The form in which a message travels: the bus carries property lists whose
// strings are UTF-8 without NUL bytes, nested a bounded depth.
//
//   Ref<> carried = client::wireForm(message);   // message itself when it can travel as it is
//
// wireForm answers the value itself when it can travel unchanged, and
// otherwise a copy that can: in every string and dictionary key, each NUL
// byte and each ill-formed UTF-8 sequence becomes U+FFFD (the replacement
// character), so a title "a\0b" arrives as "a\uFFFDb"; values that are no
// property list (and dictionary entries whose key is not a string) are left
// out, as are containers nested more than kMaxNesting deep. nil when the
// value itself cannot travel. Nothing here raises.
#pragma once

#include "objc/objc.h"

namespace client {

// How deep containers may nest inside a message's argument; the bus refuses
// messages nested much deeper.
inline constexpr int kMaxNesting = 16;

Ref<> wireForm(id value);

}  // namespace client
