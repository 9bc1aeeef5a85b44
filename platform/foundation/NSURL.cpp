// NSURL: checking and splitting URLs.
#include "foundation/NSURL.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// The cast matters: the ctype functions are undefined for a negative char, which a non-ASCII byte
// may be.
bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
// Valid only for a character that passed isHex; 'F' gives 'f' - 'a' + 10 = 15.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// The test for '\0' is needed because strchr also matches the terminator of its list. '%' is not
// in the list, since validCharacters handles it first.
bool isUrlChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

// Every character allowed, and each '%' begins an escape.
bool validCharacters(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // An escape cut short by the end fails here: in "a%4", i is 1 and i + 2 equals the size, 3.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!isUrlChar(c)) {
      return false;
    }
  }
  return true;
}

// Decodes in one pass, so "%2541" becomes "%41" and is not decoded again. A '%' without two hex
// digits is copied unchanged. The result may hold bytes that are not valid UTF-8, which
// NSString::make replaces.
std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Encodes byte by byte, so a space becomes "%20". '?', '#' and '%' are escaped too; otherwise
// parse would end the path at the first two and take the third for an escape.
std::string percentEncodePath(std::string_view s) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Keeps absent and empty apart: "a" has a nil query, "a?" an empty one.
Ref<NSString> optionalString(const std::optional<std::string>& s) {
  return s ? NSString::make(*s) : Ref<NSString>();
}

Ref<> urlWithString(Class, SEL, id text) {
  NSString* s = ns_cast<NSString>(text);
  if (!s) return nil;
  return NSURL::parse(s->str());
}
Ref<> fileURLWithPath(Class, SEL, id path) {
  NSString* s = ns_cast<NSString>(path);
  if (!s) return nil;
  return NSURL::fileURL(s->str());
}
Ref<> absoluteString(NSURL* self, SEL) {
  return NSString::make(self->text);
}
// An empty string can stand for "no scheme" because parse refuses a URL that starts with ':'.
Ref<> schemeOf(NSURL* self, SEL) {
  return self->scheme.empty() ? Ref<NSString>() : NSString::make(self->scheme);
}
Ref<> hostOf(NSURL* self, SEL) {
  return optionalString(self->host);
}
Ref<> portOf(NSURL* self, SEL) {
  return self->port ? Ref<>(NSNumber::withLongLong(*self->port)) : Ref<>();
}
Ref<> pathOf(NSURL* self, SEL) {
  return NSString::make(self->path);
}
Ref<> queryOf(NSURL* self, SEL) {
  return optionalString(self->query);
}
Ref<> fragmentOf(NSURL* self, SEL) {
  return optionalString(self->fragment);
}
BOOL isFileURL(NSURL* self, SEL) {
  return self->scheme == "file";
}
BOOL isEqual(NSURL* self, SEL, id other) {
  NSURL* u = ns_cast<NSURL>(other);
  return u && u->text == self->text;
}
NSUInteger hash(NSURL* self, SEL) {
  return std::hash<std::string>()(self->text);
}
Ref<> copyWithZone(NSURL* self, SEL, void*) {
  return self;
}

}  // namespace

// Looked up at the first call and then kept. The name must match the one registerURLs gives the
// builder.
Class NSURL::cls() {
  static Class c = foundation::classNamed("NSURL");
  return c;
}

Ref<NSURL> NSURL::parse(std::string_view text) {
  if (text.empty() || !validCharacters(text)) return nil;
  Ref<NSURL> u = ref_cast<NSURL>(class_createInstance(cls(), 0));
  u->text = std::string(text);
  std::string_view rest = text;
  // A scheme: a letter, then scheme characters, then ':' before any '/', '?' or '#'.
  size_t colon = rest.find(':');
  // In "a/b:c" the slash at 1 comes before the colon at 3, so the text is a relative URL without a
  // scheme.
  size_t stop = rest.find_first_of("/?#");
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
    std::string_view scheme = rest.substr(0, colon);
    // Once a colon counts as the end of a scheme, a bad scheme such as "1a:" fails the whole
    // parse; it is not read as a path.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return nil;
    for (char c : scheme) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
        return nil;
    }
    for (char c : scheme)
      u->scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rest.remove_prefix(colon + 1);
  }
  // The fragment goes first because it may contain '?': "a#b?c" has the fragment "b?c" and no
  // query. Both parts stay percent-encoded, unlike host and path.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u->fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u->query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // Without "//" there is no host: "mailto:a@b" leaves the path "a@b".
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // User information is dropped here and survives only in `text`.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // A bracketed host may contain colons, so the port is sought only after ']': "[::1]:80" gives
    // host "::1" and leaves ":80".
    if (authority.starts_with("[")) {
      size_t close = authority.find(']');
      if (close == std::string_view::npos) return nil;
      host = authority.substr(1, close - 1);
      authority.remove_prefix(close + 1);
      if (!authority.empty() && authority[0] != ':') return nil;
    } else {
      size_t c = authority.rfind(':');
      host = authority.substr(0, c);
      authority = c == std::string_view::npos ? std::string_view() : authority.substr(c);
    }
    // A colon with no digits after it is accepted and leaves the port unset.
    if (authority.starts_with(":") && authority.size() > 1) {
      long port = 0;
      for (char c : authority.substr(1)) {
        // The limit is tested before each multiplication, so `port` never passes 655359 and cannot
        // overflow. A last digit that takes it over 65535 is caught after the loop.
        if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) return nil;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return nil;
      u->port = port;
    }
    u->host = percentDecode(host);
  }
  // Decoding waits until the splitting is done, so "%3F" becomes a '?' in the path and does not
  // start a query.
  u->path = percentDecode(rest);
  return u;
}

Ref<NSURL> NSURL::fileURL(std::string_view path) {
  if (path.empty()) return nil;
  return parse("file://" + percentEncodePath(path));
}

// absoluteString also serves as the description. Each encoding lists the result, self, the
// selector and then the arguments, so it must change with the function's signature.
void foundation::registerURLs() {
  ClassBuilder("NSURL", "NSObject")
      .storage<NSURL>()
      .classMethod<&urlWithString>("URLWithString:", "@@:@")
      .classMethod<&fileURLWithPath>("fileURLWithPath:", "@@:@")
      .method<&absoluteString>("absoluteString", "@@:")
      .method<&absoluteString>("description", "@@:")
      .method<&schemeOf>("scheme", "@@:")
      .method<&hostOf>("host", "@@:")
      .method<&portOf>("port", "@@:")
      .method<&pathOf>("path", "@@:")
      .method<&queryOf>("query", "@@:")
      .method<&fragmentOf>("fragment", "@@:")
      .method<&isFileURL>("isFileURL", "B@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
