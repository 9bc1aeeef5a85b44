// NSString: the class, its messages and the C++ interface.
#include "foundation/NSString.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>

#include "foundation/NSException.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"
#include "plist/utf8.h"

namespace {

// Keeps text as UTF-8 together with its length in UTF-16 units, and answers string messages on it.
// New strings pass through makeValid, which expects valid UTF-8: make repairs bad input first,
// while makeChecked returns nil for it. Text and length are set together in assign, so they stay
// in step. The numeric readers skip leading white space, parse as far as the text makes sense and
// give 0 when nothing does.
void assign(NSString* s, std::string utf8) {
  // Counted before the move, which may leave the argument empty.
  s->length16 = platform::utf8::utf16Length(utf8);
  s->utf8 = std::move(utf8);
}

// Does not check its input; the caller must have validated or repaired the text.
Ref<NSString> makeValid(std::string utf8) {
  Ref<NSString> s = ref_cast<NSString>(class_createInstance(NSString::cls(), 0));
  assign(s.get(), std::move(utf8));
  return s;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text after leading white space.
std::string_view trimmedStart(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return s.substr(i);
}

// A string argument; nil or another kind of object raises, as the real class does.
NSString* stringArg(const char* where, id arg) {
  NSString* s = ns_cast<NSString>(arg);
  if (!s)
    NSRaise(NSInvalidArgumentException,
            std::string(where) + (arg ? ": argument is not a string" : ": nil argument"));
  return s;
}

// Messages ------------------------------------------------------------------

Ref<> stringEmpty(Class, SEL) {
  return NSString::make("");
}
Ref<> stringWithString(Class self, SEL cmd, id other) {
  return NSString::make(stringArg("+[NSString stringWithString:]", other)->utf8);
}
// Bad UTF-8 gives nil through makeChecked, while a NULL pointer raises.
Ref<> stringWithUTF8String(Class self, SEL cmd, const char* text) {
  if (!text) NSRaise(NSInvalidArgumentException, "+[NSString stringWithUTF8String:]: NULL cString");
  return NSString::makeChecked(text);
}
Ref<> initWithString(NSString* self, SEL cmd, id other) {
  assign(self, stringArg("-[NSString initWithString:]", other)->utf8);
  return self;
}
Ref<> initWithUTF8String(NSString* self, SEL cmd, const char* text) {
  if (!text) NSRaise(NSInvalidArgumentException, "-[NSString initWithUTF8String:]: NULL cString");
  // Checked before assign, so a rejected text leaves the receiver unchanged.
  if (!platform::utf8::valid(text)) return nil;
  assign(self, text);
  return self;
}
// Counts UTF-16 units, not bytes: a character outside the Basic Multilingual Plane takes four
// bytes in UTF-8 but counts as 2.
NSUInteger length(NSString* self, SEL) {
  return self->length16;
}
// The pointer is borrowed from the string's own buffer, so it is valid only while the string lives
// and is not assigned again.
const char* utf8String(NSString* self, SEL) {
  return self->utf8.c_str();
}
BOOL isEqualToString(NSString* self, SEL, id other) {
  return self->equals(ns_cast<NSString>(other));
}
BOOL isEqual(NSString* self, SEL, id other) {
  return other == self || self->equals(ns_cast<NSString>(other));
}
NSUInteger hash(NSString* self, SEL) {
  return self->hashValue();
}
Ref<> description(NSString* self, SEL) {
  return self;
}
Ref<> copyWithZone(NSString* self, SEL, void*) {
  return self;
}
Ref<> mutableCopyWithZone(NSString* self, SEL, void*) {
  return NSString::make(self->utf8);
}
Ref<> stringByAppendingString(NSString* self, SEL cmd, id other) {
  // Two valid UTF-8 texts joined are still valid, so the check in make can be skipped.
  return makeValid(self->utf8 + stringArg("-[NSString stringByAppendingString:]", other)->utf8);
}
// An empty or missing prefix gives NO. Comparing bytes is enough for valid UTF-8, since a match
// cannot end inside a character.
BOOL hasPrefix(NSString* self, SEL, id other) {
  NSString* p = ns_cast<NSString>(other);
  return p && !p->utf8.empty() && std::string_view(self->utf8).starts_with(p->utf8);
}
BOOL hasSuffix(NSString* self, SEL, id other) {
  NSString* p = ns_cast<NSString>(other);
  return p && !p->utf8.empty() && std::string_view(self->utf8).ends_with(p->utf8);
}
BOOL boolValue(NSString* self, SEL) {
  return self->boolValue();
}
int intValue(NSString* self, SEL) {
  return self->intValue();
}
long long longLongValue(NSString* self, SEL) {
  return self->longLongValue();
}
double doubleValue(NSString* self, SEL) {
  return self->doubleValue();
}
float floatValue(NSString* self, SEL) {
  return static_cast<float>(self->doubleValue());
}

}  // namespace

Class NSString::cls() {
  static Class c = foundation::classNamed("NSString");
  return c;
}

Ref<NSString> NSString::make(std::string_view utf8) {
  if (platform::utf8::valid(utf8)) return makeValid(std::string(utf8));
  return makeValid(platform::utf8::sanitize(utf8));
}

Ref<NSString> NSString::makeChecked(std::string_view utf8) {
  if (!platform::utf8::valid(utf8)) return nil;
  return makeValid(std::string(utf8));
}

NSUInteger NSString::hashValue() const {
  return std::hash<std::string_view>()(utf8);
}

// True for a leading Y, y, T or t, or for an optional sign and zeros followed by a digit from 1 to
// 9. "-05" is true; "0.5" is false because the scan stops at the point.
bool NSString::boolValue() const {
  std::string_view s = trimmedStart(utf8);
  if (s.empty()) return false;
  char c = s[0];
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  size_t i = 0;
  if (c == '+' || c == '-') ++i;
  while (i < s.size() && s[i] == '0') ++i;
  return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

// Collects the digits as an unsigned magnitude and applies the sign at the end, because the
// negative range reaches one further than the positive. Parsing stops at the first other
// character, so "12abc" gives 12 and "abc" gives 0.
long long NSString::longLongValue() const {
  std::string_view s = trimmedStart(utf8);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests whether magnitude * 10 + d would still fit, without computing it. At
    // 1844674407370955161 a next digit 5 just fits and a 6 overflows.
    if (magnitude > (ULLONG_MAX - d) / 10) {
      overflow = true;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  if (negative) {
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
    // 2^63 has no positive long long, so it cannot be cast and then negated; it maps to LLONG_MIN
    // directly.
    return magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1
               ? LLONG_MIN
               : -static_cast<long long>(magnitude);
  }
  if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(magnitude);
}

int NSString::intValue() const {
  // Parses at 64 bits first and then clamps, so "3000000000" gives INT_MAX.
  long long v = longLongValue();
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double NSString::doubleValue() const {
  std::string_view s = trimmedStart(utf8);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // Only decimal text: no hexadecimal, infinity or NaN spellings.
  size_t digits = (!s.empty() && s[0] == '-') ? 1 : 0;
  // from_chars would also read "inf" and "nan", so the first character after the sign must be a
  // digit or a point. The bounds test covers empty text and a lone sign.
  if (digits >= s.size() ||
      !(std::isdigit(static_cast<unsigned char>(s[digits])) || s[digits] == '.'))
    return 0;
  double v = 0;
  // Reads the longest numeric start whatever the locale, so "2.5kg" gives 2.5. A lone "." passes
  // the test above but is rejected here and ends as 0.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return r.ec == std::errc() ? v : 0;
}

// The explicit length allows text without a terminator. The result is immortal, so callers may
// keep the raw pointer without retaining it.
NSString* NSStringLiteral(const char* utf8, size_t length) {
  Ref<NSString> s = NSString::make(std::string_view(utf8, length));
  objc_makeImmortal(s.get());
  return s.detach();
}

std::string NSDescription(id obj) {
  if (!obj) return "(null)";
  if (NSString* s = ns_cast<NSString>(obj)) return s->utf8;
  // Asks first, so a class without the message gets the fallback below instead of a failed send.
  if (class_respondsToSelector(object_getClass(obj), "description"_sel)) {
    Ref<> d = msgSend<Ref<>>(obj, "description"_sel);
    // Returns a copy of the text, since the description object may be released when d goes out of
    // scope. A result that is nil or not a string also falls through to the fallback.
    if (NSString* s = ns_cast<NSString>(d)) return s->utf8;
  }
  char buf[256];
  // snprintf cuts a very long class name to fit the buffer and still terminates it.
  std::snprintf(buf, sizeof buf, "<%s: %p>", class_getName(object_getClass(obj)),
                static_cast<void*>(obj));
  return buf;
}

Ref<NSString> NSStringFromSelector(SEL sel) {
  if (!sel) return nil;
  return NSString::make(sel_getName(sel));
}

// Registers the name if it is new, so a selector comes back even when no class implements it.
SEL NSSelectorFromString(id name) {
  NSString* s = ns_cast<NSString>(name);
  if (!s) return nullptr;
  return sel_registerName(s->c_str());
}

Ref<NSString> NSStringFromClass(Class cls) {
  if (!cls) return nil;
  return NSString::make(class_getName(cls));
}

// Only looks the name up: an unknown class gives null, as does an argument that is not a string.
Class NSClassFromString(id name) {
  NSString* s = ns_cast<NSString>(name);
  if (!s) return nullptr;
  return objc_getClass(s->c_str());
}

void foundation::registerStrings() {
  // integerValue and longLongValue share one function, as both return 64 bits. The type strings
  // must follow the C++ signatures; here * stands for a C string.
  ClassBuilder("NSString", "NSObject")
      .storage<NSString>()
      .classMethod<&stringEmpty>("string", "@@:")
      .classMethod<&stringWithString>("stringWithString:", "@@:@")
      .classMethod<&stringWithUTF8String>("stringWithUTF8String:", "@@:*")
      .method<&initWithString>("initWithString:", "@@:@")
      .method<&initWithUTF8String>("initWithUTF8String:", "@@:*")
      .method<&length>("length", "Q@:")
      .method<&utf8String>("UTF8String", "*@:")
      .method<&isEqualToString>("isEqualToString:", "B@:@")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .method<&mutableCopyWithZone>("mutableCopyWithZone:", "@@:^v")
      .method<&stringByAppendingString>("stringByAppendingString:", "@@:@")
      .method<&hasPrefix>("hasPrefix:", "B@:@")
      .method<&hasSuffix>("hasSuffix:", "B@:@")
      .method<&boolValue>("boolValue", "B@:")
      .method<&intValue>("intValue", "i@:")
      .method<&longLongValue>("integerValue", "q@:")
      .method<&longLongValue>("longLongValue", "q@:")
      .method<&doubleValue>("doubleValue", "d@:")
      .method<&floatValue>("floatValue", "f@:")
      .build();
}
