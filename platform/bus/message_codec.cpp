/*
 * Turns messages into D-Bus signals and back. Encoding appends the name and, for a distributed
 * notification, the object and the user info, whose values are written by appendVariant() and
 * appendDict() calling each other. Decoding checks interface and signature before it reads any
 * argument. The deferred form stops at the user info and leaves it in the signal; decodeMessage()
 * builds on it and reads the rest at once. sd-bus reports failures as negative numbers, which are
 * passed up unchanged until encodeCheckedMessage() makes an Error of them.
 */
#include "bus/message_codec.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "bus/received_signal.h"
#include "bus/user_info_reader.h"
#include "bus/user_info_source.h"

namespace bus {
namespace {

// Declared ahead because a dictionary's values are variants and a variant may hold a dictionary.
int appendDict(sd_bus_message* m, const plist::Dict& dict);

// Appends one value as a variant. The message was checked first, so only
// sd-bus itself can fail here.
int appendVariant(sd_bus_message* m, const plist::Value& value) {
  // Each branch opens the variant with the signature of its content and writes that content; the
  // shared return at the end closes the variant. On a failure the containers stay open, and the
  // half-built message is of no further use.
  return std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        int r;
        if constexpr (std::is_same_v<T, std::string>) {
          if ((r = sd_bus_message_open_container(m, 'v', "s")) < 0) return r;
          if ((r = appendString(m, v)) < 0) return r;
        } else if constexpr (std::is_same_v<T, bool>) {
          // sd-bus reads a 'b' through a pointer to int, so the address of a C++ bool would not
          // do.
          int b = v ? 1 : 0;
          if ((r = sd_bus_message_open_container(m, 'v', "b")) < 0) return r;
          if ((r = sd_bus_message_append_basic(m, 'b', &b)) < 0) return r;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          if ((r = sd_bus_message_open_container(m, 'v', "x")) < 0) return r;
          if ((r = sd_bus_message_append_basic(m, 'x', &v)) < 0) return r;
        } else if constexpr (std::is_same_v<T, double>) {
          if ((r = sd_bus_message_open_container(m, 'v', "d")) < 0) return r;
          if ((r = sd_bus_message_append_basic(m, 'd', &v)) < 0) return r;
        } else if constexpr (std::is_same_v<T, plist::Data>) {
          if ((r = sd_bus_message_open_container(m, 'v', "ay")) < 0) return r;
          if ((r = sd_bus_message_append_array(m, 'y', v.data(), v.size())) < 0) return r;
        } else if constexpr (std::is_same_v<T, plist::Date>) {
          if ((r = sd_bus_message_open_container(m, 'v', "(d)")) < 0) return r;
          // A date is a struct inside the variant, so two containers are open here: this one is
          // closed in the branch, the variant after it.
          if ((r = sd_bus_message_open_container(m, 'r', "d")) < 0) return r;
          if ((r = sd_bus_message_append_basic(m, 'd', &v.seconds)) < 0) return r;
          if ((r = sd_bus_message_close_container(m)) < 0) return r;
        } else if constexpr (std::is_same_v<T, plist::Array>) {
          if ((r = sd_bus_message_open_container(m, 'v', "av")) < 0) return r;
          if ((r = sd_bus_message_open_container(m, 'a', "v")) < 0) return r;
          // Every item gets its own variant, so an array may mix types. An empty array still
          // writes its container.
          for (const auto& item : v) {
            if ((r = appendVariant(m, item)) < 0) return r;
          }
          if ((r = sd_bus_message_close_container(m)) < 0) return r;
        } else {
          // A type newly added to the value's variant stops the build here instead of being
          // encoded as a dictionary.
          static_assert(std::is_same_v<T, plist::Dict>);
          if ((r = sd_bus_message_open_container(m, 'v', "a{sv}")) < 0) return r;
          if ((r = appendDict(m, v)) < 0) return r;
        }
        return sd_bus_message_close_container(m);
      },
      value.v);
}

