// Text for a URL: every byte but letters, digits, "-._~" and those of
// `alsoKept` written as %XX.
//
//   receiver::percentEncoded("com.my app", "");    // "com.my%20app"
//   receiver::percentEncoded("/tmp/a b.png", "/"); // "/tmp/a%20b.png"
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace receiver {

inline std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) ||
        std::string_view("-._~").find(static_cast<char>(c)) != std::string_view::npos ||
        alsoKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace receiver
