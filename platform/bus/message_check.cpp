#include "bus/message_check.h"

#include <cerrno>
#include <cstdint>
#include <type_traits>

#include "plist/utf8.h"

namespace bus {
namespace {

std::optional<std::string> checkDict(const plist::Dict& dict, int depth, uint64_t& size);

// value sits in a variant at depth (the variant counted). A container's
// levels count whether it holds anything or not, as its type does.
// `size` grows by the value's share of the encoded message.
std::optional<std::string> checkValue(const plist::Value& value, int depth, uint64_t& size) {
  size += kValueOverhead;
  if (const auto* s = value.get<std::string>()) {
    size += s->size();
    if (!isBusString(*s)) return "a string holds a NUL byte or is not UTF-8";
  } else if (const auto* data = value.get<plist::Data>()) {
    size += data->size();
  } else if (value.get<plist::Date>()) {
    if (depth + 1 > kMaxDepth) return kTooDeep;  // (d)
  } else if (const auto* a = value.get<plist::Array>()) {
    if (depth + 2 > kMaxDepth) return kTooDeep;  // av
    for (const auto& item : *a) {
      if (auto why = checkValue(item, depth + 2, size)) return why;
    }
  } else if (const auto* d = value.get<plist::Dict>()) {
    return checkDict(*d, depth, size);
  }
  if (size > kMaxMessageBytes) return kTooLarge;
  return std::nullopt;
}

// dict's array sits at depth + 1, its entries at + 2, their variants at + 3.
std::optional<std::string> checkDict(const plist::Dict& dict, int depth, uint64_t& size) {
  if (depth + 3 > kMaxDepth) return kTooDeep;
  for (const auto& [key, value] : dict) {
    size += kValueOverhead + key.size();
    if (!isBusString(key)) return "a key holds a NUL byte or is not UTF-8";
    if (auto why = checkValue(value, depth + 3, size)) return why;
  }
  if (size > kMaxMessageBytes) return kTooLarge;
  return std::nullopt;
}

}  // namespace

bool isBusString(std::string_view s) {
  return s.find('\0') == std::string_view::npos && platform::utf8::valid(s);
}

namespace {

// The name and the object; `size` becomes their share of the encoded message.
std::optional<std::string> headerRefusal(const Message& message, uint64_t& size) {
  if (!isBusString(message.name)) return "the name holds a NUL byte or is not UTF-8";
  if (message.kind == Kind::Darwin) return std::nullopt;
  if (!isBusString(message.object)) return "the object holds a NUL byte or is not UTF-8";
  size = kValueOverhead * 4 + message.name.size() + message.object.size();
  return std::nullopt;
}

}  // namespace

namespace {

platform::Result<void> carriableUnless(std::optional<std::string> why) {
  if (why) return refusedFor(std::move(*why));
  return {};
}

}  // namespace

platform::Error refusedFor(std::string reason) {
  int code = reason == kTooLarge ? EMSGSIZE : EINVAL;
  return platform::Error{code, std::move(reason)};
}

platform::Result<void> checkCarriable(const Message& message) {
  if (message.userInfoSource)
    return refusedFor("a user info of another form is checked by its maker");
  uint64_t size = 0;
  if (auto why = headerRefusal(message, size)) return refusedFor(std::move(*why));
  if (message.kind == Kind::Darwin) return {};
  return carriableUnless(checkDict(message.userInfo, 0, size));
}

platform::Result<void> checkCarriableBeside(const Message& message, uint64_t userInfoBytes) {
  uint64_t size = 0;
  if (auto why = headerRefusal(message, size)) return refusedFor(std::move(*why));
  if (message.kind == Kind::Darwin) return {};
  if (size + userInfoBytes > kMaxMessageBytes) return refusedFor(kTooLarge);
  return {};
}

}  // namespace bus
