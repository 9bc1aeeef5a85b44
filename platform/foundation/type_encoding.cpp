/*
 * Reads type encodings by recursive descent and works out the size and alignment of each type. A
 * parser holds one position in the text; reading a type moves it just past that type, and
 * pointers, arrays, structs and unions recurse for what they contain. The entry points skip the
 * frame offset after each outermost type. Any failure makes the whole result nullopt, and the
 * parser must not be used again after one.
 */
#include "foundation/type_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace foundation {
namespace {

constexpr int kMaxDepth = 32;

// strchr also finds the terminator, so without the second test the loop that skips qualifiers
// would run past the end of the text.
bool isQualifier(char c) {
  return std::strchr("rnNoORVA", c) != nullptr && c != '\0';
}

// Rounds n up to a multiple of a, which must not be 0: 9 with 8 gives 16.
size_t roundUp(size_t n, size_t a) {
  return (n + a - 1) / a * a;
}

class Parser {
 public:
  explicit Parser(const char* s) : s_(s) {}

  std::optional<TypeInfo> one(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    while (isQualifier(*p())) ++i_;
    // Taken after the qualifiers, so they stay out of t.type.
    size_t start = i_;
    TypeInfo t;
    char c = s_[i_++];
    switch (c) {
      case 'c':
      case 'C':
      case 'B':
        t.size = t.align = 1;
        break;
      case 's':
      case 'S':
        t.size = t.align = 2;
        break;
      case 'i':
      case 'I':
      case 'f':
        t.size = t.align = 4;
        break;
      case 'l':
      case 'L':
      case 'q':
      case 'Q':
      case 'd':
      case '*':
      case '#':
      case ':':
        t.size = t.align = 8;
        break;
      case 'D':
        t.size = t.align = 16;
        break;
      case 'v':
        t.size = 0;
        t.align = 1;
        break;
      case '?':  // an unknown type, as a function pointer's target: pointer-sized
        t.size = t.align = 8;
        break;
      case '@':
        t.size = t.align = 8;
        if (*p() == '?') {  // a block, maybe with its signature in <...>
          ++i_;
          if (*p() == '<' && !skipPast('<', '>')) return std::nullopt;
        } else if (*p() == '"') {  // a class name
          const char* end = std::strchr(p() + 1, '"');
          if (!end) return std::nullopt;
          i_ = static_cast<size_t>(end - s_) + 1;
        }
        break;
      case '^': {
        t.size = t.align = 8;
        if (*p() == '\0') return std::nullopt;
        // The target is read only to find where it ends; its size does not matter to the pointer.
        if (!one(depth + 1)) return std::nullopt;
        break;
      }
      case '[': {
        size_t n = 0;
        if (!std::isdigit(static_cast<unsigned char>(*p()))) return std::nullopt;
        while (std::isdigit(static_cast<unsigned char>(*p()))) {
          n = n * 10 + static_cast<size_t>(*p() - '0');
          // Keeps the count, and the multiplication by 10, far from overflow.
          if (n > (1u << 24)) return std::nullopt;
          ++i_;
        }
        std::optional<TypeInfo> e = one(depth + 1);
        // e must be tested first: after a failure at the end of the text, i_ is already past the
        // terminator and *p() may not be read.
        if (!e || *p() != ']') return std::nullopt;
        ++i_;
        t.size = e->size * n;
        t.align = e->align;
        break;
      }
      case '{':
      case '(': {
        char close = c == '{' ? '}' : ')';
        // The name, up to '='; a struct without members has no known layout.
        while (*p() && *p() != '=' && *p() != close) ++i_;
        if (*p() != '=') return std::nullopt;
        ++i_;
        size_t size = 0, align = 1;
        bool any = false;
        while (*p() && *p() != close) {
          std::optional<TypeInfo> m = one(depth + 1);
          if (!m) return std::nullopt;
          any = true;
          align = std::max(align, m->align);
          if (c == '{') {
            // Each member starts at a multiple of its own alignment: in "{?=cQ}" the c ends at 1,
            // the Q starts at 8, and the size is 16.
            size = roundUp(size, m->align) + m->size;
          } else {
            size = std::max(size, m->size);
          }
        }
        if (*p() != close || !any) return std::nullopt;
        ++i_;
        // Pads the end so that array elements stay aligned: "{?=Qc}" grows from 9 to 16 bytes.
        t.size = roundUp(size, align);
        t.align = align;
        break;
      }
      default:  // bit fields, an end of text, anything unknown
        return std::nullopt;
    }
    t.type.assign(s_ + start, i_ - start);
    return t;
  }

  void skipOffset() {
    if (*p() == '-') ++i_;
    while (std::isdigit(static_cast<unsigned char>(*p()))) ++i_;
  }
  bool atEnd() const { return s_[i_] == '\0'; }
  size_t used() const { return i_; }

 private:
  const char* p() const { return s_ + i_; }
  // Must start on the opening character. Counting levels lets a block signature contain another
  // one: "<v@?<v@?>>" ends at the last '>'.
  bool skipPast(char open, char close) {
    int level = 0;
    while (*p()) {
      if (*p() == open) ++level;
      if (*p() == close && --level == 0) {
        ++i_;
        return true;
      }
      ++i_;
    }
    return false;
  }

  const char* s_;
  size_t i_ = 0;
};

}  // namespace

// Text after the first type is not looked at; a caller can go on from *used, which is left
// unchanged on failure.
std::optional<TypeInfo> parseType(const char* encoding, size_t* used) {
  if (!encoding || !*encoding) return std::nullopt;
  Parser parser(encoding);
  std::optional<TypeInfo> t = parser.one(0);
  if (!t) return std::nullopt;
  parser.skipOffset();
  if (used) *used = parser.used();
  return t;
}

// A failure drops the types already read. The loop ends because each successful one() consumes at
// least one character.
std::optional<std::vector<TypeInfo>> parseMethodTypes(const char* encoding) {
  if (!encoding || !*encoding) return std::nullopt;
  Parser parser(encoding);
  std::vector<TypeInfo> out;
  while (!parser.atEnd()) {
    std::optional<TypeInfo> t = parser.one(0);
    if (!t) return std::nullopt;
    parser.skipOffset();
    out.push_back(std::move(*t));
  }
  return out;
}

}  // namespace foundation
