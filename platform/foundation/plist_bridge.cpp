// Foundation objects to plist::Value trees and back.
#include "foundation/plist_bridge.h"

#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace foundation {
namespace {

// Deeper trees (or a container that holds itself) are not property lists.
constexpr int kMaxDepth = 512;

// Works depth first. One element that cannot be converted makes the whole result nullopt, so a
// caller never sees a partial tree. ns_cast accepts subclasses, so mutable strings and containers
// take the same branches.
std::optional<plist::Value> convert(id obj, int depth) {
  // The root has depth 0. For a container that holds itself, this limit is what ends the
  // recursion.
  if (!obj || depth > kMaxDepth) return std::nullopt;
  if (NSString* s = ns_cast<NSString>(obj)) return plist::Value(s->str());
  if (NSNumber* n = ns_cast<NSNumber>(obj)) {
    switch (n->kind) {
      case NSNumber::Kind::kBoolean:
        // Booleans keep their own type, so that true comes back as a boolean and not as the
        // integer 1.
        return plist::Value(n->i != 0);
      case NSNumber::Kind::kSigned:
        return plist::Value(static_cast<int64_t>(n->i));
      case NSNumber::Kind::kUnsigned:
        // The cast below would turn 9223372036854775808 into a negative number, so it is refused;
        // 9223372036854775807 still passes.
        if (n->u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return plist::Value(static_cast<int64_t>(n->u));
      case NSNumber::Kind::kFloating:
        return plist::Value(n->d);
    }
    return std::nullopt;
  }
  if (NSData* d = ns_cast<NSData>(obj)) return plist::Value(d->buf);
  if (NSDate* d = ns_cast<NSDate>(obj)) return plist::Value(plist::Date{d->seconds});
  if (NSArray* a = ns_cast<NSArray>(obj)) {
    plist::Array out;
    out.reserve(a->items.size());
    for (const Ref<>& item : a->items) {
      std::optional<plist::Value> v = convert(item, depth + 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return plist::Value(std::move(out));
  }
  if (NSDictionary* d = ns_cast<NSDictionary>(obj)) {
    plist::Dict out;
    for (const auto& [k, v] : d->entries) {
      NSString* key = ns_cast<NSString>(k);
      if (!key) return std::nullopt;
      std::optional<plist::Value> value = convert(v, depth + 1);
      if (!value) return std::nullopt;
      out.emplace(key->str(), std::move(*value));
    }
    return plist::Value(std::move(out));
  }
  return std::nullopt;
}

// std::visit picks the overload for the type the value holds, and the two container overloads call
// build() again for their elements. They pass mut on, so nested containers are as mutable as the
// outermost one; strings, numbers, data and dates ignore it.
Ref<> build(const plist::Value& value, bool mutableContainers) {
  struct Visitor {
    bool mut;
    Ref<> operator()(const std::string& s) const { return NSString::make(s); }
    Ref<> operator()(bool b) const { return NSNumber::withBool(b); }
    Ref<> operator()(int64_t i) const { return NSNumber::withLongLong(i); }
    Ref<> operator()(double d) const { return NSNumber::withDouble(d); }
    Ref<> operator()(const plist::Data& d) const {
      return NSData::make(std::span<const uint8_t>(d));
    }
    Ref<> operator()(const plist::Date& d) const {
      return NSDate::withTimeIntervalSinceReferenceDate(d.seconds);
    }
    Ref<> operator()(const plist::Array& a) const {
      std::vector<Ref<>> items;
      items.reserve(a.size());
      for (const plist::Value& v : a) items.push_back(build(v, mut));
      if (mut) return NSMutableArray::make(std::move(items));
      return NSArray::make(std::move(items));
    }
    Ref<> operator()(const plist::Dict& d) const {
      std::vector<Ref<>> held;  // keeps the keys and values alive while the pairs borrow them
      std::vector<std::pair<id, id>> pairs;
      // Two entries for each pair: the key object and the value object.
      held.reserve(d.size() * 2);
      pairs.reserve(d.size());
      for (const auto& [k, v] : d) {
        held.push_back(NSString::make(k));
        id key = held.back();
        held.push_back(build(v, mut));
        // The pair holds bare pointers, so held must stay alive until make() below has returned.
        pairs.emplace_back(key, held.back().get());
      }
      if (mut) return NSMutableDictionary::make(pairs);
      return NSDictionary::make(pairs);
    }
  };
  return std::visit(Visitor{mutableContainers}, value.v);
}

}  // namespace

std::optional<plist::Value> toPlistValue(id obj) {
  return convert(obj, 0);
}

Ref<> fromPlistValue(const plist::Value& value, bool mutableContainers) {
  return build(value, mutableContainers);
}

// Builds the full tree and throws it away, which costs as much as toPlistValue(). A caller that
// also needs the value should call that once and test its result.
bool isPropertyList(id obj) {
  return convert(obj, 0).has_value();
}

}  // namespace foundation
