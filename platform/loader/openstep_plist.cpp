// A small recursive-descent parser of text property lists.
#include "loader/openstep_plist.h"

#include <cstdint>

namespace platform {
namespace {

// Turns the text form of a property list into plist values in one left-to-right pass, without a
// separate tokenizer. parseOpenStepPlist makes a parser for one text; value() looks at the next
// significant character and hands over to the reader for that form, and the container readers call
// value() again for what they hold. The readers share one cursor, pos_, which only moves forward,
// so a failure is not retried but passed straight up as false.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}
  bool parseDocument(plist::Value& out) {
    if (!value(0, out) || !skipSpace()) return false;
    return pos_ == s_.size();  // nothing may follow the root value
  }

 private:
  static bool isUnquoted(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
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

  // Each reader below parses one value into `out`; false on malformed text.
  // (Values go through out-parameters rather than optionals: GCC's
  // uninitialised-use analysis misreads optional variants at -O3.)
  bool value(int depth, plist::Value& out) {
    // The root has depth 0 and each container adds one, so with a limit of 64 a value at depth 63
    // is read and one at depth 64 fails. This bounds the recursion.
    if (depth >= kMaxOpenStepDepth || !skipSpace() || pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') return dictionary(depth, out);
    if (c == '(') return array(depth, out);
    if (c == '<') return data(out);
    if (c == '"' || c == '\'') return quoted(out);
    if (isUnquoted(c)) return unquoted(out);
    return false;
  }

  bool string(std::string& out) {
    if (!skipSpace() || pos_ >= s_.size()) return false;
    if (s_[pos_] == '"' || s_[pos_] == '\'') return quotedText(out);
    if (!isUnquoted(s_[pos_])) return false;
    // The run is read without skipSpace(), so `a//b` is one string, while a `//` at the start has
    // already been skipped as a comment.
    size_t start = pos_;
    while (pos_ < s_.size() && isUnquoted(s_[pos_])) ++pos_;
    out.assign(s_.substr(start, pos_ - start));
    return true;
  }

  bool dictionary(int depth, plist::Value& out) {
    ++pos_;  // '{'
    plist::Dict d;
    while (!take('}')) {
      std::string key;
      if (!string(key) || !take('=')) return false;
      plist::Value v;
      if (!value(depth + 1, v) || !take(';')) return false;
      // A key that occurs twice keeps its later value.
      d[std::move(key)] = std::move(v);
    }
    out.v = std::move(d);
    return true;
  }

  bool array(int depth, plist::Value& out) {
    ++pos_;  // '('
    plist::Array a;
    while (!take(')')) {
      plist::Value v;
      if (!value(depth + 1, v)) return false;
      a.push_back(std::move(v));
      // `( a b )` fails here. `( a, )` passes: the comma is taken and the loop then finds the
      // bracket.
      if (!take(',') && !peek(')')) return false;
    }
    out.v = std::move(a);
    return true;
  }

  bool data(plist::Value& out) {
    ++pos_;  // '<'
    plist::Data bytes;
    // -1 means no digit is waiting, since 0 is a real digit. In `<0fbd>`, 0 waits and f completes
    // 0x0f, then b (11) waits and d (13) gives 11 << 4 | 13 = 0xbd.
    int high = -1;
    while (true) {
      if (!skipSpace() || pos_ >= s_.size()) return false;
      char c = s_[pos_++];
      if (c == '>') break;
      int d = hexDigit(c);
      if (d < 0) return false;
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    if (high >= 0) return false;  // an odd number of digits
    out.v = std::move(bytes);
    return true;
  }

  bool quoted(plist::Value& out) {
    std::string text;
    if (!quotedText(text)) return false;
    out.v = std::move(text);
    return true;
  }

  bool quotedText(std::string& out) {
    // Only the same kind of quote ends the string, so `"it's"` keeps its apostrophe.
    const char quote = s_[pos_++];
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == quote) return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'a':
          out.push_back('\a');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'v':
          out.push_back('\v');
          break;
        default:
          out.push_back(e);
          break;  // \\ \" \' and any other character as itself
      }
    }
    return false;  // no closing quote
  }

  bool unquoted(plist::Value& out) {
    std::string text;
    if (!string(text)) return false;
    out.v = std::move(text);
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<plist::Value> parseOpenStepPlist(std::string_view text) {
  plist::Value root;
  // root may already be filled when text after it makes the parse fail; it is then dropped.
  if (!Parser(text).parseDocument(root)) return std::nullopt;
  return root;
}

}  // namespace platform
