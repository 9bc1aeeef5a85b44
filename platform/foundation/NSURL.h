// NSURL: a URL, checked when it is made.
//
//   Ref<NSURL> u = msgSend<Ref<NSURL>>(NSURL::cls(), "URLWithString:"_sel,
//                                      "https://i.scdn.co/image/ab67"_ns);
//   if (!u) ...     // nil for nil, empty, or text that is not a URL
//
// A URL is an optional scheme (a letter, then letters, digits, '+', '-' or
// '.', ending in ':') and characters from RFC 3986 only: letters, digits,
// "-._~", ":/?#[]@", "!$&'()*+,;=", and '%' followed by two hexadecimal
// digits. Anything else (a space, a quote, '<', a non-ASCII byte, a bare '%')
// makes URLWithString: answer nil, as the real class does.
//
// Messages: URLWithString:, fileURLWithPath: (percent-encodes as needed),
// absoluteString, scheme, host, port (nil when absent), path
// (percent-decoded), query, fragment, isFileURL, isEqual:, hash,
// description, copy (self).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/ns_cast.h"
#include "objc/message.h"

struct NSURL : objc_object {
  std::string text;    // the whole URL, as given
  std::string scheme;  // lower-cased; empty for a relative URL
  std::optional<std::string> host;
  std::optional<long> port;
  std::string path;  // percent-decoded
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  static Class cls();
  // nil for text that is not a URL.
  static Ref<NSURL> parse(std::string_view text);
  static Ref<NSURL> fileURL(std::string_view path);
};
