// Property-list values as plain C++ data: what property-list files hold and
// what the bus carries in a notification's user info. Foundation converts
// them to and from its objects (NSString, NSNumber, NSData, NSDate, NSArray,
// NSDictionary).
//
//   plist::Dict info{{"title", plist::Value("Song")}, {"n", plist::Value(int64_t{3})}};
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace plist {

// A date: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
  double seconds = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

using Data = std::vector<uint8_t>;
struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

struct Value {
  // string, boolean, integer, real, data, date, array, dictionary
  std::variant<std::string, bool, int64_t, double, Data, Date, Array, Dict> v;

  Value() = default;
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(bool b) : v(b) {}
  Value(int64_t i) : v(i) {}
  Value(double d) : v(d) {}
  Value(Data d) : v(std::move(d)) {}
  Value(Date d) : v(d) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Dict d) : v(std::move(d)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace plist
