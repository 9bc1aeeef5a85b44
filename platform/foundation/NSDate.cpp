// NSDate: the class and its messages.
#include "foundation/NSDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

NSTimeInterval nowSinceReference() {
  using namespace std::chrono;
  // The clock counts from 1970, and duration<double> keeps the fraction of a second that a cast to
  // whole seconds would drop.
  double unix = duration<double>(system_clock::now().time_since_epoch()).count();
  return unix - NSTimeIntervalSince1970;
}

Ref<> date(Class, SEL) {
  return NSDate::now();
}
Ref<> sinceReference(Class, SEL, double s) {
  return NSDate::withTimeIntervalSinceReferenceDate(s);
}
Ref<> since1970(Class, SEL, double s) {
  // Shifts the epoch: 978307200 becomes 0, the reference date itself, and 0 becomes -978307200.
  return NSDate::withTimeIntervalSinceReferenceDate(s - NSTimeIntervalSince1970);
}
double intervalSinceReference(NSDate* self, SEL) {
  return self->seconds;
}
double intervalSince1970(NSDate* self, SEL) {
  return self->seconds + NSTimeIntervalSince1970;
}
double intervalSinceNow(NSDate* self, SEL) {
  // Negative for a date in the past, positive for one in the future.
  return self->seconds - nowSinceReference();
}
BOOL isEqual(NSDate* self, SEL, id other) {
  NSDate* d = ns_cast<NSDate>(other);
  // An exact comparison of doubles with no tolerance: dates a fraction of a second apart are
  // unequal although description may print them alike.
  return d && d->seconds == self->seconds;
}
long long compare(NSDate* self, SEL, id other) {
  NSDate* d = ns_cast<NSDate>(other);
  // An argument that does not cast to a date gives 0, the same answer as for equal dates.
  if (!d) return 0;
  return self->seconds < d->seconds ? -1 : (self->seconds > d->seconds ? 1 : 0);
}
NSUInteger hash(NSDate* self, SEL) {
  // std::hash gives equal doubles equal hashes, 0.0 and -0.0 included, so this agrees with
  // isEqual:.
  return std::hash<double>()(self->seconds);
}
Ref<> description(NSDate* self, SEL) {
  // floor rather than truncation, so that instants before 1970 round to the earlier second: -0.5
  // becomes -1, printed as 23:59:59 of the day before, not 00:00:00.
  double unix = std::floor(self->seconds + NSTimeIntervalSince1970);
  std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  char buf[64];
  if (!std::isfinite(unix) || !gmtime_r(&t, &tm) ||
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm) == 0) {
    // Used when the calendar form fails, for example when the year does not fit in tm. strftime
    // leaves the buffer unspecified when it returns 0, so the text is written afresh.
    std::snprintf(buf, sizeof buf, "%g seconds since the reference date", self->seconds);
  }
  return NSString::make(buf);
}
Ref<> copyWithZone(NSDate* self, SEL, void*) {
  return self;
}

}  // namespace

Class NSDate::cls() {
  static Class c = foundation::classNamed("NSDate");
  return c;
}

Ref<NSDate> NSDate::now() {
  return withTimeIntervalSinceReferenceDate(nowSinceReference());
}

Ref<NSDate> NSDate::withTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  Ref<NSDate> d = ref_cast<NSDate>(class_createInstance(cls(), 0));
  // The only place in this file that sets seconds after creation; copyWithZone: can return the
  // same object because the value then stays put.
  d->seconds = seconds;
  return d;
}

void foundation::registerDates() {
  // One function answers both isEqual: and isEqualToDate:, so the two cannot disagree.
  ClassBuilder("NSDate", "NSObject")
      .storage<NSDate>()
      .classMethod<&date>("date", "@@:")
      .classMethod<&sinceReference>("dateWithTimeIntervalSinceReferenceDate:", "@@:d")
      .classMethod<&since1970>("dateWithTimeIntervalSince1970:", "@@:d")
      .method<&intervalSinceReference>("timeIntervalSinceReferenceDate", "d@:")
      .method<&intervalSince1970>("timeIntervalSince1970", "d@:")
      .method<&intervalSinceNow>("timeIntervalSinceNow", "d@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToDate:", "B@:@")
      .method<&compare>("compare:", "q@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
