// NSUUID: random identifiers and their text form.
#include "foundation/NSUUID.h"

#include <sys/random.h>

#include <cstring>
#include <functional>
#include <random>

#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// Fills `bytes` from the kernel; falls back to a per-thread generator seeded
// from it if the kernel call fails, so an identifier is always made.
void randomBytes(uint8_t* out, size_t n) {
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so each pass continues at out + got. A zero or
  // negative result ends the loop and leaves the rest to the generator below.
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got == n) return;
  thread_local std::mt19937_64 gen(std::random_device{}());
  // Only the tail from `got` on is filled, so bytes the kernel did deliver are kept. Each step
  // uses the low byte of one 64-bit draw.
  for (size_t i = got; i < n; ++i) out[i] = static_cast<uint8_t>(gen());
}

void fillRandom(NSUUID* u) {
  randomBytes(u->bytes.data(), u->bytes.size());
  // Only the high half changes: 0xFF becomes 0x4F, so the third group of the text starts with 4.
  u->bytes[6] = static_cast<uint8_t>((u->bytes[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, A or B.
  u->bytes[8] = static_cast<uint8_t>((u->bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes into `out` as it reads, so a false result can leave it partly overwritten; both callers
// then answer nil instead of the object.
bool parseInto(std::string_view text, std::array<uint8_t, 16>& out) {
  if (text.size() != 36) return false;
  size_t k = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    // The groups have even lengths, so a pair starts on a digit position and ends before the next
    // hyphen. The last pair is at 34 and 35, within the length checked above.
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return true;
}

Ref<> uuid(Class, SEL) {
  return NSUUID::random();
}
Ref<> init(NSUUID* self, SEL) {
  fillRandom(self);
  return self;
}
Ref<> initWithUUIDString(NSUUID* self, SEL, id text) {
  NSString* s = ns_cast<NSString>(text);
  if (!s || !parseInto(s->str(), self->bytes)) return nil;
  return self;
}
Ref<> uuidString(NSUUID* self, SEL) {
  return NSString::make(self->text());
}
BOOL isEqual(NSUUID* self, SEL, id other) {
  NSUUID* u = ns_cast<NSUUID>(other);
  return u && u->bytes == self->bytes;
}
// Equal bytes give equal hashes, as isEqual needs. Multiplying the second half keeps two identical
// halves from cancelling to zero in the XOR.
NSUInteger hash(NSUUID* self, SEL) {
  uint64_t a, b;
  std::memcpy(&a, self->bytes.data(), 8);
  std::memcpy(&b, self->bytes.data() + 8, 8);
  return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
Ref<> copyWithZone(NSUUID* self, SEL, void*) {
  return self;
}

}  // namespace

Class NSUUID::cls() {
  static Class c = foundation::classNamed("NSUUID");
  return c;
}

Ref<NSUUID> NSUUID::random() {
  Ref<NSUUID> u = ref_cast<NSUUID>(class_createInstance(cls(), 0));
  fillRandom(u.get());
  return u;
}

Ref<NSUUID> NSUUID::parse(std::string_view text) {
  Ref<NSUUID> u = ref_cast<NSUUID>(class_createInstance(cls(), 0));
  if (!parseInto(text, u->bytes)) return nil;
  return u;
}

std::string NSUUID::text() const {
  static const char* const kHex = "0123456789ABCDEF";
  // Exactly 32 digits and 4 hyphens, with no terminator, which is why the length is passed to the
  // string below.
  char text[36];
  size_t at = 0;
  for (size_t i = 0; i < 16; ++i) {
    // A hyphen before these bytes lands at text positions 8, 13, 18 and 23, where parseInto
    // expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    text[at++] = kHex[bytes[i] >> 4];
    text[at++] = kHex[bytes[i] & 15];
  }
  return std::string(text, sizeof text);
}

void foundation::registerUUIDs() {
  ClassBuilder("NSUUID", "NSObject")
      .storage<NSUUID>()
      .classMethod<&uuid>("UUID", "@@:")
      .method<&init>("init", "@@:")
      .method<&initWithUUIDString>("initWithUUIDString:", "@@:@")
      .method<&uuidString>("UUIDString", "@@:")
      .method<&uuidString>("description", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
