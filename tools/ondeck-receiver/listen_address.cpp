/*
 * Splits a listen address into host and port, and tells whether a host is loopback, from the text
 * alone with no name lookup.
 */
#include "tools/ondeck-receiver/listen_address.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>

namespace receiver {

platform::Result<ListenAddress> parseListenAddress(std::string_view text) {
  ListenAddress a{"127.0.0.1", 0};
  std::string_view port = text;
  // The last colon splits: "[::1]:8080" gives "[::1]" and "8080", while a bare "::1" leaves the
  // host ":" and is refused below.
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return platform::Error{EINVAL, "write an IPv6 address in brackets, as [::1]:8080"};
    }
    // Both ":8080" and "[]:8080" end here.
    if (host.empty()) {
      return platform::Error{EINVAL, "the address before ':' is empty"};
    }
    a.host = std::string(host);
  }
  // from_chars stops where the number ends, so the end check refuses "80x"; "-1" and "70000" parse
  // and fail the range check.
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), a.port);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || a.port < 0 ||
      a.port > 65535) {
    return platform::Error{
        EINVAL, "the port must be a number from 0 to 65535, not '" + std::string(port) + "'"};
  }
  return a;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string urlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace receiver
