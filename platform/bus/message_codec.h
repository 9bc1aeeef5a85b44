// Bus messages as D-Bus signals, both ways. Every process speaks this
// mapping, so other D-Bus clients (dbus-send, dbus-monitor) are peers:
//
//   distributed: /platform/notifications platform.DistributedNotification.Posted
//                "ssa{sv}": name, object ("" for nil), user info
//   Darwin:      /platform/notifications platform.DarwinNotification.Posted "s": name
//
// User-info values map one to one: string s, boolean b, integer x, real d,
// data ay, date (d) (seconds since 2001-01-01), array av, dictionary a{sv}.
//
// decodeMessage() trusts nothing: a signal of another interface, signature
// or value type, or nested deeper than kMaxDepth, gives nullopt. Pure
// functions; safe from any thread for distinct messages.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>
#include <string>
#include <string_view>

#include "bus/message_check.h"
#include "bus/sd_bus_ptr.h"
#include "bus/transport.h"
#include "error/result.h"

namespace bus {

inline constexpr const char* kObjectPath = "/platform/notifications";
inline constexpr const char* kDistributedInterface = "platform.DistributedNotification";
inline constexpr const char* kDarwinInterface = "platform.DarwinNotification";
inline constexpr const char* kMember = "Posted";
inline constexpr const char* kDistributedSignature = "ssa{sv}";
inline constexpr const char* kDarwinSignature = "s";

const char* interfaceFor(Kind kind);

// The match rule for observers of one name, or of every name of the kind.
std::string matchRule(Kind kind, const std::optional<std::string>& name);

// Appends a string to m, as sd_bus_message_append_basic(m, 's', ...) does,
// without the NUL-terminated copy that needs and with a quicker UTF-8
// check; -EINVAL, as there, for a string that holds a NUL byte or is not
// UTF-8 (the daemon would drop a connection that sent one).
int appendString(sd_bus_message* m, std::string_view s);

// Builds the signal for message; the error, as checkCarriable() gives it,
// when the message cannot travel.
platform::Result<MessagePtr> encodeMessage(sd_bus* bus, const Message& message);
// The same for a message that checkCarriable() has passed already; the
// error of the encoding (EINVAL for a string the bus cannot carry).
platform::Result<MessagePtr> encodeCheckedMessage(sd_bus* bus, const Message& message);

// The message a received signal carries, or nullopt if it is not one of
// ours or does not decode. Reads m from its start.
std::optional<Message> decodeMessage(sd_bus_message* m);
// The same, but a distributed notification's user info is left unread in m
// (message.received), for bus::readUserInfo() (bus/user_info_reader.h); m
// must outlive the message's delivery.
std::optional<Message> decodeMessageDeferred(sd_bus_message* m);

}  // namespace bus
