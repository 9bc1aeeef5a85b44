// A Foundation user info checked for the bus and written into the signal.
#include "notifications/user_info_source.h"

#include <cerrno>

#include "bus/message_check.h"
#include "bus/message_codec.h"
#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/plist_bridge.h"

namespace notifications {
namespace {

// Deeper trees (or a container that holds itself) are no property lists,
// as foundation::toPlistValue() counts them.
constexpr int kMaxPlistDepth = 512;

// What the walk found so far.
struct Walk {
  // Kept apart from refusal: clearing this ends the walk, while a refusal lets it go on, because a
  // later value may still turn out to be no property list.
  bool propertyList = true;
  std::optional<std::string> refusal;
  uint64_t bytes = 0;
  void refuse(const char* why) {
    // The first reason found is the one reported; later ones are dropped.
    if (!refusal) refusal = why;
  }
};

bool isBusText(const NSString* s) {
  return bus::isBusString(s->str());
}

void walkDict(const NSDictionary* d, int plistDepth, int busDepth, Walk& w);

// obj sits in a variant at busDepth (the variant counted), as
// bus/message_check.cpp counts the levels.
void walkValue(id obj, int plistDepth, int busDepth, Walk& w) {
  // This limit also ends the walk of a container that holds itself, since exceeding the bus depth
  // only records a refusal and does not stop the recursion.
  if (!obj || plistDepth > kMaxPlistDepth) {
    w.propertyList = false;
    return;
  }
  w.bytes += bus::kValueOverhead;
  if (NSString* s = ns_cast<NSString>(obj)) {
    w.bytes += s->str().size();
    if (!isBusText(s)) w.refuse("a string holds a NUL byte or is not UTF-8");
  } else if (NSNumber* n = ns_cast<NSNumber>(obj)) {
    // Integers travel as signed 64-bit values, so an unsigned 9223372036854775807 passes and
    // 9223372036854775808 does not. appendVariant relies on this for its cast.
    if (n->kind == NSNumber::Kind::kUnsigned && n->u > static_cast<uint64_t>(INT64_MAX)) {
      w.propertyList = false;
    }
  } else if (NSData* data = ns_cast<NSData>(obj)) {
    w.bytes += data->buf.size();
  } else if (ns_cast<NSDate>(obj)) {
    if (busDepth + 1 > bus::kMaxDepth) w.refuse(bus::kTooDeep);  // (d)
  } else if (NSArray* a = ns_cast<NSArray>(obj)) {
    // The array is one level and the variant around each item another. The check comes before the
    // loop, so an empty array is held to the same limit.
    if (busDepth + 2 > bus::kMaxDepth) w.refuse(bus::kTooDeep);  // av
    for (const Ref<>& item : a->items) {
      // In a top-level dictionary a value sits at bus depth 3, so the items of an array there are
      // at 5, and those of an array inside it at 7. The property-list depth grows by only one each
      // time.
      walkValue(item.get(), plistDepth + 1, busDepth + 2, w);
      if (!w.propertyList) return;
    }
  } else if (NSDictionary* d = ns_cast<NSDictionary>(obj)) {
    walkDict(d, plistDepth, busDepth, w);
  } else {
    w.propertyList = false;
  }
  if (w.bytes > bus::kMaxMessageBytes) w.refuse(bus::kTooLarge);
}

// d's array sits at busDepth + 1, its entries at + 2, their variants at + 3.
void walkDict(const NSDictionary* d, int plistDepth, int busDepth, Walk& w) {
  // The top-level dictionary comes in at 0 and puts its values at 3; a dictionary that is one of
  // those values puts its own at 6.
  if (busDepth + 3 > bus::kMaxDepth) w.refuse(bus::kTooDeep);
  for (const auto& [k, v] : d->entries) {
    NSString* key = ns_cast<NSString>(k.get());
    if (!key) {
      w.propertyList = false;
      return;
    }
    // A key pays the overhead as well as its value: key "ab" with string "xyz" adds twice
    // kValueOverhead plus 5 bytes.
    w.bytes += bus::kValueOverhead + key->str().size();
    if (!isBusText(key)) w.refuse("a key holds a NUL byte or is not UTF-8");
    walkValue(v.get(), plistDepth + 1, busDepth + 3, w);
    if (!w.propertyList) return;
  }
  if (w.bytes > bus::kMaxMessageBytes) w.refuse(bus::kTooLarge);
}

int appendDict(sd_bus_message* m, const NSDictionary* d);

// Appends one checked value as a variant.
int appendVariant(sd_bus_message* m, id obj) {
  // Each branch opens the variant with its own signature and leaves it open for the shared close
  // at the end. On a negative result containers stay open in m, so the message cannot be sent
  // after a failure.
  int r;
  if (NSString* s = ns_cast<NSString>(obj)) {
    if ((r = sd_bus_message_open_container(m, 'v', "s")) < 0) return r;
    if ((r = bus::appendString(m, s->str())) < 0) return r;
  } else if (NSNumber* n = ns_cast<NSNumber>(obj)) {
    if (n->kind == NSNumber::Kind::kBoolean) {
      // sd-bus reads a 'b' through a pointer to int, so the value must be widened; a pointer to a
      // one-byte bool would be read past its end.
      int b = n->i != 0;
      if ((r = sd_bus_message_open_container(m, 'v', "b")) < 0) return r;
      if ((r = sd_bus_message_append_basic(m, 'b', &b)) < 0) return r;
    } else if (n->kind == NSNumber::Kind::kFloating) {
      if ((r = sd_bus_message_open_container(m, 'v', "d")) < 0) return r;
      if ((r = sd_bus_message_append_basic(m, 'd', &n->d)) < 0) return r;
    } else {
      // Signed, or unsigned within int64_t: the check saw to it.
      int64_t x = n->kind == NSNumber::Kind::kSigned ? n->i : static_cast<int64_t>(n->u);
      if ((r = sd_bus_message_open_container(m, 'v', "x")) < 0) return r;
      if ((r = sd_bus_message_append_basic(m, 'x', &x)) < 0) return r;
    }
  } else if (NSData* data = ns_cast<NSData>(obj)) {
    if ((r = sd_bus_message_open_container(m, 'v', "ay")) < 0) return r;
    if ((r = sd_bus_message_append_array(m, 'y', data->buf.data(), data->buf.size())) < 0) {
      return r;
    }
  } else if (NSDate* date = ns_cast<NSDate>(obj)) {
    double seconds = date->seconds;
    if ((r = sd_bus_message_open_container(m, 'v', "(d)")) < 0) return r;
    // The struct around the double keeps a date distinguishable from a floating number, which goes
    // out as a bare "d".
    if ((r = sd_bus_message_open_container(m, 'r', "d")) < 0) return r;
    if ((r = sd_bus_message_append_basic(m, 'd', &seconds)) < 0) return r;
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
  } else if (NSArray* a = ns_cast<NSArray>(obj)) {
    if ((r = sd_bus_message_open_container(m, 'v', "av")) < 0) return r;
    // Two containers are open from here, the variant and the array in it. The array is closed
    // after the loop and the variant at the end of the function.
    if ((r = sd_bus_message_open_container(m, 'a', "v")) < 0) return r;
    for (const Ref<>& item : a->items) {
      if ((r = appendVariant(m, item.get())) < 0) return r;
    }
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
  } else {
    const NSDictionary* d = ns_cast<NSDictionary>(obj);
    if (!d) return -EINVAL;  // the check let nothing else through
    if ((r = sd_bus_message_open_container(m, 'v', "a{sv}")) < 0) return r;
    if ((r = appendDict(m, d)) < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

int appendDict(sd_bus_message* m, const NSDictionary* d) {
  int r;
  // The array is written without a variant of its own: the top-level user info goes out bare, and
  // appendVariant wraps a nested dictionary. With no entries this still writes an empty array.
  if ((r = sd_bus_message_open_container(m, 'a', "{sv}")) < 0) return r;
  for (const auto& [k, v] : d->entries) {
    const NSString* key = ns_cast<NSString>(k.get());
    if (!key) return -EINVAL;
    if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
    if ((r = bus::appendString(m, key->str())) < 0) return r;
    if ((r = appendVariant(m, v.get())) < 0) return r;
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

}  // namespace

UserInfoCheck checkUserInfo(id userInfo) {
  UserInfoCheck out;
  const NSDictionary* d = ns_cast<NSDictionary>(userInfo);
  // Anything but a dictionary keeps the defaults, with propertyList false and bytes 0.
  if (!d) return out;
  Walk w;
  walkDict(d, 0, 0, w);
  out.propertyList = w.propertyList;
  // A refusal may be set even when propertyList is false, so propertyList has to be looked at
  // first.
  if (w.refusal) out.carriable = bus::refusedFor(std::move(*w.refusal));
  out.bytes = w.bytes;
  return out;
}

int FoundationUserInfo::appendTo(sd_bus_message* m) const {
  return appendDict(m, dict_);
}

plist::Dict FoundationUserInfo::toDict() const {
  // Unlike appendTo, this converts the whole tree into a separate copy. If the conversion fails,
  // the result is an empty dictionary, with no error reported.
  std::optional<plist::Value> v = foundation::toPlistValue(reinterpret_cast<id>(dict_));
  const plist::Dict* d = v ? v->get<plist::Dict>() : nullptr;
  return d ? *d : plist::Dict{};
}

}  // namespace notifications
