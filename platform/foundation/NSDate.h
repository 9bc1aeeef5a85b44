// NSDate: an instant, as seconds since 2001-01-01 00:00:00 UTC (the
// reference date).
//
//   Ref<NSDate> now = msgSend<Ref<NSDate>>(NSDate::cls(), "date"_sel);
//   double s = msgSend<double>(now, "timeIntervalSinceReferenceDate"_sel);
//
// Messages: date, dateWithTimeIntervalSinceReferenceDate:,
// dateWithTimeIntervalSince1970:, timeIntervalSinceReferenceDate,
// timeIntervalSince1970, timeIntervalSinceNow, isEqual:, isEqualToDate:,
// compare:, hash, description ("2001-01-01 00:00:00 +0000"), copy (self).
#pragma once

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

// Seconds from 1970-01-01 to 2001-01-01.
constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

struct NSDate : objc_object {
  NSTimeInterval seconds = 0;  // since the reference date

  static Class cls();
  static Ref<NSDate> now();
  static Ref<NSDate> withTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
};
