// A user info holding every property-list type, shared by the test and its
// peer processes, and a strict comparison (a boolean is not the integer 1,
// a real is compared bit for bit).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/Foundation.h"

namespace notifytest {

inline Ref<NSDictionary> sampleUserInfo() {
  Ref<NSDate> date = NSDate::withTimeIntervalSinceReferenceDate(-1234.5);
  Ref<NSData> bytes = NSData::make(std::vector<uint8_t>{0, 1, 2, 0x7f, 0x80, 0xff});
  Ref<NSData> empty = NSData::make(std::vector<uint8_t>{});
  Ref<NSArray> nested = NSArray::of({"in"_ns, NSArray::make().get()});
  return NSDictionary::of({
      {"string"_ns, "Blue in Green"_ns},
      {"unicode"_ns, "Sigur Rós – Hoppípolla ♪ 日本"_ns},
      {"emptyString"_ns, ""_ns},
      {"true"_ns, NSNumber::yes()},
      {"false"_ns, NSNumber::no()},
      {"zero"_ns, NSNumber::withLongLong(0).get()},
      {"minus"_ns, NSNumber::withLongLong(-1).get()},
      {"int64Min"_ns, NSNumber::withLongLong(std::numeric_limits<int64_t>::min()).get()},
      {"int64Max"_ns, NSNumber::withLongLong(std::numeric_limits<int64_t>::max()).get()},
      {"real"_ns, NSNumber::withDouble(3.25).get()},
      {"tiny"_ns, NSNumber::withDouble(-1e-300).get()},
      {"data"_ns, bytes.get()},
      {"emptyData"_ns, empty.get()},
      {"date"_ns, date.get()},
      {"array"_ns, NSArray::of({"a"_ns, NSNumber::withLongLong(2).get(), NSNumber::yes(),
                                date.get(), bytes.get(), nested.get()})
                       .get()},
      {"emptyArray"_ns, NSArray::make().get()},
      {"dictionary"_ns,
       NSDictionary::of({{"inner"_ns, NSDictionary::of({{"deep"_ns, "value"_ns}}).get()},
                         {"n"_ns, NSNumber::withDouble(0.5).get()}})
           .get()},
      {"emptyDictionary"_ns, NSDictionary::make().get()},
  });
}

// Whether both hold the same property list, types included.
inline bool strictlyEqual(id a, id b) {
  auto va = foundation::toPlistValue(a);
  auto vb = foundation::toPlistValue(b);
  return va && vb && *va == *vb;
}

}  // namespace notifytest
