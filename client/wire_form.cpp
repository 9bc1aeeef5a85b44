// Messages made fit for the bus (see wire_form.h).
#include "client/wire_form.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/message_check.h"
#include "foundation/Foundation.h"
#include "plist/utf8.h"

namespace client {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Text the bus can carry: ill-formed UTF-8 and NUL bytes become U+FFFD.
std::string busText(std::string_view s) {
  std::string valid = platform::utf8::valid(s) ? std::string(s) : platform::utf8::sanitize(s);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    if (c == '\0') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

// The carried form of value, or nil; `changed` is set when it differs from value.
Ref<> carried(id value, int depth, bool& changed);

Ref<> carriedString(NSString* s, bool& changed) {
  if (bus::isBusString(s->str())) return Ref<>(reinterpret_cast<id>(s));
  changed = true;
  return NSString::make(busText(s->str()));
}

Ref<> carriedArray(NSArray* a, int depth, bool& changed) {
  bool inner = false;
  std::vector<Ref<>> items;
  items.reserve(a->items.size());
  for (const Ref<>& item : a->items) {
    Ref<> c = carried(item, depth + 1, inner);
    if (c) items.push_back(std::move(c));
  }
  if (!inner) return Ref<>(reinterpret_cast<id>(a));
  changed = true;
  return NSArray::make(std::move(items));
}

Ref<> carriedDictionary(NSDictionary* d, int depth, bool& changed) {
  bool inner = false;
  std::vector<Ref<>> held;  // keeps the pairs' keys and values alive
  std::vector<std::pair<id, id>> pairs;
  held.reserve(d->entries.size() * 2);
  pairs.reserve(d->entries.size());
  for (const auto& [k, v] : d->entries) {
    NSString* key = ns_cast<NSString>(k);
    if (!key) {
      inner = true;
      continue;
    }
    Ref<> carriedKey = carriedString(key, inner);
    Ref<> carriedValue = carried(v, depth + 1, inner);
    if (!carriedValue) continue;
    held.push_back(std::move(carriedKey));
    held.push_back(std::move(carriedValue));
    pairs.emplace_back(held[held.size() - 2].get(), held.back().get());
  }
  if (!inner) return Ref<>(reinterpret_cast<id>(d));
  changed = true;
  return NSDictionary::make(pairs);
}

Ref<> carried(id value, int depth, bool& changed) {
  if (!value) return nil;
  if (NSString* s = ns_cast<NSString>(value)) return carriedString(s, changed);
  if (ns_cast<NSNumber>(value) || ns_cast<NSData>(value) || ns_cast<NSDate>(value)) {
    if (foundation::isPropertyList(value)) return Ref<>(value);
    changed = true;  // an unsigned number beyond what a property list holds
    return nil;
  }
  NSArray* a = ns_cast<NSArray>(value);
  NSDictionary* d = a ? nullptr : ns_cast<NSDictionary>(value);
  if ((a || d) && depth < kMaxNesting) {
    return a ? carriedArray(a, depth, changed) : carriedDictionary(d, depth, changed);
  }
  changed = true;
  return nil;
}

}  // namespace

Ref<> wireForm(id value) {
  bool changed = false;
  return carried(value, 0, changed);
}

}  // namespace client
