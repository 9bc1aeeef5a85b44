// NSNumber: the class, its messages and value comparisons across kinds.
#include "foundation/NSNumber.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

using Kind = NSNumber::Kind;

// Stores a number as a kind tag plus a union and answers Objective-C messages on it. Factories go
// through makeNumber, which sets the tag, and then fill the union member that matches it; the
// readers pick the member by that tag and convert. The message functions mostly forward to the C++
// methods. Equality and ordering both rest on compareNumbers, and hashValue has to agree with it,
// so a change to one needs a matching change to the other. Only the two boolean objects are
// shared; the other factories create a new object per call.
Ref<NSNumber> makeNumber(Kind kind) {
  Ref<NSNumber> n = ref_cast<NSNumber>(class_createInstance(NSNumber::cls(), 0));
  n->kind = kind;
  return n;
}

// Runs once per truth value, from the statics in yes() and no(). The object is made immortal
// before detach gives up the reference, so the raw pointer stays valid for good.
NSNumber* makeBoolean(bool b) {
  Ref<NSNumber> n = makeNumber(Kind::kBoolean);
  n->i = b ? 1 : 0;
  objc_makeImmortal(n.get());
  return n.detach();
}

// A double narrowed to an integer type, saturating; NaN gives 0.
template <class T>
T saturate(double d) {
  // Casting NaN or an out-of-range double to an integer is undefined in C++, so these cases have
  // to return before the cast.
  if (std::isnan(d)) return 0;
  // 2^63 and 2^64 are exact in double; anything at or above the bound is out of range.
  constexpr double upper = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
  // For int the bound is 2147483648.0. 2147483647.5 is below it and truncates to INT_MAX, while
  // 3e9 is caught here.
  if (d >= upper) return std::numeric_limits<T>::max();
  // For an unsigned type the minimum is 0, so -0.5 and -7 both give 0.
  if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(d);
}

