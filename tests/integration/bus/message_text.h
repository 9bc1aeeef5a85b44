// Messages as one line of text, so that a test can compare what another
// process received with what was sent, exactly: every string is hex, every
// value carries its type, reals are printed in hexadecimal floating point.
#pragma once

#include <cstdio>
#include <string>

#include "bus/transport.h"

namespace bustest {

inline std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string realText(double d) {
  char buf[64];
  snprintf(buf, sizeof buf, "%a", d);
  return buf;
}

inline std::string valueText(const plist::Value& v);

inline std::string dictText(const plist::Dict& d) {
  std::string out = "{";
  for (const auto& [k, v] : d) out += hex(k) + "=" + valueText(v) + ";";
  return out + "}";
}

inline std::string valueText(const plist::Value& v) {
  if (auto s = v.get<std::string>()) return "s" + hex(*s);
  if (auto b = v.get<bool>()) return *b ? "b1" : "b0";
  if (auto i = v.get<int64_t>()) return "x" + std::to_string(*i);
  if (auto d = v.get<double>()) return "d" + realText(*d);
  if (auto y = v.get<plist::Data>()) return "y" + hex(std::string(y->begin(), y->end()));
  if (auto t = v.get<plist::Date>()) return "t" + realText(t->seconds);
  if (auto a = v.get<plist::Array>()) {
    std::string out = "[";
    for (const auto& item : *a) out += valueText(item) + ",";
    return out + "]";
  }
  return dictText(*v.get<plist::Dict>());
}

inline std::string messageText(const bus::Message& m) {
  return std::string(m.kind == bus::Kind::Darwin ? "D " : "N ") + hex(m.name) + " " +
         hex(m.object) + " " + dictText(m.userInfo);
}

}  // namespace bustest