// Appends a dictionary as a{sv}.
int appendDict(sd_bus_message* m, const plist::Dict& dict) {
  int r;
  if ((r = sd_bus_message_open_container(m, 'a', "{sv}")) < 0) return r;
  for (const auto& [key, value] : dict) {
    // Each entry is a container of its own, holding exactly one key and one variant, and must be
    // closed before the next opens.
    if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
    if ((r = appendString(m, key)) < 0) return r;
    if ((r = appendVariant(m, value)) < 0) return r;
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

// --- decoding ---

std::optional<std::string> readString(sd_bus_message* m) {
  const char* s = nullptr;
  // Zero means nothing is left to read at this position, so it counts as a failure like a negative
  // result. The text belongs to the message, hence the copy.
  if (sd_bus_message_read_basic(m, 's', &s) <= 0 || !s) return std::nullopt;
  return std::string(s);
}

}  // namespace

int appendString(sd_bus_message* m, std::string_view s) {
  if (!isBusString(s)) return -EINVAL;
  char* space = nullptr;
  // Reserves room inside the message for s.size() bytes, so a string_view that is not
  // NUL-terminated can be copied straight in.
  int r = sd_bus_message_append_string_space(m, s.size(), &space);
  if (r < 0) return r;
  std::memcpy(space, s.data(), s.size());
  return 0;
}

const char* interfaceFor(Kind kind) {
  return kind == Kind::Darwin ? kDarwinInterface : kDistributedInterface;
}

std::string matchRule(Kind kind, const std::optional<std::string>& name) {
  std::string rule = "type='signal',interface='";
  rule += interfaceFor(kind);
  rule += "',member='";
  rule += kMember;
  rule += '\'';
  if (name) {
    // Inside a quoted value only the quote itself needs care: close the
    // quotes, add an escaped quote, reopen them.
    rule.reserve(rule.size() + name->size() + 8);
    // arg0 is the signal's first argument, the name, so the bus filters by it. Without a name this
    // part is left out and the rule matches every name of the kind. The 7 characters here and the
    // closing quote are the 8 reserved above.
    rule += ",arg0='";
    std::string_view rest = *name;
    // For the name a'b the first pass adds a and then '\'' and leaves b, which is added after the
    // loop: arg0='a'\''b'.
    for (size_t quote; (quote = rest.find('\'')) != std::string_view::npos;) {
      rule += rest.substr(0, quote);
      rule += "'\\''";
      rest.remove_prefix(quote + 1);
    }
    rule += rest;
    rule += '\'';
  }
  return rule;
}

platform::Result<MessagePtr> encodeMessage(sd_bus* bus, const Message& message) {
  if (platform::Result<void> carriable = checkCarriable(message); !carriable) {
    return carriable.error();
  }
  return encodeCheckedMessage(bus, message);
}

// Nesting depth and total size are not looked at again here; strings are, by appendString().
platform::Result<MessagePtr> encodeCheckedMessage(sd_bus* bus, const Message& message) {
  sd_bus_message* made = nullptr;
  int r = sd_bus_message_new_signal(bus, &made, kObjectPath, interfaceFor(message.kind), kMember);
  if (r < 0) return platform::Error::fromErrno(r, "cannot make a signal");
  // Owned from here on, so the error returns below release the message.
  MessagePtr m(made);
  r = appendString(m.get(), message.name);
  if (r >= 0 && message.kind == Kind::Distributed) {
    r = appendString(m.get(), message.object);
    if (r >= 0) {
      // A source writes its own user info into the signal; otherwise the dictionary is encoded. A
      // Darwin signal ends after its name.
      r = message.userInfoSource ? message.userInfoSource->appendTo(m.get())
                                 : appendDict(m.get(), message.userInfo);
    }
  }
  if (r < 0) return platform::Error::fromErrno(r, "cannot encode");
  return m;
}

std::optional<Message> decodeMessageDeferred(sd_bus_message* m) {
  Message out;
  const char* signature;
  if (sd_bus_message_is_signal(m, kDistributedInterface, kMember) > 0) {
    out.kind = Kind::Distributed;
    signature = kDistributedSignature;
  } else if (sd_bus_message_is_signal(m, kDarwinInterface, kMember) > 0) {
    out.kind = Kind::Darwin;
    signature = kDarwinSignature;
  } else {
    return std::nullopt;
  }
  // The complete signature is compared first, so the reads below meet the types they expect.
  const char* actual = sd_bus_message_get_signature(m, 1);
  if (!actual || strcmp(actual, signature) != 0) return std::nullopt;
  // Back to the first argument, in case something has read from the message already.
  if (sd_bus_message_rewind(m, 1) < 0) return std::nullopt;
  auto name = readString(m);
  if (!name) return std::nullopt;
  out.name = std::move(*name);
  if (out.kind == Kind::Distributed) {
    auto object = readString(m);
    if (!object) return std::nullopt;
    out.object = std::move(*object);
    // Made only after name and object are read, because it records that the read position is at
    // the user info.
    out.received = ReceivedSignal::make(m, true);
    return out;
  }
  if (sd_bus_message_at_end(m, 1) <= 0) return std::nullopt;
  return out;
}

std::optional<Message> decodeMessage(sd_bus_message* m) {
  std::optional<Message> out = decodeMessageDeferred(m);
  if (out && out->received) {
    if (!readUserInfo(out->received, out->userInfo)) return std::nullopt;
    // The dictionary now holds the user info, so the result no longer refers to m.
    out->received = Received();
  }
  return out;
}

}  // namespace bus