// -1, 0 or 1 for a signed integer against a double (exactly, without rounding the integer).
int compareIntDouble(int64_t a, double b) {
  // The range tests come before the cast below, which is undefined for NaN and for values outside
  // int64_t.
  if (std::isnan(b)) return -1;  // NaN sorts after every number
  if (b >= 9223372036854775808.0) return -1;
  // -2^63 itself fits in int64_t, so it passes this strict test and is compared as an integer.
  if (b < -9223372036854775808.0) return 1;
  double t = std::trunc(b);
  int64_t bi = static_cast<int64_t>(t);
  // The whole parts decide first; the fraction matters only when they are equal. For 2 against 2.5
  // both are 2, and 2.5 lies above its whole part, so the result is -1. For -2 against -2.5 the
  // double lies below its whole part, so the result is 1.
  if (a != bi) return a < bi ? -1 : 1;
  if (b > t) return -1;
  if (b < t) return 1;
  return 0;
}
// Same method as compareIntDouble for the unsigned range. Negative doubles leave early, so
// truncation can only round down and no test for b below t is needed.
int compareUIntDouble(uint64_t a, double b) {
  if (std::isnan(b)) return -1;
  if (b >= 18446744073709551616.0) return -1;
  if (b < 0) return 1;
  double t = std::trunc(b);
  uint64_t bi = static_cast<uint64_t>(t);
  if (a != bi) return a < bi ? -1 : 1;
  if (b > t) return -1;
  return 0;
}
template <class T>
int cmp(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Orders two numbers of whatever kind without converting an integer to double, which would make
// large neighbours such as 2^53 and 2^53 + 1 look equal. Booleans take part as the signed integers
// 0 and 1.
int compareNumbers(const NSNumber* x, const NSNumber* y) {
  bool xs = x->kind != Kind::kUnsigned && x->kind != Kind::kFloating;  // boolean or signed
  bool ys = y->kind != Kind::kUnsigned && y->kind != Kind::kFloating;
  if (x->kind == Kind::kFloating && y->kind == Kind::kFloating) {
    if (std::isnan(x->d) || std::isnan(y->d)) {
      // NaN equals NaN and sorts after everything else, so it is a usable key.
      return std::isnan(x->d) == std::isnan(y->d) ? 0 : (std::isnan(x->d) ? 1 : -1);
    }
    // Infinities order correctly here, and -0.0 equals 0.0.
    return cmp(x->d, y->d);
  }
  // The helpers take the integer first, so the result is negated when the double is on the left.
  // For 2.5 against 2, compareIntDouble(2, 2.5) gives -1 and the answer is 1.
  if (x->kind == Kind::kFloating)
    return -(ys ? compareIntDouble(y->i, x->d) : compareUIntDouble(y->u, x->d));
  if (y->kind == Kind::kFloating)
    return xs ? compareIntDouble(x->i, y->d) : compareUIntDouble(x->u, y->d);
  if (xs && ys) return cmp(x->i, y->i);
  // Floating numbers have been dealt with above, so not signed means unsigned from here on.
  if (!xs && !ys) return cmp(x->u, y->u);
  // The sign is tested before the cast, because -1 as uint64_t would become 2^64 - 1 and sort
  // above every smaller unsigned value.
  if (xs) return x->i < 0 ? -1 : cmp(static_cast<uint64_t>(x->i), y->u);
  return y->i < 0 ? 1 : cmp(x->u, static_cast<uint64_t>(y->i));
}

// Messages ------------------------------------------------------------------

Ref<> numberWithBool(Class, SEL, BOOL b) {
  return NSNumber::withBool(b);
}
Ref<> numberWithInt(Class, SEL, int v) {
  return NSNumber::withLongLong(v);
}
Ref<> numberWithLongLong(Class, SEL, long long v) {
  return NSNumber::withLongLong(v);
}
Ref<> numberWithUnsignedLongLong(Class, SEL, unsigned long long v) {
  return NSNumber::withUnsignedLongLong(v);
}
Ref<> numberWithDouble(Class, SEL, double v) {
  return NSNumber::withDouble(v);
}
// The float is widened exactly, and its rounding error becomes visible: 0.1f is stored as the
// nearest float and prints as 0.10000000149011612.
Ref<> numberWithFloat(Class, SEL, float v) {
  return NSNumber::withDouble(v);
}

BOOL boolValue(NSNumber* self, SEL) {
  return self->boolValue();
}
int intValue(NSNumber* self, SEL) {
  return self->intValue();
}
long long longLongValue(NSNumber* self, SEL) {
  return self->longLongValue();
}
unsigned long long unsignedLongLongValue(NSNumber* self, SEL) {
  return self->unsignedLongLongValue();
}
double doubleValue(NSNumber* self, SEL) {
  return self->doubleValue();
}
float floatValue(NSNumber* self, SEL) {
  return static_cast<float>(self->doubleValue());
}
// An argument that is nil or not a number casts to null, which equals() answers with false.
BOOL isEqual(NSNumber* self, SEL, id other) {
  return other == self || self->equals(ns_cast<NSNumber>(other));
}
BOOL isEqualToNumber(NSNumber* self, SEL, id other) {
  return self->equals(ns_cast<NSNumber>(other));
}
// Unlike isEqual:, there is no answer for a missing operand. The raise also keeps null away from
// compareTo, which reads its argument unchecked.
long long compare(NSNumber* self, SEL, id other) {
  NSNumber* n = ns_cast<NSNumber>(other);
  if (!n) NSRaise(NSInvalidArgumentException, "-[NSNumber compare:]: nil argument");
  return self->compareTo(n);
}
NSUInteger hash(NSNumber* self, SEL) {
  return self->hashValue();
}
Ref<> description(NSNumber* self, SEL) {
  return NSString::make(self->text());
}
// The value never changes after creation, so the object can serve as its own copy.
Ref<> copyWithZone(NSNumber* self, SEL, void*) {
  return self;
}

}  // namespace

Class NSNumber::cls() {
  static Class c = foundation::classNamed("NSNumber");
  return c;
}

// The function-local static is built on first use, and C++ guarantees that concurrent first
// callers get the same object.
NSNumber* NSNumber::yes() {
  static NSNumber* const n = makeBoolean(true);
  return n;
}
NSNumber* NSNumber::no() {
  static NSNumber* const n = makeBoolean(false);
  return n;
}

Ref<NSNumber> NSNumber::withLongLong(int64_t v) {
  Ref<NSNumber> n = makeNumber(Kind::kSigned);
  n->i = v;
  return n;
}
Ref<NSNumber> NSNumber::withUnsignedLongLong(uint64_t v) {
  Ref<NSNumber> n = makeNumber(Kind::kUnsigned);
  n->u = v;
  return n;
}
Ref<NSNumber> NSNumber::withDouble(double v) {
  Ref<NSNumber> n = makeNumber(Kind::kFloating);
  n->d = v;
  return n;
}

bool NSNumber::boolValue() const {
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      return i != 0;
    case Kind::kUnsigned:
      return u != 0;
    case Kind::kFloating:
      return d != 0;  // NaN is nonzero, so true
  }
  return false;
}

