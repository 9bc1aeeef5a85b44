// A small recursive-descent parser of text property lists.
#include "loader/openstep_plist.h"

#include <cstdint>

namespace platform {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<plist::Value> parseDocument() {
    std::optional<plist::Value> v = value(0);
    if (!v || !skipSpace()) return std::nullopt;
    if (pos_ != s_.size()) return std::nullopt;  // text after the root value
    return v;
  }

 private:
  static bool isUnquoted(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }
  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Skips spaces and comments; false on a comment that never ends.
  bool skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (s_.substr(pos_, 2) == "//") {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.substr(pos_, 2) == "/*") {
        size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return false;
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool peek(char c) { return skipSpace() && pos_ < s_.size() && s_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  std::optional<plist::Value> value(int depth) {
    if (depth >= kMaxOpenStepDepth || !skipSpace() || pos_ >= s_.size()) return std::nullopt;
    char c = s_[pos_];
    if (c == '{') return dictionary(depth);
    if (c == '(') return array(depth);
    if (c == '<') return data();
    if (c == '"' || c == '\'') return quoted();
    if (isUnquoted(c)) return unquoted();
    return std::nullopt;
  }

  std::optional<plist::Value> dictionary(int depth) {
    ++pos_;  // '{'
    plist::Dict d;
    while (!take('}')) {
      if (!skipSpace() || pos_ >= s_.size()) return std::nullopt;
      std::optional<plist::Value> key = s_[pos_] == '"' || s_[pos_] == '\''
                                            ? quoted()
                                            : (isUnquoted(s_[pos_]) ? unquoted() : std::nullopt);
      if (!key || !take('=')) return std::nullopt;
      std::optional<plist::Value> v = value(depth + 1);
      if (!v || !take(';')) return std::nullopt;
      d[*key->get<std::string>()] = std::move(*v);
    }
    return plist::Value(std::move(d));
  }

  std::optional<plist::Value> array(int depth) {
    ++pos_;  // '('
    plist::Array a;
    while (!take(')')) {
      std::optional<plist::Value> v = value(depth + 1);
      if (!v) return std::nullopt;
      a.push_back(std::move(*v));
      if (!take(',') && !peek(')')) return std::nullopt;
    }
    return plist::Value(std::move(a));
  }

  std::optional<plist::Value> data() {
    ++pos_;  // '<'
    plist::Data bytes;
    int high = -1;
    while (true) {
      if (!skipSpace() || pos_ >= s_.size()) return std::nullopt;
      char c = s_[pos_++];
      if (c == '>') break;
      int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    if (high >= 0) return std::nullopt;  // an odd number of digits
    return plist::Value(std::move(bytes));
  }

  std::optional<plist::Value> quoted() {
    const char quote = s_[pos_++];
    std::string out;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == quote) return plist::Value(std::move(out));
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return std::nullopt;
      char e = s_[pos_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'v': out.push_back('\v'); break;
        default: out.push_back(e); break;  // \\ \" \' and any other character as itself
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::optional<plist::Value> unquoted() {
    size_t start = pos_;
    while (pos_ < s_.size() && isUnquoted(s_[pos_])) ++pos_;
    return plist::Value(std::string(s_.substr(start, pos_ - start)));
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<plist::Value> parseOpenStepPlist(std::string_view text) {
  return Parser(text).parseDocument();
}

}  // namespace platform
