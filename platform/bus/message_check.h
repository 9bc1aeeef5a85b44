// What the bus can carry. D-Bus strings are UTF-8 without NUL bytes, and the
// bus daemon disconnects a sender whose message nests containers (arrays,
// structs, variants) more than 64 deep or is too large, so such messages are
// refused before anything is sent; both transports refuse the same ones.
//
//   if (auto carriable = bus::checkCarriable(message); !carriable) {
//     report(carriable.error().reason);
//     return;
//   }
//
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/transport.h"
#include "error/result.h"

namespace bus {

// The deepest container nesting a message may have, counted as the bus
// daemon counts it: the user info is an array of dictionary entries holding
// variants (3 levels); each array value adds 2 (array, variant), each
// dictionary 3 (array, entry, variant), each date 2 (variant, struct).
inline constexpr int kMaxDepth = 64;

// The largest message that may be sent, counted as its encoded size (an
// estimate from above). D-Bus caps any one array, a user info included, at
// 64 MiB and a message at 128 MiB, and a daemon closes the connection of a
// client that sends more; the limit keeps well inside both.
inline constexpr uint64_t kMaxMessageBytes = uint64_t{32} << 20;

// An upper bound on what one value adds to the encoded message beside its
// own bytes: a length, a variant's signature, alignment.
inline constexpr uint64_t kValueOverhead = 24;
// The reasons checkCarriable() gives for a user info nested too deeply or too large.
inline constexpr const char* kTooDeep = "the user info is nested too deeply for the bus";
inline constexpr const char* kTooLarge = "the message is too large for the bus";

// Whether the message can travel; when not, the error says why (EMSGSIZE for
// a message too large, EINVAL otherwise). A message whose user info comes
// from a UserInfoSource is refused: its maker checks it.
platform::Result<void> checkCarriable(const Message& message);
// What checkCarriable() says of the message's name, object and size, for a
// user info that was checked on its own (as checkCarriable() checks it) and
// adds userInfoBytes to the encoded message, counted as checkCarriable()
// counts them.
platform::Result<void> checkCarriableBeside(const Message& message, uint64_t userInfoBytes);
// The error of a message refused for `reason`, one of the reasons above.
platform::Error refusedFor(std::string reason);

// Whether s is UTF-8 without NUL bytes.
bool isBusString(std::string_view s);

}  // namespace bus