int64_t NSNumber::longLongValue() const {
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      return i;
    case Kind::kUnsigned:
      // The limit is cast to uint64_t so that the test is made unsigned; 2^63 and above give
      // INT64_MAX.
      return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    case Kind::kFloating:
      return saturate<int64_t>(d);
  }
  return 0;
}

uint64_t NSNumber::unsignedLongLongValue() const {
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      // Negative integers saturate to 0 instead of wrapping, so -1 does not read as 2^64 - 1.
      return i < 0 ? 0 : static_cast<uint64_t>(i);
    case Kind::kUnsigned:
      return u;
    case Kind::kFloating:
      return saturate<uint64_t>(d);
  }
  return 0;
}

// Narrows from the stored value and not through longLongValue(), each kind clamping to the int
// range: 3000000000 gives INT_MAX in all three branches.
int NSNumber::intValue() const {
  if (kind == Kind::kFloating) return saturate<int>(d);
  if (kind == Kind::kUnsigned)
    return u > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
  return i > INT_MAX ? INT_MAX : (i < INT_MIN ? INT_MIN : static_cast<int>(i));
}

double NSNumber::doubleValue() const {
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      // Integers beyond 2^53 may round here, which is why comparison does not go through this
      // reader.
      return static_cast<double>(i);
    case Kind::kUnsigned:
      return static_cast<double>(u);
    case Kind::kFloating:
      return d;
  }
  return 0;
}

bool NSNumber::equals(const NSNumber* other) const {
  return other && compareNumbers(this, other) == 0;
}

int NSNumber::compareTo(const NSNumber* other) const {
  return compareNumbers(this, other);
}

NSUInteger NSNumber::hashValue() const {
  // Equal numbers hash alike: every integral value hashes as its integer.
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      // The cast keeps the bit pattern, so -1 hashes as 2^64 - 1. That collides with the unsigned
      // number of that value, which is allowed for unequal numbers.
      return std::hash<uint64_t>()(static_cast<uint64_t>(i));
    case Kind::kUnsigned:
      return std::hash<uint64_t>()(u);
    case Kind::kFloating: {
      // NaNs compare equal whatever their bits, so they need one fixed hash.
      if (std::isnan(d)) return 0x7ff8;
      double t = std::trunc(d);
      // The limits span both integer kinds. 2.0 hashes like the integer 2, while 2.5, 1e30 and the
      // infinities equal no integer and use the double hash below.
      if (t == d && d >= -9223372036854775808.0 && d < 18446744073709551616.0) {
        uint64_t bits =
            d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
        return std::hash<uint64_t>()(bits);
      }
      return std::hash<double>()(d);
    }
  }
  return 0;
}

std::string NSNumber::text() const {
  char buf[64];
  switch (kind) {
    case Kind::kBoolean:
    case Kind::kSigned:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i));
      break;
    case Kind::kUnsigned:
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(u));
      break;
    case Kind::kFloating: {
      // The shortest text that reads back as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf - 1, d);
      *r.ptr = '\0';
      break;
    }
  }
  return buf;
}

void foundation::registerNumbers() {
  // Each type string must match the bound function: result first, then self (@) and the selector
  // (:), then the arguments. The integer and long long names share one function because both are
  // 64 bits wide here.
  ClassBuilder("NSNumber", "NSObject")
      .storage<NSNumber>()
      .classMethod<&numberWithBool>("numberWithBool:", "@@:B")
      .classMethod<&numberWithInt>("numberWithInt:", "@@:i")
      .classMethod<&numberWithLongLong>("numberWithInteger:", "@@:q")
      .classMethod<&numberWithLongLong>("numberWithLongLong:", "@@:q")
      .classMethod<&numberWithUnsignedLongLong>("numberWithUnsignedInteger:", "@@:Q")
      .classMethod<&numberWithUnsignedLongLong>("numberWithUnsignedLongLong:", "@@:Q")
      .classMethod<&numberWithDouble>("numberWithDouble:", "@@:d")
      .classMethod<&numberWithFloat>("numberWithFloat:", "@@:f")
      .method<&boolValue>("boolValue", "B@:")
      .method<&intValue>("intValue", "i@:")
      .method<&longLongValue>("integerValue", "q@:")
      .method<&longLongValue>("longLongValue", "q@:")
      .method<&unsignedLongLongValue>("unsignedIntegerValue", "Q@:")
      .method<&unsignedLongLongValue>("unsignedLongLongValue", "Q@:")
      .method<&doubleValue>("doubleValue", "d@:")
      .method<&floatValue>("floatValue", "f@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqualToNumber>("isEqualToNumber:", "B@:@")
      .method<&compare>("compare:", "q@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&description>("stringValue", "@@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
