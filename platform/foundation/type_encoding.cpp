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

namespace {

// The kind of register a scalar travels in, and for pointers what it points at.
enum class Family { kVoid, kInteger, kFloat, kLongDouble, kObject, kBlock, kPointer };

struct Leaf {
  size_t offset;
  size_t size;
  Family family;
};

// More scalars than this in one aggregate: compared by their text alone.
constexpr size_t kMaxLeaves = 64;

Family familyOf(const std::string& type) {
  switch (type[0]) {
    case 'v':
      return Family::kVoid;
    case 'f':
    case 'd':
      return Family::kFloat;
    case 'D':
      return Family::kLongDouble;
    case '@':
      return type.size() > 1 && type[1] == '?' ? Family::kBlock : Family::kObject;
    case '#':
      return Family::kObject;
    case '*':
    case ':':
    case '^':
    case '?':
      return Family::kPointer;
    default:
      return Family::kInteger;
  }
}

bool isAggregate(const TypeInfo& t) {
  return t.type[0] == '{' || t.type[0] == '(' || t.type[0] == '[';
}

// Appends the scalars of `t` (parsed from its own text) placed at `base`;
// false when there are too many or the text does not parse.
bool flatten(const TypeInfo& t, size_t base, std::vector<Leaf>& out, int depth = 0) {
  if (depth > kMaxDepth || out.size() > kMaxLeaves) return false;
  const char* s = t.type.c_str();
  char c = s[0];
  if (c == '[') {
    const char* p = s + 1;
    size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
      n = n * 10 + static_cast<size_t>(*p++ - '0');
    std::optional<TypeInfo> element = parseType(p);
    if (!element || n > kMaxLeaves) return false;
    for (size_t k = 0; k < n; ++k) {
      if (!flatten(*element, base + k * element->size, out, depth + 1)) return false;
    }
    return true;
  }
  if (c == '{' || c == '(') {
    const char* p = std::strchr(s, '=') + 1;
    size_t offset = 0;
    while (*p != '}' && *p != ')') {
      size_t used = 0;
      std::optional<TypeInfo> member = parseType(p, &used);
      if (!member) return false;
      if (c == '{') offset = roundUp(offset, member->align);
      if (!flatten(*member, base + offset, out, depth + 1)) return false;
      if (c == '{') offset += member->size;
      p += used;
    }
    return true;
  }
  out.push_back({base, t.size, familyOf(t.type)});
  return out.size() <= kMaxLeaves;
}

// Whether a declared scalar of family d may be read as one of family e.
bool familiesAlike(Family d, Family e) {
  return d == e || (d == Family::kBlock && e == Family::kObject);
}

}  // namespace

bool passesAlike(const TypeInfo& declared, const TypeInfo& expected) {
  if (declared.type.empty() || expected.type.empty()) return false;
  if (declared.type == expected.type) return true;
  if (declared.size != expected.size || isAggregate(declared) != isAggregate(expected))
    return false;
  std::vector<Leaf> d, e;
  if (!flatten(declared, 0, d) || !flatten(expected, 0, e) || d.size() != e.size()) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (d[i].offset != e[i].offset || d[i].size != e[i].size ||
        !familiesAlike(d[i].family, e[i].family))
      return false;
  }
  return true;
}

bool methodTypesPassAlike(const char* declared, const char* expected) {
  std::optional<std::vector<TypeInfo>> d = parseMethodTypes(declared);
  std::optional<std::vector<TypeInfo>> e = parseMethodTypes(expected);
  if (!d || !e || d->size() != e->size()) return false;
  for (size_t i = 0; i < d->size(); ++i) {
    if (!passesAlike((*d)[i], (*e)[i])) return false;
  }
  return true;
}

std::string plainMethodTypes(const char* encoding) {
  std::optional<std::vector<TypeInfo>> types = parseMethodTypes(encoding);
  std::string out;
  if (!types) return out;
  for (const TypeInfo& t : *types) out += t.type;
  return out;
}

}  // namespace foundation
